/*
 * Tests the shortcut pieces from label to screen. ShortcutSet::keyTextFor turns a KeyPress into an
 * upper-case label, and ShortcutSet collects rows under its current section and sends a key to the
 * first matching row that has an action. ShortcutSheet's static helpers for tokens, widths, panel,
 * list, viewport and footer bounds are pinned to worked numbers, so the layout can be checked
 * without a window. The last test shows, hides and reshows a real sheet in a parent, and checks
 * that its bounds come from those same helpers.
 */
#include "toolkit/Palette.h"
#include "toolkit/ui/ShortcutSheet.h"

#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

using quarzel::test::leftButton;
using quarzel::test::makeMouseEvent;
using quarzel::ui::ShortcutSet;
using quarzel::ui::ShortcutSheet;

TEST (ShortcutKeyText, Table)
{
    using K = juce::KeyPress;
    using M = juce::ModifierKeys;

    struct Case
    {
        K key;
        const char* expected;
    };

    // The command modifier reads CMD on the Mac and CTRL elsewhere, so each platform gets its own
    // expected labels.
    const Case cases[] = {
#if JUCE_MAC
        { K ('d', M (M::commandModifier | M::shiftModifier), 0), "CMD SHIFT D" },
#else
        // No Command key here: the command modifier is Control and reads so.
        { K ('d', M (M::commandModifier | M::shiftModifier), 0), "CTRL SHIFT D" },
        { K ('d', M (M::ctrlModifier), 0), "CTRL D" },
#endif
        { K ('?', M(), '?'), "?" },
        { K ('z', M(), 0), "Z" },
        { K ('a', M (M::altModifier), 'a'), "ALT A" },
        { K (K::backspaceKey), "DELETE" },
        { K (K::deleteKey), "DELETE" },
        { K (0x7F), "DELETE" },
        { K (0xF728), "DELETE" },
        { K (K::tabKey), "TAB" },
        { K (K::returnKey), "ENTER" },
        { K (K::escapeKey), "ESC" },
        { K (K::spaceKey), "SPACE" },
        { K (K::upKey), "UP" },
        { K (K::downKey, M (M::shiftModifier), 0), "SHIFT DOWN" },
        { K (K::leftKey), "LEFT" },
        { K (K::rightKey), "RIGHT" },
        { K (K::F5Key), "F5" },
    };

    // Backspace, the delete key and both raw codes listed above all read "DELETE", and named keys
    // get short upper-case words.
    for (const auto& c : cases)
        EXPECT_EQ (ShortcutSet::keyTextFor (c.key), juce::String (c.expected)) << c.expected;

    // Other keys read as JUCE describes them, upper-cased.
    EXPECT_EQ (ShortcutSet::keyTextFor (K (K::homeKey)), K (K::homeKey).getTextDescription().toUpperCase());
    // For keys with no entry of their own, the upper-casing leaves no lower-case letter behind.
    EXPECT_FALSE (ShortcutSet::keyTextFor (K (K::homeKey)).containsAnyOf ("abcdefghijklmnopqrstuvwxyz"));

    // All four modifiers in their fixed order (Control is Command off the Mac).
    const auto all = ShortcutSet::keyTextFor (K ('x', M (M::commandModifier | M::ctrlModifier | M::altModifier | M::shiftModifier), 0));
#if JUCE_MAC
    EXPECT_EQ (all, "CMD CTRL ALT SHIFT X");
#else
    // Off the Mac, command and ctrl both read CTRL, and the label shows it only once.
    EXPECT_EQ (all, "CTRL ALT SHIFT X");
#endif
}

