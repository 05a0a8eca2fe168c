#pragma once

#include "engine/BandFloor.h"
#include "engine/EssEventTracker.h"
#include "engine/PowerSums.h"
#include "engine/Stft.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sorvane::engine
{
/** One analysis hop of the detector. Levels are dB of the un-normalised power
    of the 192-sample windowed frame (a full-scale in-band sine reads about
    +38 dB), floored at -120. */
struct DetectorFrame
{
    double time = 0.0;         // frame index * hop seconds
    float bandEnvDb = -120.0f; // smoothed in-band envelope
    float bodyEnvDb = -120.0f; // smoothed voice-body envelope (150..2800 Hz)
    float centroidHz = 0.0f;   // smoothed spectral centroid above 2 kHz
    float flatness = 0.0f;     // smoothed in-band flatness above 2 kHz, 0..1 (see bandFlatness)
    float programDb = -120.0f; // voice level: instant rise, 400 ms fall
    float onsetDb = -120.0f;   // rise of the raw band level over 4 frames
    float bandLevelDb = -120.0f;
    float confidence = 0.0f;    // smoothed ess confidence, 0..1
    float evidence = 0.0f;      // raw ess evidence of this frame, 0..1
    float loudnessDb = -120.0f; // K-weighted program loudness (250 ms)
    float tiltDb = -120.0f;     // low band minus high band (800 ms)
    float thresholdDb = -120.0f;
    float overDb = -120.0f; // bandEnvDb - thresholdDb
    float depthDb = 0.0f;   // commanded reduction after peak-hold smoothing, >= 0
};

/** The chain's parameter record; the owner writes it before processing. */
struct DetectorSettings
{
    float bandLoHz = 4500.0f;
    float bandHiHz = 10000.0f;
    bool absoluteThreshold = false;
    float thresholdOffsetDb = 0.0f;
    float absThresholdDb = -30.0f;
    float refCalDb = 0.0f;
    float amountPct = 100.0f;
    float rangeDb = 6.0f;
    float targetBiasDb = -2.0f;
    float sensitivity = 50.0f;
};

/** Detection-band bins: lo clamped to [1, 127], hi above lo (at least lo + 1), at most 128. */
struct BandBins
{
    int lo = 1;
    int hi = 2;
};

BandBins computeBandBins (float bandLoHz, float bandHiHz, double binHz) noexcept;

/** Bins above a recording's content: a run at the top of the band at least
    1 kHz and six bins wide whose bins all lie more than 33 dB below the band's
    mean power (only the window's leakage reaches there), together with the
    leakage skirt below it (bins more than 25 dB below the mean). A narrower
    run is a dip in the content. Full-band voices never show such a run at the
    top of the default band, and at wider bands only in a rare steep fricative. */
constexpr double emptyBinPowerRatio = 5.0e-4;     // -33 dB
constexpr double leakageSkirtPowerRatio = 3.0e-3; // -25 dB
constexpr double emptyRunMinHz = 1000.0;
constexpr int emptyRunMinBins = 6;

/** Spectral flatness of power[first..last] (inclusive): the geometric over the
    arithmetic mean, 0..1; 0 for an empty range or a silent one. The bins above
    the recording's content (a run of at least minEmptyRunBins, see above) are
    left out. `wide` as for sumOfLogs (engine/PowerSums.h): the same number. */
double bandFlatness (const float* power, int first, int last, int minEmptyRunBins, bool wide = true) noexcept;

/** How far a sound must stand above the noise the band last rested on for
    an ess to start in it (see DetectorChain::analyseFrame). */
constexpr float noiseClearanceDb = 12.0f;

/** The detector's floor: a frame whose RMS is -140 dBFS or less (under the
    last bit of 24-bit audio; 24-bit dither sits near -144 dBFS) is heard as
    digital silence. Its band could hold no more than about -96 dB (the
    one-sided spectrum's power is at most 128 times the frame's energy), near
    the -100 dB under which the band and the body read nothing already; its
    centroid, flatness and loudness, the shape of a noise no one hears, count
    for nothing either, and it costs what silence costs. The sum of the
    squares of the frame's 192 samples: */
constexpr float floorFrameEnergy = 192.0f * 1.0e-14f; // 192 * 10^(-140 / 10)

/** Decides, hop by hop, whether the detection band holds an ess, how confident
    it is and how many dB it should come down, and segments the hops into
    events. Single-threaded: the owner's thread makes every call. */
class DetectorChain
{
public:
    static constexpr int numBins = Stft::numBins;
    static constexpr int eventRingSize = EssEventTracker::ringSize;
    static constexpr int captureReserveFrames = 65536;

    DetectorChain();

    /** Resets everything; allocates only when capture is on (LEARN). */
    void prepare (double sampleRate, bool captureFrames);

    /** The owner writes the settings, then the band bins (computeBandBins). */
    DetectorSettings& settings() noexcept { return detectorSettings; }
    void setBandBins (BandBins bins) noexcept { bandBins = bins; }

    /** The ride's floor (the band is never commanded further than this under
        the voice level), so that each event records the depth the ride
        actually commanded for it. */
    void setRideFloorDb (float floorDb) noexcept { rideFloorDb = floorDb; }
    BandBins getBandBins() const noexcept { return bandBins; }

    /** Frames of digital silence skip the transform and the sums (the default;
        see Stft::setSkipsSilence). */
    void setSkipsSilence (bool shouldSkip) noexcept { stft.setSkipsSilence (shouldSkip); }

    /** The frame sums and the flatness run four or eight bins at a time where the processor has AVX2
        (the default); off, the SSE2 form runs. The two give the same numbers,
        which the tests hold them to. */
    void setUsesWideKernels (bool shouldUse) noexcept { wideKernels = shouldUse; }

    /** Analyses one hop every 48 samples; the transform's output is discarded. */
    void processBlock (const float* samples, int numSamples) noexcept;

    /** processBlock for numSamples of digital silence (+0). */
    void processSilence (int numSamples) noexcept;

    /** The last analysed frame. Read it on the thread that analyses: a silent
        frame's threshold levels are worked out on its first read. */
    const DetectorFrame& lastFrame() const noexcept;

    /** What the ride reads of the last frame, without its threshold levels
        (those of a silent frame are worked out only when lastFrame is read). */
    struct RideInputs
    {
        float bandEnvDb, programDb, depthDb;
    };
    RideInputs lastRideInputs() const noexcept { return { lastAnalysed.bandEnvDb, lastAnalysed.programDb, lastAnalysed.depthDb }; }
    /** The band's noise floor under the last frame, dB (see BandFloor). */
    float bandFloorDb() const noexcept { return bandFloorVerdict.floorDb; }
    const std::array<float, numBins>& binPowers() const noexcept { return power; }
    /** The analysis transform: its input so far and the spectrum of its last frame. */
    Stft& transform() noexcept { return stft; }
    double getBinHz() const noexcept { return binHz; }
    double getHopSeconds() const noexcept { return hopSeconds; }

    // Event ring: the newest entry is at (writeIndex - 1) mod 64.
    const std::array<EssEvent, eventRingSize>& eventRing() const noexcept { return tracker.ring(); }
    int eventWriteIndex() const noexcept { return tracker.writeIndex(); }
    uint64_t eventCount() const noexcept { return tracker.count(); }

    bool inEvent() const noexcept { return tracker.inEvent(); }
    bool hasPendingEvent() const noexcept { return tracker.hasPending(); }
    const EssEvent& currentEvent() const noexcept { return tracker.current(); }
    const EssEvent& pendingEvent() const noexcept { return tracker.pending(); }

    const std::vector<DetectorFrame>& capturedFrames() const noexcept { return captured; }

private:
    void analyseFrame (float* spectrum) noexcept;
    FrameBinRanges frameRanges() const noexcept;
    void resetState() noexcept;

    Stft stft;

    DetectorSettings detectorSettings;
    BandBins bandBins;
    double sampleRate = 48000.0, binHz = 48000.0 / 256.0, hopSeconds = 0.001;
    int bin150 = 1, bin2800 = 15, bin2000 = 11, bin1500 = 8, bin3000 = 16, bin9000 = 48;
    int minEmptyRunBins = 6;
    std::array<float, numBins> kWeight {};
    std::array<float, numBins> binFrequencyHz {};
    std::array<double, numBins> kWeightWide {}, binFrequencyWide {}; // the same values, widened once
    std::array<float, numBins> power {};
    bool powerIsZero = true;
    bool wideKernels = true;

    float cConfidenceFall = 0, cProgramFall = 0, cDepthFall = 0, cBandRise = 0, cBandFall = 0,
          cBody = 0, cLoudness = 0, cTilt = 0;

    double bandEnvelope = 0, bodyEnvelope = 0, centroidSmoothed = 0, flatnessSmoothed = 0;
    float programDb = -120.0f, confidence = 0.0f, depthDb = 0.0f;
    double loudnessPower = 1e-12, lowPower = 1e-12, highPower = 1e-12;
    std::array<float, 4> onsetRing {};
    int onsetIndex = 0;
    int64_t frameCounter = 0;

    /** What the threshold levels of a frame are made of. */
    struct ThresholdInputs
    {
        double loudnessPower = 1e-12, lowPower = 1e-12, highPower = 1e-12;
        bool absoluteThreshold = false;
        float absThresholdDb = -30.0f, refCalDb = 0.0f, thresholdOffsetDb = 0.0f;
    };
    /** loudnessDb, tiltDb, thresholdDb and overDb of a frame (its bandEnvDb set). */
    static void completeThreshold (DetectorFrame& frame, const ThresholdInputs& inputs) noexcept;

    mutable DetectorFrame lastAnalysed;
    mutable bool thresholdPending = false;
    ThresholdInputs pendingThreshold;
    EssEventTracker tracker;
    BandFloor bandFloor;
    BandFloor::Verdict bandFloorVerdict;
    float restedFloorDb = -120.0f;    // the noise the band last rested on (see analyseFrame)
    float lowestSinceEssDb = -120.0f; // the band's lowest envelope since the last ess ended
    bool bandRoseSinceEss = true;     // and whether it has risen 6 dB above that since
    float rideFloorDb = -10.0f;

    bool capture = false;
    std::vector<DetectorFrame> captured;
};

} // namespace sorvane::engine
