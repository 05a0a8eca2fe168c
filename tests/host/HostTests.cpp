// The host's-eye view: the built VST3 and LV2 binaries, loaded through JUCE's
// own plug-in hosting as a DAW would load them.

#include "HostSupport.h"
#include "tools/render/Renderer.h"

#include "params/Parameters.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits>
#include <unistd.h>

using namespace sorvane;

using host::binaries;
using host::parameterNamed;
using host::process;
using host::setPlain;
using host::settle;
using host::ToleratePluginMessageThread;

using host::load;

namespace
{
// The latency the plug-in reports in Precise mode; settle() processes silent blocks until
// getLatencySamples() equals it, and output is read this many samples late to line up with the
// input. Live mode reports 0 instead.
constexpr int preciseLatency = 191; // samples, at every sample rate
} // namespace

TEST (PluginBinaries, ExposeTheEighteenParametersWithTheirOwnBypass)
{
    // The reference names in params::table's own order, used as they are for VST3 and sorted for
    // LV2.
    juce::StringArray expected;
    for (const auto& row : params::table)
        expected.add (row.name);

    for (const auto& b : binaries())
    {
        auto plugin = load (b);
        ASSERT_NE (plugin, nullptr);
        EXPECT_EQ (plugin->getName(), "Sorvane De-Esser") << b.format;
        auto* bypass = plugin->getBypassParameter();
        ASSERT_NE (bypass, nullptr) << b.format;
        EXPECT_EQ (bypass->getName (100).trim(), "Bypass") << b.format;

        juce::StringArray names;
        // The host's bypass parameter is counted only for VST3. An LV2 plug-in also exposes its
        // own "Bypass" property as a separate parameter, so without this skip the LV2 list would
        // hold that name twice.
        for (auto* parameter : plugin->getParameters())
            if (parameter != bypass || juce::String (b.format) == "VST3")
                names.add (parameter->getName (100).trim());

        if (juce::String (b.format) == "VST3")
        {
            // VST3 hosts see the table order, and "bypass" itself is the host's bypass.
            EXPECT_EQ (names.joinIntoString ("|"), expected.joinIntoString ("|"));
            // Together with the name check above, this means the table's ninth row, index 8, is
            // the one the VST3 host uses as its bypass.
            EXPECT_EQ (plugin->getParameters().indexOf (bypass), 8);
        }
        else
        {
            // LV2 hosts list parameters by URI and bypass through the standard
            // lv2:enabled port, which drives our "bypass" parameter.
            names.sort (true);
            // Both sides are sorted because LV2 order follows the URIs, not the table.
            auto sorted = expected;
            sorted.sort (true);
            EXPECT_EQ (names.joinIntoString ("|"), sorted.joinIntoString ("|"));
        }
    }
}

TEST (PluginBinaries, TheHostsBypassIsTheGainMatchedBypass)
{
    // One second of a 440 Hz sine at 48 kHz. Both checks measure only its second half, from sample
    // 24000, so latency and any settling in the first half do not count.
    const auto tone = test::sine (48000.0, 440.0, 0.3f, 48000);
    for (const auto& b : binaries())
    {
        auto plugin = load (b);
        ASSERT_NE (plugin, nullptr);
        auto* output = parameterNamed (*plugin, "Output");
        ASSERT_NE (output, nullptr);
        // Output is set before prepareToPlay, so the whole processed tone is already 12 dB down.
        setPlain (*output, "-12");
        plugin->prepareToPlay (48000.0, 512);

        auto left = tone, right = tone;
        process (*plugin, left, right);
        EXPECT_NEAR (test::rmsDb (left.data() + 24000, 24000) - test::rmsDb (tone.data() + 24000, 24000), -12.0, 0.2) << b.format;

        plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
        left = tone, right = tone;
        // Bypassed, the output should be 20·log10(0.7) ≈ −3.10 dB against the dry tone, not −12
        // dB, with a tolerance of 0.3 dB.
        process (*plugin, left, right);
        // Bypassed: the dry signal at the processed loudness, within the match's -3.1 dB limit.
        EXPECT_NEAR (test::rmsDb (left.data() + 24000, 24000) - test::rmsDb (tone.data() + 24000, 24000), 20.0 * std::log10 (0.7), 0.3)
            << b.format;
        plugin->releaseResources();
    }
}

