#pragma once

#include "engine/RealFft.h"

#include <juce_core/juce_core.h>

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
    static constexpr int fftSize = 1 << fftOrder; // 256
    static constexpr int frameLength = 192;
    static constexpr int hopSize = 48;
    static constexpr int numBins = fftSize / 2 + 1; // 129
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

    /** In place (input == output) is allowed. In analysis-only mode output may
        be null: frames are analysed and nothing is resynthesised. */
    void process (const float* input, float* output, int numSamples) noexcept;

    /** Analysis only: no inverse transform, no overlap-add, no output (the detector). */
    void setAnalysisOnly (bool shouldAnalyseOnly) noexcept { analysisOnly = shouldAnalyseOnly; }

    /** While set, frames skip the transforms and the callback: the owner knows
        they would leave the spectrum unchanged, and the overlap-add of the
        windowed input alone is the same signal (the inverse of the forward
        transform of a frame is that frame). */
    void setPassThrough (bool frameIsUnchanged) noexcept { passThrough = frameIsUnchanged; }

    const std::array<float, frameLength>& getWindow() const noexcept { return window; }

    /** Inside the frame callback: the frame holds only exact zeros, so its
        spectrum is all zero (an owner may skip reading it). Frames of silence
        skip the transforms: the spectrum of zeros is zeros, scaling it leaves
        zeros, and their inverse adds nothing to the overlap-add. */
    bool frameIsSilent() const noexcept { return skipsSilence && zeroRun >= frameLength; }

    /** Analysis only: a frame whose samples hold at most `energy` (the sum of
        their squares) is under the owner's floor. Such a frame is handed to
        the callback like a frame of silence: frameIsUnderFloor() holds, and
        while silence skips its work the transform is skipped and the spectrum
        is cleared. 0 (the default): no floor. */
    void setFloorEnergy (float energy) noexcept { floorEnergy = energy; }

    /** Inside the frame callback: the frame is silent or under the floor. */
    bool frameIsUnderFloor() const noexcept { return underFloor; }

    /** Whether the last frame's spectrum (lastSpectrum) is its transform: false
        after a frame of silence or under the floor that skipped it. */
    bool lastFrameTransformed() const noexcept { return transformed; }

    /** Everything inside holds zeros and the next silent input needs only
        its counters moved (see rest). */
    bool isResting() const noexcept { return resting; }

    /** While resting: numSamples of digital silence in, exactly as process
        would take them, without reading or writing any samples (the output
        would be zeros). */
    void rest (int numSamples) noexcept { processResting (nullptr, false, numSamples); }

    /** Silence skips its work (the default); off, every frame runs in full.
        The two give the same numbers, which the tests hold them to. */
    void setSkipsSilence (bool shouldSkip) noexcept
    {
        skipsSilence = shouldSkip;
        resting = resting && shouldSkip;
    }

    /** Whether this transform holds exactly the signal state of `other` (the
        input, the overlap-add, the output queue and their counters, bit for
        bit): fed the same samples and spectra from here, the two give the
        same output. */
    bool sameSignalStateAs (const Stft& other) const noexcept;

    /** Takes on `other`'s signal state (see sameSignalStateAs); the frame
        callback and the configuration stay this transform's own. */
    void copySignalStateFrom (const Stft& other) noexcept;

    /** Whether this transform's next frame will hold exactly the samples the
        next frame of `other` holds, given the same input from here: the same
        samples waiting, in the same order, and the same place in the hop. */
    bool sameInputAs (const Stft& other) const noexcept;

    /** For the frame that completes in the next process() call, if any: its
        forward transform is `spectrum` (129 interleaved pairs), which the
        owner knows to be the transform of that very frame (another transform
        fed the same samples has just computed it). The windowing and the
        forward transform are skipped; the spectrum is copied, then scaled by
        the frame callback as usual. Forgotten after that call. */
    void takeNextSpectrum (const float* spectrum) noexcept { givenSpectrum = spectrum; }

    /** The last frame's spectrum (analysis: as the frame callback saw it). */
    const float* lastSpectrum() noexcept { return fft.spectrum(); }

    /** The analysis window's energy, the sum of its squares: 96, for the
        squares of a square-root Hann window are a Hann window, which sums to
        half its length. A bin of a frame of white noise of unit variance holds
        this much power on average, so a band of n bins of such noise sums to
        n times it. */
    static double windowEnergy() noexcept;

private:
    void runFrame() noexcept;
    void runSilentFrame() noexcept;
    void emit (float* output, int numSamples) noexcept;
    void skipEmit (int numSamples) noexcept;
    void processResting (float* output, bool inPlace, int numSamples) noexcept;
    void noteInput (const float* input, int numSamples) noexcept;

    RealFft fft;
    FrameCallback frameCallback;

    std::array<float, frameLength> window {};
    std::array<float, frameLength> windowSquaredHalf {}; // w[n]^2 * 0.5, the pass-through overlap-add
    std::array<float, frameLength> synthesisWindow {};   // w[n] * 0.5 / 256: the inverse's scaling folded in
    // The FIFO and the overlap-add are rings of four hops, so a frame moves
    // their start instead of shifting 144 samples: logical sample n lives at
    // (start + n) mod 192, the oldest hop first.
    static constexpr int numSegments = frameLength / hopSize;
    static int physical (int start, int n) noexcept { return (start + n) % frameLength; }
    std::array<float, frameLength> fifo {};
    std::array<float, frameLength> accumulator {};
    int fifoStart = 0, accumulatorStart = 0;
    std::array<float, outputRingSize> outputRing {};

    int fifoWritePos = frameLength - hopSize;
    int ringReadIndex = 0;
    int ringWriteIndex = hopSize - 1;
    int ringAvailable = hopSize - 1;
    bool analysisOnly = false;
    bool passThrough = false;

    // Silence: exact zeros at the end of the input so far (counted up to a
    // limit), and whether the FIFO, the overlap-add and the output ring hold
    // only zeros, so that more zeros in need nothing but the counters moved.
    static constexpr int zeroRunLimit = 1 << 20;
    int zeroRun = frameLength;
    bool skipsSilence = true;
    bool resting = true;
    bool spectrumCleared = false;
    const float* givenSpectrum = nullptr;

    // The floor: each hop's sum of squares, by its place in the FIFO ring.
    float floorEnergy = 0.0f;
    std::array<float, frameLength / hopSize> hopEnergy {};
    bool underFloor = false, transformed = false;
};

} // namespace sorvane::engine
