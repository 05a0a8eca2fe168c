#include "engine/Ride.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sorvane::engine;

namespace
{
float gainDb (float g) { return 20.0f * std::log10 (g); }

std::array<float, Stft::numBins> flatPowers (float p = 1.0f)
{
    std::array<float, Stft::numBins> powers;
    powers.fill (p);
    return powers;
}
} // namespace

TEST (RideTiming, SpeedAndTrimsScaleTheTimesWithinTheirLimits)
{
    struct Case
    {
        float speed, attackTrim, releaseTrim;
        bool legacy;
        float attackMs, releaseMs;
    };
    const Case cases[] = {
        { 0, 0, 0, false, 0.8f, 10.0f },
        { 50, 0, 0, false, 0.4f, 5.0f },      // +50 % speed halves both
        { -50, 0, 50, false, 1.6f, 40.0f },   // release 40 ms exactly
        { -50, 0, 50, true, 1.6f, 30.0f },    // older sessions: clamped to 30 ms
        { 50, -50, 0, false, 0.2f, 5.0f },    // 0.2 ms, the lower clamp
        { -50, 50, -50, false, 3.2f, 10.0f }, // attack 3.2 ms
        { -50, 50, -50, true, 2.0f, 10.0f },
        { 50, 0, -50, false, 0.4f, 2.5f },
        { 50, 0, -50, true, 0.4f, 4.0f },
    };
    for (const auto& c : cases)
    {
        const auto t = computeRideTiming (c.speed, c.attackTrim, c.releaseTrim, c.legacy, 48000.0);
        EXPECT_NEAR (t.attackMs, c.attackMs, 1e-4f) << c.speed << "/" << c.attackTrim << "/" << c.releaseTrim << " legacy " << c.legacy;
        EXPECT_NEAR (t.releaseMs, c.releaseMs, 1e-4f) << c.speed << "/" << c.attackTrim << "/" << c.releaseTrim << " legacy " << c.legacy;
        EXPECT_NEAR (t.attackCoef, std::exp (-0.001 / (c.attackMs * 0.001)), 1e-5);
        EXPECT_NEAR (t.releaseCoef, std::exp (-0.001 / (c.releaseMs * 0.001)), 1e-5);
    }
}

TEST (RideGainComputer, CommandIsLimitedByTheRideFloor)
{
    struct Case
    {
        float bandEnvDb, programDb, detectorDepthDb, expectedDb;
    };
    const Case cases[] = {
        { 26, 20, 20, 16 }, // 6 dB over the voice: at most 6 + 10
        { 26, 20, 5, 5 },   // the detector asks less
        { 0, 20, 8, 0 },    // band 20 dB under the voice: nothing
        { 12, 20, 8, 2 },
    };
    for (const auto& c : cases)
    {
        DetectorFrame f;
        f.bandEnvDb = c.bandEnvDb;
        f.programDb = c.programDb;
        f.depthDb = c.detectorDepthDb;
        EXPECT_FLOAT_EQ (commandedDepthDb (f, -10.0f), c.expectedDb);
    }
}

TEST (RideMasks, SplitCutsTheBandFlatWithHalfCutShoulders)
{
    BinGains m;
    buildTargetMask (Style::split, 12.0f, { 24, 53 }, 187.5, flatPowers(), m);
    for (int k = 0; k < Stft::numBins; ++k)
    {
        const float expectedDb = (k >= 24 && k <= 53) ? -12.0f : (k == 23 || k == 54) ? -6.0f
                                                                                      : 0.0f;
        EXPECT_NEAR (gainDb (m[(size_t) k]), expectedDb, 1e-3f) << "bin " << k;
    }

    // Shoulders only where a bin exists.
    buildTargetMask (Style::split, 6.0f, { 1, 128 }, 187.5, flatPowers(), m);
    EXPECT_NEAR (gainDb (m[0]), -3.0f, 1e-3f);
    EXPECT_NEAR (gainDb (m[128]), -6.0f, 1e-3f);
}

TEST (RideMasks, CommandsOf100DbOrMoreTurnTheCutBinsOff)
{
    // The ess fills bins 35..45, far above the rest of the band.
    auto powers = flatPowers (1e-3f);
    for (int k = 35; k <= 45; ++k)
        powers[(size_t) k] = 1e3f;

    BinGains split, surgical;
    buildTargetMask (Style::split, 100.0f, { 24, 53 }, 187.5, powers, split);
    buildTargetMask (Style::surgical, 100.0f, { 24, 53 }, 187.5, powers, surgical);
    for (int k = 24; k <= 53; ++k)
        EXPECT_EQ (split[(size_t) k], 0.0f) << "bin " << k;
    for (int k = 37; k <= 43; ++k) // full weight even after the blur
        EXPECT_EQ (surgical[(size_t) k], 0.0f) << "bin " << k;
    EXPECT_GT (surgical[26], 0.0f); // a third of 100 dB elsewhere in the band
    EXPECT_EQ (split[10], 1.0f);
    EXPECT_EQ (surgical[10], 1.0f);
}

