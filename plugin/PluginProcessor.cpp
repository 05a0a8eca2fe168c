/*
 * Runs the plug-in's audio callback. Each block has its non-finite samples silenced and is checked
 * for digital silence. It is then handed to the engine in sub-blocks the size of dryBuffer and
 * chunks of chunkSize, and OutputStage finishes it with trim, bypass and the auditions. Parameters
 * are read through atomic pointers taken once in the constructor and copied into the engine's
 * settings at the start of each block. Silence is tracked at every level: the engine, the mid/side
 * delay and the output stage each skip their work only when their own state holds +0, so the
 * buffer ends up exactly as processing would leave it.
 */
#include "PluginProcessor.h"

#include "engine/Silence.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

namespace sorvane::plugin
{

namespace
{
    using namespace sorvane;

    float gainFromDb (float db) noexcept
    {
        // At or below -100 dB the gain is 0; the Output range of -12 to +12 dB gives about 0.25 to
        // 3.98.
        return juce::Decibels::decibelsToGain (db, -100.0f);
    }

    float peakToDbfs (float peak) noexcept
    {
        // A peak of 1 reads 0 dBFS and 0.5 about -6.02. A zero or negative peak, and anything
        // quieter than -100, reads -100.
        return peak > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
    }

    int choiceIndex (const std::atomic<float>* raw, int numItems) noexcept
    {
        // Choices are stored as floats, so the value is rounded and then clamped: 1.6 gives item
        // 2, and an out-of-range value gives the first or last item.
        return std::clamp ((int) std::lround (raw->load (std::memory_order_relaxed)), 0, numItems - 1);
    }

    /** Largest absolute value of n samples (a NaN sample does not count). */
    float peakOf (const float* x, int n) noexcept
    {
#if defined(__SSE2__)
        // ANDing with 0x7fffffff clears the sign bit, which gives the absolute value. Two
        // four-lane maxima cover 8 samples per step, and the loop at the end handles the remaining
        // samples.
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

    struct SampleScan
    {
        float peak = 0.0f;         // largest absolute value
        bool positiveZero = false; // every sample +0 exactly
    };

    /** NaN and infinite samples become silence, so nothing downstream (the
        engine, the dry path, the auditions' filters, the next plug-in) ever sees
        one. Finds the largest absolute value of the samples after that, and
        whether every one is +0 (digital silence). One pass finds the peak,
        whether any sample is non-finite (its exponent bits all set) and whether
        any bit is set at all; only a non-finite sample asks for a second pass. */
    SampleScan silenceNonFiniteAndScan (float* x, int n) noexcept
    {
        // `found` gathers non-finite samples, `anyBits` gathers every set bit, and the SIMD loop
        // leaves `i` where the scalar tail starts.
        int i = 0;
        float peak = 0.0f;
        uint32_t found = 0, anyBits = 0;
#if defined(__SSE2__)
        const __m128i signMask = _mm_set1_epi32 (0x7fffffff), largestFinite = _mm_set1_epi32 (0x7f7fffff);
        __m128 m0 = _mm_setzero_ps(), m1 = _mm_setzero_ps();
        __m128i bad = _mm_setzero_si128(), bits = _mm_setzero_si128();
        for (; i + 8 <= n; i += 8)
        {
            const __m128i r0 = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (x + i));
            const __m128i r1 = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (x + i + 4));
            // The raw bit patterns are ORed together, so -0 sets the sign bit and does not count
            // as +0 silence.
            bits = _mm_or_si128 (bits, _mm_or_si128 (r0, r1));
            const __m128i a0 = _mm_and_si128 (r0, signMask), a1 = _mm_and_si128 (r1, signMask);
            // As integers the magnitudes order as the floats do; above the largest
            // finite one lie the infinities and NaNs.
            bad = _mm_or_si128 (bad, _mm_or_si128 (_mm_cmpgt_epi32 (a0, largestFinite), _mm_cmpgt_epi32 (a1, largestFinite)));
            m0 = _mm_max_ps (m0, _mm_castsi128_ps (a0));
            m1 = _mm_max_ps (m1, _mm_castsi128_ps (a1));
        }
        found = (uint32_t) _mm_movemask_epi8 (bad);
        // The movemask is 0xffff only when all 16 bytes of the accumulated bits are zero, that is,
        // when no sample so far had any bit set.
        anyBits = (uint32_t) (_mm_movemask_epi8 (_mm_cmpeq_epi8 (bits, _mm_setzero_si128())) != 0xffff);
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, _mm_max_ps (m0, m1));
        peak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
#endif
        for (; i < n; ++i)
        {
            uint32_t b;
            std::memcpy (&b, x + i, sizeof b);
            anyBits |= b;
            found |= (uint32_t) ((b & 0x7f800000u) == 0x7f800000u);
            peak = std::max (peak, std::abs (x[i]));
        }
        // The usual case: every sample is finite, so a single pass gives both answers.
        if (found == 0)
            return { peak, anyBits == 0 };
        // Each non-finite sample becomes +0 before the peak and the silence are measured again on
        // the repaired samples.
        for (int k = 0; k < n; ++k)
            if (! std::isfinite (x[k]))
                x[k] = 0.0f;
        return { peakOf (x, n), engine::isPositiveZero (x, n) };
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
SorvaneAudioProcessor::SorvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", params::createLayout())
{
    namespace id = params::ids;
    // These atomics belong to `parameters` and live as long as it does, so the pointers are
    // fetched once here and read on the audio thread.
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

    // Changes to the latency mode are relayed through handleAsyncUpdate, so setLatencySamples and
    // the host notice never run in the thread that set the value.
    parameters.addParameterListener (id::latencyMode, this);
    juce::AudioProcessor::addListener (&listenerRelay);

    // The reported latency starts from the stored mode, before any prepareToPlay.
    setLatencySamples (latencyForCurrentMode());
}

SorvaneAudioProcessor::~SorvaneAudioProcessor()
{
    juce::AudioProcessor::removeListener (&listenerRelay);
    parameters.removeParameterListener (params::ids::latencyMode, this);
    // Cancelling any pending update keeps handleAsyncUpdate from running on a destroyed processor.
    cancelPendingUpdate();
}

bool SorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    // Only mono and stereo are accepted on each side. Mono in with stereo out is allowed because
    // processBlock copies the input to the second channel; stereo in with mono out is refused.
    if ((in != mono && in != stereo) || (out != mono && out != stereo))
        return false;
    return ! (in == stereo && out == mono);
}

