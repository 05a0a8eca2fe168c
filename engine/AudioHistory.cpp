/*
 * Keeps the last capacity mono samples in a ring of atomic 64-bit entries, each holding a sample's
 * bits under the low 32 bits of its absolute index. The audio thread appends through record or
 * write and makes the new samples visible with publish. restart moves the start point under a
 * sequence counter. A reader on another thread snapshots the sequence, the indices and the
 * entries, checks every tag, and retries up to three times. record holds digital silence back in
 * heldSilence and writes it only when sound follows a short enough pause.
 */
#include "AudioHistory.h"

#include "engine/Silence.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

namespace sorvane::engine
{
AudioHistory::AudioHistory()
    : entries (new std::atomic<uint64_t>[capacity])
{
    // Every slot starts at a defined value before any reader can load it.
    for (int i = 0; i < capacity; ++i)
        entries[(size_t) i].store (0, std::memory_order_relaxed);
}

void AudioHistory::restart (double sampleRate) noexcept
{
    heldSilence = 0;
    // At 48 kHz this is llround(0.1 * 48000) = 4800 samples; a non-positive rate gives 0, so no
    // pause is written back.
    keptPauseSamples = sampleRate > 0.0 ? (uint64_t) std::llround (keptPauseSeconds * sampleRate) : 0;

    // The sequence is odd while start, rate and published index change, e.g. 4 to 5 and then 6; a
    // reader seeing an odd or changed value retries.
    const uint64_t s = sequence.load (std::memory_order_relaxed);
    sequence.store (s + 1, std::memory_order_relaxed);
    // Both indices are set to the write position, so a reader sees zero samples since the restart
    // until the next publish.
    startIndex.store (index, std::memory_order_release);
    rate.store (sampleRate, std::memory_order_release);
    publishedIndex.store (index, std::memory_order_release);
    sequence.store (s + 2, std::memory_order_release);
}

namespace
{
    /** entries[i] = (low 32 bits of firstIndex + i) << 32 | the bits of samples[i]. */
    void tag (const float* samples, uint64_t firstIndex, uint64_t* entries, int n) noexcept
    {
        int i = 0;
#if defined(__SSE2__)
        // Interleaving four samples' bits with their four indices gives two
        // entries per half (little-endian: the sample's bits are the low word).
        const __m128i step = _mm_set1_epi32 (4);
        // The 32-bit lanes wrap modulo 2^32, matching the scalar loop's mask.
        __m128i indices = _mm_add_epi32 (_mm_set1_epi32 ((int) (uint32_t) firstIndex), _mm_setr_epi32 (0, 1, 2, 3));
        for (; i + 4 <= n; i += 4)
        {
            const __m128i bits = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (samples + i));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (entries + i), _mm_unpacklo_epi32 (bits, indices));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (entries + i + 2), _mm_unpackhi_epi32 (bits, indices));
            indices = _mm_add_epi32 (indices, step);
        }
#endif
        for (; i < n; ++i)
        {
            uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof bits);
            // For example, firstIndex 5 and i 2 put tag 7 in the high word.
            entries[i] = (((firstIndex + (uint64_t) i) & 0xffffffffu) << 32) | bits;
        }
    }
} // namespace

void AudioHistory::write (const float* samples, int numSamples) noexcept
{
    // In runs up to the end of the ring; each entry is stored whole (a relaxed
    // atomic store), tagged with the low 32 bits of its absolute index. The
    // tagged values are made a group at a time, then stored one by one.
    constexpr int group = 64;
    uint64_t tagged[group];
    while (numSamples > 0)
    {
        const size_t slot = (size_t) (index % capacity);
        // A run never crosses the ring's end: at slot 262140 with 600 samples left, run is min(64,
        // 4) = 4, and the next run starts at slot 0.
        const int run = (int) std::min<size_t> ((size_t) std::min (numSamples, group), (size_t) capacity - slot);
        tag (samples, index, tagged, run);
        std::atomic<uint64_t>* entry = entries.get() + slot;
        int i = 0;
        for (; i + 4 <= run; i += 4)
        {
            entry[i].store (tagged[i], std::memory_order_relaxed);
            entry[i + 1].store (tagged[i + 1], std::memory_order_relaxed);
            entry[i + 2].store (tagged[i + 2], std::memory_order_relaxed);
            entry[i + 3].store (tagged[i + 3], std::memory_order_relaxed);
        }
        for (; i < run; ++i)
            entry[i].store (tagged[i], std::memory_order_relaxed);
        // index is absolute and only grows; the slot is always derived as index modulo capacity.
        index += (uint64_t) run;
        samples += run;
        numSamples -= run;
    }
}

void AudioHistory::writeZeros (uint64_t numSamples) noexcept
{
    static constexpr float zeros[64] {};
    while (numSamples > 0)
    {
        const int run = (int) std::min<uint64_t> (numSamples, 64);
        write (zeros, run);
        numSamples -= (uint64_t) run;
    }
}

void AudioHistory::recordSilence (int numSamples) noexcept
{
    // The clamp at keptPauseSamples + 1 marks a pause as too long without letting the count
    // overflow; a negative count adds nothing.
    heldSilence = std::min (heldSilence + (uint64_t) std::max (0, numSamples), keptPauseSamples + 1);
}

void AudioHistory::record (const float* samples, int numSamples) noexcept
{
    if (isSilent (samples, numSamples))
    {
        recordSilence (numSamples);
        return;
    }
    // With 4800 kept samples, a held count of 3000 is written as zeros, while 4801 is dropped.
    if (heldSilence <= keptPauseSamples)
        writeZeros (heldSilence);
    heldSilence = 0;
    write (samples, numSamples);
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
        // Values torn across a restart, or a rate not yet set, fail this check.
        if (end < start || ! std::isfinite (sampleRate) || sampleRate <= 0.0)
            continue;

        const uint64_t n = end - start;
        const uint64_t count = std::min<uint64_t> (n, (uint64_t) capacity);
        // For n = 1000, the first 261144 floats are zeroed and the 1000 samples fill the end.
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
            // A tag from another lap, or a non-finite value, marks the copy as torn.
            intact = (entry >> 32) == (absolute & 0xffffffffu) && std::isfinite (value);
            dest[offset + i] = value;
        }

        // The writer may have lapped the copy, or a restart may have happened.
        const uint64_t endAfter = publishedIndex.load (std::memory_order_acquire);
        // The tags cannot tell laps 2^32 samples apart, so a whole ring published during the copy
        // also forces a retry.
        if (! intact || endAfter - end >= (uint64_t) capacity || sequence.load (std::memory_order_acquire) != seq)
            continue;

        // This is n, not count, so it can exceed capacity.
        result.samplesSinceStart = n;
        result.sampleRate = sampleRate;
        return true;
    }
    return false;
}

} // namespace sorvane::engine
