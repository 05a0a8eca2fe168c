/*
 * Makes a parameter value field into a band-edge entry. Values show as Hz and can be typed in Hz
 * or kHz. A typed value is rejected outside the parameter's own range, then clipped against the
 * other edge through the `allowed` callback. Editing opens on a plain left press or Return,
 * commits on Return and cancels on Escape. The wheel handler is empty and plain or Shift arrows
 * are consumed, so the field never steps its value.
 */
#include "ui/BandValueEntry.h"

#include "params/Parameters.h"
#include "toolkit/Palette.h"
#include "toolkit/ui/HostModifiers.h"
#include "ui/Theme.h"

#include <cmath>

namespace sorvane::ui
{
namespace
{
    const juce::String entryTooltip = "Exact band edge in Hz or kHz; limited by the other edge. Enter commits; Escape cancels.";

    juce::String captionOf (const juce::RangedAudioParameter& parameter)
    {
        // The caption comes from the parameter table. The host name, up to 64 characters, is used
        // only when the id is missing from the table.
        const auto* row = params::find (parameter.getParameterID());
        jassert (row != nullptr);
        return row != nullptr ? juce::String (row->caption) : parameter.getName (64);
    }
} // namespace

BandValueEntry::BandValueEntry (juce::RangedAudioParameter& edgeParameter, AllowedInterval allowedInterval)
    : ParameterValueEntry (edgeParameter, captionOf (edgeParameter), entryTooltip, nullptr),
      allowed (std::move (allowedInterval)),
      ownRange (edgeParameter.getNormalisableRange().start, edgeParameter.getNormalisableRange().end)
{
    setColours (theme::valueField, quarzel::glass::textHi, theme::light);
    getEditor().setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    getEditor().setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    getEditor().setColour (juce::TextEditor::highlightColourId, theme::light.withAlpha ((juce::uint8) 0x4C));

    // Formatting ignores the other edge. Parsing captures this entry, so it reads the other edge
    // at the moment the text is committed.
    setValueTextFunctions ([] (float value) { return formatHz (value); },
                           [this] (const juce::String& text) { return parseTyped (text); });
}

BandValueEntry::~BandValueEntry()
{
    onPrepare = nullptr;
}

juce::String BandValueEntry::formatHz (float hz)
{
    // Three decimals, then trailing zeros and a bare point are trimmed: 440.5 becomes "440.500",
    // then "440.5 Hz", and 1000 becomes "1000 Hz".
    auto text = juce::String (hz, 3);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text + " Hz";
}

std::optional<float> BandValueEntry::parseTyped (const juce::String& text) const
{
    // "k" alone counts as kHz: people type "4.2k" as often as "4.2 kHz".
    const auto trimmed = text.trim();
    const bool kilo = trimmed.endsWithIgnoreCase ("kHz") || trimmed.endsWithIgnoreCase ("k");
    // The chosen suffix tells the parser which ending to strip; text without a k uses "Hz".
    const juce::String suffix = trimmed.endsWithIgnoreCase ("kHz") ? "kHz" : (kilo ? "k" : "Hz");

    auto parsed = quarzel::ui::parseNumberWithSuffix (trimmed, suffix);
    if (! parsed.has_value())
        return std::nullopt;

    // For example, "4.2k" parses as 4.2 and becomes 4.2 · 1000 = 4200 Hz.
    const double hz = (double) *parsed * (kilo ? 1000.0 : 1.0);
    // A value outside the own range is rejected rather than clipped. Without a callback, every
    // value is rejected.
    if (! std::isfinite (hz) || hz < (double) ownRange.getStart() || hz > (double) ownRange.getEnd() || allowed == nullptr)
        return std::nullopt;

    const auto interval = allowed();
    if (! interval.has_value())
        return std::nullopt;

    // For example, typing 5000 into the low field with a high edge of 4000 gives 4000 / 1.12246 ≈
    // 3563.6, rounded down to 3563.
    return (float) interval->clipValue (hz);
}

void BandValueEntry::cancelDraft()
{
    // endNow may run host callbacks that delete this field, so cancelEdit runs only if the field
    // survived.
    juce::Component::SafePointer<BandValueEntry> alive (this);
    getCoalescer().endNow();
    if (alive != nullptr)
        cancelEdit();
}

void BandValueEntry::mouseDown (const juce::MouseEvent& e)
{
    if (quarzel::ui::isPlainLeftPress (e.mods))
        beginEdit();
}

void BandValueEntry::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double-click is handled as a press, so it opens the edit the same way.
    mouseDown (e);
}

void BandValueEntry::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
}

bool BandValueEntry::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    // Escape is consumed even when no edit is open.
    if (key == juce::KeyPress::escapeKey)
    {
        cancelEdit();
        return true;
    }

    if (code == juce::KeyPress::returnKey)
    {
        // Return opens a closed edit and commits an open one.
        if (isEditing())
            commitEdit();
        else
            beginEdit();
        return true;
    }

    // The fields never step: arrows are swallowed so they do not move the band.
    const bool arrow = code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey
                       || code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
    // Only keyboard modifiers are compared; other flags such as mouse buttons are masked off.
    const auto modifiers = key.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;
    // Arrows with Ctrl, Alt or Command return false and pass on to other handlers.
    return arrow && (modifiers == 0 || modifiers == juce::ModifierKeys::shiftModifier);
}
} // namespace sorvane::ui
