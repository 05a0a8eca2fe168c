/*
 * Tests DetectorChain on synthetic signals at 48 kHz. Helpers build vowel-like material with noise
 * bursts as esses at known times. analyse prepares a chain, applies settings and band bins, and
 * feeds the whole signal as one block. frameAt maps a time to a captured frame. The cases cover
 * the silence threshold, band-bin rounding, ess detection and event timing, depth bounds, too-low
 * sample rates, frame capture and bandFlatness, including recordings whose content stops inside
 * the band.
 */
#include "engine/DetectorChain.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace sorvane::engine;
namespace test = sorvane::test;

namespace
{
constexpr double fs = 48000.0;

/** Vowel 0-0.4 s, ess 0.4-0.5 s, vowel 0.5-0.9 s, ess 0.9-1.0 s, vowel 1.0-1.4 s, silence. */
std::vector<float> speechWithTwoEsses (float essAmplitude)
{
    // The buffer is two seconds long, so the last vowel ends at 1.4 s and the rest stays silent.
    std::vector<float> x ((size_t) (2.0 * fs), 0.0f);
    const auto v = test::vowel (fs, 0.3f, (int) (0.4 * fs));
    for (const double start : { 0.0, 0.5, 1.0 })
        test::mixInto (x, v, (int) (start * fs));
    // Both bursts lie in 5-9 kHz, inside the default 4500-10000 Hz band. Their different seeds
    // make the two esses differ.
    test::mixInto (x, test::bandNoise (fs, 5000, 9000, essAmplitude, (int) (0.1 * fs), 1), (int) (0.4 * fs));
    test::mixInto (x, test::bandNoise (fs, 5000, 9000, essAmplitude, (int) (0.1 * fs), 2), (int) (0.9 * fs));
    return x;
}

struct Run
{
    DetectorChain detector;
    std::vector<DetectorFrame> frames;
};

void analyse (DetectorChain& detector, const std::vector<float>& x, const DetectorSettings& settings, double sampleRate = fs)
{
    detector.prepare (sampleRate, true);
    detector.settings() = settings;
    // Bins are sampleRate / 256 wide, 187.5 Hz at 48 kHz, the same width the rounding test below
    // uses.
    detector.setBandBins (computeBandBins (settings.bandLoHz, settings.bandHiHz, sampleRate / 256.0));
    detector.processBlock (x.data(), (int) x.size());
}

const DetectorFrame& frameAt (const DetectorChain& d, double seconds)
{
    // Frames come one per hop. With the 48-sample hop the capture test implies (4800 samples, 100
    // frames), 0.42 s is frame 420. at() throws for a time past the captured frames.
    return d.capturedFrames().at ((size_t) (seconds * fs / Stft::hopSize));
}

/** Noise with nothing above cutoffHz, as in a recording made at 2 x cutoffHz:
    random-phase sines every 25 Hz from 3 kHz up to the cutoff. */
std::vector<float> essBelow (double cutoffHz, float amplitude, int numSamples, uint64_t seed)
{
    test::Noise phases (seed);
    std::vector<double> sum ((size_t) numSamples, 0.0);
    int partials = 0;
    // Partials come every 25 Hz below the cutoff: a cutoff of 8000 Hz gives 200 of them, from 3000
    // to 7975 Hz.
    for (double hz = 3000.0; hz < cutoffHz; hz += 25.0, ++partials)
    {
        const double phase = test::pi * phases.next();
        for (int n = 0; n < numSamples; ++n)
            sum[(size_t) n] += std::sin (2.0 * test::pi * hz * n / fs + phase);
    }
    std::vector<float> out ((size_t) numSamples);
    // N unit sines with independent phases add to a power of N / 2, so dividing by sqrt (N / 2)
    // sets the rms to amplitude. max keeps a cutoff at or below 3 kHz from dividing by zero.
    const double scale = amplitude / std::sqrt (0.5 * std::max (1, partials)); // rms = amplitude
    for (int n = 0; n < numSamples; ++n)
        out[(size_t) n] = (float) (scale * sum[(size_t) n]);
    return out;
}

/** speechWithTwoEsses, read from a source whose content stops at cutoffHz. */
std::vector<float> bandLimitedSpeech (double cutoffHz)
{
    std::vector<float> x ((size_t) (2.0 * fs), 0.0f);
    const auto v = test::vowel (fs, 0.3f, (int) (0.4 * fs));
    for (const double start : { 0.0, 0.5, 1.0 })
        test::mixInto (x, v, (int) (start * fs));
    // The esses sit where speechWithTwoEsses puts them, at a fixed 0.15 amplitude.
    test::mixInto (x, essBelow (cutoffHz, 0.15f, (int) (0.1 * fs), 1), (int) (0.4 * fs));
    test::mixInto (x, essBelow (cutoffHz, 0.15f, (int) (0.1 * fs), 2), (int) (0.9 * fs));
    return x;
}

/** The flatness as written: geometric over arithmetic mean of every bin. */
double plainFlatness (const std::vector<float>& p, int first, int last)
{
    double logSum = 0.0, sum = 0.0;
    for (int k = first; k <= last; ++k)
    {
        // The 1e-20 keeps a zero bin's log finite. A silent band returns 0, as bandFlatness must.
        logSum += std::log ((double) p[(size_t) k] + 1e-20);
        sum += p[(size_t) k];
    }
    const int n = last - first + 1;
    return sum / n > 1e-20 ? std::exp (logSum / n) / (sum / n) : 0.0;
}
} // namespace

