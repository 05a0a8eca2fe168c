/*
 * Hands finished ess events from the processing thread to readers without locks. Each slot and the
 * header carry a counter that is odd during a write and even after it. A reader keeps a copy only
 * if the counter was even and unchanged across it. publishChunk runs once per chunk: it snapshots
 * the deepest-commanded frame of the running event, moves that snapshot to the pending one when
 * the detector's pending event changes, and publishes a record when the ring count moves. Readers
 * see nothing until the first header write.
 */
#include "EventTelemetry.h"

#include <cmath>
#include <cstring>

namespace sorvane::engine
{
namespace
{
    // After three torn or in-progress attempts a read gives up instead of waiting.
    constexpr int readAttempts = 3;

    // 64-bit values travel as two 32-bit atomic words and are put back together with join.
    inline uint32_t low32 (uint64_t v) noexcept { return (uint32_t) (v & 0xffffffffu); }
    inline uint32_t high32 (uint64_t v) noexcept { return (uint32_t) (v >> 32); }
    inline uint64_t join (uint32_t lo, uint32_t hi) noexcept { return ((uint64_t) hi << 32) | lo; }

    /** The snapshot's input and output levels in dB, bin by bin, from the
        powers and gains measured at its deepest frame. */
    void levelsToDb (const std::array<float, Stft::numBins>& powers, const std::array<float, Stft::numBins>& gains,
                     EventSpectrum& spectrum) noexcept
    {
        for (size_t k = 0; k < powers.size(); ++k)
        {
            // Clamping to 1e-24 keeps the log finite (-240 dB), and the result is then raised to
            // -120. Output is gain times amplitude: power 1e-4 (-40 dB) with gain 0.5 gives 0.005,
            // about -46 dB.
            const float p = std::max (powers[k], 1e-24f);
            spectrum.inputDb[k] = std::max (-120.0f, 10.0f * std::log10 (p));
            const float out = gains[k] * std::sqrt (p);
            const float outDb = out > 0.0f ? 20.0f * std::log10 (out) : -120.0f;
            spectrum.outputDb[k] = outDb > -120.0f ? outDb : -120.0f;
        }
    }
} // namespace

void EventTelemetry::clear (Snapshot& snapshot) noexcept
{
    // Outside an event this runs every chunk: a few stores. The snapshot's
    // dB arrays are never written (levels are made dB at publication), so
    // they hold zeros already.
    auto& s = snapshot.spectrum;
    // An id of -1 and kind none mark an empty snapshot.
    s.id = -1;
    s.binHz = 0.0f;
    s.kind = EventSpectrum::none;
    s.measured = false;
    snapshot.holdsLevels = false;
}

EventTelemetry::EventTelemetry()
    : slots (std::make_unique<std::array<Slot, numSlots>>())
{
}

void EventTelemetry::startEpoch() noexcept
{
    // The new epoch makes readers start over at sequence 0. The -1 sentinels make the next event's
    // first frame look new, and let any depth of zero or more beat the stored best.
    ++epoch;
    publishedCount = 0;
    clear (running);
    clear (pending);
    running.startTime = running.endTime = -1.0;
    running.bestDepthDb = -1.0f;
    pending.startTime = pending.endTime = -1.0;
    pending.bestDepthDb = -1.0f;
    writeHeader();
}

void EventTelemetry::writeHeader() noexcept
{
    // The counter is odd while the four words are stored and even afterward.
    const uint64_t s = headerSequence.load (std::memory_order_relaxed);
    headerSequence.store (s + 1, std::memory_order_relaxed);
    headerWords[0].store (low32 (epoch), std::memory_order_release);
    headerWords[1].store (high32 (epoch), std::memory_order_release);
    headerWords[2].store (low32 (publishedCount), std::memory_order_release);
    headerWords[3].store (high32 (publishedCount), std::memory_order_release);
    headerSequence.store (s + 2, std::memory_order_release);
}

void EventTelemetry::writeSlot (const PublishedEvent& record, void (*between) (void*), void* context) noexcept
{
    Image image {};
    // The record is copied bytewise into atomic words. When between is given, it runs after each
    // word, in the middle of the write.
    std::memcpy (image.data(), &record, sizeof (PublishedEvent));

    // A slot is reused every numSlots sequences.
    auto& slot = (*slots)[(size_t) (record.sequence % numSlots)];
    const uint64_t s = slot.sequence.load (std::memory_order_relaxed);
    slot.sequence.store (s + 1, std::memory_order_relaxed); // odd: being written
    for (size_t i = 0; i < recordWords; ++i)
    {
        slot.words[i].store (image[i], std::memory_order_release);
        if (between != nullptr)
            between (context);
    }
    slot.sequence.store (s + 2, std::memory_order_release); // even: complete
}

void EventTelemetry::publishChunk (const ChunkView& chunk) noexcept
{
    const auto& detector = chunk.detector;

    // Snapshot of the running event: the frame with the deepest command so far.
    if (detector.inEvent())
    {
        const auto& current = detector.currentEvent();
        // A new start time means a new event, so the previous snapshot is dropped.
        if (current.startTime != running.startTime)
        {
            clear (running);
            running.bestDepthDb = -1.0f;
            running.startTime = current.startTime;
        }

        // Only a deeper command replaces the snapshot. Bin levels are stored only when the chunk
        // is neither live nor unlinked; otherwise just the kind is recorded.
        if (chunk.commandedDepthDb > running.bestDepthDb)
        {
            auto& spectrum = running.spectrum;
            running.bestDepthDb = chunk.commandedDepthDb;
            spectrum.binHz = (float) chunk.binHz;
            spectrum.measured = ! chunk.live && ! chunk.unlinked;
            spectrum.kind = chunk.live ? EventSpectrum::notMeasuredLive
                                       : (chunk.unlinked ? EventSpectrum::notMeasuredUnlinked : EventSpectrum::measuredKind);
            if (spectrum.measured)
            {
                running.binPowers = detector.binPowers();
                running.binGains = chunk.mask;
                running.holdsLevels = true;
            }
        }
    }

    // Publication of an event the detector has just pushed into its ring.
    if (detector.eventCount() != publishedCount)
    {
        const uint64_t count = detector.eventCount();
        const auto& event = detector.eventRing()[(size_t) ((detector.eventWriteIndex() + DetectorChain::eventRingSize - 1)
                                                           % DetectorChain::eventRingSize)];
        PublishedEvent record;
        record.epoch = (int64_t) epoch;
        record.sequence = count - 1;
        record.event = event;
        record.spectrum = pending.spectrum;
        if (pending.holdsLevels)
            levelsToDb (pending.binPowers, pending.binGains, record.spectrum);
        record.spectrum.id = (int64_t) record.sequence;
        // The spectrum counts as measured only if the pending snapshot was taken for this same
        // event.
        record.spectrum.measured = pending.spectrum.measured && pending.startTime == event.startTime;

        publishRecord (record);
    }

    // The pending snapshot always belongs to the event that will be published next.
    if (detector.hasPendingEvent())
    {
        const auto& p = detector.pendingEvent();
        if (p.startTime != pending.startTime || p.endTime != pending.endTime)
        {
            // If only the end time moved (a merge), the running snapshot replaces the pending one
            // only when it went deeper.
            if (p.startTime != pending.startTime || running.bestDepthDb > pending.bestDepthDb)
            {
                pending.spectrum = running.spectrum;
                pending.binPowers = running.binPowers;
                pending.binGains = running.binGains;
                pending.holdsLevels = running.holdsLevels;
                pending.bestDepthDb = running.bestDepthDb;
            }
            pending.startTime = p.startTime;
            pending.endTime = p.endTime;
        }
    }

    if (! detector.inEvent())
    {
        clear (running);
        running.startTime = -1.0;
        running.bestDepthDb = -1.0f;
    }
}

void EventTelemetry::publishRecord (PublishedEvent record) noexcept
{
    record.epoch = (int64_t) epoch;
    writeSlot (record);
    // publishedCount now equals the detector's count, so nothing more is published until the ring
    // count moves again.
    publishedCount = record.sequence + 1;
    writeHeader();
}

bool EventTelemetry::readHeader (Header& out) const noexcept
{
    for (int attempt = 0; attempt < readAttempts; ++attempt)
    {
        const uint64_t before = headerSequence.load (std::memory_order_acquire);
        // Zero means no header was ever written; odd means a write is in progress.
        if (before == 0 || (before & 1u) != 0)
            continue;
        uint32_t w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = headerWords[(size_t) i].load (std::memory_order_acquire);
        // A changed counter means the writer touched the words during the copy, so the copy is
        // discarded.
        if (headerSequence.load (std::memory_order_relaxed) != before)
            continue;
        out.epoch = join (w[0], w[1]);
        out.count = join (w[2], w[3]);
        return true;
    }
    return false;
}

bool EventTelemetry::tryReadSlot (uint64_t sequence, PublishedEvent& out) const noexcept
{
    const auto& slot = (*slots)[(size_t) (sequence % numSlots)];
    for (int attempt = 0; attempt < readAttempts; ++attempt)
    {
        const uint64_t before = slot.sequence.load (std::memory_order_acquire);
        if (before == 0 || (before & 1u) != 0)
            continue;
        Image image;
        for (size_t i = 0; i < recordWords; ++i)
            image[i] = slot.words[i].load (std::memory_order_acquire);
        if (slot.sequence.load (std::memory_order_relaxed) != before)
            continue;
        std::memcpy (static_cast<void*> (&out), image.data(), sizeof (PublishedEvent));
        return true;
    }
    return false;
}

bool EventTelemetry::read (uint64_t wantedEpoch, uint64_t sequence, PublishedEvent& out) const noexcept
{
    auto available = [&] (const Header& h) {
        // The sequence must be in this epoch, already published, and no more than numSlots behind
        // the count, or its slot may hold a newer event.
        return h.epoch == wantedEpoch && sequence < h.count && h.count - sequence <= (uint64_t) numSlots;
    };

    Header header;
    if (! readHeader (header) || ! available (header))
        return false;

    PublishedEvent local;
    if (! tryReadSlot (sequence, local))
        return false;
    // The slot's own epoch and sequence catch a slot that a later event or epoch has already
    // taken.
    if ((uint64_t) local.epoch != wantedEpoch || local.sequence != sequence)
        return false;

    // The slot may have been reused between the header and the copy.
    if (! readHeader (header) || ! available (header))
        return false;

    out = local;
    return true;
}

} // namespace sorvane::engine
