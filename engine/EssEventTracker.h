#pragma once

#include <array>
#include <cstdint>

namespace sorvane::engine
{
struct DetectorFrame;

/** A finished ess, as kept in the detector's ring and published to the editor.
    peakDepthDb is the detector's own wish (its depth before the ride's limits);
    peakCommandedDb is the deepest cut the ride actually commanded during the
    ess, the figure a user is shown. */
struct EssEvent
{
    double startTime = 0.0;     // s
    double endTime = 0.0;       // s, the last frame that was still active
    double activeSeconds = 0.0; // time with evidence >= 0.35
    float peakConfidence = 0.0f;
    float peakDepthDb = 0.0f;
    float centroidMeanHz = 0.0f;
    float centroidSpreadHz = 0.0f;
    bool transient = false;
    float peakCommandedDb = 0.0f;
};

/** Segments detector frames into ess events: an event starts at evidence 0.5,
    stays active while evidence is at least 0.3 and ends 12 ms after that. A
    finished event waits as "pending" so a follow-up within 25 ms can merge into
    it; it reaches the 64-entry ring when the next separate event ends, if it
    lasted 10 ms with 8 ms of evidence >= 0.35. Clicks (a > 20 dB onset gone
    again within 15 ms) are discarded. */
class EssEventTracker
{
public:
    static constexpr int ringSize = 64;
    static constexpr double mergeSeconds = 0.025; // a follow-up this soon after an ess joins it

    void reset() noexcept;
    /** commandedDb: the depth the ride commands for this frame; mayStart:
        whether an ess may begin here (the band stands clear of its noise
        floor and is a new sound, see DetectorChain); onNoiseFloor: the band
        has rested on its floor, so this frame counts as no evidence at all
        (an ess running into a steady noise ends). */
    void processFrame (const DetectorFrame& frame, double hopSeconds, float commandedDb, bool mayStart,
                       bool onNoiseFloor) noexcept;

    /** Without a ride or a noise floor: the commanded depth is the detector's own. */
    void processFrame (const DetectorFrame& frame, double hopSeconds) noexcept;

    /** The rule a finished event must pass to enter the ring: 10 ms long with
        8 ms of evidence >= 0.35. */
    static bool lastsLongEnough (const EssEvent& event) noexcept;

    const std::array<EssEvent, ringSize>& ring() const noexcept { return events; }
    int writeIndex() const noexcept { return ringWriteIndex; }
    uint64_t count() const noexcept { return ringCount; }
    bool inEvent() const noexcept { return inside; }
    bool hasPending() const noexcept { return pendingValid; }
    /** Whether an ess starting at startTime would join the pending one. */
    bool joinsPending (double startTime) const noexcept;
    const EssEvent& current() const noexcept { return currentEvent; }
    const EssEvent& pending() const noexcept { return pendingEvent; }

private:
    void push (const EssEvent& event) noexcept;

    bool inside = false;
    bool pendingValid = false;
    EssEvent currentEvent;
    EssEvent pendingEvent;
    double nearPeakTime = 0.0;
    double releaseSeconds = 0.0;
    float maxOnsetDb = 0.0f;
    float peakLevelDb = -120.0f;
    double weightSum = 0.0, weightedCentroid = 0.0, weightedCentroidSq = 0.0;

    std::array<EssEvent, ringSize> events {};
    int ringWriteIndex = 0;
    uint64_t ringCount = 0;
};

} // namespace sorvane::engine
