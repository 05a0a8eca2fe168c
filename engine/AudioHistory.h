#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace sorvane::engine
{
/** The last 262144 mono input samples, each tagged with the low 32 bits of its
    absolute sample index, so a reader on another thread (LEARN) can copy a
    consistent stretch without ever making the audio thread wait. */
class AudioHistory
{
public:
    static constexpr int capacity = 262144;

    AudioHistory();

    /** Restarts the history at the current write position (under the sequence counter). */
    void restart (double sampleRate) noexcept;

    /** Audio thread: appends samples; publish() makes them visible to readers. */
    void write (const float* samples, int numSamples) noexcept;
    void publish() noexcept;

    struct ReadResult
    {
        uint64_t samplesSinceStart = 0;  // n: samples written since the last restart
        double sampleRate = 0.0;
    };

    /** Copies the last min(n, capacity) samples into the end of dest[capacity]
        (the beginning zeroed). Fails after three torn or inconsistent attempts. */
    bool read (float* dest, ReadResult& result) const noexcept;

    uint64_t writeIndex() const noexcept { return index; }

    /** Test seam: overwrite one stored entry. */
    void corruptEntryForTest (uint64_t absoluteIndex, uint64_t value) noexcept;

private:
    std::unique_ptr<std::atomic<uint64_t>[]> entries;
    uint64_t index = 0;  // writer's own
    std::atomic<uint64_t> publishedIndex { 0 };
    std::atomic<uint64_t> startIndex { 0 };
    std::atomic<double> rate { 0.0 };
    std::atomic<uint64_t> sequence { 0 };
};

} // namespace sorvane::engine