TEST (PluginBinaries, ReportLatencyPerMode)
{
    // No editor is open here, so latency reports come from the plug-in's own message thread and
    // would otherwise fail the test through the VST3 host's assertion.
    ToleratePluginMessageThread tolerance;
    for (const auto& b : binaries())
    {
        auto plugin = load (b);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        EXPECT_TRUE (settle (*plugin, preciseLatency)) << b.format << " in Precise mode reports " << plugin->getLatencySamples();

        auto* mode = parameterNamed (*plugin, "Latency Mode");
        ASSERT_NE (mode, nullptr);
        setPlain (*mode, "Live");
        EXPECT_TRUE (settle (*plugin, 0)) << b.format << " in Live mode reports " << plugin->getLatencySamples();

        // Switching back checks that the change works in both directions and is not just a first
        // report.
        setPlain (*mode, "Precise");
        EXPECT_TRUE (settle (*plugin, preciseLatency)) << b.format << " back in Precise mode reports " << plugin->getLatencySamples();
        plugin->releaseResources();
    }
}

TEST (PluginBinaries, TurnAnEssDownAndLeaveAVowelAlone)
{
    const double fs = 48000.0;
    // 0.1 s gives 4800 samples per segment at 48 kHz, so the input is 48000 samples long.
    const int segment = (int) (0.1 * fs);
    const auto input = test::vowelAndEsses (fs, 10 * segment);

    for (const auto& b : binaries())
    {
        auto plugin = load (b);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (fs, 512);
        ASSERT_TRUE (settle (*plugin, preciseLatency)) << b.format << " reports " << plugin->getLatencySamples();
        // The reported latency, read after settling, shifts the output windows below so each one
        // compares the same stretch of signal.
        const int latency = plugin->getLatencySamples();

        auto left = input, right = input;
        process (*plugin, left, right);
        for (size_t n = 0; n < left.size(); ++n)
            ASSERT_TRUE (std::isfinite (left[n]) && std::isfinite (right[n])) << b.format << " sample " << n;

        // Each window skips 1000 samples at both ends of its segment. For the window named ess:
        // 9·4800+1000 = 44200, running for 4800−2000 = 2800 samples. The vowel window starts at
        // 39400.
        const int ess = 9 * segment + 1000, vowel = 8 * segment + 1000, length = segment - 2000;
        // Input level minus output level, so a positive value is a cut. The ess must drop by more
        // than 1.5 dB, and the vowel must stay within 0.3 dB.
        const double essCut = test::rmsDb (input.data() + ess, length) - test::rmsDb (left.data() + ess + latency, length);
        const double vowelCut = test::rmsDb (input.data() + vowel, length) - test::rmsDb (left.data() + vowel + latency, length);
        EXPECT_GT (essCut, 1.5) << b.format;
        EXPECT_NEAR (vowelCut, 0.0, 0.3) << b.format;
        plugin->releaseResources();
    }
}

