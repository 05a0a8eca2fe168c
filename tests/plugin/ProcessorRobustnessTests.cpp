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
    struct Bad
    {
        const char* what;
        float value;
        int length;
    };
    struct Then
    {
        const char* what;
        const char* id;
        float value;
    };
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
    auto bypassedLevel = [] (bool withNaN) {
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

TEST (ProcessorRobustness, NoNonFiniteSampleEverLeavesThePlugIn)
{
    // Whatever path and audition runs: a NaN or an infinity in the input is
    // silence to everything downstream (a NaN passed on poisons the next
    // plug-in's filters as it would ours).
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // A 440 Hz tone: the Band and Removed auditions rightly play (almost) nothing.
    struct Setting
    {
        const char* what;
        int latencyMode, style, listen;
        bool bypass, audible;
    };
    for (const Setting s : { Setting { "Precise", 0, 2, 0, false, true }, Setting { "Live Split", 1, 1, 0, false, true },
                             Setting { "Live Smooth", 1, 0, 0, false, true }, Setting { "bypassed", 0, 2, 0, true, true },
                             Setting { "Band audition", 0, 2, params::listenBand, false, false },
                             Setting { "Voice audition", 1, 1, params::listenVoice, false, true },
                             Setting { "Removed audition", 0, 2, params::listenRemoved, false, false } })
    {
        for (const float bad : { nan, inf, -inf })
        {
            ProcessorRig rig;
            rig.setChoice ("latencyMode", s.latencyMode);
            rig.setChoice ("style", s.style);
            rig.setChoice ("listen", s.listen);
            rig.set ("bypass", s.bypass ? 1.0f : 0.0f);
            rig.prepare (fs, 256);
            const int length = (int) (0.5 * fs);
            const auto out = rig.processStereo (toneWith (bad, (int) (0.1 * fs), 3, length), toneWith (bad, (int) (0.1 * fs), 3, length));
            size_t firstBad = out[0].size();
            for (size_t n = 0; n < out[0].size() && firstBad == out[0].size(); ++n)
                if (! std::isfinite (out[0][n]) || ! std::isfinite (out[1][n]))
                    firstBad = n;
            EXPECT_EQ (firstBad, out[0].size()) << s.what << ", input " << bad << ": non-finite output from sample " << firstBad;
            if (s.audible)
            {
                EXPECT_GT (test::rms (out[0].data() + length - 4800, 4800), 0.1) << s.what << ", input " << bad << ": silent afterwards";
            }
        }
    }
}
