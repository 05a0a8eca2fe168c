#pragma once

#include "engine/Silence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

namespace sorvane::engine
{
/** Coefficients of one Linkwitz-Riley corner, computed exactly as
    juce::dsp::LinkwitzRileyFilter computes them, for the crossover below,
    which runs the same state-variable sections inline. */
struct LinkwitzRileyCoefficients
{
    float g = 0.0f, r2 = 0.0f, h = 1.0f;

    void setCutoff (float cutoffHz, double sampleRate) noexcept
    {
        g = (float) std::tan (3.14159265358979323846 * cutoffHz / sampleRate);
        r2 = (float) std::sqrt (2.0);
        h = (float) (1.0 / (1.0 + r2 * g + g * g));
    }
};

/** The zero-latency Split path's three-band split, for two channels at once
    (lanes 0 and 1 of four-wide vectors are the left and right channels).

    The split is low = F5 (F1 (x)), band = F3 (F2 (x)), top = F4 (F2 (x)), with
    F1/F2 the low-pass/high-pass pair at the lower edge, F3/F4 the pair at the
    upper edge and F5 the upper edge's all-pass, and the output is
    low + g * band + top. A Linkwitz-Riley pair sums to the all-pass of its
    first section (LP4 + HP4 = AP2, for these bilinear filters too), so that is
    AP_hi (AP_lo (x)) + (g - 1) * band, and the unprocessed recombination
    low + band + top is the all-pass chain alone. The result equals the
    five-filter form to rounding.

    While nothing is cut (g = 1) only the all-pass chain runs, two sections
    packed into one vector step. When a cut begins, the band branch's state is
    rebuilt by running its filters from rest over the last 10 ms of input:
    with corners at 1 kHz and above, whatever came earlier has decayed by more
    than 300 dB, so the rebuilt state is the running state to rounding. */
struct StereoCrossover
{
    typedef float Vec __attribute__ ((vector_size (16)));
    typedef int Lanes __attribute__ ((vector_size (16))); // a comparison's all-ones or zero per lane

    /** Lanes 0-1 of a, then lanes 0-1 of b. */
    static Vec lowLanesOfBoth (Vec a, Vec b) noexcept { return Vec { a[0], a[1], b[0], b[1] }; }
    /** Lanes 2-3 of a in both halves. */
    static Vec highLanesDown (Vec a) noexcept { return Vec { a[2], a[3], a[2], a[3] }; }

    static constexpr int historyCapacity = 2048; // 10 ms up to 204.8 kHz

    struct Coefficients;

    /** One state-variable section, updated exactly as the framework's filter does. */
    struct Section
    {
        Vec s1 {}, s2 {};

        inline void run (Vec x, const Coefficients& c, Vec& yH, Vec& yB, Vec& yL) noexcept;
    };

    struct Coefficients
    {
        Vec g, k, h, r2; // k = r2 + g

        static Coefficients make (Vec g, Vec h, Vec r2) noexcept { return { g, r2 + g, h, r2 }; }

        static Coefficients of (const LinkwitzRileyCoefficients& c) noexcept
        {
            return make (Vec { c.g, c.g, c.g, c.g }, Vec { c.h, c.h, c.h, c.h }, Vec { c.r2, c.r2, c.r2, c.r2 });
        }

        /** Lanes 0-1 from a, lanes 2-3 from b. */
        static Coefficients pair (const LinkwitzRileyCoefficients& a, const LinkwitzRileyCoefficients& b) noexcept
        {
            return make (Vec { a.g, a.g, b.g, b.g }, Vec { a.h, a.h, b.h, b.h }, Vec { a.r2, a.r2, b.r2, b.r2 });
        }
    };

    // Lanes 0-1 of each section hold the left and right channel.
    Section lowEdge;     // first section at the lower edge: its all-pass, and F2's first half
    Section highAllPass; // the upper edge's all-pass, after the lower edge's
    Section lowHighPass; // band branch: F2's second section
    Section highEdge;    // band branch: first section at the upper edge
    Section highLowPass; // band branch: F3's second section
    bool bandRunning = false;

