#include "plugin/OutputStage.h"

#include "plugin/Parameters.h"

#include <algorithm>
#include <cmath>

namespace sorvane::plugin
{
void OutputStage::Ramp::jumpTo (float value) noexcept
{
    current = target = value;
    remaining = 0;
    step = 0.0f;
}

void OutputStage::Ramp::setTarget (float value) noexcept
{
    if (value == target)
        return;
    target = value;
    if (length <= 0)
    {
        jumpTo (value);
        return;
    }
    remaining = length;
    step = (target - current) / (float) length;
}

void OutputStage::Ramp::fill (float* dest, int n) noexcept
{
    float value = current;
    int left = remaining;
    int i = 0;
    for (; i < n && left > 0; ++i)
    {
        value = --left == 0 ? target : value + step;
        dest[i] = value;
    }
    std::fill (dest + i, dest + n, value);
    current = value;
    remaining = left;
}

//==============================================================================
OutputStage::OutputStage()
{
    using Type = juce::dsp::LinkwitzRileyFilterType;
    listenFilters[lowEdgeLowPass].setType (Type::lowpass);
    listenFilters[lowEdgeHighPass].setType (Type::highpass);
    listenFilters[highEdgeLowPass].setType (Type::lowpass);
    listenFilters[highEdgeHighPass].setType (Type::highpass);
}

void OutputStage::prepare (double newSampleRate, int maxBlockSize, float startOutputGain, bool bypassed)
{
    sampleRate = newSampleRate;
    outputGain.length = wetAmount.length = (int) std::lround (0.01 * sampleRate);
    matchGain.length = (int) std::lround (0.1 * sampleRate);
    outputGain.jumpTo (startOutputGain);
    wetAmount.jumpTo (bypassed ? 0.0f : 1.0f);
    matchGain.jumpTo (1.0f);

    for (auto& line : dryDelay)
        line.fill (0.0f);
    dryDelayIndex = 0;
    dryMeanSquare = outputMeanSquare = 1e-12;
    loudnessCoefficient = std::exp (-1.0 / (0.4 * sampleRate));

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) std::max (1, maxBlockSize), 2 };
    for (auto& filter : listenFilters)
        filter.prepare (spec);
}

void OutputStage::setTargets (float newOutputGain, bool bypassed) noexcept
{
    outputGain.setTarget (newOutputGain);
    wetAmount.setTarget (bypassed ? 0.0f : 1.0f);
}

void OutputStage::setListenCorners (float lowHz, float highHz) noexcept
{
    // Corners stay inside the audio band at low sample rates.
    const float nyquistGuard = (float) (0.49 * sampleRate);
    lowHz = std::clamp (lowHz, 2.0f, nyquistGuard);
    highHz = std::clamp (highHz, 2.0f, nyquistGuard);
    listenFilters[lowEdgeLowPass].setCutoffFrequency (lowHz);
    listenFilters[lowEdgeHighPass].setCutoffFrequency (lowHz);
    listenFilters[highEdgeLowPass].setCutoffFrequency (highHz);
    listenFilters[highEdgeHighPass].setCutoffFrequency (highHz);
}

void OutputStage::beginBlock() noexcept
{
    blockDrySum = blockOutputSum = 0.0;
}

