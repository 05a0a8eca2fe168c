/*
 * Builds a parameter knob from two halves bound to one parameter: a PrecisionSlider and a value
 * box, with a caption painted above them or beside them. The free functions turn a parameter-table
 * row into a feel spec and convert between values and text using that row's display offset and
 * unit. PrecisionSlider records its own press, so endInteraction can close an open host gesture
 * from a new press, a double-click, hiding, focus loss or destruction. ExactKnob wires the halves
 * so that starting a gesture in one ends the other's first. SafePointer checks after each step
 * guard against a callback deleting the knob.
 */
#include "ui/ExactKnob.h"

#include "params/Parameters.h"

#include "toolkit/Palette.h"
#include "toolkit/ui/HostModifiers.h"
#include "ui/Theme.h"

#include <array>
#include <cmath>

namespace sorvane::ui
{
namespace
{
    const params::Info& describedKnob (const juce::String& parameterId)
    {
        // A row counts as describing a knob only if it exists and has a positive step. Otherwise
        // the function asserts and falls back to the "amount" row, so callers always get a
        // reference.
        if (const auto* row = params::find (parameterId); row != nullptr && row->feel.step > 0.0f)
            return *row;

        jassertfalse; // no knob is described for this parameter
        return params::row (params::ids::amount);
    }

    juce::RangedAudioParameter& parameterIn (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        auto* parameter = state.getParameter (id);
        jassert (parameter != nullptr); // the knob needs one of the plug-in's parameters
        return *parameter;
    }

    // Works on a copy: the spec passed in keeps its own reset value.
    quarzel::ui::FeelSpec withReset (quarzel::ui::FeelSpec spec, double resetValue)
    {
        spec.resetValue = resetValue;
        return spec;
    }
} // namespace

// A linear grid from origin 0, with fine drags at a tenth of the speed, snapping within 0.15, a
// detent at 0 with the row's radius, and a reset to the row's default.
quarzel::ui::FeelSpec knobFeel (const params::Info& row)
{
    quarzel::ui::FeelSpec spec;
    spec.grid = quarzel::ui::GridKind::linear;
    spec.step = (double) row.feel.step;
    spec.fineStep = (double) row.feel.fineStep;
    spec.origin = 0.0;
    spec.fineDragFactor = 0.1;
    spec.snapStep = (double) row.feel.snap;
    spec.snapTolerance = 0.15;
    spec.detentValue = 0.0;
    spec.detentRadius = (double) row.feel.detent;
    spec.resetEnabled = true;
    spec.resetValue = (double) row.defaultValue;
    return spec;
}

juce::String knobValueToText (const juce::String& parameterId, float value)
{
    const auto* row = params::find (parameterId);
    // Shows the value minus the row's display offset; an unknown id gets no offset and no unit.
    auto x = (double) value - (row != nullptr ? (double) row->displayOffset : 0.0);

    // Nothing that shows as 0.00 carries a minus sign.
    if (std::abs (x) < 0.005)
        x = 0.0;

    return juce::String (x, 2) + " " + (row != nullptr ? row->unit : "");
}

std::optional<float> knobTextToValue (const juce::String& parameterId, const juce::String& text)
{
    const auto* row = params::find (parameterId);
    auto value = quarzel::ui::parseNumberWithSuffix (text, row != nullptr ? row->unit : "");

    // Reverses knobValueToText: with a display offset of 10, typing "3" stores 13. Text that fails
    // to parse comes back empty.
    if (value.has_value() && row != nullptr)
        value = (float) ((double) *value + (double) row->displayOffset);

    return value;
}

//==============================================================================
PrecisionSlider::PrecisionSlider (quarzel::ui::FeelSpec feel)
    : quarzel::ui::FeelSlider (feel)
{
}

PrecisionSlider::~PrecisionSlider()
{
    // A press still open when the knob goes ends its host gesture here.
    endInteraction();
}

// The stepping gesture is closed first, and that call may delete the slider. After that, an open
// press is finished by replaying the last press or drag event as a mouse-up to the base class,
// which ends its host gesture.
void PrecisionSlider::endInteraction()
{
    juce::Component::SafePointer<PrecisionSlider> alive (this);
    closeSteppingGesture();

    if (alive == nullptr || ! pressed)
        return;

    pressed = false;

    if (lastPressEvent.has_value())
        quarzel::ui::FeelSlider::mouseUp (*lastPressEvent);
}

void PrecisionSlider::mouseDown (const juce::MouseEvent& e)
{
    // A right-click or Control-click does nothing at all.
    if (! isEnabled() || ! quarzel::ui::isPlainLeftPress (e.mods))
        return;

    juce::Component::SafePointer<PrecisionSlider> alive (this);
    // Ends any earlier gesture first, so two host gestures never overlap.
    endInteraction();

    if (alive == nullptr)
        return;

    pressed = true;
    // Kept so endInteraction can finish this press without a real mouse-up.
    lastPressEvent.emplace (e);
    quarzel::ui::FeelSlider::mouseDown (e);
}

void PrecisionSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Drags with no accepted press, such as after a right-click or after endInteraction, never
    // reach the base class.
    if (! pressed)
        return;

