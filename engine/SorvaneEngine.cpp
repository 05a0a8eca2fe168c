#include "SorvaneEngine.h"

#include <algorithm>
#include <cmath>

namespace sorvane::engine
{
namespace
{
    inline float smoothFade (float g) noexcept { return g * g * (3.0f - 2.0f * g); }

    inline float depthToGain (float depthDb) noexcept
    {
        return depthDb < 100.0f ? std::pow (10.0f, -depthDb / 20.0f) : 0.0f;
    }

    inline bool isSmooth (int style) noexcept { return style == (int) Style::smooth; }
} // namespace

SorvaneEngine::SorvaneEngine()
{
    for (int ch = 0; ch < maxChannels; ++ch)
        stfts[(size_t) ch].setFrameCallback ([this, ch] (float* spectrum) { applySpectralGain (spectrum, ch); });

    using Type = juce::dsp::LinkwitzRileyFilterType;
    crossover[f1Low].setType (Type::lowpass);
    crossover[f2High].setType (Type::highpass);
    crossover[f3Low].setType (Type::lowpass);
    crossover[f4High].setType (Type::highpass);
    crossover[f5AllPass].setType (Type::allpass);

    prepare (48000.0, 512, 2);
}

void SorvaneEngine::prepare (double newSampleRate, int blockSize, int numChannels)
{
    juce::ignoreUnused (numChannels);
    sampleRate = newSampleRate;
    engineSettings.binHz = sampleRate / Stft::fftSize;

    detectorChain.prepare (sampleRate, false);
    for (auto& stft : stfts)
        stft.prepare();

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) std::max (1, blockSize), (juce::uint32) maxChannels };
    for (auto& filter : crossover)
        filter.prepare (spec);

    for (auto& shelf : shelves)
    {
        const juce::SpinLock::ScopedLockType lock (shelf.lock);
        shelf.z1 = shelf.z2 = 0.0f;
        shelf.ready = false;
    }

    targetMask.fill (1.0f);
    mask.fill (1.0f);
    cmdDepthDb = 0.0f;
    rideDb = 0.0f;
    transition = 0;
    transitionGain = 1.0f;
    transitionStep = (float) (1.0 / (0.005 * sampleRate));
    initialised = false;
    timing = computeRideTiming (0.0f, 0.0f, 0.0f, false, sampleRate);
}

void SorvaneEngine::beginBlock() noexcept
{
    auto& s = engineSettings;
    const auto bins = computeBandBins (s.detector.bandLoHz, s.detector.bandHiHz, s.binHz);
    s.loBin = bins.lo;
    s.hiBin = bins.hi;
    detectorChain.settings() = s.detector;
    detectorChain.setBandBins (bins);
    timing = computeRideTiming (s.speed, s.attackTrim, s.releaseTrim, s.legacyTiming, sampleRate);
}

void SorvaneEngine::decidePath (bool live, int style) noexcept
{
    if (! initialised)
    {
        currentLive = pendingLive = live;
        currentStyle = pendingStyle = style;
        initialised = true;
        return;
    }

    const bool fadeRequired = live != currentLive || (live && isSmooth (style) != isSmooth (currentStyle));
    if (fadeRequired)
    {
        pendingLive = live;
        pendingStyle = style;
        if (transition == 0)
            transition = 1;
    }
    else if (style != currentStyle && transition == 0)
    {
        currentStyle = style;
    }
}

void SorvaneEngine::analyseChunk (const float* detectorFeed, int numSamples) noexcept
{
    detectorChain.processBlock (detectorFeed, numSamples);
    cmdDepthDb = commandedDepthDb (detectorChain.lastFrame(), engineSettings.rideFloorDb);

    if (! currentLive)
    {
        buildTargetMask ((Style) currentStyle, cmdDepthDb, { engineSettings.loBin, engineSettings.hiBin },
                         engineSettings.binHz, detectorChain.binPowers(), targetMask);
        rideMask (targetMask, mask, timing);
    }
}

bool SorvaneEngine::channelsAreUnlinked() const noexcept
{
    return channelsUnlinked (engineSettings.channelLink, (Style) engineSettings.style, engineSettings.stereoMode);
}

void SorvaneEngine::renderPath (float* data, int numSamples, int channel, float* removedOut) noexcept
{
    channel = std::clamp (channel, 0, maxChannels - 1);
    renderingChannel = channel;

    if (! currentLive)
        renderSpectral (data, numSamples, channel, removedOut);
    else if (isSmooth (currentStyle))
        renderShelf (data, numSamples, channel, removedOut);
    else
        renderCrossover (data, numSamples, channel, removedOut);
}

void SorvaneEngine::renderSpectral (float* data, int numSamples, int channel, float* removedOut) noexcept
{
    stfts[(size_t) channel].process (data, data, numSamples);

    // The removed audio is the latency-aligned dry signal minus the output.
    if (removedOut != nullptr)
        std::fill (removedOut, removedOut + numSamples, 0.0f);
}

