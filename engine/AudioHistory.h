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

    /** The longest pause of digital silence kept inside sound (see record). */
    static constexpr double keptPauseSeconds = 0.1;

    AudioHistory();

    /** Restarts the history at the current write position (under the sequence
        counter), with nothing held back. */
    void restart (double sampleRate) noexcept;

    /** Audio thread: appends samples as they are; publish() makes them visible to readers. */
    void write (const float* samples, int numSamples) noexcept;
    void publish() noexcept;

    /** Audio thread: appends a block of what the user hears, except digital
        silence (every sample exactly 0). A host that has stopped its
        transport keeps sending zeros; left out, they leave the last sound
        heard in the history, which is what LEARN is meant to analyse.
        Silent blocks are held back, not written. When sound follows a pause
        of at most keptPauseSeconds, the pause is written first, so sound
        keeps its shape through short gaps, exact zeros in small blocks and
        quiet stretches of 16-bit audio. A longer pause is left out for good:
        the sound before and after it meet, and the samples counted since
        the restart are the samples recorded. Writing a pause back costs at
        most keptPauseSeconds of samples, once. */
    void record (const float* samples, int numSamples) noexcept;

    /** Audio thread: record for a block known to be digital silence. */
    void recordSilence (int numSamples) noexcept;

    struct ReadResult
    {
        uint64_t samplesSinceStart = 0; // n: samples written since the last restart
        double sampleRate = 0.0;
    };

    /** Copies the last min(n, capacity) samples into the end of dest[capacity]
        (the beginning zeroed). Fails after three torn or inconsistent attempts. */
    bool read (float* dest, ReadResult& result) const noexcept;

    uint64_t writeIndex() const noexcept { return index; }

    /** Test seam: overwrite one stored entry. */
    void corruptEntryForTest (uint64_t absoluteIndex, uint64_t value) noexcept;

private:
    void writeZeros (uint64_t numSamples) noexcept;

    std::unique_ptr<std::atomic<uint64_t>[]> entries;
    uint64_t index = 0; // writer's own
    // Writer's own: the silence held back since the last sound (counted up to
    // one past the longest kept pause; beyond that it is left out anyway).
    uint64_t heldSilence = 0;
    uint64_t keptPauseSamples = (uint64_t) (keptPauseSeconds * 48000.0);
    std::atomic<uint64_t> publishedIndex { 0 };
    std::atomic<uint64_t> startIndex { 0 };
    std::atomic<double> rate { 0.0 };
    std::atomic<uint64_t> sequence { 0 };
};

} // namespace sorvane::engine
