// The output stage's building blocks against plain references: a ramp that
// skips values against one that writes them all.

#include "plugin/OutputStage.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sorvane;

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
