// What the built plug-ins cost a host: creating an instance and preparing it,
// and CPU time per second of stereo audio at blocks of 64 and 512 samples, for
// the VST3 and the LV2 loaded through JUCE's hosting; then the worst case, not
// only the average: the median, 99.9th percentile and longest time of a single
// block at 32, 64 and 256 samples in both latency modes, each against the
// block's deadline (its length in real time). A block's time is the thread's
// CPU time in it, so other programs taking the core (a shared machine) do not
// count; the wall-clock 99.9th percentile is printed beside it. Prints tables;
// not a test.
//
//   build/bench/host/host_bench [VOCAL.wav]
//
// With a WAV file (a real vocal, e.g. from /work/shared/audio) that is the
// input, looped to 20 s; without one, a synthetic voice with esses.

#include "tools/render/ParameterAssignment.h"
#include "tools/render/PluginHost.h"

#include "support/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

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

    // One block at a time over the same 20 s of stereo input.
    std::printf ("\nsingle blocks, CPU time in microseconds (and %% of the block's deadline)\n");
    std::printf ("%-5s %-8s %6s %18s %18s %18s %18s\n", "", "mode", "block", "median", "99.9th percentile", "longest",
                 "wall 99.9th");
    for (const auto& b : binaries)
    {
        for (const char* mode : { "Precise", "Live" })
        {
            for (const int block : { 32, 64, 256 })
            {
                juce::String error;
                auto plugin = sorvane::tools::loadPluginBinary (b.format, b.identifier, b.lv2Paths, fs, block, error);
                if (plugin == nullptr)
                {
                    std::printf ("%s: %s\n", b.format, error.toRawUTF8());
                    return 1;
                }
                if (auto assignment = sorvane::tools::resolveAssignment (*plugin, "latencyMode", mode, error))
                    assignment->parameter->setValueNotifyingHost (assignment->normalisedValue);
                plugin->prepareToPlay (fs, block);
                juce::AudioBuffer<float> buffer (2, block);
                juce::MidiBuffer midi;
                buffer.clear();
                plugin->processBlock (buffer, midi); // an LV2 plug-in takes its parameters inside a block

                std::vector<double> micros, wallMicros;
                micros.reserve ((size_t) (length / block));
                wallMicros.reserve ((size_t) (length / block));
                for (int at = 0; at + block <= length; at += block)
                {
                    buffer.copyFrom (0, 0, input.data() + at, block);
                    buffer.copyFrom (1, 0, input.data() + at, block);
                    const auto start = std::chrono::steady_clock::now();
                    const double cpuStart = threadCpuSeconds();
                    plugin->processBlock (buffer, midi);
                    micros.push_back (1.0e6 * (threadCpuSeconds() - cpuStart));
                    wallMicros.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
                }
                plugin->releaseResources();
                std::sort (micros.begin(), micros.end());
                std::sort (wallMicros.begin(), wallMicros.end());
                const double deadline = 1.0e6 * block / fs;
                auto show = [deadline] (double us) { return juce::String (us, 1) + " (" + juce::String (100.0 * us / deadline, 2) + " %)"; };
                // clang-format off
                auto percentile999 = [] (const std::vector<double>& sorted)
                { return sorted[std::min (sorted.size() - 1, (size_t) (0.999 * (double) sorted.size()))]; };
                // clang-format on
                std::printf ("%-5s %-8s %6d %18s %18s %18s %18s\n", b.format, mode, block, show (micros[micros.size() / 2]).toRawUTF8(),
                             show (percentile999 (micros)).toRawUTF8(), show (micros.back()).toRawUTF8(),
                             show (percentile999 (wallMicros)).toRawUTF8());
            }
        }
    }
    std::printf ("(deadline: the block's length in real time at 48 kHz; 64 samples = 1333 us)\n");
    return 0;
}
