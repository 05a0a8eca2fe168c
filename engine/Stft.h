#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <functional>

namespace sorvane::engine
{
/** Short-time Fourier transform shared by everything spectral in the engine.

    Frames of 192 samples, windowed by a square-root periodic Hann window,
    zero-padded to a 256-point real FFT, every 48 samples (75 % overlap). Each
    completed frame's spectrum (129 interleaved re/im pairs, un-normalised) is
    handed to the frame callback, which may scale bins in place; the inverse
    transform is overlap-added back into a stream delayed by exactly
    `latencySamples` samples. With the spectrum untouched, output == input
    delayed by 191 samples, at unit gain.
*/
class Stft
{
public:
    static constexpr int fftOrder = 8;
    static constexpr int fftSize = 1 << fftOrder;         // 256
    static constexpr int frameLength = 192;
    static constexpr int hopSize = 48;
    static constexpr int numBins = fftSize / 2 + 1;       // 129
    static constexpr int latencySamples = 191;
    static constexpr int outputRingSize = 96;

    using FrameCallback = std::function<void (float* spectrum)>;

    Stft();

    /** Builds the window and clears the signal state. Call from the owner's
        thread, never concurrently with process(). */
    void prepare();

    /** Zeroes the input FIFO and the overlap-add accumulator and primes the
        counters so that the stream comes out 191 samples late. */
    void reset() noexcept;

    /** Installed once at prepare by the owner; runs synchronously inside process(). */
    void setFrameCallback (FrameCallback callback) { frameCallback = std::move (callback); }

    /** In place (input == output) is allowed. */
    void process (const float* input, float* output, int numSamples) noexcept;

    const std::array<float, frameLength>& getWindow() const noexcept { return window; }

private:
    void runFrame() noexcept;

    juce::dsp::FFT fft { fftOrder };
    FrameCallback frameCallback;

    std::array<float, frameLength> window {};
    std::array<float, frameLength> fifo {};
    std::array<float, 2 * fftSize> buffer {};
    std::array<float, frameLength> accumulator {};
    std::array<float, outputRingSize> outputRing {};

    int fifoWritePos = frameLength - hopSize;
    int ringReadIndex = 0;
    int ringWriteIndex = hopSize - 1;
    int ringAvailable = hopSize - 1;
};

} // namespace sorvane::engine
