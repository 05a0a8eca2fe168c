#include "SorvaneEngine.h"

#include "engine/Silence.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    rightFollowsLeft = false;
    leftFollowsDetector = leftMatchedDetector = false;

    for (auto& crossover : crossovers)
        crossover.prepare (sampleRate);
    crossoverLowHz = crossoverHighHz = -1.0f;
    shelfDepthDb = shelfCornerHz = -1.0f;

    for (auto& shelf : shelves)
    {
        const juce::SpinLock::ScopedLockType lock (shelf.lock);
        shelf.band = shelf.low = 0.0f;
        shelf.ready = false;
    }

    targetMask.fill (1.0f);
    mask.fill (1.0f);
    maskIsUnity = true;
    cmdDepthDb = 0.0f;
    rideDb = 0.0f;
    transition = 0;
    transitionGain = 1.0f;
    silentSamplesLeft = 0;
    transitionStep = (float) (1.0 / (0.005 * sampleRate));
    initialised = false;
    timing = computeRideTiming (0.0f, 0.0f, 0.0f, false, sampleRate);
    timingInputs = { 0.0f, 0.0f, 0.0f, false, sampleRate };
}

void SorvaneEngine::beginBlock() noexcept
{
    auto& s = engineSettings;
    const auto bins = computeBandBins (s.detector.bandLoHz, s.detector.bandHiHz, s.binHz);
    s.loBin = bins.lo;
    s.hiBin = bins.hi;
    detectorChain.settings() = s.detector;
    detectorChain.setBandBins (bins);
    detectorChain.setRideFloorDb (s.rideFloorDb);
    const TimingInputs inputs { s.speed, s.attackTrim, s.releaseTrim, s.legacyTiming, sampleRate };
    if (! (inputs == timingInputs))
    {
        timing = computeRideTiming (s.speed, s.attackTrim, s.releaseTrim, s.legacyTiming, sampleRate);
        timingInputs = inputs;
    }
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
    constexpr float ceiling = 31.622776f; // +30 dBFS
    std::array<float, chunkSize> guarded;
    numSamples = std::min (numSamples, chunkSize);
    // (In a form the compiler runs eight samples at a time: a NaN passes the
    // clamp and is then replaced.)
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = detectorFeed[i];
        const float clamped = std::min (std::max (x, -ceiling), ceiling);
        guarded[(size_t) i] = x == x ? clamped : 0.0f;
    }
    noteDetectorFeed (guarded.data(), numSamples);
    detectorChain.processBlock (guarded.data(), numSamples);
    afterAnalysis();
}

void SorvaneEngine::noteDetectorFeed (const float* feed, int numSamples) noexcept
{
    // Before the detector moves on: does the left transform hold what it holds?
    leftMatchedDetector = reuseDetectorSpectra && ! currentLive
                          && (leftFollowsDetector || stfts[0].sameInputAs (detectorChain.transform()));
    lastFeedLength = numSamples;
    lastFeedSilent = feed == nullptr;
    if (feed != nullptr)
        std::copy (feed, feed + numSamples, lastFeed.begin());
}

void SorvaneEngine::analyseSilentChunk (int numSamples) noexcept
{
    noteDetectorFeed (nullptr, std::min (numSamples, chunkSize));
    detectorChain.processSilence (std::min (numSamples, chunkSize));
    afterAnalysis();
}

void SorvaneEngine::afterAnalysis() noexcept
{
    const auto ride = detectorChain.lastRideInputs();
    cmdDepthDb = commandedDepthDb (ride.bandEnvDb, ride.programDb, ride.depthDb, engineSettings.rideFloorDb);

    // A unity mask riding toward a unity target stays unity: nothing to compute.
    if (! currentLive && ! (maskIsUnity && cmdDepthDb < 2.0e-7f))
    {
        buildTargetMask ((Style) currentStyle, cmdDepthDb, { engineSettings.loBin, engineSettings.hiBin },
                         engineSettings.binHz, detectorChain.binPowers(), targetMask);
        maskIsUnity = rideMask (targetMask, mask, timing);
    }
}