TEST (ShortcutSet, RowsTakeTheCurrentSectionAndDispatchInOrder)
{
    ShortcutSet set;
    std::vector<int> ran;

    // add reads section when it is called, so each row keeps the section that was current when it
    // was added.
    set.section = "General";
    set.add (juce::KeyPress ('b'), "Bypass", [&] { ran.push_back (1); });
    // An empty key list with explicit key text documents a gesture; the row has no key to match.
    set.add ({}, "SHIFT + drag", "Fine adjust", nullptr);

    set.section = "Band";
    juce::Array<juce::KeyPress> both;
    both.add (juce::KeyPress ('x'));
    both.add (juce::KeyPress ('l'));
    // This row matches 'x' and 'l' but has no action, so dispatch passes over it to the next
    // match.
    set.add (both, "X", "Documented without an action", nullptr);
    set.add (both, "X / L", "Listen", [&] { ran.push_back (2); });
    // The row above already takes 'x' with an action, so this later row is never run.
    set.add (juce::KeyPress ('x'), "Never reached", [&] { ran.push_back (3); });

    // Rows without actions still count, since the sheet lists them.
    ASSERT_EQ (set.getRows().size(), 5u);
    EXPECT_EQ (set.getRows()[0].section, "General");
    EXPECT_EQ (set.getRows()[0].keyText, "B");
    EXPECT_EQ (set.getRows()[1].section, "General");
    EXPECT_EQ (set.getRows()[2].section, "Band");

    // A matching row without an action is skipped; the first with one runs.
    EXPECT_TRUE (set.dispatch (juce::KeyPress ('x')));
    // The upper-case 'X' finds the 'x' rows, which shows that letters match without regard to
    // case.
    EXPECT_TRUE (set.dispatch (juce::KeyPress ('X'))) << "letters match ignoring case";
    EXPECT_TRUE (set.dispatch (juce::KeyPress ('b', juce::ModifierKeys(), 'b')));
    // Shift plus 'b' finds no row, because modifiers are compared as well as keys.
    EXPECT_FALSE (set.dispatch (juce::KeyPress ('b', juce::ModifierKeys::shiftModifier, 0))) << "modifiers must match";
    EXPECT_FALSE (set.dispatch (juce::KeyPress ('q')));

    // The two 'x' presses ran action 2 twice and 'b' ran action 1; action 3 never ran.
    EXPECT_EQ (ran, (std::vector<int> { 2, 2, 1 }));

    // Rows are copies: copying keeps every field.
    const auto copy = set.getRows()[3];
    // The copy keeps its description, both keys and its action.
    EXPECT_EQ (copy.description, "Listen");
    EXPECT_EQ (copy.keys.size(), 2);
    EXPECT_NE (copy.action, nullptr);
}

TEST (ShortcutTokens, ChipsAndPlainText)
{
    // Tokens split on each single space, so a double space leaves an empty token between.
    EXPECT_EQ (ShortcutSheet::tokensOf ("SHIFT + drag").joinIntoString ("|"), "SHIFT|+|drag");
    EXPECT_EQ (ShortcutSheet::tokensOf ("A  B").joinIntoString ("|"), "A||B") << "two spaces make an empty token";

    // In these cases, upper-case words and "?" are drawn as key chips, while "+", "/", mixed- or
    // lower-case words and the empty token are drawn as plain text.
    EXPECT_FALSE (ShortcutSheet::isPlainToken ("SHIFT"));
    EXPECT_FALSE (ShortcutSheet::isPlainToken ("ARROWS"));
    EXPECT_FALSE (ShortcutSheet::isPlainToken ("?"));
    EXPECT_TRUE (ShortcutSheet::isPlainToken ("+"));
    EXPECT_TRUE (ShortcutSheet::isPlainToken ("/")) << "alternatives, as in \"Band Left / Right\": not a key";
    EXPECT_TRUE (ShortcutSheet::isPlainToken ("drag"));
    EXPECT_TRUE (ShortcutSheet::isPlainToken ("Wheel"));
    EXPECT_TRUE (ShortcutSheet::isPlainToken (""));

    // One chip: its text in the chip font plus 12, then 4 of gap.
    const auto chip = quarzel::brandFont (9.5f, true).withExtraKerningFactor (0.08f).getStringWidthFloat ("SHIFT") + 12.0f;
    // Plain tokens use the regular 11.5 font with no padding.
    const auto plus = quarzel::brandFont (11.5f, false).getStringWidthFloat ("+");
    const auto drag = quarzel::brandFont (11.5f, false).getStringWidthFloat ("drag");
    // Three tokens, each followed by a gap of 4, make the trailing 12; an empty string has no
    // tokens and takes no width.
    EXPECT_FLOAT_EQ (ShortcutSheet::keyTextAdvance ("SHIFT + drag"), chip + plus + drag + 12.0f);
    EXPECT_FLOAT_EQ (ShortcutSheet::keyTextAdvance (""), 0.0f);
}

