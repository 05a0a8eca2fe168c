#include "tools/render/ParameterAssignment.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/Renderer.h"

#include "plugin/PluginProcessor.h"
#include "support/NumericLocale.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::tools;

namespace
{
struct TempFolder
{
    juce::File dir = juce::File::createTempFile ("sorvane-render-test");
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }
};

void writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate, int bits = 32)
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned) channels.size(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    std::vector<const float*> pointers;
    for (auto& c : channels)
        pointers.push_back (c.data());
    writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels[0].size());
}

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


void setParameter (SorvaneAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

TEST (RenderOptions, CommandLines)
{
    struct Case { const char* line; bool ok; const char* errorStart; };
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
    };
    for (const auto& c : cases)
    {
        juce::String error;
        const auto options = parseRenderOptions (juce::StringArray::fromTokens (c.line, " ", ""), error);
        EXPECT_EQ (options.has_value(), c.ok) << c.line << ": " << error;
        EXPECT_TRUE (error.startsWith (c.errorStart)) << c.line << ": " << error;
    }

    juce::String error;
    const auto full = parseRenderOptions (juce::StringArray::fromTokens ("i.wav o.flac --set amount=80 --set style=Split", " ", ""), error);
    ASSERT_TRUE (full.has_value());
    EXPECT_EQ (full->inputPath, "i.wav");
    EXPECT_EQ (full->outputPath, "o.flac");
    ASSERT_EQ (full->assignments.size(), 2u);
    EXPECT_EQ (full->assignments[1].first, "style");
    EXPECT_EQ (full->assignments[1].second, "Split");
}

TEST (RenderParameters, ValuesInTheirOwnUnits)
{
    SorvaneAudioProcessor processor;
    struct Case { const char* key; const char* text; float expectedPlain; const char* errorStart; };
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
        { "Band High", "12000", 12000.0f, nullptr },  // a display name finds it too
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
    if (! comma.isActive())
        GTEST_SKIP() << test::ScopedCommaDecimalLocale::skipMessage;

    SorvaneAudioProcessor processor;
    juce::String error;
    const auto resolved = resolveAssignment (processor, "output", "-1.5 dB", error);
    ASSERT_TRUE (resolved.has_value()) << comma.name() << ": " << error;
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (resolved->parameter);
    EXPECT_NEAR (ranged->convertFrom0to1 (resolved->normalisedValue), -1.5f, 1e-3f) << comma.name();
    EXPECT_FALSE (resolveAssignment (processor, "output", "-1,5", error).has_value()) << "a comma is not a decimal point here";
}

TEST (RenderFile, KeepsFormatAndLinesUpWithTheInput)
{
    struct Case { double rate; int channels; int latencyMode; int blockSize; };
    for (const Case c : { Case { 48000, 2, 0, 512 }, Case { 44100, 1, 0, 17 }, Case { 96000, 2, 1, 4096 } })
    {
        TempFolder temp;
        std::vector<std::vector<float>> input;
        for (int ch = 0; ch < c.channels; ++ch)
            input.push_back (test::bandNoise (c.rate, 200, 15000, 0.3f, (int) c.rate / 2, (uint64_t) (7 + ch)));
        writeWav (temp.file ("in.wav"), input, c.rate);

        // Range 0: nothing is cut, so the output is the input, exactly aligned
        // (Precise) or through the crossover's all-pass (Live).
        SorvaneAudioProcessor processor;
        setParameter (processor, "range", 0.0f);
        setParameter (processor, "latencyMode", (float) c.latencyMode);
        setParameter (processor, "style", 0.0f);  // Live runs the shelf: unity at 0 dB
        RenderJob job { temp.file ("in.wav"), temp.file ("out.wav"), c.blockSize, false, {} };
        const auto report = renderFile (processor, job);
        ASSERT_TRUE (report.ok()) << report.error;
        EXPECT_EQ (report.latencySamples, c.latencyMode == 0 ? 191 : 0);

        double rate = 0;
        const auto out = readAudio (temp.file ("out.wav"), rate);
        EXPECT_EQ (rate, c.rate);
        ASSERT_EQ (out.getNumChannels(), c.channels);
        ASSERT_EQ (out.getNumSamples(), (int) input[0].size());
        for (int ch = 0; ch < c.channels; ++ch)
            for (int n = 0; n < out.getNumSamples(); ++n)
                ASSERT_NEAR (out.getSample (ch, n), input[(size_t) ch][(size_t) n], 1e-4f) << c.rate << " Hz, channel " << ch << ", sample " << n;
    }
}

