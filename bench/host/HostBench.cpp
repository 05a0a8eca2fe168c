// What the built plug-ins cost a host: creating an instance and preparing it,
// and CPU time per second of stereo audio at blocks of 64 and 512 samples, for
// the VST3 and the LV2 loaded through JUCE's hosting. Prints a table; not a test.
//
//   build/bench/host/host_bench [VOCAL.wav]
//
// With a WAV file (a real vocal, e.g. from /work/shared/audio) that is the
// input, looped to 20 s; without one, a synthetic voice with esses.

#include "tools/render/PluginHost.h"

#include "support/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

std::vector<float> loadInput (int argc, char** argv, double fs, int length)
{
    std::vector<float> x;
    if (argc > 1)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        if (std::unique_ptr<juce::AudioFormatReader> reader { formats.createReaderFor (juce::File (argv[1])) })
        {
            juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
            reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
            for (int n = 0; n < length && buffer.getNumSamples() > 0; ++n)
                x.push_back (buffer.getSample (0, n % buffer.getNumSamples()));
            std::printf ("input: %s (looped to %.0f s)\n", argv[1], length / fs);
            return x;
        }
        std::printf ("cannot read %s: using the synthetic voice\n", argv[1]);
    }
    std::printf ("input: synthetic voice with esses, %.0f s\n", length / fs);
    return sorvane::test::vowelAndEsses (fs, length);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double fs = 48000.0;
    const int length = (int) (20.0 * fs);
    const auto input = loadInput (argc, argv, fs, length);

    struct Binary
    {
        const char* format;
        juce::String identifier;
        juce::StringArray lv2Paths;
    };
    const Binary binaries[] = { { "VST3", SORVANE_VST3_BUNDLE, {} }, { "LV2", SORVANE_LV2_URI, { SORVANE_LV2_FOLDER } } };

    std::printf ("%-5s %-26s %12s %12s\n", "", "create + prepare (median 5)", "CPU/s @ 64", "CPU/s @ 512");
    for (const auto& b : binaries)
    {
        std::vector<double> createMs;
        double cpu[2] = {};
        for (int round = 0; round < 5; ++round)
        {
            juce::String error;
            const auto start = std::chrono::steady_clock::now();
            auto plugin = sorvane::tools::loadPluginBinary (b.format, b.identifier, b.lv2Paths, fs, 512, error);
            if (plugin == nullptr)
            {
                std::printf ("%s: %s\n", b.format, error.toRawUTF8());
                return 1;
            }
            plugin->prepareToPlay (fs, 512);
            createMs.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());

            if (round == 0)
            {
                for (const int block : { 64, 512 })
                {
                    plugin->prepareToPlay (fs, block);
                    juce::AudioBuffer<float> buffer (2, block);
                    juce::MidiBuffer midi;
                    const double before = threadCpuSeconds();
                    for (int at = 0; at + block <= length; at += block)
                    {
                        buffer.copyFrom (0, 0, input.data() + at, block);
                        buffer.copyFrom (1, 0, input.data() + at, block);
                        plugin->processBlock (buffer, midi);
                    }
                    cpu[block == 64 ? 0 : 1] = (threadCpuSeconds() - before) / (length / fs);
                }
            }
            plugin->releaseResources();
        }
        std::sort (createMs.begin(), createMs.end());
        std::printf ("%-5s %23.1f ms %10.2f ms %10.2f ms\n", b.format, createMs[2], 1000.0 * cpu[0], 1000.0 * cpu[1]);
    }
    std::printf ("(CPU: thread CPU time per second of stereo 48 kHz audio, default settings)\n");
    return 0;
}
