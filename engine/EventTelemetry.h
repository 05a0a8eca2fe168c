#pragma once

#include "engine/DetectorChain.h"
#include "engine/Ride.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace sorvane::engine
{
/** The spectrum snapshot of one ess: the frame with the deepest command. */
struct EventSpectrum
{
    enum Kind : int32_t
    {
        none = 0,
        measuredKind = 1,
        notMeasuredLive = 2,    // the zero-latency path was running
        notMeasuredUnlinked = 3 // each channel had its own cut
    };

    int64_t id = -1;
    float binHz = 0.0f;
    int32_t kind = none;
    bool measured = false;
    std::array<float, Stft::numBins> inputDb {};
    std::array<float, Stft::numBins> outputDb {};
};

struct PublishedEvent
{
    int64_t epoch = 0;
    uint64_t sequence = 0;
    EssEvent event;
    EventSpectrum spectrum;
};

static_assert (std::is_trivially_copyable_v<PublishedEvent>, "published records are copied word by word");

/** Every finished ess, with its spectrum snapshot, in a 64-slot ring that the
    audio thread writes without waiting and readers copy under sequence checks.

    Writer: the audio thread only (startEpoch at prepare, publishChunk per
    detector chunk). Readers: any thread, through readHeader() and read(); a
    reader retries a torn copy at most three times and then reports failure. */
class EventTelemetry
{
public:
    static constexpr int numSlots = 64;

    struct Header
    {
        uint64_t epoch = 0;
        uint64_t count = 0;
    };

    EventTelemetry();

    // ---- writer side (audio thread / prepare) ----------------------------------

    /** New epoch: earlier events can no longer be read; the header says count 0. */
    void startEpoch() noexcept;

    /** Everything the telemetry needs from one processed chunk. */
    struct ChunkView
    {
        const DetectorChain& detector;
        float commandedDepthDb;
        const BinGains& mask;
        bool live;
        bool unlinked;
        double binHz;
    };

    /** Snapshot update, publication of a newly finished event, pending-snapshot update. */
    void publishChunk (const ChunkView& chunk) noexcept;

    /** Publishes a finished record as event `record.sequence` of the current
        epoch: its slot first, then the header that makes it visible. */
    void publishRecord (PublishedEvent record) noexcept;

    uint64_t currentEpoch() const noexcept { return epoch; }

    // ---- reader side ----------------------------------------------------------------

    /** Fails when the header cannot be read consistently in three attempts. */
    bool readHeader (Header& out) const noexcept;

    /** True and fills out when event `sequence` of `epoch` is still available. */
    bool read (uint64_t epoch, uint64_t sequence, PublishedEvent& out) const noexcept;

    /** Test seam: writes a slot the way publication does, one word at a time,
        calling `between` after each word so a test can interleave a reader. */
    template <typename Between>
    void writeSlotForTest (const PublishedEvent& record, Between&& between) noexcept
    {
        writeSlot (
            record, [] (void* context) { (*static_cast<std::remove_reference_t<Between>*> (context))(); }, &between);
    }

private:
    static constexpr size_t recordWords = (sizeof (PublishedEvent) + 3) / 4;
    using Image = std::array<uint32_t, recordWords>;

    struct Slot
    {
        std::atomic<uint64_t> sequence { 0 };
        std::array<std::atomic<uint32_t>, recordWords> words {};
    };

    struct Snapshot
    {
        // The deepest frame's kind and bin spacing (its dB arrays stay zero):
        // its levels are kept as measured (the bins' powers and the mask's
        // gains) and made dB only when the ess is published: an ess deepens
        // over many frames, and each would otherwise cost 258 logarithms.
        EventSpectrum spectrum;
        std::array<float, Stft::numBins> binPowers {}, binGains {};
        bool holdsLevels = false; // binPowers and binGains hold a measured frame
        double startTime = -1.0;
        double endTime = -1.0;
        float bestDepthDb = -1.0f;
    };

    static void clear (Snapshot& snapshot) noexcept;

    void writeSlot (const PublishedEvent& record, void (*between) (void*) = nullptr, void* context = nullptr) noexcept;
    void writeHeader() noexcept;
    bool tryReadSlot (uint64_t sequence, PublishedEvent& out) const noexcept;

    std::unique_ptr<std::array<Slot, numSlots>> slots;

    std::atomic<uint64_t> headerSequence { 0 };
    std::array<std::atomic<uint32_t>, 4> headerWords {}; // epoch lo/hi, count lo/hi

    // Writer-side state, never shared.
    uint64_t epoch = 0;
    uint64_t publishedCount = 0;
    Snapshot running; // the event in progress
    Snapshot pending; // the detector's pending event: the next to be published
};

} // namespace sorvane::engine
