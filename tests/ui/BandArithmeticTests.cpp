/*
 * Drives the band-edge arithmetic through tables. They cover the interval each edge may take given
 * the other, how a pair is rounded and pushed apart, how far a whole-band move may go, and how
 * wheel notches resize the band around its geometric centre. The cases show the ranges kept: low
 * edge 1000 to 16000 Hz, high edge 2000 to 20000 Hz.
 */
#include "ui/BandArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>

namespace band = sorvane::ui::band;

TEST (BandArithmetic, AllowedIntervalTable)
{
    struct Case
    {
        const char* what;
        int edge;
        double low, high;
        // NAN in the expected start marks a case where allowedInterval must return nothing.
        double expectedStart, expectedEnd; // NAN: no room
    };

    // A sixth of an octave is 2^(1/6) ≈ 1.1225. So 10000 / 1.1225 ≈ 8908.99 rounds down to 8908,
    // and 4500 × 1.1225 ≈ 5051.1 rounds up to 5052. 18000 × 1.1225 passes 20000, which leaves no
    // room.
    const Case cases[] = {
        { "low edge: up to a sixth of an octave below the high one, rounded down", 0, 4500, 10000, 1000, 8908 },
        { "low edge: never above its own range", 0, 4500, 20000, 1000, 16000 },
        { "high edge: from a sixth of an octave above the low one, rounded up", 1, 4500, 10000, 5052, 20000 },
        { "high edge: never below its own range", 1, 1000, 10000, 2000, 20000 },
        { "high edge over the highest low edge", 1, 16000, 18000, 17960, 20000 },
        { "low edge under a high edge below its range: no room", 0, 4500, 1000, NAN, NAN },
        { "high edge over a low edge near the top: no room", 1, 18000, 20000, NAN, NAN },
    };

    for (const auto& c : cases)
    {
        const auto interval = band::allowedInterval (c.edge, c.low, c.high);
        if (std::isnan (c.expectedStart))
        {
            EXPECT_FALSE (interval.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE (interval.has_value()) << c.what;
        EXPECT_EQ (interval->getStart(), c.expectedStart) << c.what;
        EXPECT_EQ (interval->getEnd(), c.expectedEnd) << c.what;
    }
}

TEST (BandArithmetic, PairTable)
{
    struct Case
    {
        const char* what;
        float low, high;
        double expectedLow, expectedHigh;
    };

    // 5000 × 2^(1/6) ≈ 5612.3 is raised to 5613. A low edge clamped to 16000 pushes the high edge
    // to 17960, rounded up the same way.
    const Case cases[] = {
        { "whole hertz, halves away from zero", 4500.4f, 9999.5f, 4500, 10000 },
        { "each edge inside its own range", 500, 30000, 1000, 20000 },
        { "the high edge at least two semitones above the low", 5000, 5100, 5000, 5613 },
        { "a low edge above its range, the high edge raised over it", 17000, 5000, 16000, 17960 },
    };

    for (const auto& c : cases)
    {
        const auto pair = band::limitPair (c.low, c.high);
        EXPECT_EQ (pair.lowHz, c.expectedLow) << c.what;
        EXPECT_EQ (pair.highHz, c.expectedHigh) << c.what;
    }
}

TEST (BandArithmetic, BodyMovesKeepTheWidthAndBothRanges)
{
    struct Case
    {
        const char* what;
        double low, high, ratio, expected;
    };

    // The ratio scales both edges together, so whichever edge first meets a range end limits it.
    // 10000 × 3 would pass 20000, giving 2. 12000 × 2 would pass the low edge's 16000, giving
    // 16000 / 12000.
    const Case cases[] = {
        { "inside the ranges: as asked", 4500, 10000, 1.5, 1.5 },
        { "up: stops where the high edge reaches the top of its range", 4500, 10000, 3.0, 2.0 },
        { "up: stops where the low edge reaches the top of its range", 12000, 14000, 2.0, 16000.0 / 12000.0 },
        { "down: stops where the low edge reaches the bottom of its range", 4500, 10000, 0.1, 1000.0 / 4500.0 },
        { "down: stops where the high edge reaches the bottom of its range", 1800, 2400, 0.5, 2000.0 / 2400.0 },
        { "a band spanning both ranges does not move", 1000, 20000, 1.5, 1.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (band::limitBodyRatio (c.low, c.high, c.ratio), c.expected) << c.what;

    // Two semitones, less a hundredth of a hertz, is the narrowest band that moves.
    EXPECT_TRUE (band::canMoveBody (5000, 5000 * band::semitone * band::semitone - 0.01));
    EXPECT_FALSE (band::canMoveBody (5000, 5000 * band::semitone * band::semitone - 0.02));
}

TEST (BandArithmetic, WheelNotchesStepTheHalfWidthOnTheSemitoneGrid)
{
    struct Case
    {
        const char* what;
        double low, high;
        int steps;
        bool fine;
        double expectedLow, expectedHigh; // after limitPair, as the edit writes them
    };

    // 4500-10000 Hz: a half-width of 6.91 semitones around 6708 Hz.
    const Case cases[] = {
        { "one notch up snaps to 7 semitones", 4500, 10000, 1, false, 4477, 10051 },
        { "two notches: 8 semitones", 4500, 10000, 2, false, 4226, 10649 },
        { "one notch down snaps to 6 semitones", 4500, 10000, -1, false, 4743, 9487 },
        { "fine: two notches from 69.1 tenths give 71", 4500, 10000, 2, true, 4451, 10109 },
        { "narrowing stops at one semitone per side", 5000, 6000, -12, false, 5170, 5804 },
        { "widening past the ranges is clamped by the pair", 1000, 20000, 3, false, 1000, 20000 },
    };

    for (const auto& c : cases)
    {
        // The half-width of 4500 to 10000, 6.91 semitones, goes to the next whole semitone per
        // notch, or the next tenth when fine. One notch gives 7 semitones around 6708 Hz: 6708 /
        // 1.4983 ≈ 4477 and 6708 × 1.4983 ≈ 10051.
        const auto widened = band::widen (c.low, c.high, c.steps, c.fine);
        // limitPair rounds and clamps afterwards, so 1000 to 20000 widened past both ranges comes
        // back unchanged.
        const auto pair = band::limitPair ((float) widened.lowHz, (float) widened.highHz);
        EXPECT_EQ (pair.lowHz, c.expectedLow) << c.what;
        EXPECT_EQ (pair.highHz, c.expectedHigh) << c.what;
    }

    // The centre stays put (geometrically).
    const auto widened = band::widen (4500, 10000, 1, false);
    // The centre is checked before limitPair, because rounding to whole hertz shifts it slightly.
    EXPECT_NEAR (std::sqrt (widened.lowHz * widened.highHz), std::sqrt (4500.0 * 10000.0), 1.0e-6);
}