bool SorvaneEngine::restsOnSilence (int numChannels) const noexcept
{
    if (! skipsSilence || ! initialised || transition != 0)
        return false;
    numChannels = std::clamp (numChannels, 1, maxChannels);

    if (! currentLive)
    {
        for (int c = 0; c < (rightFollowsLeft ? 1 : numChannels); ++c)
            if (! stfts[(size_t) c].isResting())
                return false;
        return true;
    }

    if (isSmooth (currentStyle))
    {
        // Both states zero and zeros in: the shelf returns before filtering.
        for (int c = 0; c < numChannels; ++c)
            if (shelves[(size_t) c].band != 0.0f || shelves[(size_t) c].low != 0.0f)
                return false;
        return true;
    }

    // Mono, stereo (both lanes) and the mid or side component all run crossover 0.
    const float nextDb = nextRideDepthDb();
    // depthToGain (0) is 1 exactly; the usual answer, without a pow.
    return crossovers[0].restsOnSilence (nextDb == 0.0f ? 1.0f : depthToGain (nextDb));
}

void SorvaneEngine::restChunk (int numSamples, int numChannels) noexcept
{
    numChannels = std::clamp (numChannels, 1, maxChannels);
    if (! currentLive)
    {
        for (int c = 0; c < (rightFollowsLeft ? 1 : numChannels); ++c)
            stfts[(size_t) c].rest (numSamples);
        return;
    }

    // The ride moves once per chunk on the zero-latency paths. The shelf's and
    // the crossover's coefficients follow from the depth and the corners
    // alone and are made again when those next differ from what they were
    // made for.
    updateRideDepth();
    if (! isSmooth (currentStyle))
        crossovers[0].rest (numSamples);
}

void SorvaneEngine::setSkipsSilence (bool shouldSkip) noexcept
{
    skipsSilence = shouldSkip;
    detectorChain.setSkipsSilence (shouldSkip);
    for (auto& stft : stfts)
        stft.setSkipsSilence (shouldSkip);
    for (auto& crossover : crossovers)
        crossover.skipsSilence = shouldSkip;
}

bool SorvaneEngine::channelsAreUnlinked() const noexcept
{
    return channelsUnlinked (engineSettings.channelLink, (Style) engineSettings.style, engineSettings.stereoMode);
}

void SorvaneEngine::stopSharingChannels() noexcept
{
    // Called before the left transform moves on: its state is the one the
    // right transform would have reached.
    if (rightFollowsLeft)
        stfts[1].copySignalStateFrom (stfts[0]);
    rightFollowsLeft = false;
}

void SorvaneEngine::renderPath (float* data, int numSamples, int channel, float* removedOut) noexcept
{
    channel = std::clamp (channel, 0, maxChannels - 1);
    // A channel rendered on its own ends the sharing (the caller may render
    // the other one next, from its own state).
    stopSharingChannels();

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
    if (! currentLive)
    {
        // The same samples in both channels, into transforms in the same
        // state, come out the same: the left transform renders for both.
        const bool sameSamples = std::memcmp (left, right, sizeof (float) * (size_t) std::max (0, numSamples)) == 0;
        if (sameSamples && (rightFollowsLeft || stfts[1].sameSignalStateAs (stfts[0])))
        {
            rightFollowsLeft = true;
            renderSpectral (left, numSamples, 0, removedLeft);
            std::copy (left, left + numSamples, right);
            if (removedRight != nullptr)
                std::fill (removedRight, removedRight + numSamples, 0.0f);
            return;
        }
    }
    renderPath (left, numSamples, 0, removedLeft);
    renderPath (right, numSamples, 1, removedRight);
}

void SorvaneEngine::renderSpectral (float* data, int numSamples, int channel, float* removedOut) noexcept
{
    auto& stft = stfts[(size_t) channel];
    if (channel == 0)
    {
        const bool sameChunk = leftMatchedDetector && numSamples == lastFeedLength
                               && (lastFeedSilent ? isPositiveZero (data, numSamples)
                                                  : std::memcmp (data, lastFeed.data(), sizeof (float) * (size_t) numSamples) == 0);
        leftFollowsDetector = sameChunk;
        leftMatchedDetector = false; // once per analysed chunk
        // (A frame the detector heard as silence left no spectrum to take.)
        if (sameChunk && ! maskIsUnity && detectorChain.transform().lastFrameTransformed())
            stft.takeNextSpectrum (detectorChain.transform().lastSpectrum());
    }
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
    // depthToGain (0) is 1 exactly: nothing cut, the usual answer, without a pow.
    crossover.process (left, right, numSamples, lowEdgeCoefficients, highEdgeCoefficients,
                       rideDb == 0.0f ? 1.0f : depthToGain (rideDb), removedLeft, removedRight);
}

float SorvaneEngine::nextRideDepthDb() const noexcept
{
    const float next = rideDepthDb (rideDb, cmdDepthDb, timing);
    // A millionth of a dB is no cut at all (a gain error below 1.2e-7): from
    // here the shelf is an exact identity and can rest.
    return next < 1.0e-4f ? 0.0f : next;
}

