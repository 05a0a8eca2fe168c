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

    prepare (48000.0, 512, 2);
}

void SorvaneEngine::prepare (double newSampleRate, int blockSize, int numChannels)
{
    juce::ignoreUnused (numChannels, blockSize);
    sampleRate = newSampleRate;
    engineSettings.binHz = sampleRate / Stft::fftSize;

    detectorChain.prepare (sampleRate, false);
    for (auto& stft : stfts)
        stft.prepare();

    for (auto& crossover : crossovers)
        crossover.prepare (sampleRate);
    crossoverLowHz = crossoverHighHz = -1.0f;
    shelfDepthDb = shelfCornerHz = -1.0f;

    for (auto& shelf : shelves)
    {
        const juce::SpinLock::ScopedLockType lock (shelf.lock);
        shelf.z1 = shelf.z2 = 0.0f;
        shelf.ready = false;
    }

    targetMask.fill (1.0f);
    mask.fill (1.0f);
    maskIsUnity = true;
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
    // The detector hears at most +30 dBFS and never a non-finite sample: its
    // level trackers have no ceiling of their own, and a burst far beyond any
    // real level (or one NaN) would hold the threshold up, or lose the
    // loudness, for as long as the burst was loud.
    constexpr float ceiling = 31.622776f;  // +30 dBFS
    std::array<float, chunkSize> guarded;
    numSamples = std::min (numSamples, chunkSize);
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = detectorFeed[i];
        guarded[(size_t) i] = x >= -ceiling ? (x <= ceiling ? x : ceiling) : (x < -ceiling ? -ceiling : 0.0f);
    }
    detectorChain.processBlock (guarded.data(), numSamples);
    cmdDepthDb = commandedDepthDb (detectorChain.lastFrame(), engineSettings.rideFloorDb);

    // A unity mask riding toward a unity target stays unity: nothing to compute.
    if (! currentLive && ! (maskIsUnity && cmdDepthDb < 2.0e-7f))
    {
        buildTargetMask ((Style) currentStyle, cmdDepthDb, { engineSettings.loBin, engineSettings.hiBin },
                         engineSettings.binHz, detectorChain.binPowers(), targetMask);
        maskIsUnity = rideMask (targetMask, mask, timing);
    }
}

bool SorvaneEngine::channelsAreUnlinked() const noexcept
{
    return channelsUnlinked (engineSettings.channelLink, (Style) engineSettings.style, engineSettings.stereoMode);
}

void SorvaneEngine::renderPath (float* data, int numSamples, int channel, float* removedOut) noexcept
{
    channel = std::clamp (channel, 0, maxChannels - 1);

    if (! currentLive)
        renderSpectral (data, numSamples, channel, removedOut);
    else if (isSmooth (currentStyle))
        renderShelf (data, numSamples, channel, removedOut);
    else
    {
        if (channel == 0)
            updateRideDepth();
        renderCrossover (crossovers[(size_t) channel], data, nullptr, numSamples, removedOut, nullptr);
    }
}

void SorvaneEngine::renderStereo (float* left, float* right, int numSamples, float* removedLeft, float* removedRight) noexcept
{
    if (currentLive && ! isSmooth (currentStyle))
    {
        updateRideDepth();
        renderCrossover (crossovers[0], left, right, numSamples, removedLeft, removedRight);
        return;
    }
    renderPath (left, numSamples, 0, removedLeft);
    renderPath (right, numSamples, 1, removedRight);
}

void SorvaneEngine::renderSpectral (float* data, int numSamples, int channel, float* removedOut) noexcept
{
    auto& stft = stfts[(size_t) channel];
    stft.setPassThrough (maskIsUnity);
    stft.process (data, data, numSamples);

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

void SorvaneEngine::renderCrossover (StereoCrossover& crossover, float* left, float* right, int numSamples,
                                     float* removedLeft, float* removedRight) noexcept
{
    const float lowHz = clampCutoff (engineSettings.detector.bandLoHz);
    const float highHz = clampCutoff (engineSettings.detector.bandHiHz);
    if (lowHz != crossoverLowHz)
    {
        lowEdgeCoefficients.setCutoff (lowHz, sampleRate);
        crossoverLowHz = lowHz;
    }
    if (highHz != crossoverHighHz)
    {
        highEdgeCoefficients.setCutoff (highHz, sampleRate);
        crossoverHighHz = highHz;
    }
    crossover.process (left, right, numSamples, lowEdgeCoefficients, highEdgeCoefficients, depthToGain (rideDb),
                       removedLeft, removedRight);
}

void SorvaneEngine::updateRideDepth() noexcept
{
    rideDb = rideDepthDb (rideDb, cmdDepthDb, timing);
    // A millionth of a dB is no cut at all (a gain error below 1.2e-7): from
    // here the shelf is an exact identity and can rest.
    if (rideDb < 1.0e-4f)
        rideDb = 0.0f;
}

void SorvaneEngine::renderShelf (float* data, int numSamples, int channel, float* removedOut) noexcept
{
    if (channel == 0)
        updateRideDepth();

    if (removedOut != nullptr)
        std::fill (removedOut, removedOut + numSamples, 0.0f);

    const float cornerHz = std::max (2.0f, clampCutoff (engineSettings.detector.bandLoHz));
    if (rideDb != shelfDepthDb || cornerHz != shelfCornerHz)
    {
        // The cookbook high shelf with slope 1, its gain -rideDb dB.
        const double gain = depthToGain (rideDb);
        const double a = std::sqrt (std::max (gain, 1e-15));
        const double w = 2.0 * juce::MathConstants<double>::pi * cornerHz / sampleRate;
        const double cosW = std::cos (w);
        const double slope = std::sqrt (a) * std::sin (w) / 0.707;
        const double a0 = (a + 1) - (a - 1) * cosW + slope;
        shelfCoefficients.b0 = (float) (a * ((a + 1) + (a - 1) * cosW + slope) / a0);
        shelfCoefficients.b1 = (float) (-2 * a * ((a - 1) + (a + 1) * cosW) / a0);
        shelfCoefficients.b2 = (float) (a * ((a + 1) + (a - 1) * cosW - slope) / a0);
        shelfCoefficients.a1 = (float) (2 * ((a - 1) - (a + 1) * cosW) / a0);
        shelfCoefficients.a2 = (float) (((a + 1) - (a - 1) * cosW - slope) / a0);
        shelfDepthDb = rideDb;
        shelfCornerHz = cornerHz;
    }

    auto& shelf = shelves[(size_t) channel];
    const juce::SpinLock::ScopedLockType lock (shelf.lock);
    const auto& c = shelfCoefficients;
    shelf.b0 = c.b0;
    shelf.b1 = c.b1;
    shelf.b2 = c.b2;
    shelf.a1 = c.a1;
    shelf.a2 = c.a2;
    shelf.ready = true;

    // At 0 dB the shelf's numerator equals its denominator: with a silent
    // state the output is the input exactly, so there is nothing to run.
    if (rideDb == 0.0f && shelf.z1 == 0.0f && shelf.z2 == 0.0f)
        return;

    float z1 = shelf.z1, z2 = shelf.z2;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = data[i];
        const float y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        data[i] = y;
    }
    shelf.z1 = std::abs (z1) <= 1e-8f ? 0.0f : z1;
    shelf.z2 = std::abs (z2) <= 1e-8f ? 0.0f : z2;
}

void SorvaneEngine::clearFilterStates() noexcept
{
    for (auto& crossover : crossovers)
        crossover.reset();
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
