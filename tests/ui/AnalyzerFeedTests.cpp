#include "ui/AnalyzerFeed.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using sorvane::ui::AnalyzerFeed;
using sorvane::ui::AnalyzerPlot;
namespace test = sorvane::test;

namespace
{
/** A feed on a processor prepared at 48 kHz. */
struct FeedRig
{
    sorvane::plugin::SorvaneAudioProcessor processor;
    AnalyzerFeed feed { processor };

    FeedRig() { processor.prepareToPlay (48000.0, 512); }

    /** Plays a mono signal through the processor, both channels alike. */
    void play (const std::vector<float>& mono)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int start = 0; start + 512 <= (int) mono.size(); start += 512)
        {
            buffer.copyFrom (0, 0, mono.data() + start, 512);
            buffer.copyFrom (1, 0, mono.data() + start, 512);
            processor.processBlock (buffer, midi);
        }
    }
};

/** A display tap of its own, and what the feed keeps between two transforms
    of it: the history, its fill and the display points (on the floor). */
struct TapState
{
    AnalyzerFeed::DisplayTap tap;
    std::vector<float> history;
    int fill = 0;
    AnalyzerFeed::Points points;

    TapState() { points.fill (AnalyzerPlot::floorDb); }

    void write (const std::vector<float>& samples, int count) { tap.write (samples.data(), count); }
    bool transform (AnalyzerFeed& feed) { return feed.drainAndTransform (tap.reader(), history, fill, points); }
};

int loudestPoint (const AnalyzerFeed::Points& points)
{
    return (int) (std::max_element (points.begin(), points.end()) - points.begin());
}
} // namespace

//==============================================================================
TEST (AnalyzerFeed, ASineLandsAtItsFrequencyAndLevel)
{
    FeedRig rig;
    TapState state;
    auto& points = state.points;

    // Nothing is transformed before 4096 samples have arrived.
    const auto sine = test::sine (48000.0, 1000.0, 0.5f, 4096);
    state.tap.write (sine.data(), 4095);
    EXPECT_FALSE (state.transform (rig.feed));
    EXPECT_EQ (state.fill, 4095);
    for (float p : points)
        ASSERT_EQ (p, AnalyzerPlot::floorDb);

    state.tap.write (sine.data() + 4095, 1);
    EXPECT_TRUE (state.transform (rig.feed));

    // The loudest display point is the one nearest 1 kHz: 239 ln (1000 / 24) / ln (833.3).
    const double expectedIndex = 239.0 * std::log (1000.0 / 24.0) / std::log (833.3333333333334);
    EXPECT_NEAR (loudestPoint (points), expectedIndex, 1.0);
    EXPECT_LT (points[(size_t) std::lround (239.0 * std::log (100.0 / 24.0) / std::log (833.3333333333334))], -70.0f);

    // Level: sines centred on every other bin around 1 kHz, amplitude 0.5 each.
    // Through the Hann window each reads 20 log10 (0.5 / 2) = -12.04 dB in its
    // own bin, and half of each of its two neighbours' spills into every bin
    // between, in step: every bin there reads -12.04 dB, so the points (the
    // mean of the bins around them) read exactly that, smoothing or not.
    {
        TapState comb;
        std::vector<float> sines (4096, 0.0f);
        for (int bin = 60; bin <= 110; bin += 2)
            test::mixInto (sines, test::sine (48000.0, bin * 48000.0 / 4096.0, 0.5f, 4096), 0);
        comb.write (sines, 4096);
        EXPECT_TRUE (comb.transform (rig.feed));
        for (int i = 126; i <= 137; ++i)
            EXPECT_NEAR (comb.points[(size_t) i], 20.0f * std::log10 (0.25f), 0.02f) << i;
    }

    // Without audio the points sink 1.1 dB per call, down to the floor.
    const float peak = points[(size_t) loudestPoint (points)];
    EXPECT_TRUE (state.transform (rig.feed));
    EXPECT_FLOAT_EQ (points[(size_t) loudestPoint (points)], peak - 1.1f);
    int calls = 0;
    while (state.transform (rig.feed))
        ASSERT_LT (++calls, 200);
    for (float p : points)
        EXPECT_LE (p, AnalyzerPlot::floorDb + 0.5f);
}

