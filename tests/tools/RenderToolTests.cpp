/*
 * Exercises the command-line renderer from option parsing to written files. A table of command
 * lines checks which options fit the single-file form, the batch form and the built-in processor.
 * Parameter assignments are resolved from text in each parameter's own units with point decimals.
 * renderFile is driven with a fresh processor on files written into a temporary folder, and the
 * output is read back to compare rate, length and samples. An EventCollector on the processor's
 * telemetry gathers esses for counting and CSV output, and the DamagedInputs fixture prepares cut,
 * empty, foreign and linked files for the refusal and acceptance checks.
 */
#include "tools/render/ParameterAssignment.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/Renderer.h"

#include "plugin/PluginProcessor.h"
#include "support/NumericLocale.h"
#include "support/Signals.h"
#include "tools/AudioFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace sorvane;
using namespace sorvane::tools;
using namespace sorvane::tools::testing;

namespace
{

/** Keeps the first `bytes` bytes of the file, as a copy cut short does. */
void truncate (const juce::File& file, size_t bytes)
{
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    // The cut must remove at least one byte, or the file would not be damaged at all.
    ASSERT_LT (bytes, data.getSize());
    ASSERT_TRUE (file.replaceWithData (data.getData(), bytes));
}

// Reads a whole file with the basic formats. On an unreadable file it returns an empty buffer and
// leaves rate as the caller set it, so callers start it at 0.
juce::AudioBuffer<float> readAudio (const juce::File& file, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> buffer;
    if (reader == nullptr)
        return buffer;
    rate = reader->sampleRate;
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return buffer;
}

void setParameter (sorvane::plugin::SorvaneAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameterState().getParameter (id);
    // The value is in the parameter's own units and is mapped to 0..1 through its range, so a mode
    // is given as its choice index. The id must name an existing parameter.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

TEST (RenderOptions, CommandLines)
{
    struct Case
    {
        const char* line;
        bool ok;
        const char* errorStart;
    };
    // Each line is split at spaces with no quoting, so an empty argument cannot be written here.
    // Accepted lines use an empty errorStart, which every error string starts with, so only
    // refusals have their wording checked.
    const Case cases[] = {
        { "in.wav out.wav", true, "" },
        { "in.wav out.wav --set amount=80 --set style=Split --events e.csv --block 64", true, "" },
        { "in.wav out.wav --plugin LV2:http://calf.sourceforge.net/plugins/Deesser --lv2-path /x", true, "" },
        { "--list-params", true, "" },
        { "in.wav", false, "needs an input and an output" },
        { "a.wav b.wav c.wav", false, "too many file names" },
        { "in.wav out.wav --set amount", false, "--set takes id=value" },
        { "in.wav out.wav --set", false, "--set needs a value" },
        { "in.wav out.wav --plugin AU:thing", false, "--plugin takes VST3:PATH or LV2:URI" },
        { "in.wav out.wav --block 0", false, "--block takes a size" },
        { "in.wav out.wav --frobnicate", false, "unknown option" },
        { "in.wav out.wav --plugin VST3:x.vst3 --events e.csv", false, "--events needs the built-in processor" },
        { "in.wav out.wav --plugin VST3:x.vst3 --preset-file p.tlpreset", false, "--preset-file needs the built-in processor" },
        { "--preset Rock --save-preset x.tlpreset Mine", true, "" },
        { "--save-preset x.tlpreset", false, "--save-preset needs a file and a preset name" },
        { "in.wav out.wav --preset", false, "--preset needs a value" },
        { "in.wav out.wav --accept-short --dither none", true, "" },
        { "in.wav out.wav --dither rectangular", false, "--dither takes tpdf or none" },
        { "a.wav b.wav c.wav --out-dir out --jobs 2 --suffix _x --format flac --summary s.csv --events", true, "" },
        { "folder --out-dir out --suffix", false, "--suffix needs a value" },
        { "a.wav --out-dir out --events e.csv", false, "--events takes no file name with --out-dir" },
        { "--out-dir out", false, "--out-dir needs at least one input" },
        { "a.wav --out-dir out --jobs 0", false, "--jobs takes a number of files from 1 to 256" },
        { "a.wav --out-dir out --format mp3", false, "--format takes wav, flac, aiff or ogg" },
        { "a.wav --out-dir out --suffix a/b", false, "--suffix is added to a file name" },
        { "a.wav --out-dir out --plugin VST3:x.vst3", false, "--plugin renders one file at a time" },
        { "in.wav out.wav --jobs 2", false, "--jobs belongs to the form that renders many files" },
        { "in.wav out.wav --suffix -x", false, "--suffix belongs to the form that renders many files" },
        { "in.wav out.wav --summary s.csv", false, "--summary belongs to the form that renders many files" },
        { "--list-params --out-dir out", false, "--list-params takes no files" },
        { "a.wav b.wav --out-dir out --learn-optional", true, "" },
        { "a.wav --out-dir out --report r.png", false, "--report draws one render; it cannot be used with --out-dir" },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        const auto options = parseRenderOptions (juce::StringArray::fromTokens (c.line, " ", ""), error);
        EXPECT_EQ (options.has_value(), c.ok) << c.line << ": " << error;
        EXPECT_TRUE (error.startsWith (c.errorStart)) << c.line << ": " << error;
    }

    juce::String error;
    // Assignments keep their command-line order, so style is the second. With no --dither given,
    // the default is triangular.
    const auto full = parseRenderOptions (juce::StringArray::fromTokens ("i.wav o.flac --set amount=80 --set style=Split", " ", ""), error);
    ASSERT_TRUE (full.has_value());
    EXPECT_EQ (full->inputPath, "i.wav");
    EXPECT_EQ (full->outputPath, "o.flac");
    ASSERT_EQ (full->assignments.size(), 2u);
    EXPECT_EQ (full->assignments[1].first, "style");
    EXPECT_EQ (full->assignments[1].second, "Split");
    EXPECT_EQ (full->dither, Dither::triangular);
    EXPECT_FALSE (full->isBatch());

    // An empty suffix is allowed (same names in another folder); --events takes no file here.
    const auto batch = parseRenderOptions ({ "a.wav", "dir", "--out-dir", "o", "--suffix", "", "--events", "--dither", "none" }, error);
    ASSERT_TRUE (batch.has_value()) << error;
    EXPECT_TRUE (batch->isBatch());
    EXPECT_EQ (batch->inputPaths, juce::StringArray ({ "a.wav", "dir" }));
    EXPECT_EQ (batch->suffix, "");
    EXPECT_TRUE (batch->eventsPerFile);
    EXPECT_EQ (batch->dither, Dither::none);
    EXPECT_EQ (batch->jobs, 0); // one per core
}

TEST (RenderParameters, ValuesInTheirOwnUnits)
{
    sorvane::plugin::SorvaneAudioProcessor processor;
    struct Case
    {
        const char* key;
        const char* text;
        float expectedPlain;
        const char* errorStart;
    };
    // Choices take their name in any letter case or their index, so Split, surgical and 0 give 1,
    // 2 and 0, while 3 lies past the three choices. Switches take on or off, and a key may be a
    // display name.
    const Case cases[] = {
        { "amount", "80", 80.0f, nullptr },
        { "output", "-3 dB", -3.0f, nullptr },
        { "bandLo", "5200Hz", 5200.0f, nullptr },
        { "style", "Split", 1.0f, nullptr },
        { "style", "surgical", 2.0f, nullptr },
        { "style", "0", 0.0f, nullptr },
        { "latencyMode", "Live", 1.0f, nullptr },
        { "stereoMode", "Mid Focus", 1.0f, nullptr },
        { "bypass", "on", 1.0f, nullptr },
        { "Band High", "12000", 12000.0f, nullptr }, // a display name finds it too
        { "amount", "200", 0.0f, "value 200 for 'amount' is outside 0 to 150 %" },
        { "amount", "lots", 0.0f, "value 'lots' for 'amount' is not a number" },
        { "amount", "nan", 0.0f, "value 'nan' for 'amount' is not a number" },
        { "style", "Fancy", 0.0f, "value 'Fancy' for 'style' is not one of: Smooth, Split, Surgical" },
        { "style", "3", 0.0f, "value '3' for 'style' is not one of" },
        { "bypass", "maybe", 0.0f, "value 'maybe' for 'bypass' must be on or off" },
        { "warmth", "1", 0.0f, "unknown parameter 'warmth' (known: amount, range, bandLo" },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        const auto resolved = resolveAssignment (processor, c.key, c.text, error);
        if (c.errorStart == nullptr)
        {
            ASSERT_TRUE (resolved.has_value()) << c.key << "=" << c.text << ": " << error;
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (resolved->parameter);
            // Mapping the normalised value back through the range shows the text landed on the
            // intended plain value, within 1e-3, and not merely on some valid one.
            EXPECT_NEAR (ranged->convertFrom0to1 (resolved->normalisedValue), c.expectedPlain, 1e-3f) << c.key << "=" << c.text;
        }
        else
        {
            EXPECT_FALSE (resolved.has_value()) << c.key << "=" << c.text;
            EXPECT_TRUE (error.startsWith (c.errorStart)) << c.key << "=" << c.text << ": " << error;
        }
    }
}

TEST (RenderParameters, ReadsPointDecimalsInACommaDecimalLocale)
{
    test::ScopedCommaDecimalLocale comma;
    // Without a comma-decimal locale installed the check would prove nothing, so it is skipped.
    if (! comma.isActive())
        GTEST_SKIP() << test::ScopedCommaDecimalLocale::skipMessage;

    sorvane::plugin::SorvaneAudioProcessor processor;
    juce::String error;
    const auto resolved = resolveAssignment (processor, "output", "-1.5 dB", error);
    ASSERT_TRUE (resolved.has_value()) << comma.name() << ": " << error;
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (resolved->parameter);
    EXPECT_NEAR (ranged->convertFrom0to1 (resolved->normalisedValue), -1.5f, 1e-3f) << comma.name();
    // The point is read as a decimal point whatever the locale, and a comma is refused rather than
    // taken for one.
    EXPECT_FALSE (resolveAssignment (processor, "output", "-1,5", error).has_value()) << "a comma is not a decimal point here";
}

TEST (RenderFile, KeepsFormatAndLinesUpWithTheInput)
{
    struct Case
    {
        double rate;
        int channels;
        int latencyMode;
        int blockSize;
    };
    // Three setups: 48 kHz stereo Precise in blocks of 512, 44.1 kHz mono in blocks of 17 that do
    // not divide the 22050-sample input, and 96 kHz stereo Live in blocks of 4096.
    for (const Case c : { Case { 48000, 2, 0, 512 }, Case { 44100, 1, 0, 17 }, Case { 96000, 2, 1, 4096 } })
    {
        TempFolder temp;
        std::vector<std::vector<float>> input;
        for (int ch = 0; ch < c.channels; ++ch)
            input.push_back (test::bandNoise (c.rate, 200, 15000, 0.3f, (int) c.rate / 2, (uint64_t) (7 + ch)));
        writeAudio (temp.file ("in.wav"), input, c.rate);

        // Range 0: nothing is cut, so the output is the input, exactly aligned
        // (Precise) or through the crossover's all-pass (Live).
        sorvane::plugin::SorvaneAudioProcessor processor;
        setParameter (processor, "range", 0.0f);
        setParameter (processor, "latencyMode", (float) c.latencyMode);
        setParameter (processor, "style", 0.0f); // Live runs the shelf: unity at 0 dB
        RenderJob job { temp.file ("in.wav"), temp.file ("out.wav"), c.blockSize, false, {} };
        const auto report = renderFile (processor, job);
        ASSERT_TRUE (report.ok()) << report.error;
        // Precise reports 191 samples of latency and Live none. In both modes the comparison below
        // needs output sample n to match input sample n, so any reported delay must be removed
        // from the written file.
        EXPECT_EQ (report.latencySamples, c.latencyMode == 0 ? 191 : 0);

        double rate = 0;
        const auto out = readAudio (temp.file ("out.wav"), rate);
        EXPECT_EQ (rate, c.rate);
        ASSERT_EQ (out.getNumChannels(), c.channels);
        // Same length as the input: the latency is neither added at the start nor cut from the
        // end.
        ASSERT_EQ (out.getNumSamples(), (int) input[0].size());
        for (int ch = 0; ch < c.channels; ++ch)
            for (int n = 0; n < out.getNumSamples(); ++n)
                ASSERT_NEAR (out.getSample (ch, n), input[(size_t) ch][(size_t) n], 1e-4f) << c.rate << " Hz, channel " << ch << ", sample " << n;
    }
}

TEST (RenderFile, ListsEveryEssIncludingThoseHeldWhenTheInputEnds)
{
    // Esses start every 0.2 s from 0.1 s, 0.1 s long. The detector publishes
    // an ess only when the next one ends, so at the end of the input it still
    // holds the last finished one (pending) and perhaps one still sounding.
    struct Case
    {
        int samples;
        size_t expected;
        const char* why;
    };
    // At 48 kHz, ess k (counting from 0) runs from 0.1 + 0.2k s for 0.1 s. 96000 samples end at
    // 2.0 s, inside the tenth ess (1.9 to 2.0 s), and 91200 end at 1.9 s, after the ninth (1.7 to
    // 1.8 s). 81696 samples end at 1.702 s, leaving the ninth ess only 96 samples.
    const Case cases[] = {
        { 96000, 10, "ends inside the tenth ess: the ninth is pending, the tenth running" },
        { 91200, 9, "ends in a vowel after the ninth ess: only a pending one" },
        { 81696, 8, "the ninth ess is a 2 ms burst, still running at the end: it ends in the silence as a click and is dropped" },
    };
    for (const auto& c : cases)
    {
        TempFolder temp;
        writeAudio (temp.file ("in.wav"), { test::vowelAndEsses (48000.0, c.samples, 1.0f) }, 48000.0, 24);
        sorvane::plugin::SorvaneAudioProcessor processor;
        EventCollector collector (processor.getEventTelemetry());
        RenderJob job { temp.file ("in.wav"), temp.file ("out.wav"), 1024, false, {} };
        const auto report = renderFile (processor, job, &collector);
        ASSERT_TRUE (report.ok()) << report.error;
        EXPECT_EQ (report.samples, c.samples) << "silence fed past the end never reaches the output";

        ASSERT_EQ (collector.events().size(), c.expected) << c.why;
        // No ess was lost between the telemetry and the collector.
        EXPECT_EQ (collector.missed(), 0u);
        for (size_t i = 0; i < collector.events().size(); ++i)
        {
            const auto& e = collector.events()[i];
            // Every start, including those released only when the input ends, must fall on the 0.2
            // s grid within 10 ms.
            EXPECT_NEAR (e.startTime, 0.1 + 0.2 * (double) i, 0.01) << c.why << ", ess " << i;
            EXPECT_GT (e.endTime, e.startTime + 0.05) << c.why << ", ess " << i;
            EXPECT_GT (e.peakDepthDb, 0.5f) << c.why << ", ess " << i;
        }
    }
}

TEST (RenderFile, WritesTheEssesAsCsv)
{
    TempFolder temp;
    writeAudio (temp.file ("in.wav"), { test::vowelAndEsses (48000.0, 48000, 1.0f) }, 48000.0, 24);
    sorvane::plugin::SorvaneAudioProcessor processor;
    EventCollector collector (processor.getEventTelemetry());
    RenderJob job { temp.file ("in.wav"), temp.file ("out.wav"), 1024, false, {} };
    ASSERT_TRUE (renderFile (processor, job, &collector).ok());

    // trimEnd drops the final line feed, so the lines are the header plus one row for each ess.
    const auto csv = juce::StringArray::fromLines (collector.toCsv().trimEnd());
    ASSERT_EQ (csv.size(), 1 + (int) collector.events().size());
    // The columns files written before rely on, then what the ride commanded.
    EXPECT_EQ (csv[0], "start_s,end_s,active_s,peak_confidence,peak_depth_db,centroid_mean_hz,centroid_spread_hz,transient,"
                       "commanded_depth_db");
    const auto first = juce::StringArray::fromTokens (csv[1], ",", "");
    ASSERT_EQ (first.size(), 9);
    EXPECT_TRUE (csv[1].startsWith ("0.1"));
    // The ninth field is the commanded depth, written with two decimals.
    EXPECT_EQ (first[8], juce::String (collector.events()[0].peakCommandedDb, 2));
    EXPECT_GT (collector.events()[0].peakCommandedDb, 0.5f);

    // An ess the ride cut less than the detector wished: the wish stays in
    // its column, the new column and the batch summary's deepest cut say what
    // was done.
    engine::EssEvent held;
    held.startTime = 1.0;
    held.endTime = 1.1;
    held.peakDepthDb = 6.0f;
    held.peakCommandedDb = 3.25f;
    EventCollector heldBack (processor.getEventTelemetry());
    // addHeld takes an event directly, without a render, so the row can be checked against known
    // values. Column 4 keeps the 6.00 dB wish, while column 8 and deepestCutDb give the 3.25 dB
    // actually cut.
    heldBack.addHeld (held);
    const auto row = juce::StringArray::fromTokens (juce::StringArray::fromLines (heldBack.toCsv().trimEnd())[1], ",", "");
    EXPECT_EQ (row[4], "6.00");
    EXPECT_EQ (row[8], "3.25");
    EXPECT_EQ (heldBack.deepestCutDb(), 3.25f);

    // Written with plain line feeds, whole or not at all.
    juce::String error;
    ASSERT_TRUE (writeTextFile (temp.file ("events.csv"), collector.toCsv(), error)) << error;
    EXPECT_FALSE (temp.file ("events.csv").loadFileAsString().containsChar ('\r'));
    // A file in a folder that does not exist is refused; the folder is not created for it.
    EXPECT_FALSE (writeTextFile (temp.file ("missing/events.csv"), "x", error));
    EXPECT_TRUE (error.contains ("the folder does not exist")) << error;
}

/** Damaged and odd inputs, and outputs that must not be written, each next
    to a good mono 16-bit WAV of 4800 samples (0.1 s). */
struct DamagedInputs
{
    TempFolder temp;
    // 4800 samples of band noise with seed 3 fill the 0.1 s files.
    std::vector<float> tone = test::bandNoise (48000.0, 300.0, 9000.0, 0.3f, 4800, 3);

    DamagedInputs()
    {
        writeAudio (temp.file ("good.wav"), { tone }, 48000.0, 16);
        // The header length is the file size less the 9600 data bytes. Keeping the header plus
        // 1000 bytes leaves 500 samples, and keeping only the header leaves none.
        const auto header = (size_t) temp.file ("good.wav").getSize() - 2 * tone.size(); // then 2 bytes a sample
        writeAudio (temp.file ("cut.wav"), { tone }, 48000.0, 16);
        truncate (temp.file ("cut.wav"), header + 1000);
        writeAudio (temp.file ("header-only.wav"), { tone }, 48000.0, 16);
        truncate (temp.file ("header-only.wav"), header);
        writeAudio (temp.file ("cut.aiff"), { tone }, 48000.0, 16);
        // Dropping the last 2000 bytes of the AIFF loses 1000 samples, leaving the 3800 that the
        // messages report.
        truncate (temp.file ("cut.aiff"), (size_t) temp.file ("cut.aiff").getSize() - 2000);
        const auto longer = test::bandNoise (48000.0, 300.0, 9000.0, 0.3f, 48000, 4); // 4096-sample frames: keep some whole
        writeAudio (temp.file ("cut.flac"), { longer, longer }, 48000.0, 16);
        // Halving the stereo FLAC keeps some frames whole, so what decodes lies somewhere inside
        // its 48000 samples.
        truncate (temp.file ("cut.flac"), (size_t) temp.file ("cut.flac").getSize() / 2);
        temp.file ("empty.wav").create();
        temp.file ("notes.wav").replaceWithText ("this is not audio");
        // Six copies of the tone make a six-channel file.
        writeAudio (temp.file ("surround.wav"), std::vector<std::vector<float>> (6, tone), 48000.0);
        temp.file ("a-file").replaceWithText ("not a folder");
        // A symbolic link and a POSIX hard link both lead to good.wav, so output checks must
        // compare the files themselves, not their names.
        temp.file ("good.wav").createSymbolicLink (temp.file ("link-to-good.wav"), true);
        link (temp.file ("good.wav").getFullPathName().toRawUTF8(), temp.file ("hard-link-to-good.wav").getFullPathName().toRawUTF8());
    }
};

TEST (RenderFile, DamagedInputsAndBadOutputsAreRefusedWithoutWritingAnything)
{
    DamagedInputs inputs;
    auto& temp = inputs.temp;
    // good.wav's contents and the folder's entry count are taken before any render, to show later
    // that nothing was written or left behind.
    const auto before = temp.file ("good.wav").loadFileAsString();
    const int filesBefore = temp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");

    struct Case
    {
        const char* input;
        juce::File output;
        const char* errorContains;
    };
    // Each refusal names its cause. The outputs cover a missing folder, a path through a plain
    // file and a wrong extension. They also cover the input itself, reached by name, by symbolic
    // link, by hard link, and by a path using .. through a folder that does not exist.
    const Case cases[] = {
        { "cut.wav", temp.file ("out.wav"), "it is cut short, holding 0.010 s (500 samples) of the 0.100 s (4800 samples) its header promises" },
        { "header-only.wav", temp.file ("out.wav"), "holding 0.000 s (0 samples) of the 0.100 s (4800 samples)" },
        { "cut.aiff", temp.file ("out.wav"), "holding 0.079 s (3800 samples) of the 0.100 s (4800 samples)" },
        { "cut.flac", temp.file ("out.wav"), "it is cut short, holding" },
        { "empty.wav", temp.file ("out.wav"), "the file is empty" },
        { "notes.wav", temp.file ("out.wav"), "not an audio file" },
        { "surround.wav", temp.file ("out.wav"), "it has 6 channels; only mono and stereo" },
        { "missing.wav", temp.file ("out.wav"), "no such file" },
        { "good.wav", temp.file ("no-such-folder/out.wav"), "the folder does not exist" },
        { "good.wav", temp.file ("a-file/out.wav"), "a-file' is a file, not a folder" }, // unwritable even for root
        { "good.wav", temp.file ("out.txt"), "use a .wav, .flac, .aiff or .ogg name" },
        { "good.wav", temp.file ("good.wav"), "it is the input file (originals are never overwritten)" },
        { "good.wav", temp.file ("link-to-good.wav"), "it is the input file" },
        { "good.wav", temp.file ("hard-link-to-good.wav"), "it is the input file" },
        { "link-to-good.wav", temp.file ("sub/../good.wav"), "it is the input file" },
    };
    for (const auto& c : cases)
    {
        sorvane::plugin::SorvaneAudioProcessor processor;
        RenderJob job { temp.file (c.input), c.output, 512, false, {} };
        const auto report = renderFile (processor, job);
        EXPECT_FALSE (report.ok()) << c.input;
        EXPECT_TRUE (report.error.contains (c.errorContains)) << c.input << ": " << report.error;
        EXPECT_FALSE (report.error.containsAnyOf ("\r\n")) << "one line";
        // Outputs named after good.wav already exist as the input or its links, so only the others
        // are checked for absence.
        if (! c.output.getFileName().contains ("good"))
        {
            EXPECT_FALSE (c.output.exists()) << c.input;
        }
    }

    // The original is intact, and nothing was added: no output, no temporary file.
    EXPECT_EQ (temp.file ("good.wav").loadFileAsString(), before);
    // The same entry count shows that no output and no temporary file survived any refusal.
    EXPECT_EQ (temp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), filesBefore);
}

TEST (RenderFile, ACutShortInputRendersWhatItHoldsWhenAccepted)
{
    DamagedInputs inputs;
    struct Case
    {
        const char* input;
        juce::int64 promised, held;
    };
    // promised is the header's sample count and held what each file actually decodes to, as in the
    // refusal messages. -1 marks the FLAC, whose count is checked only within bounds.
    const Case cases[] = {
        { "cut.wav", 4800, 500 },
        { "header-only.wav", 4800, 0 },
        { "cut.aiff", 4800, 3800 },
        { "cut.flac", 48000, -1 }, // whole frames only: somewhere between
    };
    for (const auto& c : cases)
    {
        sorvane::plugin::SorvaneAudioProcessor processor;
        RenderJob job { inputs.temp.file (c.input), inputs.temp.file ("out.wav"), 512, false, {} };
        // With acceptShort set, the files refused above render instead, with a note saying so.
        job.acceptShort = true;
        const auto report = renderFile (processor, job);
        ASSERT_TRUE (report.ok()) << c.input << ": " << report.error;
        EXPECT_EQ (report.promisedSamples, c.promised) << c.input;
        if (c.held >= 0)
        {
            EXPECT_EQ (report.samples, c.held) << c.input;
        }
        else
        {
            // The FLAC must yield more than its first frames and well under the 48000 it promises.
            EXPECT_GT (report.samples, 8000) << c.input;
            EXPECT_LT (report.samples, 40000) << c.input;
        }
        EXPECT_TRUE (report.note.contains ("is cut short: rendered the")) << c.input << ": " << report.note;

        double rate = 0;
        // The output holds exactly the samples rendered, with no silence added to reach the
        // promised length.
        EXPECT_EQ (readAudio (inputs.temp.file ("out.wav"), rate).getNumSamples(), (int) report.samples) << "no padding";
    }

    // A whole file says nothing of the kind.
    sorvane::plugin::SorvaneAudioProcessor processor;
    RenderJob job { inputs.temp.file ("good.wav"), inputs.temp.file ("out.wav"), 512, false, {} };
    const auto report = renderFile (processor, job);
    ASSERT_TRUE (report.ok()) << report.error;
    EXPECT_EQ (report.samples, 4800);
    EXPECT_TRUE (report.note.isEmpty()) << report.note;
}

TEST (RenderFile, AnExistingOutputIsReplacedOnlyByACompleteRender)
{
    TempFolder temp;
    temp.file ("out.wav").replaceWithText ("previous render");
    // The file starts like a WAV but holds nothing valid, so it passes for audio by its name and
    // start but cannot be rendered.
    temp.file ("broken.wav").replaceWithText ("RIFF....WAVEfmt garbage");
    sorvane::plugin::SorvaneAudioProcessor processor;
    RenderJob job { temp.file ("broken.wav"), temp.file ("out.wav"), 512, false, {} };
    EXPECT_FALSE (renderFile (processor, job).ok());
    // The failed render leaves the earlier output exactly as it was.
    EXPECT_EQ (temp.file ("out.wav").loadFileAsString(), "previous render");
}
