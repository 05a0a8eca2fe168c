/*
 * Tests the batch renderer. planBatch turns input paths, folders and naming options into one
 * BatchItem per input, each holding its output file or a refusal, and it writes nothing to disk.
 * runBatch renders those items with a BatchSetup that supplies processors, per-file configuration,
 * progress callbacks and an optional cancel flag. Results come back in item order and feed
 * summaryCsv and summaryTable. Each rendered file is compared byte for byte with a render of the
 * same input alone, through applySettings and renderFile. This shows that parallel workers, reused
 * workers and interruption do not change what is written.
 */
#include "tools/render/Batch.h"
#include "tools/render/Settings.h"

#include "plugin/PluginProcessor.h"
#include "support/Signals.h"
#include "tools/AudioFiles.h"

#include <gtest/gtest.h>

#include <map>

using namespace sorvane;
using namespace sorvane::tools;
using namespace sorvane::tools::testing;

namespace
{
// Only inputs and the output folder are set. Every other field keeps its default, including the
// '-deessed' suffix that the events check below relies on.
RenderOptions batchOptions (const juce::StringArray& inputs, const juce::String& outDir)
{
    RenderOptions options;
    options.inputPaths = inputs;
    options.outDir = outDir;
    return options;
}

// Lists a folder's direct files and subfolders, sorted, so a leftover temporary file or folder
// also shows up in the comparisons.
juce::StringArray namesOf (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}
} // namespace

TEST (BatchPlan, FoldersGiveTheirAudioFilesAndEachOutputIsNamedOnce)
{
    TempFolder temp;
    // Empty files are enough, since planning is judged here only on names and paths.
    for (const char* name : { "in/b.flac", "in/a.wav", "in/c.AIFF", "in/d.txt", "in/.hidden.wav", "in/sub/e.wav",
                              "other/a.wav", "empty/notes.txt" })
    {
        temp.file (name).create();
    }

    struct Case
    {
        const char* inputs; // space-separated, relative to the temporary folder
        const char* outDir;
        const char* suffix;
        const char* format;
        const char* expected; // name -> output [! refusal], one per item, "|" between items
    };
    // The first case shows that a folder yields its audio files in name order, skipping the text
    // file, the hidden file and the subfolder. The suffix goes before the kept extension, and
    // c.AIFF keeps its case. A set format replaces the extension instead.
    const Case cases[] = {
        { "in", "out", "-deessed", "",
          "in/a.wav -> out/a-deessed.wav|in/b.flac -> out/b-deessed.flac|in/c.AIFF -> out/c-deessed.AIFF" },
        // A file named again, by another path, is rendered once.
        { "in/ in/a.wav in/../in/b.flac", "out", "-x", "flac",
          "in/a.wav -> out/a-x.flac|in/b.flac -> out/b-x.flac|in/c.AIFF -> out/c-x.flac" },
        // The outputs would replace the inputs.
        { "in/a.wav in/b.flac", "in", "", "",
          "in/a.wav -> in/a.wav ! it is an input file|in/b.flac -> in/b.flac ! it is an input file" },
        // Another input's output.
        { "in/a.wav other/a.wav", "out", "", "wav",
          "in/a.wav -> out/a.wav|other/a.wav -> out/a.wav ! 'in/a.wav' is rendered to it already" },
        // A name that does not exist stays, to fail in its turn; a folder without audio is reported.
        { "missing.wav empty", "out", "-d", "", "missing.wav -> out/missing-d.wav|empty -> ! no audio files in" },
    };
    for (const auto& c : cases)
    {
        auto options = batchOptions (juce::StringArray::fromTokens (c.inputs, " ", ""), c.outDir);
        options.suffix = c.suffix;
        options.format = c.format;
        std::vector<BatchItem> items;
        juce::String error;
        ASSERT_TRUE (planBatch (options, temp.dir, items, error)) << c.inputs << ": " << error;

        juce::StringArray got;
        for (const auto& item : items)
        {
            // A default File means no output was chosen, and it prints as nothing after the arrow.
            juce::String line = item.name + " -> " + (item.output != juce::File() ? item.output.getRelativePathFrom (temp.dir) : juce::String());
            if (item.refusal.isNotEmpty())
                line << " ! " << item.refusal;
            got.add (line);
        }
        const auto expected = juce::StringArray::fromTokens (c.expected, "|", "");
        ASSERT_EQ (got.size(), expected.size()) << c.inputs << ":\n"
                                                << got.joinIntoString ("\n");
        for (int i = 0; i < got.size(); ++i)
        {
            // The expected line is split at ' ! '. The part before must begin the actual line, a
            // refusal must appear exactly when one is expected, and its text must be contained. An
            // empty refusal is contained in anything.
            const auto want = expected[i].upToFirstOccurrenceOf (" ! ", false, false).trimEnd();
            const auto refusal = expected[i].fromFirstOccurrenceOf (" ! ", false, false);
            EXPECT_TRUE (got[i].startsWith (want)) << c.inputs << ": " << got[i] << " (want " << expected[i] << ")";
            EXPECT_EQ (got[i].contains (" ! "), refusal.isNotEmpty()) << c.inputs << ": " << got[i];
            EXPECT_TRUE (got[i].contains (refusal)) << c.inputs << ": " << got[i];
        }
    }

    // --events: next to each output.
    auto options = batchOptions ({ "in/a.wav" }, "out");
    options.eventsPerFile = true;
    std::vector<BatchItem> items;
    juce::String error;
    ASSERT_TRUE (planBatch (options, temp.dir, items, error));
    // With eventsPerFile, the events path is the output's name with '.events.csv' in place of the
    // audio extension.
    EXPECT_EQ (items[0].events, temp.file ("out/a-deessed.events.csv"));

    // Nothing at all to render is a mistake in the command.
    EXPECT_FALSE (planBatch (batchOptions ({ "empty" }, "out"), temp.dir, items, error));
    EXPECT_TRUE (error.startsWith ("no audio files to render in empty")) << error;
    EXPECT_FALSE (temp.file ("out").exists()) << "planning creates nothing";
}

