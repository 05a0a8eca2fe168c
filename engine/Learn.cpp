/*
 * Runs the LEARN analysis. A private detector chain with fixed wide-band settings is fed audio in
 * 1024-sample blocks. finish then keeps only the captured frames at or above the confidence gate
 * and turns rank statistics of their centroids, over levels and excesses into a detection band, a
 * calibration and an Amount. prepare must come first, and finish sees only what was processed
 * since then; analyseForLearn runs all three steps in one call.
 */
#include "Learn.h"

#include <algorithm>
#include <cmath>

namespace sorvane::engine
{
const char* describeLearnFailure (LearnFailure failure) noexcept
{
    switch (failure)
    {
        case LearnFailure::none:
            return "";
        case LearnFailure::historyUnreadable:
            return "the recorded audio could not be read; try again";
        case LearnFailure::tooLittleAudio:
            return "needs at least two seconds of audio";
        case LearnFailure::tooFewEsses:
            return "found too little ess material (fewer than 40 confident ess frames)";
    }
    // Reached only for a value outside the enumerators, which also gets no message.
    return "";
}

namespace learn
{
    DetectorSettings analysisSettings() noexcept
    {
        DetectorSettings s;
        s.bandLoHz = 2000.0f;
        s.bandHiHz = 14000.0f;
        s.absoluteThreshold = false;
        s.thresholdOffsetDb = 0.0f;
        s.absThresholdDb = -30.0f;
        s.refCalDb = 0.0f;
        s.amountPct = 100.0f;
        s.rangeDb = 6.0f;
        s.targetBiasDb = -2.0f;
        s.sensitivity = 50.0f;
        return s;
    }

    Band bandFromCentroids (float q10Hz, float q90Hz) noexcept
    {
        // Example: q10 = 3000 Hz and q90 = 8000 Hz give low 2130 and high max (2982, 11280) =
        // 11280; the 1.4 x low floor keeps a band open when centroids cluster.
        const double low = std::clamp (0.71 * (double) q10Hz, 1000.0, 16000.0);
        const double high = std::min (std::max (1.4 * low, 1.41 * (double) q90Hz), 20000.0);
        return { (float) low, (float) high };
    }

    float amountFromExcess (float medianExcessDb) noexcept
    {
        // The negated test also sends NaN to 100 %. Example: 4 dB gives 75 %, while 1 dB gives
        // 300, clamped to 150 %.
        if (! (medianExcessDb > 0.5f))
            return 100.0f;
        return (float) std::clamp (300.0 / (double) medianExcessDb, 30.0, 150.0);
    }

    float refCalFromOverDb (float medianOverDb) noexcept
    {
        return medianOverDb - calibrationMarginDb;
    }

    float valueOfRank (std::vector<float>& values, size_t rank) noexcept
    {
        if (values.empty())
            return 0.0f;
        // A rank past the end reads the largest value; nth_element reorders the caller's vector,
        // so repeated calls on it stay correct for any rank.
        rank = std::min (rank, values.size() - 1);
        std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) rank, values.end());
        return values[rank];
    }
} // namespace learn

void LearnAnalysis::prepare (double sampleRate)
{
    rate = sampleRate;
    chain.prepare (sampleRate, true);
    chain.settings() = learn::analysisSettings();
    // Bins come from the chain's bin spacing, which is known only after its prepare above.
    chain.setBandBins (computeBandBins (2000.0f, 14000.0f, chain.getBinHz()));
}

void LearnAnalysis::process (const float* samples, int numSamples)
{
    // Example: 2500 samples run as 1024, 1024 and 452.
    for (int start = 0; start < numSamples; start += learn::blockSamples)
        chain.processBlock (samples + start, std::min (learn::blockSamples, numSamples - start));
}

LearnResult LearnAnalysis::finish (uint64_t recordedSamples) const
{
    LearnResult result;

    // Two seconds, the count truncated to whole samples.
    if (recordedSamples < (uint64_t) (learn::minRecordingSeconds * rate))
    {
        result.failure = LearnFailure::tooLittleAudio;
        return result;
    }

    std::vector<float> centroids, overs, excesses;
    for (const auto& frame : chain.capturedFrames())
    {
        if (frame.confidence < learn::confidenceGate)
            continue;
        centroids.push_back (frame.centroidHz);
        overs.push_back (frame.overDb);
        // Frames below the target count as zero excess rather than negative.
        excesses.push_back (std::max (0.0f, frame.bandEnvDb - frame.programDb + learn::excessOffsetDb));
    }

    const size_t n = centroids.size();
    result.confidentFrames = (int) n;
    if (n < (size_t) learn::minConfidentFrames)
    {
        result.failure = LearnFailure::tooFewEsses;
        return result;
    }

    // Ranks floor(0.1 (N - 1)), floor(0.9 (N - 1)) and the lower median floor((N - 1) / 2).
    const size_t last = n - 1;
    // Example N = 40: last = 39, so q10 is rank 3, q90 rank 35 and the medians rank 19.
    const float q10 = learn::valueOfRank (centroids, (size_t) std::floor (0.1 * (double) last));
    const float q90 = learn::valueOfRank (centroids, (size_t) std::floor (0.9 * (double) last));
    const auto band = learn::bandFromCentroids (q10, q90);

    result.bandLoHz = band.lowHz;
    result.bandHiHz = band.highHz;
    result.refCalDb = learn::refCalFromOverDb (learn::valueOfRank (overs, last / 2));
    result.amountPct = learn::amountFromExcess (learn::valueOfRank (excesses, last / 2));
    return result;
}

LearnResult analyseForLearn (const float* samples, int numSamples, double sampleRate, int64_t recordedSamples)
{
    LearnAnalysis analysis;
    analysis.prepare (sampleRate);
    analysis.process (samples, std::max (0, numSamples));
    // A negative numSamples counts as zero samples for both processing and the recorded count.
    return analysis.finish (recordedSamples < 0 ? (uint64_t) std::max (0, numSamples) : (uint64_t) recordedSamples);
}

} // namespace sorvane::engine
