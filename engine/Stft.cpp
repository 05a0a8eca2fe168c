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
    ringReadIndex = 0;
    ringWriteIndex = hopSize - 1;
    ringAvailable = hopSize - 1;
}

void Stft::process (const float* input, float* output, int numSamples) noexcept
{
    // Runs up to the next frame boundary: the input is stored first, so the
    // output may overwrite it in place; a sample that completes a frame leaves
    // after that frame has been added to the ring.
    while (numSamples > 0)
    {
        const int run = std::min (numSamples, frameLength - fifoWritePos);
        std::copy (input, input + run, fifo.begin() + fifoWritePos);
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

void Stft::runFrame() noexcept
{
    if (passThrough && ! analysisOnly)
    {
        for (int n = 0; n < frameLength; ++n)
            accumulator[(size_t) n] += fifo[(size_t) n] * windowSquaredHalf[(size_t) n];
    }
    else
    {
        float* time = fft.time();
        for (int n = 0; n < frameLength; ++n)
            time[n] = window[(size_t) n] * fifo[(size_t) n];
        std::fill (time + frameLength, time + fftSize, 0.0f);

        fft.forward();

        if (frameCallback)
            frameCallback (fft.spectrum());

        if (! analysisOnly)
        {
            fft.inverseUnscaled();
            for (int n = 0; n < frameLength; ++n)
                accumulator[(size_t) n] += time[n] * synthesisWindow[(size_t) n];
        }
    }

    if (! analysisOnly)
    {
        const int untilWrap = std::min (hopSize, outputRingSize - ringWriteIndex);
        std::copy (accumulator.begin(), accumulator.begin() + untilWrap, outputRing.begin() + ringWriteIndex);
        std::copy (accumulator.begin() + untilWrap, accumulator.begin() + hopSize, outputRing.begin());
        ringWriteIndex = (ringWriteIndex + hopSize) % outputRingSize;
        ringAvailable += hopSize;

        std::copy (accumulator.begin() + hopSize, accumulator.end(), accumulator.begin());
        std::fill (accumulator.end() - hopSize, accumulator.end(), 0.0f);
    }
    std::copy (fifo.begin() + hopSize, fifo.end(), fifo.begin());
}

} // namespace sorvane::engine
