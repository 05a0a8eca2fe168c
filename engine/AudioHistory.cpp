#include "AudioHistory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sorvane::engine
{
AudioHistory::AudioHistory()
    : entries (new std::atomic<uint64_t>[capacity])
{
    for (int i = 0; i < capacity; ++i)
        entries[(size_t) i].store (0, std::memory_order_relaxed);
}

void AudioHistory::restart (double sampleRate) noexcept
{
    const uint64_t s = sequence.load (std::memory_order_relaxed);
    sequence.store (s + 1, std::memory_order_relaxed);
    startIndex.store (index, std::memory_order_release);
    rate.store (sampleRate, std::memory_order_release);
    publishedIndex.store (index, std::memory_order_release);
    sequence.store (s + 2, std::memory_order_release);
}

void AudioHistory::write (const float* samples, int numSamples) noexcept
{
    // In runs up to the end of the ring; each entry is stored whole (a relaxed
    // atomic store), tagged with the low 32 bits of its absolute index.
    while (numSamples > 0)
    {
        const size_t slot = (size_t) (index % capacity);
        const int run = (int) std::min<size_t> ((size_t) numSamples, (size_t) capacity - slot);
        std::atomic<uint64_t>* entry = entries.get() + slot;
        for (int i = 0; i < run; ++i)
        {
            uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof bits);
            entry[i].store ((((index + (uint64_t) i) & 0xffffffffu) << 32) | bits, std::memory_order_relaxed);
        }
        index += (uint64_t) run;
        samples += run;
        numSamples -= run;
    }
}

void AudioHistory::publish() noexcept
{
    // Release: a reader that sees this index also sees every entry before it.
    publishedIndex.store (index, std::memory_order_release);
}

void AudioHistory::corruptEntryForTest (uint64_t absoluteIndex, uint64_t value) noexcept
{
    entries[(size_t) (absoluteIndex % capacity)].store (value, std::memory_order_release);
}

bool AudioHistory::read (float* dest, ReadResult& result) const noexcept
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const uint64_t seq = sequence.load (std::memory_order_acquire);
        if ((seq & 1u) != 0)
            continue;
        const uint64_t start = startIndex.load (std::memory_order_acquire);
        const double sampleRate = rate.load (std::memory_order_acquire);
        const uint64_t end = publishedIndex.load (std::memory_order_acquire);
        if (end < start || ! std::isfinite (sampleRate) || sampleRate <= 0.0)
            continue;

        const uint64_t n = end - start;
        const uint64_t count = std::min<uint64_t> (n, (uint64_t) capacity);
        const size_t offset = (size_t) (capacity - count);
        std::fill (dest, dest + offset, 0.0f);

        bool intact = true;
        for (uint64_t i = 0; i < count && intact; ++i)
        {
            const uint64_t absolute = end - count + i;
            const uint64_t entry = entries[(size_t) (absolute % capacity)].load (std::memory_order_acquire);
            const uint32_t bits = (uint32_t) (entry & 0xffffffffu);
            float value;
            std::memcpy (&value, &bits, sizeof value);
            intact = (entry >> 32) == (absolute & 0xffffffffu) && std::isfinite (value);
            dest[offset + i] = value;
        }

        // The writer may have lapped the copy, or a restart may have happened.
        const uint64_t endAfter = publishedIndex.load (std::memory_order_acquire);
        if (! intact || endAfter - end >= (uint64_t) capacity || sequence.load (std::memory_order_acquire) != seq)
            continue;

        result.samplesSinceStart = n;
        result.sampleRate = sampleRate;
        return true;
    }
    return false;
}

} // namespace sorvane::engine
