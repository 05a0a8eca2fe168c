#pragma once

// The body of RealFft, written once for any lane width: RealFft.cpp runs it
// four lanes wide (SSE2, or the portable lane-by-lane code) and
// RealFftWide.cpp eight lanes wide (AVX2). Private to those two files.
//
// Everything here that compiles to code sits in an anonymous namespace, so
// each file builds its own copy for its own instruction set: a copy compiled
// for AVX2 must never be the one the linker picks for code that runs on a
// processor without it. Shared are only plain data (the tables, the buffer
// pointers) and the wide kernel's two entry points.
//
// Every output value comes from the same single-precision operations in the
// same order whatever the width: a wider vector only runs more of the same
// transforms side by side, so all kernels give the same numbers to the bit.

#include "engine/RealFft.h"

// The sixteen-point stage is large enough that GCC keeps it out of line, and
// then its thirty-two vectors go to memory and back: inlined, the eight-lane
// transforms take about a fifth less time. The arithmetic is the same.
#if defined(__GNUC__) || defined(__clang__)
 #define SORVANE_REALFFT_INLINE __attribute__ ((always_inline)) inline
#else
 #define SORVANE_REALFFT_INLINE inline
#endif

namespace sorvane::engine::realfft
{
constexpr int points = RealFft::Work::points; // the complex transform's length, 128

/** The constants of a kernel width lanes wide, each spread over the lanes (or
    one value per lane). Plain data: RealFft.cpp fills the tables of both
    widths from the same single-precision values. */
template <int width>
struct Tables
{
    // W128^(n2 k1) for n2 = width g + lane: [g][k1][re, im][lane].
    float between[16 / width][8][2][width];
    // W16^e, e = 0..9: [e][re, im][lane].
    float sixteenth[10][2][width];
    // The real split, per bin k: (cos, -sin) of 2 pi k / 256, halved.
    float splitRe[points], splitIm[points];
    // Its inverse: (cos, sin) of 2 pi k / 256.
    float joinRe[points], joinIm[points];
    float half[width], rootHalf[width], minusRootHalf[width], minusOne[width];
};

/** RealFft::Work as plain pointers. */
struct Buffers
{
    float* columns; // sixteen complex vectors per group of lanes: 256 floats
    float* re;      // the 128 complex values and one past the end
    float* im;
    float* resultRe;
    float* resultIm;
};

/** The eight-lane kernel (RealFftWide.cpp, compiled for AVX2): call only
    where cpuHasAvx2() says yes. */
void forwardWide (const float* time, float* spectrum, const Buffers& work, const Tables<8>& t) noexcept;
void inverseWide (const float* spectrum, float* time, const Buffers& work, const Tables<8>& t) noexcept;

namespace
{
    template <typename L>
    struct Complex
    {
        L re, im;

        friend Complex operator+ (Complex a, Complex b) noexcept { return { a.re + b.re, a.im + b.im }; }
        friend Complex operator- (Complex a, Complex b) noexcept { return { a.re - b.re, a.im - b.im }; }
        /** Times the constant w (re, im spread over the lanes at w[0 .. width - 1], w[width .. 2 width - 1]). */
        Complex times (const float* w) const noexcept
        {
            const L wr = L::load (w), wi = L::load (w + L::width);
            return { re * wr - im * wi, re * wi + im * wr };
        }
    };

    /** x - i y and x + i y. */
    template <typename L>
    inline Complex<L> minusI (Complex<L> x, Complex<L> y) noexcept
    {
        return { x.re + y.im, x.im - y.re };
    }
    template <typename L>
    inline Complex<L> plusI (Complex<L> x, Complex<L> y) noexcept
    {
        return { x.re - y.im, x.im + y.re };
    }

    /** Four-point transform in place, natural order. */
    template <typename L>
    inline void dft4 (Complex<L>& p0, Complex<L>& p1, Complex<L>& p2, Complex<L>& p3) noexcept
    {
        const auto s0 = p0 + p2, d0 = p0 - p2, s1 = p1 + p3, d1 = p1 - p3;
        p0 = s0 + s1;
        p2 = s0 - s1;
        p1 = minusI (d0, d1);
        p3 = plusI (d0, d1);
    }

