// Built with AVX2 (and without fused multiply-add): the frame sums eight
// bins and four partial sums at a time, the loudness sums four at a time. Called only where the processor runs
// AVX2 (measureFrame asks first). Internal linkage but for the entry.

#include "engine/PartialSumsWide.h"
#include "engine/PowerSums.h"
#include "engine/PowerSumsKernel.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace sorvane::engine
{
void measureFrameWide (const float* spectrum, float* power, const FrameBinRanges& ranges, const double* frequency,
                       const double* weight, FrameSums& sums) noexcept;
void sumSquaresWide (const float* dry, const float* out, const float* gains, float gain, int n, double& drySum,
                     double& outputSum) noexcept;
double sumOfLogsWide (const float* power, int first, int last) noexcept;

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

double sumOfLogsWide (const float* power, int first, int last) noexcept
{
    // The four partial products in the four lanes; each mantissa and exponent
    // taken apart with integer operations on the lanes, exactly as one at a time.
    const __m256i exponentField = _mm256_set1_epi64x (0x7ff), mantissaMask = _mm256_set1_epi64x (~(int64_t (0x7ff) << 52));
    const __m256i halfExponent = _mm256_set1_epi64x (int64_t (1022) << 52);
    const __m256d offset = _mm256_set1_pd (1e-20);
    __m256d products = _mm256_set1_pd (1.0);
    __m256i exponents = _mm256_setzero_si256();
    int k = first;
    for (; k + 3 <= last; k += 4)
    {
        const __m256i bits = _mm256_castpd_si256 (_mm256_add_pd (_mm256_cvtps_pd (_mm_loadu_ps (power + k)), offset));
        exponents = _mm256_add_epi64 (exponents, _mm256_and_si256 (_mm256_srli_epi64 (bits, 52), exponentField));
        products = _mm256_mul_pd (products, _mm256_castsi256_pd (_mm256_or_si256 (_mm256_and_si256 (bits, mantissaMask), halfExponent)));
    }
    alignas (32) double p[4];
    alignas (32) int64_t e[4];
    _mm256_store_pd (p, products);
    _mm256_store_si256 (reinterpret_cast<__m256i*> (e), exponents);
    int exponentSum = (int) (e[0] + e[1] + e[2] + e[3]) - 1022 * (k - first);
    for (; k <= last; ++k)
    {
        double value = (double) power[k] + 1e-20;
        uint64_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        exponentSum += (int) ((bits >> 52) & 0x7ff) - 1022;
        bits = (bits & ~(uint64_t (0x7ff) << 52)) | (uint64_t (1022) << 52);
        std::memcpy (&value, &bits, sizeof bits);
        p[0] *= value;
    }
    return std::log ((p[0] * p[1]) * (p[2] * p[3])) + exponentSum * 0.69314718055994530942;
}

} // namespace sorvane::engine