    lastPressEvent.emplace (e);
    quarzel::ui::FeelSlider::mouseDrag (e);
}

void PrecisionSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! pressed)
        return;

    // Clearing the flag first means a second mouse-up, or a later endInteraction, cannot end the
    // gesture again.
    pressed = false;
    quarzel::ui::FeelSlider::mouseUp (e);
}

void PrecisionSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! quarzel::ui::isPlainLeftPress (e.mods))
        return;

    juce::Component::SafePointer<PrecisionSlider> alive (this);
    endInteraction();

    if (alive != nullptr)
        quarzel::ui::FeelSlider::mouseDoubleClick (e);
}

void PrecisionSlider::visibilityChanged()
{
    if (! isVisible())
        endInteraction();
}

void PrecisionSlider::focusLost (juce::Component::FocusChangeType)
{
    endInteraction();
}

//==============================================================================
ExactKnob::ExactKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                      const juce::String& captionText, double defaultValue, quarzel::ui::FeelSpec spec,
                      bool isCompact)
    : slider (withReset (spec, defaultValue)),
      valueBox (parameterIn (state, parameterId), captionText, {}, nullptr),
      caption (captionText),
      compact (isCompact)
{
    // The value box gets the same feel as the slider, with the same reset value.
    const auto feel = withReset (spec, defaultValue);

    slider.setName (captionText);
    slider.setWantsKeyboardFocus (true);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    valueBox.setShowCaption (false);
    valueBox.setFeelSpec (feel);
    valueBox.setValueTextFunctions ([parameterId] (float value) { return knobValueToText (parameterId, value); },
                                    [parameterId] (const juce::String& text) { return knobTextToValue (parameterId, text); });
    valueBox.setColours (theme::valueField, quarzel::glass::textHi, theme::light);

    // Starting a gesture in one half ends the other's first.
    juce::Component::SafePointer<ExactKnob> safeThis (this);

    slider.onPrepare = [safeThis] {
        if (safeThis == nullptr)
            return;

        // Ending the coalescer may call back and delete the knob, so the pointer is checked again
        // before the edit is cancelled.
        safeThis->valueBox.getCoalescer().endNow();

        if (safeThis != nullptr)
            safeThis->cancelValueBoxEdit();
    };

    valueBox.onPrepare = [safeThis] {
        if (safeThis != nullptr)
            safeThis->slider.endInteraction();
    };

    addAndMakeVisible (slider);
    addAndMakeVisible (valueBox);

    // Created last, once the slider is fully set up; the destructor resets it explicitly.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);
}

ExactKnob::ExactKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, bool isCompact)
    : ExactKnob (state, parameterId, describedKnob (parameterId).caption, describedKnob (parameterId).defaultValue,
                 knobFeel (describedKnob (parameterId)), isCompact)
{
}

ExactKnob::~ExactKnob()
{
    // Gestures are ended while both cross-callbacks are still set. The callbacks are then cleared
    // and the attachment detached while the slider still exists.
    endInteraction();

    // Nothing below may call back into a knob that is going away.
    slider.onPrepare = nullptr;
    valueBox.onPrepare = nullptr;
    attachment.reset();
}