    /** Eight-point transform in place: two four-point halves joined by W8^k. */
    template <typename L>
    inline void dft8 (Complex<L>* a, const Tables<L::width>& t) noexcept
    {
        auto e0 = a[0], e1 = a[2], e2 = a[4], e3 = a[6];
        auto o0 = a[1], o1 = a[3], o2 = a[5], o3 = a[7];
        dft4 (e0, e1, e2, e3);
        dft4 (o0, o1, o2, o3);
        const L r = L::load (t.rootHalf);
        // W8 o1 = (v, u) and W8^3 o3 = (u', -v') with u = (im - re) r, v = (re + im) r.
        const Complex<L> w1 { (o1.re + o1.im) * r, (o1.im - o1.re) * r };
        const L u3 = (o3.im - o3.re) * r, v3 = (o3.re + o3.im) * r;
        a[0] = e0 + o0;
        a[4] = e0 - o0;
        a[1] = e1 + w1;
        a[5] = e1 - w1;
        a[2] = minusI (e2, o2);
        a[6] = plusI (e2, o2);
        a[3] = { e3.re + u3, e3.im - v3 };
        a[7] = { e3.re - u3, e3.im + v3 };
    }

    /** Sixteen-point transform, natural order in and out: four by four
        (four-point transforms over b[4 m1 + m2], twiddles W16^(m2 j1), four-point
        transforms over m2 giving out[j1 + 4 j2]). */
    template <typename L>
    SORVANE_REALFFT_INLINE void dft16 (const Complex<L>* b, Complex<L>* out, const Tables<L::width>& t) noexcept
    {
        Complex<L> d[4][4];
        for (int m2 = 0; m2 < 4; ++m2)
        {
            d[m2][0] = b[m2];
            d[m2][1] = b[4 + m2];
            d[m2][2] = b[8 + m2];
            d[m2][3] = b[12 + m2];
            dft4 (d[m2][0], d[m2][1], d[m2][2], d[m2][3]);
        }
        const L r = L::load (t.rootHalf), minusR = L::load (t.minusRootHalf);
        auto timesW8 = [r] (Complex<L> x) { return Complex<L> { (x.re + x.im) * r, (x.im - x.re) * r }; };
        auto timesW8Cubed = [r, minusR] (Complex<L> x) { return Complex<L> { (x.im - x.re) * r, (x.re + x.im) * minusR }; };
        d[1][1] = d[1][1].times (t.sixteenth[1][0]);
        d[1][2] = timesW8 (d[1][2]);
        d[1][3] = d[1][3].times (t.sixteenth[3][0]);
        d[2][1] = timesW8 (d[2][1]);
        d[2][2] = { d[2][2].im, d[2][2].re * L::load (t.minusOne) }; // times -i
        d[2][3] = timesW8Cubed (d[2][3]);
        d[3][1] = d[3][1].times (t.sixteenth[3][0]);
        d[3][2] = timesW8Cubed (d[3][2]);
        d[3][3] = d[3][3].times (t.sixteenth[9][0]);
        for (int j1 = 0; j1 < 4; ++j1)
        {
            Complex<L> p0 = d[0][j1], p1 = d[1][j1], p2 = d[2][j1], p3 = d[3][j1];
            dft4 (p0, p1, p2, p3);
            out[j1] = p0;
            out[j1 + 4] = p1;
            out[j1 + 8] = p2;
            out[j1 + 12] = p3;
        }
    }

    /** The 128-point complex transform, un-normalised: Z[k] = sum z[n] W128^(nk).
        load (base, value) fetches z[base .. base + width - 1]; the result goes
        to outRe / outIm [0..127] in natural order. With n = 16 n1 + n2 and
        k = k1 + 8 k2: eight-point transforms over n1 (width n2 in the lanes),
        twiddles W128^(n2 k1), transposes into columns, and sixteen-point
        transforms over n2 (width k1 in the lanes). Four lanes make four groups
        of n2 and two of k1; eight lanes two groups of n2 and one of k1. The
        input is all read before the output is written, so the two may share
        memory. */
    template <typename L, typename Load>
    void complexTransform (Load load, float* columns, float* outRe, float* outIm, const Tables<L::width>& t) noexcept
    {
        constexpr int width = L::width;
        constexpr int groupsOfN2 = 16 / width, groupsOfK1 = 8 / width;
        for (int g = 0; g < groupsOfN2; ++g)
        {
            Complex<L> a[8];
            for (int n1 = 0; n1 < 8; ++n1)
                load (16 * n1 + width * g, a[n1]);
            dft8 (a, t);
            for (int k1 = 1; k1 < 8; ++k1)
                a[k1] = a[k1].times (t.between[g][k1][0]);
            for (int h = 0; h < groupsOfK1; ++h)
            {
                L re[width], im[width];
                for (int i = 0; i < width; ++i)
                {
                    re[i] = a[width * h + i].re;
                    im[i] = a[width * h + i].im;
                }
                L::transpose (re);
                L::transpose (im);
                // Column n2 = width g + j of group h, its lanes the k1 = width h + lane.
                for (int j = 0; j < width; ++j)
                {
                    float* column = columns + ((h * 16 + width * g + j) * 2) * width;
                    re[j].store (column);
                    im[j].store (column + width);
                }
            }
        }
        for (int h = 0; h < groupsOfK1; ++h)
        {
            Complex<L> b[16], x[16];
            for (int n2 = 0; n2 < 16; ++n2)
            {
                const float* column = columns + ((h * 16 + n2) * 2) * width;
                b[n2] = { L::load (column), L::load (column + width) };
            }
            dft16 (b, x, t);
            for (int k2 = 0; k2 < 16; ++k2)
            {
                x[k2].re.store (outRe + 8 * k2 + width * h);
                x[k2].im.store (outIm + 8 * k2 + width * h);
            }
        }
    }