int SorvaneAudioProcessor::latencyForCurrentMode() const noexcept
{
    // Index 1 (Live) reports no latency, and index 0 (Precise) reports latencySamplesPrecise.
    return raw.latencyMode->load() > 0.5f ? 0 : latencySamplesPrecise;
}

void SorvaneAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    // This may be called on the audio thread, so the work is handed to the message thread through
    // triggerAsyncUpdate.
    if (parameterID == params::ids::latencyMode)
        triggerAsyncUpdate();
}

void SorvaneAudioProcessor::handleAsyncUpdate()
{
    setLatencySamples (latencyForCurrentMode());
    updateHostDisplay (ChangeDetails().withLatencyChanged (true));
}

juce::AudioProcessorParameter* SorvaneAudioProcessor::getBypassParameter() const
{
    // Under the LV2 wrapper no bypass parameter is reported; elsewhere the "bypass" parameter is
    // returned.
    return wrapperType == wrapperType_LV2 ? nullptr : bypassParameter;
}

void SorvaneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The block is processed in full with the bypass target forced on, so the output stage
    // crossfades to the latency-aligned dry signal instead of the sound jumping.
    hostBypassed = true;
    processBlock (buffer, midi);
    hostBypassed = false;
}

void SorvaneAudioProcessor::addListener (juce::AudioProcessorListener* listener)
{
    // A listener that listenerRelay does not take is added to JUCE's own list instead.
    if (listenerRelay.add (listener))
        return;
    // More listeners than any editor adds: JUCE's own list still serves, without the guarantee.
    jassertfalse;
    juce::AudioProcessor::addListener (listener);
}

void SorvaneAudioProcessor::removeListener (juce::AudioProcessorListener* listener)
{
    // Removal goes to both lists, since the listener may be in either one.
    listenerRelay.remove (listener);
    juce::AudioProcessor::removeListener (listener);
}

//==============================================================================
namespace
{
    // One factory is shared by every processor instance; while it is null, createEditor falls back
    // to JUCE's generic editor.
    std::atomic<SorvaneAudioProcessor::EditorFactory> editorFactory { nullptr };
} // namespace

void SorvaneAudioProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory.store (factory);
}

juce::AudioProcessorEditor* SorvaneAudioProcessor::createEditor()
{
    if (const auto factory = editorFactory.load())
        return factory (*this);
    return new juce::GenericAudioProcessorEditor (*this);
}

//==============================================================================
void SorvaneAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    // A host reporting 0 or a negative maximum block size still gets buffers of at least one
    // sample.
    const int maxBlock = std::max (1, maximumExpectedSamplesPerBlock);

    sampleRate = newSampleRate;
    // The engine is always prepared for two channels, whatever the bus layout.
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
    restedChunks = 0;
    meters.elapsedSeconds.store (0.0);

    // A dry buffer holds at least two maximum blocks, or minDryBufferSamples if that is more.
    // processBlock splits longer blocks into sub-blocks of this length.
    const int dryLength = std::max (2 * maxBlock, minDryBufferSamples);
    dryBuffer.setSize (2, dryLength);
    correctionBuffer.setSize (2, dryLength);
    dryBuffer.clear();
    correctionBuffer.clear();
    processedMono.assign ((size_t) dryLength, 0.0f);
    alignedDryMono.assign ((size_t) dryLength, 0.0f);
    // The output stage starts at the current trim and bypass with no ramp, so the first block does
    // not fade in.
    outputStage.prepare (sampleRate, maxBlock, gainFromDb (raw.output->load()), raw.bypass->load() > 0.5f);

    setLatencySamples (latencyForCurrentMode());
}

void SorvaneAudioProcessor::setSkipsSilence (bool shouldSkip) noexcept
{
    skipsSilence = shouldSkip;
    engine.setSkipsSilence (shouldSkip);
}

