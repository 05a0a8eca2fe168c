// Digital silence skips the work that would only compute zeros: the
// transforms of silent frames, the detector's sums, resting filters, and
// once every path holds only zeros, the whole render of a silent chunk
// (restsOnSilence, restChunk). Skipped, rested or run in full, every output
// sample, every detector frame and every ess must be the same, on every path,
// whatever the chunking.

#include "engine/Silence.h"
#include "engine/SorvaneEngine.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace sorvane::engine;
namespace test = sorvane::test;

namespace
{
constexpr double fs = 48000.0;

/** Vowels and esses broken by silences of many lengths: a word's gap, a few
    samples, less than a frame, more than the spectral path's latency, and a
    long pause (the filters and transforms come to rest); last, a pause of
    24-bit dither. */
std::vector<float> speechWithSilences()
{
    std::vector<float> x;
    auto append = [&x] (const std::vector<float>& part) { x.insert (x.end(), part.begin(), part.end()); };
    const int gaps[] = { 3, 150, 191, 500, 2000, 24000, 47, 9600 };
    for (int i = 0; i < (int) std::size (gaps); ++i)
    {
        append (test::vowelAndEsses (fs, 4800 + 1000 * i, 1.0f, 0.05));
        append (test::silence (gaps[i]));
    }
    // 24-bit dither, which the detector hears as silence.
    append (test::vowelAndEsses (fs, 4800, 1.0f, 0.05));
    append (test::dither24 (3000, 5));
    return x;
}

struct Rendered
{
    std::vector<float> left, right;
    std::vector<DetectorFrame> frames; // the detector's last frame after each chunk
    uint64_t events = 0;
    int restedChunks = 0;
};

enum class Work
{
    full,     // every frame and filter runs
    skipping, // silent frames and resting filters skip their work
    resting   // and silent chunks are rested as the processor rests them
};

Rendered render (const std::vector<float>& x, bool live, Style style, int blockSize, Work work)
{
    const bool skipsSilence = work != Work::full;
    SorvaneEngine engine;
    engine.prepare (fs, blockSize, 2);
    engine.setSkipsSilence (skipsSilence);
    engine.settings().live = live;
    engine.settings().style = (int) style;

    Rendered r;
    r.left = x;
    r.right.resize (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        r.right[i] = 0.7f * x[i];
    for (size_t block = 0; block < x.size(); block += (size_t) blockSize)
    {
        engine.beginBlock();
        engine.decidePath (live, (int) style);
        const size_t end = std::min (x.size(), block + (size_t) blockSize);
        for (size_t i = block; i < end; i += SorvaneEngine::chunkSize)
        {
            const int n = (int) std::min ((size_t) SorvaneEngine::chunkSize, end - i);
            const bool silent = work == Work::resting && isPositiveZero (x.data() + i, n);
            if (silent)
                engine.analyseSilentChunk (n);
            else
                engine.analyseChunk (x.data() + i, n);
            if (silent && engine.restsOnSilence (2))
            {
                engine.restChunk (n, 2);
                ++r.restedChunks;
            }
            else
            {
                engine.renderStereo (r.left.data() + i, r.right.data() + i, n, nullptr, nullptr);
            }
            r.frames.push_back (engine.detector().lastFrame());
        }
    }
    r.events = engine.detector().eventCount();
    return r;
}
} // namespace

TEST (Silence, PositiveZeroIsEveryBitZeroWhereverTheFirstOtherSampleStands)
{
    // Whatever the length, one sample that is not +0 (anywhere, in or past a
    // 64-sample stretch, in the tail the vectors leave) makes it sound; -0
    // and the smallest subnormal count as sound too.
    for (const int length : { 1, 7, 8, 63, 64, 65, 200, 512 })
    {
        std::vector<float> x ((size_t) length, 0.0f);
        EXPECT_TRUE (isPositiveZero (x.data(), length)) << length;
        for (const int at : { 0, 1, 7, 8, 56, 63, 64, 65, 199, 511 })
        {
            if (at >= length)
                continue;
            for (const float value : { 1.0f, -0.0f, std::numeric_limits<float>::denorm_min() })
            {
                x[(size_t) at] = value;
                EXPECT_FALSE (isPositiveZero (x.data(), length)) << length << " samples, " << value << " at " << at;
                x[(size_t) at] = 0.0f;
            }
        }
    }
    EXPECT_TRUE (isPositiveZero (nullptr, 0));
}

TEST (Silence, SkippingOrRestingChangesNoSampleNoFrameNoEss)
{
    struct Path
    {
        const char* what;
        bool live;
        Style style;
    };
    const Path paths[] = { { "Precise Surgical", false, Style::surgical },
                           { "Precise Smooth", false, Style::smooth },
                           { "Live Split", true, Style::split },
                           { "Live Smooth", true, Style::smooth } };
    const auto x = speechWithSilences();
    for (const auto& p : paths)
        for (const int blockSize : { 512, 37 })
        {
            const auto full = render (x, p.live, p.style, blockSize, Work::full);
            const std::string what = std::string (p.what) + ", blocks of " + std::to_string (blockSize);
            ASSERT_GT (full.events, 3u) << what << ": the signal has esses";
            for (const auto work : { Work::skipping, Work::resting })
            {
                const auto cheap = render (x, p.live, p.style, blockSize, work);
                const std::string how = what + (work == Work::resting ? ", resting" : ", skipping");
                if (work == Work::resting)
                {
                    EXPECT_GT (cheap.restedChunks, 500) << how << ": the long silences rest";
                }
                EXPECT_EQ (cheap.events, full.events) << how;
                for (size_t i = 0; i < x.size(); ++i)
                {
                    ASSERT_EQ (cheap.left[i], full.left[i]) << how << ", left sample " << i;
                    ASSERT_EQ (cheap.right[i], full.right[i]) << how << ", right sample " << i;
                }
                ASSERT_EQ (cheap.frames.size(), full.frames.size());
                for (size_t c = 0; c < full.frames.size(); ++c)
                    ASSERT_EQ (std::memcmp (&cheap.frames[c], &full.frames[c], sizeof (DetectorFrame)), 0)
                        << how << ", detector frame after chunk " << c;
            }
        }
}

TEST (Silence, TheCrossoverComesToRestAfterACut)
{
    // After a cut the band branch stops; on silence every state then reaches
    // exactly zero, so silence needs no filtering at all.
    StereoCrossover crossover;
    crossover.prepare (fs);
    LinkwitzRileyCoefficients lo, hi;
    lo.setCutoff (4500.0f, fs);
    hi.setCutoff (10000.0f, fs);
    auto left = test::bandNoise (fs, 3000, 12000, 0.5f, 4800, 5), right = left;
    for (size_t i = 0; i < left.size(); i += 48)
        crossover.process (left.data() + i, right.data() + i, 48, lo, hi, 0.3f, nullptr, nullptr);
    ASSERT_FALSE (crossover.isAtRest());

    auto quietLeft = test::silence (4800), quietRight = quietLeft;
    for (size_t i = 0; i < quietLeft.size(); i += 48)
        crossover.process (quietLeft.data() + i, quietRight.data() + i, 48, lo, hi, 1.0f, nullptr, nullptr);
    EXPECT_TRUE (crossover.isAtRest());
}