TEST (AnalyzerFeed, BelowTheBinsTheCurveRunsSmoothlyWithoutFlatSteps)
{
    // Below 150 Hz the points lie closer together than the transform's bins
    // (1.4 Hz apart at 50 Hz, the bins 11.7 Hz): each point reads the power
    // between the two bins around it, so no two neighbours read alike.
    FeedRig rig;
    TapState state;
    auto& points = state.points;

    std::vector<float> noise (4096);
    test::Noise random (0x5eed);
    for (auto& x : noise)
        x = 0.5f * random.next();
    state.write (noise, 4096);
    ASSERT_TRUE (state.transform (rig.feed));

    int checked = 0;
    for (int i = 0; AnalyzerPlot::pointFrequency (i + 1) < 150.0; ++i, ++checked)
    {
        ASSERT_GT (points[(size_t) i], AnalyzerPlot::floorDb) << i;
        EXPECT_GT (std::abs (points[(size_t) (i + 1)] - points[(size_t) i]), 1.0e-3f)
            << "points " << i << " and " << i + 1 << " (" << AnalyzerPlot::pointFrequency (i) << " Hz) read alike";
    }
    EXPECT_EQ (checked, 65);

    // Between two bins the curve stays between their levels: a 100 Hz sine
    // (bin 8.53) peaks at the point nearest 100 Hz and falls away on both sides.
    TapState sine;
    sine.write (test::sine (48000.0, 100.0, 0.5f, 4096), 4096);
    ASSERT_TRUE (sine.transform (rig.feed));
    const auto& sinePoints = sine.points;
    const int peak = (int) (std::max_element (sinePoints.begin(), sinePoints.begin() + 80) - sinePoints.begin());
    EXPECT_NEAR (AnalyzerPlot::pointFrequency (peak), 100.0, 4.0);
    for (int i = peak; i < peak + 8; ++i)
        EXPECT_GT (sinePoints[(size_t) i], sinePoints[(size_t) (i + 1)]) << i;
    for (int i = peak; i > peak - 8; --i)
        EXPECT_GT (sinePoints[(size_t) i], sinePoints[(size_t) (i - 1)]) << i;
}

TEST (AnalyzerFeed, SilenceStaysOnTheFloor)
{
    FeedRig rig;
    TapState state;
    auto& points = state.points;

    const auto quiet = test::silence (6000);
    state.write (quiet, (int) quiet.size());
    EXPECT_FALSE (state.transform (rig.feed));
    EXPECT_EQ (state.fill, 4096);
    for (float p : points)
        EXPECT_EQ (p, AnalyzerPlot::floorDb);
}

TEST (AnalyzerFeed, StartsOnTheFloorWithTheRideBelowIt)
{
    FeedRig rig;
    for (int i = 0; i < AnalyzerPlot::numPoints; ++i)
    {
        ASSERT_EQ (rig.feed.inputPoints()[(size_t) i], AnalyzerPlot::floorDb);
        ASSERT_EQ (rig.feed.outputPoints()[(size_t) i], AnalyzerPlot::floorDb);
    }
    EXPECT_EQ (rig.feed.rideDisplayDb(), -120.0f);
    EXPECT_EQ (rig.feed.lastEssSeconds(), -10.0);
}

TEST (AnalyzerFeed, TheRideLineClosesOnTheThresholdAThirdOfTheWayPerFrame)
{
    FeedRig rig;
    rig.play (test::vowelAndEsses (48000.0, 48000));
    const float threshold = rig.processor.getMeters().thresholdDb.load();
    ASSERT_GT (std::abs (threshold + 120.0f), 1.0f);

    // 35 % of the distance per frame, until it is within 0.15 dB, then still.
    float ride = rig.feed.rideDisplayDb();
    int frames = 0;
    while (std::abs (threshold - ride) > 0.15f)
    {
        rig.feed.update (200.0);
        EXPECT_NEAR (rig.feed.rideDisplayDb(), ride + 0.35f * (threshold - ride), 1.0e-3f) << frames;
        ride = rig.feed.rideDisplayDb();
        ASSERT_LT (++frames, 100);
    }
    for (int i = 0; i < 300; ++i)
        rig.feed.update (200.0);
    EXPECT_EQ (rig.feed.rideDisplayDb(), ride);
}

TEST (AnalyzerFeed, ANewEssIsStampedWithTheFramesTimeAndANewEpochClearsIt)
{
    FeedRig rig;
    EXPECT_TRUE (rig.feed.update (1.0)); // the first header read after a prepare
    EXPECT_EQ (rig.feed.lastEssSeconds(), -10.0);

    rig.play (test::vowelAndEsses (48000.0, 48000 * 2));
    sorvane::engine::EventTelemetry::Header header;
    ASSERT_TRUE (rig.processor.getEventTelemetry().readHeader (header));
    ASSERT_GT (header.count, 0u);

    EXPECT_TRUE (rig.feed.update (5.0));
    EXPECT_EQ (rig.feed.lastEssSeconds(), 5.0);
    rig.feed.update (6.0); // the same header: no new ess
    EXPECT_EQ (rig.feed.lastEssSeconds(), 5.0);

    rig.processor.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (rig.feed.update (7.0));
    EXPECT_EQ (rig.feed.lastEssSeconds(), -10.0);
}
