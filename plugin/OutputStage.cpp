#include "plugin/OutputStage.h"

#include "engine/PowerSums.h"
#include "engine/Silence.h"
#include "params/Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sorvane::plugin
{
void OutputStage::Ramp::jumpTo (float value) noexcept
{
    current = target = origin = value;
    remaining = taken = 0;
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
    origin = current;
    taken = 0;
    remaining = length;
    step = (target - current) / (float) length;
}

void OutputStage::Ramp::advance (int n) noexcept
{
    // As fill, without writing: the value reached is the one fill would end on.
    const int ramped = std::min (n, remaining);
    if (ramped == 0)
        return;
    taken += ramped;
    remaining -= ramped;
    current = remaining == 0 ? target : origin + step * (float) taken;
}

void OutputStage::Ramp::fill (float* dest, int n) noexcept
{
    const int ramped = std::min (n, remaining);
    for (int i = 0; i < ramped; ++i)
        dest[i] = origin + step * (float) (taken + i + 1);
    taken += ramped;
    remaining -= ramped;
    if (ramped > 0)
    {
        if (remaining == 0)
            dest[ramped - 1] = target;
        current = dest[ramped - 1];
    }
    std::fill (dest + ramped, dest + n, current);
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
    dryDelayKnownZero = false;
    dryMeanSquare = outputMeanSquare = 1e-12;
    loudnessCoefficient = std::exp (-1.0 / (0.4 * sampleRate));
    blockDecayLength = -1;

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

namespace
{
    /** n samples through a delay line starting at pos: out receives what the
        line held there, the line takes in (read before write, as sample by
        sample; n never exceeds the line's length). */
    template <size_t length>
    void delayThrough (std::array<float, length>& line, int pos, const float* in, float* out, int n) noexcept
    {
        for (int done = 0; done < n;)
        {
            const int run = std::min (n - done, (int) length - pos);
            std::copy (line.begin() + pos, line.begin() + pos + run, out + done);
            std::copy (in + done, in + done + run, line.begin() + pos);
            pos = pos + run == (int) length ? 0 : pos + run;
            done += run;
        }
    }
} // namespace

void OutputStage::process (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels,
                           const juce::AudioBuffer<float>& dryBuffer, const juce::AudioBuffer<float>& correctionBuffer,
                           int listen, bool precise, float* alignedDryMono) noexcept
{
    // Groups of up to 64 samples: the ramps are read into small arrays where a
    // loop reads them per sample, then each channel runs one tight loop per
    // listen mode. A ramp at rest holds one value and is not written out.
    constexpr int group = 64;
    float gains[group], wets[group], matches[group], delayedDry[2][group];
    double drySum = 0.0, outputSum = 0.0;
    numChannels = std::min (numChannels, 2);

    for (int base = 0; base < numSamples; base += group)
    {
        const int n = std::min (group, numSamples - base);
        const bool gainIsSteady = outputGain.remaining == 0;
        const bool steadyMix = gainIsSteady && wetAmount.remaining == 0;
        // Processing at unity trim, not bypassed: the processed samples are the
        // output (the match gain only weighs the dry signal, which is silent here).
        const bool outputIsProcessed = steadyMix && outputGain.current == 1.0f && wetAmount.current == 1.0f;
        const bool mixes = listen != params::listenBand && listen != params::listenVoice
                           && listen != params::listenRemoved && ! outputIsProcessed;

        const float steadyGain = outputGain.current;
        if (! gainIsSteady || mixes || listen == params::listenRemoved)
            outputGain.fill (gains, n);
        else
            outputGain.advance (n);
        if (mixes)
        {
            wetAmount.fill (wets, n);
            matchGain.fill (matches, n);
        }
        else
        {
            wetAmount.advance (n);
            matchGain.advance (n);
        }

        float* outs[2] = { nullptr, nullptr };
        const float* dryAligned[2] = { nullptr, nullptr };
        for (int c = 0; c < numChannels; ++c)
        {
            const float* dry = dryBuffer.getReadPointer (c, base);
            outs[c] = buffer.getWritePointer (c, start + base);

            // In Precise mode the dry signal waits out the spectral path's latency.
            if (precise)
            {
                delayThrough (dryDelay[(size_t) c], (dryDelayIndex + base) % delayLength, dry, delayedDry[c], n);
                dryAligned[c] = delayedDry[c];
            }
            else
            {
                dryAligned[c] = dry;
            }
        }

        // Loudness sums, the squares in double (a float square overflows from
        // about 1.8e19 up): four running partial sums per channel and quantity,
        // so no addition waits on the one before (they only steer the match
        // gain, which changes by rounding at most).
        double groupDry[2] = { 0.0, 0.0 }, groupOutput[2] = { 0.0, 0.0 };
        // Silence in and out adds nothing (every square is +0): no sums to run.
        // A right channel that is the left one, dry and processed (a mono
        // voice on a stereo track), has the left one's sums.
        auto sameSamples = [n] (const float* a, const float* b) { return std::memcmp (a, b, sizeof (float) * (size_t) n) == 0; };
        for (int c = 0; c < numChannels; ++c)
        {
            if (c == 1 && sameSamples (dryAligned[1], dryAligned[0]) && sameSamples (outs[1], outs[0]))
            {
                groupDry[1] = groupDry[0];
                groupOutput[1] = groupOutput[0];
            }
            else if (! (engine::isSilent (dryAligned[c], n) && engine::isSilent (outs[c], n)))
            {
                engine::sumSquares (dryAligned[c], outs[c], gainIsSteady ? nullptr : gains, steadyGain, n, groupDry[c], groupOutput[c]);
            }
        }

        float* mono = alignedDryMono + base;
        for (int c = 0; c < numChannels; ++c)
        {
            drySum += groupDry[c];
            outputSum += groupOutput[c];

            float* out = outs[c];
            const float* aligned = dryAligned[c];
            switch (listen)
            {
                case params::listenBand:
                    for (int i = 0; i < n; ++i)
                        out[i] = listenFilters[highEdgeLowPass].processSample (c, listenFilters[lowEdgeHighPass].processSample (c, aligned[i]));
                    break;
                case params::listenVoice:
                    for (int i = 0; i < n; ++i)
                        out[i] = listenFilters[lowEdgeLowPass].processSample (c, aligned[i])
                                 + listenFilters[highEdgeHighPass].processSample (c, aligned[i]);
                    break;
                case params::listenRemoved:
                {
                    const float* correction = correctionBuffer.getReadPointer (c, base);
                    for (int i = 0; i < n; ++i)
                        out[i] = (aligned[i] + correction[i] - out[i]) * gains[i];
                    break;
                }
                default:
                    if (mixes)
                        for (int i = 0; i < n; ++i)
                            out[i] = gains[i] * out[i] * wets[i] + aligned[i] * matches[i] * (1.0f - wets[i]);
                    break;
            }
        }

        if (numChannels > 1)
            for (int i = 0; i < n; ++i)
                mono[i] = (dryAligned[0][i] + dryAligned[1][i]) / (float) numChannels;
        else if (numChannels == 1)
            std::copy (dryAligned[0], dryAligned[0] + n, mono);
    }

    if (precise)
    {
        dryDelayIndex = (dryDelayIndex + numSamples) % delayLength;
        dryDelayKnownZero = false;
    }
    if (listen == params::listenBand || listen == params::listenVoice)
        for (auto& filter : listenFilters)
            filter.snapToZero();

    blockDrySum += drySum;
    blockOutputSum += outputSum;
}

bool OutputStage::restsOnSilence (bool precise, int numChannels) const noexcept
{
    if (! precise || dryDelayKnownZero)
        return true;
    for (int c = 0; c < std::min (numChannels, 2); ++c)
        if (! engine::isPositiveZero (dryDelay[(size_t) c].data(), delayLength))
            return false;
    // Both lines (a mono signal leaves the second at +0 from prepare on) hold +0.
    dryDelayKnownZero = numChannels >= 2 || engine::isPositiveZero (dryDelay[1].data(), delayLength);
    return true;
}

void OutputStage::rest (int numSamples, bool precise) noexcept
{
    outputGain.advance (numSamples);
    wetAmount.advance (numSamples);
    matchGain.advance (numSamples);
    if (precise)
        dryDelayIndex = (dryDelayIndex + numSamples) % delayLength;
}

void OutputStage::endBlock (int numSamples, int numChannels) noexcept
{
    if (numSamples <= 0)
        return;

    // Bypass plays the dry signal at the loudness of the processed, trimmed output.
    if (numSamples != blockDecayLength)
    {
        blockDecay = std::pow (loudnessCoefficient, (double) numSamples);
        blockDecayLength = numSamples;
    }
    const double a = blockDecay;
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
        matchGain.setTarget ((float) std::clamp (std::sqrt (outputMeanSquare / dryMeanSquare), minMatchGain, maxMatchGain));
}

} // namespace sorvane::plugin
