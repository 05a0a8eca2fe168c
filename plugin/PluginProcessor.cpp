#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace sorvane;

float gainFromDb (float db) noexcept
{
    return juce::Decibels::decibelsToGain (db, -100.0f);
}

float peakToDbfs (float peak) noexcept
{
    return peak > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
}

int choiceIndex (const std::atomic<float>* raw, int numItems) noexcept
{
    return std::clamp ((int) std::lround (raw->load (std::memory_order_relaxed)), 0, numItems - 1);
}

float peakOf (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    float peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        peak = std::max (peak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));
    return peak;
}
} // namespace

//==============================================================================
SorvaneAudioProcessor::DisplayTap::DisplayTap()
    : buffer ((size_t) capacity, 0.0f)
{
}

void SorvaneAudioProcessor::DisplayTap::write (const float* samples, int numSamples) noexcept
{
    const int n = std::min (fifo.getFreeSpace(), numSamples);
    if (n <= 0)
        return;
    int start1, size1, start2, size2;
    fifo.prepareToWrite (n, start1, size1, start2, size2);
    std::copy (samples, samples + size1, buffer.data() + start1);
    std::copy (samples + size1, samples + size1 + size2, buffer.data() + start2);
    fifo.finishedWrite (size1 + size2);
}

int SorvaneAudioProcessor::DisplayTap::read (float* dest, int maxSamples) noexcept
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (std::max (0, maxSamples), start1, size1, start2, size2);
    std::copy (buffer.data() + start1, buffer.data() + start1 + size1, dest);
    std::copy (buffer.data() + start2, buffer.data() + start2 + size2, dest + size1);
    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}

//==============================================================================
void SorvaneAudioProcessor::Ramp::jumpTo (float value) noexcept
{
    current = target = value;
    remaining = 0;
    step = 0.0f;
}

void SorvaneAudioProcessor::Ramp::setTarget (float value) noexcept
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

float SorvaneAudioProcessor::Ramp::next() noexcept
{
    if (remaining > 0)
    {
        current = --remaining == 0 ? target : current + step;
    }
    return current;
}

//==============================================================================
SorvaneAudioProcessor::SorvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", params::createLayout())
{
    namespace id = params::ids;
    raw.output = parameters.getRawParameterValue (id::output);
    raw.bypass = parameters.getRawParameterValue (id::bypass);
    raw.bandLo = parameters.getRawParameterValue (id::bandLo);
    raw.bandHi = parameters.getRawParameterValue (id::bandHi);
    raw.sensitivity = parameters.getRawParameterValue (id::sensitivity);
    raw.thresholdMode = parameters.getRawParameterValue (id::thresholdMode);
    raw.thresholdOffset = parameters.getRawParameterValue (id::thresholdOffset);
    raw.absThreshold = parameters.getRawParameterValue (id::absThreshold);
    raw.amount = parameters.getRawParameterValue (id::amount);
    raw.range = parameters.getRawParameterValue (id::range);
    raw.style = parameters.getRawParameterValue (id::style);
    raw.latencyMode = parameters.getRawParameterValue (id::latencyMode);
    raw.stereoMode = parameters.getRawParameterValue (id::stereoMode);
    raw.channelLink = parameters.getRawParameterValue (id::channelLink);
    raw.speed = parameters.getRawParameterValue (id::speed);
    raw.attackTrim = parameters.getRawParameterValue (id::attackTrim);
    raw.releaseTrim = parameters.getRawParameterValue (id::releaseTrim);
    raw.listen = parameters.getRawParameterValue (id::listen);
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter (id::bypass));
    jassert (bypassParameter != nullptr);

    parameters.addParameterListener (id::latencyMode, this);

    using Type = juce::dsp::LinkwitzRileyFilterType;
    listenFilters[lowEdgeLowPass].setType (Type::lowpass);
    listenFilters[lowEdgeHighPass].setType (Type::highpass);
    listenFilters[highEdgeLowPass].setType (Type::lowpass);
    listenFilters[highEdgeHighPass].setType (Type::highpass);

    setLatencySamples (latencyForCurrentMode());
}

SorvaneAudioProcessor::~SorvaneAudioProcessor()
{
    parameters.removeParameterListener (params::ids::latencyMode, this);
    cancelPendingUpdate();
}

bool SorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    if ((in != mono && in != stereo) || (out != mono && out != stereo))
        return false;
    return ! (in == stereo && out == mono);
}

