#include "Stft.h"

#include "engine/CpuFeatures.h"
#include "engine/Silence.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sorvane::engine
{
namespace
{
    // The windowing and overlap-add loops, built twice where the build can:
    // for AVX2 (eight samples a step; never a fused multiply-add, so the same
    // numbers) and for the baseline, the AVX2 form run where the processor
    // has it. Chosen by a plain test, not by the loader (an ifunc resolver
    // runs before a sanitizer's runtime is up, and crashes it).
    template <int n>
    inline void multiplyLoop (float* __restrict out, const float* __restrict a, const float* __restrict b) noexcept
    {
        for (int j = 0; j < n; ++j)
            out[j] = a[j] * b[j];
    }

    template <int n>
    inline void multiplyAddLoop (float* __restrict acc, const float* __restrict a, const float* __restrict b) noexcept
    {
        for (int j = 0; j < n; ++j)
            acc[j] += a[j] * b[j];
    }

#if SORVANE_WIDE_KERNELS && (defined(__GNUC__) || defined(__clang__))
    __attribute__ ((target ("avx2"))) void multiplyHopWide (float* __restrict out, const float* __restrict a, const float* __restrict b) noexcept
    {
        multiplyLoop<Stft::hopSize> (out, a, b);
    }

    __attribute__ ((target ("avx2"))) void multiplyAddHopWide (float* __restrict acc, const float* __restrict a,
                                                               const float* __restrict b) noexcept
    {
        multiplyAddLoop<Stft::hopSize> (acc, a, b);
    }
    const bool wideLoops = cpuHasAvx2();
#endif

    /** out[j] = a[j] * b[j], one hop. */
    void multiplyHop (float* __restrict out, const float* __restrict a, const float* __restrict b) noexcept
    {
#if SORVANE_WIDE_KERNELS && (defined(__GNUC__) || defined(__clang__))
        if (wideLoops)
            return multiplyHopWide (out, a, b);
#endif
        multiplyLoop<Stft::hopSize> (out, a, b);
    }

    /** acc[j] += a[j] * b[j], one hop. */
    void multiplyAddHop (float* __restrict acc, const float* __restrict a, const float* __restrict b) noexcept
    {
#if SORVANE_WIDE_KERNELS && (defined(__GNUC__) || defined(__clang__))
        if (wideLoops)
            return multiplyAddHopWide (acc, a, b);
#endif
        multiplyAddLoop<Stft::hopSize> (acc, a, b);
    }

    /** The sum of squares of one hop, eight running sums in a fixed order (so
        any build gives the same number). */
    float hopSumOfSquares (const float* x) noexcept
    {
        float lanes[8] {};
        for (int j = 0; j < Stft::hopSize; j += 8)
            for (int l = 0; l < 8; ++l)
                lanes[l] += x[j + l] * x[j + l];
        return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    }

    template <size_t size>
    bool allZero (const std::array<float, size>& a) noexcept
    {
        return std::all_of (a.begin(), a.end(), [] (float v) { return v == 0.0f; });
    }
} // namespace

Stft::Stft()
{
    prepare();
}

void Stft::prepare()
{
    for (int n = 0; n < frameLength; ++n)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / frameLength);
        window[(size_t) n] = (float) std::sqrt (std::max (0.0, hann));
        windowSquaredHalf[(size_t) n] = window[(size_t) n] * window[(size_t) n] * 0.5f;
        synthesisWindow[(size_t) n] = window[(size_t) n] * 0.5f / (float) fftSize;
    }
    reset();
}

double Stft::windowEnergy() noexcept
{
    double sum = 0.0;
    for (int n = 0; n < frameLength; ++n)
        sum += std::max (0.0, 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / frameLength));
    return sum;
}

void Stft::reset() noexcept
{
    fifo.fill (0.0f);
    accumulator.fill (0.0f);
    // Cleared too, so a path switch never replays audio from before it.
    outputRing.fill (0.0f);
    // 144 samples of history are already "there" (zeros), so the first frame
    // completes after 48 input samples. 47 samples are pre-queued so that a
    // sample leaves the ring exactly 191 samples after it entered.
    fifoWritePos = frameLength - hopSize;
    fifoStart = accumulatorStart = 0;
    ringReadIndex = 0;
    ringWriteIndex = hopSize - 1;
    ringAvailable = hopSize - 1;
    zeroRun = frameLength;
    resting = skipsSilence;
    hopEnergy.fill (0.0f);
    underFloor = transformed = false;
}

