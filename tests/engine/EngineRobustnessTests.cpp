// What a host can throw at the engine: non-finite samples, absurd levels, a
// band edge moved every sample, path switches at any block size. Nothing may
// stick, blow up or click.

#include "engine/SorvaneEngine.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sorvane::engine;
namespace test = sorvane::test;

namespace
{
struct Path
{
    const char* name;
    bool live;
    Style style;
};

constexpr Path allPaths[] = { { "Precise", false, Style::surgical },
                              { "Live Split", true, Style::split },
                              { "Live Smooth", true, Style::smooth } };

/** The processor's order of calls, with the settings a block may change. */
class Driver
{
public:
    Driver (double sampleRate, bool live, Style style) : fs (sampleRate)
    {
        engine.prepare (fs, 512, 1);
        engine.settings().live = live;
        engine.settings().style = (int) style;
        engine.settings().detector.rangeDb = 12.0f;
    }

    /** One host block: settings are read once, then chunks of at most 48. */
    void block (float* data, const float* feed, int numSamples)
    {
        engine.beginBlock();
        engine.decidePath (engine.settings().live, engine.settings().style);
        for (int i = 0; i < numSamples; i += SorvaneEngine::chunkSize)
        {
            const int n = std::min (SorvaneEngine::chunkSize, numSamples - i);
            engine.analyseChunk (feed + i, n);
            engine.renderPath (data + i, n, 0, nullptr);
            float* channels[] = { data + i };
            engine.applyPathFade (channels, 1, n);
        }
    }

    /** Renders x in place, blockSize at a time; the feed is the input itself. */
    void run (std::vector<float>& x, int blockSize, int from = 0, int to = -1)
    {
        const int end = to < 0 ? (int) x.size() : to;
        std::vector<float> feed (x.begin(), x.end());
        for (int start = from; start < end; start += blockSize)
            block (x.data() + start, feed.data() + start, std::min (blockSize, end - start));
    }

    SorvaneEngine engine;
    double fs;
};

float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float step = 0.0f;
    for (size_t n = std::max<size_t> (from, 1); n < to; ++n)
        step = std::max (step, std::abs (x[n] - x[n - 1]));
    return step;
}
} // namespace

TEST (EngineRobustness, OneNonFiniteSampleIsForgottenOnEveryPath)
{
    const double fs = 48000.0;
    for (const auto& path : allPaths)
    {
        for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity() })
        {
            Driver d (fs, path.live, path.style);
            auto x = test::vowelAndEsses (fs, (int) (2.0 * fs));
            x[(size_t) (0.5 * fs)] = bad;
            d.run (x, 512);

            // Finite again within 20 ms (the spectral path holds a frame of it).
            for (size_t n = (size_t) (0.52 * fs); n < x.size(); ++n)
                ASSERT_TRUE (std::isfinite (x[n])) << path.name << ", input " << bad << ": sample " << n;

            // And the detector still hears the voice: its loudness is a level again.
            const auto& frame = d.engine.detector().lastFrame();
            EXPECT_GT (frame.loudnessDb, -60.0f) << path.name << ", input " << bad;
            EXPECT_TRUE (std::isfinite (frame.thresholdDb)) << path.name << ", input " << bad;
        }
    }
}

TEST (EngineRobustness, AbsurdlyLoudBurstsAreForgottenAsSoonAsLoudOnes)
{
    // Seconds until the detector's threshold is back within 1 dB of a run
    // without the burst: a ceiling on what the level trackers take in keeps
    // that bounded, and at real levels nothing changes.
    const double fs = 48000.0;
    const int length = (int) (8.0 * fs), burstStart = (int) (1.0 * fs), burstLength = (int) (0.1 * fs);

    auto thresholdTrace = [&] (float burstLevel) {
        Driver d (fs, false, Style::surgical);
        auto x = test::vowelAndEsses (fs, length);
        for (int n = burstStart; n < burstStart + burstLength; ++n)
            x[(size_t) n] = (n % 2 == 0 ? burstLevel : -burstLevel) * 0.7f;
        std::vector<float> trace;
        for (int start = 0; start < length; start += 480)
        {
            d.run (x, 480, start, start + 480);
            trace.push_back (d.engine.detector().lastFrame().thresholdDb);
        }
        return trace;
    };

    const auto clean = thresholdTrace (0.0f);
    auto recoverySeconds = [&] (float level) {
        const auto trace = thresholdTrace (level);
        size_t last = 0;
        for (size_t i = 0; i < trace.size(); ++i)
            if (! (std::abs (trace[i] - clean[i]) <= 1.0f))
                last = i;
        return (double) (last + 1) * 480.0 / fs - (burstStart + burstLength) / fs;
    };

    const double hot = recoverySeconds (8.0f); // +18 dBFS
    std::printf ("threshold back after a +18 dBFS burst: %.2f s\n", hot);
    for (const float absurd : { 1e10f, 1e19f, 1e30f })
    {
        const double seconds = recoverySeconds (absurd);
        std::printf ("threshold back after a burst of %g: %.2f s\n", (double) absurd, seconds);
        EXPECT_LT (seconds, std::max (2.5, hot + 1.5)) << "burst of " << absurd << " (after +18 dBFS: " << hot << " s)";
    }
}

