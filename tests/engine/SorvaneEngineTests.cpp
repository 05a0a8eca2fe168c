/*
 * Tests the engine end to end and its three-band crossover on its own. EngineRig drives the engine
 * in the processor's order: prepare once, then for each block beginBlock and decidePath, then for
 * each chunk analyseChunk, renderPath and applyPathFade. Path and style are read from settings
 * only at decidePath, so a configure between renders takes effect at the next block. The engine
 * tests check the delay of the precise paths, the live paths at zero depth, the cut on esses
 * against Range, and the fade on path switches. The crossover tests compare StereoCrossover with
 * five framework Linkwitz-Riley filters across layouts, chunk lengths and corner frequencies.
 */
#include "engine/SorvaneEngine.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace sorvane::engine;
namespace test = sorvane::test;

namespace
{
// Sample rate of every engine test: 9600 samples is 0.2 s and 4800 is 0.1 s.
constexpr double fs = 48000.0;

/** Drives the engine the way the processor does: one block, chunks of 48. */
struct EngineRig
{
    // Kept between render calls, so a second render carries on the same stream, including any fade
    // or path state; the switch test relies on this.
    SorvaneEngine engine;

    // Prepares for blocks of up to 512 samples on two channels; render's default of 480 samples
    // per block stays within that.
    explicit EngineRig (bool live, Style style)
    {
        engine.prepare (fs, 512, 2);
        configure (live, style);
    }

    // Only writes settings; nothing changes until the next render's decidePath.
    void configure (bool live, Style style)
    {
        engine.settings().live = live;
        engine.settings().style = (int) style;
    }

    /** Renders `input` on channel 0 with `feed` as the detector feed (silence if empty). */
    std::vector<float> render (const std::vector<float>& input, const std::vector<float>& feed = {},
                               std::vector<float>* removed = nullptr, int blockSize = 480)
    {
        // renderPath works in place, so the output starts as a copy of the input.
        std::vector<float> out = input;
        if (removed != nullptr)
            removed->assign (input.size(), 0.0f);
        // A single chunk of zeros, reused at every offset when no feed is given; chunkSize covers
        // the largest n.
        std::vector<float> silentFeed (SorvaneEngine::chunkSize, 0.0f);

        // With the default 480-sample blocks, 9600 samples make 20 blocks of ten 48-sample chunks.
        for (size_t block = 0; block < input.size(); block += (size_t) blockSize)
        {
            engine.beginBlock();
            // The path is chosen once per block, before any chunk of it is analysed.
            engine.decidePath (engine.settings().live, engine.settings().style);
            const size_t blockEnd = std::min (input.size(), block + (size_t) blockSize);
            for (size_t i = block; i < blockEnd; i += SorvaneEngine::chunkSize)
            {
                // The last chunk of the input can be shorter than chunkSize when its length is not
                // a multiple of it.
                const int n = (int) std::min ((size_t) SorvaneEngine::chunkSize, blockEnd - i);
                // The feed is read at the same offset as the audio, so a given feed must be at
                // least as long as the input.
                engine.analyseChunk (feed.empty() ? silentFeed.data() : feed.data() + i, n);
                engine.renderPath (out.data() + i, n, 0, removed != nullptr ? removed->data() + i : nullptr);
                float* channels[] = { out.data() + i };
                // The fade is applied after rendering, to the chunk just written.
                engine.applyPathFade (channels, 1, n);
            }
        }
        return out;
    }
};

} // namespace

// With the detector fed silence, the precise path of each style must give the input delayed by
// Stft::latencySamples; the samples before the delay are not checked.
TEST (SorvaneEngine, PreciseWithoutAnEssIsAPureDelay)
{
    for (const auto style : { Style::smooth, Style::split, Style::surgical })
    {
        EngineRig rig (false, style);
        const auto input = test::bandNoise (fs, 100, 15000, 0.5f, 9600, 3);
        const auto out = rig.render (input);
        for (size_t n = Stft::latencySamples; n < out.size(); ++n)
            ASSERT_NEAR (out[n], input[n - Stft::latencySamples], 1e-5f) << "style " << (int) style << " sample " << n;
    }
}