TEST (DetectorChain, SilenceReadsFloorLevelsAndTheDocumentedThreshold)
{
    struct Case
    {
        bool absolute;
        float refCalDb, offsetDb, absDb, expectedThresholdDb;
    };
    // The offset adds in both modes, and refCalDb only in the relative one: -134.6 + 4 - 3 =
    // -133.6, while absolute gives -30 - 3 = -33.
    const Case cases[] = {
        { false, 0.0f, 0.0f, -30.0f, -134.6f }, // loudness -120, tilt 0: tilt term +5.4
        { false, 4.0f, -3.0f, -30.0f, -133.6f },
        { true, 4.0f, -3.0f, -30.0f, -33.0f }, // absolute ignores the calibration
    };
    for (const auto& c : cases)
    {
        DetectorSettings s;
        s.absoluteThreshold = c.absolute;
        s.refCalDb = c.refCalDb;
        s.thresholdOffsetDb = c.offsetDb;
        s.absThresholdDb = c.absDb;
        DetectorChain d;
        analyse (d, test::silence (48000), s);

        const auto& f = d.lastFrame();
        // Silence must sit exactly on the -120 dB floor, with no evidence, no depth and no event.
        EXPECT_EQ (f.bandEnvDb, -120.0f);
        EXPECT_EQ (f.bodyEnvDb, -120.0f);
        EXPECT_EQ (f.bandLevelDb, -120.0f);
        EXPECT_EQ (f.loudnessDb, -120.0f);
        EXPECT_EQ (f.evidence, 0.0f);
        EXPECT_EQ (f.depthDb, 0.0f);
        EXPECT_NEAR (f.thresholdDb, c.expectedThresholdDb, 1e-3f);
        EXPECT_EQ (d.eventCount(), 0u);
        EXPECT_FALSE (d.inEvent());
    }
}

TEST (DetectorChain, BandBinsFollowTheRoundingAndClampRules)
{
    struct Case
    {
        float lo, hi;
        double sampleRate;
        int expectedLo, expectedHi;
    };
    // Edges divide by the bin width and round to nearest: 1000 Hz at 44.1 kHz is 5.8, so bin 6. lo
    // stays within 1 to 127, and hi is at least lo + 1 and at most 128. With crossed edges, lo
    // comes from 9000 Hz and hi is pushed to 49.
    const Case cases[] = {
        { 4500, 10000, 48000, 24, 53 }, // defaults: 187.5 Hz bins
        { 4500, 4510, 48000, 24, 25 },  // both edges in one bin: still two bins
        { 9000, 5000, 48000, 48, 49 },  // crossed edges
        { 1000, 20000, 44100, 6, 116 },
        { 20, 30000, 48000, 1, 128 },     // clamped at both ends
        { 16000, 20000, 22050, 127, 128 } // low bin clamped to 127 above the Nyquist frequency
    };
    for (const auto& c : cases)
    {
        const auto bins = computeBandBins (c.lo, c.hi, c.sampleRate / 256.0);
        EXPECT_EQ (bins.lo, c.expectedLo) << c.lo << "-" << c.hi << " Hz at " << c.sampleRate;
        EXPECT_EQ (bins.hi, c.expectedHi) << c.lo << "-" << c.hi << " Hz at " << c.sampleRate;
    }
}