SorvaneAudioProcessor::HeldEvents SorvaneAudioProcessor::getHeldEvents() const noexcept
{
    const auto& detector = engine.detector();
    return { detector.hasPendingEvent(), detector.pendingEvent(), detector.inEvent(), detector.currentEvent() };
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
    // The target bias is a fixed -2 dB and not a parameter.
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
    // Flushes denormals to zero for this callback.
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    // With mono in and stereo out, channel 0 is copied to channel 1 so both outputs carry the
    // input.
    if (getMainBusNumInputChannels() == 1 && getMainBusNumOutputChannels() == 2 && numSamples > 0
        && buffer.getNumChannels() >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    const int numChannels = std::min (buffer.getNumChannels(), 2);
    float inputPeak = 0.0f;
    // Digital silence in: +0 in every sample.
    bool inputIsSilent = skipsSilence && numSamples > 0;
    for (int c = 0; c < numChannels; ++c)
    {
        // Silence is told at a glance (sound almost always at its first sample);
        // it has no peak and nothing to repair.
        float* samples = buffer.getWritePointer (c);
        if (engine::isPositiveZero (samples, numSamples))
            continue;
        const auto scan = silenceNonFiniteAndScan (samples, numSamples);
        inputPeak = std::max (inputPeak, scan.peak);
        inputIsSilent = inputIsSilent && scan.positiveZero;
    }

    // The trim's gain is made again only when the trim moves.
    const float outputDb = raw.output->load (std::memory_order_relaxed);
    // The gain is recomputed only when the trim's dB value differs from the one last seen.
    if (! (outputDb == outputDbSeen))
    {
        outputGainSeen = gainFromDb (outputDb);
        outputDbSeen = outputDb;
    }
    // Bypass counts as on if either the parameter or the host asks for it.
    outputStage.setTargets (outputGainSeen, raw.bypass->load (std::memory_order_relaxed) > 0.5f || hostBypassed);

    copySettingsToEngine();
    engine.beginBlock();
    engine.decidePath (engine.settings().live, engine.settings().style);

    const int listen = choiceIndex (raw.listen, params::listenChoices.size());
    // The band edges are passed on only for the Band and Voice auditions.
    if (listen == params::listenBand || listen == params::listenVoice)
        outputStage.setListenCorners (raw.bandLo->load (std::memory_order_relaxed), raw.bandHi->load (std::memory_order_relaxed));

    // Checked once per block and only for silent input: the whole mid/side delay line must hold +0
    // before renderChunk can skip the untouched component.
    componentDelayIsZero = inputIsSilent && engine::isPositiveZero (componentDelay.data(), delayLength);

    outputStage.beginBlock();
    bool outputIsSilent = inputIsSilent;
    if (numChannels > 0)
    {
        const int subBlockLength = dryBuffer.getNumSamples();
        // For example, a 5000-sample block with a 2048-sample dry buffer runs as sub-blocks of
        // 2048, 2048 and 904. The call comes before the `&&`, so every sub-block is processed even
        // after an earlier one was not silent.
        for (int start = 0; start < numSamples && subBlockLength > 0; start += subBlockLength)
            outputIsSilent = processSubBlock (buffer, start, std::min (subBlockLength, numSamples - start), numChannels,
                                              listen, inputIsSilent)
                             && outputIsSilent;
    }

    // The meters take the detector's last frame from this block.
    const auto& frame = engine.detector().lastFrame();
    meters.commandedDb.store (engine.getCommandedDepthDb(), std::memory_order_relaxed);
    meters.confidence.store (frame.confidence, std::memory_order_relaxed);
    meters.thresholdDb.store (frame.thresholdDb, std::memory_order_relaxed);
    meters.overDb.store (frame.overDb, std::memory_order_relaxed);

    outputStage.endBlock (numSamples, numChannels);

    // When every sub-block rested, the buffer is known to hold +0, so the output scan is skipped
    // and the peak is 0.
    const float outputPeak = numSamples > 0 && ! outputIsSilent ? peakOf (buffer, numChannels) : 0.0f;
    meters.inputPeakDb.store (peakToDbfs (numSamples > 0 ? inputPeak : 0.0f), std::memory_order_relaxed);
    meters.outputPeakDb.store (peakToDbfs (outputPeak), std::memory_order_relaxed);
    samplesSincePrepare += (uint64_t) numSamples;
    // Elapsed time counts every sample since prepareToPlay, silent blocks included.
    meters.elapsedSeconds.store ((double) samplesSincePrepare / sampleRate, std::memory_order_relaxed);
}

bool SorvaneAudioProcessor::processSubBlock (juce::AudioBuffer<float>& buffer, int start, int numSamples,
                                             int numChannels, int listen, bool inputIsSilent) noexcept
{
    // The dry copy of silence is made only if the output stage needs it.
    if (! inputIsSilent)
        for (int c = 0; c < numChannels; ++c)
            dryBuffer.copyFrom (c, 0, buffer, c, start, numSamples);

    const bool wantRemoved = listen == params::listenRemoved;
    bool allRested = inputIsSilent;
    // The chunks run in order; the call comes before `&&`, so each chunk renders even after one
    // did not rest.
    for (int offset = 0; offset < numSamples; offset += chunkSize)
        allRested = renderChunk (buffer, start + offset, std::min (chunkSize, numSamples - offset), numChannels, wantRemoved,
                                 inputIsSilent)
                    && allRested;

    // The processed signal, before trim, bypass and listen, for the analyser.
    if (allRested)
    {
        outputTap.writeSilence (numSamples);
    }
    else
    {
        const float* left = buffer.getReadPointer (0, start);
        const float* right = numChannels > 1 ? buffer.getReadPointer (1, start) : nullptr;
        for (int i = 0; i < numSamples; ++i)
            processedMono[(size_t) i] = right != nullptr ? 0.5f * (left[i] + right[i]) : left[i];
        outputTap.write (processedMono.data(), numSamples);
    }

    // The input as the analyser and LEARN see it: dry, aligned with the output.
    // The history leaves out digital silence (a stopped transport), so LEARN
    // finds the last sound the user heard.
    const bool precise = ! engine.isRunningLive();
    // Resting needs three things: every chunk rested, no audition is playing, and the output
    // stage's own delay lines hold only +0.
    if (allRested && listen == params::listenOff && outputStage.restsOnSilence (precise, numChannels))
    {
        outputStage.rest (numSamples, precise);
        inputTap.writeSilence (numSamples);
        history.recordSilence (numSamples);
        history.publish();
        return true;
    }
    else
    {
        // The dry copy was skipped for silent input, so the dry buffer could still hold samples
        // from an earlier sub-block; clearing it keeps them from reaching the output.
        if (inputIsSilent)
            for (int c = 0; c < numChannels; ++c)
                dryBuffer.clear (c, 0, numSamples);
        outputStage.process (buffer, start, numSamples, numChannels, dryBuffer, correctionBuffer, listen, precise,
                             alignedDryMono.data());
        inputTap.write (alignedDryMono.data(), numSamples);
        history.record (alignedDryMono.data(), numSamples);
    }
    history.publish();
    return false;
}

bool SorvaneAudioProcessor::renderChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples,
                                         int numChannels, bool wantRemoved, bool inputIsSilent) noexcept
{
    using engine::StereoMode;
    const auto stereoMode = (StereoMode) engine.settings().stereoMode;
    float* left = buffer.getWritePointer (0, start);
    float* right = numChannels > 1 ? buffer.getWritePointer (1, start) : nullptr;
    // `start` counts from the beginning of the whole host buffer, while correctionBuffer holds one
    // sub-block. With a 2048-sample dry buffer, a chunk at buffer sample 2560 writes its
    // correction from offset 512.
    const int dryOffset = start % std::max (1, dryBuffer.getNumSamples());

    if (inputIsSilent)
    {
        engine.analyseSilentChunk (numSamples);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (right != nullptr)
                detectorFeed[(size_t) i] = 0.5f * (stereoMode == StereoMode::sides ? left[i] - right[i] : left[i] + right[i]);
            else
                detectorFeed[(size_t) i] = stereoMode == StereoMode::sides ? 0.0f : left[i];
        }
        engine.analyseChunk (detectorFeed.data(), numSamples);
    }
    telemetry.publishChunk ({ engine.detector(), engine.getCommandedDepthDb(), engine.getMask(),
                              engine.isRunningLive(), engine.channelsAreUnlinked(), engine.settings().binHz });

    float* correctionLeft = wantRemoved ? correctionBuffer.getWritePointer (0, dryOffset) : nullptr;
    float* correctionRight = wantRemoved ? correctionBuffer.getWritePointer (1, dryOffset) : nullptr;

    // Silence into paths holding only zeros: the render would write +0 over
    // the +0 in the buffer (and +0 as the removed signal's correction, which
    // only ever meets +0 in the Removed audition); the mid or side component
    // not rendered waits in its delay line, which holds +0 too.
    const bool ownChannels = right == nullptr || stereoMode == StereoMode::stereo;
    // Two channels are rendered only for stereo input in Stereo mode; mid/side and mono render one
    // path.
    const int renderedChannels = right != nullptr && ownChannels ? 2 : 1;
    // Resting is allowed only if the engine holds +0 for the channels it would render, and, when a
    // mid/side component waits in the delay, only if that delay holds +0 as well.
    if (inputIsSilent && (ownChannels || componentDelayIsZero) && engine.restsOnSilence (renderedChannels))
    {
        engine.restChunk (numSamples, renderedChannels);
        if (! ownChannels && ! engine.isRunningLive())
            componentDelayIndex = (componentDelayIndex + numSamples) % delayLength;
        if (wantRemoved)
        {
            // As the render writes them: the side component's correction enters the right channel negated.
            std::fill (correctionLeft, correctionLeft + numSamples, 0.0f);
            std::fill (correctionRight, correctionRight + numSamples, stereoMode == StereoMode::sides && ! ownChannels ? -0.0f : 0.0f);
        }
        ++restedChunks;
        return true;
    }

    if (right == nullptr)
    {
        // A mono input takes the single render path on the left channel.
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
            // The mid/side split reverses exactly: L=1 and R=0.5 give mid 0.75 and side 0.25, and
            // mid±side gives back 1 and 0.5.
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
                // Each swap stores the current sample and takes out the one stored delayLength
                // samples earlier, which keeps the untouched component in step with the rendered
                // one.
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
                // The side's correction is negated in the right channel, because R = mid - side.
                correctionRight[i] = sides ? -componentCorrection[(size_t) i] : componentCorrection[(size_t) i];
            }
        }
    }

    float* channels[2] = { left, right };
    // The engine's path fade is applied to the finished output, on both channels when the input is
    // stereo and on one when it is mono.
    engine.applyPathFade (channels, right != nullptr ? 2 : 1, numSamples);
    return false;
}
} // namespace sorvane::plugin