    std::array<float, historyCapacity> historyLeft {}, historyRight {};
    int historyWrite = 0, historyLength = 480;
    int zerosRemembered = historyCapacity; // the newest entries known to be +0 (all, at first)

    bool skipsSilence = true; // at rest on silence, nothing to run (tests turn it off to compare)

    void prepare (double sampleRate) noexcept
    {
        const bool skips = skipsSilence;
        *this = StereoCrossover {};
        historyLength = std::min (historyCapacity, (int) std::ceil (0.010 * sampleRate));
        skipsSilence = skips;
    }

    void reset() noexcept
    {
        const int length = historyLength;
        const bool skips = skipsSilence;
        *this = StereoCrossover {};
        historyLength = length;
        skipsSilence = skips;
    }

    /** left/right in place (right may be null); removed (may be null) gets (low + band + top) - x. */
    void process (float* left, float* right, int numSamples, const LinkwitzRileyCoefficients& lo,
                  const LinkwitzRileyCoefficients& hi, float g, float* removedLeft, float* removedRight) noexcept
    {
        const bool needBand = g != 1.0f;
        if (needBand && ! bandRunning)
            rebuildBand (lo, hi);
        else if (! needBand && bandRunning)
            restBand();
        bandRunning = needBand;

        remember (left, right, numSamples);
        zerosRemembered = 0; // as far as anyone knows
        const bool stereo = right != nullptr, removed = removedLeft != nullptr;

        // At rest on silence every section's state is zero and zeros come in:
        // every output, the recombination and so the removed part are zero.
        if (skipsSilence && isAtRest() && engine::isSilent (left, numSamples) && (! stereo || engine::isSilent (right, numSamples)))
        {
            if (removedLeft != nullptr)
                std::fill (removedLeft, removedLeft + numSamples, 0.0f);
            if (removedRight != nullptr && stereo)
                std::fill (removedRight, removedRight + numSamples, 0.0f);
            return;
        }

        if (bandRunning)
        {
            if (stereo && ! removed)
                processWithBand<true, false> (left, right, numSamples, lo, hi, g, removedLeft, removedRight);
            else
                processWithBand<false, true> (left, right, numSamples, lo, hi, g, removedLeft, removedRight);
        }
        else
        {
            if (stereo && ! removed)
                processAllPassOnly<true, false> (left, right, numSamples, lo, hi, removedLeft, removedRight);
            else
                processAllPassOnly<false, true> (left, right, numSamples, lo, hi, removedLeft, removedRight);
        }
        snapToZero();
    }

    /** Whether process with digital silence in would leave every state at
        rest and write zeros: at rest, and no cut beginning or ending (a cut
        beginning rebuilds the band from the remembered input). */
    bool restsOnSilence (float g) const noexcept
    {
        return skipsSilence && (g != 1.0f) == bandRunning && isAtRest();
    }

    /** numSamples of digital silence in, while restsOnSilence: only
        remembered (once the memory holds nothing but zeros, only its
        position moves). */
    void rest (int numSamples) noexcept
    {
        if (zerosRemembered >= historyCapacity)
        {
            historyWrite = (historyWrite + numSamples) % historyCapacity;
            return;
        }
        static constexpr float zeros[64] {};
        for (int done = 0; done < numSamples; done += 64)
            remember (zeros, zeros, std::min (numSamples - done, 64));
        zerosRemembered = std::min (zerosRemembered + numSamples, historyCapacity);
    }

    /** Every state exactly zero (after snapToZero, the filters have rested). */
    bool isAtRest() const noexcept
    {
        Lanes any {};
        for (const auto* s : { &lowEdge, &highAllPass, &lowHighPass, &highEdge, &highLowPass })
            any |= (s->s1 != 0.0f) | (s->s2 != 0.0f);
        return (any[0] | any[1] | any[2] | any[3]) == 0;
    }

private:
    // The loops come in two builds: the common stereo one without the removed
    // signal, and a general one that checks the optional pointers.
    template <bool knownStereo>
    static Vec input (const float* left, const float* right, int i) noexcept
    {
        return Vec { left[i], (knownStereo || right != nullptr) ? right[i] : 0.0f, 0.0f, 0.0f };
    }

