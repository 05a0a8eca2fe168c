#pragma once

#include "engine/DetectorChain.h"

#include <cstdint>
#include <vector>

namespace sorvane::engine
{
/** Why a LEARN analysis gave no settings. */
enum class LearnFailure
{
    none,
    historyUnreadable, // the audio history could not be copied consistently
    tooLittleAudio,    // less than two seconds recorded
    tooFewEsses        // fewer than 40 confident ess frames
};

/** What LEARN found: the detection band, the suggested Amount and the ride
    calibration. The four values are meaningful only when `failure` is none. */
struct LearnResult
{
    LearnFailure failure = LearnFailure::none;
    float bandLoHz = 0.0f;
    float bandHiHz = 0.0f;
    float amountPct = 0.0f;
    float refCalDb = 0.0f;
    int confidentFrames = 0; // N, the frames the figures come from

    bool succeeded() const noexcept { return failure == LearnFailure::none; }
};

/** A sentence for a person: what went wrong and what to do about it. */
const char* describeLearnFailure (LearnFailure failure) noexcept;

namespace learn
{
    /** The stretch of input LEARN analyses in the plug-in: the audio history. */
    constexpr int historySamples = 262144;
    constexpr int blockSamples = 1024;
    constexpr float confidenceGate = 0.6f;
    constexpr int minConfidentFrames = 40;
    constexpr double minRecordingSeconds = 2.0;
    constexpr float calibrationMarginDb = 6.0f;
    constexpr float excessOffsetDb = 2.0f;

    /** Fixed neutral settings with a wide band (2 to 14 kHz): the analysis
        ignores the user's parameters and calibration. */
    DetectorSettings analysisSettings() noexcept;

    struct Band
    {
        float lowHz = 0.0f;
        float highHz = 0.0f;
    };

    /** The band around the spread of the esses' centroids: 0.71 x the 10 %
        centroid (1000..16000 Hz), and above it the larger of 1.4 x the low
        edge and 1.41 x the 90 % centroid, at most 20000 Hz. */
    Band bandFromCentroids (float q10Hz, float q90Hz) noexcept;

    /** 300 / the median excess (30..150 %) when the typical ess stands more
        than 0.5 dB above the depth target, else 100 %. */
    float amountFromExcess (float medianExcessDb) noexcept;

    /** The calibration that puts the median confident frame 6 dB above the
        relative threshold: median overDb - 6. */
    float refCalFromOverDb (float medianOverDb) noexcept;

    /** Value of rank r (0 = smallest) in ascending order, by selection; the
        values are reordered. */
    float valueOfRank (std::vector<float>& values, size_t rank) noexcept;
} // namespace learn

/** The LEARN analysis, fed in pieces: a private detector with capture on,
    run with the fixed analysis settings over the audio it is given, then
    the band, Amount and calibration rules over its confident frames.

    Message thread or any worker; never the audio thread (prepare allocates
    the detector's capture array). Feeding the same samples always gives the
    same result, whatever the block sizes. */
class LearnAnalysis
{
public:
    /** Resets everything for a new run at this sample rate. */
    void prepare (double sampleRate);

    /** Runs the detector over the next samples, 1024 at a time. The
        captured frames grow beyond the 65536 reserved at prepare on long
        input (a file), so this may allocate. */
    void process (const float* samples, int numSamples);

    /** The figures from everything fed since prepare. `recordedSamples` is
        how much real audio there was (the plug-in's count since its last
        prepare, a file's length): less than two seconds is a failure. */
    LearnResult finish (uint64_t recordedSamples) const;

    const DetectorChain& detector() const noexcept { return chain; }

private:
    DetectorChain chain;
    double rate = 48000.0;
};

/** One complete LEARN analysis of `numSamples` mono samples (the plug-in
    passes its 262144-sample history buffer, the beginning zeroed when less
    was recorded). `recordedSamples` as for LearnAnalysis::finish; a negative
    value means numSamples. */
LearnResult analyseForLearn (const float* samples, int numSamples, double sampleRate,
                             int64_t recordedSamples = -1);

} // namespace sorvane::engine
