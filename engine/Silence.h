#pragma once

#include <cstdint>
#include <cstring>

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

/** How many samples at the end of x[0..n) are exactly zero (n when all are). */
inline int trailingSilence (const float* x, int numSamples) noexcept
{
    if (isSilent (x, numSamples))
        return numSamples;
    int k = 0;
    while (k < numSamples && x[numSamples - 1 - k] == 0.0f)
        ++k;
    return k;
}

} // namespace sorvane::engine