    template <bool knownStereo, bool mayRemove>
    static void store (Vec y, Vec x, int i, float* left, float* right, float* removedLeft, float* removedRight, Vec allPass) noexcept
    {
        left[i] = y[0];
        if (knownStereo || right != nullptr)
            right[i] = y[1];
        if (mayRemove && removedLeft != nullptr)
            removedLeft[i] = allPass[0] - x[0];
        if (mayRemove && removedRight != nullptr && right != nullptr)
            removedRight[i] = allPass[1] - x[1];
    }

    template <bool knownStereo, bool mayRemove>
    void processWithBand (float* left, float* right, int numSamples, const LinkwitzRileyCoefficients& lo,
                          const LinkwitzRileyCoefficients& hi, float g, float* removedLeft, float* removedRight) noexcept
    {
        const auto cLo = Coefficients::of (lo), cHi = Coefficients::of (hi), cPair = Coefficients::pair (lo, hi);
        const Vec bandGain = { g - 1.0f, g - 1.0f, g - 1.0f, g - 1.0f };

        // F2's second section and the upper all-pass run side by side in one step.
        Section s0 = lowEdge, s2 = highEdge, s3 = highLowPass, paired;
        paired.s1 = lowLanesOfBoth (lowHighPass.s1, highAllPass.s1);
        paired.s2 = lowLanesOfBoth (lowHighPass.s2, highAllPass.s2);

        for (int i = 0; i < numSamples; ++i)
        {
            const Vec x = input<knownStereo> (left, right, i);
            Vec yH, yB, yL, zH, zB, zL;

            s0.run (x, cLo, yH, yB, yL);
            const Vec allPassLo = yL - cLo.r2 * yB + yH;

            paired.run (lowLanesOfBoth (yH, allPassLo), cPair, zH, zB, zL);
            const Vec allPass = highLanesDown (zL - cHi.r2 * zB + zH);

            s2.run (zH, cHi, yH, yB, yL); // zH lanes 0-1: the high-passed signal
            Vec bH, bB, band;
            s3.run (yL, cHi, bH, bB, band);

            store<knownStereo, mayRemove> (allPass + bandGain * band, x, i, left, right, removedLeft, removedRight, allPass);
        }

        lowEdge = s0;
        highEdge = s2;
        highLowPass = s3;
        lowHighPass.s1 = paired.s1;
        lowHighPass.s2 = paired.s2;
        highAllPass.s1 = highLanesDown (paired.s1);
        highAllPass.s2 = highLanesDown (paired.s2);
    }

    /** A section as a state-space system, s' = A s + b x, y = c s + d x with
        y its all-pass output, advanced four samples per step: the state after
        them is A^4 s + A^3 b x0 + A^2 b x1 + A b x2 + b x3, and
        y_j = c A^j s + h_j x0 + ... + h_0 x_j, with h_0 = d and h_i = c A^(i-1) b
        the section's impulse response. Each step waits on one matrix product
        instead of four sample updates. A single step serves the samples left
        over. */
    struct AllPassSteps
    {
        Vec e1[4], e2[4];                           // c A^j: y_j's weights of s1, s2
        Vec h[4];                                   // impulse response
        Vec a11, a12, a21, a22;                     // A^4
        Vec b1[4], b2[4];                           // A^(3 - i) b: input i's weights in the new s1, s2
        Vec c1, c2, d;                              // one step: y = c s + d x
        Vec one11, one12, one21, one22, one1, one2; // one step: s' = A s + b x