// Zero depth on the live split path: the removed signal must equal output minus input, and that
// output must differ from the input (the recombination shifts phase).
TEST (SorvaneEngine, LiveSplitAtZeroDepthIsAnAllPassAndRemovesNothing)
{
    EngineRig rig (true, Style::split);
    const auto input = test::bandNoise (fs, 100, 15000, 0.5f, 24000, 4);
    std::vector<float> removed;
    const auto out = rig.render (input, {}, &removed);

    double maxRemoved = 0.0, maxDifference = 0.0;
    for (size_t n = 0; n < out.size(); ++n)
    {
        maxRemoved = std::max (maxRemoved, (double) std::abs (input[n] + removed[n] - out[n]));
        maxDifference = std::max (maxDifference, (double) std::abs (input[n] - out[n]));
    }
    EXPECT_LT (maxRemoved, 1e-5) << "dry + correction - output must be silent";
    EXPECT_GT (maxDifference, 0.01) << "the recombination is an all-pass, not the input itself";

    // Flat magnitude: tones across the spectrum keep their level.
    for (const double hz : { 200.0, 4500.0, 7000.0, 10000.0, 14000.0 })
    {
        EngineRig tone (true, Style::split);
        const auto sine = test::sine (fs, hz, 0.5f, 9600);
        const auto toneOut = tone.render (sine);
        // Both sides are measured from 0.1 s for 0.1 s, past the start of the stream.
        EXPECT_NEAR (test::rmsDb (toneOut.data() + 4800, 4800), test::rmsDb (sine.data() + 4800, 4800), 0.05) << hz << " Hz";
    }
}

// The live smooth path at zero depth must pass the input unchanged and undelayed.
TEST (SorvaneEngine, LiveSmoothAtZeroDepthIsTheInputItself)
{
    EngineRig rig (true, Style::smooth);
    const auto input = test::bandNoise (fs, 100, 15000, 0.5f, 9600, 5);
    const auto out = rig.render (input);
    for (size_t n = 0; n < out.size(); ++n)
        ASSERT_NEAR (out[n], input[n], 1e-6f) << "sample " << n;
}

TEST (SorvaneEngine, EveryPathTurnsTheEssesDownAndLeavesTheVowelsAlone)
{
    const auto input = test::vowelAndEsses (fs, (int) (0.8 * fs));
    struct Case
    {
        bool live;
        Style style;
    };
    for (const Case c : { Case { false, Style::surgical }, Case { false, Style::split }, Case { false, Style::smooth },
                          Case { true, Style::split }, Case { true, Style::smooth } })
    {
        EngineRig rig (c.live, c.style);
        // Sets Range to 12 dB, which caps the cut checked below (12.5 with a 0.5 dB margin).
        rig.engine.settings().detector.rangeDb = 12.0f;
        // The detector is fed the input itself, so it sees the esses it has to cut.
        const auto out = rig.render (input, input);
        // Precise paths come out Stft::latencySamples late, so the output windows are shifted to
        // line up.
        const int delay = c.live ? 0 : Stft::latencySamples;
        // 4800 samples at 48 kHz: windows start at 34800 (ess) and 30000 (vowel), each 2400
        // samples long.
        const int segment = (int) (0.1 * fs);

        // Last ess (0.7-0.8 s) and the vowel before it (0.6-0.7 s), away from the edges.
        const int essStart = 7 * segment + 1200, vowelStart = 6 * segment + 1200, length = segment - 2400;
        // Input level minus output level, so a positive value means attenuation.
        const double essCutDb = test::rmsDb (input.data() + essStart, length) - test::rmsDb (out.data() + essStart + delay, length);
        const double vowelCutDb = test::rmsDb (input.data() + vowelStart, length) - test::rmsDb (out.data() + vowelStart + delay, length);
        EXPECT_GT (essCutDb, 2.0) << "live " << c.live << " style " << (int) c.style;
        EXPECT_LT (essCutDb, 12.5) << "never more than Range";
        EXPECT_NEAR (vowelCutDb, 0.0, 0.25) << "live " << c.live << " style " << (int) c.style;
    }
}

// Renders 2400 samples (0.05 s) of a constant 0.5 in the first setting, switches, and renders 2400
// more; a dip in that constant shows a fade.
TEST (SorvaneEngine, PathSwitchesFadeOnlyWhenThePathChanges)
{
    struct Case
    {
        bool fromLive;
        Style from;
        bool toLive;
        Style to;
        bool fades;
    };
    const Case cases[] = {
        { true, Style::split, true, Style::surgical, false }, // same crossover path
        { true, Style::smooth, true, Style::split, true },    // shelf to crossover
        { false, Style::split, false, Style::smooth, false }, // the mask changes, the path does not
        { false, Style::surgical, true, Style::surgical, true },
        { true, Style::split, false, Style::split, true },
    };
    for (const auto& c : cases)
    {
        EngineRig rig (c.fromLive, c.from);
        const auto input = std::vector<float> ((size_t) (0.05 * fs), 0.5f);
        rig.render (input);
        rig.configure (c.toLive, c.to);
        const auto out = rig.render (std::vector<float> ((size_t) (0.05 * fs), 0.5f));

        // By the end of the second render the engine runs the new path and style and no fade is
        // left in progress.
        EXPECT_EQ (rig.engine.isRunningLive(), c.toLive);
        EXPECT_EQ (rig.engine.runningStyle(), (int) c.to);
        EXPECT_FALSE (rig.engine.isFading());

        float minimum = 1.0f;
        for (size_t n = 0; n < out.size(); ++n)
            minimum = std::min (minimum, std::abs (out[n]));
        // Fading cases: sample 240 (5 ms) is near silence, and sample 528 (11 ms), plus the
        // latency on precise paths, is back near 0.5.
        if (c.fades)
        {
            // Down to silence after 5 ms, back to full level 5 ms later.
            EXPECT_LT (minimum, 1e-3f);
            EXPECT_LT (std::abs (out[(size_t) (0.005 * fs)]), 1e-3f);
            EXPECT_NEAR (out[(size_t) (0.011 * fs) + (c.toLive ? 0 : Stft::latencySamples)], 0.5f, 0.02f);
        }
        else
        {
            // Without a fade the constant never falls below 0.4.
            EXPECT_GT (minimum, 0.4f) << "no dip expected";
        }
    }
}

