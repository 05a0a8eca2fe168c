#pragma once

#include "params/Parameters.h"
#include "toolkit/ui/FeelSlider.h"
#include "toolkit/ui/ParameterValueEntry.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace sorvane::ui
{
/** How the knob of a parameter feels: its table row's grid, snapping and
    detent, with the default as the reset value. */
quarzel::ui::FeelSpec knobFeel (const params::Info& row);

/** The value box text of a knob: the shown value (the stored one less the
    table's display offset) with two decimals, a space and the unit; a value
    that would round to zero is shown without a minus sign ("-68.00 dBFS",
    "0.00 %"). */
juce::String knobValueToText (const juce::String& parameterId, float value);

/** Reads typed text for a knob (unit optional, '.' decimals in any locale)
    as a shown value and turns it back into the stored one. No value for
    anything unreadable. */
std::optional<float> knobTextToValue (const juce::String& parameterId, const juce::String& text);

//==============================================================================
/** The rotary half of an ExactKnob: a FeelSlider that keeps track of its own
    press, so that a drag can be ended from outside (before an A/B switch, or
    when the value box takes over) even though the mouse button is still held.
    Once ended, the rest of that press (drags, the release) is ignored. */
class PrecisionSlider : public quarzel::ui::FeelSlider
{
public:
    explicit PrecisionSlider (quarzel::ui::FeelSpec feel);
    ~PrecisionSlider() override;

    /** Closes the wheel/key gesture and ends a press in progress: the host
        gets the drag's gesture end even when the release never arrives. */
    void endInteraction();

    bool isPressed() const noexcept { return pressed; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void focusLost (juce::Component::FocusChangeType) override;

private:
    bool pressed = false;
    std::optional<juce::MouseEvent> lastPressEvent; // the latest event of the current press

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrecisionSlider)
};

//==============================================================================
/** The plug-in's knob for a continuous parameter: a caption, a PrecisionSlider
    and an exact value box (two decimals and the unit) that can be stepped with
    the wheel or typed into. Starting a gesture in one half ends the other's,
    so the host never sees two gestures of one knob at once.

    Regular layout (main knobs): caption on top, knob, value box underneath.
    Compact layout (drawer): knob on the left, caption and value box beside it.
    All lengths scale with the layout scale the owner sets.

    A knob can be marked "stored": its value is kept but not used in the
    current mode; it is drawn dimmed and says so in its caption and tooltip. */
class ExactKnob : public juce::Component
{
public:
    /** The parameter must exist in the state. `defaultValue` becomes the
        spec's reset value. */
    ExactKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
               const juce::String& caption, double defaultValue, quarzel::ui::FeelSpec spec, bool compact);

    /** The knob of the description table for `parameterId` (caption, default,
        feel); the parameter id must be one of the table's. */
    ExactKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, bool compact);

    ~ExactKnob() override;

    /** Ends whatever the knob is doing: a drag or wheel/key gesture on the
        slider, a wheel/key burst in the value box, an open typed edit (which
        is discarded). May be called at any time; the knob calls it itself
        when it is hidden or destroyed. */
    void endInteraction();

    /** Marks the knob as holding a stored value that the current mode does
        not use: slider at half opacity, value box at 0.65, " · STORED" after
        the caption and " Stored: " + `storedText` after the tooltip. */
    void setStored (bool isStored, const juce::String& storedText);
    bool isStored() const noexcept { return stored; }

    void setCaption (const juce::String& newCaption);
    const juce::String& getCaption() const noexcept { return caption; }

    /** The caption as painted (with the stored marker). */
    juce::String getCaptionText() const;

    /** Sets the knob's tooltip (on the slider; the value box shows it too). */
    void setTooltip (const juce::String& tooltip);

    /** Lengths and fonts scale with this (1 = design size); lays out again. */
    void setLayoutScale (float newScale);
    float getLayoutScale() const noexcept { return layoutScale; }

    bool isCompact() const noexcept { return compact; }
    juce::Rectangle<int> getCaptionArea() const noexcept { return captionArea; }

    PrecisionSlider& getSlider() noexcept { return slider; }
    quarzel::ui::ParameterValueEntry& getValueBox() noexcept { return valueBox; }

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void cancelValueBoxEdit();
    void updateValueBoxTooltip();

    PrecisionSlider slider;
    quarzel::ui::ParameterValueEntry valueBox;
    juce::String caption;
    juce::Rectangle<int> captionArea;
    bool compact = false;
    bool stored = false;
    juce::String storedText;
    float layoutScale = 1.0f;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExactKnob)
};
} // namespace sorvane::ui
