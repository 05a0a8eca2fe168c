#include "Stft.h"

#include <algorithm>
#include <cmath>

namespace sorvane::engine
{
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
    }
    reset();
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
    ringReadIndex = 0;
    ringWriteIndex = hopSize - 1;
    ringAvailable = hopSize - 1;
}

void Stft::process (const float* input, float* output, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        fifo[(size_t) fifoWritePos++] = input[i];

        if (fifoWritePos == frameLength)
        {
            runFrame();
            fifoWritePos = frameLength - hopSize;
        }

        if (ringAvailable > 0)
        {
            output[i] = outputRing[(size_t) ringReadIndex];
            ringReadIndex = (ringReadIndex + 1) % outputRingSize;
            --ringAvailable;
        }
        else
        {
            output[i] = 0.0f;
        }
    }
}

void Stft::runFrame() noexcept
{
    for (int n = 0; n < frameLength; ++n)
        buffer[(size_t) n] = window[(size_t) n] * fifo[(size_t) n];
    std::fill (buffer.begin() + frameLength, buffer.end(), 0.0f);

    fft.performRealOnlyForwardTransform (buffer.data(), true);

    if (frameCallback)
        frameCallback (buffer.data());

    // JUCE's inverse real transform reads bins 0..128 and scales by 1/256.
    fft.performRealOnlyInverseTransform (buffer.data());

    for (int n = 0; n < frameLength; ++n)
        accumulator[(size_t) n] += buffer[(size_t) n] * window[(size_t) n] * 0.5f;

    for (int n = 0; n < hopSize; ++n)
        outputRing[(size_t) ((ringWriteIndex + n) % outputRingSize)] = accumulator[(size_t) n];
    ringWriteIndex = (ringWriteIndex + hopSize) % outputRingSize;
    ringAvailable += hopSize;

    std::copy (accumulator.begin() + hopSize, accumulator.end(), accumulator.begin());
    std::fill (accumulator.end() - hopSize, accumulator.end(), 0.0f);
    std::copy (fifo.begin() + hopSize, fifo.end(), fifo.begin());
}

} // namespace sorvane::engine
