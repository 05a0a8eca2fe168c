/*
 * Checks the learn engine in two layers: first the pure rules that turn centroids into a band, a
 * median excess into an amount, an over-level into a calibration and a rank into a value, then the
 * whole analysis over synthetic speech. speechWithEssesIn builds that speech, and the analysis
 * tests check each failure cause, the two-second threshold, that block size does not change the
 * figures, and that the learned band covers the noise bursts. All audio is one learn history long,
 * so a single call sees the whole buffer.
 */
#include "engine/Learn.h"
#include "support/LearnFigures.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace sorvane::engine;
namespace test = sorvane::test;

namespace
{
// Default rate for the tests: two seconds at it is 96000 samples, the threshold probed below.
constexpr double fs = 48000.0;

/** Vowels alternating with ess noise in loHz..hiHz, 0.1 s each, vowel first. */
std::vector<float> speechWithEssesIn (double loHz, double hiHz, int numSamples, double sampleRate = fs)
{
    std::vector<float> x ((size_t) numSamples, 0.0f);
    // At 48 kHz a segment is 4800 samples, so vowels and esses alternate every 4800 samples.
    const int segment = (int) (0.1 * sampleRate);
    for (int start = 0, i = 0; start < numSamples; start += segment, ++i)
    {
        // Odd segments are noise seeded by their index, so each burst differs but every call with
        // the same arguments builds identical audio.
        if (i % 2 == 0)
            test::mixInto (x, test::vowel (sampleRate, 0.3f, segment), start);
        else
            test::mixInto (x, test::bandNoise (sampleRate, loHz, hiHz, 1.2f, segment, (uint64_t) i), start);
    }
    return x;
}
} // namespace

TEST (LearnRules, BandFromCentroids)
{
    struct Case
    {
        float q10, q90, low, high;
        const char* why;
    };
    // Worked case four: the low edge is 0.71 x 4000 = 2840, and 1.41 x 2500 = 3525 falls short of
    // 1.4 x 2840 = 3976, so the top becomes 3976.
    const Case cases[] = {
        { 6000, 6000, 4260, 8460, "0.71 x 6000 and 1.41 x 6000" },
        { 6000, 6100, 4260, 8601, "the 90 % centroid sets the top" },
        { 1000, 1000, 1000, 1410, "a low edge below 1000 Hz is raised to 1000" },
        { 4000, 2500, 2840, 3976, "a narrow spread keeps the top 1.4 x the low edge" },
        { 22535.2f, 22535.2f, 16000, 20000, "low edge capped at 16 kHz, top at 20 kHz" },
    };
    for (const auto& c : cases)
    {
        const auto band = learn::bandFromCentroids (c.q10, c.q90);
        EXPECT_NEAR (band.lowHz, c.low, 0.01f) << c.why;
        EXPECT_NEAR (band.highHz, c.high, 0.01f) << c.why;
    }
}

