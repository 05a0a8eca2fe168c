// Built with AVX2 (and without fused multiply-add): the frame sums eight
// bins and four partial sums at a time, the loudness sums four at a time. Called only where the processor runs
// AVX2 (measureFrame asks first). Internal linkage but for the entry.

#include "engine/PartialSumsWide.h"
#include "engine/PowerSums.h"
#include "engine/PowerSumsKernel.h"

#include <immintrin.h>

namespace sorvane::engine
{
void measureFrameWide (const float* spectrum, float* power, const FrameBinRanges& ranges, const double* frequency,
                       const double* weight, FrameSums& sums) noexcept;
void sumSquaresWide (const float* dry, const float* out, const float* gains, float gain, int n, double& drySum,
                     double& outputSum) noexcept;

namespace
{
    /** |X_k|^2 of the 129 bins, eight at a time: the same product and sum per bin. */
    void wideSquares (const float* spectrum, float* power) noexcept
    {
        int k = 0;
        for (; k + 7 < binCount; k += 8)
        {
            const __m256 lo = _mm256_loadu_ps (spectrum + 2 * k), hi = _mm256_loadu_ps (spectrum + 2 * k + 8);
            const __m256 loSquared = _mm256_mul_ps (lo, lo), hiSquared = _mm256_mul_ps (hi, hi);
            // Within each 128-bit half: bins k, k+1 from lo and k+4, k+5 from hi
            // (k+2, k+3 and k+6, k+7 in the upper half); the permute restores k..k+7.
            const __m256 re = _mm256_shuffle_ps (loSquared, hiSquared, _MM_SHUFFLE (2, 0, 2, 0));
            const __m256 im = _mm256_shuffle_ps (loSquared, hiSquared, _MM_SHUFFLE (3, 1, 3, 1));
            const __m256 sum = _mm256_add_ps (re, im);
            _mm256_storeu_ps (power + k, _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (sum), _MM_SHUFFLE (3, 1, 2, 0))));
        }
        for (; k < binCount; ++k)
            power[k] = spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1];
    }
} // namespace

void measureFrameWide (const float* spectrum, float* power, const FrameBinRanges& ranges, const double* frequency,
                       const double* weight, FrameSums& sums) noexcept
{
    measureFrameWith<WidePartialSums> (spectrum, power, ranges, frequency, weight, sums, wideSquares);
}

void sumSquaresWide (const float* dry, const float* out, const float* gains, float gain, int n, double& drySum,
                     double& outputSum) noexcept
{
    sumSquaresWith<WidePartialSums> (dry, out, gains, gain, n, drySum, outputSum);
}

} // namespace sorvane::engine
