/*
 * Chooses, on each call, between the AVX2 kernels and the SSE2-or-plain ones, and holds the
 * SSE2-or-plain ones. Frame sums and block loudness sums come from the kernel templates
 * instantiated with PartialSums, and the spectrum powers from the local squaring routine. The sum
 * of logarithms runs as a loop here. The AVX2 path is taken only when the caller passes `wide` and
 * cpuHasAvx2() reports support at run time.
 */
#include "PowerSums.h"

#include "engine/CpuFeatures.h"
#include "engine/PowerSumsKernel.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

namespace sorvane::engine
{
#if SORVANE_WIDE_KERNELS
// The AVX2 forms, in PowerSumsWide.cpp (built for AVX2; called only where the processor runs it).
void measureFrameWide (const float* spectrum, float* power, const FrameBinRanges& ranges, const double* frequency,
                       const double* weight, FrameSums& sums) noexcept;
double sumOfLogsWide (const float* power, int first, int last) noexcept;
void sumSquaresWide (const float* dry, const float* out, const float* gains, float gain, int n, double& drySum,
                     double& outputSum) noexcept;
#endif

namespace
{
    /** frexp for positive normal doubles, without the library call. */
    inline double splitMantissa (double value, int& exponent) noexcept
    {
        uint64_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        // The exponent field is read with a bias of 1022 instead of 1023, then set to 1022, so the
        // mantissa lands in [0.5, 1) and value = mantissa * 2^exponent: for 8.0 (field 1026) the
        // exponent is 4 and the mantissa 0.5.
        exponent = (int) ((bits >> 52) & 0x7ff) - 1022;
        bits = (bits & ~(uint64_t (0x7ff) << 52)) | (uint64_t (1022) << 52);
        std::memcpy (&value, &bits, sizeof bits);
        return value;
    }

    /** |X_k|^2 of the 129 bins (each re * re + im * im in single precision). */
    void squares (const float* spectrum, float* power) noexcept
    {
        int k = 0;
#if defined(__SSE2__)
        // Each quad loads re0 im0 re1 im1 and re2 im2 re3 im3. After squaring, the shuffles gather
        // the even lanes (real parts) and the odd lanes (imaginary parts), so one add yields four
        // powers. With 129 bins the quads cover bins 0..127, and the scalar loop below takes bin
        // 128 (and every bin without SSE2).
        for (; k + 3 < binCount; k += 4)
        {
            const __m128 lo = _mm_loadu_ps (spectrum + 2 * k), hi = _mm_loadu_ps (spectrum + 2 * k + 4);
            const __m128 loSquared = _mm_mul_ps (lo, lo), hiSquared = _mm_mul_ps (hi, hi);
            const __m128 re = _mm_shuffle_ps (loSquared, hiSquared, _MM_SHUFFLE (2, 0, 2, 0));
            const __m128 im = _mm_shuffle_ps (loSquared, hiSquared, _MM_SHUFFLE (3, 1, 3, 1));
            _mm_storeu_ps (power + k, _mm_add_ps (re, im));
        }
#endif
        for (; k < binCount; ++k)
            power[k] = spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1];
    }
} // namespace

void measureFrame (const float* spectrum, float* power, const FrameBinRanges& ranges, const double* frequency,
                   const double* weight, FrameSums& sums, bool wide) noexcept
{
#if SORVANE_WIDE_KERNELS
    // The choice is made at run time, so a build with wide kernels still runs on processors
    // without AVX2.
    if (wide && cpuHasAvx2())
    {
        measureFrameWide (spectrum, power, ranges, frequency, weight, sums);
        return;
    }
#else
    (void) wide;
#endif
    measureFrameWith<PartialSums> (spectrum, power, ranges, frequency, weight, sums, squares);
}

void sumSquares (const float* dry, const float* out, const float* gains, float gain, int n, double& drySum,
                 double& outputSum, bool wide) noexcept
{
#if SORVANE_WIDE_KERNELS
    if (wide && cpuHasAvx2())
    {
        sumSquaresWide (dry, out, gains, gain, n, drySum, outputSum);
        return;
    }
#else
    (void) wide;
#endif
    sumSquaresWith<PartialSums> (dry, out, gains, gain, n, drySum, outputSum);
}

double sumOfLogs (const float* power, int first, int last, bool wide) noexcept
{
#if SORVANE_WIDE_KERNELS
    if (wide && cpuHasAvx2())
        return sumOfLogsWide (power, first, last);
#else
    (void) wide;
#endif
    double products[4] = { 1.0, 1.0, 1.0, 1.0 };
    int exponentSum = 0;
    int k = first;
    for (; k + 3 <= last; k += 4)
        for (int j = 0; j < 4; ++j)
        {
            int e;
            // The 1e-20 keeps a zero power positive and normal, as splitMantissa requires.
            products[j] *= splitMantissa ((double) power[k + j] + 1e-20, e);
            exponentSum += e;
        }
    for (; k <= last; ++k)
    {
        int e;
        // The terms short of a quad join part 0, matching the PartialSums order.
        products[0] *= splitMantissa ((double) power[k] + 1e-20, e);
        exponentSum += e;
    }
    // The logarithm of the mantissa product plus exponentSum * ln 2. For powers 8 and 3, the
    // mantissas are 0.5 and 0.75 with exponents 4 and 2, and ln 0.375 + 6 ln 2 = ln 24 = ln 8 + ln
    // 3 (ignoring the 1e-20).
    return std::log ((products[0] * products[1]) * (products[2] * products[3])) + exponentSum * 0.69314718055994530942;
}

} // namespace sorvane::engine
