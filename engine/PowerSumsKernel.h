#pragma once

// The frame and loudness sums as templates over the partial sums, for
// PowerSums.cpp (SSE2 or plain) and PowerSumsWide.cpp (AVX2). Internal
// linkage throughout: each file keeps its own copy.

#include "engine/PartialSums.h"
#include "engine/PowerSums.h"

namespace sorvane::engine
{
namespace
{
    constexpr int lastBin = 128;
    constexpr int binCount = lastBin + 1;

    template <typename Sums, typename Squares>
    void measureFrameWith (const float* spectrum, float* power, const FrameBinRanges& r, const double* frequency,
                           const double* weight, FrameSums& out, Squares squares) noexcept
    {
        squares (spectrum, power);
        const float* p = power;

        // Each sum is a chain of additions, each waiting on the one before:
        // run one after another, their chains add up. So every quad step
        // advances all of them side by side, each over its own range in its
        // own order (quads from its first bin, then the rest into part 0).
        struct Range
        {
            int first, last, quads;
            Sums sums;
        };
        auto rangeOf = [] (int first, int last) {
            first = first < 0 ? 0 : first;
            last = last < lastBin ? last : lastBin;
            return Range { first, last, last >= first ? (last - first + 1) / 4 : 0, Sums {} };
        };
        Range ranges[4] = { rangeOf (r.bandLo, r.bandHi), rangeOf (r.body0, r.body1), rangeOf (r.low0, r.low1),
                            rangeOf (r.high0, r.high1) };
        auto stepRanges = [p, &ranges] (int q) {
            for (auto& range : ranges)
                if (q < range.quads)
                    range.sums.add (p + range.first + 4 * q);
        };

        // The two sums above 2 kHz and the K-weighted sum over 1..128 run in the same steps.
        int q = 0;
        if (r.bright0 <= lastBin)
        {
            Sums brightSum, weightedSum, loudnessSum;
            int k = r.bright0, kk = 1;
            for (; k + 3 <= lastBin && kk + 3 <= lastBin; k += 4, kk += 4, ++q)
            {
                brightSum.add (p + k);
                weightedSum.addProducts (p + k, frequency + k);
                loudnessSum.addProducts (p + kk, weight + kk);
                stepRanges (q);
            }
            for (; k + 3 <= lastBin; k += 4)
            {
                brightSum.add (p + k);
                weightedSum.addProducts (p + k, frequency + k);
            }
            for (; kk + 3 <= lastBin; kk += 4)
                loudnessSum.addProducts (p + kk, weight + kk);

            out.bright = sumTailOf (brightSum, p, k, lastBin);
            out.brightWeighted = productTailOf (weightedSum, p, frequency, k, lastBin);
            out.loudness = productTailOf (loudnessSum, p, weight, kk, lastBin);
        }
        else
        {
            out.bright = out.brightWeighted = 0.0;
            out.loudness = dotRange<Sums> (p, weight, 1, lastBin);
        }

        for (; q < binCount / 4; ++q)
            stepRanges (q);
        double* totals[4] = { &out.band, &out.body, &out.low, &out.high };
        for (int i = 0; i < 4; ++i)
            *totals[i] = sumTailOf (ranges[i].sums, p, ranges[i].first + 4 * ranges[i].quads, ranges[i].last);
    }

    template <typename Sums>
    void sumSquaresWith (const float* dry, const float* out, const float* gains, float gain, int n, double& drySum,
                         double& outputSum) noexcept
    {
        Sums drySums, outputSums;
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            drySums.addSquares (dry + i);
            if (gains != nullptr)
                outputSums.addScaledSquares (out + i, gains + i);
            else
                outputSums.addScaledSquares (out + i, (double) gain);
        }
        double dryFirst = drySums.first(), outputFirst = outputSums.first();
        for (; i < n; ++i)
        {
            dryFirst += (double) dry[i] * dry[i];
            const double trimmed = (double) (gains != nullptr ? gains[i] : gain) * out[i];
            outputFirst += trimmed * trimmed;
        }
        drySum = drySums.total (dryFirst);
        outputSum = outputSums.total (outputFirst);
    }
} // namespace
} // namespace sorvane::engine