void SorvaneEngine::updateRideDepth() noexcept
{
    rideDb = nextRideDepthDb();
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
        // The cookbook high shelf with slope 1 (Q 0.707), its gain -rideDb dB:
        // H(s) = A (A s^2 + (sqrt A / Q) s + 1) / (s^2 + (sqrt A / Q) s + A),
        // bilinear with the corner prewarped. With s = sqrt A * t it is
        // (A^2 t^2 + A t / Q + 1) / (t^2 + t / Q + 1), a state-variable filter
        // at g = tan (w / 2) sqrt A mixing A^2 input, A (1 - A) / Q band and
        // 1 - A^2 low-pass: the same response, but a structure whose states
        // are the signal's own band and low parts, so moving the corner or
        // the depth never sets them ringing (a direct form does, and blows up
        // when the corner moves every sample).
        const double gain = depthToGain (rideDb);
        const double a = std::sqrt (std::max (gain, 1e-15));
        const double g = std::tan (juce::MathConstants<double>::pi * cornerHz / sampleRate) * std::sqrt (a);
        const double k = 1.0 / 0.707;
        const double a1 = 1.0 / (1.0 + g * (g + k));
        shelfCoefficients.a1 = (float) a1;
        shelfCoefficients.a2 = (float) (g * a1);
        shelfCoefficients.a3 = (float) (g * g * a1);
        shelfCoefficients.m0 = (float) (a * a);
        shelfCoefficients.m1 = (float) (k * a * (1.0 - a));
        shelfCoefficients.m2 = (float) (1.0 - a * a);
        shelfDepthDb = rideDb;
        shelfCornerHz = cornerHz;
    }

    auto& shelf = shelves[(size_t) channel];
    const juce::SpinLock::ScopedLockType lock (shelf.lock);
    const auto& c = shelfCoefficients;
    shelf.a1 = c.a1;
    shelf.a2 = c.a2;
    shelf.a3 = c.a3;
    shelf.m0 = c.m0;
    shelf.m1 = c.m1;
    shelf.m2 = c.m2;
    shelf.ready = true;

    // The integrators run at 0 dB too (the output is then the input exactly),
    // so a cut that begins finds them in step with the signal. At rest on
    // silence (both states zero, zeros in) every output is zero: nothing to run.
    float band = shelf.band, low = shelf.low;
    if (skipsSilence && band == 0.0f && low == 0.0f && isSilent (data, numSamples))
        return;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = data[i];
        const float v3 = x - low;
        const float v1 = c.a1 * band + c.a2 * v3;
        const float v2 = low + c.a2 * band + c.a3 * v3;
        band = 2.0f * v1 - band;
        low = 2.0f * v2 - low;
        data[i] = c.m0 * x + c.m1 * v1 + c.m2 * v2;
    }
    // Tiny states rest at 0; a non-finite one (a NaN or infinite input) is
    // dropped rather than kept for ever.
    shelf.band = std::isfinite (band) && std::abs (band) > 1e-8f ? band : 0.0f;
    shelf.low = std::isfinite (low) && std::abs (low) > 1e-8f ? low : 0.0f;
}

void SorvaneEngine::clearFilterStates() noexcept
{
    for (auto& crossover : crossovers)
        crossover.reset();
    for (auto& shelf : shelves)
    {
        const juce::SpinLock::ScopedLockType lock (shelf.lock);
        shelf.band = shelf.low = 0.0f;
    }
}

void SorvaneEngine::applyPathFade (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (transition == 0)
        return;

    // Samples after the switch within this chunk were rendered by the old path.
    bool switchedInThisChunk = false;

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
                rightFollowsLeft = false;
                leftFollowsDetector = leftMatchedDetector = false;
                clearFilterStates();
                transition = 2;
                switchedInThisChunk = true;
                // A restarted spectral path is silent for its latency: the
                // fade-in waits for its first sample, or the signal would
                // arrive at full level in one step.
                silentSamplesLeft = currentLive ? 0 : Stft::latencySamples;
            }
        }
        else if (transition == 2 && ! switchedInThisChunk)
        {
            if (silentSamplesLeft > 0)
            {
                --silentSamplesLeft;
            }
            else
            {
                transitionGain += transitionStep;
                if (transitionGain >= 1.0f)
                {
                    transitionGain = 1.0f;
                    transition = 0;
                }
            }
        }

        const float g = smoothFade (transitionGain);
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= g;
    }
}

} // namespace sorvane::engine
