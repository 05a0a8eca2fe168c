// The power sums in their AVX2 form against the SSE2 form: the detector's
// frame sums the same to the bit for every range the detector can ask for,
// the same frames from the whole detector over a voice-like signal, and the
// output stage's loudness sums equal to the scalar partial sums they promise.

#include "engine/CpuFeatures.h"
#include "engine/DetectorChain.h"
#include "engine/PartialSums.h"
#include "engine/PowerSums.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace sorvane::engine;
namespace test = sorvane::test;

namespace
{
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

/** The partial sums as documented, one term at a time. */
void referenceSums (const float* dry, const float* out, const float* gains, float gain, int n, double& drySum,
                    double& outputSum)
{
    double dryParts[4] = { 0.0, 0.0, 0.0, 0.0 }, outputParts[4] = { 0.0, 0.0, 0.0, 0.0 };
    const int whole = n / 4 * 4;
    for (int i = 0; i < n; ++i)
    {
        const int part = i < whole ? i % 4 : 0;
        dryParts[part] += (double) dry[i] * (double) dry[i];
        const double trimmed = (double) (gains != nullptr ? gains[i] : gain) * (double) out[i];
        outputParts[part] += trimmed * trimmed;
    }
    drySum = (dryParts[0] + dryParts[1]) + (dryParts[2] + dryParts[3]);
    outputSum = (outputParts[0] + outputParts[1]) + (outputParts[2] + outputParts[3]);
}
} // namespace

TEST (PowerSums, FrameSumsAreTheRangeSumsInEitherForm)
{
    // Where the processor has no AVX2 both runs take the SSE2 form, and the
    // sums are still held to the ranges' own order.
    constexpr uint64_t seed = 20261213;
    SCOPED_TRACE ("seed " + std::to_string (seed));
    test::Noise noise (seed);

    std::array<double, 129> frequency {}, weight {};
    for (size_t k = 0; k < frequency.size(); ++k)
    {
        frequency[k] = (double) (float) (k * 187.5);
        weight[k] = (double) (float) (0.5 + std::abs (noise.next()));
    }

    // Ranges as the detector makes them at 44.1 to 192 kHz, and the edges:
    // empty, one bin, ranges ending short of a quad, the centroid from bin 1
    // and none at all (2 kHz above bin 128).
    // clang-format off
    const FrameBinRanges cases[] = {
        { 24, 53, 1, 15, 1, 8, 16, 48, 11 },      // 48 kHz, the default band
        { 26, 58, 1, 16, 1, 9, 17, 52, 12 },      // 44.1 kHz
        { 12, 27, 1, 7, 1, 4, 8, 24, 5 },         // 96 kHz
        { 1, 2, 0, 0, 0, 0, 0, 0, 1 },            // the narrowest, from bin 0
        { 127, 128, 3, 2, 5, 5, 128, 128, 128 },  // the top bin alone, an empty body
        { 5, 9, 1, 3, 1, 2, 3, 6, 129 },          // no centroid range
    };
    // clang-format on

    for (int round = 0; round < 40; ++round)
    {
        // Spectra spanning 120 dB, so a reordered addition shows in the last bits.
        std::array<float, 258> spectrum {};
        for (auto& v : spectrum)
            v = noise.next() * std::pow (10.0f, 3.0f * noise.next());
        for (const auto& ranges : cases)
        {
            SCOPED_TRACE ("round " + std::to_string (round) + ", band " + std::to_string (ranges.bandLo) + ".."
                          + std::to_string (ranges.bandHi) + ", from " + std::to_string (ranges.bright0));
            std::array<float, 129> narrowPower {}, widePower {};
            FrameSums narrow, wide;
            measureFrame (spectrum.data(), narrowPower.data(), ranges, frequency.data(), weight.data(), narrow, false);
            measureFrame (spectrum.data(), widePower.data(), ranges, frequency.data(), weight.data(), wide, cpuHasAvx2());
            for (size_t k = 0; k < narrowPower.size(); ++k)
                ASSERT_TRUE (sameBits (narrowPower[k], widePower[k])) << "bin " << k;
            const std::pair<const char*, std::pair<double, double>> sums[] = {
                { "band", { narrow.band, wide.band } },
                { "body", { narrow.body, wide.body } },
                { "low", { narrow.low, wide.low } },
                { "high", { narrow.high, wide.high } },
                { "bright", { narrow.bright, wide.bright } },
                { "weighted", { narrow.brightWeighted, wide.brightWeighted } },
                { "loudness", { narrow.loudness, wide.loudness } },
            };
            for (const auto& [name, values] : sums)
                ASSERT_TRUE (sameBits (values.first, values.second)) << name << ": " << values.first << " vs " << values.second;

            // And each sum is the one sumRange and dotRange give, in their order.
            const float* pw = narrowPower.data();
            auto range = [pw] (int first, int last) { return sumRange (pw, std::max (0, first), std::min (last, 128)); };
            const bool bright = ranges.bright0 <= 128;
            const std::pair<const char*, std::pair<double, double>> references[] = {
                { "band", { narrow.band, range (ranges.bandLo, ranges.bandHi) } },
                { "body", { narrow.body, range (ranges.body0, ranges.body1) } },
                { "low", { narrow.low, range (ranges.low0, ranges.low1) } },
                { "high", { narrow.high, range (ranges.high0, ranges.high1) } },
                { "bright", { narrow.bright, bright ? range (ranges.bright0, 128) : 0.0 } },
                { "weighted", { narrow.brightWeighted, bright ? dotRange (pw, frequency.data(), ranges.bright0, 128) : 0.0 } },
                { "loudness", { narrow.loudness, dotRange (pw, weight.data(), 1, 128) } },
            };
            for (const auto& [name, values] : references)
                ASSERT_TRUE (sameBits (values.first, values.second)) << name << " against its range: " << values.first << " vs " << values.second;
        }
    }
}