bool Stft::sameSignalStateAs (const Stft& other) const noexcept
{
    auto sameBits = [] (const auto& a, const auto& b) { return std::memcmp (a.data(), b.data(), sizeof a) == 0; };
    return fifoStart == other.fifoStart && accumulatorStart == other.accumulatorStart && fifoWritePos == other.fifoWritePos
           && ringReadIndex == other.ringReadIndex && ringWriteIndex == other.ringWriteIndex
           && ringAvailable == other.ringAvailable && zeroRun == other.zeroRun && resting == other.resting
           && sameBits (fifo, other.fifo) && sameBits (accumulator, other.accumulator) && sameBits (outputRing, other.outputRing);
}

void Stft::copySignalStateFrom (const Stft& other) noexcept
{
    fifo = other.fifo;
    accumulator = other.accumulator;
    outputRing = other.outputRing;
    fifoStart = other.fifoStart;
    accumulatorStart = other.accumulatorStart;
    fifoWritePos = other.fifoWritePos;
    ringReadIndex = other.ringReadIndex;
    ringWriteIndex = other.ringWriteIndex;
    ringAvailable = other.ringAvailable;
    zeroRun = other.zeroRun;
    resting = other.resting;
}

bool Stft::sameInputAs (const Stft& other) const noexcept
{
    if (fifoWritePos != other.fifoWritePos || zeroRun != other.zeroRun)
        return false;
    // The FIFOs are rings started at different places: logical sample n of
    // each, in runs up to either ring's end.
    for (int n = 0; n < frameLength;)
    {
        const int a = physical (fifoStart, n), b = physical (other.fifoStart, n);
        const int run = std::min (frameLength - a, frameLength - b);
        if (std::memcmp (fifo.data() + a, other.fifo.data() + b, sizeof (float) * (size_t) run) != 0)
            return false;
        n += run;
    }
    return true;
}

void Stft::noteInput (const float* input, int numSamples) noexcept
{
    const int zeros = trailingSilence (input, numSamples);
    zeroRun = zeros == numSamples ? std::min (zeroRun + numSamples, zeroRunLimit) : zeros;
}

void Stft::process (const float* input, float* output, int numSamples) noexcept
{
    if (resting)
    {
        if (isSilent (input, numSamples))
        {
            processResting (output, output == input, numSamples);
            givenSpectrum = nullptr;
            return;
        }
        resting = false;
    }

    // Runs up to the next frame boundary: the input is stored first, so the
    // output may overwrite it in place; a sample that completes a frame leaves
    // after that frame has been added to the ring.
    while (numSamples > 0)
    {
        const int run = std::min (numSamples, frameLength - fifoWritePos);
        std::copy (input, input + run, fifo.begin() + physical (fifoStart, fifoWritePos));
        noteInput (input, run);
        fifoWritePos += run;
        const bool completes = fifoWritePos == frameLength;

        if (analysisOnly)
        {
            if (completes)
            {
                runFrame();
                fifoWritePos = frameLength - hopSize;
            }
        }
        else
        {
            const int before = completes ? run - 1 : run;
            emit (output, before);
            if (completes)
            {
                runFrame();
                fifoWritePos = frameLength - hopSize;
                emit (output + before, 1);
            }
            output += run;
        }

        input += run;
        numSamples -= run;
    }
    givenSpectrum = nullptr;
}

void Stft::processResting (float* output, bool inPlace, int numSamples) noexcept
{
    // Everything inside is zero and zeros come in: the output is zeros and
    // only the counters move, exactly as the full loop would move them.
    if (output != nullptr && ! inPlace)
        std::fill (output, output + numSamples, 0.0f);

    while (numSamples > 0)
    {
        const int run = std::min (numSamples, frameLength - fifoWritePos);
        zeroRun = std::min (zeroRun + run, zeroRunLimit);
        fifoWritePos += run;
        const bool completes = fifoWritePos == frameLength;

        if (analysisOnly)
        {
            if (completes)
            {
                runSilentFrame();
                fifoWritePos = frameLength - hopSize;
            }
        }
        else
        {
            const int before = completes ? run - 1 : run;
            skipEmit (before);
            if (completes)
            {
                runSilentFrame();
                fifoWritePos = frameLength - hopSize;
                skipEmit (1);
            }
        }
        numSamples -= run;
    }
}

void Stft::emit (float* output, int numSamples) noexcept
{
    // Queued samples leave in runs up to the ring's end; once the queue is
    // empty (never, after the first frame) the output is silent.
    const int queued = std::min (numSamples, ringAvailable);
    for (int done = 0; done < queued;)
    {
        const int run = std::min (queued - done, outputRingSize - ringReadIndex);
        std::copy (outputRing.begin() + ringReadIndex, outputRing.begin() + ringReadIndex + run, output + done);
        ringReadIndex += run;
        if (ringReadIndex == outputRingSize)
            ringReadIndex = 0;
        done += run;
    }
    ringAvailable -= queued;
    std::fill (output + queued, output + numSamples, 0.0f);
}

