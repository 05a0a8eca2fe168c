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
    twiddles, sixteen-point transforms), several transforms side by side in
    the lanes of a vector: eight with AVX2 where the processor has it, four
    with SSE2 where the build has it, else plain code doing the same
    operations lane by lane. Every kernel does the same single-precision
    operations in the same order for each value (no fused multiply-add), so
    every kernel, instance and run computes the same numbers to the bit. No
    allocation, no lock; each instance has its own buffers, so instances may
    run on different threads. */
class RealFft
{
public:
    static constexpr int size = 256;
    static constexpr int numBins = size / 2 + 1;

    /** Which code runs the transforms: four-lane vectors (SSE2) where the build
        has them, the portable lane-by-lane code, or eight-lane vectors (AVX2)
        where the processor has them. All give the same numbers; the choice is
        for tests and benchmarks. */
    enum class Kernel
    {
        vector,
        portable,
        wide
    };

    /** Runs the fastest kernel this processor has (fastestKernel()). */
    RealFft() noexcept;
    /** Runs the given kernel; wide where the processor lacks AVX2 runs vector. */
    explicit RealFft (Kernel kernelToUse) noexcept;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    float* time() noexcept { return timeData.data(); }         // 256 floats
    float* spectrum() noexcept { return spectrumData.data(); } // 258 floats

    /** time -> spectrum. time is left as it was. */
    void forward() noexcept;
    /** spectrum -> time, scaled by 256. The spectrum is left as it was. */
    void inverseUnscaled() noexcept;

    /** The kernel this instance runs. */
    Kernel kernelInUse() const noexcept { return kernel; }
    /** wide where this processor runs AVX2 code, else vector. */
    static Kernel fastestKernel() noexcept;

    /** The working space of the complex transform. */
    struct Work
    {
        static constexpr int points = size / 2;
        alignas (32) std::array<float, 16 * 2 * 8> columns; // sixteen complex vectors of each group of k1: 2 x 4 or 1 x 8 lanes
        alignas (32) std::array<float, points + 4> re, im;  // the 128 complex values, one past the end repeating the first
        alignas (32) std::array<float, points + 4> resultRe, resultIm;
    };

private:
    Kernel kernel;
    alignas (32) std::array<float, size> timeData {};
    alignas (32) std::array<float, 2 * numBins + 2> spectrumData {};
    Work work {};
};

} // namespace sorvane::engine
