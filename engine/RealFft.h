#pragma once

#include <cstddef>

namespace sorvane::engine
{
/** The 256-point real transform behind the STFT, on FFTW with aligned,
    out-of-place buffers (a deterministic FFTW_ESTIMATE plan, so every instance
    and every run computes the same numbers).

    Layout as JUCE's real-only transforms: the spectrum holds 129 interleaved
    (re, im) pairs for bins 0..128, un-normalised; the inverse includes no
    1/256 scaling (the caller folds it into its synthesis window). */
class RealFft
{
public:
    static constexpr int size = 256;
    static constexpr int numBins = size / 2 + 1;

    RealFft();
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    float* time() noexcept { return timeData; }            // 256 floats
    float* spectrum() noexcept { return spectrumData; }    // 258 floats

    /** time -> spectrum. */
    void forward() noexcept;
    /** spectrum -> time, scaled by 256 (the spectrum is overwritten). */
    void inverseUnscaled() noexcept;

private:
    float* timeData = nullptr;
    float* spectrumData = nullptr;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};

} // namespace sorvane::engine
