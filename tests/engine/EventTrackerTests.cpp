#include "engine/EssEventTracker.h"

#include "engine/DetectorChain.h"

#include <gtest/gtest.h>

using sorvane::engine::DetectorFrame;
using sorvane::engine::EssEventTracker;

namespace
{
constexpr double hop = 0.001; // 48 samples at 48 kHz

/** Feeds frames one hop apart, starting at frame index `first`. */
struct Feeder
{
    EssEventTracker tracker;
    int frameIndex = 0;

    void frames (int count, float evidence, float bandLevelDb = -20.0f, float onsetDb = 0.0f)
    {
        for (int i = 0; i < count; ++i)
        {
            DetectorFrame f;
            f.time = frameIndex++ * hop;
            f.evidence = evidence;
            f.confidence = evidence;
            f.depthDb = evidence * 4.0f;
            f.bandLevelDb = bandLevelDb;
            f.bandEnvDb = bandLevelDb;
            f.onsetDb = i == 0 ? onsetDb : 0.0f;
            f.centroidHz = 6000.0f;
            if (commandedDb >= 0.0f)
                tracker.processFrame (f, hop, commandedDb, mayStart, onNoiseFloor);
            else
                tracker.processFrame (f, hop);
        }
    }

    // What the detector passes beside each frame: the ride's command (below 0:
    // none, the overload without a ride) and whether an ess may start there.
    float commandedDb = -1.0f;
    bool mayStart = true;
    bool onNoiseFloor = false;

    void ess (int activeFrames) { frames (activeFrames, 1.0f); }
    void quiet (int count) { frames (count, 0.0f, -80.0f); }
};
} // namespace

TEST (EssEventTracker, AnEssIsPublishedWhenTheNextSeparateOneEnds)
{
    Feeder f;
    f.quiet (10);
    f.ess (20);
    f.quiet (40);
    EXPECT_EQ (f.tracker.count(), 0u);
    ASSERT_TRUE (f.tracker.hasPending());

    f.ess (20);
    f.quiet (40);
    ASSERT_EQ (f.tracker.count(), 1u);
    const auto& e = f.tracker.ring()[0];
    EXPECT_NEAR (e.startTime, 0.010, 1e-9);
    EXPECT_NEAR (e.endTime, 0.029, 1e-9);
    EXPECT_NEAR (e.activeSeconds, 0.020, 1e-9);
    EXPECT_FLOAT_EQ (e.peakConfidence, 1.0f);
    EXPECT_FLOAT_EQ (e.peakDepthDb, 4.0f);
    EXPECT_FLOAT_EQ (e.centroidMeanHz, 6000.0f);
    EXPECT_FLOAT_EQ (e.centroidSpreadHz, 0.0f);
}

TEST (EssEventTracker, EssesCloserThan25MsMerge)
{
    struct Case
    {
        int gapFrames;
        bool merges;
    };
    // The gap counts from the first ess's last active frame to the second's start.
    for (const Case c : { Case { 20, true }, Case { 24, true }, Case { 25, false }, Case { 30, false } })
    {
        Feeder f;
        f.ess (20); // frames 0..19, ends at 0.019
        f.quiet (c.gapFrames - 1);
        f.ess (15); // starts at 0.019 + gap
        f.quiet (40);
        f.ess (20); // a third ess pushes whatever is pending
        f.quiet (40);

        const uint64_t expected = c.merges ? 1u : 2u;
        ASSERT_EQ (f.tracker.count(), expected) << "gap " << c.gapFrames << " ms";
        const auto& first = f.tracker.ring()[0];
        if (c.merges)
        {
            EXPECT_NEAR (first.endTime, 0.019 + c.gapFrames * hop + 0.014, 1e-9);
            EXPECT_NEAR (first.activeSeconds, 0.035, 1e-9);
        }
        else
        {
            EXPECT_NEAR (first.endTime, 0.019, 1e-9);
        }
    }
}

TEST (EssEventTracker, ShortOrBarelyActiveEventsNeverReachTheRing)
{
    struct Case
    {
        const char* what;
        int activeFrames;
        float evidence;
        bool kept;
    };
    const Case cases[] = {
        { "11 ms at full evidence", 11, 1.0f, true },
        { "10 ms span (9 hops) is too short", 10, 1.0f, false },
        { "20 ms at evidence 0.33: active time 0", 20, 0.33f, false },
    };
    for (const auto& c : cases)
    {
        Feeder f;
        f.frames (1, 0.6f); // starts the event
        f.frames (c.activeFrames - 1, c.evidence);
        f.quiet (60);
        f.ess (20); // ends later, pushing the first if it lasted
        f.quiet (60);
        EXPECT_EQ (f.tracker.count(), c.kept ? 1u : 0u) << c.what;
    }
}