TEST (ShortcutSheetLayout, Numbers)
{
    struct Case
    {
        int width, height, listHeight;
        juce::Rectangle<int> expected;
    };

    // Width is the window width clamped to 340 to 680, less 60, then centred: 500 gives 440 at x
    // (500 - 440) / 2 = 30. Height is the list height plus 76, at most 80 % of the window but
    // never under 97: a list of 200 gives 276 at y (600 - 276) / 2 = 162.
    const Case cases[] = {
        { 300, 600, 0, { 10, 251, 280, 97 } },   // lower clamp before subtracting 60; empty list: 97 high
        { 1000, 600, 0, { 190, 251, 620, 97 } }, // upper clamp: 680 - 60
        { 500, 600, 200, { 30, 162, 440, 276 } },
        { 500, 600, 2000, { 30, 60, 440, 480 } }, // a long list: 80 % of the height
        { 500, 100, 2000, { 30, 1, 440, 97 } },   // ... but at least 97
        { 0, 0, 0, { -140, -48, 280, 97 } },      // integer halves truncate toward zero
    };

    for (const auto& c : cases)
        EXPECT_EQ (ShortcutSheet::panelBoundsFor (c.width, c.height, c.listHeight), c.expected)
            << c.width << "x" << c.height << " list " << c.listHeight;

    // An empty set has no list height, and the key column keeps its minimum of 110.
    ShortcutSet set;
    EXPECT_EQ (ShortcutSheet::listHeightFor (set.getRows()), 0);
    EXPECT_EQ (ShortcutSheet::keyColumnWidthFor (set.getRows()), 110);

    // A row added while section is still empty gets no header.
    set.add (juce::KeyPress ('a'), "no section yet", nullptr); // empty section opens nothing
    set.section = "One";
    // add returns the set, so calls can be chained.
    set.add (juce::KeyPress ('b'), "first", nullptr).add (juce::KeyPress ('c'), "second", nullptr);
    set.section = "Two";
    set.add (juce::KeyPress ('d'), "third", nullptr);
    // The first header comes after a row, so it counts as a later one (34).
    EXPECT_EQ (ShortcutSheet::listHeightFor (set.getRows()), 25 + 34 + 25 + 25 + 34 + 25);

    set.add ({}, juce::String::repeatedString ("VERYLONGKEY ", 8).trimEnd(), "wide", nullptr);
    // Wide key text widens the key column; with this long key the column comes to 240.
    EXPECT_EQ (ShortcutSheet::keyColumnWidthFor (set.getRows()), 240);
}

