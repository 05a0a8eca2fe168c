#include "RealFft.h"

#include <cmath>

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

namespace sorvane::engine
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int points = RealFft::Work::points; // the complex transform's length, 128

    /** Four floats worked on lane by lane: the portable kernel. */
    struct PortableLanes
    {
        float v[4];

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
        static PortableLanes reversed (PortableLanes a) noexcept { return { { a.v[3], a.v[2], a.v[1], a.v[0] } }; }
        static void transpose (PortableLanes& a, PortableLanes& b, PortableLanes& c, PortableLanes& d) noexcept
        {
            const PortableLanes rows[4] = { a, b, c, d };
            PortableLanes* columns[4] = { &a, &b, &c, &d };
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    columns[j]->v[i] = rows[i].v[j];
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
        __m128 v;

        static VectorLanes load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
        void store (float* p) const noexcept { _mm_storeu_ps (p, v); }
        friend VectorLanes operator+ (VectorLanes a, VectorLanes b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
        friend VectorLanes operator- (VectorLanes a, VectorLanes b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
        friend VectorLanes operator* (VectorLanes a, VectorLanes b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
        static VectorLanes reversed (VectorLanes a) noexcept { return { _mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (0, 1, 2, 3)) }; }
        static void transpose (VectorLanes& a, VectorLanes& b, VectorLanes& c, VectorLanes& d) noexcept
        {
            _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v);
        }
        static void deinterleave (const float* p, VectorLanes& even, VectorLanes& odd) noexcept
        {
            const __m128 lo = _mm_loadu_ps (p), hi = _mm_loadu_ps (p + 4);
            even.v = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));
            odd.v = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
        }
        static void interleave (VectorLanes even, VectorLanes odd, float* p) noexcept
        {
            _mm_storeu_ps (p, _mm_unpacklo_ps (even.v, odd.v));
            _mm_storeu_ps (p + 4, _mm_unpackhi_ps (even.v, odd.v));
        }
    };
#else
    using VectorLanes = PortableLanes;
