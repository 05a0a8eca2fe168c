#pragma once

#include <array>
#include <cstddef>

namespace sorvane::engine
{
/** The 256-point real transform behind the STFT.

    Layout as JUCE's real-only transforms: the spectrum holds 129 interleaved
    (re, im) pairs for bins 0..128, un-normalised; the inverse includes no
    1/256 scaling (the caller folds it into its synthesis window) and, as a
    real inverse must, ignores the imaginary parts of bins 0 and 128.

    The real transform is a complex one of 128 points over the sample pairs
    (x[2n] + i x[2n+1]), followed by the split into the real signal's
    spectrum. The complex transform runs as 8 x 16 (eight-point transforms,
    twiddles, sixteen-point transforms), four transforms side by side in the
    lanes of a vector: SSE2 where the build has it, else plain code doing the
    same operations lane by lane. The arithmetic is fixed, so every instance
    and every run computes the same numbers. No allocation, no lock; each
    instance has its own buffers, so instances may run on different threads. */
class RealFft
{
public:
    static constexpr int size = 256;
    static constexpr int numBins = size / 2 + 1;

    /** Which code runs the transforms: vectors where the build has them, or the
        portable lane-by-lane code (for tests: the two give the same numbers). */
    enum class Kernel
    {
        vector,
        portable
    };

    explicit RealFft (Kernel kernelToUse = Kernel::vector) noexcept;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    float* time() noexcept { return timeData.data(); }         // 256 floats
    float* spectrum() noexcept { return spectrumData.data(); } // 258 floats

    /** time -> spectrum. time is left as it was. */
    void forward() noexcept;
    /** spectrum -> time, scaled by 256. The spectrum is left as it was. */
    void inverseUnscaled() noexcept;

    /** The working space of the complex transform (four-lane groups). */
    struct Work
    {
        static constexpr int points = size / 2;
        alignas (16) std::array<float, 2 * 16 * 2 * 4> columns; // two groups of sixteen complex vectors
        alignas (16) std::array<float, points + 4> re, im;      // the 128 complex values, one past the end repeating the first
        alignas (16) std::array<float, points + 4> resultRe, resultIm;
    };

private:
    Kernel kernel;
    alignas (16) std::array<float, size> timeData {};
    alignas (16) std::array<float, 2 * numBins + 2> spectrumData {};
    Work work {};
};

} // namespace sorvane::engine
