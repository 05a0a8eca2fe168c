#include "PowerSums.h"

#include "engine/CpuFeatures.h"
#include "engine/PowerSumsKernel.h"

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

namespace sorvane::engine
{
#if SORVANE_WIDE_KERNELS
// The AVX2 forms, in PowerSumsWide.cpp (built for AVX2; called only where the processor runs it).
void measureFrameWide (const float* spectrum, float* power, const FrameBinRanges& ranges, const double* frequency,
                       const double* weight, FrameSums& sums) noexcept;
void sumSquaresWide (const float* dry, const float* out, const float* gains, float gain, int n, double& drySum,
                     double& outputSum) noexcept;
#endif

namespace
{
    /** |X_k|^2 of the 129 bins (each re * re + im * im in single precision). */
    void squares (const float* spectrum, float* power) noexcept
    {
        int k = 0;
#if defined(__SSE2__)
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

} // namespace sorvane::engine
