// Cost of the processor per second of stereo 48 kHz audio, per render path.
// Reports "xRealTime": seconds of audio processed per second of CPU.
//
// Uses a real recording when SORVANE_AUDIO (a WAV file) or the shared audio
// folder is available; otherwise a synthetic vowel-and-ess phrase.

#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> loadProgramme()
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::StringArray candidates { juce::SystemStats::getEnvironmentVariable ("SORVANE_AUDIO", {}),
                                   "../shared/audio/librivox_clare_idlehour_male_en.wav",
                                   "../../shared/audio/librivox_clare_idlehour_male_en.wav",
                                   "/work/shared/audio/librivox_clare_idlehour_male_en.wav" };
    for (const auto& path : candidates)
    {
        if (path.isEmpty() || ! juce::File::getCurrentWorkingDirectory().getChildFile (path).existsAsFile())
            continue;
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File::getCurrentWorkingDirectory().getChildFile (path)));
        if (reader == nullptr)
            continue;
        const int length = (int) std::min<juce::int64> (reader->lengthInSamples, (juce::int64) (10 * reader->sampleRate));
        juce::AudioBuffer<float> audio (2, length);
        reader->read (&audio, 0, length, 0, true, true);
        if (reader->numChannels == 1)
            audio.copyFrom (1, 0, audio, 0, 0, length);
        return audio;
    }

    // Synthetic fallback: 100 ms vowels and esses.
    const int length = (int) (10 * sampleRate);
    juce::AudioBuffer<float> audio (2, length);
    juce::Random random (1);
    for (int n = 0; n < length; ++n)
    {
        const bool ess = (n / 4800) % 2 == 1;
        float v = 0.0f;
        if (ess)
            v = 0.3f * (random.nextFloat() * 2.0f - 1.0f);
        else
            for (int h = 1; h < 15; ++h)
                v += 0.2f / (float) h * std::sin (2.0f * 3.14159265f * 150.0f * (float) h * (float) n / 48000.0f);
        audio.setSample (0, n, v);
        audio.setSample (1, n, 0.9f * v);
    }
    return audio;
}

const juce::AudioBuffer<float>& programme()
{
    static const auto audio = loadProgramme();
    return audio;
}

void setChoice (SorvaneAudioProcessor& p, const char* id, int index)
{
    auto* parameter = p.parameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
}

void processPath (benchmark::State& state, int latencyMode, int style)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SorvaneAudioProcessor processor;
    setChoice (processor, "latencyMode", latencyMode);
    setChoice (processor, "style", style);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto& source = programme();
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    int64_t samples = 0;

    for (auto _ : state)
    {
        if (position + blockSize > source.getNumSamples())
            position = 0;
        block.copyFrom (0, 0, source, 0, position, blockSize);
        block.copyFrom (1, 0, source, 1, position, blockSize);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        position += blockSize;
        samples += blockSize;
    }
    state.counters["xRealTime"] = benchmark::Counter ((double) samples / sampleRate, benchmark::Counter::kIsRate);
    // Seconds of CPU per stereo frame (printed with an SI prefix: 40n is 40 ns).
    state.counters["perFrame"] = benchmark::Counter ((double) samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void PreciseSurgical (benchmark::State& s) { processPath (s, 0, 2); }
static void PreciseSplit (benchmark::State& s) { processPath (s, 0, 1); }
static void PreciseSmooth (benchmark::State& s) { processPath (s, 0, 0); }
static void LiveSplit (benchmark::State& s) { processPath (s, 1, 1); }
static void LiveSmooth (benchmark::State& s) { processPath (s, 1, 0); }

BENCHMARK (PreciseSurgical)->MinTime (1.0);
BENCHMARK (PreciseSplit)->MinTime (1.0);
BENCHMARK (PreciseSmooth)->MinTime (1.0);
BENCHMARK (LiveSplit)->MinTime (1.0);
BENCHMARK (LiveSmooth)->MinTime (1.0);

BENCHMARK_MAIN();