void SorvaneEngine::applySpectralGain (float* spectrum, int channel) noexcept
{
    juce::ignoreUnused (channel);
    const auto& s = engineSettings;
    float p = 1.0f;

    if (cmdDepthDb > 0.1f && channelsAreUnlinked())
    {
        double ownBandPower = 0.0;
        for (int k = s.loBin; k <= s.hiBin; ++k)
            ownBandPower += (double) spectrum[2 * k] * spectrum[2 * k] + (double) spectrum[2 * k + 1] * spectrum[2 * k + 1];
        p = channelLinkExponent (ownBandPower, detectorChain.lastFrame().bandEnvDb, cmdDepthDb,
                                 s.channelLink, s.detector.rangeDb);
    }

    if (p == 1.0f)
    {
        for (int k = 0; k < Stft::numBins; ++k)
        {
            spectrum[2 * k] *= mask[(size_t) k];
            spectrum[2 * k + 1] *= mask[(size_t) k];
        }
        return;
    }

    // The whole cut curve scaled in dB by p; untouched bins stay untouched.
    for (int k = 0; k < Stft::numBins; ++k)
    {
        const float m = mask[(size_t) k];
        const float g = m < 0.9999f ? std::pow (m, p) : m;
        spectrum[2 * k] *= g;
        spectrum[2 * k + 1] *= g;
    }
}

float SorvaneEngine::clampCutoff (float hz) const noexcept
{
    // Band edges above the Nyquist frequency (hosts running below 40 kHz) would
    // make the filters unstable: keep every corner inside the audio band.
    return std::clamp (hz, 2.0f, (float) (0.49 * sampleRate));
}

void SorvaneEngine::renderCrossover (float* data, int numSamples, int channel, float* removedOut) noexcept
{
    if (channel == 0)
        rideDb = rideDepthDb (rideDb, cmdDepthDb, timing);

    const float lowHz = clampCutoff (engineSettings.detector.bandLoHz);
    const float highHz = clampCutoff (engineSettings.detector.bandHiHz);
    crossover[f1Low].setCutoffFrequency (lowHz);
    crossover[f2High].setCutoffFrequency (lowHz);
    crossover[f3Low].setCutoffFrequency (highHz);
    crossover[f4High].setCutoffFrequency (highHz);
    crossover[f5AllPass].setCutoffFrequency (highHz);

    const float g = depthToGain (rideDb);

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = data[i];
        // The low band goes through the upper edge's all-pass so it stays in
        // phase with the two bands split there.
        const float low = crossover[f5AllPass].processSample (channel, crossover[f1Low].processSample (channel, x));
        const float mid = crossover[f2High].processSample (channel, x);
        const float band = crossover[f3Low].processSample (channel, mid);
        const float top = crossover[f4High].processSample (channel, mid);
        data[i] = low + g * band + top;
        if (removedOut != nullptr)
            removedOut[i] = (low + band + top) - x;
    }

    for (auto& filter : crossover)
        filter.snapToZero();
}

void SorvaneEngine::renderShelf (float* data, int numSamples, int channel, float* removedOut) noexcept
{
    if (channel == 0)
        rideDb = rideDepthDb (rideDb, cmdDepthDb, timing);

    const double gain = depthToGain (rideDb);
    const double a = std::sqrt (std::max (gain, 1e-15));
    const double w = 2.0 * juce::MathConstants<double>::pi * std::max (2.0f, clampCutoff (engineSettings.detector.bandLoHz)) / sampleRate;
    const double cosW = std::cos (w);
    const double slope = std::sqrt (a) * std::sin (w) / 0.707;

    const double a0 = (a + 1) - (a - 1) * cosW + slope;
    const float b0 = (float) (a * ((a + 1) + (a - 1) * cosW + slope) / a0);
    const float b1 = (float) (-2 * a * ((a - 1) + (a + 1) * cosW) / a0);
    const float b2 = (float) (a * ((a + 1) + (a - 1) * cosW - slope) / a0);
    const float a1 = (float) (2 * ((a - 1) - (a + 1) * cosW) / a0);
    const float a2 = (float) (((a + 1) - (a - 1) * cosW - slope) / a0);

    auto& shelf = shelves[(size_t) channel];
    {
        const juce::SpinLock::ScopedLockType lock (shelf.lock);
        shelf.b0 = b0;
        shelf.b1 = b1;
        shelf.b2 = b2;
        shelf.a1 = a1;
        shelf.a2 = a2;
        shelf.ready = true;
    }
    {
        const juce::SpinLock::ScopedLockType lock (shelf.lock);
        float z1 = shelf.z1, z2 = shelf.z2;
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = data[i];
            const float y = shelf.b0 * x + z1;
            z1 = shelf.b1 * x - shelf.a1 * y + z2;
            z2 = shelf.b2 * x - shelf.a2 * y;
            data[i] = y;
        }
        shelf.z1 = std::abs (z1) <= 1e-8f ? 0.0f : z1;
        shelf.z2 = std::abs (z2) <= 1e-8f ? 0.0f : z2;
    }

    if (removedOut != nullptr)
        std::fill (removedOut, removedOut + numSamples, 0.0f);
}

void SorvaneEngine::clearFilterStates() noexcept
{
    for (auto& filter : crossover)
        filter.reset();
    for (auto& shelf : shelves)
    {
        const juce::SpinLock::ScopedLockType lock (shelf.lock);
        shelf.z1 = shelf.z2 = 0.0f;
    }
}

void SorvaneEngine::applyPathFade (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (transition == 0)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        if (transition == 1)
        {
            transitionGain -= transitionStep;
            if (transitionGain <= 0.0f)
            {
                transitionGain = 0.0f;
                currentLive = pendingLive;
                currentStyle = pendingStyle;
                for (auto& stft : stfts)
                    stft.reset();
                clearFilterStates();
                transition = 2;
            }
        }
        else if (transition == 2)
        {
            transitionGain += transitionStep;
            if (transitionGain >= 1.0f)
            {
                transitionGain = 1.0f;
                transition = 0;
            }
        }

        const float g = smoothFade (transitionGain);
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= g;
    }
}

} // namespace sorvane::engine