        static AllPassSteps of (const LinkwitzRileyCoefficients& k) noexcept
        {
            // One TPT step in state-space form (states s1, s2).
            const double g = k.g, hh = k.h, r2 = k.r2, kk = (double) k.r2 + k.g;
            const double a[2][2] = { { 1 - 2 * g * hh * kk, -2 * g * hh }, { 2 * g * (1 - g * hh * kk), 1 - 2 * g * g * hh } };
            const double b[2] = { 2 * g * hh, 2 * g * g * hh };
            // yH = h x - h k s1 - h s2; yB = g h x + (1 - g h k) s1 - g h s2; yL = g yB + s2
            const double hH = hh, hS1 = -hh * kk, hS2 = -hh;
            const double bX = g * hh, bS1 = 1 - g * hh * kk, bS2 = -g * hh;
            const double lX = g * bX, lS1 = g * bS1, lS2 = g * bS2 + 1;
            // all-pass = yL - r2 yB + yH
            const double c[2] = { lS1 - r2 * bS1 + hS1, lS2 - r2 * bS2 + hS2 };
            const double dd = lX - r2 * bX + hH;

            auto splat = [] (double v) { const auto single = (float) v; return Vec { single, single, single, single }; };
            AllPassSteps t;
            // The rows c A^j and the columns A^j b, j = 0..3.
            double row[2] = { c[0], c[1] }, column[4][2] = { { b[0], b[1] }, {}, {}, {} };
            for (int j = 0; j < 4; ++j)
            {
                t.e1[j] = splat (row[0]);
                t.e2[j] = splat (row[1]);
                const double next[2] = { row[0] * a[0][0] + row[1] * a[1][0], row[0] * a[0][1] + row[1] * a[1][1] };
                row[0] = next[0];
                row[1] = next[1];
                if (j < 3)
                {
                    column[j + 1][0] = a[0][0] * column[j][0] + a[0][1] * column[j][1];
                    column[j + 1][1] = a[1][0] * column[j][0] + a[1][1] * column[j][1];
                }
            }
            t.h[0] = splat (dd);
            for (int j = 1; j < 4; ++j)
                t.h[j] = splat (c[0] * column[j - 1][0] + c[1] * column[j - 1][1]);
            for (int i = 0; i < 4; ++i)
            {
                t.b1[i] = splat (column[3 - i][0]);
                t.b2[i] = splat (column[3 - i][1]);
            }
            // A^4 = (A^2)^2.
            double a2[2][2], a4[2][2];
            for (int r = 0; r < 2; ++r)
                for (int q = 0; q < 2; ++q)
                    a2[r][q] = a[r][0] * a[0][q] + a[r][1] * a[1][q];
            for (int r = 0; r < 2; ++r)
                for (int q = 0; q < 2; ++q)
                    a4[r][q] = a2[r][0] * a2[0][q] + a2[r][1] * a2[1][q];
            t.a11 = splat (a4[0][0]);
            t.a12 = splat (a4[0][1]);
            t.a21 = splat (a4[1][0]);
            t.a22 = splat (a4[1][1]);
            t.c1 = splat (c[0]);
            t.c2 = splat (c[1]);
            t.d = splat (dd);
            t.one11 = splat (a[0][0]);
            t.one12 = splat (a[0][1]);
            t.one21 = splat (a[1][0]);
            t.one22 = splat (a[1][1]);
            t.one1 = splat (b[0]);
            t.one2 = splat (b[1]);
            return t;
        }

        /** Lanes 0-1 stepping four samples as a, lanes 2-3 as b. */
        static AllPassSteps pair (const AllPassSteps& a, const AllPassSteps& b) noexcept
        {
            AllPassSteps t = a;
            for (int j = 0; j < 4; ++j)
            {
                t.e1[j] = lowLanesOfBoth (a.e1[j], b.e1[j]);
                t.e2[j] = lowLanesOfBoth (a.e2[j], b.e2[j]);
                t.h[j] = lowLanesOfBoth (a.h[j], b.h[j]);
                t.b1[j] = lowLanesOfBoth (a.b1[j], b.b1[j]);
                t.b2[j] = lowLanesOfBoth (a.b2[j], b.b2[j]);
            }
            for (auto member : { &AllPassSteps::a11, &AllPassSteps::a12, &AllPassSteps::a21, &AllPassSteps::a22 })
                t.*member = lowLanesOfBoth (a.*member, b.*member);
            return t;
        }