TEST (RideMasks, SurgicalFollowsTheEssSpectrum)
{
    auto powers = flatPowers (1e-3f);
    powers[40] = 10.0f; // 40 dB above the band's median
    BinGains m;
    buildTargetMask (Style::surgical, 12.0f, { 24, 53 }, 187.5, powers, m);

    // A lone peak bin has full weight before the two blur passes spread it
    // (weights 0.375, 0.25, 0.0625 outward); every in-band bin gets at least a third.
    EXPECT_NEAR (gainDb (m[40]), -12.0f * (0.67f * 0.375f + 0.33f), 1e-3f);
    EXPECT_NEAR (gainDb (m[39]), -12.0f * (0.67f * 0.25f + 0.33f), 1e-3f);
    EXPECT_NEAR (gainDb (m[42]), -12.0f * (0.67f * 0.0625f + 0.33f), 1e-3f);
    for (int k = 24; k <= 53; ++k)
    {
        EXPECT_LE (gainDb (m[(size_t) k]), -12.0f * 0.33f + 1e-3f) << "bin " << k;
        EXPECT_GE (gainDb (m[(size_t) k]), -12.0f - 1e-3f) << "bin " << k;
    }
    EXPECT_NEAR (gainDb (m[30]), -12.0f * 0.33f, 1e-3f);
    EXPECT_NEAR (m[23], std::sqrt (m[24]), 1e-6f);
    EXPECT_NEAR (m[54], std::sqrt (m[53]), 1e-6f);
    EXPECT_EQ (m[10], 1.0f);

    // A two-bin band behaves exactly like Split.
    BinGains split;
    buildTargetMask (Style::surgical, 9.0f, { 30, 31 }, 187.5, powers, m);
    buildTargetMask (Style::split, 9.0f, { 30, 31 }, 187.5, powers, split);
    EXPECT_EQ (m, split);
}

TEST (RideMasks, SmoothIsATiltThatIgnoresTheUpperEdge)
{
    BinGains narrow, wide;
    buildTargetMask (Style::smooth, 10.0f, { 24, 30 }, 187.5, flatPowers(), narrow);
    buildTargetMask (Style::smooth, 10.0f, { 24, 128 }, 187.5, flatPowers(), wide);
    EXPECT_EQ (narrow, wide);
    for (int k = 0; k <= 24; ++k)
        EXPECT_EQ (narrow[(size_t) k], 1.0f) << "bin " << k;
    for (int k = 48; k <= 128; ++k) // an octave above the lower edge and on
        EXPECT_NEAR (gainDb (narrow[(size_t) k]), -10.0f, 1e-3f) << "bin " << k;
    for (int k = 25; k < 48; ++k)
        EXPECT_LT (narrow[(size_t) k], narrow[(size_t) k - 1]) << "bin " << k;
}

TEST (RideMasks, MaskAttacksTowardDeeperCutsAndReleasesBack)
{
    const auto t = computeRideTiming (0, 0, 0, false, 48000.0);
    BinGains target, mask;
    target.fill (0.5f);
    mask.fill (1.0f);
    rideMask (target, mask, t);
    EXPECT_NEAR (mask[0], 0.5f + 0.5f * t.attackCoef, 1e-6f);

    target.fill (1.0f);
    const float before = mask[0];
    rideMask (target, mask, t);
    EXPECT_NEAR (mask[0], 1.0f - (1.0f - before) * t.releaseCoef, 1e-6f);

    EXPECT_NEAR (rideDepthDb (0.0f, 10.0f, t), 10.0f * (1.0f - t.attackCoef), 1e-5f);
    EXPECT_NEAR (rideDepthDb (10.0f, 0.0f, t), 10.0f * t.releaseCoef, 1e-5f);
}

TEST (RideChannelLink, HalfLinkMovesEachChannelDbForDbWithItsOwnBand)
{
    // Linked envelope -20 dB, left band -14 dB, right -26 dB, command 8 dB, range 12 dB.
    const float left = channelLinkExponent (std::pow (10.0, -1.4), -20.0f, 8.0f, 50.0f, 12.0f);
    const float right = channelLinkExponent (std::pow (10.0, -2.6), -20.0f, 8.0f, 50.0f, 12.0f);
    EXPECT_NEAR (left, 1.375f, 1e-4f);  // 11 dB
    EXPECT_NEAR (right, 0.625f, 1e-4f); // 5 dB

    // Fully linked: the shared cut; fully unlinked: never beyond Range.
    EXPECT_FLOAT_EQ (channelLinkExponent (std::pow (10.0, -1.4), -20.0f, 8.0f, 100.0f, 12.0f), 1.0f);
    EXPECT_NEAR (channelLinkExponent (std::pow (10.0, 0.0), -20.0f, 8.0f, 0.0f, 12.0f), 12.0f / 8.0f, 1e-5f);

    EXPECT_TRUE (channelsUnlinked (50.0f, Style::split, 0));
    EXPECT_FALSE (channelsUnlinked (99.5f, Style::split, 0));
    EXPECT_FALSE (channelsUnlinked (50.0f, Style::smooth, 0));
    EXPECT_FALSE (channelsUnlinked (50.0f, Style::surgical, 1));
}
