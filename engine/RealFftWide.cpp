// RealFft's eight-lane kernel: the transforms of RealFftKernels.h eight side
// by side in AVX2 registers. This file alone is compiled with -mavx2 (and
// -ffp-contract=off: without FMA nothing may fuse a multiply into an add, or
// the numbers would differ from the SSE2 kernel's); RealFft calls it only
// where cpuHasAvx2() says yes. All its code has internal linkage but the two
// entry points, and it calls no out-of-line function of a shared header, so
// none of its AVX2 code can stand in for code that runs without AVX2.

#include "RealFftKernels.h"

#if SORVANE_WIDE_KERNELS
 #if ! defined(__AVX2__)
  #error "RealFftWide.cpp is to be compiled with -mavx2 (engine/CMakeLists.txt)"
 #endif

 #include <immintrin.h>

namespace sorvane::engine::realfft
{
namespace
{
    /** Eight floats in an AVX2 register: the same lane operations as the
        four-lane kernels, twice as many at a time. */
    struct WideLanes
    {
        static constexpr int width = 8;
        __m256 v;

        static WideLanes load (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }
        void store (float* p) const noexcept { _mm256_storeu_ps (p, v); }
        friend WideLanes operator+ (WideLanes a, WideLanes b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
        friend WideLanes operator- (WideLanes a, WideLanes b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
        friend WideLanes operator* (WideLanes a, WideLanes b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
        static WideLanes firstLaneZeroed (WideLanes a) noexcept { return { _mm256_blend_ps (a.v, _mm256_setzero_ps(), 0x01) }; }
        /** last[0], last[-1] .. last[-7]. Read as last[-8 .. -1] and last[0] alone: the
            split reads the eight floats before a multiple of eight, as the
            transform stored them, so each load comes whole from one store. */
        static WideLanes loadReversed (const float* last) noexcept
        {
            const __m256 before = _mm256_loadu_ps (last - 8), first = _mm256_broadcast_ss (last);
            const __m256 rotated = _mm256_blend_ps (before, first, 0x01); // last[0], last[-7] .. last[-1]
            return { _mm256_permutevar8x32_ps (rotated, _mm256_setr_epi32 (0, 7, 6, 5, 4, 3, 2, 1)) };
        }
        static void transpose (WideLanes (&rows)[8]) noexcept
        {
            // Pairs, then quads within each 128-bit half, then the halves.
            __m256 pairs[8], quads[8];
            for (int i = 0; i < 8; i += 2)
            {
                pairs[i] = _mm256_unpacklo_ps (rows[i].v, rows[i + 1].v);
                pairs[i + 1] = _mm256_unpackhi_ps (rows[i].v, rows[i + 1].v);
            }
            for (int i = 0; i < 8; i += 4)
            {
                quads[i] = _mm256_shuffle_ps (pairs[i], pairs[i + 2], _MM_SHUFFLE (1, 0, 1, 0));
                quads[i + 1] = _mm256_shuffle_ps (pairs[i], pairs[i + 2], _MM_SHUFFLE (3, 2, 3, 2));
                quads[i + 2] = _mm256_shuffle_ps (pairs[i + 1], pairs[i + 3], _MM_SHUFFLE (1, 0, 1, 0));
                quads[i + 3] = _mm256_shuffle_ps (pairs[i + 1], pairs[i + 3], _MM_SHUFFLE (3, 2, 3, 2));
            }
            for (int j = 0; j < 4; ++j)
            {
                rows[j].v = _mm256_permute2f128_ps (quads[j], quads[j + 4], 0x20);
                rows[j + 4].v = _mm256_permute2f128_ps (quads[j], quads[j + 4], 0x31);
            }
        }
        /** p[0..15] as eight pairs: the first of each pair to even, the second to odd. */
        static void deinterleave (const float* p, WideLanes& even, WideLanes& odd) noexcept
        {
            const __m256 lo = _mm256_loadu_ps (p), hi = _mm256_loadu_ps (p + 8);
            // Within each 128-bit half: p0 p2 p8 p10 | p4 p6 p12 p14; then the middle 64-bit pairs swap.
            const __m256 evenHalves = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));
            const __m256 oddHalves = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
            even.v = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (evenHalves), _MM_SHUFFLE (3, 1, 2, 0)));
            odd.v = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (oddHalves), _MM_SHUFFLE (3, 1, 2, 0)));
        }
        static void interleave (WideLanes even, WideLanes odd, float* p) noexcept
        {
            const __m256 lo = _mm256_unpacklo_ps (even.v, odd.v); // pairs 0, 1 | 4, 5
            const __m256 hi = _mm256_unpackhi_ps (even.v, odd.v); // pairs 2, 3 | 6, 7
            _mm256_storeu_ps (p, _mm256_permute2f128_ps (lo, hi, 0x20));
            _mm256_storeu_ps (p + 8, _mm256_permute2f128_ps (lo, hi, 0x31));
        }
    };
} // namespace

void forwardWide (const float* time, float* spectrum, const Buffers& work, const Tables<8>& t) noexcept
{
    forwardWith<WideLanes> (time, spectrum, work, t);
}

void inverseWide (const float* spectrum, float* time, const Buffers& work, const Tables<8>& t) noexcept
{
    inverseWith<WideLanes> (spectrum, time, work, t);
}

} // namespace sorvane::engine::realfft
#endif