    template <typename L>
    void forwardWith (const float* time, float* spectrum, Buffers w, const Tables<L::width>& t) noexcept
    {
        constexpr int width = L::width;
        // z[n] = x[2n] + i x[2n + 1]: the samples' own pairs.
        auto fromPairs = [time] (int base, Complex<L>& z) { L::deinterleave (time + 2 * base, z.re, z.im); };
        complexTransform<L> (fromPairs, w.columns, w.re, w.im, t);
        w.re[points] = w.re[0];
        w.im[points] = w.im[0];

        // X[k] = (F - i W256^k G) / 2, F = Z[k] + conj Z[128 - k], G = Z[k] - conj Z[128 - k].
        const L half = L::load (t.half);
        for (int k = 0; k < points; k += width)
        {
            const L a = L::load (w.re + k), b = L::load (w.im + k);
            const L c = L::loadReversed (w.re + points - k), d = L::loadReversed (w.im + points - k);
            const L fRe = a + c, fIm = b - d, gRe = a - c, gIm = b + d;
            const L hRe = L::load (t.splitRe + k), hIm = L::load (t.splitIm + k);
            const L xRe = half * fRe + hRe * gIm + hIm * gRe;
            const L xIm = half * fIm - hRe * gRe + hIm * gIm;
            L::interleave (xRe, xIm, spectrum + 2 * k);
        }
        spectrum[1] = 0.0f;
        spectrum[2 * points] = w.re[0] - w.im[0];
        spectrum[2 * points + 1] = 0.0f;
    }

    template <typename L>
    void inverseWith (const float* spectrum, float* time, Buffers w, const Tables<L::width>& t) noexcept
    {
        constexpr int width = L::width;
        // A real signal's spectrum is real at bins 0 and 128. Bin 0's zero is
        // set in the register: a float stored over a vector just stored would
        // hold up the vector load that reads it back.
        for (int k = 0; k < points; k += width)
        {
            L re, im;
            L::deinterleave (spectrum + 2 * k, re, im);
            re.store (w.re + k);
            (k == 0 ? L::firstLaneZeroed (im) : im).store (w.im + k);
        }
        w.re[points] = spectrum[2 * points];
        w.im[points] = 0.0f;

        // 2 Z[k] = F + i W256^-k G, with F and G as in the forward split.
        for (int k = 0; k < points; k += width)
        {
            const L a = L::load (w.re + k), b = L::load (w.im + k);
            const L c = L::loadReversed (w.re + points - k), d = L::loadReversed (w.im + points - k);
            const L fRe = a + c, fIm = b - d, gRe = a - c, gIm = b + d;
            const L cRe = L::load (t.joinRe + k), cIm = L::load (t.joinIm + k);
            (fRe - cRe * gIm - cIm * gRe).store (w.resultRe + k);
            (fIm + cRe * gRe - cIm * gIm).store (w.resultIm + k);
        }

        // The inverse as the forward transform with real and imaginary parts
        // swapped on the way in and out.
        const float* zRe = w.resultRe;
        const float* zIm = w.resultIm;
        auto swapped = [zRe, zIm] (int base, Complex<L>& z) { z = { L::load (zIm + base), L::load (zRe + base) }; };
        complexTransform<L> (swapped, w.columns, w.im, w.re, t);
        for (int n = 0; n < points; n += width)
            L::interleave (L::load (w.re + n), L::load (w.im + n), time + 2 * n);
    }
} // namespace
} // namespace sorvane::engine::realfft

#undef SORVANE_REALFFT_INLINE