int SorvaneAudioProcessor::latencyForCurrentMode() const noexcept
{
    return raw.latencyMode->load() > 0.5f ? 0 : latencySamplesPrecise;
}

void SorvaneAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID == params::ids::latencyMode)
        triggerAsyncUpdate();
}

void SorvaneAudioProcessor::handleAsyncUpdate()
{
    setLatencySamples (latencyForCurrentMode());
    updateHostDisplay (ChangeDetails().withLatencyChanged (true));
}

juce::AudioProcessorEditor* SorvaneAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

//==============================================================================
void SorvaneAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    const int maxBlock = std::max (1, maximumExpectedSamplesPerBlock);

    outputGain.length = wetAmount.length = (int) std::lround (0.01 * newSampleRate);
    matchGain.length = (int) std::lround (0.1 * newSampleRate);
    outputGain.jumpTo (gainFromDb (raw.output->load()));
    wetAmount.jumpTo (raw.bypass->load() > 0.5f ? 0.0f : 1.0f);
    matchGain.jumpTo (1.0f);

    sampleRate = newSampleRate;
    engine.prepare (sampleRate, maxBlock, 2);
    detectorFeed.fill (0.0f);
    processedComponent.fill (0.0f);
    otherComponent.fill (0.0f);
    componentCorrection.fill (0.0f);
    componentDelay.fill (0.0f);
    componentDelayIndex = 0;

    telemetry.startEpoch();
    history.restart (sampleRate);
    samplesSincePrepare = 0;
    meters.elapsedSeconds.store (0.0);

    const int dryLength = std::max (2 * maxBlock, minDryBufferSamples);
    dryBuffer.setSize (2, dryLength);
    correctionBuffer.setSize (2, dryLength);
    dryBuffer.clear();
    correctionBuffer.clear();
    monoMix.assign ((size_t) dryLength, 0.0f);
    for (auto& line : dryDelay)
        line.fill (0.0f);
    dryDelayIndex = 0;
    dryMeanSquare = outputMeanSquare = 1e-12;
    loudnessCoefficient = std::exp (-1.0 / (0.4 * sampleRate));

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maxBlock, 2 };
    for (auto& filter : listenFilters)
        filter.prepare (spec);

    setLatencySamples (latencyForCurrentMode());
}

void SorvaneAudioProcessor::copySettingsToEngine() noexcept
{
    auto& s = engine.settings();
    auto& d = s.detector;
    d.bandLoHz = raw.bandLo->load (std::memory_order_relaxed);
    d.bandHiHz = raw.bandHi->load (std::memory_order_relaxed);
    d.absoluteThreshold = raw.thresholdMode->load (std::memory_order_relaxed) > 0.5f;
    d.thresholdOffsetDb = raw.thresholdOffset->load (std::memory_order_relaxed);
    d.absThresholdDb = raw.absThreshold->load (std::memory_order_relaxed);
    d.refCalDb = refCalDb.load (std::memory_order_relaxed);
    d.amountPct = raw.amount->load (std::memory_order_relaxed);
    d.rangeDb = raw.range->load (std::memory_order_relaxed);
    d.targetBiasDb = -2.0f;
    d.sensitivity = raw.sensitivity->load (std::memory_order_relaxed);

    s.style = choiceIndex (raw.style, params::styleChoices.size());
    s.live = raw.latencyMode->load (std::memory_order_relaxed) > 0.5f;
    s.stereoMode = choiceIndex (raw.stereoMode, params::stereoChoices.size());
    s.channelLink = raw.channelLink->load (std::memory_order_relaxed);
    s.speed = raw.speed->load (std::memory_order_relaxed);
    s.attackTrim = raw.attackTrim->load (std::memory_order_relaxed);
    s.releaseTrim = raw.releaseTrim->load (std::memory_order_relaxed);
    s.rideFloorDb = rideFloorDb;
    s.legacyTiming = legacyTiming.load (std::memory_order_relaxed);
}

void SorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    if (getMainBusNumInputChannels() == 1 && getMainBusNumOutputChannels() == 2 && numSamples > 0
        && buffer.getNumChannels() >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    const int numChannels = std::min (buffer.getNumChannels(), 2);
    const float inputPeak = peakOf (buffer, numChannels);

    outputGain.setTarget (gainFromDb (raw.output->load (std::memory_order_relaxed)));
    wetAmount.setTarget (raw.bypass->load (std::memory_order_relaxed) > 0.5f ? 0.0f : 1.0f);

    copySettingsToEngine();
    engine.beginBlock();
    engine.decidePath (engine.settings().live, engine.settings().style);

    const int listen = choiceIndex (raw.listen, params::listenChoices.size());
    if (listen == params::listenBand || listen == params::listenVoice)
    {
        // Corners stay inside the audio band at low sample rates.
        const float nyquistGuard = (float) (0.49 * sampleRate);
        const float lowHz = std::clamp (raw.bandLo->load (std::memory_order_relaxed), 2.0f, nyquistGuard);
        const float highHz = std::clamp (raw.bandHi->load (std::memory_order_relaxed), 2.0f, nyquistGuard);
        listenFilters[lowEdgeLowPass].setCutoffFrequency (lowHz);
        listenFilters[lowEdgeHighPass].setCutoffFrequency (lowHz);
        listenFilters[highEdgeLowPass].setCutoffFrequency (highHz);
        listenFilters[highEdgeHighPass].setCutoffFrequency (highHz);
    }

    blockDrySum = blockOutputSum = 0.0;
    if (numChannels > 0)
    {
        const int subBlockLength = dryBuffer.getNumSamples();
        for (int start = 0; start < numSamples && subBlockLength > 0; start += subBlockLength)
            processSubBlock (buffer, start, std::min (subBlockLength, numSamples - start), numChannels, listen);
    }

    const auto& frame = engine.detector().lastFrame();
    meters.commandedDb.store (engine.getCommandedDepthDb(), std::memory_order_relaxed);
    meters.confidence.store (frame.confidence, std::memory_order_relaxed);
    meters.thresholdDb.store (frame.thresholdDb, std::memory_order_relaxed);
    meters.overDb.store (frame.overDb, std::memory_order_relaxed);

    // Bypass plays the dry signal at the loudness of the processed, trimmed output.
    if (numSamples > 0)
    {
        const double a = std::pow (loudnessCoefficient, (double) numSamples);
        const double count = (double) std::max (1, numChannels * numSamples);
        dryMeanSquare += (1.0 - a) * (blockDrySum / count - dryMeanSquare);
        outputMeanSquare += (1.0 - a) * (blockOutputSum / count - outputMeanSquare);
        if (dryMeanSquare > 1e-10 && outputMeanSquare > 1e-10)
            matchGain.setTarget ((float) std::clamp (std::sqrt (outputMeanSquare / dryMeanSquare), 0.7, 1.4));
    }

    const float outputPeak = numSamples > 0 ? peakOf (buffer, numChannels) : 0.0f;
    meters.inputPeakDb.store (peakToDbfs (numSamples > 0 ? inputPeak : 0.0f), std::memory_order_relaxed);
    meters.outputPeakDb.store (peakToDbfs (outputPeak), std::memory_order_relaxed);
    samplesSincePrepare += (uint64_t) numSamples;
    meters.elapsedSeconds.store ((double) samplesSincePrepare / sampleRate, std::memory_order_relaxed);
}

void SorvaneAudioProcessor::processSubBlock (juce::AudioBuffer<float>& buffer, int start, int numSamples,
                                             int numChannels, int listen) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, start, numSamples);

    const bool wantRemoved = listen == params::listenRemoved;
    for (int offset = 0; offset < numSamples; offset += chunkSize)
        renderChunk (buffer, start + offset, std::min (chunkSize, numSamples - offset), numChannels, wantRemoved);

    // The processed signal, before trim, bypass and listen, for the analyser.
    const float* left = buffer.getReadPointer (0, start);
    const float* right = numChannels > 1 ? buffer.getReadPointer (1, start) : nullptr;
    for (int i = 0; i < numSamples; ++i)
        monoMix[(size_t) i] = right != nullptr ? 0.5f * (left[i] + right[i]) : left[i];
    outputTap.write (monoMix.data(), numSamples);

    runOutputStage (buffer, start, numSamples, numChannels, listen);

    inputTap.write (monoMix.data(), numSamples);
    history.write (monoMix.data(), numSamples);
    history.publish();
}

