/*
 * Checks the typed-value entry for a float parameter. First comes the text parser, which reads a
 * number with an optional unit, also under a comma-decimal C locale. Then comes the entry
 * component, which opens an editor, validates the text and snaps it to the parameter, and turns
 * clicks, keys and the wheel into host gestures. A fixture ties one entry to an Output parameter
 * from −12 to 12 with a 0.5 step and a 0.1 fine step. A recorder lists gesture begin, value and
 * end as B, V and E in order. The final tests cover an entry deleted from its own hook,
 * destruction during an open gesture, and completing a gesture with no entry.
 */
#include "toolkit/ui/ParameterValueEntry.h"

#include "ToolkitTestSupport.h"
#include "support/NumericLocale.h"

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <cstdlib>

using quarzel::test::GestureRecorder;
using quarzel::test::leftButton;
using quarzel::test::makeMouseEvent;
using quarzel::test::TestProcessor;
using quarzel::test::wheelDetails;
using quarzel::ui::FeelSpec;
using quarzel::ui::GridKind;
using quarzel::ui::ParameterValueEntry;
using quarzel::ui::parseNumberWithSuffix;

// The suffix matches case-insensitively, with or without a space, and an empty suffix accepts only
// a bare number. Infinities, NaN, a doubled or wrong unit, comma decimals, grouped digits and
// anything outside the float range give no value, while the float maximum itself is read.
TEST (ParseNumberWithSuffix, Table)
{
    struct Case
    {
        const char* text;
        const char* suffix;
        std::optional<float> expected;
    };

    const Case cases[] = {
        { "3", "dB", 3.0f },
        { "3 dB", "dB", 3.0f },
        { "3dB", "dB", 3.0f },
        { " 3 DB ", "dB", 3.0f },
        { "-0.5 db", "dB", -0.5f },
        { "1e1", "dB", 10.0f },
        { "1e3 dB", "dB", 1000.0f },
        { "inf", "dB", std::nullopt },
        { "-inf", "dB", std::nullopt },
        { "nan", "dB", std::nullopt },
        { "", "dB", std::nullopt },
        { "   ", "dB", std::nullopt },
        { "dB", "dB", std::nullopt },
        { "12 %", "dB", std::nullopt },
        { "3 dB dB", "dB", std::nullopt },
        { "1,5", "dB", std::nullopt },
        { "1 000", "dB", std::nullopt },
        { "3 dB", "", std::nullopt },
        { "1e39", "dB", std::nullopt },  // beyond the float range
        { "1e400", "dB", std::nullopt }, // ERANGE
        { "3.4028234663852886e38", "", 3.4028234663852886e38f },
        { "4.2", "kHz", 4.2f },
        { "4.2k", "kHz", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto result = parseNumberWithSuffix (c.text, c.suffix);
        // Presence is compared first, and the value only when both sides have one, so a mismatch
        // is reported once.
        EXPECT_EQ (result.has_value(), c.expected.has_value()) << "'" << c.text << "'";
        if (result.has_value() && c.expected.has_value())
        {
            EXPECT_FLOAT_EQ (*result, *c.expected) << "'" << c.text << "'";
        }
    }
}

TEST (ParseNumberWithSuffix, ReadsTheSameInACommaDecimalLocale)
{
    // The locale object holds a comma-decimal C locale for the test's scope; when none is
    // available the test is skipped with the object's message.
    sorvane::test::ScopedCommaDecimalLocale locale;
    if (! locale.isActive())
        GTEST_SKIP() << locale.skipMessage;

    // The locale is really in force: the C library's own reading stops at the point.
    ASSERT_EQ (std::strtod ("6.5", nullptr), 6.0) << locale.name();

    struct Case
    {
        const char* text;
        const char* suffix;
        std::optional<float> expected;
    };

    const Case cases[] = {
        { "6.5", "dB", 6.5f },
        { "-0.25 dB", "dB", -0.25f },
        { "+3.75", "", 3.75f },
        { "1.5e1", "%", 15.0f },
        { ".5", "", 0.5f },
        { "6,5", "dB", std::nullopt }, // the locale's own separator is not ours
        { "6.5.1", "dB", std::nullopt },
        { "1e400", "dB", std::nullopt }, // ERANGE
        { "1e39", "dB", std::nullopt },  // beyond the float range
        { "nan", "dB", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto result = parseNumberWithSuffix (c.text, c.suffix);
        // ASSERT stops at the first presence mismatch, so *c.expected is read only when both the
        // result and the row have a value.
        ASSERT_EQ (result.has_value(), c.expected.has_value()) << "'" << c.text << "' in " << locale.name();
        if (result.has_value())
        {
            EXPECT_FLOAT_EQ (*result, *c.expected) << "'" << c.text << "' in " << locale.name();
        }
    }
}

namespace
{
class ValueEntryTest : public ::testing::Test
{
protected:
    ValueEntryTest()
    {
        // Values within 0.005 of zero print as 0.00, so a tiny negative never shows a minus sign;
        // parsing takes dB as the unit.
        entry.setValueTextFunctions ([] (float v) { return juce::String (std::abs (v) < 0.005f ? 0.0f : v, 2) + " dB"; },
                                     [] (const juce::String& t) { return parseNumberWithSuffix (t, "dB"); });
        entry.setBounds (0, 0, 100, 42);

        // With a linear feel, one arrow or wheel step moves 0.5 and a fine (Shift) step moves 0.1.
        FeelSpec feel;
        feel.grid = GridKind::linear;
        feel.step = 0.5;
        feel.fineStep = 0.1;
        entry.setFeelSpec (feel);
    }

    // The editor is opened, its text replaced with notification, and the commit's result returned;
    // a rejected commit leaves the editor open for the caller to inspect.
    bool type (const juce::String& text)
    {
        entry.beginEdit();
        entry.getEditor().setText (text, true);
        return entry.commitEdit();
    }

    // The parameter is moved through the host path, and the recorder is cleared afterwards so
    // setup gestures never appear in a test's summary.
    void setOutput (float value)
    {
        output.setValueNotifyingHost (output.convertTo0to1 (value));
        recorder.clear();
    }

    TestProcessor processor;
    // Members are built in declaration order: the processor, then the parameter it owns, then the
    // recorder and the entry, which both take that parameter by reference.
    juce::AudioParameterFloat& output = processor.add<juce::AudioParameterFloat> (
        juce::ParameterID { "output", 1 }, "Output", juce::NormalisableRange<float> (-12.0f, 12.0f, 0.01f), 0.0f);
    GestureRecorder recorder { output };
    ParameterValueEntry entry { output, "Output", "Output trim", nullptr };
};
} // namespace

TEST_F (ValueEntryTest, ConstructionNamesTheEntryAndItsEditor)
{
    EXPECT_EQ (entry.getName(), "Output");
    EXPECT_EQ (entry.getTitle(), "Output");
    EXPECT_EQ (entry.getTooltip(), "Output trim");
    // The editor's name is the entry's name followed by "exact value".
    EXPECT_EQ (entry.getEditor().getName(), "Output exact value");
    EXPECT_TRUE (entry.getWantsKeyboardFocus());
    EXPECT_FALSE (entry.getEditor().isVisible());
    EXPECT_EQ (entry.getValueText(), "0.00 dB");
}

TEST_F (ValueEntryTest, TypedValuesWithOrWithoutTheUnitCommit)
{
    for (const char* text : { "3", "3 dB", "3dB", " 3 DB " })
    {
        setOutput (0.0f);
        EXPECT_TRUE (type (text)) << text;
        EXPECT_FLOAT_EQ (output.get(), 3.0f) << text;
        // Each accepted change is one complete gesture: begin, a single value, end.
        EXPECT_EQ (recorder.summary(), "B V E") << text;
        EXPECT_FALSE (entry.isEditing());
    }

    setOutput (0.0f);
    EXPECT_TRUE (type ("1e1"));
    EXPECT_FLOAT_EQ (output.get(), 10.0f);
}

TEST_F (ValueEntryTest, InvalidInputShowsTheErrorAndKeepsTheEditorOpen)
{
    // 30 and -12.5 parse but fall outside −12 to 12, and they are rejected exactly like text that
    // cannot be read; the range in the message is printed by the entry's own formatter.
    for (const char* text : { "3 %", "inf", "nan", "", "30", "-12.5" })
    {
        setOutput (1.0f);
        EXPECT_FALSE (type (text)) << text;
        EXPECT_TRUE (entry.isEditing()) << text;
        EXPECT_TRUE (entry.hasError()) << text;
        EXPECT_EQ (entry.getErrorMessage(), "Invalid value. Enter -12.00 dB to 12.00 dB") << text;
        EXPECT_EQ (entry.getEditor().getTooltip(), entry.getErrorMessage());
        EXPECT_EQ (entry.getDescription(), entry.getErrorMessage());
        EXPECT_EQ (entry.getEditor().getText(), juce::String (text)) << "the typed text stays";
        EXPECT_FLOAT_EQ (output.get(), 1.0f) << "out of range is rejected, not clamped";
        EXPECT_EQ (recorder.summary(), "");
        // Cancelling clears the error and restores the tooltip given at construction.
        entry.cancelEdit();
        EXPECT_FALSE (entry.hasError());
        EXPECT_EQ (entry.getEditor().getTooltip(), "Output trim");
    }
}

TEST_F (ValueEntryTest, ErrorClearsOnlyWhenTheTextChanges)
{
    // The editor posts its change message; the test delivers it at once.
    auto edit = [this] (const juce::String& text) {
        entry.getEditor().setText (text, true);
        entry.getEditor().onTextChange();
    };

    // type leaves the editor open with an error; sending the same text again keeps the error, and
    // only a different text clears it while the edit stays open.
    EXPECT_FALSE (type ("abc"));
    edit ("abc");
    EXPECT_TRUE (entry.hasError());
    edit ("ab");
    EXPECT_FALSE (entry.hasError());
    EXPECT_TRUE (entry.isEditing());
}

TEST_F (ValueEntryTest, SnapsToTheParameterInterval)
{
    TestProcessor p;
    auto& range = p.add<juce::AudioParameterFloat> (juce::ParameterID { "range", 1 }, "Range",
                                                    juce::NormalisableRange<float> (0.0f, 24.0f, 0.1f), 6.0f);
    ParameterValueEntry rangeEntry { range, "Range", {}, nullptr };
    rangeEntry.setValueTextFunctions ([] (float v) { return juce::String (v, 2) + " dB"; },
                                      [] (const juce::String& t) { return parseNumberWithSuffix (t, "dB"); });

    struct Case
    {
        const char* text;
        bool accepted;
        float expected;
    };

    const Case cases[] = {
        { "23.96", true, 24.0f },
        { "23.94", true, 23.9f },
        { "0.04", true, 0.0f },
        { "30", false, 0.0f },
        { "-0.01", false, 0.0f },
    };

    // With a 0.1 interval, 23.96 snaps up to 24, 23.94 down to 23.9 and 0.04 down to 0; 30 and
    // -0.01 lie outside 0 to 24 and are rejected, not clamped.
    for (const auto& c : cases)
    {
        rangeEntry.beginEdit();
        rangeEntry.getEditor().setText (c.text, true);
        EXPECT_EQ (rangeEntry.commitEdit(), c.accepted) << c.text;

        if (c.accepted)
        {
            EXPECT_NEAR (range.get(), c.expected, 1.0e-5f) << c.text;
        }
        else
        {
            EXPECT_EQ (rangeEntry.getErrorMessage(), "Invalid value. Enter 0.00 dB to 24.00 dB");
        }

        // The edit is closed after every row, accepted or not, so the next beginEdit starts fresh.
        rangeEntry.cancelEdit();
    }
}

TEST_F (ValueEntryTest, UnchangedOrEqualCommitsSendNoGesture)
{
    setOutput (2.0f);
    entry.beginEdit();
    // beginEdit fills the editor with the current value text, and committing that text unchanged
    // closes the edit; typing 2, which equals the current value, is accepted too. Neither commit
    // sends a gesture.
    EXPECT_EQ (entry.getEditor().getText(), "2.00 dB");
    EXPECT_TRUE (entry.commitEdit());
    EXPECT_FALSE (entry.isEditing());
    EXPECT_FALSE (entry.getEditor().isVisible());

    EXPECT_TRUE (type ("2"));
    EXPECT_EQ (recorder.summary(), "");
}

TEST_F (ValueEntryTest, LeavingTheEditorCommitsValidAndDiscardsInvalidText)
{
    setOutput (0.0f);
    entry.beginEdit();
    entry.getEditor().setText ("4.5", true);
    // Losing focus with valid text commits it, just as Return would.
    entry.getEditor().onFocusLost();
    EXPECT_FALSE (entry.isEditing());
    EXPECT_FLOAT_EQ (output.get(), 4.5f);

    recorder.clear();
    entry.beginEdit();
    entry.getEditor().setText ("loud", true);
    // Invalid text is dropped when focus leaves: the edit closes with no error shown and no
    // gesture sent.
    entry.getEditor().onFocusLost();
    EXPECT_FALSE (entry.isEditing());
    EXPECT_FALSE (entry.hasError());
    EXPECT_FLOAT_EQ (output.get(), 4.5f);
    EXPECT_EQ (recorder.summary(), "");
}

TEST_F (ValueEntryTest, EscapeCancelsAndReturnBeginsAnEdit)
{
    // Return opens the editor, and Escape then closes it without committing the typed 5.
    EXPECT_TRUE (entry.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (entry.isEditing());
    entry.getEditor().setText ("5", true);
    EXPECT_TRUE (entry.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (entry.isEditing());
    EXPECT_EQ (recorder.summary(), "");

    // Escape with no edit open is not ours.
    EXPECT_FALSE (entry.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (ValueEntryTest, ResetClickSetsTheDefaultAsOneGestureUnlessAlreadyThere)
{
    setOutput (5.0f);
    // A command-click resets the value to its default of 0 as one gesture; a second click, already
    // at the default, sends nothing.
    entry.mouseDown (makeMouseEvent (entry, { 10, 10 }, leftButton (juce::ModifierKeys::commandModifier)));
    EXPECT_FLOAT_EQ (output.get(), 0.0f);
    EXPECT_EQ (recorder.summary(), "B V E");
    EXPECT_FALSE (entry.isEditing());

    recorder.clear();
    entry.mouseDown (makeMouseEvent (entry, { 10, 10 }, leftButton (juce::ModifierKeys::commandModifier)));
    EXPECT_EQ (recorder.summary(), "");

    // Command+Shift is not the reset modifier: it opens the editor.
    entry.mouseDown (makeMouseEvent (entry, { 10, 10 },
                                     leftButton (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier)));
    EXPECT_TRUE (entry.isEditing());
}

TEST_F (ValueEntryTest, WheelStepsAreCoalescedAndEndWhenThePointerLeaves)
{
    setOutput (0.0f);
    const auto t0 = juce::Time::getCurrentTime();

    // Three notches 20 ms apart each step 0.5, reaching 1.5 inside one open gesture: a single
    // begin, one value per notch and no end yet.
    for (int i = 0; i < 3; ++i)
        entry.mouseWheelMove (makeMouseEvent (entry, { 10, 10 }, {}, t0 + juce::RelativeTime::milliseconds (20 * i)),
                              wheelDetails (0.0f, 0.1f, false));

    EXPECT_FLOAT_EQ (output.get(), 1.5f);
    EXPECT_EQ (recorder.summary(), "B V V V");

    // The pointer leaving the entry ends the open gesture.
    entry.mouseExit (makeMouseEvent (entry, { 200, 10 }, {}));
    EXPECT_EQ (recorder.summary(), "B V V V E");
}

TEST_F (ValueEntryTest, ArrowKeysStepOnTheFeelGrid)
{
    setOutput (0.0f);
    EXPECT_TRUE (entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    // Up steps 0.5 and Shift+Up steps the fine 0.1, giving 0.6; Alt+Up is not handled and changes
    // nothing.
    EXPECT_TRUE (entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR (output.get(), 0.6f, 1.0e-5f);
    EXPECT_FALSE (entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_EQ (recorder.summary(), "B V V");

    // Starting an edit ends the coalesced gesture at once.
    entry.beginEdit();
    EXPECT_EQ (recorder.summary(), "B V V E");
}

TEST_F (ValueEntryTest, DisablingCancelsTheEdit)
{
    entry.beginEdit();
    entry.setEnabled (false);
    EXPECT_FALSE (entry.isEditing());
}

TEST_F (ValueEntryTest, InputsThatChangeNothing)
{
    struct Row
    {
        const char* name;
        bool editing; // an edit is open when the input arrives
        bool disabled;
        std::function<void()> input;
        bool editingAfter;
    };
    const Row rows[] = {
        { "a right click", false, false,
          [&] { entry.mouseDown (makeMouseEvent (entry, { 10, 10 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier))); },
          false },
        { "the wheel while editing", true, false,
          [&] { entry.mouseWheelMove (makeMouseEvent (entry, { 10, 10 }, {}), wheelDetails (0.0f, 0.1f, false)); }, true },
        { "Alt + arrow key", false, false,
          [&] { EXPECT_FALSE (entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::altModifier, 0))); },
          false },
        { "Return on a disabled entry", false, true,
          [&] { EXPECT_FALSE (entry.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))); }, false },
        { "an edit begun on a disabled entry", false, true, [&] { entry.beginEdit(); }, false },
        { "the wheel on a disabled entry", false, true,
          [&] { entry.mouseWheelMove (makeMouseEvent (entry, { 10, 10 }, {}), wheelDetails (0.0f, 0.1f, false)); }, false },
    };

    for (const auto& row : rows)
    {
        // Every row starts from the same state: enabled, no edit open, output at 2 and an empty
        // recorder. The edit is opened before disabling and the recorder cleared after, so setup
        // gestures never count.
        entry.setEnabled (true);
        entry.cancelEdit();
        setOutput (2.0f);
        if (row.editing)
            entry.beginEdit();
        entry.setEnabled (! row.disabled);
        recorder.clear();

        row.input();
        EXPECT_FLOAT_EQ (output.get(), 2.0f) << row.name;
        EXPECT_EQ (recorder.summary(), "") << row.name;
        EXPECT_EQ (entry.isEditing(), row.editingAfter) << row.name;
    }
    entry.setEnabled (true);
}

TEST_F (ValueEntryTest, HostChangesReachTheDisplayedValue)
{
    // The change goes only through the parameter, with no call on the entry, and still reaches the
    // entry's value and text.
    output.setValueNotifyingHost (output.convertTo0to1 (-3.25f));
    EXPECT_FLOAT_EQ (entry.getCurrentValue(), -3.25f);
    EXPECT_EQ (entry.getValueText(), "-3.25 dB");
}

TEST_F (ValueEntryTest, EditorLayoutFollowsScaleCaptionAndError)
{
    entry.setBounds (0, 0, 100, 42);
    // At scale 1 with the caption, the editor sits 5 in from each side and starts at y 18 below
    // the caption, leaving 3 at the bottom: 42 − 18 − 3 = 21 high.
    EXPECT_EQ (entry.getEditor().getBounds(), juce::Rectangle<int> (5, 18, 90, 21));

    entry.setShowCaption (false);
    // Without the caption the editor starts at y 3, giving a height of 42 − 3 − 3 = 36.
    EXPECT_EQ (entry.getEditor().getBounds(), juce::Rectangle<int> (5, 3, 90, 36));

    EXPECT_FALSE (type ("oops"));
    // The error mark takes 16 pixels off the right, so the width goes from 90 to 74.
    EXPECT_EQ (entry.getEditor().getBounds(), juce::Rectangle<int> (5, 3, 74, 36)) << "room for the error mark";

    entry.cancelEdit();
    entry.setScale (2.0f);
    // At scale 2 the insets double to 10 and 6, giving a width of 100 − 20 = 80 and a height of 42
    // − 12 = 30.
    EXPECT_EQ (entry.getEditor().getBounds(), juce::Rectangle<int> (10, 6, 80, 30));

    entry.setBounds (0, 0, 3, 2);
    // Bounds smaller than the insets give a 0 × 0 editor at the inset origin instead of a negative
    // size.
    EXPECT_EQ (entry.getEditor().getBounds(), juce::Rectangle<int> (10, 6, 0, 0));
}

TEST (ValueEntryLifetime, AHookThatDeletesTheEntryIsSurvived)
{
    TestProcessor p;
    auto& parameter = p.add<juce::AudioParameterFloat> (juce::ParameterID { "x", 1 }, "X",
                                                        juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f);
    GestureRecorder recorder { parameter };

    auto entry = std::make_unique<ParameterValueEntry> (parameter, "X", juce::String(), nullptr);
    // Here onPrepare is reached from beginEdit and, below, from an arrow key; it deletes the entry
    // by resetting the owning pointer, and the call must survive that and send no gesture.
    entry->onPrepare = [&] { entry.reset(); };
    entry->beginEdit();
    EXPECT_EQ (entry, nullptr);

    entry = std::make_unique<ParameterValueEntry> (parameter, "X", juce::String(), nullptr);
    entry->onPrepare = [&] { entry.reset(); };
    entry->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (entry, nullptr);
    EXPECT_EQ (recorder.summary(), "");
}

TEST (ValueEntryLifetime, DestructionEndsTheWheelGesture)
{
    TestProcessor p;
    auto& parameter = p.add<juce::AudioParameterFloat> (juce::ParameterID { "x", 1 }, "X",
                                                        juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f);
    GestureRecorder recorder { parameter };

    auto entry = std::make_unique<ParameterValueEntry> (parameter, "X", juce::String(), nullptr);
    // An arrow step opens a gesture that stays open, and destroying the entry sends its end.
    entry->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (recorder.summary(), "B V");
    entry.reset();
    EXPECT_EQ (recorder.summary(), "B V E");
}

TEST (ValueEntryLifetime, CompleteGestureSkipsEverythingWhenTheEntryIsGone)
{
    TestProcessor p;
    auto& parameter = p.add<juce::AudioParameterFloat> (juce::ParameterID { "x", 1 }, "X",
                                                        juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f);
    GestureRecorder recorder { parameter };
    juce::UndoManager undo;

    // With a null entry, completeGesture leaves everything as it was: no gesture and no change
    // from 0.5, even with a target of 0.75 and an undo manager given.
    ParameterValueEntry::completeGesture (parameter, &undo, 0.75f, nullptr);
    EXPECT_EQ (recorder.summary(), "");
    EXPECT_FLOAT_EQ (parameter.get(), 0.5f);
}