namespace
{
/** Inputs of every shape the renderer keeps (rates, channels, 16 and 24 bits,
    WAV, FLAC and AIFF) and one cut short. */
struct BatchInputs
{
    TempFolder temp;
    // Four valid inputs; together with cut.wav, the 'in' folder plans five items.
    juce::StringArray good { "in/stereo-48k-24.wav", "in/mono-44k-16.flac", "in/mono-48k-16.wav", "in/stereo-96k-16.aiff" };

    BatchInputs()
    {
        const auto mono44 = test::vowelAndEsses (44100.0, 30000, 1.0f);
        const auto a = test::vowelAndEsses (48000.0, 40000, 0.9f), b = test::vowelAndEsses (48000.0, 40000, 0.7f);
        const auto hi = test::vowelAndEsses (96000.0, 50000, 0.8f);
        writeAudio (temp.file (good[0]), { a, b }, 48000.0, 24);
        writeAudio (temp.file (good[1]), { mono44 }, 44100.0, 16);
        writeAudio (temp.file (good[2]), { a }, 48000.0, 16);
        writeAudio (temp.file (good[3]), { hi, hi }, 96000.0, 16);
        // cut.wav is written whole, then rewritten with only its first third of bytes, so it reads
        // as a damaged file the batch must report.
        writeAudio (temp.file ("in/cut.wav"), { a }, 48000.0, 16);
        juce::MemoryBlock data;
        temp.file ("in/cut.wav").loadFileAsData (data);
        temp.file ("in/cut.wav").replaceWithData (data.getData(), data.getSize() / 3);
    }
};

RenderOptions withSettings (RenderOptions options)
{
    // Named parameter values given as text. The batch gets them through settingsFromOptions, and
    // the solo renders through applySettings with the same options.
    options.assignments = { { "amount", "120" }, { "style", "Split" }, { "range", "9" } };
    return options;
}

BatchSetup setupFor (const RenderOptions& options, int jobs)
{
    BatchSetup setup;
    setup.jobs = jobs;
    // A factory rather than a single processor, so runBatch can make processors as it needs them.
    setup.makeProcessor = [] { return std::make_unique<sorvane::plugin::SorvaneAudioProcessor>(); };
    // The per-file configuration step is built from the same options the solo renders use.
    setup.configure = settingsFromOptions (options);
    return setup;
}
} // namespace

