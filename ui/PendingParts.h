#pragma once

// Plain stand-ins for the window's parts that are still being built: each one
// takes its place and size in the layout, draws a flat panel with its name and
// does nothing else. They go as the real parts arrive.

#include "engine/EventTelemetry.h"
#include "plugin/PluginProcessor.h"
#include "toolkit/glass/Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sorvane::ui
{
class PlaceholderPanel : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit PlaceholderPanel (const juce::String& name) : juce::Component (name) {}

    void endInteraction() {}

    void paint (juce::Graphics& g) override
    {
        const auto area = getLocalBounds().toFloat().reduced (0.5f);
        if (isOpaque())
            g.fillAll (quarzel::glass::glassBg);
        g.setColour (quarzel::glass::chip.withAlpha (0.55f));
        g.fillRoundedRectangle (area, 6.0f);
        g.setColour (quarzel::glass::lineSoft);
        g.drawRoundedRectangle (area, 6.0f, 1.0f);
        g.setColour (quarzel::glass::textFaint);
        g.setFont (quarzel::brandFont (9.5f, true));
        g.drawText (getName(), getLocalBounds().reduced (4), juce::Justification::centred, true);
    }
};

class EssAnalyzer : public PlaceholderPanel
{
public:
    explicit EssAnalyzer (SorvaneAudioProcessor&) : PlaceholderPanel ("ANALYSER") {}
    bool frameUpdate() { return false; }
};

class EssStrip : public PlaceholderPanel
{
public:
    explicit EssStrip (SorvaneAudioProcessor&) : PlaceholderPanel ("ESS STRIP") {}
    bool frameUpdate() { return false; }
    std::function<void (engine::PublishedEvent, bool)> onEventSelected;
};

class InspectCard : public PlaceholderPanel
{
public:
    InspectCard() : PlaceholderPanel ("INSPECT") {}
    std::function<void()> onClose;
};
} // namespace sorvane::ui
