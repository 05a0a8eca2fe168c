/*
 * Builds the constant tables, defines the two four-lane types the shared kernel templates run on,
 * and dispatches each transform to the kernel an instance chose at construction. The four- and
 * eight-lane tables live in one function-local static, built by the first call to tables(); the
 * constructor makes that call, so later transforms only read it. Construction turns a request for
 * wide into vector when canRun refuses it. forward and inverseUnscaled then hand the instance's
 * own time, spectrum and work buffers, as plain pointers, to forwardWith, inverseWith or the wide
 * entry points.
 */
#include "RealFft.h"

#include "CpuFeatures.h"
#include "RealFftKernels.h"

#include <cmath>

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

// RealFftWide.cpp is compiled for AVX2 on x86 with GCC or Clang, the
// processors and compilers cpuHasAvx2() can ask.
#if SORVANE_WIDE_KERNELS
 #define SORVANE_REALFFT_WIDE 1
#else
 // When this is 0, canRun refuses wide, so no instance ever holds Kernel::wide and the switches
 // below need no wide case.
 #define SORVANE_REALFFT_WIDE 0
#endif

namespace sorvane::engine
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    using realfft::points;

    /** Four floats worked on lane by lane: the portable kernel. */
    struct PortableLanes
    {
        // Must match the width of the Tables the templates are given: tables().four here.
        static constexpr int width = 4;
        float v[4];

        // Reads p[0..3] with no alignment requirement, as the SSE2 type does with unaligned loads.
        static PortableLanes load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
        void store (float* p) const noexcept
        {
            for (int j = 0; j < 4; ++j)
                p[j] = v[j];
        }
        friend PortableLanes operator+ (PortableLanes a, PortableLanes b) noexcept
        {
            return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } };
        }
        friend PortableLanes operator- (PortableLanes a, PortableLanes b) noexcept
        {
            return { { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] } };
        }
        friend PortableLanes operator* (PortableLanes a, PortableLanes b) noexcept
        {
            return { { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] } };
        }
        // The inverse uses this to clear bin 0's imaginary part while it is still in a register.
        static PortableLanes firstLaneZeroed (PortableLanes a) noexcept { return { { 0.0f, a.v[1], a.v[2], a.v[3] } }; }
        /** last[0], last[-1], last[-2], last[-3]. */
        static PortableLanes loadReversed (const float* last) noexcept { return { { last[0], last[-1], last[-2], last[-3] } }; }
        // Swaps each element above the diagonal with its mirror, for example rows[0].v[2] with
        // rows[2].v[0]. Starting j at i + 1 visits each pair once; visiting it twice would swap it
        // back.
        static void transpose (PortableLanes (&rows)[4]) noexcept
        {
            for (int i = 0; i < 4; ++i)
                for (int j = i + 1; j < 4; ++j)
                {
                    const float above = rows[i].v[j];
                    rows[i].v[j] = rows[j].v[i];
                    rows[j].v[i] = above;
                }
        }
        /** p[0..7] as four pairs: the first of each pair to even, the second to odd. */
        static void deinterleave (const float* p, PortableLanes& even, PortableLanes& odd) noexcept
        {
            even = { { p[0], p[2], p[4], p[6] } };
            odd = { { p[1], p[3], p[5], p[7] } };
        }
        static void interleave (PortableLanes even, PortableLanes odd, float* p) noexcept
        {
            for (int j = 0; j < 4; ++j)
            {
                p[2 * j] = even.v[j];
                p[2 * j + 1] = odd.v[j];
            }
        }
    };