TEST (EngineRobustness, ShelfCornerMovedEverySampleStaysBounded)
{
    // A host automating Band Low with a new value in every one-sample block:
    // the shelf's corner then moves every sample.
    constexpr uint64_t seed = 0x5eed0005;
    std::printf ("seed 0x%llx\n", (unsigned long long) seed);
    for (const double fs : { 22050.0, 48000.0, 96000.0 })
    {
        Driver d (fs, true, Style::smooth);
        auto x = test::vowelAndEsses (fs, (int) (1.0 * fs), 1.0f);
        for (auto& v : x)
            v *= 0.5f; // peaks about -6 dBFS
        float inputPeak = 0.0f;
        for (const float v : x)
            inputPeak = std::max (inputPeak, std::abs (v));
        test::Noise corner (seed);
        std::vector<float> feed (x.begin(), x.end());
        float outputPeak = 0.0f;
        for (size_t n = 0; n < x.size(); ++n)
        {
            d.engine.settings().detector.bandLoHz = 1000.0f + 7500.0f * (corner.next() + 1.0f);
            d.block (x.data() + n, feed.data() + n, 1);
            outputPeak = std::max (outputPeak, std::isfinite (x[n]) ? std::abs (x[n]) : std::numeric_limits<float>::infinity());
        }
        EXPECT_LT (outputPeak, 2.0f * inputPeak) << fs << " Hz: output peak " << outputPeak;
    }
}

TEST (EngineRobustness, PathSwitchesNeverStepFurtherThanTheSignalItself)
{
    // A 100 Hz sine at -6 dBFS through a switch of the latency mode and back:
    // the dip to silence and the return may not add a step larger than twice
    // the sine's own largest one (the fade's slope adds less than that).
    const double fs = 48000.0;
    struct Switch
    {
        const char* name;
        bool fromLive;
        Style from;
        bool toLive;
        Style to;
    };
    for (const Switch s : { Switch { "Live Split -> Precise", true, Style::split, false, Style::split },
                            Switch { "Precise -> Live Split", false, Style::split, true, Style::split },
                            Switch { "Live Smooth -> Precise", true, Style::smooth, false, Style::smooth },
                            Switch { "Precise -> Live Smooth", false, Style::smooth, true, Style::smooth },
                            Switch { "Live Smooth -> Live Split", true, Style::smooth, true, Style::split } })
    {
        for (const int blockSize : { 64, 512, 1 })
        {
            Driver d (fs, s.fromLive, s.from);
            auto x = test::sine (fs, 100.0, 0.5f, (int) (0.4 * fs));
            const auto sineStep = largestStep (x, 0, x.size());
            const int switchAt = (int) (0.2 * fs) / blockSize * blockSize;
            d.run (x, blockSize, 0, switchAt);
            d.engine.settings().live = s.toLive;
            d.engine.settings().style = (int) s.to;
            d.run (x, blockSize, switchAt, (int) x.size());

            const auto step = largestStep (x, (size_t) switchAt - 1, x.size());
            std::printf ("%s, block %d: largest step %.2f x the sine's own\n", s.name, blockSize, step / sineStep);
            EXPECT_LE (step, 2.0f * sineStep) << s.name << ", block " << blockSize << ": step " << step << " = "
                                              << step / sineStep << " x the sine's own";
            EXPECT_FALSE (d.engine.isFading()) << s.name;
            EXPECT_NEAR (test::rms (x.data() + x.size() - 4800, 4800), 0.5 / std::sqrt (2.0), 0.01) << s.name << ": back at full level";
        }
    }
}
