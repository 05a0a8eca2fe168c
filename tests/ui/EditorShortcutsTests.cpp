// The window's keyboard on its own: the shortcut set and its guide rows, the
// commands each key runs, and the sheet. The window's own dispatch (what its
// keys do to its controls) is tested with the window in EditorTests.cpp.

#include "ui/EditorShortcuts.h"

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

using namespace sorvane::test;
using sorvane::ui::EditorShortcuts;

namespace
{
/** A window with its keyboard, noting every command a key runs: "listen 2", "drawer" ... */
struct KeyboardUnderTest
{
    // Each callback appends a label to `ran`, so a test compares `ran` with the commands it
    // expects; the listen callback formats its int, e.g. value 2 gives "listen 2". The lambdas
    // capture `this`, so the object must stay where it was built. The flag picks the Pro Tools key
    // texts.
    explicit KeyboardUnderTest (bool isProTools)
        : shortcuts (window,
                     { [this] (int value) { ran.push_back ("listen " + std::to_string (value)); },
                       [this] { ran.push_back ("drawer"); },
                       [this] { ran.push_back ("learn"); },
                       [this] { ran.push_back ("bypass"); },
                       [this] { ran.push_back ("close"); } },
                     isProTools)
    {
        // Gives the window a real area, so the sheet test's check that the sheet fills the
        // window's local bounds compares against 600 x 400 rather than an empty rectangle.
        window.setSize (600, 400);
    }

    // Members are built in declaration order, so the window exists before `shortcuts` receives it
    // in the initializer list.
    juce::Component window;
    // Also declared before `shortcuts`, so the vector exists before any callback can push into it.
    std::vector<std::string> ran;
    // Declared last, so it is built after the window and the log and destroyed before them, and it
    // does not outlive the window it was given.
    EditorShortcuts shortcuts;
};
} // namespace

// Checks the whole row list of the set for a host other than Pro Tools: each row's section, key
// text, and whether it carries a key and an action.
TEST (EditorShortcuts, RowsInOrder)
{
    KeyboardUnderTest keyboard (false);
    const auto& rows = keyboard.shortcuts.getSet().getRows();
    // Each tuple holds section, key text and whether the row is keyed. Only rows 16 to 22 are
    // keyed; the mouse rows and the "?" row are listed with no action and no key entry.
    const std::tuple<const char*, const char*, bool> expected[] = {
        { "CONTROLS", "Drag", false },
        { "CONTROLS", "SHIFT + drag", false },
        { "CONTROLS", "Wheel", false },
        { "CONTROLS", "SHIFT + wheel", false },
        { "CONTROLS", "Double-click", false },
        { "CONTROLS", "CTRL + click", false },
        { "CONTROLS", "ARROWS", false },
        { "SORVANE", "Drag band", false },
        { "SORVANE", "Drag edge", false },
        { "SORVANE", "Click band", false },
        { "SORVANE", "Band Left / Right", false },
        { "SORVANE", "Band Enter / Escape", false },
        { "SORVANE", "SHIFT + drag band", false },
        { "SORVANE", "Wheel over band", false },
        { "SORVANE", "Double-click band", false },
        { "SORVANE", "Click an ess", false },
        { "SORVANE", "1", true },
        { "SORVANE", "2", true },
        { "SORVANE", "3", true },
        { "SORVANE", "D", true },
        { "SORVANE", "L", true },
        { "SORVANE", "B", true },
        { "SORVANE", "ESC", true },
        { "SORVANE", "?", false },
    };

    // An ASSERT, so the loop below stops before it indexes past the shorter of the two lists when
    // the counts differ.
    ASSERT_EQ (rows.size(), std::size (expected));
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& [section, keyText, keyed] = expected[i];
        EXPECT_EQ (rows[i].section, section) << i;
        EXPECT_EQ (rows[i].keyText, keyText) << i;
        // Keyed means both an action and exactly one key. For example, row 16 ("1") has both,
        // while row 0 ("Drag") has neither.
        EXPECT_EQ (rows[i].action != nullptr, keyed) << i;
        EXPECT_EQ (rows[i].keys.size(), keyed ? 1 : 0) << i;
    }

    // The indices follow the table above: 16 to 18 are keys 1 to 3, 22 is ESC and 23 is "?".
    EXPECT_EQ (rows[16].description, "Listen Band (the same key again returns to off)");
    EXPECT_EQ (rows[17].description, "Listen Voice (the same key again returns to off)");
    EXPECT_EQ (rows[18].description, "Listen Removed (the same key again returns to off)");
    EXPECT_EQ (rows[22].description, "Close the inspect card, the drawer or this sheet");
    EXPECT_EQ (rows[23].description, "Open this shortcut sheet");
    // Rows 1 and 5 are the two rows whose key text depends on the host, as the next test checks.
    EXPECT_EQ (rows[1].description, "Fine adjust, 10x finer");
    EXPECT_EQ (rows[5].description, "Reset to default");
}