TEST (EssEventTracker, ClicksAreDiscardedButSharpEssesSurvive)
{
    // A 25 dB onset that falls more than 12 dB within 10 ms is a click.
    Feeder click;
    click.frames (1, 1.0f, -10.0f, 25.0f);
    click.frames (9, 1.0f, -15.0f);
    click.frames (10, 1.0f, -30.0f);
    click.quiet (40);
    EXPECT_FALSE (click.tracker.hasPending());
    EXPECT_EQ (click.tracker.count(), 0u);

    // The same onset on a sustained ess is kept.
    Feeder ess;
    ess.frames (1, 1.0f, -10.0f, 25.0f);
    ess.frames (40, 1.0f, -12.0f);
    ess.quiet (40);
    ASSERT_TRUE (ess.tracker.hasPending());
    EXPECT_FALSE (ess.tracker.pending().transient);
}

TEST (EssEventTracker, RingKeepsTheLast64AndCountsThemAll)
{
    Feeder f;
    for (int i = 0; i < 70; ++i)
    {
        f.ess (15);
        f.quiet (40);
    }
    EXPECT_EQ (f.tracker.count(), 69u); // the 70th is still pending
    const int newest = (f.tracker.writeIndex() + 63) % 64;
    EXPECT_NEAR (f.tracker.ring()[(size_t) newest].startTime, 68 * 55 * hop, 1e-9);
}

TEST (EssEventTracker, EachEssKeepsTheDeepestCommandApartFromTheWish)
{
    // Two esses 20 ms apart merge: the merged record keeps the deeper command
    // of its parts (the second's), and the wish stays the detector's own.
    Feeder f;
    f.commandedDb = 1.5f;
    f.ess (20);
    f.commandedDb = 0.0f;
    f.quiet (19);
    f.commandedDb = 2.5f;
    f.ess (15);
    f.commandedDb = 0.5f;
    f.quiet (40);
    f.ess (20);
    f.quiet (40);
    ASSERT_EQ (f.tracker.count(), 1u);
    EXPECT_FLOAT_EQ (f.tracker.ring()[0].peakCommandedDb, 2.5f);
    EXPECT_FLOAT_EQ (f.tracker.ring()[0].peakDepthDb, 4.0f);

    // Without a ride the command is the wish.
    Feeder plain;
    plain.ess (20);
    plain.quiet (40);
    ASSERT_TRUE (plain.tracker.hasPending());
    EXPECT_FLOAT_EQ (plain.tracker.pending().peakCommandedDb, 4.0f);
}

TEST (EssEventTracker, NoEssStartsWhereItMayNot)
{
    // Full evidence on the band's noise floor starts nothing; the same
    // evidence where the band stands clear of it starts an ess at once, and
    // an ess that began keeps running where a start would not be allowed.
    Feeder f;
    f.commandedDb = 0.0f;
    f.mayStart = false;
    f.ess (30);
    EXPECT_FALSE (f.tracker.inEvent());
    f.mayStart = true;
    f.ess (1);
    EXPECT_TRUE (f.tracker.inEvent());
    EXPECT_NEAR (f.tracker.current().startTime, 0.030, 1e-9);
    f.mayStart = false;
    f.ess (20);
    f.quiet (40);
    ASSERT_TRUE (f.tracker.hasPending());
    EXPECT_NEAR (f.tracker.pending().endTime, 0.050, 1e-9);
}

TEST (EssEventTracker, AnEssRunningOntoTheNoiseFloorEnds)
{
    // Full evidence all along, but from 0.030 s the band rests on its floor:
    // the ess ends there (12 ms of release after its last active frame).
    Feeder f;
    f.commandedDb = 0.0f;
    f.ess (30);
    f.onNoiseFloor = true;
    f.ess (200);
    EXPECT_FALSE (f.tracker.inEvent());
    ASSERT_TRUE (f.tracker.hasPending());
    EXPECT_NEAR (f.tracker.pending().endTime, 0.029, 1e-9);
    EXPECT_NEAR (f.tracker.pending().activeSeconds, 0.030, 1e-9);
}
