// Digital silence (a stopped transport, a muted track) rests the processor:
// once every transform, filter and delay line holds only zeros, a silent
// block costs little more than the look that finds it silent. Rested or run
// in full, everything a user hears or sees must be the same: the output to
// the bit, the esses, the meters, the analyser's two streams and what LEARN
// records.

#include "plugin/LearnCommand.h"

#include "ProcessorRig.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace sorvane;
namespace test = sorvane::test;

namespace
{
constexpr double fs = 48000.0;

/** Silence from the start, speech with esses (so cuts), a long silence after
    the last cut, sound again, a gap shorter than the spectral path's latency,
    sound once more and a silence to end on. The right channel differs from
    the left so that the side component is not zero. */
std::vector<std::vector<float>> speechAndSilences()
{
    std::vector<float> left;
    auto append = [&left] (const std::vector<float>& part) { left.insert (left.end(), part.begin(), part.end()); };
    append (test::silence (24000));
    append (test::vowelAndEsses (fs, 60000));
    append (test::silence (72000));
    append (test::vowelAndEsses (fs, 30000));
    append (test::silence (100));
    append (test::vowelAndEsses (fs, 20000));
    append (test::silence (48000));

    auto right = left;
    for (size_t i = 0; i < right.size(); ++i)
        right[i] = 0.7f * left[i] + (i >= 3 ? 0.2f * left[i - 3] : 0.0f);
    return { left, right };
}

struct Case
{
    const char* name;
    int latencyMode; // 0 Precise, 1 Live
    int style;       // 0 Smooth, 1 Split, 2 Surgical
    int stereoMode;  // 0 Stereo, 1 Mid Focus, 2 Sides
    int listen;
    int blockSize;
    bool mono;
};

struct MeterReading
{
    float commandedDb, confidence, thresholdDb, overDb, inputPeakDb, outputPeakDb;
    double elapsedSeconds;
};

struct Take
{
    std::vector<std::vector<float>> output;
    std::vector<float> inputTap, outputTap;
    std::vector<MeterReading> meters; // after every block
    std::vector<engine::PublishedEvent> events;
    plugin::SorvaneAudioProcessor::HeldEvents held;
    std::vector<float> history;
    uint64_t historySamples = 0;
    uint64_t restedChunks = 0;
};

void drain (plugin::SorvaneAudioProcessor::DisplayTap::Reader reader, std::vector<float>& into)
{
    float part[4096];
    for (int n; (n = reader.read (part, 4096)) > 0;)
        into.insert (into.end(), part, part + n);
}

Take play (const Case& c, bool skipsSilence)
{
    test::ProcessorRig rig;
    rig.setChoice ("latencyMode", c.latencyMode);
    rig.setChoice ("style", c.style);
    rig.setChoice ("stereoMode", c.stereoMode);
    rig.setChoice ("listen", c.listen);
    rig.prepare (fs, c.blockSize);
    rig.processor.setSkipsSilence (skipsSilence);

    Take take;
    take.output = speechAndSilences();
    if (c.mono)
        take.output.resize (1);
    const int length = (int) take.output[0].size();
    juce::MidiBuffer midi;
    auto& p = rig.processor;
    for (int start = 0; start < length; start += c.blockSize)
    {
        const int n = std::min (c.blockSize, length - start);
        float* pointers[2] = {};
        for (size_t ch = 0; ch < take.output.size(); ++ch)
            pointers[ch] = take.output[ch].data() + start;
        juce::AudioBuffer<float> buffer (pointers, (int) take.output.size(), n);
        p.processBlock (buffer, midi);

        const auto& m = p.getMeters();
        take.meters.push_back ({ m.commandedDb.load(), m.confidence.load(), m.thresholdDb.load(), m.overDb.load(),
                                 m.inputPeakDb.load(), m.outputPeakDb.load(), m.elapsedSeconds.load() });
        drain (p.getInputTap(), take.inputTap);
        drain (p.getOutputTap(), take.outputTap);
    }

    engine::EventTelemetry::Header header;
    EXPECT_TRUE (p.getEventTelemetry().readHeader (header));
    for (uint64_t s = 0; s < header.count; ++s)
    {
        engine::PublishedEvent e;
        EXPECT_TRUE (p.getEventTelemetry().read (header.epoch, s, e));
        take.events.push_back (e);
    }
    take.held = p.getHeldEvents();

    plugin::LearnRecording recording;
    EXPECT_TRUE (plugin::readLearnRecording (p.getAudioHistory(), recording));
    take.history = recording.samples;
    take.historySamples = recording.recordedSamples;
    take.restedChunks = p.restedChunksForTest();
    return take;
}

template <typename T>
bool sameBytes (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

bool sameEvent (const engine::PublishedEvent& a, const engine::PublishedEvent& b)
{
    // Field by field: the records' padding carries nothing.
    const auto &x = a.event, &y = b.event;
    return a.epoch == b.epoch && a.sequence == b.sequence && sameBytes (x.startTime, y.startTime)
           && sameBytes (x.endTime, y.endTime) && sameBytes (x.activeSeconds, y.activeSeconds)
           && sameBytes (x.peakConfidence, y.peakConfidence) && sameBytes (x.peakDepthDb, y.peakDepthDb)
           && sameBytes (x.centroidMeanHz, y.centroidMeanHz) && sameBytes (x.centroidSpreadHz, y.centroidSpreadHz)
           && x.transient == y.transient && sameBytes (x.peakCommandedDb, y.peakCommandedDb)
           && a.spectrum.id == b.spectrum.id && sameBytes (a.spectrum.binHz, b.spectrum.binHz)
           && a.spectrum.kind == b.spectrum.kind && a.spectrum.measured == b.spectrum.measured
           && sameBytes (a.spectrum.inputDb, b.spectrum.inputDb) && sameBytes (a.spectrum.outputDb, b.spectrum.outputDb);
}

/** Index of the first sample whose bits differ, or -1. */
long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return (long) std::min (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (! sameBytes (a[i], b[i]))
            return (long) i;
    return -1;
}
} // namespace

TEST (SilenceRest, RestingChangesNothingAUserHearsOrSees)
{
    using namespace params;
    // Every style in both latency modes, the stereo modes (Mid Focus and
    // Sides render one component and delay the other), the auditions and
    // odd block sizes (a block that ends inside a chunk, one-sample blocks).
    const Case cases[] = {
        { "Precise Smooth", 0, 0, 0, listenOff, 512, false },
        { "Precise Split", 0, 1, 0, listenOff, 512, false },
        { "Precise Surgical", 0, 2, 0, listenOff, 512, false },
        { "Live Smooth", 1, 0, 0, listenOff, 512, false },
        { "Live Split", 1, 1, 0, listenOff, 512, false },
        { "Live Surgical", 1, 2, 0, listenOff, 512, false },
        { "Precise Surgical, blocks of 17", 0, 2, 0, listenOff, 17, false },
        { "Live Split, blocks of 333", 1, 1, 0, listenOff, 333, false },
        { "Live Smooth, blocks of 1", 1, 0, 0, listenOff, 1, false },
        { "Precise Split, mono", 0, 1, 0, listenOff, 256, true },
        { "Live Split, mono", 1, 1, 0, listenOff, 100, true },
        { "Precise Surgical, Mid Focus", 0, 2, 1, listenOff, 512, false },
        { "Precise Split, Sides", 0, 1, 2, listenOff, 512, false },
        { "Live Split, Sides", 1, 1, 2, listenOff, 512, false },
        { "Live Smooth, Mid Focus", 1, 0, 1, listenOff, 64, false },
        { "Precise Surgical, Removed", 0, 2, 0, listenRemoved, 512, false },
        { "Live Split, Sides, Removed", 1, 1, 2, listenRemoved, 512, false },
        { "Precise Smooth, Band", 0, 0, 0, listenBand, 512, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto rested = play (c, true);
        const auto full = play (c, false);

        EXPECT_EQ (full.restedChunks, 0u);
        // The audition filters run on every block (nothing to rest there);
        // everywhere else the long silences rest.
        if (c.listen == listenOff || c.listen == listenRemoved)
        {
            EXPECT_GT (rested.restedChunks, 2000u) << "the shortcut was taken";
        }

        for (size_t ch = 0; ch < full.output.size(); ++ch)
            EXPECT_EQ (firstDifference (rested.output[ch], full.output[ch]), -1) << "output channel " << ch;
        EXPECT_EQ (firstDifference (rested.inputTap, full.inputTap), -1) << "the analyser's input";
        EXPECT_EQ (firstDifference (rested.outputTap, full.outputTap), -1) << "the analyser's output";
        EXPECT_EQ (firstDifference (rested.history, full.history), -1) << "LEARN's history";
        EXPECT_EQ (rested.historySamples, full.historySamples);

        ASSERT_EQ (rested.meters.size(), full.meters.size());
        for (size_t b = 0; b < full.meters.size(); ++b)
            ASSERT_TRUE (sameBytes (rested.meters[b], full.meters[b])) << "meters after block " << b;

        ASSERT_GT (full.events.size(), 3u) << "the signal has esses";
        ASSERT_EQ (rested.events.size(), full.events.size());
        for (size_t e = 0; e < full.events.size(); ++e)
            EXPECT_TRUE (sameEvent (rested.events[e], full.events[e])) << "ess " << e;
        EXPECT_EQ (rested.held.hasPending, full.held.hasPending);
        EXPECT_EQ (rested.held.running, full.held.running);
        if (full.held.hasPending)
        {
            EXPECT_TRUE (sameBytes (rested.held.pending.peakDepthDb, full.held.pending.peakDepthDb));
        }

        // Sound after a rest starts from exact zeros: no state decays through
        // the subnormal range into the output.
        for (const auto& channel : rested.output)
            for (const float v : channel)
                ASSERT_NE (std::fpclassify (v), FP_SUBNORMAL);
    }
}