TEST (ShortcutSheetLayout, TheListsWindowShowsWholeRowsAboveTheFooter)
{
    // Two sections of five rows: rows end at 49, 74, 99, 124, 149, then
    // (after a header and its gap) 208, 233, 258, 283, 308.
    ShortcutSet set;
    for (const char* section : { "One", "Two" })
    {
        set.section = section;
        for (int i = 0; i < 5; ++i)
            set.add ({}, "Drag", "row", nullptr);
    }
    const std::vector<int> bottoms { 49, 74, 99, 124, 149, 208, 233, 258, 283, 308 };
    EXPECT_EQ (ShortcutSheet::rowBottomsFor (set.getRows()), bottoms);

    struct Case
    {
        int panelHeight, viewportHeight;
        const char* why;
    };
    // The viewport sits 40 below the panel top and 22 in from each side; the footer is 18 high and
    // starts 32 above the panel bottom. The room between them is panel height - 72, and the window
    // is all of that room when the list fits, otherwise the lowest row bottom that fits, or the
    // whole room when not even the first row fits.
    const Case cases[] = {
        { 380, 308, "the whole list fits: the window is the whole room (308 of 308)" },
        { 500, 428, "more room than rows: still all of it" },
        { 379, 283, "one pixel short of the last row: it is left for scrolling" },
        { 300, 208, "room for 228: the window ends under the first row of the second section" },
        { 279, 149, "room for 207: the second section's first row would be cut" },
        { 120, 48, "room for 48, less than the first row: what there is" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const juce::Rectangle<int> panel (10, 20, 400, c.panelHeight);
        const auto viewport = ShortcutSheet::viewportBoundsFor (panel, set.getRows());
        const auto footer = ShortcutSheet::footerBoundsFor (panel);
        EXPECT_EQ (viewport, juce::Rectangle<int> (32, 60, 356, c.viewportHeight));
        // The list must end at or above the footer in every case.
        EXPECT_LE (viewport.getBottom(), footer.getY()) << "the list never reaches the footer";
        EXPECT_EQ (footer, juce::Rectangle<int> (32, 20 + c.panelHeight - 32, 356, 18));
    }
}

TEST (ShortcutSheetBehaviour, ShowLaysOutHidesAndReshows)
{
    juce::Component parent;
    parent.setSize (1000, 600);

    ShortcutSet set;
    set.section = "General";
    set.add (juce::KeyPress ('?'), "Show this sheet", [] {});
    set.add ({}, "SHIFT + drag", "Fine adjust", nullptr);

    std::unique_ptr<ShortcutSheet> holder;
    // With holder empty, show creates the sheet, stores it in holder and adds it to the parent,
    // covering the parent's bounds.
    ShortcutSheet::show (parent, holder, set);

    ASSERT_NE (holder, nullptr);
    auto& sheet = *holder;
    EXPECT_EQ (sheet.getParentComponent(), &parent);
    EXPECT_TRUE (sheet.isVisible());
    EXPECT_EQ (sheet.getBounds(), parent.getLocalBounds());
    EXPECT_EQ (sheet.getTitle(), "Keyboard shortcuts");
    EXPECT_EQ (sheet.getDescription(), "The plugin's shortcut and gesture guide");

    // The first header takes 24, followed by two rows of 25 each.
    const int listHeight = 24 + 25 + 25;
    EXPECT_EQ (sheet.getPanelBounds(), ShortcutSheet::panelBoundsFor (1000, 600, listHeight));
    const auto panel = sheet.getPanelBounds();
    EXPECT_EQ (sheet.getViewport().getBounds(), ShortcutSheet::viewportBoundsFor (panel, sheet.getList().rows));
    // The list is the viewport width less 8, kept at 52 or more, then less 2; its height is the
    // row total plus 4.
    EXPECT_EQ (sheet.getList().getWidth(), juce::jmax (sheet.getViewport().getWidth() - 8, 52) - 2);
    EXPECT_EQ (sheet.getList().getHeight(), listHeight + 4);
    EXPECT_EQ (sheet.getList().rows.size(), 2u);

    // Keys: only an unmodified Escape is consumed, and it hides the sheet.
    EXPECT_FALSE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (sheet.isVisible());
    EXPECT_FALSE (sheet.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (sheet.isVisible());

    // Shown again with a bigger set: the same sheet, laid out anew.
    set.section = "More";
    set.add (juce::KeyPress ('m'), "More", [] {});
    // Reshowing with a filled holder reuses the same sheet object and lays it out for the new
    // rows.
    ShortcutSheet::show (parent, holder, set);
    EXPECT_EQ (&sheet, holder.get());
    EXPECT_TRUE (sheet.isVisible());
    EXPECT_EQ (sheet.getList().rows.size(), 3u);
    // The new section is a later one, so its header takes 34.
    EXPECT_EQ (sheet.getList().getHeight(), 24 + 25 + 25 + 34 + 25 + 4);

    // A click on the panel's rim keeps it; a click in the dimmed surround closes it.
    sheet.mouseDown (makeMouseEvent (sheet, panel.getTopLeft().toFloat() + juce::Point<float> (3, 3), leftButton()));
    EXPECT_TRUE (sheet.isVisible());
    // The point (2, 2) lies outside the panel, in the dimmed area around it.
    sheet.mouseDown (makeMouseEvent (sheet, { 2, 2 }, leftButton()));
    EXPECT_FALSE (sheet.isVisible());

    // Following the parent's size.
    parent.setSize (300, 400);
    EXPECT_EQ (sheet.getBounds(), parent.getLocalBounds());
    EXPECT_EQ (sheet.getPanelBounds().getWidth(), 280);
}