// Checks the two static key-text helpers for both host modes, and that rows 1 and 5 of a built set
// use them.
TEST (EditorShortcuts, ProToolsSwapsTheFineAndResetKeysAndNoRowNamesCommand)
{
    // There is no Command key to name here.
    EXPECT_EQ (EditorShortcuts::fineDragKeyText (false), "SHIFT + drag");
    EXPECT_EQ (EditorShortcuts::resetClickKeyText (false), "CTRL + click");
    EXPECT_EQ (EditorShortcuts::fineDragKeyText (true), "CTRL + drag");
    EXPECT_EQ (EditorShortcuts::resetClickKeyText (true), "ALT + click");

    // Builds a keyboard for each host mode, so the row checks run once with the Pro Tools texts
    // and once without them.
    for (const bool proTools : { false, true })
    {
        KeyboardUnderTest keyboard (proTools);
        const auto& rows = keyboard.shortcuts.getSet().getRows();
        // At least six rows, so `rows[5]` below is a valid index.
        ASSERT_GE (rows.size(), 6u);
        EXPECT_EQ (rows[1].keyText, EditorShortcuts::fineDragKeyText (proTools)) << proTools;
        EXPECT_EQ (rows[5].keyText, EditorShortcuts::resetClickKeyText (proTools)) << proTools;
        // Every row's key text is checked in both modes, not just the two rows that change.
        for (const auto& row : rows)
            EXPECT_FALSE (row.keyText.contains ("CMD")) << row.keyText;
    }
}

// For each bound key, checks that a fresh keyboard reports the key as used and records exactly one
// command.
TEST (EditorShortcuts, EachKeyRunsItsCommandOnce)
{
    using K = juce::KeyPress;
    // Each key is paired with the label its callback writes; for example '1' reaches the listen
    // callback with 1 and records "listen 1".
    const std::pair<K, const char*> cases[] = {
        { K ('1'), "listen 1" },
        { K ('2'), "listen 2" },
        { K ('3'), "listen 3" },
        { K ('d'), "drawer" },
        { K ('l'), "learn" },
        { K ('b'), "bypass" },
        { K (K::escapeKey), "close" },
    };

    // A fresh keyboard per case, so `ran` holds only the command of that case's key.
    for (const auto& [key, command] : cases)
    {
        KeyboardUnderTest keyboard (false);
        // A null focus means no text field can claim the key first.
        EXPECT_TRUE (keyboard.shortcuts.handleKey (key, nullptr)) << command;
        EXPECT_EQ (keyboard.ran, std::vector<std::string> { command });
    }

    // Keys with modifiers and other keys run nothing.
    KeyboardUnderTest keyboard (false);
    // Ctrl+B, '4' and 'x' have no row in the set; all three go to one keyboard, so the empty check
    // below covers them together.
    for (const auto& key : { K ('b', juce::ModifierKeys::ctrlModifier, 0), K ('4'), K ('x') })
        EXPECT_FALSE (keyboard.shortcuts.handleKey (key, nullptr)) << key.getTextDescription();
    EXPECT_TRUE (keyboard.ran.empty());
}

// The sheet is created on first use, opens over the whole window on "?", takes only Escape while
// shown, and is kept after it closes.
TEST (EditorShortcuts, TheSheetOpensOverTheWholeWindowAndTakesOnlyEscape)
{
    KeyboardUnderTest keyboard (false);
    EXPECT_EQ (keyboard.shortcuts.getSheet(), nullptr) << "made on first use";

    // "?" arrives as Shift with '/' and the text character '?'.
    EXPECT_TRUE (keyboard.shortcuts.handleKey (juce::KeyPress ('/', juce::ModifierKeys::shiftModifier, '?'), nullptr));
    auto* sheet = keyboard.shortcuts.getSheet();
    ASSERT_NE (sheet, nullptr);
    EXPECT_TRUE (sheet->isVisible());
    EXPECT_EQ (sheet->getParentComponent(), &keyboard.window);
    // Equal to the window's local bounds, i.e. 0, 0, 600, 400 from the constructor.
    EXPECT_EQ (sheet->getBounds(), keyboard.window.getLocalBounds());
    EXPECT_EQ (sheet->getList().rows.size(), keyboard.shortcuts.getSet().getRows().size()) << "the sheet lists the set";

    // While the sheet is shown, 'b' is reported as unused, and the bypass callback does not run,
    // as the empty `ran` below confirms.
    EXPECT_FALSE (keyboard.shortcuts.handleKey (juce::KeyPress ('b'), nullptr)) << "the sheet is in front";
    // Escape hides the sheet without reaching the "close" callback.
    EXPECT_TRUE (keyboard.shortcuts.handleKey (juce::KeyPress (juce::KeyPress::escapeKey), nullptr));
    EXPECT_FALSE (sheet->isVisible());
    EXPECT_TRUE (keyboard.ran.empty()) << "Escape closed the sheet and nothing else";

    // Opening the sheet again reuses the same object.
    keyboard.shortcuts.showSheet();
    EXPECT_EQ (keyboard.shortcuts.getSheet(), sheet) << "kept for the next time";
    EXPECT_TRUE (sheet->isVisible());
}

