// The command column in its window: the BYPASS chip and the OPTIONS menu.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace sorvane::test;

namespace
{
// Adds nothing to EditorTest; it exists so these tests share its window and processor.
class CommandColumnTest : public EditorTest
{
};

// The expected menu text holds a non-ASCII character, so the literal is read as UTF-8 rather than
// through juce::String's plain char constructor.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

TEST_F (CommandColumnTest, BypassChipIsOneCompleteGestureAndFollowsAutomation)
{
    auto& commands = parts().commands;
    // Records host events for the bypass parameter as "name:kind" strings.
    HostLog log (processor, { "bypass" });

    click (commands.getBypassChip());
    EXPECT_TRUE (bypassOn());
    EXPECT_TRUE (commands.getBypassChip().lit);
    EXPECT_TRUE (commands.getBypassChip().getToggleState());
    // One click must reach the host as a complete begin, value and end, not as a lone value.
    EXPECT_EQ (log.events, (std::vector<std::string> { "bypass:B", "bypass:V", "bypass:E" }));

    click (commands.getBypassChip());
    EXPECT_FALSE (bypassOn());
    EXPECT_FALSE (commands.getBypassChip().lit);
    // The second click adds its own three events, making six.
    EXPECT_EQ (log.events.size(), 6u);

    // Host automation from its own thread: the chip follows on the message thread.
    std::thread host ([this] { parameterOf (processor, "bypass").setValueNotifyingHost (1.0f); });
    host.join();
    deliverPendingMessages();
    EXPECT_TRUE (commands.getBypassChip().lit);
    EXPECT_TRUE (commands.getBypassChip().getToggleState());

    // Here the value is set from the test's own thread, and messages are again delivered before
    // the check.
    parameterOf (processor, "bypass").setValueNotifyingHost (0.0f);
    deliverPendingMessages();
    EXPECT_FALSE (commands.getBypassChip().lit);
}

TEST_F (CommandColumnTest, OptionsMenuItems)
{
    const auto p = parts();
    auto menu = p.commands.makeOptionsMenu();

    struct Item
    {
        juce::String text;
        bool header, ticked, enabled;
    };
    std::vector<Item> items;
    // The iterator walks the menu's items in order, the header included.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.text, item.isSectionHeader, item.isTicked, item.isEnabled });
    }

    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].text, "OPTIONS");
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[1].text, "Show tooltips");
    // The tick mirrors the tooltip host's current state rather than a fixed value.
    EXPECT_EQ (items[1].ticked, p.tooltipHost.areTooltipsShown());
    EXPECT_EQ (items[2].text, "Check for updates");
    EXPECT_EQ (items[3].text, utf8 ("Keyboard shortcuts…"));
    EXPECT_FALSE (items[3].ticked);
    // Starts at 1 because the header is not an item to pick.
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_TRUE (items[i].enabled) << i;

    // The last item opens the shortcut sheet over the whole window.
    juce::PopupMenu::MenuItemIterator it (menu);
    // Four calls to next() land on the fourth item, the shortcuts entry.
    for (int i = 0; i < 4; ++i)
        it.next();
    ASSERT_NE (it.getItem().action, nullptr);
    // Runs the item's action directly, so no menu has to be shown.
    it.getItem().action();
    ASSERT_NE (p.shortcuts.getSheet(), nullptr);
    EXPECT_TRUE (p.shortcuts.getSheet()->isVisible());
    EXPECT_EQ (p.shortcuts.getSheet()->getBounds(), editor->getLocalBounds());
}
