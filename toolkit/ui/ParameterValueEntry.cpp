/*
 * Shows a parameter's value as text that can be typed over, wheeled, stepped with arrow keys or
 * reset. The attachment keeps currentValue current for painting. A click or Return opens the
 * inline TextEditor, and commitEdit parses its text through textToValue (parseNumberWithSuffix by
 * default), then sends one begin/set/end gesture through completeGesture. Wheel and arrow steps go
 * through the GestureCoalescer instead, which is ended before editing, on reset, on focus loss, on
 * mouse exit and on disabling. Listeners may delete the component, so most paths hold a
 * SafePointer and stop once it goes null.
 */
#include "toolkit/ui/ParameterValueEntry.h"

#include "toolkit/Palette.h"
#include "toolkit/ui/HostModifiers.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#if JUCE_MAC || JUCE_IOS
 #include <xlocale.h>
#endif

namespace quarzel::ui
{
namespace
{
    const juce::Colour errorColour { 0xFFFF8677 };

    int scaled (float pixels, float scale)
    {
        return juce::roundToInt (pixels * scale);
    }

    // Relative comparison: equal when the gap is below the smallest normal float, or within one
    // epsilon of the larger magnitude. Example: 0.5 and 0.50000003 match.
    bool approximatelyEqual (float a, float b)
    {
        const auto diff = std::abs (a - b);
        return diff < std::numeric_limits<float>::min()
               || diff <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
    }

    bool isPlainOrShiftOnly (const juce::ModifierKeys& mods)
    {
        // Only keyboard modifiers count, so a held mouse button does not block arrow stepping, and
        // Shift alone selects fine steps.
        const auto flags = mods.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;
        return flags == 0 || flags == juce::ModifierKeys::shiftModifier;
    }

    /** strtod in the "C" locale, whatever LC_NUMERIC the host process runs
        with: a host in a comma-decimal locale would otherwise read "6.5" as 6
        (and the trailing ".5" as junk). Same rules as strtod otherwise:
        exponents, ERANGE, "inf" and "nan". */
#if JUCE_WINDOWS
    double strtodInCLocale (const char* text, char** end)
    {
        static const _locale_t cLocale = _create_locale (LC_NUMERIC, "C");
        // The locale is made once; if creating it failed, parsing falls back to plain strtod in
        // the current locale.
        return cLocale != nullptr ? _strtod_l (text, end, cLocale) : std::strtod (text, end);
    }
#else
    double strtodInCLocale (const char* text, char** end)
    {
        // Made once, kept for the life of the process.
        static const locale_t cLocale = newlocale (LC_NUMERIC_MASK, "C", (locale_t) nullptr);
        return cLocale != (locale_t) nullptr ? strtod_l (text, end, cLocale) : std::strtod (text, end);
    }
#endif
} // namespace

std::optional<float> parseNumberWithSuffix (const juce::String& text, const juce::String& suffix)
{
    // Example: " 6.5 dB " with suffix "dB" trims, drops the suffix whatever its case, and trims
    // the space, leaving "6.5".
    auto t = text.trim();

    if (suffix.isNotEmpty() && t.endsWithIgnoreCase (suffix))
        t = t.dropLastCharacters (suffix.length()).trimEnd();

    if (t.isEmpty())
        return std::nullopt;

    const auto utf8 = t.toStdString();
    const char* begin = utf8.c_str();
    char* end = nullptr;

    // Cleared so that an ERANGE seen below can only come from this parse.
    errno = 0;
    const double number = strtodInCLocale (begin, &end);

    const bool usedSomething = end != begin;
    const bool usedEverything = end != nullptr && *end == '\0';

    // Rejects text with no number, trailing junk as in "6.5x", overflowing exponents, inf or nan,
    // and doubles beyond float range, so the cast below cannot overflow.
    if (! usedSomething || ! usedEverything || errno == ERANGE || ! std::isfinite (number)
        || std::abs (number) > (double) std::numeric_limits<float>::max())
        return std::nullopt;

    return (float) number;
}

//==============================================================================
ParameterValueEntry::ParameterValueEntry (juce::RangedAudioParameter& p, const juce::String& entryName,
                                          const juce::String& tooltip, juce::UndoManager* undo)
    : parameter (p),
      undoManager (undo),
      name (entryName),
      caption (entryName.toUpperCase()),
      attachment (
          p, [this] (float value) { currentValue = value; repaint(); }, nullptr)
{
    // getText takes a normalised value, so the value is converted first; 64 is the length limit
    // passed.
    valueToText = [this] (float value) { return parameter.getText (parameter.convertTo0to1 (value), 64); };
    textToValue = [] (const juce::String& typed) { return parseNumberWithSuffix (typed, {}); };

    editor.setName (name + " exact value");
    editor.setFont (brandFont (14.0f * scale, false));
    editor.setJustification (juce::Justification::centredLeft);
    editor.setSelectAllWhenFocused (true);
    editor.setMultiLine (false);
    editor.onReturnKey = [this] { commitEdit(); };
    editor.onEscapeKey = [this] { cancelEdit(); };
    editor.onFocusLost = [this] {
        // Leaving the field commits a valid edit and discards an invalid one.
        juce::Component::SafePointer<ParameterValueEntry> alive (this);
        // A false return means the text was rejected; commitEdit can run listeners that delete
        // this entry, so cancelEdit only runs if it survived.
        if (editing && ! commitEdit() && alive != nullptr)
            cancelEdit();
    };
    editor.onTextChange = [this] {
        // The error stays shown until the text differs from the rejected text.
        if (error && editor.getText() != rejectedText)
            clearError();
        repaint();
    };
    addChildComponent (editor);

    setName (name);
    setTitle (name);
    setWantsKeyboardFocus (true);
    setTooltip (tooltip);
    editor.setTooltip (tooltip);

    // The coalescer carries wheel and arrow gestures; typed values and resets bypass it.
    coalescer.bind (&parameter);
    currentValue = parameter.convertFrom0to1 (parameter.getValue());

    editor.setColour (juce::TextEditor::backgroundColourId, fieldColour);
    editor.setColour (juce::TextEditor::textColourId, textColour);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::highlightColourId, accentColour.withAlpha ((juce::uint8) 0x4C));
}