void OutputStage::process (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels,
                           const juce::AudioBuffer<float>& dryBuffer, const juce::AudioBuffer<float>& correctionBuffer,
                           int listen, bool precise, float* alignedDryMono) noexcept
{
    // Groups of up to 64 samples: the three ramps are read into small arrays
    // once per sample, then each channel runs one tight loop per listen mode.
    constexpr int group = 64;
    float gains[group], wets[group], matches[group], dryAligned[group];
    double drySum = 0.0, outputSum = 0.0;

    for (int base = 0; base < numSamples; base += group)
    {
        const int n = std::min (group, numSamples - base);
        const bool steadyMix = outputGain.remaining == 0 && wetAmount.remaining == 0;
        outputGain.fill (gains, n);
        wetAmount.fill (wets, n);
        matchGain.fill (matches, n);
        // Processing at unity trim, not bypassed: the processed samples are the
        // output (the match gain only weighs the dry signal, which is silent here).
        const bool outputIsProcessed = steadyMix && outputGain.current == 1.0f && wetAmount.current == 1.0f;

        float* mono = alignedDryMono + base;
        for (int c = 0; c < numChannels; ++c)
        {
            const float* dry = dryBuffer.getReadPointer (c, base);
            float* out = buffer.getWritePointer (c, start + base);

            // In Precise mode the dry signal waits out the spectral path's latency.
            if (precise)
            {
                auto& line = dryDelay[(size_t) c];
                int pos = (dryDelayIndex + base) % delayLength;
                for (int i = 0; i < n; ++i)
                {
                    dryAligned[i] = line[(size_t) pos];
                    line[(size_t) pos] = dry[i];
                    if (++pos == delayLength)
                        pos = 0;
                }
            }
            else
            {
                std::copy (dry, dry + n, dryAligned);
            }

            // Squares in double: a float square overflows from about 1.8e19 up.
            double groupDry = 0.0, groupOutput = 0.0;
            for (int i = 0; i < n; ++i)
            {
                groupDry += (double) dryAligned[i] * dryAligned[i];
                const double trimmed = (double) gains[i] * out[i];
                groupOutput += trimmed * trimmed;
            }
            drySum += groupDry;
            outputSum += groupOutput;

            switch (listen)
            {
                case params::listenBand:
                    for (int i = 0; i < n; ++i)
                        out[i] = listenFilters[highEdgeLowPass].processSample (c, listenFilters[lowEdgeHighPass].processSample (c, dryAligned[i]));
                    break;
                case params::listenVoice:
                    for (int i = 0; i < n; ++i)
                        out[i] = listenFilters[lowEdgeLowPass].processSample (c, dryAligned[i])
                                 + listenFilters[highEdgeHighPass].processSample (c, dryAligned[i]);
                    break;
                case params::listenRemoved:
                {
                    const float* correction = correctionBuffer.getReadPointer (c, base);
                    for (int i = 0; i < n; ++i)
                        out[i] = (dryAligned[i] + correction[i] - out[i]) * gains[i];
                    break;
                }
                default:
                    if (! outputIsProcessed)
                        for (int i = 0; i < n; ++i)
                            out[i] = gains[i] * out[i] * wets[i] + dryAligned[i] * matches[i] * (1.0f - wets[i]);
                    break;
            }

            if (c == 0)
                std::copy (dryAligned, dryAligned + n, mono);
            else
                for (int i = 0; i < n; ++i)
                    mono[i] += dryAligned[i];
        }

        if (numChannels > 1)
            for (int i = 0; i < n; ++i)
                mono[i] /= (float) numChannels;
    }

    if (precise)
        dryDelayIndex = (dryDelayIndex + numSamples) % delayLength;
    if (listen == params::listenBand || listen == params::listenVoice)
        for (auto& filter : listenFilters)
            filter.snapToZero();

    blockDrySum += drySum;
    blockOutputSum += outputSum;
}

void OutputStage::endBlock (int numSamples, int numChannels) noexcept
{
    if (numSamples <= 0)
        return;

    // Bypass plays the dry signal at the loudness of the processed, trimmed output.
    const double a = std::pow (loudnessCoefficient, (double) numSamples);
    const double count = (double) std::max (1, numChannels * numSamples);

    // A block of non-finite audio, or one louder than +30 dBFS RMS (no real
    // signal is), teaches the match nothing: taken in, it would leave the
    // averages non-finite and the match frozen for good, or so large that
    // they take a minute to come down.
    constexpr double ceilingMeanSquare = 1000.0;
    if (! (blockDrySum / count <= ceilingMeanSquare) || ! (blockOutputSum / count <= ceilingMeanSquare))
        return;
    dryMeanSquare += (1.0 - a) * (blockDrySum / count - dryMeanSquare);
    outputMeanSquare += (1.0 - a) * (blockOutputSum / count - outputMeanSquare);
    if (dryMeanSquare > 1e-10 && outputMeanSquare > 1e-10)
        matchGain.setTarget ((float) std::clamp (std::sqrt (outputMeanSquare / dryMeanSquare), 0.7, 1.4));
}

} // namespace sorvane::plugin
