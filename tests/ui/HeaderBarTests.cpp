// The header bar in its window: the PRESETS chip and menu, the slot chips,
// the update notice and the maker's mark.

#include "EditorTestSupport.h"

#include "presets/FactoryPresets.h"
#include "talvor/Logo.h"
#include "talvor/presets/TempFolder.h"
#include "toolkit/ui/SharedSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace sorvane::test;

namespace
{
// Adds nothing to EditorTest; it only gives these cases their own fixture name while they use the
// processor, editor and parts() that the base provides.
class HeaderBarTest : public EditorTest
{
};
} // namespace

TEST_F (HeaderBarTest, PresetsMenuHasBothSections)
{
    // The user preset menu is pointed at an empty temporary folder, so the user section can only
    // show its "No saved presets yet" row. The folder lives until the end of the test.
    talvor::presets::testing::TempFolder folder;
    auto& header = parts().header;
    header.getUserPresetMenu().adapter.directories = { folder.path().string() };
    const auto menu = header.makePresetsMenu();

    juce::StringArray texts;
    juce::Array<int> ids;
    // Collects the text and id of each item the iterator yields, in order, so the factory rows can
    // be checked by position and the other rows by presence.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        texts.add (it.getItem().text);
        ids.add (it.getItem().itemID);
    }

    // The factory rows open the menu and the second row carries item id 1. The user section's
    // empty-folder row and the save and show-folder commands are only required to appear somewhere
    // in the list.
    EXPECT_EQ (texts[0], "Female Vocal");
    EXPECT_EQ (texts[1], "Close Pop Lead");
    EXPECT_EQ (ids[1], 1);
    EXPECT_TRUE (texts.contains ("Tracking Monitor"));
    EXPECT_TRUE (texts.contains ("No saved presets yet"));
    EXPECT_TRUE (texts.contains ("Save preset..."));
    EXPECT_TRUE (texts.contains ("Show preset folder"));
}

TEST_F (HeaderBarTest, SlotCopyChipCopiesWithoutSwitching)
{
    auto& header = parts().header;
    // Amount is moved to 70 first, so the live slot holds a non-default value when the copy chip
    // is clicked.
    setPlain (parameterOf (processor, "amount"), 70.0f);
    click (header.getSlotCopyChip());
    EXPECT_TRUE (processor.isLiveSlotA());
    const auto other = processor.copyOtherSlot();
    ASSERT_TRUE (other.isValid());
    EXPECT_TRUE (header.getSlotAChip().lit);

    // Pressing the live slot's chip changes nothing and keeps it lit.
    click (header.getSlotAChip());
    EXPECT_TRUE (processor.isLiveSlotA());
    EXPECT_TRUE (header.getSlotAChip().lit);
    // The live chip's toggle state agrees with its lit flag, and slot B's chip stays dark.
    EXPECT_TRUE (header.getSlotAChip().getToggleState());
    EXPECT_FALSE (header.getSlotBChip().lit);
}

TEST_F (HeaderBarTest, PresetsChipFollowsTheRecordedPresetAfterARestore)
{
    auto& header = parts().header;
    // Builds a separate processor, lets the lambda shape it and returns its saved state. Each case
    // then restores a state recorded by another instance, not one the editor's processor produced
    // itself.
    const auto stateWith = [] (const std::function<void (sorvane::plugin::SorvaneAudioProcessor&)>& prepare) {
        sorvane::plugin::SorvaneAudioProcessor source;
        prepare (source);
        juce::MemoryBlock block;
        source.getStateInformation (block);
        return block;
    };

    // Factory preset 15 must caption the chip "Duet Unlinked", the user record at 3 "My Vocal",
    // and an untouched state "Default".
    const auto duet = stateWith ([] (sorvane::plugin::SorvaneAudioProcessor& p) { sorvane::presets::applyFactoryPreset (p, 15); });
    const auto user = stateWith ([] (sorvane::plugin::SorvaneAudioProcessor& p) { p.shownPreset().set (3, "My Vocal"); });
    const auto none = stateWith ([] (sorvane::plugin::SorvaneAudioProcessor&) {});

    const std::pair<const juce::MemoryBlock*, const char*> cases[] = {
        { &duet, "Duet Unlinked" },
        { &user, "My Vocal" }, // a user preset wins over a factory row
        { &none, "Default" },
    };

    for (const auto& [state, caption] : cases)
    {
        // setStateInformation alone leaves the caption unchanged. Only the editor's timer tick
        // updates it, and each restore raises the header's seen restore count by exactly one.
        const int before = header.getSeenRestoreCount();
        processor.setStateInformation (state->getData(), (int) state->getSize());
        EXPECT_NE (header.getPresetsChip().getLabel(), juce::String (caption)) << "not before the poll";
        editor->timerCallback();
        EXPECT_EQ (header.getPresetsChip().getLabel(), juce::String (caption));
        EXPECT_EQ (header.getSeenRestoreCount(), before + 1);
    }

    // The poll compares only the restore count: a record changed without a
    // restore shows at the next restore, not before.
    processor.shownPreset().set (0, {});
    editor->timerCallback();
    EXPECT_EQ (header.getPresetsChip().getLabel(), "Default");

    // A new window shows the recorded preset from the start.
    processor.setStateInformation (duet.getData(), (int) duet.getSize());
    // A second editor on the same processor shows the recorded preset from its constructor, with
    // no timer tick. editorBeingDeleted is called by hand before it leaves scope.
    sorvane::ui::SorvaneAudioProcessorEditor second (processor);
    EXPECT_EQ (second.getParts().header.getPresetsChip().getLabel(), "Duet Unlinked");
    processor.editorBeingDeleted (&second);
}

