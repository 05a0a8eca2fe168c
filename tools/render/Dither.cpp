/*
 * Implements SampleQuantiser. Each sample is scaled to the output's integer grid, given TPDF noise
 * from a per-channel xorshift64* generator when dithered, rounded and clipped, then shifted into
 * the top bits of a 32-bit int.
 */
#include "Dither.h"

#include <algorithm>
#include <cmath>

namespace sorvane::tools
{
namespace
{
    /** splitmix64: spreads a seed so neighbouring channels get unrelated streams. */
    uint64_t mix (uint64_t x) noexcept
    {
        x += 0x9e3779b97f4a7c15ull;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        return x ^ (x >> 31);
    }
} // namespace

// Bits are clamped to 1..16; 16 bits give shift 16, scale 32768 and the range -32768..32767. The
// "| 1" keeps the state non-zero, since xorshift stays at zero once it reaches it.
SampleQuantiser::SampleQuantiser (int bits, Dither dither, int channel) noexcept
    : shift (32 - std::clamp (bits, 1, 16)),
      scale (std::ldexp (1.0, std::clamp (bits, 1, 16) - 1)),
      lowest (-scale),
      highest (scale - 1.0),
      dithered (dither == Dither::triangular),
      state (mix (seed + (uint64_t) channel) | 1)
{
}

double SampleQuantiser::nextUniform() noexcept
{
    // xorshift64*: fast, and the same sequence on every platform.
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return (double) ((state * 0x2545f4914f6cdd1dull) >> 11) * 0x1.0p-53;
}

int SampleQuantiser::quantiseSample (float x) noexcept
{
    // x == x is false only for NaN, which becomes 0.
    double v = x == x ? (double) x * scale : 0.0;
    if (dithered)
        v += nextUniform() - nextUniform();
    // Halves round up: 2.5 gives 3 and -2.5 gives -2.
    return (int) std::clamp (std::floor (v + 0.5), lowest, highest);
}

void SampleQuantiser::quantise (const float* in, int* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = (int) ((uint32_t) quantiseSample (in[i]) << shift);
}

} // namespace sorvane::tools