ParameterValueEntry::~ParameterValueEntry()
{
    // The editor may still hold the focus and report losing it while it is
    // destroyed, after the members its callbacks use are gone.
    editor.onReturnKey = nullptr;
    editor.onEscapeKey = nullptr;
    editor.onFocusLost = nullptr;
    editor.onTextChange = nullptr;
    editing = false;

    // An open wheel or key gesture is ended so the host is not left inside a gesture from this
    // control.
    coalescer.endNow();
}

void ParameterValueEntry::setValueTextFunctions (ValueToText newValueToText, TextToValue newTextToValue)
{
    // An open edit is cancelled first; its start text came from the old formatter, and commitEdit
    // compares the typed text against it.
    cancelEdit();
    valueToText = std::move (newValueToText);
    textToValue = std::move (newTextToValue);
    repaint();
}

juce::String ParameterValueEntry::textFor (float value) const
{
    // Without a formatter, the raw float is shown.
    return valueToText != nullptr ? valueToText (value) : juce::String (value);
}

juce::String ParameterValueEntry::getValueText() const
{
    return textFor (currentValue);
}

void ParameterValueEntry::setFeelSpec (const FeelSpec& newSpec)
{
    // Any open wheel or key gesture ends before the grid changes.
    coalescer.endNow();
    feel = newSpec;
}

void ParameterValueEntry::setColours (juce::Colour field, juce::Colour text, juce::Colour accent)
{
    fieldColour = field;
    textColour = text;
    accentColour = accent;
    editor.setColour (juce::TextEditor::backgroundColourId, fieldColour);
    editor.setColour (juce::TextEditor::textColourId, textColour);
    editor.setColour (juce::TextEditor::highlightColourId, accentColour.withAlpha ((juce::uint8) 0x4C));
    editor.applyColourToAllText (textColour);
    repaint();
}