//==============================================================================
TEST (UpdateNoticeInTheHeader, SitsBetweenPresetsAndTheSlotChipsWhileAnUpdateIsKnown)
{
    // A newer version already known from an earlier answer, kept in the shared settings.
    juce::SharedResourcePointer<quarzel::ui::detail::SharedSettingsFile> settings;
    auto* user = settings->getUserSettings();
    ASSERT_NE (user, nullptr);
    user->setValue ("updates.Srvn.latest", "99.0.0");

    sorvane::plugin::SorvaneAudioProcessor processor;
    {
        sorvane::ui::SorvaneAudioProcessorEditor editor (processor);
        // One timer tick is enough for the notice to read the stored version, show itself and
        // caption the chip "UPDATE 99.0.0".
        editor.timerCallback();
        auto& notice = editor.getParts().header.getUpdateNotice();
        EXPECT_TRUE (notice.isVisible());
        EXPECT_EQ (notice.getChipText(), "UPDATE 99.0.0");

        // At three window sizes the notice ends one scaled 8-pixel gap left of slot A, starts at
        // least that gap after PRESETS, gets its full preferred width and stays inside the header
        // band.
        for (const auto& [w, h] : { std::pair { 880, 540 }, { 1100, 680 }, { 1760, 1088 } })
        {
            editor.setSize (w, h);
            const auto layout = sorvane::ui::EditorLayout::compute (w, h);
            const auto gap = sorvane::ui::EditorLayout::scaled (8.0f, layout.scale);
            EXPECT_EQ (notice.getRight(), layout.slotA.getX() - gap) << w;
            EXPECT_GE (notice.getX(), layout.presets.getRight() + gap) << w;
            EXPECT_EQ (notice.getWidth(), notice.getPreferredWidth()) << w << ": room enough for the whole chip";
            EXPECT_GE (notice.getY(), 0);
            EXPECT_LE (notice.getBottom(), layout.headerBottom) << w;
        }
        processor.editorBeingDeleted (&editor);
    }

    // The stored version is removed and saved, so later tests and later runs start with no known
    // update.
    user->removeValue ("updates.Srvn.latest");
    settings->saveIfNeeded();
}

TEST (Logo, DecodedOnceAndShared)
{
    sorvane::plugin::SorvaneAudioProcessor processor;
    for (int i = 0; i < 3; ++i)
    {
        sorvane::ui::SorvaneAudioProcessorEditor editor (processor);
        juce::Image image (juce::Image::ARGB, 1100, 680, true);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        processor.editorBeingDeleted (&editor);
    }

    // Three editors, each painting a full 1100 x 680 window, still decode the logo once. Every
    // later call returns the same 96 x 96 pixel data, transparent at its corner.
    EXPECT_EQ (talvor::detail::logoDecodeCount(), 1);
    const auto logo = talvor::logo();
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 96);
    EXPECT_EQ (logo.getHeight(), 96);
    EXPECT_TRUE (logo.getPixelData() == talvor::logo().getPixelData()) << "the same pixels every time";
    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0) << "transparent around the mark";
}
