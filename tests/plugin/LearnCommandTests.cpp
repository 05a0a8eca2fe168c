#include "plugin/LearnCommand.h"

#include "ProcessorRig.h"
#include "support/LearnFigures.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace sorvane;
namespace test = sorvane::test;

namespace
{
/** Every gesture and value change on the parameters, in the order a host sees them. */
class HostLog : public juce::AudioProcessorParameter::Listener
{
public:
    explicit HostLog (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~HostLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { add (index, "V"); }
    void parameterGestureChanged (int index, bool starting) override { add (index, starting ? "B" : "E"); }

    std::string text;

private:
    void add (int index, const char* what)
    {
        if (! text.empty())
            text += ' ';
        text += processor.getParameters()[index]->getName (32).toStdString() + ":" + what;
    }

    juce::AudioProcessor& processor;
};

float valueOf (sorvane::plugin::SorvaneAudioProcessor& p, const char* id)
{
    auto* parameter = p.parameterState().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

void feed (test::ProcessorRig& rig, const std::vector<float>& mono)
{
    rig.processStereo (mono, mono);
}
} // namespace

TEST (LearnCommand, RightAfterPrepareItFailsAndChangesNothing)
{
    test::ProcessorRig rig;
    rig.prepare();
    rig.processor.setRefCalDb (1.5f);
    HostLog log (rig.processor);

    const auto result = plugin::runLearn (rig.processor);
    EXPECT_EQ (result.failure, engine::LearnFailure::tooLittleAudio);
    EXPECT_EQ (log.text, "");
    EXPECT_EQ (rig.processor.getRefCalDb(), 1.5f);
    EXPECT_EQ (valueOf (rig.processor, "bandLo"), 4500.0f);

    // Less than two seconds of esses since the prepare: the same.
    feed (rig, test::vowelAndEsses (48000.0, 95000));
    EXPECT_EQ (plugin::runLearn (rig.processor).failure, engine::LearnFailure::tooLittleAudio);
    EXPECT_EQ (log.text, "");
}

TEST (LearnCommand, SpeechWithoutEssesIsTooLittleMaterial)
{
    test::ProcessorRig rig;
    rig.prepare();
    feed (rig, test::vowel (48000.0, 0.3f, 3 * 48000));
    HostLog log (rig.processor);
    EXPECT_EQ (plugin::runLearn (rig.processor).failure, engine::LearnFailure::tooFewEsses);
    EXPECT_EQ (log.text, "");
}

TEST (LearnCommand, AnUnreadableHistoryIsAFailure)
{
    engine::AudioHistory history;
    history.restart (48000.0);
    const auto x = test::vowelAndEsses (48000.0, 3 * 48000);
    history.write (x.data(), (int) x.size());
    history.publish();
    ASSERT_TRUE (plugin::analyseLearnHistory (history).succeeded());

    // A sample not tagged with its index fails every attempt.
    history.corruptEntryForTest (history.writeIndex() - 10, 0);
    EXPECT_EQ (plugin::analyseLearnHistory (history).failure, engine::LearnFailure::historyUnreadable);

    // So does a history that was never prepared (no sample rate).
    engine::AudioHistory never;
    EXPECT_EQ (plugin::analyseLearnHistory (never).failure, engine::LearnFailure::historyUnreadable);
}

TEST (LearnCommand, SuccessWritesThreeGesturesThenTheCalibration)
{
    test::ProcessorRig rig;
    rig.prepare();
    rig.set ("amount", 20.0f);
    feed (rig, test::vowelAndEsses (48000.0, 6 * 48000));

    // What the analysis finds in the recorded history.
    plugin::LearnRecording recording;
    ASSERT_TRUE (plugin::readLearnRecording (rig.processor.getAudioHistory(), recording));
    const auto expected = engine::analyseForLearn (recording.samples.data(), (int) recording.samples.size(),
                                                   recording.sampleRate, (int64_t) recording.recordedSamples);
    ASSERT_TRUE (expected.succeeded());

    HostLog log (rig.processor);
    const auto result = plugin::runLearn (rig.processor);
    ASSERT_TRUE (result.succeeded());
    EXPECT_EQ (log.text, "Band Low:B Band Low:V Band Low:E Band High:B Band High:V Band High:E Amount:B Amount:V Amount:E");

    // Stored as the parameters store any value: snapped to their steps.
    EXPECT_EQ (valueOf (rig.processor, "bandLo"), std::round (expected.bandLoHz));
    EXPECT_EQ (valueOf (rig.processor, "bandHi"), std::round (expected.bandHiHz));
    EXPECT_NEAR (valueOf (rig.processor, "amount"), expected.amountPct, 0.05f);
    EXPECT_EQ (rig.processor.getRefCalDb(), expected.refCalDb);

    // The analysis ignores what the first run changed: a second run writes the same.
    const auto again = plugin::runLearn (rig.processor);
    test::expectSameLearnFigures (again, result);
}

TEST (LearnCommand, WithExactlyTwoSecondsTheRestOfTheBufferIsZero)
{
    test::ProcessorRig rig;
    rig.prepare (48000.0, 480);
    feed (rig, test::vowelAndEsses (48000.0, 96000));

    plugin::LearnRecording recording;
    ASSERT_TRUE (plugin::readLearnRecording (rig.processor.getAudioHistory(), recording));
    EXPECT_EQ (recording.recordedSamples, 96000u);
    EXPECT_EQ (recording.sampleRate, 48000.0);
    const size_t firstRecorded = recording.samples.size() - 96000;
    EXPECT_TRUE (std::all_of (recording.samples.begin(), recording.samples.begin() + (long) firstRecorded,
                              [] (float v) { return v == 0.0f; }));
    EXPECT_GT (test::rms (recording.samples.data() + firstRecorded, 96000), 0.01);

    EXPECT_TRUE (plugin::runLearn (rig.processor).succeeded());
}

namespace
{
struct Listening
{
    const char* name;
    int latencyMode; // 0 Precise, 1 Live
    int blockSize;
};

plugin::LearnRecording recordingOf (test::ProcessorRig& rig)
{
    plugin::LearnRecording recording;
    EXPECT_TRUE (plugin::readLearnRecording (rig.processor.getAudioHistory(), recording));
    return recording;
}
} // namespace

TEST (LearnCommand, AfterTheTransportStopsItLearnsFromTheLastSoundHeard)
{
    // A host that stops its transport goes on sending digital silence. LEARN
    // pressed many seconds later analyses what pressing it right after the
    // esses would have: the same recording, so the same figures.
    const Listening cases[] = { { "Live, blocks of 512", 1, 512 },
                                { "Precise, blocks of 512", 0, 512 },
                                { "Precise, blocks of 64 (the latency spans blocks)", 0, 64 },
                                { "Live, blocks of 100", 1, 100 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::ProcessorRig rig;
        rig.setChoice ("latencyMode", c.latencyMode);
        rig.prepare (48000.0, c.blockSize);
        feed (rig, test::vowelAndEsses (48000.0, 6 * 48000));
        // Right after the esses as heard: past the latency, with the last of them out.
        feed (rig, test::silence (4096));
        const auto rightAfter = recordingOf (rig);
        const auto learnedRightAfter = plugin::analyseLearnHistory (rig.processor.getAudioHistory());

        feed (rig, test::silence (10 * 48000));
        const auto later = recordingOf (rig);
        EXPECT_EQ (later.recordedSamples, rightAfter.recordedSamples);
        EXPECT_TRUE (later.samples == rightAfter.samples);
        test::expectSameLearnFigures (plugin::analyseLearnHistory (rig.processor.getAudioHistory()), learnedRightAfter);
    }
}

TEST (LearnCommand, WhileSoundPlaysTheHistoryIsTheInputAsHeard)
{
    // Sound that holds exact zeros of its own (16-bit samples, short gaps of
    // digital silence between phrases) reaches the history unchanged in
    // every block size, one sample included: the input, as heard (in Precise
    // mode 191 samples late).
    const Listening cases[] = { { "Live, blocks of 512", 1, 512 },
                                { "Live, blocks of 17", 1, 17 },
                                { "Precise, blocks of 64", 0, 64 },
                                { "Live, one-sample blocks", 1, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int length = c.blockSize == 1 ? 3 * 48000 : 6 * 48000;
        auto x = test::vowelAndEsses (48000.0, length);
        for (auto& v : x)
            v = std::round (v * 32768.0f) / 32768.0f;
        // 50 ms of digital silence every half second.
        for (int start = 24000; start + 2400 < length; start += 24000)
            std::fill (x.begin() + start, x.begin() + start + 2400, 0.0f);
        ASSERT_GT (std::count (x.begin(), x.end(), 0.0f), 10000);

        test::ProcessorRig rig;
        rig.setChoice ("latencyMode", c.latencyMode);
        rig.prepare (48000.0, c.blockSize);
        feed (rig, x);

        const int late = c.latencyMode == 0 ? plugin::SorvaneAudioProcessor::latencySamplesPrecise : 0;
        std::vector<float> heard ((size_t) late, 0.0f);
        heard.insert (heard.end(), x.begin(), x.end() - late);
        const auto recording = recordingOf (rig);
        EXPECT_EQ (recording.recordedSamples, (uint64_t) length);
        const auto shown = std::min<size_t> (heard.size(), recording.samples.size());
        EXPECT_TRUE (std::equal (heard.end() - (long) shown, heard.end(), recording.samples.end() - (long) shown));
    }
}
