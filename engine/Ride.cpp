/*
 * Turns the detector's commanded depth into per-bin and broadband gains that move once per STFT
 * hop. computeRideTiming converts speed and trims into attack and release times and one-pole
 * coefficients. buildTargetMask shapes the per-bin target for each style. rideMask and rideDepthDb
 * then step the current mask or depth toward that target, one chunk per call. channelLinkExponent
 * and channelsUnlinked decide how far each channel's cut departs from the shared one.
 */
#include "Ride.h"

#include <algorithm>
#include <cmath>

namespace sorvane::engine
{
namespace
{
    // Cubic ease with zero slope at both ends, e.g. 0.25 gives 0.15625.
    inline float smoothStep (float v) noexcept
    {
        v = std::clamp (v, 0.0f, 1.0f);
        return v * v * (3.0f - 2.0f * v);
    }

    inline float dbToGainOrZero (float gainDb) noexcept
    {
        // At or below -100 dB the gain is exactly 0 rather than a tiny positive value.
        return gainDb > -100.0f ? std::pow (10.0f, gainDb / 20.0f) : 0.0f;
    }

    inline float binDb (float p) noexcept
    {
        // The 1e-24 floor keeps log10 finite for zero power, so silent bins read -120 dB.
        return std::max (-120.0f, 10.0f * std::log10 (std::max (p, 1e-24f)));
    }

    void applyShoulders (BinGains& m, BandBins bins, float lowShoulder, float highShoulder) noexcept
    {
        // Shoulders sit one bin outside the band and are skipped when that index would fall below
        // 0 or above 128.
        if (bins.lo >= 1)
            m[(size_t) (bins.lo - 1)] = lowShoulder;
        if (bins.hi <= 127)
            m[(size_t) (bins.hi + 1)] = highShoulder;
    }

