#pragma once

#include <cstdint>

namespace sorvane::tools
{
enum class Dither
{
    none,      // round to the nearest step
    triangular // TPDF dither of ±1 step before rounding (the default for 16 bits or fewer)
};

/** Turns float samples (full scale ±1) into integers of 16 bits or fewer,
    rounding to the nearest step, with triangular (TPDF) dither unless told not to.

    The framework's writers take 32-bit integers and keep their top bits, which
    truncates: every sample lands up to one step low (−0.5 of a step on
    average). Handing them values already on the output's grid makes that
    truncation exact.

    Error, in steps of the output: rounding alone is within ±0.5 (variance 1/12
    for busy audio, but it follows the signal); TPDF dither, the difference of
    two uniform draws in [0, 1), spans ±1 with variance 1/6, and makes the total
    error's mean 0 and variance 1/12 + 1/6 = 1/4 whatever the signal.

    Deterministic: each channel's noise comes from its own generator started
    from a fixed seed, so a file rendered twice (alone or in a batch, in any
    block size) gives the same bytes. */
class SampleQuantiser
{
public:
    static constexpr uint64_t seed = 0x5d1e7ab0c0ffee11ull;

    /** bits: 1 to 16; channel: the file's channel index (its own noise). */
    SampleQuantiser (int bits, Dither dither, int channel) noexcept;

    /** Writes n samples as 32-bit integers with the value in the top `bits`
        bits (the layout the framework's writers expect). Out of range and NaN
        samples clip to full scale or read as 0. */
    void quantise (const float* in, int* out, int n) noexcept;

    /** One sample, as a value on the output's grid (−2^(bits−1) .. 2^(bits−1) − 1). */
    int quantiseSample (float x) noexcept;

    /** Whether an output of this many bits gets quantised here (integer, 16 or fewer). */
    static bool handles (int bits, bool floatingPoint) noexcept { return ! floatingPoint && bits >= 1 && bits <= 16; }

private:
    double nextUniform() noexcept;

    int shift;
    double scale, lowest, highest;
    bool dithered;
    uint64_t state;
};

} // namespace sorvane::tools
