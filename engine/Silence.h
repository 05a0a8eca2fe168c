#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

namespace sorvane::engine
{
/** Digital silence: every sample exactly zero (+0 or -0; a NaN is not). The
    samples are read as bit patterns, so the scan vectorises and never waits
    on a floating-point comparison. */
inline bool isSilent (const float* x, int numSamples) noexcept
{
    // Sound is seldom zero at its first sample: that answer costs one read.
    if (numSamples > 0 && x[0] != 0.0f)
        return false;
    uint32_t any = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, x + i, sizeof bits);
        any |= bits & 0x7fffffffu;
    }
    return any == 0;
}

/** Every sample +0 exactly (bit pattern 0): the silence whose every product
    and sum is +0 again, so a path fed with it computes nothing but +0. */
inline bool isPositiveZero (const float* x, int numSamples) noexcept
{
    if (numSamples > 0 && x[0] != 0.0f)
        return false;
    int i = 0;
    uint32_t any = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i vectorBits = zero;
    for (; i + 8 <= numSamples; i += 8)
    {
        vectorBits = _mm_or_si128 (vectorBits, _mm_or_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (x + i)),
                                                             _mm_loadu_si128 (reinterpret_cast<const __m128i*> (x + i + 4))));
        // Sound is told within 64 samples: the rest need not be read.
        if ((i & 56) == 56 && _mm_movemask_epi8 (_mm_cmpeq_epi8 (vectorBits, zero)) != 0xffff)
            return false;
    }
    any = (uint32_t) (_mm_movemask_epi8 (_mm_cmpeq_epi8 (vectorBits, zero)) != 0xffff);
#endif
    for (; i < numSamples; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, x + i, sizeof bits);
        any |= bits;
    }
    return any == 0;
}

/** How many samples at the end of x[0..n) are exactly zero (n when all are),
    read from the end: sound, and noise too, seldom ends in a zero, so the
    answer mostly costs one read (24-bit dither is zero in three samples of
    four, and a scan of the whole run first would read all of them). */
inline int trailingSilence (const float* x, int numSamples) noexcept
{
    int k = 0;
    while (k < numSamples && x[numSamples - 1 - k] == 0.0f)
        ++k;
    return k;
}

} // namespace sorvane::engine