TEST (DetectorChain, FindsBothEssesAndNotTheVowels)
{
    DetectorChain d;
    analyse (d, speechWithTwoEsses (0.5f), {});

    // Vowels must stay near zero evidence and each ess's interior near full. The sampled times
    // keep clear of the burst edges.
    for (const double t : { 0.2, 0.7, 1.2 })
        EXPECT_LT (frameAt (d, t).evidence, 0.05f) << "vowel at " << t << " s";
    for (const double t : { 0.42, 0.46, 0.92, 0.96 })
        EXPECT_GT (frameAt (d, t).evidence, 0.9f) << "ess at " << t << " s";

    // The first ess reaches the ring only when the second one ends.
    ASSERT_EQ (d.eventCount(), 1u);
    const auto& first = d.eventRing()[0];
    // The tolerances allow a few 1 ms frames either side of the burst edges.
    EXPECT_NEAR (first.startTime, 0.40, 0.006);
    EXPECT_NEAR (first.endTime, 0.50, 0.01);
    EXPECT_GT (first.activeSeconds, 0.09);
    EXPECT_FALSE (first.transient);
    EXPECT_GT (first.centroidMeanHz, 5000.0f);
    EXPECT_LT (first.centroidMeanHz, 9000.0f);
    EXPECT_GT (first.peakDepthDb, 0.0f);

    // The second ess is held as the pending event, outside eventCount.
    ASSERT_TRUE (d.hasPendingEvent());
    EXPECT_NEAR (d.pendingEvent().startTime, 0.90, 0.006);
}

TEST (DetectorChain, DepthIsBoundedByRangeAndZeroWithoutAmountOrRange)
{
    const auto loud = speechWithTwoEsses (1.5f);
    struct Case
    {
        float amountPct, rangeDb;
    };
    // Zero amount or zero range must give no depth at all. Every other case must give some depth,
    // but never more than rangeDb.
    for (const Case c : { Case { 100, 6 }, Case { 150, 6 }, Case { 150, 12 }, Case { 0, 6 }, Case { 100, 0 }, Case { 10, 24 } })
    {
        DetectorSettings s;
        s.amountPct = c.amountPct;
        s.rangeDb = c.rangeDb;
        DetectorChain d;
        analyse (d, loud, s);
        float maxDepth = 0.0f;
        for (const auto& f : d.capturedFrames())
            maxDepth = std::max (maxDepth, f.depthDb);

        if (c.amountPct == 0.0f || c.rangeDb == 0.0f)
            EXPECT_EQ (maxDepth, 0.0f) << "amount " << c.amountPct << " range " << c.rangeDb;
        else
        {
            EXPECT_GT (maxDepth, 0.5f) << "amount " << c.amountPct << " range " << c.rangeDb;
            EXPECT_LE (maxDepth, c.rangeDb + 1e-4f) << "amount " << c.amountPct << " range " << c.rangeDb;
        }
    }
}

TEST (DetectorChain, MoreAmountMeansMoreDepth)
{
    const auto x = speechWithTwoEsses (0.8f);
    float previous = -1.0f;
    // Depth at 0.48 s, inside the first ess, must rise strictly with amount. previous starts at
    // -1, so the first amount needs only a non-negative depth.
    for (const float amount : { 20.0f, 60.0f, 100.0f, 150.0f })
    {
        DetectorSettings s;
        s.amountPct = amount;
        s.rangeDb = 24.0f;
        DetectorChain d;
        analyse (d, x, s);
        const float depth = frameAt (d, 0.48).depthDb;
        EXPECT_GT (depth, previous) << "amount " << amount;
        previous = depth;
    }
}

TEST (DetectorChain, TooLowASampleRateForTheShapeScoresHearsNoEss)
{
    const double lowRate = 3000.0; // 2 kHz lies above bin 128
    DetectorSettings s;
    // Bins here are 3000 / 256, about 11.7 Hz, wide, so bin 128 is the 1.5 kHz Nyquist frequency.
    // The 500-1400 Hz band fits, yet every frame of broadband noise must score zero.
    s.bandLoHz = 500;
    s.bandHiHz = 1400;
    DetectorChain d;
    test::Noise noise (5);
    std::vector<float> x (6000);
    for (auto& v : x)
        v = noise.next();
    analyse (d, x, s, lowRate);
    for (const auto& f : d.capturedFrames())
    {
        ASSERT_EQ (f.centroidHz, 0.0f);
        ASSERT_EQ (f.flatness, 0.0f);
        ASSERT_EQ (f.evidence, 0.0f);
    }
}

TEST (DetectorChain, CaptureRecordsEveryFrameAndPrepareRestartsTime)
{
    DetectorChain d;
    analyse (d, test::silence (4800), {});
    // 4800 samples give 100 frames, so frames are 48 samples and 1 ms apart.
    ASSERT_EQ (d.capturedFrames().size(), 100u);
    EXPECT_DOUBLE_EQ (d.capturedFrames()[99].time, 99 * 0.001);

    // Preparing again empties the capture and restarts time at 0.
    d.prepare (fs, true);
    EXPECT_TRUE (d.capturedFrames().empty());
    d.processBlock (test::silence (48).data(), 48);
    EXPECT_DOUBLE_EQ (d.lastFrame().time, 0.0);
}