#if defined(__SSE2__)
    /** The same operations on SSE2 registers. */
    struct VectorLanes
    {
        static constexpr int width = 4;
        __m128 v;

        static VectorLanes load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
        void store (float* p) const noexcept { _mm_storeu_ps (p, v); }
        friend VectorLanes operator+ (VectorLanes a, VectorLanes b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
        friend VectorLanes operator- (VectorLanes a, VectorLanes b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
        friend VectorLanes operator* (VectorLanes a, VectorLanes b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
        // _mm_move_ss takes lane 0 from the zero vector and lanes 1 to 3 from a.
        static VectorLanes firstLaneZeroed (VectorLanes a) noexcept { return { _mm_move_ss (a.v, _mm_setzero_ps()) }; }
        static VectorLanes loadReversed (const float* last) noexcept
        {
            // Reads last[-3..0], so last - 3 must be readable; the shuffle then reverses the
            // lanes, and lane 0 takes a[3], which is last[0].
            const __m128 a = _mm_loadu_ps (last - 3);
            return { _mm_shuffle_ps (a, a, _MM_SHUFFLE (0, 1, 2, 3)) };
        }
        static void transpose (VectorLanes (&rows)[4]) noexcept
        {
            _MM_TRANSPOSE4_PS (rows[0].v, rows[1].v, rows[2].v, rows[3].v);
        }
        static void deinterleave (const float* p, VectorLanes& even, VectorLanes& odd) noexcept
        {
            const __m128 lo = _mm_loadu_ps (p), hi = _mm_loadu_ps (p + 4);
            // Selector (2, 0, 2, 0) picks lo[0], lo[2], hi[0], hi[2], which are p[0], p[2], p[4],
            // p[6]; (3, 1, 3, 1) picks the odd ones.
            even.v = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));
            odd.v = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
        }
        static void interleave (VectorLanes even, VectorLanes odd, float* p) noexcept
        {
            // unpacklo gives even0, odd0, even1, odd1, and unpackhi the last two pairs.
            _mm_storeu_ps (p, _mm_unpacklo_ps (even.v, odd.v));
            _mm_storeu_ps (p + 4, _mm_unpackhi_ps (even.v, odd.v));
        }
    };
#else
    using VectorLanes = PortableLanes;
#endif

    /** The constants of both widths. Each value is worked out once, in
        single precision from double-precision cosines and sines, and laid out
        for either width, so the four- and eight-lane kernels multiply by the
        very same numbers. */
    struct AllTables
    {
        realfft::Tables<4> four;
        realfft::Tables<8> eight;

        AllTables() noexcept
        {
            for (int n2 = 0; n2 < 16; ++n2)
                for (int k1 = 0; k1 < 8; ++k1)
                {
                    // W128^(n2 k1) for n2 0..15 and k1 0..7. For example, n2 = 9 goes to group 2,
                    // lane 1 at width four and to group 1, lane 1 at width eight, with the same
                    // rounded float.
                    const double angle = 2.0 * pi * n2 * k1 / points;
                    const float re = (float) std::cos (angle), im = (float) -std::sin (angle);
                    setBetween (four, n2, k1, re, im);
                    setBetween (eight, n2, k1, re, im);
                }
            // Ten powers cover the exponents dft16 needs, the largest being 9 (3 times 3).
            for (int e = 0; e < 10; ++e)
            {
                const float re = (float) std::cos (2.0 * pi * e / 16), im = (float) -std::sin (2.0 * pi * e / 16);
                spread (four.sixteenth[e][0], re);
                spread (four.sixteenth[e][1], im);
                spread (eight.sixteenth[e][0], re);
                spread (eight.sixteenth[e][1], im);
            }
            for (int k = 0; k < points; ++k)
            {
                const double angle = 2.0 * pi * k / RealFft::size;
                // The split constants carry the factor 1/2 of X[k] = (F - i W G) / 2; the join
                // constants below do not, because the inverse forms 2 Z[k].
                four.splitRe[k] = eight.splitRe[k] = (float) (0.5 * std::cos (angle));
                four.splitIm[k] = eight.splitIm[k] = (float) (-0.5 * std::sin (angle));
                four.joinRe[k] = eight.joinRe[k] = (float) std::cos (angle);
                four.joinIm[k] = eight.joinIm[k] = (float) std::sin (angle);
            }
            // Rounded once from the double square root, so every width multiplies by the same
            // float.
            const float rootHalf = (float) std::sqrt (0.5);
            const float minusRootHalf = (float) -std::sqrt (0.5);
            spreadEach (four, rootHalf, minusRootHalf);
            spreadEach (eight, rootHalf, minusRootHalf);
        }

    private:
        template <int width>
        static void spread (float (&lanes)[width], float value) noexcept
        {
            for (int j = 0; j < width; ++j)
                lanes[j] = value;
        }

        template <int width>
        static void setBetween (realfft::Tables<width>& t, int n2, int k1, float re, float im) noexcept
        {
            // n2 / width picks the group and n2 % width the lane within it.
            t.between[n2 / width][k1][0][n2 % width] = re;
            t.between[n2 / width][k1][1][n2 % width] = im;
        }

        template <int width>
        static void spreadEach (realfft::Tables<width>& t, float rootHalf, float minusRootHalf) noexcept
        {
            spread (t.half, 0.5f);
            spread (t.rootHalf, rootHalf);
            spread (t.minusRootHalf, minusRootHalf);
            spread (t.minusOne, -1.0f);
        }
    };

    const AllTables& tables() noexcept
    {
        // A function-local static is initialised once, even when several threads make the first
        // call together.
        static const AllTables shared;
        return shared;
    }

    realfft::Buffers buffersOf (RealFft::Work& w) noexcept
    {
        // Pointers into this instance's own work, so instances share only the read-only tables.
        return { w.columns.data(), w.re.data(), w.im.data(), w.resultRe.data(), w.resultIm.data() };
    }

    bool canRun (RealFft::Kernel kernel) noexcept
    {
#if SORVANE_REALFFT_WIDE
        // Portable and vector always pass; wide needs both the wide build and a processor with
        // AVX2.
        return kernel != RealFft::Kernel::wide || cpuHasAvx2();
#else
        return kernel != RealFft::Kernel::wide;
#endif
    }
} // namespace