        inline void four (Section& s, const Vec* x, Vec* y) const noexcept
        {
            const Vec s1 = s.s1, s2 = s.s2;
            y[0] = (e1[0] * s1 + e2[0] * s2) + h[0] * x[0];
            y[1] = (e1[1] * s1 + e2[1] * s2) + (h[1] * x[0] + h[0] * x[1]);
            y[2] = (e1[2] * s1 + e2[2] * s2) + ((h[2] * x[0] + h[1] * x[1]) + h[0] * x[2]);
            y[3] = (e1[3] * s1 + e2[3] * s2) + ((h[3] * x[0] + h[2] * x[1]) + (h[1] * x[2] + h[0] * x[3]));
            s.s1 = (a11 * s1 + a12 * s2) + ((b1[0] * x[0] + b1[1] * x[1]) + (b1[2] * x[2] + b1[3] * x[3]));
            s.s2 = (a21 * s1 + a22 * s2) + ((b2[0] * x[0] + b2[1] * x[1]) + (b2[2] * x[2] + b2[3] * x[3]));
        }

        inline Vec one (Section& s, Vec x) const noexcept
        {
            const Vec y = (c1 * s.s1 + c2 * s.s2) + d * x;
            const Vec n1 = (one11 * s.s1 + one12 * s.s2) + one1 * x;
            const Vec n2 = (one21 * s.s1 + one22 * s.s2) + one2 * x;
            s.s1 = n1;
            s.s2 = n2;
            return y;
        }
    };

    /** The all-pass steps for the corners last seen (g = -1: none yet). */
    struct CachedSteps
    {
        AllPassSteps lo, hi, both;
        float loG = -1.0f, loH = 0.0f, loR2 = 0.0f, hiG = -1.0f, hiH = 0.0f, hiR2 = 0.0f;
    };
    CachedSteps steps;

    /** Lanes 0-1 of a with lanes 2-3 of b. */
    static Vec lowOfFirstHighOfSecond (Vec a, Vec b) noexcept { return Vec { a[0], a[1], b[2], b[3] }; }

    static Vec load (const float* p) noexcept
    {
        Vec v;
        std::memcpy (&v, p, sizeof v);
        return v;
    }

    static void save (float* p, Vec v) noexcept { std::memcpy (p, &v, sizeof v); }

    /** The inputs of samples i..i+3: left and right in lanes 0-1, lanes 2-3
        from upper (the lower edge's outputs of the step before). */
    template <bool knownStereo>
    static void fourInputs (const float* left, const float* right, int i, const Vec* upper, Vec* x) noexcept
    {
        const Vec l = load (left + i), r = (knownStereo || right != nullptr) ? load (right + i) : Vec {};
#if defined(__SSE2__)
        const __m128 pairs01 = _mm_unpacklo_ps ((__m128) l, (__m128) r), pairs23 = _mm_unpackhi_ps ((__m128) l, (__m128) r);
        x[0] = (Vec) _mm_movelh_ps (pairs01, (__m128) upper[0]);
        x[1] = (Vec) _mm_shuffle_ps (pairs01, (__m128) upper[1], _MM_SHUFFLE (1, 0, 3, 2));
        x[2] = (Vec) _mm_movelh_ps (pairs23, (__m128) upper[2]);
        x[3] = (Vec) _mm_shuffle_ps (pairs23, (__m128) upper[3], _MM_SHUFFLE (1, 0, 3, 2));
#else
        for (int j = 0; j < 4; ++j)
            x[j] = Vec { l[j], r[j], upper[j][0], upper[j][1] };
#endif
    }