void ParameterValueEntry::setScale (float newScale)
{
    // A non-finite or non-positive scale falls back to 1.
    scale = std::isfinite (newScale) && newScale > 0.0f ? newScale : 1.0f;
    editor.setFont (brandFont (14.0f * scale, false));
    editor.applyFontToAllText (editor.getFont());
    resized();
    repaint();
}

void ParameterValueEntry::setShowCaption (bool shouldShow)
{
    showCaption = shouldShow;
    resized();
    repaint();
}

void ParameterValueEntry::setBoxed (bool shouldBeBoxed)
{
    boxed = shouldBeBoxed;
    repaint();
}

void ParameterValueEntry::setValueJustification (juce::Justification justification)
{
    valueJustification = justification;
    repaint();
}

//==============================================================================
bool ParameterValueEntry::prepareGesture()
{
    // onPrepare may delete this entry; the result says whether it survived.
    juce::Component::SafePointer<ParameterValueEntry> alive (this);

    if (onPrepare != nullptr)
        onPrepare();

    return alive != nullptr;
}

void ParameterValueEntry::beginEdit()
{
    if (! isEnabled() || editing)
        return;

    if (! prepareGesture())
        return;

    juce::Component::SafePointer<ParameterValueEntry> alive (this);
    // endNow calls the host, which may delete this entry, hence the check below.
    coalescer.endNow();

    if (alive == nullptr)
        return;

    clearError();
    editing = true;

    const auto text = getValueText();
    // Kept so that committing unchanged text sends no gesture.
    editStartText = text;
    editor.setText (text, false);
    editor.setVisible (true);

    // Focus can only go to a field that is on screen.
    if (editor.isShowing())
        editor.grabKeyboardFocus();

    editor.selectAll();
    repaint();
}

void ParameterValueEntry::closeEditor()
{
    editing = false;
    clearError();
    editor.setVisible (false);
}

void ParameterValueEntry::cancelEdit()
{
    juce::Component::SafePointer<ParameterValueEntry> alive (this);
    closeEditor();
    if (alive != nullptr)
        repaint();
}

bool ParameterValueEntry::commitEdit()
{
    if (! editing)
        return true;

    juce::Component::SafePointer<ParameterValueEntry> alive (this);
    const auto typed = editor.getText();

    // Untouched text closes the editor without parsing or sending anything.
    if (typed == editStartText)
    {
        cancelEdit();
        return true;
    }

    const auto parsed = textToValue != nullptr ? textToValue (typed) : std::optional<float>();
    // textToValue is caller code that may delete this entry.
    if (alive == nullptr)
        return true;

    const auto& range = parameter.getNormalisableRange();

    // Out-of-range numbers are rejected, not clamped. Example: range 0..10 and "12" shows the
    // error, while "10" is accepted.
    if (parsed.has_value() && std::isfinite (*parsed) && range.start <= *parsed && *parsed <= range.end)
    {
        // The range's own snapping (or its interval), then clamped.
        const auto v = juce::jlimit (range.start, range.end, range.snapToLegalValue (*parsed));

        closeEditor();

        // No gesture when the snapped value equals the one shown.
        if (alive != nullptr && v != currentValue)
            completeGesture (parameter, undoManager, v, alive);

        if (alive != nullptr)
            repaint();

        return true;
    }

    error = true;
    rejectedText = typed;
    // The limits are written with the same formatter as the value.
    errorMessage = "Invalid value. Enter " + textFor (range.start) + " to " + textFor (range.end);
    editor.setTooltip (errorMessage);
    setDescription (errorMessage);
    // Relayout makes room for the "!" mark.
    resized();
    repaint();
    // The editor stays open with the rejected text so it can be corrected.
    return false;
}

// Takes parameter, undo manager and entry pointer as arguments, so the outcome never depends on
// reading members; only the value is sent if the entry is still alive.
void ParameterValueEntry::completeGesture (juce::RangedAudioParameter& target, juce::UndoManager* undo,
                                           float value, juce::Component::SafePointer<ParameterValueEntry> entry)
{
    const auto normalised = target.convertTo0to1 (value);

    // Nothing is begun, and no undo transaction made, when the parameter already holds this value.
    if (approximatelyEqual (normalised, target.getValue()))
        return;

    // A new transaction is opened before the gesture, so this change starts its own undo step.
    if (undo != nullptr)
        undo->beginNewTransaction();

    // The transaction call may have run listeners that deleted the entry; then no gesture is
    // begun.
    if (entry == nullptr)
        return;

    target.beginChangeGesture();

    // beginChangeGesture may also delete the entry; then no value is sent, but the gesture is
    // still ended.
    if (entry != nullptr)
        target.setValueNotifyingHost (normalised);

    // A gesture that was begun is always ended, whatever the listeners did.
    target.endChangeGesture();
}

