#pragma once

// For files built for AVX2 only: the partial sums of PartialSums.h in one
// 256-bit register. Everything here has internal linkage, so no copy of it
// built for AVX2 can stand in for code that runs without.

#if ! defined(__AVX2__)
 #error "PartialSumsWide.h is for files built with AVX2"
#endif

#include "engine/PartialSums.h"

#include <immintrin.h>

namespace sorvane::engine
{
namespace
{
    /** PartialSums with its four parts in the four lanes of one register:
        each term meets the same part in the same order, so every sum is the
        same to the bit (additions and multiplications only, never fused). */
    struct WidePartialSums
    {
        __m256d parts = _mm256_setzero_pd();

        static __m256d widen (const float* p) noexcept { return _mm256_cvtps_pd (_mm_loadu_ps (p)); }

        void add (const float* p) noexcept { parts = _mm256_add_pd (parts, widen (p)); }

        void addProducts (const float* p, const double* w) noexcept
        {
            parts = _mm256_add_pd (parts, _mm256_mul_pd (widen (p), _mm256_loadu_pd (w)));
        }

        void addSquares (const float* p) noexcept
        {
            const __m256d v = widen (p);
            parts = _mm256_add_pd (parts, _mm256_mul_pd (v, v));
        }

        void addScaledSquares (const float* p, const float* g) noexcept
        {
            const __m256d t = _mm256_mul_pd (widen (g), widen (p));
            parts = _mm256_add_pd (parts, _mm256_mul_pd (t, t));
        }

        void addScaledSquares (const float* p, double gain) noexcept
        {
            const __m256d t = _mm256_mul_pd (_mm256_set1_pd (gain), widen (p));
            parts = _mm256_add_pd (parts, _mm256_mul_pd (t, t));
        }

        double first() const noexcept { return _mm256_cvtsd_f64 (parts); }

        double total (double firstPart) const noexcept
        {
            alignas (32) double a[4];
            _mm256_store_pd (a, parts);
            return (firstPart + a[1]) + (a[2] + a[3]);
        }
    };
} // namespace
} // namespace sorvane::engine