namespace
{
/** The reference split: the framework's five Linkwitz-Riley filters (low pass
    and its all-pass correction, high pass, then the upper edge's two), two
    channels. */
struct FiveFilterSplit
{
    // In order: low pass and high pass at the low corner, then low pass, high pass and all-pass at
    // the high corner; i < 2 picks the low corner.
    std::array<juce::dsp::LinkwitzRileyFilter<float>, 5> f;

    // Each filter is prepared for two channels so that both channels keep separate state through
    // processSample.
    FiveFilterSplit (double rate, float lowHz, float highHz)
    {
        using Type = juce::dsp::LinkwitzRileyFilterType;
        const Type types[] = { Type::lowpass, Type::highpass, Type::lowpass, Type::highpass, Type::allpass };
        for (int i = 0; i < 5; ++i)
        {
            f[(size_t) i].setType (types[i]);
            f[(size_t) i].prepare ({ rate, 512, 2 });
            f[(size_t) i].setCutoffFrequency (i < 2 ? lowHz : highHz);
        }
    }

    /** The three bands of x on channel ch. */
    void split (int ch, float x, float& low, float& band, float& top)
    {
        // The low band goes through the high corner's all-pass, which gives it the same phase as
        // band plus top, whose Linkwitz-Riley sum is that all-pass.
        low = f[4].processSample (ch, f[0].processSample (ch, x));
        // Everything above the low corner, split again at the high corner into band and top.
        const float mid = f[1].processSample (ch, x);
        band = f[2].processSample (ch, mid);
        top = f[3].processSample (ch, mid);
    }
};
} // namespace

TEST (SorvaneEngine, CrossoverMatchesTheFiveFilterSplit)
{
    // The reference: the framework's five Linkwitz-Riley filters, recombined as
    // low + g * band + top, for both channels.
    const double rate = 44100.0;
    const float lowHz = 3800.0f, highHz = 11000.0f;
    FiveFilterSplit reference (rate, lowHz, highHz);

    // The corner coefficients are made once and passed into each process call; prepare only takes
    // the rate.
    LinkwitzRileyCoefficients lo, hi;
    lo.setCutoff (lowHz, rate);
    hi.setCutoff (highHz, rate);
    StereoCrossover crossover;
    crossover.prepare (rate);

    auto left = test::bandNoise (rate, 50, 18000, 0.5f, 4800, 21), right = test::bandNoise (rate, 50, 18000, 0.5f, 4800, 22);
    // Copies of the input, since process rewrites left and right in place.
    const auto inLeft = left, inRight = right;
    std::vector<float> removedLeft (left.size()), removedRight (left.size());
    double worstOutput = 0.0, worstRemoved = 0.0;
    for (size_t start = 0, chunk = 0; start < left.size(); ++chunk)
    {
        // Cutting, not cutting (the band branch rests), and cutting again (it is
        // rebuilt); odd chunk lengths too.
        const size_t length = std::min (left.size() - start, chunk % 3 == 0 ? (size_t) 17 : (size_t) 48);
        // g is read at each chunk's start: 0.3 for chunks starting in 0..959, 1.0 from 960 to
        // 1919, and so on.
        const float g = (start / 960) % 2 == 0 ? 0.3f : 1.0f;
        crossover.process (left.data() + start, right.data() + start, (int) length, lo, hi, g,
                           removedLeft.data() + start, removedRight.data() + start);
        const size_t end = start + length;
        for (size_t n = start; n < end; ++n)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = ch == 0 ? inLeft[n] : inRight[n];
                float low, band, top;
                reference.split (ch, x, low, band, top);
                // The checked removed signal is the three bands summed at unit gain minus the
                // input, whatever g is.
                const float expected = low + g * band + top;
                const float got = ch == 0 ? left[n] : right[n];
                const float removed = ch == 0 ? removedLeft[n] : removedRight[n];
                worstOutput = std::max (worstOutput, (double) std::abs (got - expected));
                worstRemoved = std::max (worstRemoved, (double) std::abs (removed - ((low + band + top) - x)));
            }
        }
        start = end;
    }
    EXPECT_LT (worstOutput, 2e-6);
    EXPECT_LT (worstRemoved, 2e-6);
}