TEST (RenderFile, CollectsThePublishedEsses)
{
    TempFolder temp;
    writeWav (temp.file ("in.wav"), { test::vowelAndEsses (48000.0, 96000, 1.0f) }, 48000.0, 24);
    SorvaneAudioProcessor processor;
    EventCollector collector (processor.getEventTelemetry());
    RenderJob job { temp.file ("in.wav"), temp.file ("out.wav"), 1024, false, {} };
    ASSERT_TRUE (renderFile (processor, job, &collector).ok());

    // Ten esses: the last is still sounding when the file ends, and the one
    // before it stays pending (it would be published when the next one ends).
    ASSERT_EQ (collector.events().size(), 8u);
    EXPECT_EQ (collector.missed(), 0u);
    for (size_t i = 0; i < collector.events().size(); ++i)
        EXPECT_NEAR (collector.events()[i].startTime, 0.1 + 0.2 * (double) i, 0.01) << "ess " << i;

    const auto csv = juce::StringArray::fromLines (collector.toCsv().trimEnd());
    ASSERT_EQ (csv.size(), 9);
    EXPECT_EQ (csv[0], "start_s,end_s,active_s,peak_confidence,peak_depth_db,centroid_mean_hz,centroid_spread_hz,transient");
    EXPECT_EQ (juce::StringArray::fromTokens (csv[1], ",", "").size(), 8);
    EXPECT_TRUE (csv[1].startsWith ("0.1"));

    // Written with plain line feeds, whole or not at all.
    juce::String error;
    ASSERT_TRUE (writeTextFile (temp.file ("events.csv"), collector.toCsv(), error)) << error;
    EXPECT_FALSE (temp.file ("events.csv").loadFileAsString().containsChar ('\r'));
    EXPECT_FALSE (writeTextFile (temp.file ("missing/events.csv"), "x", error));
    EXPECT_TRUE (error.contains ("the folder does not exist")) << error;
}

TEST (RenderFile, BadInputGivesAClearErrorAndNoOutputFile)
{
    TempFolder temp;
    temp.file ("notes.wav").replaceWithText ("this is not audio");
    writeWav (temp.file ("good.wav"), { test::sine (48000.0, 440.0, 0.3f, 4800) }, 48000.0);
    std::vector<std::vector<float>> sixChannels (6, test::sine (48000.0, 440.0, 0.3f, 480));
    writeWav (temp.file ("surround.wav"), sixChannels, 48000.0);

    struct Case { const char* input; juce::File output; const char* errorContains; };
    const Case cases[] = {
        { "missing.wav", temp.file ("out.wav"), "no such file" },
        { "notes.wav", temp.file ("out.wav"), "not an audio file" },
        { "surround.wav", temp.file ("out.wav"), "only mono and stereo" },
        { "good.wav", temp.file ("no-such-folder/out.wav"), "the folder does not exist" },
        { "good.wav", temp.file ("out.txt"), "use a .wav, .flac, .aiff or .ogg name" },
    };
    for (const auto& c : cases)
    {
        SorvaneAudioProcessor processor;
        RenderJob job { temp.file (c.input), c.output, 512, false, {} };
        const auto report = renderFile (processor, job);
        EXPECT_FALSE (report.ok()) << c.input;
        EXPECT_TRUE (report.error.contains (c.errorContains)) << c.input << ": " << report.error;
        EXPECT_FALSE (c.output.exists()) << c.input;
    }

    // Only the three inputs remain: no temporary files left behind.
    EXPECT_EQ (temp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 3);
    EXPECT_EQ (temp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 3);
}

TEST (RenderFile, AnExistingOutputIsReplacedOnlyByACompleteRender)
{
    TempFolder temp;
    temp.file ("out.wav").replaceWithText ("previous render");
    temp.file ("broken.wav").replaceWithText ("RIFF....WAVEfmt garbage");
    SorvaneAudioProcessor processor;
    RenderJob job { temp.file ("broken.wav"), temp.file ("out.wav"), 512, false, {} };
    EXPECT_FALSE (renderFile (processor, job).ok());
    EXPECT_EQ (temp.file ("out.wav").loadFileAsString(), "previous render");
}
