#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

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

/** Largest absolute value of n samples (a NaN sample does not count). */
float peakOf (const float* x, int n) noexcept
{
#if defined(__SSE2__)
    const __m128 signMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 m0 = _mm_setzero_ps(), m1 = _mm_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        m0 = _mm_max_ps (m0, _mm_and_ps (_mm_loadu_ps (x + i), signMask));
        m1 = _mm_max_ps (m1, _mm_and_ps (_mm_loadu_ps (x + i + 4), signMask));
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, _mm_max_ps (m0, m1));
    float peak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
#else
    float peak = 0.0f;
    int i = 0;
#endif
    for (; i < n; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

float peakOf (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    float peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        peak = std::max (peak, peakOf (buffer.getReadPointer (c), buffer.getNumSamples()));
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

void SorvaneAudioProcessor::Ramp::fill (float* dest, int n) noexcept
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
    juce::AudioProcessor::addListener (&listenerRelay);

    using Type = juce::dsp::LinkwitzRileyFilterType;
    listenFilters[lowEdgeLowPass].setType (Type::lowpass);
    listenFilters[lowEdgeHighPass].setType (Type::highpass);
    listenFilters[highEdgeLowPass].setType (Type::lowpass);
    listenFilters[highEdgeHighPass].setType (Type::highpass);

    setLatencySamples (latencyForCurrentMode());
}

SorvaneAudioProcessor::~SorvaneAudioProcessor()
{
    juce::AudioProcessor::removeListener (&listenerRelay);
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

void SorvaneAudioProcessor::addListener (juce::AudioProcessorListener* listener)
{
    if (listenerRelay.add (listener))
        return;
    // More listeners than any editor adds: JUCE's own list still serves, without the guarantee.
    jassertfalse;
    juce::AudioProcessor::addListener (listener);
}

void SorvaneAudioProcessor::removeListener (juce::AudioProcessorListener* listener)
{
    listenerRelay.remove (listener);
    juce::AudioProcessor::removeListener (listener);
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

    if (right == nullptr)
    {
        engine.renderPath (left, numSamples, 0, correctionLeft);
    }
    else if (stereoMode == StereoMode::stereo)
    {
        engine.renderStereo (left, right, numSamples, correctionLeft, correctionRight);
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
    // Groups of up to 64 samples: the three ramps are read into small arrays
    // once per sample, then each channel runs one tight loop per listen mode.
    constexpr int group = 64;
    const bool precise = ! engine.isRunningLive();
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

        float* mono = monoMix.data() + base;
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

            float groupDry = 0.0f, groupOutput = 0.0f;
            for (int i = 0; i < n; ++i)
            {
                groupDry += dryAligned[i] * dryAligned[i];
                const float trimmed = gains[i] * out[i];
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
