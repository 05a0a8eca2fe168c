#pragma once

// Fixtures shared by the plug-in control tests: the real processor for real
// parameters, a check that a host saw only well-formed gestures, message
// pumping for JUCE's asynchronous button clicks, and pixel helpers.

#include "plugin/PluginProcessor.h"
#include "support/Waiting.h"
#include "toolkit/ToolkitTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace sorvane::test
{
using quarzel::test::FakeClock;
using quarzel::test::GestureRecorder;
using quarzel::test::leftButton;
using quarzel::test::makeMouseEvent;
using quarzel::test::wheelDetails;

/** The processor's parameter state (one place to follow its accessor). */
inline juce::AudioProcessorValueTreeState& stateOf (sorvane::plugin::SorvaneAudioProcessor& processor)
{
    return processor.parameterState();
}

inline juce::RangedAudioParameter& parameterOf (sorvane::plugin::SorvaneAudioProcessor& processor, const char* id)
{
    auto* parameter = stateOf (processor).getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}

/** Sets a parameter as a host would (in its own units), outside any gesture. */
inline void setPlain (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

inline float plainValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

/** Empty when every value change the host saw lies inside a gesture, gestures
    never nest and every begin has its end; otherwise what went wrong. */
inline std::string gestureFault (const GestureRecorder& recorder)
{
    bool open = false;
    for (size_t i = 0; i < recorder.events.size(); ++i)
    {
        switch (recorder.events[i].kind)
        {
            case GestureRecorder::Kind::begin:
                if (open)
                    return "nested begin at event " + std::to_string (i);
                open = true;
                break;
            case GestureRecorder::Kind::end:
                if (! open)
                    return "end without begin at event " + std::to_string (i);
                open = false;
                break;
            case GestureRecorder::Kind::value:
                if (! open)
                    return "value change outside a gesture at event " + std::to_string (i);
                break;
        }
    }
    return open ? "gesture left open" : "";
}

/** JUCE delivers keyboard and accessibility clicks through the message queue. */
inline void deliverPendingMessages()
{
    ASSERT_TRUE (runQueuedMessages());
}

/** The component painted over an opaque ground, at `scale` pixels per unit. */
inline juce::Image paintOver (juce::Component& component, juce::Colour ground, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) component.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float) component.getHeight() * scale)), true);
    juce::Graphics g (image);
    g.fillAll (ground);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

inline int countPixels (const juce::Image& image, juce::Rectangle<int> area,
                        const std::function<bool (juce::Colour)>& matches)
{
    int n = 0;
    const auto clipped = area.getIntersection (image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            n += matches (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

/** The strongest colour among the pixels bright enough to show one (the
    near-black grounds have a bluish cast of their own). */
inline float maxSaturation (const juce::Image& image, juce::Rectangle<int> area)
{
    float best = 0.0f;
    const auto clipped = area.getIntersection (image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getBrightness() > 0.3f)
                best = juce::jmax (best, c.getSaturation());
    return best;
}

inline float meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0;
    int n = 0;
    const auto clipped = area.getIntersection (image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x, ++n)
            sum += image.getPixelAt (x, y).getPerceivedBrightness();
    return n > 0 ? (float) (sum / n) : 0.0f;
}

/** A clearly saturated pixel of the plug-in's light hue (any brightness). */
inline bool isLightHued (juce::Colour c, juce::Colour light)
{
    const auto hueDistance = std::abs (c.getHue() - light.getHue());
    return c.getSaturation() > 0.3f && c.getBrightness() > 0.25f && juce::jmin (hueDistance, 1.0f - hueDistance) < 0.04f;
}
} // namespace sorvane::test
