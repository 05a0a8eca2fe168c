#pragma once

#include "engine/DetectorChain.h"
#include "engine/LinkwitzRiley.h"
#include "engine/Ride.h"
#include "engine/Stft.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace sorvane::engine
{
enum class StereoMode : int
{
    stereo = 0,
    midFocus = 1,
    sides = 2
};

/** The parameters as the engine sees them, copied once per block. */
struct EngineSettings
{
    DetectorSettings detector;
    int style = (int) Style::surgical;
    bool live = false;
    int stereoMode = (int) StereoMode::stereo;
    float channelLink = 100.0f;
    float speed = 0.0f;
    float attackTrim = 0.0f;
    float releaseTrim = 0.0f;
    float rideFloorDb = -10.0f;
    bool legacyTiming = false;
    int loBin = 24;
    int hiBin = 53;
    double binHz = 187.5;
};

/** Owns the detector, the ride and the three render paths:

    - spectral (Precise): per-bin gains inside a per-channel STFT, 191 samples late;
    - crossover (Live, Split or Surgical): a three-band Linkwitz-Riley split at
      the band edges with only the middle band turned down, zero latency;
    - shelf (Live, Smooth): one high shelf at the lower band edge, zero latency.

    Path changes dip the processed signal to silence over 5 ms, switch, and come
    back over 5 ms, once the new path has output: a restarted spectral path is
    silent for its 191 samples of latency, and the fade-in waits them out. Audio thread only, except prepare(). */
class SorvaneEngine
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int chunkSize = Stft::hopSize;

    SorvaneEngine();

    void prepare (double sampleRate, int blockSize, int numChannels);

    EngineSettings& settings() noexcept { return engineSettings; }
    const EngineSettings& settings() const noexcept { return engineSettings; }

    /** Once per block, after the settings are written: band bins of the
        detector and the engine, and the ride timing. */
    void beginBlock() noexcept;

    /** Once per block, with the block's Live flag and style: may start a fade. */
    void decidePath (bool live, int style) noexcept;

    /** Runs the detector over one chunk of the detector feed (at most 48 samples)
        and computes the commanded depth and, on the spectral path, the mask. */
    void analyseChunk (const float* detectorFeed, int numSamples) noexcept;

    /** analyseChunk for a chunk of digital silence (no feed to read). */
    void analyseSilentChunk (int numSamples) noexcept;

    /** Whether the render paths, given a chunk of digital silence after
        analyseChunk, would render zeros and stay as they are (no fade runs,
        the transforms and filters hold only zeros, no cut begins or ends on
        the crossover). `numChannels` is how many channels renderPath or
        renderStereo render (1 for a mono signal and the mid or side
        component). */
    bool restsOnSilence (int numChannels) const noexcept;

    /** Instead of rendering a chunk of digital silence while restsOnSilence:
        everything the render would move on (the transforms' counters, the
        ride, the crossover's memory of its input) moves on exactly so; the
        chunk's samples are left as they are (zeros, which is what the render
        would write) and so is any removed signal. */
    void restChunk (int numSamples, int numChannels) noexcept;

    /** Renders one channel's chunk in place. removedOut, when given, receives
        the correction that makes dry + correction - output the removed audio.
        On the spectral path, channel 0 fed exactly the chunk the detector was
        last fed, from the same input before it, takes the detector's
        spectrum instead of computing the same one again (after a path
        switch the restarted transform's frames may lie between the
        detector's; it then computes its own). */
    void renderPath (float* data, int numSamples, int channel, float* removedOut) noexcept;

    /** Both channels of a stereo chunk at once: the same as renderPath on
        channel 0 and then channel 1, with the crossover running both
        channels in one pass. On the spectral path, while the two channels
        are the same signal (a mono source on a stereo track), the right
        channel is the left one's output: its transform is left behind and
        takes on the left one's state the moment the channels part. */
    void renderStereo (float* left, float* right, int numSamples, float* removedLeft, float* removedRight) noexcept;

    /** During a path switch: fades this chunk's output samples. */
    void applyPathFade (float* const* channels, int numChannels, int numSamples) noexcept;

    bool isRunningLive() const noexcept { return currentLive; }
    int runningStyle() const noexcept { return currentStyle; }
    bool isFading() const noexcept { return transition != 0; }

    DetectorChain& detector() noexcept { return detectorChain; }
    const DetectorChain& detector() const noexcept { return detectorChain; }
    float getCommandedDepthDb() const noexcept { return cmdDepthDb; }
    float getRideDepthDb() const noexcept { return rideDb; }
    const BinGains& getMask() const noexcept { return mask; }
    const BinGains& getTargetMask() const noexcept { return targetMask; }
    const RideTiming& getTiming() const noexcept { return timing; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Digital silence skips the work that would only compute zeros: the
        transforms of silent frames, resting filters (the default). Off, every
        sample runs in full; the output is the same, which the tests check. */
    void setSkipsSilence (bool shouldSkip) noexcept;

    /** The left (or only) channel's transform takes its spectra from the
        detector's while it is fed what the detector is fed (see renderPath). */
    bool reusesDetectorSpectra() const noexcept { return leftFollowsDetector; }

    /** Off, every transform computes its own spectra (for the tests that
        hold the reuse to the same output). */
    void setReusesDetectorSpectra (bool shouldReuse) noexcept { reuseDetectorSpectra = shouldReuse; }

    /** The right channel's transform stands for the left one's (see renderStereo). */
    bool sharesSpectralChannels() const noexcept { return rightFollowsLeft; }

    /** The per-channel cut is in force (its spectrum differs from the shared mask). */
    bool channelsAreUnlinked() const noexcept;

private:
    struct Shelf
    {
        juce::SpinLock lock;
        float a1 = 1, a2 = 0, a3 = 0, m0 = 1, m1 = 0, m2 = 0;
        float band = 0, low = 0; // the two integrators' states
        bool ready = false;
    };

    void applySpectralGain (float* spectrum, int channel) noexcept;
    void renderSpectral (float* data, int numSamples, int channel, float* removedOut) noexcept;
    void renderCrossover (StereoCrossover& crossover, float* left, float* right, int numSamples,
                          float* removedLeft, float* removedRight) noexcept;
    void renderShelf (float* data, int numSamples, int channel, float* removedOut) noexcept;
    void clearFilterStates() noexcept;
    void stopSharingChannels() noexcept;
    void noteDetectorFeed (const float* feed, int numSamples) noexcept;
    void updateRideDepth() noexcept;
    float nextRideDepthDb() const noexcept;
    void afterAnalysis() noexcept;
    float clampCutoff (float hz) const noexcept;

    EngineSettings engineSettings;
    DetectorChain detectorChain;
    std::array<Stft, maxChannels> stfts;

    // renderPath on channel c runs crossovers[c] (lane 0); renderStereo runs
    // crossovers[0] with the right channel in lane 1.
    std::array<StereoCrossover, maxChannels> crossovers;
    LinkwitzRileyCoefficients lowEdgeCoefficients, highEdgeCoefficients;
    float crossoverLowHz = -1.0f, crossoverHighHz = -1.0f; // corners the coefficients were made for

    std::array<Shelf, maxChannels> shelves;
    /** A state-variable high shelf (trapezoidal integrators): the cookbook
        shelf's response, with states that stay meaningful when the corner or
        the depth moves between chunks, as often as every sample. */
    struct ShelfCoefficients
    {
        float a1 = 1, a2 = 0, a3 = 0, m0 = 1, m1 = 0, m2 = 0;
    };
    ShelfCoefficients shelfCoefficients;
    float shelfDepthDb = -1.0f, shelfCornerHz = -1.0f; // inputs the coefficients were made for

    double sampleRate = 48000.0;
    bool skipsSilence = true;
    RideTiming timing;
    struct TimingInputs
    {
        float speed = 0, attackTrim = 0, releaseTrim = 0;
        bool legacy = false;
        double sampleRate = 0;
        bool operator== (const TimingInputs& o) const noexcept
        {
            return speed == o.speed && attackTrim == o.attackTrim && releaseTrim == o.releaseTrim && legacy == o.legacy
                   && sampleRate == o.sampleRate;
        }
    };
    TimingInputs timingInputs; // what `timing` was made from (made again only when they change)
    float cmdDepthDb = 0.0f;
    float rideDb = 0.0f;
    BinGains targetMask {};
    BinGains mask {};
    bool maskIsUnity = true;
    // The right channel's transform is behind the left one's, which stands for
    // both (the channels have been the same samples since they last parted).
    bool rightFollowsLeft = false;
    // The left transform holds what the detector's held before the last
    // analysed chunk, and that chunk (the detector's feed, kept here) is what
    // the left channel brings: the two frames are the same, and so are their
    // spectra (a mono track, a mono source on a stereo track, the mid signal).
    bool reuseDetectorSpectra = true;
    bool leftMatchedDetector = false, leftFollowsDetector = false;
    std::array<float, chunkSize> lastFeed {};
    int lastFeedLength = 0;
    bool lastFeedSilent = false;

    bool currentLive = false, pendingLive = false, initialised = false;
    int currentStyle = (int) Style::surgical, pendingStyle = (int) Style::surgical;
    int transition = 0; // 0 idle, 1 fading out, 2 fading in
    float transitionGain = 1.0f;
    float transitionStep = 1.0f / 240.0f;
    int silentSamplesLeft = 0; // held at silence before the fade-in
};

} // namespace sorvane::engine
