// The output stage's building blocks against plain references: a ramp that
// skips values against one that writes them all.

#include "params/Parameters.h"
#include "plugin/OutputStage.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sorvane;

TEST (OutputStage, RampThatSkipsValuesContinuesAsOneThatWritesThemAll)
{
    // Two ramps take the same targets; one is read every sample, the other
    // only skipped forward between reads. Wherever both are read, they agree.
    struct Case
    {
        const char* what;
        int length;
        std::vector<int> runs; // alternately skipped and read on the second ramp
    };
    const Case cases[] = {
        { "skips within the ramp", 480, { 17, 5, 100, 3, 64, 64 } },
        { "a skip past the end", 480, { 300, 7, 400, 9 } },
        { "a skip landing on the end", 480, { 479, 1, 1, 8 } },
        { "one-sample ramp", 1, { 1, 3, 2, 2 } },
        { "reads only at the end", 4800, { 4799, 1 } },
    };
    for (const auto& c : cases)
    {
        for (const float target : { 0.0f, 0.3162f, 1.4f })
        {
            plugin::OutputStage::Ramp written, skipped;
            written.length = skipped.length = c.length;
            written.jumpTo (1.0f);
            skipped.jumpTo (1.0f);
            written.setTarget (target);
            skipped.setTarget (target);
            std::vector<float> all (8192), some (8192);
            bool read = false;
            for (const int run : c.runs)
            {
                written.fill (all.data(), run);
                if (read)
                {
                    skipped.fill (some.data(), run);
                    for (int i = 0; i < run; ++i)
                        ASSERT_EQ (some[(size_t) i], all[(size_t) i]) << c.what << ", target " << target << ", value " << i;
                }
                else
                {
                    skipped.advance (run);
                }
                EXPECT_EQ (skipped.current, written.current) << c.what;
                EXPECT_EQ (skipped.remaining, written.remaining) << c.what;
                read = ! read;
            }
            // A new target then starts both from the same place.
            written.setTarget (0.5f);
            skipped.setTarget (0.5f);
            written.fill (all.data(), 10);
            skipped.fill (some.data(), 10);
            for (int i = 0; i < 10; ++i)
                ASSERT_EQ (some[(size_t) i], all[(size_t) i]) << c.what << ", after retargeting";
        }
    }
}

TEST (OutputStage, BypassOfAMonoVoiceOnBothSidesMatchesItAsOneChannel)
{
    // The same samples on both sides, processed and dry: the loudness match
    // (and so the bypassed output) must be the one channel's, to the bit, in
    // both latency modes, through a bypass that engages after a second.
    constexpr double fs = 48000.0;
    constexpr int block = 480;
    for (const bool precise : { true, false })
    {
        plugin::OutputStage stereo, mono;
        stereo.prepare (fs, block, 1.0f, false);
        mono.prepare (fs, block, 1.0f, false);
        test::Noise noise (11);
        juce::AudioBuffer<float> both (2, block), one (1, block), dryBoth (2, block), dryOne (1, block), correction (2, block);
        correction.clear();
        std::vector<float> alignedBoth (block), alignedOne (block);
        for (int b = 0; b < 200; ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                const float dry = 0.3f * noise.next();
                const float processed = 0.8f * dry;
                for (int c = 0; c < 2; ++c)
                {
                    dryBoth.setSample (c, i, dry);
                    both.setSample (c, i, processed);
                }
                dryOne.setSample (0, i, dry);
                one.setSample (0, i, processed);
            }
            const bool bypassed = b >= 100;
            for (auto* stage : { &stereo, &mono })
            {
                stage->setTargets (1.0f, bypassed);
                stage->beginBlock();
            }
            stereo.process (both, 0, block, 2, dryBoth, correction, params::listenOff, precise, alignedBoth.data());
            mono.process (one, 0, block, 1, dryOne, correction, params::listenOff, precise, alignedOne.data());
            stereo.endBlock (block, 2);
            mono.endBlock (block, 1);
            for (int i = 0; i < block; ++i)
            {
                ASSERT_EQ (both.getSample (0, i), one.getSample (0, i)) << (precise ? "Precise" : "Live") << ", block " << b;
                ASSERT_EQ (both.getSample (1, i), one.getSample (0, i)) << (precise ? "Precise" : "Live") << ", block " << b;
            }
        }
    }
}