TEST (Batch, RendersInParallelExactlyAsSingleRendersAndReportsTheDamagedFile)
{
    BatchInputs inputs;
    auto& temp = inputs.temp;
    const auto options = withSettings (batchOptions ({ "in" }, "out"));
    temp.file ("out").createDirectory();

    std::vector<BatchItem> items;
    juce::String error;
    ASSERT_TRUE (planBatch (options, temp.dir, items, error)) << error;
    ASSERT_EQ (items.size(), 5u);

    // Two workers. The callback checks that filesDone rises by exactly one per report, so no
    // report is lost or merged even when files finish close together.
    auto setup = setupFor (options, 2);
    std::vector<size_t> reported;
    setup.onFileDone = [&] (size_t index, const BatchFileResult&, const BatchProgress& progress) {
        reported.push_back (index);
        EXPECT_EQ (progress.filesDone, (int) reported.size());
    };
    const auto outcome = runBatch (items, setup);
    EXPECT_FALSE (outcome.interrupted);
    EXPECT_EQ (reported.size(), items.size());
    EXPECT_EQ (outcome.totals.filesDone, 5);
    // Five files done, one of them failed: the damaged file still counts as done.
    EXPECT_EQ (outcome.totals.filesFailed, 1);

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        const auto& result = outcome.results[i];
        // The damaged file fails with a message about its length and leaves no output behind.
        if (item.name == "in/cut.wav")
        {
            EXPECT_EQ (result.status, BatchFileResult::Status::failed);
            EXPECT_TRUE (result.message.contains ("it is cut short")) << result.message;
            EXPECT_FALSE (item.output.exists());
            continue;
        }
        ASSERT_EQ (result.status, BatchFileResult::Status::rendered) << item.name << ": " << result.message;
        // Each good file must contain esses and cut more than 1 dB at its deepest point, so the
        // byte comparison below is made on processed audio.
        EXPECT_GT (result.esses, 0) << item.name;
        EXPECT_GT (result.deepestCutDb, 1.0f) << item.name;

        // Alone, with a fresh processor and the same settings: the same bytes.
        sorvane::plugin::SorvaneAudioProcessor alone;
        LearnOutcome learned;
        ASSERT_TRUE (applySettings (options, alone, &alone, item.input, learned, error)) << error;
        RenderJob job { item.input, temp.file ("alone" + item.output.getFileExtension()), 512, false, {} };
        EventCollector collector (alone.getEventTelemetry());
        const auto report = renderFile (alone, job, &collector);
        ASSERT_TRUE (report.ok()) << report.error;
        // The batch's ess count must equal the number of events the collector saw during the solo
        // render.
        EXPECT_EQ (result.esses, (int) collector.events().size()) << item.name;
        juce::MemoryBlock batchBytes, aloneBytes;
        item.output.loadFileAsData (batchBytes);
        job.output.loadFileAsData (aloneBytes);
        // A size floor guards against two empty files comparing equal.
        EXPECT_GT (batchBytes.getSize(), 1000u) << item.name;
        EXPECT_TRUE (batchBytes == aloneBytes) << item.name << " differs from its render alone";
    }

    // Outputs only: no temporary file left.
    EXPECT_EQ (namesOf (temp.file ("out")),
               juce::StringArray ({ "mono-44k-16-deessed.flac", "mono-48k-16-deessed.wav", "stereo-48k-24-deessed.wav", "stereo-96k-16-deessed.aiff" }));

    // Header plus one row per item: five items give six lines.
    const auto csv = juce::StringArray::fromLines (summaryCsv (items, outcome.results).trimEnd());
    ASSERT_EQ (csv.size(), 6);
    EXPECT_EQ (csv[0], "file,output,duration_s,esses,deepest_cut_db,result,message");
    for (int row = 1; row < csv.size(); ++row)
        EXPECT_TRUE (csv[row].startsWith ("in/")) << csv[row];
    // The failed row keeps its planned output path, leaves duration, esses and deepest cut empty,
    // and quotes a message that begins 'cannot render'.
    EXPECT_TRUE (csv.joinIntoString ("\n").contains ("in/cut.wav," + items[0].output.getParentDirectory().getChildFile ("cut-deessed.wav").getFullPathName()
                                                     + ",,,,failed,\"cannot render"));
    EXPECT_TRUE (summaryTable (items, outcome.results).contains ("failed: cannot render"));
}