    /** Lanes 2-3 of the four outputs are samples i..i+3 of the all-pass chain. */
    template <bool knownStereo, bool mayRemove>
    static void fourOutputs (const Vec* z, const Vec* x, int i, float* left, float* right, float* removedLeft,
                             float* removedRight) noexcept
    {
#if defined(__SSE2__)
        const __m128 upper01 = _mm_unpackhi_ps ((__m128) z[0], (__m128) z[1]), upper23 = _mm_unpackhi_ps ((__m128) z[2], (__m128) z[3]);
        const Vec l = (Vec) _mm_movelh_ps (upper01, upper23), r = (Vec) _mm_movehl_ps (upper23, upper01);
#else
        const Vec l = { z[0][2], z[1][2], z[2][2], z[3][2] }, r = { z[0][3], z[1][3], z[2][3], z[3][3] };
#endif
        save (left + i, l);
        if (knownStereo || right != nullptr)
            save (right + i, r);
        if (mayRemove && removedLeft != nullptr)
            save (removedLeft + i, l - Vec { x[0][0], x[1][0], x[2][0], x[3][0] });
        if (mayRemove && removedRight != nullptr && right != nullptr)
            save (removedRight + i, r - Vec { x[0][1], x[1][1], x[2][1], x[3][1] });
    }

    template <bool knownStereo, bool mayRemove>
    void processAllPassOnly (float* left, float* right, int numSamples, const LinkwitzRileyCoefficients& lo,
                             const LinkwitzRileyCoefficients& hi, float* removedLeft, float* removedRight) noexcept
    {
        // The two all-passes advance four samples per step, side by side in one
        // vector: lanes 0-1 run the lower edge's on samples i..i+3 while lanes
        // 2-3 run the upper edge's on the lower edge's previous four outputs.
        // Every lane computes exactly what it would alone; the first step has
        // no upper half and the last none lower, and those halves are dropped.
        // The step matrices change only with the corners.
        if (lo.g != steps.loG || lo.h != steps.loH || lo.r2 != steps.loR2
            || hi.g != steps.hiG || hi.h != steps.hiH || hi.r2 != steps.hiR2)
        {
            steps.lo = AllPassSteps::of (lo);
            steps.hi = AllPassSteps::of (hi);
            steps.both = AllPassSteps::pair (steps.lo, steps.hi);
            steps.loG = lo.g, steps.loH = lo.h, steps.loR2 = lo.r2;
            steps.hiG = hi.g, steps.hiH = hi.h, steps.hiR2 = hi.r2;
        }
        const auto& stepLo = steps.lo;
        const auto& stepHi = steps.hi;
        const auto& stepBoth = steps.both;
        Section both;
        both.s1 = lowLanesOfBoth (lowEdge.s1, highAllPass.s1);
        both.s2 = lowLanesOfBoth (lowEdge.s2, highAllPass.s2);

        int i = 0;
        if (numSamples >= 4)
        {
            Vec x[4], y[4];
            const Vec nothing[4] = {};
            fourInputs<knownStereo> (left, right, 0, nothing, x);
            Section before = both;
            stepBoth.four (both, x, y);
            both.s1 = lowOfFirstHighOfSecond (both.s1, before.s1); // the upper edge has had no input yet
            both.s2 = lowOfFirstHighOfSecond (both.s2, before.s2);

            for (i = 4; i + 3 < numSamples; i += 4)
            {
                Vec next[4], z[4];
                fourInputs<knownStereo> (left, right, i, y, next);
                stepBoth.four (both, next, z);
                fourOutputs<knownStereo, mayRemove> (z, x, i - 4, left, right, removedLeft, removedRight);
                for (int j = 0; j < 4; ++j)
                {
                    x[j] = next[j];
                    y[j] = z[j];
                }
            }

            before = both;
            Vec last[4], z[4];
            for (int j = 0; j < 4; ++j)
                last[j] = Vec { 0.0f, 0.0f, y[j][0], y[j][1] };
            stepBoth.four (both, last, z);
            both.s1 = lowOfFirstHighOfSecond (before.s1, both.s1); // the lower edge has no more input
            both.s2 = lowOfFirstHighOfSecond (before.s2, both.s2);
            fourOutputs<knownStereo, mayRemove> (z, x, i - 4, left, right, removedLeft, removedRight);
        }

        Section s0, s1;
        s0.s1 = lowLanesOfBoth (both.s1, both.s1);
        s0.s2 = lowLanesOfBoth (both.s2, both.s2);
        s1.s1 = highLanesDown (both.s1);
        s1.s2 = highLanesDown (both.s2);
        for (; i < numSamples; ++i)
        {
            const Vec x = input<knownStereo> (left, right, i);
            const Vec y = stepHi.one (s1, stepLo.one (s0, x));
            store<knownStereo, mayRemove> (y, x, i, left, right, removedLeft, removedRight, y);
        }

        lowEdge = s0;
        highAllPass = s1;
    }

