#pragma once

namespace sorvane::engine
{
/** The sums the detector runs over each frame and the output stage over each
    block, in an SSE2 form and, on x86-64, an AVX2 form with the same numbers. */

/** Where a detector frame's sums start and end (bins, inclusive; the sums
    reach at most bin 128). */
struct FrameBinRanges
{
    int bandLo, bandHi; // the detection band
    int body0, body1;   // the voice's body, 150..2800 Hz
    int low0, low1;     // the tilt's low side, 150..1500 Hz
    int high0, high1;   // the tilt's high side, 3000..9000 Hz
    int bright0;        // 2 kHz: the centroid's range starts here (above 128: none)
};

/** The power sums a detector frame is made of, each in double in the
    PartialSums order. */
struct FrameSums
{
    double band = 0, body = 0, low = 0, high = 0;
    double bright = 0, brightWeighted = 0; // above 2 kHz: the powers, and the powers times their frequencies
    double loudness = 0;                   // the K-weighted sum over 1..128
};

/** power[k] = re^2 + im^2 of the 129 bins of the interleaved spectrum, and the
    sums; frequency and weight are each bin's frequency and K-weighting,
    widened to double. With `wide` and a processor that runs AVX2, the same
    numbers come from eight bins and four parts at a time. */
void measureFrame (const float* spectrum, float* power, const FrameBinRanges& ranges, const double* frequency,
                   const double* weight, FrameSums& sums, bool wide) noexcept;

/** The loudness sums of a block for the gain-matched bypass: drySum the sum of
    dry[i]^2, outputSum that of (g_i out[i])^2 with g_i = gains[i], or `gain`
    where gains is null; the squares in double (a float square overflows from
    about 1.8e19 up), each in the PartialSums order. With `wide` and a
    processor that runs AVX2, the same numbers from four parts at a time. */
void sumSquares (const float* dry, const float* out, const float* gains, float gain, int n, double& drySum,
                 double& outputSum, bool wide = true) noexcept;

/** The sum of ln (power[k] + 1e-20) for k = first..last, as the logarithm of
    their product, kept in range by splitting each value into its mantissa and
    binary exponent: one logarithm in all. Mantissas lie in [0.5, 1), so even
    128 of them stay far above the double range's floor. Four partial products
    run side by side (a product of 65 factors one after another waits on each
    multiplication): part j takes the terms first + 4q + j of the whole quads,
    part 0 also the rest; their order moves only the last bits of the double.
    With `wide` and a processor that runs AVX2, the same number from the four
    parts in one register. */
double sumOfLogs (const float* power, int first, int last, bool wide = true) noexcept;

} // namespace sorvane::engine