#endif

    /** Constants, each spread over four lanes (or one value per lane), in
        single precision from double-precision cosines and sines. */
    struct Tables
    {
        // W128^(n2 k1) for n2 = 4g + lane: [g][k1][re, im][lane].
        float between[4][8][2][4];
        // W16^e, e = 0..9: [e][re, im][lane].
        float sixteenth[10][2][4];
        // The real split, bins k = 4q + lane: (cos, -sin) of 2 pi k / 256, halved.
        float splitRe[points], splitIm[points];
        // Its inverse: (cos, sin) of 2 pi k / 256.
        float joinRe[points], joinIm[points];
        float half[4], rootHalf[4], minusRootHalf[4], minusOne[4];

        Tables() noexcept
        {
            auto spread = [] (float* lanes, double value) {
                for (int j = 0; j < 4; ++j)
                    lanes[j] = (float) value;
            };
            for (int g = 0; g < 4; ++g)
                for (int k1 = 0; k1 < 8; ++k1)
                    for (int lane = 0; lane < 4; ++lane)
                    {
                        const double angle = 2.0 * pi * (4 * g + lane) * k1 / points;
                        between[g][k1][0][lane] = (float) std::cos (angle);
                        between[g][k1][1][lane] = (float) -std::sin (angle);
                    }
            for (int e = 0; e < 10; ++e)
            {
                spread (sixteenth[e][0], std::cos (2.0 * pi * e / 16));
                spread (sixteenth[e][1], -std::sin (2.0 * pi * e / 16));
            }
            for (int k = 0; k < points; ++k)
            {
                const double angle = 2.0 * pi * k / RealFft::size;
                splitRe[k] = (float) (0.5 * std::cos (angle));
                splitIm[k] = (float) (-0.5 * std::sin (angle));
                joinRe[k] = (float) std::cos (angle);
                joinIm[k] = (float) std::sin (angle);
            }
            spread (half, 0.5);
            spread (rootHalf, std::sqrt (0.5));
            spread (minusRootHalf, -std::sqrt (0.5));
            spread (minusOne, -1.0);
        }
    };

    const Tables& tables() noexcept
    {
        static const Tables shared;
        return shared;
    }

    template <typename L>
    struct Complex
    {
        L re, im;

        friend Complex operator+ (Complex a, Complex b) noexcept { return { a.re + b.re, a.im + b.im }; }
        friend Complex operator- (Complex a, Complex b) noexcept { return { a.re - b.re, a.im - b.im }; }
        /** Times the constant w (re, im spread over the lanes at w[0..3], w[4..7]). */
        Complex times (const float* w) const noexcept
        {
            const L wr = L::load (w), wi = L::load (w + 4);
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
    inline void dft8 (Complex<L>* a, const Tables& t) noexcept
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
    inline void dft16 (const Complex<L>* b, Complex<L>* out, const Tables& t) noexcept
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
        load (base, value) fetches z[base .. base + 3]; the result goes to
        outRe / outIm [0..127] in natural order. With n = 16 n1 + n2 and
        k = k1 + 8 k2: eight-point transforms over n1 (four n2 in the lanes),
        twiddles W128^(n2 k1), a transpose into columns, and sixteen-point
        transforms over n2 (four k1 in the lanes). The input is all read before
        the output is written, so the two may share memory. */
    template <typename L, typename Load>
    void complexTransform (Load load, float* columns, float* outRe, float* outIm, const Tables& t) noexcept
    {
        for (int g = 0; g < 4; ++g)
        {
            Complex<L> a[8];
            for (int n1 = 0; n1 < 8; ++n1)
                load (16 * n1 + 4 * g, a[n1]);
            dft8 (a, t);
            for (int k1 = 1; k1 < 8; ++k1)
                a[k1] = a[k1].times (t.between[g][k1][0]);
            for (int h = 0; h < 2; ++h)
            {
                Complex<L> r0 = a[4 * h], r1 = a[4 * h + 1], r2 = a[4 * h + 2], r3 = a[4 * h + 3];
                L::transpose (r0.re, r1.re, r2.re, r3.re);
                L::transpose (r0.im, r1.im, r2.im, r3.im);
                // Column n2 = 4g + j of group h, its lanes the four k1 = 4h + lane.
                const Complex<L> rows[4] = { r0, r1, r2, r3 };
                for (int j = 0; j < 4; ++j)
                {
                    float* column = columns + ((h * 16 + 4 * g + j) * 2) * 4;
                    rows[j].re.store (column);
                    rows[j].im.store (column + 4);
                }
            }
        }
        for (int h = 0; h < 2; ++h)
        {
            Complex<L> b[16], x[16];
            for (int n2 = 0; n2 < 16; ++n2)
            {
                const float* column = columns + ((h * 16 + n2) * 2) * 4;
                b[n2] = { L::load (column), L::load (column + 4) };
            }
            dft16 (b, x, t);
            for (int k2 = 0; k2 < 16; ++k2)
            {
                x[k2].re.store (outRe + 8 * k2 + 4 * h);
                x[k2].im.store (outIm + 8 * k2 + 4 * h);
            }
        }
    }

    template <typename L>
    void forwardWith (const float* time, float* spectrum, RealFft::Work& w) noexcept
    {
        const auto& t = tables();
        // z[n] = x[2n] + i x[2n + 1]: the samples' own pairs.
        auto fromPairs = [time] (int base, Complex<L>& z) { L::deinterleave (time + 2 * base, z.re, z.im); };
        complexTransform<L> (fromPairs, w.columns.data(), w.re.data(), w.im.data(), t);
        w.re[points] = w.re[0];
        w.im[points] = w.im[0];

        // X[k] = (F - i W256^k G) / 2, F = Z[k] + conj Z[128 - k], G = Z[k] - conj Z[128 - k].
        const L half = L::load (t.half);
        for (int k = 0; k < points; k += 4)
        {
            const L a = L::load (w.re.data() + k), b = L::load (w.im.data() + k);
            const L c = L::reversed (L::load (w.re.data() + points - 3 - k)), d = L::reversed (L::load (w.im.data() + points - 3 - k));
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
    void inverseWith (const float* spectrum, float* time, RealFft::Work& w) noexcept
    {
        const auto& t = tables();
        for (int k = 0; k < points; k += 4)
        {
            L re, im;
            L::deinterleave (spectrum + 2 * k, re, im);
            re.store (w.re.data() + k);
            im.store (w.im.data() + k);
        }
        w.re[points] = spectrum[2 * points];
        w.im[0] = w.im[points] = 0.0f; // a real signal's spectrum is real there

        // 2 Z[k] = F + i W256^-k G, with F and G as in the forward split.
        for (int k = 0; k < points; k += 4)
        {
            const L a = L::load (w.re.data() + k), b = L::load (w.im.data() + k);
            const L c = L::reversed (L::load (w.re.data() + points - 3 - k)), d = L::reversed (L::load (w.im.data() + points - 3 - k));
            const L fRe = a + c, fIm = b - d, gRe = a - c, gIm = b + d;
            const L cRe = L::load (t.joinRe + k), cIm = L::load (t.joinIm + k);
            (fRe - cRe * gIm - cIm * gRe).store (w.resultRe.data() + k);
            (fIm + cRe * gRe - cIm * gIm).store (w.resultIm.data() + k);
        }

        // The inverse as the forward transform with real and imaginary parts
        // swapped on the way in and out.
        const float* zRe = w.resultRe.data();
        const float* zIm = w.resultIm.data();
        auto swapped = [zRe, zIm] (int base, Complex<L>& z) { z = { L::load (zIm + base), L::load (zRe + base) }; };
        complexTransform<L> (swapped, w.columns.data(), w.im.data(), w.re.data(), t);
        for (int n = 0; n < points; n += 4)
            L::interleave (L::load (w.re.data() + n), L::load (w.im.data() + n), time + 2 * n);
    }
} // namespace

RealFft::RealFft (Kernel kernelToUse) noexcept
    : kernel (kernelToUse)
{
    tables();
}

void RealFft::forward() noexcept
{
    if (kernel == Kernel::portable)
        forwardWith<PortableLanes> (timeData.data(), spectrumData.data(), work);
    else
        forwardWith<VectorLanes> (timeData.data(), spectrumData.data(), work);
}

void RealFft::inverseUnscaled() noexcept
{
    if (kernel == Kernel::portable)
        inverseWith<PortableLanes> (spectrumData.data(), timeData.data(), work);
    else
        inverseWith<VectorLanes> (spectrumData.data(), timeData.data(), work);
}

} // namespace sorvane::engine