TEST (PowerSums, SumOfLogsIsTheSameInEitherFormAndIsTheSumOfLogs)
{
    // Every range within 129 bins, over powers from digital silence (the
    // offset alone) to far beyond full scale, and subnormal ones.
    constexpr uint64_t seed = 20261214;
    SCOPED_TRACE ("seed " + std::to_string (seed));
    test::Noise noise (seed);
    std::array<float, 129> p {};
    for (size_t k = 0; k < p.size(); ++k)
        p[k] = k % 17 == 3 ? 0.0f : (k % 23 == 5 ? 1.0e-40f : std::pow (10.0f, 6.0f * noise.next()));
    for (int first = 0; first < 129; ++first)
        for (int last = first - 1; last < 129; ++last)
        {
            const double narrow = sumOfLogs (p.data(), first, last, false);
            double plain = 0.0;
            for (int k = first; k <= last; ++k)
                plain += std::log ((double) p[(size_t) k] + 1e-20);
            ASSERT_NEAR (narrow, plain, 1e-9 * (1.0 + std::abs (plain))) << "bins " << first << ".." << last;
            if (cpuHasAvx2())
            {
                ASSERT_TRUE (sameBits (sumOfLogs (p.data(), first, last, true), narrow)) << "bins " << first << ".." << last;
            }
        }
}

TEST (PowerSums, TheDetectorHearsTheSameWithEitherForm)
{
    if (! cpuHasAvx2())
        GTEST_SKIP() << "this processor does not run AVX2";

    // A voice-like stretch: a pitched body, noisy bursts as esses, and pauses.
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string ((int) sampleRate));
        DetectorChain narrow, wide;
        narrow.setUsesWideKernels (false);
        narrow.prepare (sampleRate, true);
        wide.prepare (sampleRate, true);
        test::Noise noise (7);
        std::array<float, 48> block {};
        const int blocks = (int) (3.0 * sampleRate / 48);
        for (int b = 0; b < blocks; ++b)
        {
            for (size_t i = 0; i < block.size(); ++i)
            {
                const double t = (b * 48 + (int) i) / sampleRate;
                const double phrase = std::fmod (t, 0.6);
                const float body = 0.2f * (float) std::sin (2.0 * 3.14159265358979 * 140.0 * t);
                const float ess = phrase > 0.35 && phrase < 0.45 ? 0.3f * noise.next() : 0.0f;
                block[i] = phrase < 0.5 ? body + ess : 0.0f;
            }
            narrow.processBlock (block.data(), (int) block.size());
            wide.processBlock (block.data(), (int) block.size());
        }
        const auto& a = narrow.capturedFrames();
        const auto& b = wide.capturedFrames();
        ASSERT_EQ (a.size(), b.size());
        ASSERT_GT (narrow.eventCount(), 0u) << "the signal must hold esses for the check to mean anything";
        for (size_t f = 0; f < a.size(); ++f)
            ASSERT_EQ (std::memcmp (&a[f], &b[f], sizeof a[f]), 0) << "frame " << f;
        EXPECT_EQ (narrow.eventCount(), wide.eventCount());
    }
}

TEST (PowerSums, LoudnessSumsEqualTheScalarPartialSumsToTheBitInEitherForm)
{
    // Every length from 0 to 70 at every misalignment, per-sample and constant
    // gains, over signals from quiet to far beyond a float square's range.
    constexpr uint64_t seed = 20240611;
    SCOPED_TRACE ("seed " + std::to_string (seed));
    test::Noise noise (seed);
    struct Scale
    {
        const char* what;
        float amplitude;
    };
    for (const Scale scale : { Scale { "quiet", 1.0e-3f }, Scale { "full scale", 1.0f }, Scale { "1e25", 1.0e25f } })
    {
        std::vector<float> dry (80), out (80), gains (80);
        for (size_t i = 0; i < dry.size(); ++i)
        {
            dry[i] = scale.amplitude * noise.next();
            out[i] = scale.amplitude * noise.next();
            gains[i] = 1.0f + 0.5f * noise.next();
        }
        for (int offset = 0; offset < 4; ++offset)
            for (int n = 0; n <= 70; ++n)
                for (const bool perSample : { false, true })
                    for (const bool wide : { false, true })
                    {
                        const float* g = perSample ? gains.data() + offset : nullptr;
                        const float constant = 0.7f;
                        double drySum = -1.0, outputSum = -1.0, wantDry = 0.0, wantOutput = 0.0;
                        sumSquares (dry.data() + offset, out.data() + offset, g, constant, n, drySum, outputSum, wide);
                        referenceSums (dry.data() + offset, out.data() + offset, g, constant, n, wantDry, wantOutput);
                        ASSERT_EQ (drySum, wantDry) << scale.what << (wide ? ", wide" : "") << ", offset " << offset << ", " << n << " samples";
                        ASSERT_EQ (outputSum, wantOutput) << scale.what << ", offset " << offset << ", " << n << " samples, "
                                                          << (perSample ? "per-sample gains" : "constant gain") << (wide ? ", wide" : "");
                    }
    }
}