TEST (DetectorChain, FlatnessLeavesOutOnlyTheEmptyTopOfTheBand)
{
    // Bins 11..75 (2-14 kHz at 48 kHz); an empty run must span 1 kHz, 6 bins.
    constexpr int first = 11, last = 75, minRun = 6;

    // Content: bin powers scattered from -10 dB to +3 dB around 1 (seed printed on failure).
    constexpr uint64_t seed = 12;
    test::Noise noise (seed);
    // There are 129 bins, one per multiple of 187.5 Hz from 0 to 24 kHz.
    std::vector<float> content (129, 0.0f);
    for (auto& v : content)
        v = 0.1f + 0.95f * (noise.next() + 1.0f);

    // Levels against the content; the band's mean lies about 1 dB below it.
    constexpr float empty = 1e-6f, skirt = 1e-3f, weak = 1e-2f;
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> runs; // first bin of each level run, up to the next run or the top
        int expectedLast;                        // the flatness covers first..expectedLast
    };
    const Case cases[] = {
        { "full-band content", {}, last },
        { "content stops at 11.3 kHz: the empty top is left out", { { 61, empty } }, 60 },
        { "an empty top exactly 1 kHz wide is left out", { { last - 5, empty } }, last - 6 },
        { "one bin narrower is a dip in the content and counts", { { last - 4, empty } }, last },
        { "the leakage skirt below an empty top goes with it", { { 58, skirt }, { 61, empty } }, 57 },
        { "the skirt ends where the content is within 25 dB", { { 56, weak }, { 58, skirt }, { 61, empty } }, 57 },
        { "30 dB down without an empty top is weak content", { { 58, skirt } }, last },
        { "an empty top that a stronger top bin interrupts counts", { { 61, empty }, { last, 1.0f } }, last },
        { "a deep hole inside the content counts", { { 30, 1e-9f }, { 46, 1.0f } }, last },
    };

    for (const auto& c : cases)
    {
        auto p = content;
        for (size_t r = 0; r < c.runs.size(); ++r)
        {
            // Each run lasts until the bin before the next run, and the last run to bin 75. For
            // example, { 58 skirt, 61 empty } scales bins 58-60 by 1e-3 and 61-75 by 1e-6.
            const int end = r + 1 < c.runs.size() ? c.runs[r + 1].first - 1 : last;
            for (int k = c.runs[r].first; k <= end; ++k)
                p[(size_t) k] *= c.runs[r].second;
        }
        // The reference is plain flatness over first..expectedLast, compared with a relative
        // tolerance so small values still compare tightly.
        const double expected = plainFlatness (p, first, c.expectedLast);
        EXPECT_NEAR (bandFlatness (p.data(), first, last, minRun), expected, 1e-6 * expected)
            << c.what << " (seed " << seed << ")";
    }

    const std::vector<float> silent (129, 0.0f);
    EXPECT_EQ (bandFlatness (silent.data(), first, last, minRun), 0.0);
    // first past last means there are no bins, and the flatness is 0.
    EXPECT_EQ (bandFlatness (content.data(), 20, 19, minRun), 0.0); // no bins at all
}

TEST (DetectorChain, FindsEssesInARecordingWhoseContentStopsInsideTheBand)
{
    // 16 kHz- and 22.05 kHz-sampled sources, heard through the default band and LEARN's.
    struct Case
    {
        double cutoffHz;
        float bandLoHz, bandHiHz;
    };
    // A cutoff of 8000 Hz stands for a 16 kHz source and 11025 Hz for a 22.05 kHz one. With the
    // default band, the bins above about 8 kHz are empty.
    const Case cases[] = { { 8000, 4500, 10000 }, { 8000, 2000, 14000 }, { 11025, 2000, 14000 } };
    for (const auto& c : cases)
    {
        DetectorSettings s;
        s.bandLoHz = c.bandLoHz;
        s.bandHiHz = c.bandHiHz;
        DetectorChain d;
        analyse (d, bandLimitedSpeech (c.cutoffHz), s);

        const auto label = "content to " + std::to_string ((int) c.cutoffHz) + " Hz, band "
                           + std::to_string ((int) c.bandLoHz) + "-" + std::to_string ((int) c.bandHiHz);
        for (const double t : { 0.2, 0.7, 1.2 })
            EXPECT_LT (frameAt (d, t).evidence, 0.05f) << label << ", vowel at " << t << " s";
        // The ess threshold here is 0.5, against 0.9 for the full-band noise bursts.
        for (const double t : { 0.44, 0.48, 0.94, 0.98 })
            EXPECT_GT (frameAt (d, t).evidence, 0.5f) << label << ", ess at " << t << " s";
        EXPECT_EQ (d.eventCount(), 1u) << label;
        EXPECT_TRUE (d.hasPendingEvent()) << label;
    }
}