void SorvaneAudioProcessor::renderChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples,
                                         int numChannels, bool wantRemoved) noexcept
{
    using engine::StereoMode;
    const auto stereoMode = (StereoMode) engine.settings().stereoMode;
    float* left = buffer.getWritePointer (0, start);
    float* right = numChannels > 1 ? buffer.getWritePointer (1, start) : nullptr;
    const int dryOffset = start % std::max (1, dryBuffer.getNumSamples());

    for (int i = 0; i < numSamples; ++i)
    {
        if (right != nullptr)
            detectorFeed[(size_t) i] = 0.5f * (stereoMode == StereoMode::sides ? left[i] - right[i] : left[i] + right[i]);
        else
            detectorFeed[(size_t) i] = stereoMode == StereoMode::sides ? 0.0f : left[i];
    }

    engine.analyseChunk (detectorFeed.data(), numSamples);
    telemetry.publishChunk ({ engine.detector(), engine.getCommandedDepthDb(), engine.getMask(),
                              engine.isRunningLive(), engine.channelsAreUnlinked(), engine.settings().binHz });

    float* correctionLeft = wantRemoved ? correctionBuffer.getWritePointer (0, dryOffset) : nullptr;
    float* correctionRight = wantRemoved ? correctionBuffer.getWritePointer (1, dryOffset) : nullptr;

    if (stereoMode == StereoMode::stereo || right == nullptr)
    {
        engine.renderPath (left, numSamples, 0, correctionLeft);
        if (right != nullptr)
            engine.renderPath (right, numSamples, 1, correctionRight);
    }
    else
    {
        const bool sides = stereoMode == StereoMode::sides;
        for (int i = 0; i < numSamples; ++i)
        {
            const float mid = 0.5f * (left[i] + right[i]);
            const float side = 0.5f * (left[i] - right[i]);
            processedComponent[(size_t) i] = sides ? side : mid;
            otherComponent[(size_t) i] = sides ? mid : side;
        }

        engine.renderPath (processedComponent.data(), numSamples, 0, wantRemoved ? componentCorrection.data() : nullptr);

        // The untouched component waits out the spectral path's latency.
        if (! engine.isRunningLive())
        {
            for (int i = 0; i < numSamples; ++i)
            {
                std::swap (otherComponent[(size_t) i], componentDelay[(size_t) componentDelayIndex]);
                componentDelayIndex = (componentDelayIndex + 1) % delayLength;
            }
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const float processed = processedComponent[(size_t) i], other = otherComponent[(size_t) i];
            const float mid = sides ? other : processed, side = sides ? processed : other;
            left[i] = mid + side;
            right[i] = mid - side;
            if (wantRemoved)
            {
                correctionLeft[i] = componentCorrection[(size_t) i];
                correctionRight[i] = sides ? -componentCorrection[(size_t) i] : componentCorrection[(size_t) i];
            }
        }
    }

    float* channels[2] = { left, right };
    engine.applyPathFade (channels, right != nullptr ? 2 : 1, numSamples);
}

void SorvaneAudioProcessor::runOutputStage (juce::AudioBuffer<float>& buffer, int start, int numSamples,
                                            int numChannels, int listen) noexcept
{
    const bool precise = ! engine.isRunningLive();
    float* out[2] = { buffer.getWritePointer (0, start), numChannels > 1 ? buffer.getWritePointer (1, start) : nullptr };
    const float* dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1) };
    const float* correction[2] = { correctionBuffer.getReadPointer (0), correctionBuffer.getReadPointer (1) };

    double drySum = 0.0, outputSum = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const float g = outputGain.next(), w = wetAmount.next(), m = matchGain.next();
        float dryTotal = 0.0f;

        for (int c = 0; c < numChannels; ++c)
        {
            float x = dry[c][i];
            if (precise)
            {
                auto& line = dryDelay[(size_t) c];
                const int pos = (dryDelayIndex + i) % delayLength;
                std::swap (x, line[(size_t) pos]);
            }

            const float wet = out[c][i];
            drySum += (double) x * x;
            outputSum += (double) (g * wet) * (g * wet);
            dryTotal += x;

            float y;
            switch (listen)
            {
                case params::listenBand:
                    y = listenFilters[highEdgeLowPass].processSample (c, listenFilters[lowEdgeHighPass].processSample (c, x));
                    break;
                case params::listenVoice:
                    y = listenFilters[lowEdgeLowPass].processSample (c, x) + listenFilters[highEdgeHighPass].processSample (c, x);
                    break;
                case params::listenRemoved:
                    y = (x + correction[c][i] - wet) * g;
                    break;
                default:
                    y = g * wet * w + x * m * (1.0f - w);
                    break;
            }
            out[c][i] = y;
        }
        monoMix[(size_t) i] = dryTotal / (float) numChannels;
    }

    if (precise)
        dryDelayIndex = (dryDelayIndex + numSamples) % delayLength;
    if (listen == params::listenBand || listen == params::listenVoice)
        for (auto& filter : listenFilters)
            filter.snapToZero();

    blockDrySum += drySum;
    blockOutputSum += outputSum;
}
