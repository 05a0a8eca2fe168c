/*
 * Checks the render tool's LEARN option and its picture report against the plug-in. The
 * LearnOption tests feed audio through a ProcessorRig and read back the plug-in's audio history.
 * They write that history as a WAV and require learnFromFile to give the same figures as
 * analyseLearnHistory, then run through readable and unreadable files. The Report tests cover the
 * headline built from ess events, the path checks made before anything is drawn, and a full run
 * that measures levels from a file and writes a PNG.
 */
#include "tools/render/LearnOption.h"
#include "tools/render/Report.h"

#include "plugin/LearnCommand.h"
#include "plugin/ProcessorRig.h"
#include "support/LearnFigures.h"
#include "support/Signals.h"
#include "tools/AudioFiles.h"

#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::tools;
using namespace sorvane::tools::testing;

namespace
{
/** An ess the ride cut by commandedDb; the detector wished for 2 dB more, so
    a report that shows the wish instead of what was done reads wrong. */
engine::EssEvent ess (double start, float commandedDb)
{
    engine::EssEvent e;
    e.startTime = start;
    e.endTime = start + 0.08;
    // With commandedDb 4.3 the depth is 6.3, so a headline saying "by 4.3 dB" can only have come
    // from peakCommandedDb.
    e.peakDepthDb = commandedDb + 2.0f;
    e.peakCommandedDb = commandedDb;
    e.peakConfidence = 0.9f;
    return e;
}
} // namespace

TEST (LearnOption, ThePluginAndTheRendererLearnTheSameFromTheSameAudio)
{
    // What the plug-in's LEARN analyses after hearing six seconds...
    test::ProcessorRig rig;
    rig.prepare();
    const auto x = test::vowelAndEsses (48000.0, 6 * 48000);
    rig.processStereo (x, x);
    plugin::LearnRecording recording;
    // The recording holds the history's samples, with silence first when less than a full history
    // has been heard, so writing it out hands the renderer exactly what the plug-in analysed.
    ASSERT_TRUE (plugin::readLearnRecording (rig.processor.getAudioHistory(), recording));
    const auto inPlugin = plugin::analyseLearnHistory (rig.processor.getAudioHistory());

    // ... is what the renderer learns from those samples as a file.
    TempFolder folder;
    writeAudio (folder.file ("history.wav"), { recording.samples }, 48000.0);
    FileLearnResult fromFile;
    juce::String error;
    ASSERT_TRUE (learnFromFile (folder.file ("history.wav"), fromFile, error)) << error;
    test::expectSameLearnFigures (fromFile.learned, inPlugin);
    // A file of exactly the history's length is analysed whole, so the count equals the engine's
    // history size.
    EXPECT_EQ (fromFile.analysedSamples, engine::learn::historySamples);

    // A stereo file is learned from the mean of its channels.
    std::vector<float> left (recording.samples), right (recording.samples);
    // Left at 1.5 times and right at 0.5 times the signal average back to 1.0 times it, so only a
    // mean of the channels gives the mono figures again.
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = recording.samples[i] * 1.5f;
        right[i] = recording.samples[i] * 0.5f;
    }
    writeAudio (folder.file ("stereo.wav"), { left, right }, 48000.0);
    FileLearnResult stereo;
    ASSERT_TRUE (learnFromFile (folder.file ("stereo.wav"), stereo, error)) << error;
    test::expectSameLearnFigures (stereo.learned, inPlugin);
}

TEST (LearnOption, AShortFileIsPrecededBySilenceAsInThePlugin)
{
    // Three seconds since the prepare: the history is silence, then those seconds.
    test::ProcessorRig rig;
    rig.prepare();
    const auto x = test::vowelAndEsses (48000.0, 3 * 48000);
    rig.processStereo (x, x);
    plugin::LearnRecording recording;
    ASSERT_TRUE (plugin::readLearnRecording (rig.processor.getAudioHistory(), recording));
    // Only 144000 samples were heard; the rest of the history is the silence laid down at prepare.
    ASSERT_EQ (recording.recordedSamples, 3u * 48000u);

    TempFolder folder;
    // Keeping just the last three seconds drops the leading silence. To match the plug-in, the
    // renderer must put that silence back itself, while still reporting only the 144000 samples
    // the file held.
    const std::vector<float> recorded (recording.samples.end() - 3 * 48000, recording.samples.end());
    writeAudio (folder.file ("short.wav"), { recorded }, 48000.0);
    FileLearnResult fromFile;
    juce::String error;
    ASSERT_TRUE (learnFromFile (folder.file ("short.wav"), fromFile, error)) << error;
    test::expectSameLearnFigures (fromFile.learned, plugin::analyseLearnHistory (rig.processor.getAudioHistory()));
    EXPECT_EQ (fromFile.analysedSamples, 3 * 48000);
}