void ParameterValueEntry::clearError()
{
    const bool hadError = error;
    error = false;
    rejectedText.clear();
    errorMessage.clear();
    setDescription ({});
    editor.setTooltip (getTooltip());

    // Layout only changes when an error was showing, giving the editor back the room kept for the
    // mark.
    if (hadError)
        resized();
}

void ParameterValueEntry::closeGestureAndRepaint()
{
    juce::Component::SafePointer<ParameterValueEntry> alive (this);
    coalescer.endNow();
    if (alive != nullptr)
        repaint();
}

//==============================================================================
void ParameterValueEntry::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void ParameterValueEntry::mouseExit (const juce::MouseEvent&)
{
    // A wheel gesture ends as soon as the pointer leaves the box.
    closeGestureAndRepaint();
}

void ParameterValueEntry::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! isPlainLeftPress (e.mods))
        return;

    // Only the host's exact reset modifier resets; that modifier plus another counts as a plain
    // click and opens the editor.
    if (meaningfulModifiers (e.mods) == (int) hostModifiers().reset)
    {
        if (! prepareGesture())
            return;

        juce::Component::SafePointer<ParameterValueEntry> alive (this);
        // The edit is cancelled and the coalesced gesture ended before the reset, so the reset is
        // its own gesture.
        cancelEdit();
        if (alive == nullptr)
            return;

        coalescer.endNow();
        if (alive != nullptr)
            completeGesture (parameter, undoManager, parameter.convertFrom0to1 (parameter.getDefaultValue()), alive);
        return;
    }

    beginEdit();
}

void ParameterValueEntry::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    // Wheel input is ignored while typing or while a mouse button is held.
    if (! isEnabled() || editing || e.mods.isAnyMouseButtonDown())
        return;

    const auto steps = wheel.step (details, e.eventTime);

    if (steps == 0)
    {
        // Travel short of a step still counts as activity, so a slow trackpad keeps an open
        // gesture from closing.
        coalescer.touch();
        return;
    }

    if (! prepareGesture())
        return;

    // Shift selects fine steps on every host, whatever the host's fine-drag modifier.
    coalescer.stepBy (steps, feel, e.mods.isShiftDown());
}

bool ParameterValueEntry::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    if (key == juce::KeyPress::escapeKey && editing)
    {
        cancelEdit();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        // beginEdit ignores this when already editing.
        beginEdit();
        return true;
    }

    // Up and right step up, down and left step down; other modifier combinations leave the key to
    // other handlers.
    if (isPlainOrShiftOnly (key.getModifiers()))
    {
        const auto code = key.getKeyCode();
        int direction = 0;

        if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
            direction = 1;
        else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
            direction = -1;

        if (direction != 0)
        {
            if (prepareGesture())
                coalescer.stepBy (direction, feel, key.getModifiers().isShiftDown());
            // The key counts as handled even when preparation stopped the step.
            return true;
        }
    }

    return false;
}

void ParameterValueEntry::enablementChanged()
{
    if (isEnabled())
    {
        repaint();
        return;
    }

    juce::Component::SafePointer<ParameterValueEntry> alive (this);
    // Disabling drops an open edit and ends any wheel or key gesture.
    if (editing)
        cancelEdit();

    if (alive != nullptr)
        closeGestureAndRepaint();
}

void ParameterValueEntry::focusGained (juce::Component::FocusChangeType)
{
    repaint();
}

void ParameterValueEntry::focusLost (juce::Component::FocusChangeType)
{
    // Losing focus ends an arrow-key gesture at once instead of after the idle wait.
    closeGestureAndRepaint();
}