RealFft::RealFft() noexcept
    : RealFft (fastestKernel())
{
}

// For example, Kernel::wide on a processor without AVX2 gives an instance running vector.
RealFft::RealFft (Kernel kernelToUse) noexcept
    : kernel (canRun (kernelToUse) ? kernelToUse : Kernel::vector)
{
    tables(); // built here, not in the first transform on the audio thread
}

RealFft::Kernel RealFft::fastestKernel() noexcept
{
    // Never returns portable, which remains for tests and comparison.
    return canRun (Kernel::wide) ? Kernel::wide : Kernel::vector;
}

void RealFft::forward() noexcept
{
    // Rebuilt on every call from the instance's arrays; this only gathers pointers and copies no
    // data.
    const auto w = buffersOf (work);
    switch (kernel)
    {
        case Kernel::portable:
            realfft::forwardWith<PortableLanes> (timeData.data(), spectrumData.data(), w, tables().four);
            return;
#if SORVANE_REALFFT_WIDE
        case Kernel::wide:
            realfft::forwardWide (timeData.data(), spectrumData.data(), w, tables().eight);
            return;
#endif
        // Serves vector and, when the wide code is not built, any other value.
        default:
            realfft::forwardWith<VectorLanes> (timeData.data(), spectrumData.data(), w, tables().four);
            return;
    }
}

void RealFft::inverseUnscaled() noexcept
{
    const auto w = buffersOf (work);
    switch (kernel)
    {
        case Kernel::portable:
            realfft::inverseWith<PortableLanes> (spectrumData.data(), timeData.data(), w, tables().four);
            return;
#if SORVANE_REALFFT_WIDE
        case Kernel::wide:
            realfft::inverseWide (spectrumData.data(), timeData.data(), w, tables().eight);
            return;
#endif
        // As in forward: vector, and wide when the wide code is not built.
        default:
            realfft::inverseWith<VectorLanes> (spectrumData.data(), timeData.data(), w, tables().four);
            return;
    }
}

} // namespace sorvane::engine