void ExactKnob::endInteraction()
{
    juce::Component::SafePointer<ExactKnob> alive (this);
    // Each step may delete the knob, so the order is the value box's gesture, then its edit, then
    // the slider's press, with a liveness check between them.
    valueBox.getCoalescer().endNow();

    if (alive == nullptr)
        return;

    cancelValueBoxEdit();

    if (alive != nullptr)
        slider.endInteraction();
}

void ExactKnob::cancelValueBoxEdit()
{
    // Only an open edit or an error state is cancelled; an idle box is left alone.
    if (valueBox.isEditing() || valueBox.hasError())
        valueBox.cancelEdit();
}

void ExactKnob::setStored (bool isStored, const juce::String& text)
{
    stored = isStored;
    storedText = text;
    // A stored value dims both halves: the slider to half and the box to 0.65.
    slider.setAlpha (stored ? 0.5f : 1.0f);
    valueBox.setAlpha (stored ? 0.65f : 1.0f);
    updateValueBoxTooltip();
    repaint();
}

void ExactKnob::updateValueBoxTooltip()
{
    auto tooltip = slider.getTooltip();

    if (stored)
        tooltip << " Stored: " << storedText;

    valueBox.setTooltip (tooltip);
}

void ExactKnob::setCaption (const juce::String& newCaption)
{
    caption = newCaption;
    repaint();
}

juce::String ExactKnob::getCaptionText() const
{
    // Appends a STORED marker to the caption while a value is stored.
    return stored ? caption + juce::String::fromUTF8 (" \xc2\xb7 STORED") : caption;
}

void ExactKnob::setTooltip (const juce::String& tooltip)
{
    slider.setTooltip (tooltip);
    updateValueBoxTooltip();
}

void ExactKnob::setLayoutScale (float newScale)
{
    // A non-finite or negative scale falls back to 1; zero is accepted.
    layoutScale = std::isfinite (newScale) && newScale >= 0.0f ? newScale : 1.0f;
    resized();
    repaint();
}

void ExactKnob::visibilityChanged()
{
    if (! isVisible())
        endInteraction();
}

void ExactKnob::resized()
{
    const auto s = layoutScale;
    // Fonts are clamped to 0.75..2.5 of their size, while lengths follow the raw scale.
    const auto fontScale = juce::jlimit (0.75f, 2.5f, s);
    const auto scaled = [s] (float length) { return juce::roundToInt (length * s); };

    // Also gives the text editor its font, lays the box out and repaints it.
    valueBox.setScale (fontScale);

    const int w = getWidth();
    const int h = getHeight();
    const int ch = juce::jmin (h, scaled (15.0f));

    // At scale 1, a compact knob is 42 wide on the left, with a 15-high caption and a 24-high box
    // centred in the space beside it.
    if (compact)
    {
        const int kw = juce::jmin (w, scaled (42.0f));
        const int bh = scaled (24.0f);
        slider.setBounds (0, 0, kw, h);
        captionArea = { kw, 0, w - kw, ch };
        valueBox.setBounds (kw, ch + (h - ch - bh) / 2, w - kw, bh);
    }
    else
    {
        // At scale 1, the caption runs across the top, a box at most 100 × 24 is centred at the
        // bottom, and the slider fills the space between them.
        const int bh = juce::jmin (h - ch, scaled (24.0f));
        const int bw = juce::jmin (w, scaled (100.0f));
        captionArea = { 0, 0, w, ch };
        slider.setBounds (0, ch, w, h - ch - bh);
        valueBox.setBounds ((w - bw) / 2, h - bh, bw, bh);
    }

    // The value box shows the slider's tooltip (and the stored note, when set).
    updateValueBoxTooltip();
}

void ExactKnob::paint (juce::Graphics& g)
{
    g.setColour (quarzel::glass::textDim);
    // The caption never shrinks below 9.5, even at scales under 1.
    g.setFont (quarzel::brandFont (juce::jmax (9.5f * layoutScale, 9.5f), true).withExtraKerningFactor (0.04f));
    g.drawText (getCaptionText(), captionArea, juce::Justification::centred, true);
}
} // namespace sorvane::ui
