#pragma once

// The plug-in window under test: a real processor, the window built on it,
// and what a host sees of the parameters while the window is driven.

#include "ui/SorvaneAudioProcessorEditor.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::test
{
/** What a host sees of several parameters, through the processor's listener
    (as the plug-in wrappers see it), in one sequence: "amount:B", "range:V",
    "amount:E" ... */
class HostLog : public juce::AudioProcessorListener
{
public:
    HostLog (sorvane::plugin::SorvaneAudioProcessor& p, std::initializer_list<const char*> ids) : processor (p)
    {
        for (const auto* id : ids)
            watched.push_back ({ parameterOf (processor, id).getParameterIndex(), id });
        processor.addListener (this);
    }

    ~HostLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { note (index, ":V"); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { note (index, ":B"); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (note (index, ":E") && onEnd != nullptr)
            onEnd();
    }

    /** Position of the first event equal to `event`, or -1. */
    int indexOf (const std::string& event) const
    {
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i] == event)
                return (int) i;
        return -1;
    }

    int count (const std::string& event) const { return (int) std::count (events.begin(), events.end(), event); }

    /** Begins and ends of every watched parameter pair up (values may come
        outside gestures: a slot switch or a state restore sends them so). */
    bool gesturesBalanced() const
    {
        for (const auto& w : watched)
        {
            int depth = 0;
            for (const auto& e : events)
            {
                if (e == w.id + ":B" && ++depth > 1)
                    return false;
                if (e == w.id + ":E" && --depth < 0)
                    return false;
            }
            if (depth != 0)
                return false;
        }
        return true;
    }

    std::string summary() const
    {
        std::string all;
        for (const auto& e : events)
            all += (all.empty() ? "" : " ") + e;
        return all;
    }

    std::vector<std::string> events;
    std::function<void()> onEnd;

private:
    struct Watched
    {
        int index;
        std::string id;
    };

    bool note (int index, const char* kind)
    {
        for (const auto& w : watched)
        {
            if (w.index == index)
            {
                events.push_back (w.id + kind);
                return true;
            }
        }
        return false;
    }

    sorvane::plugin::SorvaneAudioProcessor& processor;
    std::vector<Watched> watched;
};

/** A processor and its window, with the mouse and clicks a user gives it. */
class EditorTest : public ::testing::Test
{
public:
    EditorTest() { editor = std::make_unique<sorvane::ui::SorvaneAudioProcessorEditor> (processor); }

    ~EditorTest() override
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
    }

    /** The window's parts (valid while this window lives). */
    sorvane::ui::SorvaneAudioProcessorEditor::Parts parts() { return editor->getParts(); }

    void dragKnob (sorvane::ui::ExactKnob& knob, std::initializer_list<float> ys)
    {
        auto& slider = knob.getSlider();
        const float x = (float) slider.getWidth() * 0.5f;
        slider.mouseDown (makeMouseEvent (slider, { x, 40.0f }, leftButton(), juce::Time (nextEventMs())));
        for (auto y : ys)
            slider.mouseDrag (makeMouseEvent (slider, { x, y }, leftButton(), juce::Time (nextEventMs())));
    }

    void releaseKnob (sorvane::ui::ExactKnob& knob, float y)
    {
        auto& slider = knob.getSlider();
        slider.mouseUp (makeMouseEvent (slider, { (float) slider.getWidth() * 0.5f, y }, {}, juce::Time (nextEventMs())));
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        deliverPendingMessages();
    }

    bool bypassOn() { return parameterOf (processor, "bypass").getValue() > 0.5f; }

    juce::int64 nextEventMs() { return eventMs += 20; }

    // Public: the table cases drive the window through the fixture.
    sorvane::plugin::SorvaneAudioProcessor processor;
    std::unique_ptr<sorvane::ui::SorvaneAudioProcessorEditor> editor;
    juce::int64 eventMs = 1000000;
};
} // namespace sorvane::test