TEST (PluginBinaries, ChoicesSetByTheirItemTextReachThePlugin)
{
    // A signal with L = R has no side component: with "Sides" nothing is cut,
    // with "Stereo" the esses are. Any other item heard would show.
    const double fs = 48000.0;
    const int segment = (int) (0.1 * fs);
    const auto input = test::vowelAndEsses (fs, 6 * segment);

    for (const auto& b : binaries())
    {
        // A fresh instance for each item, so no state from an earlier choice carries over.
        for (const juce::String item : { "Sides", "Mid Focus", "Stereo" })
        {
            auto plugin = load (b);
            ASSERT_NE (plugin, nullptr);
            auto* mode = parameterNamed (*plugin, "Stereo Mode");
            ASSERT_NE (mode, nullptr);
            setPlain (*mode, item);
            // setPlain maps the item text through getValueForText. Reading the text back shows
            // that the value landed on that same item.
            EXPECT_EQ (mode->getCurrentValueAsText(), item) << b.format;
            // Preparing, settling and processing all use 480-sample blocks, so no block exceeds
            // the prepared size.
            plugin->prepareToPlay (fs, 480);
            ASSERT_TRUE (settle (*plugin, preciseLatency, 480)) << b.format << " reports " << plugin->getLatencySamples();
            auto left = input, right = input;
            process (*plugin, left, right, 480);

            // With six segments of 4800 samples, the ess window starts at 5·4800+1000 = 25000 and
            // runs for 2800 samples.
            const int ess = 5 * segment + 1000, length = segment - 2000, latency = plugin->getLatencySamples();
            const double cutDb = test::rmsDb (input.data() + ess, length) - test::rmsDb (left.data() + ess + latency, length);
            // With "Sides" the cut must be almost exactly nothing (within 0.01 dB). Any item the
            // plug-in confused with Sides would fail the other branch.
            if (item == "Sides")
                EXPECT_NEAR (cutDb, 0.0, 0.01) << b.format << ": " << item;
            else
                EXPECT_GT (cutDb, 1.5) << b.format << ": " << item;
            plugin->releaseResources();
        }
    }
}

TEST (PluginBinaries, RenderAWavFileToFiniteAlignedOutput)
{
    // Only the unique name is used; it is turned into a folder, and the folder is removed at the
    // end.
    const auto folder = juce::File::createTempFile ("sorvane-host");
    folder.createDirectory();
    const auto in = folder.getChildFile ("in.wav"), out = folder.getChildFile ("out.wav");
    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (in);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        // Once createWriterFor succeeds, the writer owns and deletes the stream, so the unique_ptr
        // lets go. If it fails, the unique_ptr still frees the stream.
        stream.release();
        const auto l = test::vowel (44100.0, 0.3f, 44100), r = test::bandNoise (44100.0, 4000, 12000, 0.4f, 44100, 9);
        const float* channels[] = { l.data(), r.data() };
        writer->writeFromFloatArrays (channels, 2, 44100);
    }

    for (const auto& b : binaries())
    {
        auto plugin = load (b);
        ASSERT_NE (plugin, nullptr);
        tools::RenderJob job { in, out, 512, true, {} };
        const auto report = tools::renderFile (*plugin, job);
        ASSERT_TRUE (report.ok()) << b.format << ": " << report.error;
        // The same figure as preciseLatency.
        EXPECT_EQ (report.latencySamples, 191) << b.format;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out));
        ASSERT_NE (reader, nullptr);
        // The output is exactly as long as the input, so the latency has been taken out rather
        // than added to the length.
        EXPECT_EQ (reader->lengthInSamples, 44100) << b.format;
        EXPECT_EQ (reader->numChannels, 2u) << b.format;
        juce::AudioBuffer<float> buffer (2, 44100);
        reader->read (&buffer, 0, 44100, 0, true, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, n))) << b.format;
        // The left channel is not silent: its RMS stays above 0.05.
        EXPECT_GT (buffer.getRMSLevel (0, 0, 44100), 0.05f) << b.format;
    }
    folder.deleteRecursively();
}

