/*
 * Turns detector frames, one per call, into ess events. An event opens when evidence reaches 0.5
 * and starting is allowed. While it is open, processFrame collects peaks, active time, early onset
 * and an envelope-weighted centroid. The event closes after 12 ms of evidence below 0.3. A closed
 * event that is not a click either merges into the pending event or replaces it. In the second
 * case the old pending event goes to the ring if it lasted long enough, so the ring always trails
 * the pending event by one.
 */
#include "engine/EssEventTracker.h"

#include "engine/DetectorChain.h"

#include <algorithm>
#include <cmath>

namespace sorvane::engine
{
namespace
{
    // Timing comparisons on sums of hop lengths: values within this of a limit count as equal.
    constexpr double timeTolerance = 1e-9;

    // Hop times are summed in double, so twelve hops of 0.001 s can come to 0.011999999999999999;
    // the tolerance still lets that count as 0.012.
    inline bool atLeast (double value, double limit) noexcept { return value >= limit - timeTolerance; }
    inline bool below (double value, double limit) noexcept { return value < limit - timeTolerance; }
} // namespace

void EssEventTracker::reset() noexcept
{
    *this = EssEventTracker {};
}

void EssEventTracker::processFrame (const DetectorFrame& frame, double hopSeconds) noexcept
{
    // Every frame may start an event, no frame counts as noise floor, and the commanded depth is
    // the detector's own depthDb.
    processFrame (frame, hopSeconds, frame.depthDb, true, false);
}

void EssEventTracker::processFrame (const DetectorFrame& frame, double hopSeconds, float commandedDb, bool mayStart,
                                    bool onNoiseFloor) noexcept
{
    // A frame on the noise floor has zero evidence: it can never start an event, and it counts
    // toward the release of a running one.
    const float evidence = onNoiseFloor ? 0.0f : frame.evidence;
    const double time = frame.time;

    // Starting an event clears every per-event accumulator, so nothing carries over from the last
    // event.
    if (! inside && evidence >= 0.5f && mayStart)
    {
        inside = true;
        currentEvent = EssEvent {};
        currentEvent.startTime = currentEvent.endTime = time;
        nearPeakTime = time;
        releaseSeconds = 0.0;
        maxOnsetDb = 0.0f;
        peakLevelDb = -120.0f;
        weightSum = weightedCentroid = weightedCentroidSq = 0.0;
    }

    if (! inside)
        return;

    auto& e = currentEvent;
    e.peakConfidence = std::max (e.peakConfidence, frame.confidence);
    e.peakDepthDb = std::max (e.peakDepthDb, frame.depthDb);
    e.peakCommandedDb = std::max (e.peakCommandedDb, commandedDb);
    if (evidence >= 0.35f)
        e.activeSeconds += hopSeconds;
    // Only onsets within the first 8 ms of the event are used for the click test.
    if (below (time - e.startTime, 0.008))
        maxOnsetDb = std::max (maxOnsetDb, frame.onsetDb);
    peakLevelDb = std::max (peakLevelDb, frame.bandLevelDb);
    // Records the last frame within 12 dB of the running peak band level; the click test measures
    // how soon after the start this was.
    if (frame.bandLevelDb >= peakLevelDb - 12.0f)
        nearPeakTime = time;

    if (evidence >= 0.3f)
    {
        e.endTime = time;
        releaseSeconds = 0.0;
        // Each frame is weighted by its linear envelope amplitude, so -20 dB weighs 0.1. Frames at
        // -100 dB or below weigh nothing, and an event made only of such frames keeps a centroid
        // mean and spread of 0.
        const double w = frame.bandEnvDb > -100.0f ? std::pow (10.0, frame.bandEnvDb / 20.0) : 0.0;
        weightSum += w;
        weightedCentroid += w * frame.centroidHz;
        weightedCentroidSq += w * (double) frame.centroidHz * frame.centroidHz;
        return;
    }

    // Any frame with evidence >= 0.3 resets this to zero. At a 1 ms hop, twelve weaker frames in a
    // row end the event.
    releaseSeconds += hopSeconds;
    if (! atLeast (releaseSeconds, 0.012))
        return;

    inside = false;

    // A sharp onset that is gone again within 15 ms is a click or plosive, not an ess.
    e.transient = false;
    // A click is dropped outright: the pending event stays as it was and nothing enters the ring.
    if (maxOnsetDb > 20.0f)
    {
        e.transient = below (nearPeakTime - e.startTime, 0.015);
        if (e.transient)
            return;
    }

    if (weightSum > 0.0)
    {
        const double mean = weightedCentroid / weightSum;
        e.centroidMeanHz = (float) mean;
        // Variance is E[x²] minus the squared mean, clamped at zero so that rounding cannot make
        // the square root NaN.
        e.centroidSpreadHz = (float) std::sqrt (std::max (0.0, weightedCentroidSq / weightSum - mean * mean));
    }

    if (pendingValid)
    {
        auto& p = pendingEvent;
        // With pending ending at 1.000 s, an event starting at 1.020 s has a 0.020 s gap and
        // joins. The pending event keeps its own centroid figures.
        if (joinsPending (e.startTime))
        {
            p.endTime = e.endTime;
            p.activeSeconds += e.activeSeconds;
            p.peakConfidence = std::max (p.peakConfidence, e.peakConfidence);
            p.peakDepthDb = std::max (p.peakDepthDb, e.peakDepthDb);
            p.peakCommandedDb = std::max (p.peakCommandedDb, e.peakCommandedDb);
            return;
        }

        // An old pending event that is too short is dropped, not pushed.
        if (lastsLongEnough (p))
            push (p);
    }

    pendingEvent = e;
    pendingValid = true;
}

bool EssEventTracker::joinsPending (double startTime) const noexcept
{
    // Because of the tolerance, a gap of exactly 25 ms does not join.
    return pendingValid && below (startTime - pendingEvent.endTime, mergeSeconds);
}

bool EssEventTracker::lastsLongEnough (const EssEvent& event) noexcept
{
    // Length runs from the start to the last active frame, so the 12 ms release tail is not
    // counted.
    return atLeast (event.endTime - event.startTime, 0.010) && atLeast (event.activeSeconds, 0.008);
}

void EssEventTracker::push (const EssEvent& event) noexcept
{
    events[(size_t) ringWriteIndex] = event;
    // At 64 entries the oldest is overwritten. ringCount keeps growing, so readers can tell how
    // many events were pushed in total.
    ringWriteIndex = (ringWriteIndex + 1) % ringSize;
    ++ringCount;
}

} // namespace sorvane::engine