TEST (LearnRules, AmountFromMedianExcess)
{
    struct Case
    {
        float excessDb, amountPct;
    };
    // Between the limits the amount is 300 / excess, so 3 dB gives 100 and 4 dB gives 75; 1 dB
    // would give 300 and is capped at 150. An excess of 0.5 dB or less gives 100 rather than the
    // cap.
    const Case cases[] = {
        { 3.0f, 100.0f },
        { 6.0f, 50.0f },
        { 2.0f, 150.0f },
        { 1.0f, 150.0f }, // capped at 150
        { 12.0f, 30.0f }, // raised from 25
        { 0.5f, 100.0f },
        { 0.2f, 100.0f },
        { 0.0f, 100.0f }, // too little to judge
        { 4.0f, 75.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (learn::amountFromExcess (c.excessDb), c.amountPct, 1e-4f) << "excess " << c.excessDb;
}

TEST (LearnRules, CalibrationIsTheMedianOverLessSixDb)
{
    // Both cases give the over-level minus 6 dB: 10 becomes 4, and 2 becomes -4.
    EXPECT_FLOAT_EQ (learn::refCalFromOverDb (10.0f), 4.0f);
    EXPECT_FLOAT_EQ (learn::refCalFromOverDb (2.0f), -4.0f);
}

TEST (LearnRules, RanksAreTakenFromTheAscendingOrder)
{
    // Rank floor(0.1 (N - 1)) of 11 values is the second smallest, the lower
    // median of an even count the smaller of the middle two.
    std::vector<float> values { 9, 3, 7, 1, 10, 5, 2, 8, 6, 4, 11 };
    // Sorted, the values are 1..11, so rank 1 is 2 and rank 9 is 10; for the even list, (4 - 1) /
    // 2 = 1 picks 2.
    EXPECT_EQ (learn::valueOfRank (values, 1), 2.0f);
    EXPECT_EQ (learn::valueOfRank (values, 9), 10.0f);
    std::vector<float> even { 4, 1, 3, 2 };
    EXPECT_EQ (learn::valueOfRank (even, (even.size() - 1) / 2), 2.0f);
}

TEST (LearnAnalysis, EachFailureCauseChangesNothingAndSaysWhy)
{
    struct Case
    {
        std::vector<float> audio;
        int64_t recorded;
        LearnFailure expected;
        const char* why;
    };
    // The recorded count is passed separately from the buffer length, so too little time can be
    // tested with a full buffer of esses.
    const int history = learn::historySamples;
    const Case cases[] = {
        { speechWithEssesIn (5000, 9000, history), (int64_t) (1.99 * fs), LearnFailure::tooLittleAudio,
          "esses enough, but less than two seconds since prepare" },
        { test::silence (history), history, LearnFailure::tooFewEsses, "silence" },
        // As flat and bright as an ess, but under the detector's floor.
        { test::dither24 (history, 3), history, LearnFailure::tooFewEsses, "24-bit dither" },
        { test::vowel (fs, 0.3f, history), history, LearnFailure::tooFewEsses, "speech without esses" },
    };
    for (const auto& c : cases)
    {
        const auto result = analyseForLearn (c.audio.data(), (int) c.audio.size(), fs, c.recorded);
        EXPECT_EQ (result.failure, c.expected) << c.why;
        EXPECT_FALSE (result.succeeded()) << c.why;
        EXPECT_STRNE (describeLearnFailure (result.failure), "") << c.why;
    }
}

TEST (LearnAnalysis, TwoSecondsAreEnoughAndShorterIsNot)
{
    // The count is compared with 2 r truncated to whole samples.
    const auto audio = speechWithEssesIn (5000, 9000, learn::historySamples);
    // 96000 equals 2 x 48000 exactly, and one sample fewer must fail.
    const auto atTwo = analyseForLearn (audio.data(), (int) audio.size(), fs, 96000);
    const auto below = analyseForLearn (audio.data(), (int) audio.size(), fs, 95999);
    EXPECT_TRUE (atTwo.succeeded());
    EXPECT_EQ (below.failure, LearnFailure::tooLittleAudio);
}

TEST (LearnAnalysis, SameAudioSameFiguresWhateverTheBlockSizes)
{
    const auto audio = speechWithEssesIn (5000, 9000, learn::historySamples);
    // A second identical call shows that no state carries over between analyses.
    const auto first = analyseForLearn (audio.data(), (int) audio.size(), fs);
    const auto second = analyseForLearn (audio.data(), (int) audio.size(), fs);
    test::expectSameLearnFigures (first, second);

    // A reader that streams a file feeds it in other pieces.
    LearnAnalysis streamed;
    streamed.prepare (fs);
    // Pieces of 777 samples do not divide the buffer, so the last piece is shorter; finish
    // receives the total count.
    for (size_t start = 0; start < audio.size(); start += 777)
        streamed.process (audio.data() + start, (int) std::min<size_t> (777, audio.size() - start));
    const auto third = streamed.finish (audio.size());
    EXPECT_EQ (third.bandLoHz, first.bandLoHz);
    EXPECT_EQ (third.amountPct, first.amountPct);
    EXPECT_EQ (third.refCalDb, first.refCalDb);
}

TEST (LearnAnalysis, TheLearnedBandCoversTheEsses)
{
    struct Case
    {
        double loHz, hiHz, sampleRate;
    };
    const Case cases[] = {
        { 5000, 9000, 48000 },
        { 4000, 7000, 48000 },
        { 6500, 11000, 44100 },
    };
    for (const auto& c : cases)
    {
        const auto audio = speechWithEssesIn (c.loHz, c.hiHz, learn::historySamples, c.sampleRate);
        const auto result = analyseForLearn (audio.data(), (int) audio.size(), c.sampleRate);
        ASSERT_TRUE (result.succeeded()) << c.loHz << "-" << c.hiHz << ": " << describeLearnFailure (result.failure);
        EXPECT_GE (result.confidentFrames, learn::minConfidentFrames);

        // The band holds the esses' main energy, and is not wildly wider.
        const double centre = std::sqrt (c.loHz * c.hiHz);
        EXPECT_LT (result.bandLoHz, centre) << c.loHz;
        EXPECT_GT (result.bandHiHz, centre) << c.loHz;
        // The edges may fall 5 % inside the noise band, and the top may reach up to 1.6 times its
        // upper edge.
        EXPECT_LE (result.bandLoHz, c.loHz * 1.05) << c.loHz;
        EXPECT_GE (result.bandHiHz, c.hiHz * 0.95) << c.loHz;
        EXPECT_LT (result.bandHiHz, c.hiHz * 1.6) << c.loHz;

        EXPECT_GE (result.amountPct, 30.0f);
        EXPECT_LE (result.amountPct, 150.0f);
        EXPECT_TRUE (std::isfinite (result.refCalDb));
    }
}