TEST (LearnOption, FailuresTable)
{
    TempFolder folder;
    writeAudio (folder.file ("tone.wav"), { test::sine (48000.0, 300.0, 0.3f, 3 * 48000) }, 48000.0);
    // 95000 samples are just under two seconds at 48 kHz and are expected to be refused as too
    // little audio. The steady 300 Hz tone is long enough but holds no esses.
    writeAudio (folder.file ("short.wav"), { test::vowelAndEsses (48000.0, 95000) }, 48000.0);
    folder.file ("text.wav").replaceWithText ("not audio");

    struct Case
    {
        const char* name;
        bool readable;
        engine::LearnFailure failure;
        const char* message;
    };
    // A readable file must return true and carry its failure in learned.failure. An unreadable one
    // returns false and explains itself in error, and its failure field is not checked.
    const Case cases[] = {
        { "tone.wav", true, engine::LearnFailure::tooFewEsses, nullptr },
        { "short.wav", true, engine::LearnFailure::tooLittleAudio, nullptr },
        { "text.wav", false, engine::LearnFailure::none, "not an audio file" },
        { "missing.wav", false, engine::LearnFailure::none, "no such file" },
    };
    for (const auto& c : cases)
    {
        FileLearnResult result;
        juce::String error;
        EXPECT_EQ (learnFromFile (folder.file (c.name), result, error), c.readable) << c.name;
        if (c.readable)
        {
            EXPECT_EQ (result.learned.failure, c.failure) << c.name;
        }
        else
        {
            EXPECT_TRUE (error.contains (c.message)) << c.name << ": " << error;
        }
    }
}

//==============================================================================
TEST (Report, HeadlineTable)
{
    struct Case
    {
        std::vector<engine::EssEvent> events;
        const char* headline;
    };
    // A cut of 0.01 dB already counts as none. A single cut is reported alone. In the last case,
    // 2.0 and 6.0 average to 4.0 with 6.0 as the most, while the 0.0 dB ess counts as found but
    // not turned down.
    const Case cases[] = {
        { {}, "No esses found: nothing was turned down." },
        { { ess (1.0, 0.0f), ess (2.0, 0.01f) }, "2 esses found, none loud enough to turn down." },
        { { ess (1.0, 0.0f), ess (2.0, 4.3f) }, "2 esses found; one was turned down, by 4.3 dB." },
        { { ess (1.0, 2.0f), ess (2.0, 6.0f), ess (3.0, 0.0f) },
          "3 esses found; 2 were turned down, by 4.0 dB on average and 6.0 dB at most." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (reportHeadline (c.events), c.headline);
}

TEST (Report, PathsAreCheckedBeforeAnythingIsRendered)
{
    TempFolder folder;
    struct Case
    {
        juce::File file;
        const char* message;
    };
    // Only a .png name in an existing folder passes; messages are matched with contains, so the
    // wording around the quoted part may vary.
    const Case cases[] = {
        { folder.file ("report.png"), nullptr },
        { folder.file ("report.jpg"), "give it a .png name" },
        { folder.file ("nowhere/report.png"), "the folder does not exist" },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_EQ (checkReportPath (c.file, error), c.message == nullptr) << c.file.getFullPathName();
        if (c.message != nullptr)
        {
            EXPECT_TRUE (error.contains (c.message)) << error;
        }
    }
    // A folder that already bears the report's name is refused, although the name ends in .png.
    folder.file ("taken.png").createDirectory();
    juce::String error;
    EXPECT_FALSE (checkReportPath (folder.file ("taken.png"), error));
    EXPECT_TRUE (error.contains ("it is a folder")) << error;
}

TEST (Report, WritesAPictureWithLevelsAndEsses)
{
    TempFolder folder;
    const auto x = test::vowelAndEsses (48000.0, 2 * 48000);
    writeAudio (folder.file ("in.wav"), { x }, 48000.0);

    ReportData data;
    data.inputName = "in.wav";
    data.outputName = "out.wav";
    juce::String error;
    ASSERT_TRUE (measureLevels (folder.file ("in.wav"), data.windowSeconds, data.inputDb, data.seconds, error)) << error;
    // 200 levels over 2.0 s is one level per 10 ms window, so index 5 lies near 0.05 s, inside the
    // opening vowel.
    EXPECT_EQ (data.inputDb.size(), 200u);
    EXPECT_DOUBLE_EQ (data.seconds, 2.0);
    // The first 0.1 s is the vowel: a level well above the floor, below full scale.
    EXPECT_GT (data.inputDb[5], -40.0f);
    EXPECT_LT (data.inputDb[5], 0.0f);

    data.outputDb = data.inputDb;
    data.events = { ess (0.15, 4.0f), ess (0.35, 6.0f) };
    ASSERT_TRUE (writeReport (data, folder.file ("report.png"), error)) << error;

    const auto image = juce::ImageFileFormat::loadFrom (folder.file ("report.png"));
    EXPECT_EQ (image.getWidth(), 1400);
    EXPECT_EQ (image.getHeight(), 780);
    // Only in.wav and report.png may remain, so writing the report leaves no other file behind.
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFiles, "*"), 2);
}
