/*
 * Both kernels are templates over a partial-sums type and feed it the same quads in the same order
 * whichever type is used. measureFrameWith first fills power through the passed squares routine,
 * then reads only power. spectrum must hold 2 * 129 floats, power 129, and frequency and weight at
 * least 129 entries each. sumSquaresWith reads n floats from dry, out and, when non-null, gains.
 */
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
        auto sumOf = [p] (int first, int last) {
            // Clamps the range to bins 0..128. An empty range (first > last) gives 0, since
            // neither the quad loop nor the tail runs.
            return sumRange<Sums> (p, first < 0 ? 0 : first, last < lastBin ? last : lastBin);
        };
        out.band = sumOf (r.bandLo, r.bandHi);
        out.body = sumOf (r.body0, r.body1);

        // The two sums above 2 kHz and the K-weighted sum over 1..128 run in one loop.
        if (r.bright0 <= lastBin)
        {
            Sums brightSum, weightedSum, loudnessSum;
            int k = r.bright0, kk = 1;
            // The bright sums start at bright0 and loudness at bin 1. The joint loop runs while
            // both still have a whole quad, and the two loops after it finish whichever remains,
            // so each Sums sees the same quads as a loop of its own. For bright0 = 20, 27 joint
            // quads leave k = 128 and kk = 109, five more loudness quads reach kk = 129, and only
            // bin 128 is a bright tail.
            for (; k + 3 <= lastBin && kk + 3 <= lastBin; k += 4, kk += 4)
            {
                brightSum.add (p + k);
                weightedSum.addProducts (p + k, frequency + k);
                loudnessSum.addProducts (p + kk, weight + kk);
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
            // No bin from 2 kHz up: the bright sums are zero, and loudness is summed alone over
            // 1..128 in the same order.
            out.bright = out.brightWeighted = 0.0;
            out.loudness = dotRange<Sums> (p, weight, 1, lastBin);
        }

        out.low = sumOf (r.low0, r.low1);
        out.high = sumOf (r.high0, r.high1);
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
            // Checked per quad: with a null gains pointer, every sample uses the single gain
            // widened to double.
            if (gains != nullptr)
                outputSums.addScaledSquares (out + i, gains + i);
            else
                outputSums.addScaledSquares (out + i, (double) gain);
        }
        double dryFirst = drySums.first(), outputFirst = outputSums.first();
        // The n % 4 leftover samples go into part 0 before total() adds parts 1..3; for n = 10
        // that is samples 8 and 9.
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
