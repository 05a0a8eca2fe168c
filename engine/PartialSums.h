#pragma once

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

namespace sorvane::engine
{
/** A sum of many terms as four independent partial sums in double, so the
    additions overlap instead of waiting on each other (the order of a float
    sum of a few hundred terms changes its last bits only).

    The order is fixed, and every caller keeps to it: part j takes the terms
    4q + j of the whole quads, part 0 also the terms short of a quad at the end
    (first() + those terms, passed to total()), and the total is
    (p0 + p1) + (p2 + p3). With SSE2 the parts run as two lane pairs; without
    it as four doubles: each term meets the same partial sum either way, so the
    result is the same to the bit. Several sums can advance in one loop. */
struct PartialSums
{
#if defined(__SSE2__)
    __m128d a01 = _mm_setzero_pd(), a23 = _mm_setzero_pd();

    /** p[0] and p[1] as doubles. */
    static __m128d widen (const float* p) noexcept
    {
        return _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))));
    }

    /** Four terms p[0..3]. */
    void add (const float* p) noexcept
    {
        a01 = _mm_add_pd (a01, widen (p));
        a23 = _mm_add_pd (a23, widen (p + 2));
    }

    /** Four terms p[j] * w[j] (w: single-precision weights widened once, ahead). */
    void addProducts (const float* p, const double* w) noexcept
    {
        a01 = _mm_add_pd (a01, _mm_mul_pd (widen (p), _mm_loadu_pd (w)));
        a23 = _mm_add_pd (a23, _mm_mul_pd (widen (p + 2), _mm_loadu_pd (w + 2)));
    }

    /** Four terms p[j]^2. */
    void addSquares (const float* p) noexcept
    {
        const __m128d p01 = widen (p), p23 = widen (p + 2);
        a01 = _mm_add_pd (a01, _mm_mul_pd (p01, p01));
        a23 = _mm_add_pd (a23, _mm_mul_pd (p23, p23));
    }

    /** Four terms (g[j] * p[j])^2. */
    void addScaledSquares (const float* p, const float* g) noexcept
    {
        const __m128d t01 = _mm_mul_pd (widen (g), widen (p)), t23 = _mm_mul_pd (widen (g + 2), widen (p + 2));
        a01 = _mm_add_pd (a01, _mm_mul_pd (t01, t01));
        a23 = _mm_add_pd (a23, _mm_mul_pd (t23, t23));
    }

    /** Four terms (gain * p[j])^2. */
    void addScaledSquares (const float* p, double gain) noexcept
    {
        const __m128d g = _mm_set1_pd (gain);
        const __m128d t01 = _mm_mul_pd (g, widen (p)), t23 = _mm_mul_pd (g, widen (p + 2));
        a01 = _mm_add_pd (a01, _mm_mul_pd (t01, t01));
        a23 = _mm_add_pd (a23, _mm_mul_pd (t23, t23));
    }

    /** Part 0, to which the terms short of a quad are added. */
    double first() const noexcept { return _mm_cvtsd_f64 (a01); }

    /** The sum, with part 0 replaced by `firstPart` (first() plus the last terms). */
    double total (double firstPart) const noexcept
    {
        double a[4];
        _mm_storeu_pd (a, a01);
        _mm_storeu_pd (a + 2, a23);
        return (firstPart + a[1]) + (a[2] + a[3]);
    }
#else
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;

    void add (const float* p) noexcept
    {
        a0 += p[0];
        a1 += p[1];
        a2 += p[2];
        a3 += p[3];
    }

    void addProducts (const float* p, const double* w) noexcept
    {
        a0 += (double) p[0] * w[0];
        a1 += (double) p[1] * w[1];
        a2 += (double) p[2] * w[2];
        a3 += (double) p[3] * w[3];
    }

    void addSquares (const float* p) noexcept
    {
        a0 += (double) p[0] * p[0];
        a1 += (double) p[1] * p[1];
        a2 += (double) p[2] * p[2];
        a3 += (double) p[3] * p[3];
    }

    void addScaledSquares (const float* p, const float* g) noexcept
    {
        double t[4];
        for (int j = 0; j < 4; ++j)
            t[j] = (double) g[j] * p[j];
        a0 += t[0] * t[0];
        a1 += t[1] * t[1];
        a2 += t[2] * t[2];
        a3 += t[3] * t[3];
    }

    void addScaledSquares (const float* p, double gain) noexcept
    {
        double t[4];
        for (int j = 0; j < 4; ++j)
            t[j] = gain * p[j];
        a0 += t[0] * t[0];
        a1 += t[1] * t[1];
        a2 += t[2] * t[2];
        a3 += t[3] * t[3];
    }

    double first() const noexcept { return a0; }
    double total (double firstPart) const noexcept { return (firstPart + a1) + (a2 + a3); }
#endif
};

/** The terms p[k..last] (fewer than four) into part 0, and the total: for
    PartialSums and for any other form of it with first() and total(). */
template <typename Sums>
inline double sumTailOf (const Sums& sums, const float* p, int k, int last) noexcept
{
    double part0 = sums.first();
    for (; k <= last; ++k)
        part0 += p[k];
    return sums.total (part0);
}

/** The terms p[k] * w[k] for k..last (fewer than four) into part 0, and the total. */
template <typename Sums>
inline double productTailOf (const Sums& sums, const float* p, const double* w, int k, int last) noexcept
{
    double part0 = sums.first();
    for (; k <= last; ++k)
        part0 += (double) p[k] * w[k];
    return sums.total (part0);
}

/** p[first..last] (inclusive) summed in double, in the PartialSums order. */
template <typename Sums = PartialSums>
inline double sumRange (const float* p, int first, int last) noexcept
{
    Sums s;
    int k = first;
    for (; k + 3 <= last; k += 4)
        s.add (p + k);
    return sumTailOf (s, p, k, last);
}

/** The sum of p[k] * w[k] for k = first..last, in the PartialSums order. */
template <typename Sums = PartialSums>
inline double dotRange (const float* p, const double* w, int first, int last) noexcept
{
    Sums s;
    int k = first;
    for (; k + 3 <= last; k += 4)
        s.addProducts (p + k, w + k);
    return productTailOf (s, p, w, k, last);
}

} // namespace sorvane::engine