    void buildSplit (float gain, BandBins bins, BinGains& m) noexcept
    {
        for (int k = 0; k < Stft::numBins; ++k)
            m[(size_t) k] = (k >= bins.lo && k <= bins.hi) ? gain : 1.0f;
        // The square root halves the cut in dB: gain 0.1 (-20 dB) gives shoulders of 0.316 (-10
        // dB).
        const float half = std::sqrt (gain);
        applyShoulders (m, bins, half, half);
    }
} // namespace

RideTiming computeRideTiming (float speedPct, float attackTrimPct, float releaseTrimPct,
                              bool legacyTiming, double sampleRate) noexcept
{
    // Speed +50 gives s = 0.5, so an untrimmed ride is 0.4 ms attack and 5 ms release before
    // clamping.
    const float s = std::exp2 (-speedPct / 50.0f);
    RideTiming t;
    t.attackMs = 0.8f * s * std::exp2 (attackTrimPct / 50.0f);
    t.releaseMs = 10.0f * s * std::exp2 (releaseTrimPct / 50.0f);
    t.attackMs = std::clamp (t.attackMs, 0.2f, legacyTiming ? 2.0f : 3.2f);
    t.releaseMs = std::clamp (t.releaseMs, legacyTiming ? 4.0f : 2.5f, legacyTiming ? 30.0f : 40.0f);

    const double chunkSeconds = Stft::hopSize / sampleRate;
    // Per-hop one-pole coefficient: a hop as long as the time constant gives exp(-1) ≈ 0.37.
    t.attackCoef = (float) std::exp (-chunkSeconds / (t.attackMs * 0.001));
    t.releaseCoef = (float) std::exp (-chunkSeconds / (t.releaseMs * 0.001));
    return t;
}

void buildTargetMask (Style style, float cmdDepthDb, BandBins bins, double binHz,
                      const std::array<float, Stft::numBins>& binPowers, BinGains& m) noexcept
{
    // Below this every style's gains round to exactly 1 in single precision.
    if (cmdDepthDb < 2.0e-7f)
    {
        m.fill (1.0f);
        return;
    }

    const int lo = bins.lo, hi = bins.hi;

    if (style == Style::smooth)
    {
        // Tilt: 0 dB at and below the lower edge, full depth one octave above it.
        const double fLo = lo * binHz;
        for (int k = 0; k < Stft::numBins; ++k)
        {
            const double f = k * binHz;
            // A bin at 1.5 times the lower edge has t ≈ 0.585 and gets about 63 % of the depth.
            const float t = f > fLo ? (float) std::clamp (std::log2 (f / fLo), 0.0, 1.0) : 0.0f;
            m[(size_t) k] = dbToGainOrZero (-cmdDepthDb * smoothStep (t));
        }
        return;
    }

    const float gain = cmdDepthDb < 100.0f ? std::pow (10.0f, -cmdDepthDb / 20.0f) : 0.0f;

    // Bands of one or two bins, or reversed ones, take the flat cut; the median weighting needs
    // more bins.
    if (style == Style::split || hi - lo + 1 <= 2 || hi < lo)
    {
        buildSplit (gain, bins, m);
        return;
    }

    // Surgical: weight each in-band bin by how far it stands above the band's median.
    const int n = hi - lo + 1;
    std::array<float, Stft::numBins> sorted {};
    std::copy (binPowers.begin() + lo, binPowers.begin() + hi + 1, sorted.begin());
    // Partial sort puts the median at n / 2, the upper middle value when n is even.
    std::nth_element (sorted.begin(), sorted.begin() + n / 2, sorted.begin() + n);
    const float medianDb = binDb (sorted[(size_t) (n / 2)]);

    std::array<float, Stft::numBins + 2> w {}, blurred {}; // index k + 1; zero outside [lo, hi]
    for (int k = lo; k <= hi; ++k)
        w[(size_t) (k + 1)] = smoothStep ((binDb (binPowers[(size_t) k]) - medianDb) / 12.0f);

    for (int pass = 0; pass < 2; ++pass)
    {
        // Two passes of a 1-2-1 blur; the zero padding outside the band pulls the edge weights
        // down.
        for (int k = lo; k <= hi; ++k)
            blurred[(size_t) (k + 1)] = 0.25f * w[(size_t) k] + 0.5f * w[(size_t) (k + 1)] + 0.25f * w[(size_t) (k + 2)];
        for (int k = lo; k <= hi; ++k)
            w[(size_t) (k + 1)] = blurred[(size_t) (k + 1)];
    }

    m.fill (1.0f);
    for (int k = lo; k <= hi; ++k)
        m[(size_t) k] = dbToGainOrZero (-cmdDepthDb * std::clamp (0.67f * w[(size_t) (k + 1)] + 0.33f, 0.0f, 1.0f));

    applyShoulders (m, bins, std::sqrt (m[(size_t) lo]), std::sqrt (m[(size_t) hi]));
}

bool rideMask (const BinGains& targetMask, BinGains& mask, const RideTiming& timing) noexcept
{
    bool nearUnity = true;
    for (size_t k = 0; k < mask.size(); ++k)
    {
        // Attack applies where the target is below the mask, meaning the cut deepens.
        const float c = targetMask[k] < mask[k] ? timing.attackCoef : timing.releaseCoef;
        mask[k] = targetMask[k] * (1.0f - c) + mask[k] * c;
        nearUnity = nearUnity && std::abs (1.0f - mask[k]) <= 1.0e-6f;
    }
    if (nearUnity)
        mask.fill (1.0f);
    return nearUnity;
}

float rideDepthDb (float rideDb, float cmdDepthDb, const RideTiming& timing) noexcept
{
    const float c = cmdDepthDb > rideDb ? timing.attackCoef : timing.releaseCoef;
    return c * rideDb + (1.0f - c) * cmdDepthDb;
}

float channelLinkExponent (double ownBandPower, float linkedBandEnvDb, float cmdDepthDb,
                           float channelLinkPct, float rangeDb) noexcept
{
    const float ownDb = std::max (-120.0f, (float) (10.0 * std::log10 (std::max (ownBandPower, 1e-24))));
    // At 50 % link a channel 6 dB above the linked level gets depth plus 3 dB, then clamped to [0,
    // rangeDb].
    const float delta = std::clamp (ownDb - linkedBandEnvDb, -12.0f, 12.0f);
    const float channelDepth = std::clamp ((1.0f - channelLinkPct / 100.0f) * delta + cmdDepthDb,
                                           0.0f, std::max (0.0f, rangeDb));
    // The ratio is used as an exponent because mask^p scales the cut in dB by p.
    return channelDepth / cmdDepthDb;
}

bool channelsUnlinked (float channelLinkPct, Style style, int stereoMode) noexcept
{
    // Channels are unlinked only below 99.5 % link, outside the smooth style and with stereoMode
    // 0.
    return channelLinkPct < 99.5f && style != Style::smooth && stereoMode == 0;
}

} // namespace sorvane::engine