// At four window sizes, the sheet's list viewport ends above the footer and on a row boundary.
TEST (EditorShortcuts, TheSheetShowsWholeRowsAboveItsFooterAtEveryWindowSize)
{
    KeyboardUnderTest keyboard (false);
    using quarzel::ui::ShortcutSheet;
    // The row bottoms are computed once, outside the loop, from the set's rows; each size's
    // viewport height is then compared against these same values.
    const auto bottoms = ShortcutSheet::rowBottomsFor (keyboard.shortcuts.getSet().getRows());

    // The smallest window and the largest, the design size and the 1.35 cap.
    for (const auto& [w, h] : { std::pair { 880, 540 }, { 1100, 680 }, { 1485, 918 }, { 1760, 1088 } })
    {
        // Labels any failure below with the window size, e.g. "880 x 540".
        SCOPED_TRACE (std::to_string (w) + " x " + std::to_string (h));
        // The window is resized before the sheet is shown, so the sheet is measured at the new
        // size.
        keyboard.window.setSize (w, h);
        keyboard.shortcuts.showSheet();
        auto* sheet = keyboard.shortcuts.getSheet();
        ASSERT_NE (sheet, nullptr);

        const auto viewport = sheet->getViewport().getBounds();
        const auto footer = ShortcutSheet::footerBoundsFor (sheet->getPanelBounds());
        EXPECT_LE (viewport.getBottom(), footer.getY()) << "the list ends above the footer";

        // Unscrolled, the window ends where a row ends (or below the last one).
        const bool onARowsEnd = std::find (bottoms.begin(), bottoms.end(), viewport.getHeight()) != bottoms.end();
        // Passes when the height equals a row bottom or reaches the last one. For example, with
        // bottoms {20, 40, 60}, a height of 40 or 70 passes, while 50 fails.
        EXPECT_TRUE (onARowsEnd || viewport.getHeight() >= bottoms.back()) << "a row is cut at " << viewport.getHeight();
    }
}

// When a text field has the focus, a letter, Escape and "?" are all reported as unused, nothing
// runs, and the sheet is not created.
TEST (EditorShortcuts, ATextFieldWithTheFocusKeepsItsKeys)
{
    // (A focused preset dialog needs a display: the window tests check it.)
    KeyboardUnderTest keyboard (false);
    // Never shown; it is only passed as the focused component.
    juce::TextEditor field;
    for (const auto& key : { juce::KeyPress ('b', {}, 'b'), juce::KeyPress (juce::KeyPress::escapeKey),
                             juce::KeyPress ('/', juce::ModifierKeys::shiftModifier, '?') })
        EXPECT_FALSE (keyboard.shortcuts.handleKey (key, &field)) << key.getTextDescription();

    EXPECT_TRUE (keyboard.ran.empty());
    EXPECT_EQ (keyboard.shortcuts.getSheet(), nullptr);
}

// Uses the full window fixture: the shortcuts the window builds match a stand-alone set built for
// a host other than Pro Tools, field by field.
TEST_F (EditorTest, TheWindowRegistersTheShortcutsOfThisHost)
{
    // Not Pro Tools here: the window's rows are those of any other host.
    KeyboardUnderTest keyboard (false);
    const auto& expected = keyboard.shortcuts.getSet().getRows();
    const auto& rows = parts().shortcuts.getSet().getRows();
    ASSERT_EQ (rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].section, expected[i].section) << i;
        EXPECT_EQ (rows[i].keyText, expected[i].keyText) << i;
        EXPECT_EQ (rows[i].description, expected[i].description) << i;
        EXPECT_EQ (rows[i].keys, expected[i].keys) << i;
        // Actions are compared only by whether each one is set.
        EXPECT_EQ (rows[i].action != nullptr, expected[i].action != nullptr) << i;
    }
}
