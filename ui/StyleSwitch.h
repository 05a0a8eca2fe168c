#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace sorvane::ui
{
/** A button that draws nothing: it gives its owner clicks, hover, keyboard
    focus (Return or Space clicks it) and accessibility, while the owner paints
    the whole control. Hover, press and focus changes repaint the owner. */
class InvisibleSegmentButton : public juce::Button
{
public:
    explicit InvisibleSegmentButton (const juce::String& name);

    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (juce::Component::FocusChangeType) override;
    void focusLost (juce::Component::FocusChangeType) override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void buttonStateChanged() override;

private:
    void repaintOwner();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InvisibleSegmentButton)
};

//==============================================================================
/** The reduction style: Smooth, Split and Surgical side by side, each drawn as
    a small icon of its reduction shape over a caption. Bound to "style"; it
    also watches "latencyMode", because in Live mode the engine runs Surgical
    as Split: the selected Surgical segment then reads "SPLIT*" with its icon
    desaturated. A click (or Return / Space on a focused segment) sets the
    style as one complete host gesture. */
class StyleSwitch : public juce::Component, public juce::SettableTooltipClient
{
public:
    StyleSwitch (juce::RangedAudioParameter& style, juce::RangedAudioParameter& latencyMode);

    static constexpr int numStyles = 3;

    int getSelectedStyle() const noexcept { return selected; }
    bool isLive() const noexcept { return live; }

    /** The caption painted under segment `index` ("SPLIT*" for a selected
        Surgical in Live mode). */
    juce::String captionFor (int index) const;

    /** The colour of segment `index`'s icon in the current state. */
    juce::Colour iconColourFor (int index) const;

    InvisibleSegmentButton& getButton (int index) noexcept { return buttons[(size_t) juce::jlimit (0, numStyles - 1, index)]; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void selectStyle (int index);

    juce::ParameterAttachment styleAttachment;
    juce::ParameterAttachment latencyAttachment;
    std::array<InvisibleSegmentButton, numStyles> buttons;
    int selected = 0;
    bool live = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyleSwitch)
};
} // namespace sorvane::ui
