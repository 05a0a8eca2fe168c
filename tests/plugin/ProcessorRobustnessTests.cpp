// Bad input from a host (a NaN, an infinity, a burst whose squares overflow)
// may disturb a few blocks, never the output stage for good.

#include "ProcessorRig.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <limits>

using namespace sorvane;
using test::ProcessorRig;

namespace
{
constexpr double fs = 48000.0;

/** A tone at -12 dBFS on both channels, with `bad` written over samples
    [badStart, badStart + badLength). */
std::vector<float> toneWith (float bad, int badStart, int badLength, int length)
{
    auto x = test::sine (fs, 440.0, 0.25f, length);
    for (int n = badStart; n < badStart + badLength && n < length; ++n)
        x[(size_t) n] = bad;
    return x;
}

bool allFinite (const std::vector<float>& x, size_t from)
{
    for (size_t n = from; n < x.size(); ++n)
        if (! std::isfinite (x[n]))
            return false;
    return true;
}
} // namespace

TEST (ProcessorRobustness, BadInputNeverLeavesTheOutputStageBroken)
{
    // One second of tone with the bad samples at 0.2 s; then the host moves
    // Output or engages Bypass, as a user would after hearing the glitch.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Bad { const char* what; float value; int length; };
    struct Then { const char* what; const char* id; float value; };
    for (const Bad bad : { Bad { "one NaN", nan, 1 }, Bad { "one +Inf", inf, 1 }, Bad { "one -Inf", -inf, 1 },
                           Bad { "a 1e19 burst", 1e19f, 480 }, Bad { "a 1e30 burst", 1e30f, 480 } })
    {
        for (const Then then : { Then { "Output +0.1 dB", "output", 0.1f }, Then { "Bypass on", "bypass", 1.0f } })
        {
            for (const int latencyMode : { 0, 1 })
            {
                ProcessorRig rig;
                rig.setChoice ("latencyMode", latencyMode);
                rig.setChoice ("style", 0);
                rig.prepare (fs, 512);
                const int length = (int) fs;
                auto out = rig.processStereo (toneWith (bad.value, (int) (0.2 * fs), bad.length, length),
                                              toneWith (bad.value, (int) (0.2 * fs), bad.length, length));
                // Finite within a tenth of a second after the bad samples end.
                EXPECT_TRUE (allFinite (out[0], (size_t) (0.3 * fs) + (size_t) bad.length))
                    << bad.what << ", latency mode " << latencyMode;

                rig.set (then.id, then.value);
                out = rig.processStereo (test::sine (fs, 440.0, 0.25f, length), test::sine (fs, 440.0, 0.25f, length));
                EXPECT_TRUE (allFinite (out[0], 0)) << bad.what << ", then " << then.what << ", latency mode " << latencyMode;
                EXPECT_NEAR (test::rmsDb (out[0].data() + length / 2, length / 2), 20.0 * std::log10 (0.25 / std::sqrt (2.0)), 1.0)
                    << bad.what << ", then " << then.what << ", latency mode " << latencyMode;
            }
        }
    }
}

TEST (ProcessorRobustness, TheBypassMatchKeepsFollowingAfterANonFiniteSample)
{
    // A second of voice (with or without one NaN sample), then Output -2 dB
    // for three seconds, then Bypass: the dry signal should play 2 dB down,
    // matched to the trimmed output. The NaN must not freeze that match.
    auto bypassedLevel = [] (bool withNaN)
    {
        ProcessorRig rig;
        rig.prepare (fs, 512);
        const int length = (int) (3.0 * fs);
        auto first = test::vowel (fs, 0.3f, (int) fs);
        if (withNaN)
            first[(size_t) (0.5 * fs)] = std::numeric_limits<float>::quiet_NaN();
        rig.processStereo (first, first);
        rig.set ("output", -2.0f);
        const auto voice = test::vowel (fs, 0.3f, length);
        rig.processStereo (voice, voice);
        rig.set ("bypass", 1.0f);
        const auto clean = test::vowel (fs, 0.3f, length);
        const auto out = rig.processStereo (clean, clean);
        return test::rmsDb (out[0].data() + length - (int) fs, (int) fs) - test::rmsDb (clean.data() + length - (int) fs, (int) fs);
    };

    const double clean = bypassedLevel (false), afterNaN = bypassedLevel (true);
    std::printf ("bypassed level: %.2f dB clean, %.2f dB after one NaN\n", clean, afterNaN);
    EXPECT_NEAR (clean, -2.0, 0.3);
    EXPECT_NEAR (afterNaN, clean, 0.1);
}
