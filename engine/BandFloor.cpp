#include "engine/BandFloor.h"

#include <algorithm>
#include <cmath>

namespace sorvane::engine
{
void BandFloor::prepare (double hopSeconds)
{
    hop = hopSeconds;
    coefficient = std::exp (-hopSeconds / smoothingSeconds);
    hopsPerSubWindow = std::max (1, (int) std::lround (subWindowSeconds / hopSeconds));
    reset();
}

void BandFloor::reset() noexcept
{
    smoothedPower = 0.0;
    pastMinimaDb.fill (-120.0f);
    runningMinDb = -120.0f;
    hopsInSubWindow = 0;
    onFloorSeconds = 0.0;
}

BandFloor::Verdict BandFloor::process (double bandPower, float bandEnvDb, float onsetDb) noexcept
{
    smoothedPower = coefficient * smoothedPower + (1.0 - coefficient) * bandPower;
    const float levelDb = smoothedPower > 1e-12 ? std::max (-120.0f, 10.0f * std::log10 ((float) smoothedPower)) : -120.0f;

    // A new sub-window starts from this frame's level; the oldest complete one drops out.
    if (hopsInSubWindow == hopsPerSubWindow)
    {
        std::rotate (pastMinimaDb.begin(), pastMinimaDb.begin() + 1, pastMinimaDb.end());
        pastMinimaDb.back() = runningMinDb;
        runningMinDb = levelDb;
        hopsInSubWindow = 0;
    }
    runningMinDb = std::min (runningMinDb, levelDb);
    ++hopsInSubWindow;

    Verdict v;
    v.floorDb = runningMinDb;
    for (const float m : pastMinimaDb)
        v.floorDb = std::min (v.floorDb, m);

    const float standDb = bandEnvDb - v.floorDb;
    v.clear = standDb > noiseWithinDb || onsetDb > noiseWithinDb;
    // Resting means sitting on the floor: neither standing clear above it nor
    // far under it (a band far under its floor is falling faster than the
    // floor follows, not holding a noise's level). A lone onset does not
    // lift a band off its floor: a noise's scatter makes one now and then.
    const bool onFloor = standDb <= noiseWithinDb && standDb >= -noiseWithinDb;
    onFloorSeconds = onFloor ? onFloorSeconds + hop : 0.0;
    v.resting = onFloorSeconds >= restSeconds - 1e-9;
    return v;
}

} // namespace sorvane::engine