    void remember (const float* left, const float* right, int numSamples) noexcept
    {
        while (numSamples > 0)
        {
            const int run = std::min (numSamples, historyCapacity - historyWrite);
            std::copy (left, left + run, historyLeft.begin() + historyWrite);
            if (right != nullptr)
                std::copy (right, right + run, historyRight.begin() + historyWrite);
            else
                std::fill (historyRight.begin() + historyWrite, historyRight.begin() + historyWrite + run, 0.0f);
            historyWrite = (historyWrite + run) % historyCapacity;
            left += run;
            right = right != nullptr ? right + run : nullptr;
            numSamples -= run;
        }
    }

    /** The band branch's state, rebuilt from rest over the remembered input. */
    void rebuildBand (const LinkwitzRileyCoefficients& lo, const LinkwitzRileyCoefficients& hi) noexcept
    {
        const auto cLo = Coefficients::of (lo), cHi = Coefficients::of (hi);
        Section s0, hp, edge, lp;
        int index = (historyWrite - historyLength + historyCapacity) % historyCapacity;
        for (int n = 0; n < historyLength; ++n)
        {
            const Vec x = { historyLeft[(size_t) index], historyRight[(size_t) index], 0.0f, 0.0f };
            if (++index == historyCapacity)
                index = 0;
            Vec yH, yB, yL, mH, mB, mL;
            s0.run (x, cLo, yH, yB, yL);
            hp.run (yH, cLo, mH, mB, mL);
            edge.run (mH, cHi, yH, yB, yL);
            lp.run (yL, cHi, mH, mB, mL);
        }
        lowHighPass = hp;
        highEdge = edge;
        highLowPass = lp;
    }

    /** The band branch stops: its state is never read again before
        rebuildBand replaces it, so it rests at zero (and lets the crossover
        come to rest on silence). */
    void restBand() noexcept
    {
        lowHighPass = highEdge = highLowPass = Section {};
    }

    /** States within 1e-8 of zero become zero, as the framework's filters do
        (all lanes at once: a lane keeps its value only if it lies outside). */
    void snapToZero() noexcept
    {
        const Vec limit = { 1.0e-8f, 1.0e-8f, 1.0e-8f, 1.0e-8f };
        auto snap = [&limit] (Vec& v) {
            const Lanes keep = (v < -limit) | (v > limit);
            v = (Vec) (keep & (Lanes) v);
        };
        for (auto* s : { &lowEdge, &highAllPass, &lowHighPass, &highEdge, &highLowPass })
        {
            snap (s->s1);
            snap (s->s2);
        }
    }
};

inline void StereoCrossover::Section::run (Vec x, const Coefficients& c, Vec& yH, Vec& yB, Vec& yL) noexcept
{
    yH = (x - c.k * s1 - s2) * c.h;
    yB = c.g * yH + s1;
    s1 = c.g * yH + yB;
    yL = c.g * yB + s2;
    s2 = c.g * yB + yL;
}

} // namespace sorvane::engine