TEST (PluginBinaries, AssertionsStayOutOfTheHostsStandardError)
{
    // JUCE's LV2 wrapper asserts when a host hands it a NaN: a sure way to
    // make the plug-in's own JUCE log an assertion.
    const auto captured = juce::File::createTempFile ("stderr");
    // Points file descriptor 2 at the capture file while one LV2 instance processes a block. It
    // then restores the saved descriptor and returns what was written.
    auto runWithNaN = [&] {
        // Flushing first keeps earlier buffered standard error out of the capture, and the flush
        // after processing keeps the plug-in's output in it.
        std::fflush (stderr);
        const int saved = dup (2);
        const int file = open (captured.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2 (file, 2);
        {
            // The last binary. The lambda runs only after the check below has confirmed that
            // binary is the LV2.
            auto plugin = host::load (binaries()[binaries().size() - 1]);
            if (plugin != nullptr)
            {
                plugin->prepareToPlay (48000.0, 512);
                std::vector<float> left (512, 0.1f), right (512, 0.1f);
                // A single NaN, at sample 100 of the left channel.
                left[100] = std::numeric_limits<float>::quiet_NaN();
                process (*plugin, left, right);
                plugin->releaseResources();
            }
        }
        std::fflush (stderr);
        dup2 (saved, 2);
        close (file);
        close (saved);
        return captured.loadFileAsString();
    };

    if (juce::String (binaries().back().format) != "LV2")
        GTEST_SKIP() << "needs the LV2 binary";

    // Quiet for a user; the same assertion reaches a developer's log file.
    unsetenv ("SORVANE_ASSERTION_LOG");
    // With SORVANE_ASSERTION_LOG unset, nothing may reach standard error.
    EXPECT_FALSE (runWithNaN().contains ("JUCE Assertion failure")) << "the plug-in wrote an assertion to the host's standard error";
    {
        // Passing the LV2 client's file name keeps this expected assertion from failing the test
        // when the watcher is destroyed.
        host::WatchPluginAssertions watch ("juce_LV2_Client.cpp");
        EXPECT_FALSE (runWithNaN().contains ("JUCE Assertion failure"));
        // The assertion kept off standard error must still appear in the watcher's file.
        EXPECT_TRUE (watch.logged().contains ("juce_LV2_Client.cpp")) << "the assertion was not logged at all";
    }
    captured.deleteFile();
}

TEST (PluginBinaries, TheLv2BypassPropertyBypassesAsTheEnableSwitchDoes)
{
    // An LV2 host sees two switches: its own enable port and the plug-in's
    // "Bypass" property. Both must give the gain-matched bypass (JUCE's LV2
    // wrapper would overwrite the property from the port every block).
    const auto tone = test::sine (48000.0, 440.0, 0.3f, 48000);
    // Two rounds, each on a new instance: first the host's enable switch, then the plug-in's own
    // property.
    for (const bool useProperty : { false, true })
    {
        auto plugin = load (binaries().back());
        ASSERT_NE (plugin, nullptr);
        // The instance is loaded before the format check, so a missing binary fails the assertion
        // above instead of being skipped.
        if (juce::String (binaries().back().format) != "LV2")
            GTEST_SKIP() << "needs the LV2 binary";
        setPlain (*parameterNamed (*plugin, "Output"), "-12");
        juce::AudioProcessorParameter* property = nullptr;
        // The property is any parameter named "Bypass" that is not the host's bypass parameter; if
        // there are several, the last one wins.
        for (auto* parameter : plugin->getParameters())
            if (parameter != plugin->getBypassParameter() && parameter->getName (100).trim() == "Bypass")
                property = parameter;
        ASSERT_NE (property, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        (useProperty ? property : plugin->getBypassParameter())->setValueNotifyingHost (1.0f);
        auto left = tone, right = tone;
        process (*plugin, left, right);
        // Both switches must give the same roughly −3.1 dB gain-matched level as the host bypass
        // in the test above.
        EXPECT_NEAR (test::rmsDb (left.data() + 24000, 24000) - test::rmsDb (tone.data() + 24000, 24000), 20.0 * std::log10 (0.7), 0.3)
            << (useProperty ? "the Bypass property" : "the host's enable switch");
        plugin->releaseResources();
    }
}