TEST (SorvaneEngine, CrossoverMatchesTheFiveFilterSplitInEveryLayoutAndChunkLength)
{
    // Each way the engine calls the split (stereo or mono, with or without the
    // removed signal), over chunks of every length from 1 to 48 in turn, resting
    // and cutting by turns, at the default corners and at the extremes (the
    // lowest corners at the highest rate, where each step barely moves the state,
    // and corners near a low rate's Nyquist); the reference is the framework's
    // five filters.
    struct Layout
    {
        const char* what;
        bool stereo, removed;
    };
    struct Corners
    {
        double rate;
        float lowHz, highHz;
    };
    for (const Corners corners : { Corners { 48000.0, 4500.0f, 10000.0f }, Corners { 192000.0, 1000.0f, 2000.0f },
                                   Corners { 22050.0, 6000.0f, 10500.0f } })
        for (const Layout layout : { Layout { "stereo", true, false }, Layout { "stereo, removed", true, true },
                                     Layout { "mono", false, false }, Layout { "mono, removed", false, true } })
        {
            const double rate = corners.rate;
            const float lowHz = corners.lowHz, highHz = corners.highHz;
            SCOPED_TRACE (testing::Message() << rate << " Hz, corners " << lowHz << " / " << highHz);
            FiveFilterSplit reference (rate, lowHz, highHz);
            LinkwitzRileyCoefficients lo, hi;
            lo.setCutoff (lowHz, rate);
            hi.setCutoff (highHz, rate);
            StereoCrossover crossover;
            crossover.prepare (rate);

            // 48 * 49 / 2 * 4 = 4704 samples, 1176 per round.
            const size_t total = 48 * 49 / 2 * 4; // every chunk length four times
            // Keeps the noise below the top corner's rate limit: at 22050 Hz the noise tops out at
            // 9922.5 Hz instead of 18 kHz.
            const float topHz = (float) std::min (18000.0, 0.45 * rate);
            auto left = test::bandNoise (rate, 50, topHz, 0.5f, (int) total, 31);
            auto right = test::bandNoise (rate, 50, topHz, 0.5f, (int) total, 32);
            const auto inLeft = left, inRight = right;
            // Filled with -1 so that layouts passing no removed pointer can be checked for not
            // writing it.
            std::vector<float> removedLeft (total, -1.0f), removedRight (total, -1.0f);
            double worstOutput = 0.0, worstRemoved = 0.0;
            size_t start = 0;
            for (int round = 0; round < 4; ++round)
                for (int length = 1; length <= 48; ++length)
                {
                    // g starts at 1.0 and changes to 0.25 or back every 1500 samples, read at each
                    // chunk's start.
                    const float g = (start / 1500) % 2 == 0 ? 1.0f : 0.25f;
                    // Mono passes no right channel; the right removed pointer is passed only in
                    // the stereo layout with the removed signal.
                    crossover.process (left.data() + start, layout.stereo ? right.data() + start : nullptr, length, lo, hi, g,
                                       layout.removed ? removedLeft.data() + start : nullptr,
                                       layout.removed && layout.stereo ? removedRight.data() + start : nullptr);
                    for (size_t n = start; n < start + (size_t) length; ++n)
                        for (int ch = 0; ch < (layout.stereo ? 2 : 1); ++ch)
                        {
                            const float x = ch == 0 ? inLeft[n] : inRight[n];
                            float low, band, top;
                            reference.split (ch, x, low, band, top);
                            const float got = ch == 0 ? left[n] : right[n];
                            worstOutput = std::max (worstOutput, (double) std::abs (got - (low + g * band + top)));
                            if (layout.removed)
                            {
                                const float removed = ch == 0 ? removedLeft[n] : removedRight[n];
                                worstRemoved = std::max (worstRemoved, (double) std::abs (removed - ((low + band + top) - x)));
                            }
                        }
                    start += (size_t) length;
                }
            EXPECT_LT (worstOutput, 2e-6) << layout.what;
            EXPECT_LT (worstRemoved, 2e-6) << layout.what;
            // Checks every sample: in mono the right buffer keeps its input and without the
            // removed signal the -1 fill stays.
            for (size_t n = 0; n < total; ++n)
            {
                if (! layout.stereo)
                {
                    ASSERT_EQ (right[n], inRight[n]) << layout.what << ": the right channel is not touched";
                }
                if (! layout.removed)
                {
                    ASSERT_EQ (removedLeft[n], -1.0f) << layout.what << ": nothing is written as the removed signal";
                }
            }
        }
}