void Stft::skipEmit (int numSamples) noexcept
{
    const int queued = std::min (numSamples, ringAvailable); // less than the ring's size
    ringReadIndex += queued;
    if (ringReadIndex >= outputRingSize)
        ringReadIndex -= outputRingSize;
    ringAvailable -= queued;
}

void Stft::runSilentFrame() noexcept
{
    // The frame of zeros: for the analysis, a cleared spectrum; for the
    // resynthesis, nothing to add. The ring and the FIFO hold zeros already.
    if (analysisOnly)
    {
        underFloor = true;
        transformed = false;
        if (! spectrumCleared)
        {
            std::fill (fft.spectrum(), fft.spectrum() + fftSize + 2, 0.0f);
            spectrumCleared = true;
        }
        if (frameCallback)
            frameCallback (fft.spectrum());
        return;
    }
    ringWriteIndex += hopSize;
    if (ringWriteIndex >= outputRingSize)
        ringWriteIndex -= outputRingSize;
    ringAvailable += hopSize;
}

void Stft::runFrame() noexcept
{
    const bool silent = frameIsSilent();
    underFloor = silent;
    if (floorEnergy > 0.0f)
    {
        // The newest hop, the last of the frame, has just come in.
        const int newest = physical (fifoStart, frameLength - hopSize);
        hopEnergy[(size_t) (newest / hopSize)] = silent ? 0.0f : hopSumOfSquares (fifo.data() + newest);
        underFloor = silent || (hopEnergy[0] + hopEnergy[1]) + (hopEnergy[2] + hopEnergy[3]) <= floorEnergy;
    }

    if (silent || (underFloor && skipsSilence && analysisOnly))
    {
        // The spectrum of a frame of zeros is zeros, scaling leaves them and
        // their inverse adds nothing to the overlap-add. A frame under the
        // floor is read as silence, so its transform is not needed either.
        if (analysisOnly)
        {
            runSilentFrame();
            fifoStart = physical (fifoStart, hopSize);
            resting = silent; // the FIFO holds only zeros
            return;
        }
    }
    else if (passThrough && ! analysisOnly)
    {
        for (int s = 0; s < numSegments; ++s)
        {
            const float* in = fifo.data() + physical (fifoStart, s * hopSize);
            float* acc = accumulator.data() + physical (accumulatorStart, s * hopSize);
            multiplyAddHop (acc, in, windowSquaredHalf.data() + s * hopSize);
        }
    }
    else
    {
        float* time = fft.time();
        if (givenSpectrum != nullptr)
        {
            std::copy (givenSpectrum, givenSpectrum + 2 * numBins, fft.spectrum());
            givenSpectrum = nullptr;
        }
        else
        {
            for (int s = 0; s < numSegments; ++s)
            {
                const float* in = fifo.data() + physical (fifoStart, s * hopSize);
                multiplyHop (time + s * hopSize, window.data() + s * hopSize, in);
            }
            std::fill (time + frameLength, time + fftSize, 0.0f);
            fft.forward();
        }
        spectrumCleared = false;
        transformed = true;

        if (frameCallback)
            frameCallback (fft.spectrum());

        if (! analysisOnly)
        {
            fft.inverseUnscaled();
            for (int s = 0; s < numSegments; ++s)
            {
                float* acc = accumulator.data() + physical (accumulatorStart, s * hopSize);
                multiplyAddHop (acc, time + s * hopSize, synthesisWindow.data() + s * hopSize);
            }
        }
    }

    if (! analysisOnly)
    {
        // The oldest hop of the overlap-add is complete: into the output
        // ring, then cleared to become the newest.
        float* oldest = accumulator.data() + accumulatorStart;
        const int untilWrap = std::min (hopSize, outputRingSize - ringWriteIndex);
        std::copy (oldest, oldest + untilWrap, outputRing.begin() + ringWriteIndex);
        std::copy (oldest + untilWrap, oldest + hopSize, outputRing.begin());
        ringWriteIndex = (ringWriteIndex + hopSize) % outputRingSize;
        ringAvailable += hopSize;
        std::fill (oldest, oldest + hopSize, 0.0f);
        accumulatorStart = physical (accumulatorStart, hopSize);
    }
    // The oldest hop of the FIFO drops out: its place takes the next input.
    fifoStart = physical (fifoStart, hopSize);

    // After a silence long enough to have flushed the overlap-add and the
    // ring, everything inside is zero: from here zeros need no work.
    if (! analysisOnly && frameIsSilent() && zeroRun >= 2 * frameLength + outputRingSize)
        resting = allZero (accumulator) && allZero (outputRing);
}

} // namespace sorvane::engine