TEST (Batch, WhatOneFileLearnsDoesNotReachTheNext)
{
    // One worker: the first file (the larger) learns, the second is too short
    // to learn from (--learn-optional renders it with the settings as they
    // are: the defaults, as alone), so nothing of the first may stay.
    TempFolder temp;
    writeAudio (temp.file ("in/a.wav"), { test::vowelAndEsses (48000.0, 144000, 1.0f) }, 48000.0, 24);
    writeAudio (temp.file ("in/b.wav"), { test::vowelAndEsses (48000.0, 72000, 0.8f) }, 48000.0, 24);
    auto options = batchOptions ({ "in" }, "out");
    options.learn = options.learnOptional = true;
    temp.file ("out").createDirectory();
    std::vector<BatchItem> items;
    juce::String error;
    ASSERT_TRUE (planBatch (options, temp.dir, items, error)) << error;

    // With one worker, both files pass through the same worker, one after the other.
    const auto outcome = runBatch (items, setupFor (options, 1));
    ASSERT_EQ (outcome.results[0].status, BatchFileResult::Status::rendered) << outcome.results[0].message;
    ASSERT_EQ (outcome.results[1].status, BatchFileResult::Status::rendered) << outcome.results[1].message;
    // The first file's message reports what it learned. The second says it fell back to the
    // settings as they are.
    EXPECT_TRUE (outcome.results[0].message.startsWith ("learned: ")) << outcome.results[0].message;
    EXPECT_TRUE (outcome.results[1].message.contains ("rendering with the settings as they are")) << outcome.results[1].message;

    sorvane::plugin::SorvaneAudioProcessor alone;
    LearnOutcome learned;
    // With the same learn options, applySettings on the short file alone also falls back, which
    // gives the reference bytes.
    ASSERT_TRUE (applySettings (options, alone, &alone, items[1].input, learned, error)) << error;
    RenderJob job { items[1].input, temp.file ("alone.wav"), 512, false, {} };
    ASSERT_TRUE (renderFile (alone, job).ok());
    juce::MemoryBlock batchBytes, aloneBytes;
    items[1].output.loadFileAsData (batchBytes);
    job.output.loadFileAsData (aloneBytes);
    EXPECT_TRUE (batchBytes == aloneBytes) << "the second file was rendered with what the first one learned";
}

TEST (Batch, AnInterruptedBatchLeavesOnlyCompleteOutputs)
{
    BatchInputs inputs;
    auto& temp = inputs.temp;
    const auto options = batchOptions (inputs.good, "out");
    temp.file ("out").createDirectory();
    std::vector<BatchItem> items;
    juce::String error;
    ASSERT_TRUE (planBatch (options, temp.dir, items, error)) << error;

    // Interrupted as the second file is about to start: it stops at its first
    // block, and the rest never start.
    std::atomic<bool> cancel { false };
    // One worker, so files are configured in order and the second configure call belongs to the
    // second file.
    auto setup = setupFor (options, 1);
    setup.cancel = &cancel;
    int configured = 0;
    // Replaces the options-based configure. It only counts calls, raises the cancel flag on the
    // second call and always reports success.
    setup.configure = [&] (sorvane::plugin::SorvaneAudioProcessor&, const BatchItem&, juce::String&, juce::String&) {
        if (++configured == 2)
            cancel.store (true);
        return true;
    };
    const auto outcome = runBatch (items, setup);

    EXPECT_TRUE (outcome.interrupted);
    std::map<BatchFileResult::Status, int> count;
    juce::StringArray complete;
    for (size_t i = 0; i < items.size(); ++i)
    {
        ++count[outcome.results[i].status];
        if (outcome.results[i].status == BatchFileResult::Status::rendered)
            complete.add (items[i].output.getFileName());
    }
    // The first file is complete, the second is stopped inside its render, and the other two never
    // start.
    EXPECT_EQ (count[BatchFileResult::Status::rendered], 1);
    EXPECT_EQ (count[BatchFileResult::Status::interrupted], 1);
    EXPECT_EQ (count[BatchFileResult::Status::notRendered], (int) items.size() - 2);
    // The output folder holds exactly the complete outputs: the interrupted file leaves neither a
    // partial nor a temporary file.
    EXPECT_EQ (namesOf (temp.file ("out")), complete);
    EXPECT_TRUE (summaryCsv (items, outcome.results).contains (",interrupted,"));
}