//==============================================================================
void ParameterValueEntry::resized()
{
    const auto s = scale;
    const int padX = scaled (5.0f, s);
    const int padY = scaled (3.0f, s);
    const int top = showCaption ? scaled (15.0f, s) : 0;
    // Without a caption, the "!" mark sits beside the value, so the editor gives up that width;
    // with a caption, the mark goes in the caption line.
    const int right = (error && ! showCaption) ? scaled (16.0f, s) : 0;

    // Clamped so a small component never gives negative sizes. Example: scale 1, width 60, error
    // without caption: 60 - 10 - 16 = 34.
    const int width = juce::jmax (0, juce::jmax (0, getWidth() - 2 * padX) - right);
    const int height = juce::jmax (0, juce::jmax (0, getHeight() - 2 * padY) - top);
    editor.setBounds (padX, top + padY, width, height);
}

void ParameterValueEntry::paint (juce::Graphics& g)
{
    const auto s = scale;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // A half-pixel inset keeps the 1-pixel strokes inside the bounds.
    const auto r = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
    const bool focused = hasKeyboardFocus (true);
    const bool enabled = isEnabled();

    if (boxed)
    {
        g.setColour (fieldColour);
        g.fillRoundedRectangle (r, 4.0f);

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x47));
        g.drawLine (4.5f, 1.5f, w - 4.5f, 1.5f);
        g.setColour (textColour.withAlpha ((juce::uint8) 0x0D));
        g.drawLine (4.5f, h - 1.5f, w - 4.5f, h - 1.5f);

        juce::Colour outline;
        // Outline priority: error, then focus, then hover.
        if (error)
            outline = errorColour;
        else if (focused)
            outline = accentColour;
        else
            outline = textColour.withAlpha (isMouseOver (true) ? (juce::uint8) 0x73 : (juce::uint8) 0x29);

        g.setColour (outline);
        g.drawRoundedRectangle (r, 4.0f, (error || focused) ? 1.4f : 1.0f);
    }
    else if (focused || error)
    {
        g.setColour (error ? errorColour : accentColour.withAlpha ((juce::uint8) 0xCC));
        g.drawRoundedRectangle (2.0f, 2.0f, w - 4.0f, h - 4.0f, 3.0f, 1.0f);
    }

    auto area = getLocalBounds().reduced (scaled (9.0f, s), scaled (4.0f, s));
    const int errorRoom = scaled (16.0f, s);

    juce::Rectangle<int> valueLine = area;

    if (showCaption)
    {
        // The caption never takes more than the available height.
        auto captionLine = valueLine.removeFromTop (juce::jmin (area.getHeight(), scaled (14.0f, s)));
        auto captionArea = error ? captionLine.withTrimmedRight (errorRoom) : captionLine;

        g.setColour (textColour.withAlpha (enabled ? (juce::uint8) 0xA6 : (juce::uint8) 0x4C));
        g.setFont (brandFont (10.0f * s, false).withExtraKerningFactor (0.06f));
        g.drawText (caption, captionArea, juce::Justification::centredLeft, true);

        if (error)
        {
            const int markWidth = juce::jmin (captionLine.getWidth(), scaled (14.0f, s));
            g.setColour (textColour);
            g.setFont (brandFont (12.0f * s, false));
            g.drawText ("!", captionLine.removeFromRight (markWidth), juce::Justification::centred, false);
        }
    }
    else if (error)
    {
        const int markWidth = juce::jmin (area.getWidth(), scaled (14.0f, s));
        g.setColour (textColour);
        g.setFont (brandFont (12.0f * s, false));
        g.drawText ("!", area.withLeft (area.getRight() - markWidth), juce::Justification::centred, false);
    }

    if (! editing)
    {
        const auto valueArea = (error && ! showCaption) ? valueLine.withTrimmedRight (errorRoom) : valueLine;
        g.setColour (enabled ? textColour : textColour.withAlpha ((juce::uint8) 0x66));
        g.setFont (brandFont (14.0f * s, false));
        g.drawText (getValueText(), valueArea, valueJustification, true);
    }
}
} // namespace quarzel::ui
