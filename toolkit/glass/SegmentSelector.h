#pragma once

#include "toolkit/ui/GridStepping.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace quarzel::glass
{
/** A choice control for a few options: a rounded trough split into equal
    segments with a lit pill under the selected one and an optional caption.
    Clicks, the wheel and the arrow keys each change the parameter as one
    complete host gesture. */
class SegmentSelector : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** `takesKeyboardFocus` lets an owner keep the selector out of the focus
        order (arrow keys then never reach it). */
    SegmentSelector (juce::RangedAudioParameter& parameter, const juce::StringArray& labels,
                     const juce::String& caption, bool takesKeyboardFocus = true);

    juce::StringArray labels;
    juce::String caption;
    int selected = 0;
    int hovered = -1;
    juce::Colour pillColour { 0xFFFF4A2B };
    juce::Colour pillGlow { 0xFFFF7D57 };

    /** The trough's top edge (below the caption band and its gap). */
    int troughTop() const noexcept;

    /** The option under a point, or -1 outside the trough. */
    int indexAt (juce::Point<int> position) const noexcept;

    /** The pill the option at `index` is lit with when selected. */
    juce::Rectangle<float> pillArea (int index) const noexcept;

    /** Where the option's label may go: its pill less `labelInset` of the
        pill's height at each end, so no label reaches the round ends (it is
        cut short with an ellipsis instead). */
    juce::Rectangle<float> labelArea (int index) const noexcept;
    static constexpr float labelInset = 0.4f;

    static juce::Font labelFont();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;

private:
    void select (int index);
    int lastIndex() const noexcept { return juce::jmax (labels.size() - 1, 0); }

    ui::WheelStepper wheel;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentSelector)
};
} // namespace quarzel::glass
