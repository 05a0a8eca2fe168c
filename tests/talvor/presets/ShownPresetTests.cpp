/*
 * Tests that ShownPreset starts empty, that adding a user preset keeps the factory row, and that
 * renames and deletions change the user name only on an exact match. It also tests that a reader
 * on another thread always gets a factory index and a user name written by the same call.
 */
#include "talvor/presets/ShownPreset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using talvor::presets::ShownPreset;

TEST (ShownPreset, FreshRecordShowsNothing)
{
    const ShownPreset shown;
    EXPECT_EQ (shown.snapshot().factoryIndex, -1);
    EXPECT_TRUE (shown.snapshot().userPreset.isEmpty());
}

TEST (ShownPreset, AUserPresetKeepsTheFactoryRowAndRenamesFollowOnlyItsOwnName)
{
    ShownPreset shown;
    shown.set (15, {});
    shown.setUserPreset ("Night Vox");
    EXPECT_EQ (shown.snapshot().factoryIndex, 15) << "loading a user preset leaves the factory row";
    EXPECT_EQ (shown.snapshot().userPreset, "Night Vox");

    EXPECT_FALSE (shown.replaceUserPreset ("night vox", "Other")) << "names match exactly";
    EXPECT_TRUE (shown.replaceUserPreset ("Night Vox", "Late Vox"));
    EXPECT_EQ (shown.snapshot().userPreset, "Late Vox");
    EXPECT_TRUE (shown.replaceUserPreset ("Late Vox", {})); // deleted
    EXPECT_TRUE (shown.snapshot().userPreset.isEmpty());
    // An empty old name does not match an empty shown name, so nothing is renamed.
    EXPECT_FALSE (shown.replaceUserPreset ({}, "Ghost")) << "no shown user preset, nothing to rename";
    EXPECT_TRUE (shown.snapshot().userPreset.isEmpty());

    shown.set (-1, "Mine");
    EXPECT_EQ (shown.snapshot().factoryIndex, -1);
    EXPECT_EQ (shown.snapshot().userPreset, "Mine");
}

TEST (ShownPreset, AReaderNeverSeesHalfOfAnUpdate)
{
    // A restore on a host thread writes both members while the editor's timer
    // reads them: every snapshot is a pair that was written together.
    ShownPreset shown;
    // Starting from a matching pair matters: a fresh record holds -1 and an empty name, and that
    // would count as torn because String (-1) is "-1".
    shown.set (0, "0");
    std::atomic<bool> done { false };
    std::thread writer ([&] {
        for (int i = 1; i <= 20000; ++i)
            shown.set (i % 24, juce::String (i % 24));
        done = true;
    });

    int torn = 0, reads = 0;
    // The reads == 0 term forces at least one snapshot even when the writer finishes before this
    // loop starts, so the check is never empty.
    while (! done.load() || reads == 0)
    {
        const auto s = shown.snapshot();
        // Each write stores an index and its own decimal text, such as 7 and "7", so any mismatch
        // means the two members came from different writes.
        torn += s.userPreset != juce::String (s.factoryIndex) ? 1 : 0;
        ++reads;
    }
    writer.join();
    EXPECT_EQ (torn, 0) << "of " << reads << " reads";
}
