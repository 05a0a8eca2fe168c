// The output stage's building blocks against plain references: the loudness
// sums (vectorised where the machine allows) against the scalar partial sums
// they promise, and a ramp that skips values against one that writes them all.

#include "plugin/OutputStage.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sorvane;

namespace
{
/** The partial sums as documented, one term at a time. */
void referenceSums (const float* dry, const float* out, const float* gains, float gain, int n, double& drySum,
                    double& outputSum)
{
    double dryParts[4] = { 0.0, 0.0, 0.0, 0.0 }, outputParts[4] = { 0.0, 0.0, 0.0, 0.0 };
    const int whole = n / 4 * 4;
    for (int i = 0; i < n; ++i)
    {
        const int part = i < whole ? i % 4 : 0;
        dryParts[part] += (double) dry[i] * (double) dry[i];
        const double trimmed = (double) (gains != nullptr ? gains[i] : gain) * (double) out[i];
        outputParts[part] += trimmed * trimmed;
    }
    drySum = (dryParts[0] + dryParts[1]) + (dryParts[2] + dryParts[3]);
    outputSum = (outputParts[0] + outputParts[1]) + (outputParts[2] + outputParts[3]);
}
} // namespace

TEST (OutputStage, LoudnessSumsEqualTheScalarPartialSumsToTheBit)
{
    // Every length from 0 to 70 at every misalignment, per-sample and constant
    // gains, over signals from quiet to far beyond a float square's range.
    constexpr uint64_t seed = 20240611;
    SCOPED_TRACE ("seed " + std::to_string (seed));
    test::Noise noise (seed);
    struct Scale
    {
        const char* what;
        float amplitude;
    };
    for (const Scale scale : { Scale { "quiet", 1.0e-3f }, Scale { "full scale", 1.0f }, Scale { "1e25", 1.0e25f } })
    {
        std::vector<float> dry (80), out (80), gains (80);
        for (size_t i = 0; i < dry.size(); ++i)
        {
            dry[i] = scale.amplitude * noise.next();
            out[i] = scale.amplitude * noise.next();
            gains[i] = 1.0f + 0.5f * noise.next();
        }
        for (int offset = 0; offset < 4; ++offset)
            for (int n = 0; n <= 70; ++n)
                for (const bool perSample : { false, true })
                {
                    const float* g = perSample ? gains.data() + offset : nullptr;
                    const float constant = 0.7f;
                    double drySum = -1.0, outputSum = -1.0, wantDry = 0.0, wantOutput = 0.0;
                    plugin::sumSquares (dry.data() + offset, out.data() + offset, g, constant, n, drySum, outputSum);
                    referenceSums (dry.data() + offset, out.data() + offset, g, constant, n, wantDry, wantOutput);
                    ASSERT_EQ (drySum, wantDry) << scale.what << ", offset " << offset << ", " << n << " samples";
                    ASSERT_EQ (outputSum, wantOutput) << scale.what << ", offset " << offset << ", " << n << " samples, "
                                                      << (perSample ? "per-sample gains" : "constant gain");
                }
    }
}

TEST (OutputStage, RampThatSkipsValuesContinuesAsOneThatWritesThemAll)
{
    // Two ramps take the same targets; one is read every sample, the other
    // only skipped forward between reads. Wherever both are read, they agree.
    struct Case
    {
        const char* what;
        int length;
        std::vector<int> runs; // alternately skipped and read on the second ramp
    };
    const Case cases[] = {
        { "skips within the ramp", 480, { 17, 5, 100, 3, 64, 64 } },
        { "a skip past the end", 480, { 300, 7, 400, 9 } },
        { "a skip landing on the end", 480, { 479, 1, 1, 8 } },
        { "one-sample ramp", 1, { 1, 3, 2, 2 } },
        { "reads only at the end", 4800, { 4799, 1 } },
    };
    for (const auto& c : cases)
    {
        for (const float target : { 0.0f, 0.3162f, 1.4f })
        {
            plugin::OutputStage::Ramp written, skipped;
            written.length = skipped.length = c.length;
            written.jumpTo (1.0f);
            skipped.jumpTo (1.0f);
            written.setTarget (target);
            skipped.setTarget (target);
            std::vector<float> all (8192), some (8192);
            bool read = false;
            for (const int run : c.runs)
            {
                written.fill (all.data(), run);
                if (read)
                {
                    skipped.fill (some.data(), run);
                    for (int i = 0; i < run; ++i)
                        ASSERT_EQ (some[(size_t) i], all[(size_t) i]) << c.what << ", target " << target << ", value " << i;
                }
                else
                {
                    skipped.advance (run);
                }
                EXPECT_EQ (skipped.current, written.current) << c.what;
                EXPECT_EQ (skipped.remaining, written.remaining) << c.what;
                read = ! read;
            }
            // A new target then starts both from the same place.
            written.setTarget (0.5f);
            skipped.setTarget (0.5f);
            written.fill (all.data(), 10);
            skipped.fill (some.data(), 10);
            for (int i = 0; i < 10; ++i)
                ASSERT_EQ (some[(size_t) i], all[(size_t) i]) << c.what << ", after retargeting";
        }
    }
}
