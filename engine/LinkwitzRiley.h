#pragma once

#include <algorithm>
#include <array>
#include <cmath>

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
    typedef int Lanes __attribute__ ((vector_size (16)));  // a comparison's all-ones or zero per lane

    /** Lanes 0-1 of a, then lanes 0-1 of b. */
    static Vec lowLanesOfBoth (Vec a, Vec b) noexcept { return Vec { a[0], a[1], b[0], b[1] }; }
    /** Lanes 2-3 of a in both halves. */
    static Vec highLanesDown (Vec a) noexcept { return Vec { a[2], a[3], a[2], a[3] }; }

    static constexpr int historyCapacity = 2048;  // 10 ms up to 204.8 kHz

    struct Coefficients;

    /** One state-variable section, updated exactly as the framework's filter does. */
    struct Section
    {
        Vec s1 {}, s2 {};

        inline void run (Vec x, const Coefficients& c, Vec& yH, Vec& yB, Vec& yL) noexcept;
    };

    struct Coefficients
    {
        Vec g, k, h, r2;  // k = r2 + g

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
    Section lowEdge;       // first section at the lower edge: its all-pass, and F2's first half
    Section highAllPass;   // the upper edge's all-pass, after the lower edge's
    Section lowHighPass;   // band branch: F2's second section
    Section highEdge;      // band branch: first section at the upper edge
    Section highLowPass;   // band branch: F3's second section
    bool bandRunning = false;

    std::array<float, historyCapacity> historyLeft {}, historyRight {};
    int historyWrite = 0, historyLength = 480;

    void prepare (double sampleRate) noexcept
    {
        *this = StereoCrossover {};
        historyLength = std::min (historyCapacity, (int) std::ceil (0.010 * sampleRate));
    }

    void reset() noexcept
    {
        const int length = historyLength;
        *this = StereoCrossover {};
        historyLength = length;
    }

    /** left/right in place (right may be null); removed (may be null) gets (low + band + top) - x. */
    void process (float* left, float* right, int numSamples, const LinkwitzRileyCoefficients& lo,
                  const LinkwitzRileyCoefficients& hi, float g, float* removedLeft, float* removedRight) noexcept
    {
        const bool needBand = g != 1.0f;
        if (needBand && ! bandRunning)
            rebuildBand (lo, hi);
        bandRunning = needBand;

        remember (left, right, numSamples);
        const bool stereo = right != nullptr, removed = removedLeft != nullptr;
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

            s2.run (zH, cHi, yH, yB, yL);  // zH lanes 0-1: the high-passed signal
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
        y its all-pass output, advanced two samples per step:
        s'' = A^2 s + A b x0 + b x1, y0 = c s + d x0, y1 = c A s + c b x0 + d x1.
        Each step waits on one matrix product instead of two sample updates. */
    struct AllPassTwoStep
    {
        Vec a11, a12, a21, a22;          // A^2
        Vec p1, p2, q1, q2;              // A b (applied to x0) and b (applied to x1)
        Vec c1, c2, d;                   // y0 = c s + d x0
        Vec e1, e2, f, dd;               // y1 = (cA) s + (cb) x0 + d x1
        Vec b1, b2, a11One, a12One, a21One, a22One;  // one step, for an odd sample

        static AllPassTwoStep of (const LinkwitzRileyCoefficients& k) noexcept
        {
            // One TPT step in state-space form (states s1, s2).
            const double g = k.g, h = k.h, r2 = k.r2, kk = (double) k.r2 + k.g;
            const double A11 = 1 - 2 * g * h * kk, A12 = -2 * g * h, A21 = 2 * g * (1 - g * h * kk), A22 = 1 - 2 * g * g * h;
            const double B1 = 2 * g * h, B2 = 2 * g * g * h;
            // yH = h x - h k s1 - h s2; yB = g h x + (1 - g h k) s1 - g h s2; yL = g yB + s2
            const double hH = h, hS1 = -h * kk, hS2 = -h;
            const double bX = g * h, bS1 = 1 - g * h * kk, bS2 = -g * h;
            const double lX = g * bX, lS1 = g * bS1, lS2 = g * bS2 + 1;
            // all-pass = yL - r2 yB + yH
            const double C1 = lS1 - r2 * bS1 + hS1, C2 = lS2 - r2 * bS2 + hS2, D = lX - r2 * bX + hH;

            auto splat = [] (double v) { const auto single = (float) v; return Vec { single, single, single, single }; };
            AllPassTwoStep t;
            t.a11 = splat (A11 * A11 + A12 * A21);
            t.a12 = splat (A11 * A12 + A12 * A22);
            t.a21 = splat (A21 * A11 + A22 * A21);
            t.a22 = splat (A21 * A12 + A22 * A22);
            t.p1 = splat (A11 * B1 + A12 * B2);
            t.p2 = splat (A21 * B1 + A22 * B2);
            t.q1 = splat (B1);
            t.q2 = splat (B2);
            t.c1 = splat (C1);
            t.c2 = splat (C2);
            t.d = splat (D);
            t.e1 = splat (C1 * A11 + C2 * A21);
            t.e2 = splat (C1 * A12 + C2 * A22);
            t.f = splat (C1 * B1 + C2 * B2);
            t.dd = splat (D);
            t.b1 = splat (B1);
            t.b2 = splat (B2);
            t.a11One = splat (A11);
            t.a12One = splat (A12);
            t.a21One = splat (A21);
            t.a22One = splat (A22);
            return t;
        }

        /** Lanes 0-1 stepping as a, lanes 2-3 as b. */
        static AllPassTwoStep pair (const AllPassTwoStep& a, const AllPassTwoStep& b) noexcept
        {
            AllPassTwoStep t;
            for (auto member : { &AllPassTwoStep::a11, &AllPassTwoStep::a12, &AllPassTwoStep::a21, &AllPassTwoStep::a22,
                                 &AllPassTwoStep::p1, &AllPassTwoStep::p2, &AllPassTwoStep::q1, &AllPassTwoStep::q2,
                                 &AllPassTwoStep::c1, &AllPassTwoStep::c2, &AllPassTwoStep::d, &AllPassTwoStep::e1,
                                 &AllPassTwoStep::e2, &AllPassTwoStep::f, &AllPassTwoStep::dd })
                t.*member = lowLanesOfBoth (a.*member, b.*member);
            return t;
        }

        inline void two (Section& s, Vec x0, Vec x1, Vec& y0, Vec& y1) const noexcept
        {
            y0 = (c1 * s.s1 + c2 * s.s2) + d * x0;
            y1 = (e1 * s.s1 + e2 * s.s2) + (f * x0 + dd * x1);
            const Vec n1 = (a11 * s.s1 + a12 * s.s2) + (p1 * x0 + q1 * x1);
            const Vec n2 = (a21 * s.s1 + a22 * s.s2) + (p2 * x0 + q2 * x1);
            s.s1 = n1;
            s.s2 = n2;
        }

        inline Vec one (Section& s, Vec x) const noexcept
        {
            const Vec y = (c1 * s.s1 + c2 * s.s2) + d * x;
            const Vec n1 = (a11One * s.s1 + a12One * s.s2) + b1 * x;
            const Vec n2 = (a21One * s.s1 + a22One * s.s2) + b2 * x;
            s.s1 = n1;
            s.s2 = n2;
            return y;
        }
    };

    /** The all-pass steps for the corners last seen (g = -1: none yet). */
    struct CachedSteps
    {
        AllPassTwoStep lo, hi, both;
        float loG = -1.0f, loH = 0.0f, loR2 = 0.0f, hiG = -1.0f, hiH = 0.0f, hiR2 = 0.0f;
    };
    CachedSteps steps;

    /** Lanes 0-1 of a with lanes 2-3 of b. */
    static Vec lowOfFirstHighOfSecond (Vec a, Vec b) noexcept { return Vec { a[0], a[1], b[2], b[3] }; }

    template <bool knownStereo, bool mayRemove>
    void processAllPassOnly (float* left, float* right, int numSamples, const LinkwitzRileyCoefficients& lo,
                             const LinkwitzRileyCoefficients& hi, float* removedLeft, float* removedRight) noexcept
    {
        // The two all-passes advance two samples per step, side by side in one
        // vector: lanes 0-1 run the lower edge's on samples i, i + 1 while lanes
        // 2-3 run the upper edge's on the lower edge's previous two outputs.
        // Every lane computes exactly what it would alone; the first step has
        // no upper half and the last none lower, and those halves are dropped.
        // The step matrices change only with the corners.
        if (lo.g != steps.loG || lo.h != steps.loH || lo.r2 != steps.loR2
            || hi.g != steps.hiG || hi.h != steps.hiH || hi.r2 != steps.hiR2)
        {
            steps.lo = AllPassTwoStep::of (lo);
            steps.hi = AllPassTwoStep::of (hi);
            steps.both = AllPassTwoStep::pair (steps.lo, steps.hi);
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
        if (numSamples >= 2)
        {
            Vec x0 = input<knownStereo> (left, right, 0), x1 = input<knownStereo> (left, right, 1), y0, y1;
            Section before = both;
            stepBoth.two (both, x0, x1, y0, y1);
            both.s1 = lowOfFirstHighOfSecond (both.s1, before.s1);  // the upper edge has had no input yet
            both.s2 = lowOfFirstHighOfSecond (both.s2, before.s2);

            for (i = 2; i + 1 < numSamples; i += 2)
            {
                const Vec next0 = input<knownStereo> (left, right, i), next1 = input<knownStereo> (left, right, i + 1);
                Vec z0, z1;
                stepBoth.two (both, lowLanesOfBoth (next0, y0), lowLanesOfBoth (next1, y1), z0, z1);
                const Vec out0 = highLanesDown (z0), out1 = highLanesDown (z1);
                store<knownStereo, mayRemove> (out0, x0, i - 2, left, right, removedLeft, removedRight, out0);
                store<knownStereo, mayRemove> (out1, x1, i - 1, left, right, removedLeft, removedRight, out1);
                x0 = next0;
                x1 = next1;
                y0 = z0;
                y1 = z1;
            }

            before = both;
            const Vec silent {};
            Vec z0, z1;
            stepBoth.two (both, lowLanesOfBoth (silent, y0), lowLanesOfBoth (silent, y1), z0, z1);
            both.s1 = lowOfFirstHighOfSecond (before.s1, both.s1);  // the lower edge has no more input
            both.s2 = lowOfFirstHighOfSecond (before.s2, both.s2);
            const Vec out0 = highLanesDown (z0), out1 = highLanesDown (z1);
            store<knownStereo, mayRemove> (out0, x0, i - 2, left, right, removedLeft, removedRight, out0);
            store<knownStereo, mayRemove> (out1, x1, i - 1, left, right, removedLeft, removedRight, out1);
        }

        Section s0, s1;
        s0.s1 = lowLanesOfBoth (both.s1, both.s1);
        s0.s2 = lowLanesOfBoth (both.s2, both.s2);
        s1.s1 = highLanesDown (both.s1);
        s1.s2 = highLanesDown (both.s2);
        if (i < numSamples)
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

    /** States within 1e-8 of zero become zero, as the framework's filters do
        (all lanes at once: a lane keeps its value only if it lies outside). */
    void snapToZero() noexcept
    {
        const Vec limit = { 1.0e-8f, 1.0e-8f, 1.0e-8f, 1.0e-8f };
        auto snap = [&limit] (Vec& v)
        {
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
