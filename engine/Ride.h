#pragma once

#include "engine/DetectorChain.h"

#include <algorithm>
#include <array>

namespace sorvane::engine
{
enum class Style : int
{
    smooth = 0,  // tilt above the lower band edge
    split = 1,   // flat cut of the whole band
    surgical = 2 // per-bin cut following the ess's own spectrum
};

using BinGains = std::array<float, Stft::numBins>;

/** Attack and release of the gain ride, per 48-sample chunk. */
struct RideTiming
{
    float attackMs = 0.8f;
    float releaseMs = 10.0f;
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
};

/** Speed scales both times (+50 % halves them, -50 % doubles them); the trims
    scale each on its own. The result is clamped to [0.2, 3.2] ms attack and
    [2.5, 40] ms release, or [0.2, 2.0] and [4, 30] for sessions saved before
    the wider limits existed. */
RideTiming computeRideTiming (float speedPct, float attackTrimPct, float releaseTrimPct,
                              bool legacyTiming, double sampleRate) noexcept;

/** The detector's depth, limited so the band never sits more than -rideFloorDb
    under the voice level. */
inline float commandedDepthDb (float bandEnvDb, float programDb, float depthDb, float rideFloorDb) noexcept
{
    return std::min (std::max (0.0f, bandEnvDb - programDb - rideFloorDb), depthDb);
}

inline float commandedDepthDb (const DetectorFrame& frame, float rideFloorDb) noexcept
{
    return commandedDepthDb (frame.bandEnvDb, frame.programDb, frame.depthDb, rideFloorDb);
}

/** Rebuilds the per-bin target gains for one chunk from the commanded depth,
    the style, the band bins and the detector's bin powers. */
void buildTargetMask (Style style, float cmdDepthDb, BandBins bins, double binHz,
                      const std::array<float, Stft::numBins>& binPowers, BinGains& targetMask) noexcept;

/** One ride step of the mask toward the target: attack where the cut deepens.
    Returns true when the mask is unity afterwards: once every bin is within a
    millionth of 1 (-0.0000087 dB) it is set to exactly 1, so quiet frames can
    skip the spectral transforms altogether. */
bool rideMask (const BinGains& targetMask, BinGains& mask, const RideTiming& timing) noexcept;

/** One ride step of the broadband depth used by the zero-latency paths. */
float rideDepthDb (float rideDb, float cmdDepthDb, const RideTiming& timing) noexcept;

/** The channel-link exponent p for one channel and frame: the shared cut curve
    is applied as mask^p. ownBandPower is the channel's summed in-band power. */
float channelLinkExponent (double ownBandPower, float linkedBandEnvDb, float cmdDepthDb,
                           float channelLinkPct, float rangeDb) noexcept;

/** True when each channel gets its own cut in the spectral path. */
bool channelsUnlinked (float channelLinkPct, Style style, int stereoMode) noexcept;

} // namespace sorvane::engine
