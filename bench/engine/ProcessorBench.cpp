// Cost of the processor per second of stereo 48 kHz audio, per render path.
// Reports "xRealTime": seconds of audio processed per second of CPU.
//
// A mono recording plays on both sides (a mono source on a stereo track,
// where the spectral path transforms once for both channels); the *Stereo
// cases make the right channel differ (0.9 times the left, 11 samples
// later), so every channel runs its own transforms.
//
// Uses a real recording when SORVANE_AUDIO (a WAV file) or the shared audio
// folder is available; otherwise a synthetic vowel-and-ess phrase.

#include "../support/Programme.h"
#include "params/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Stereo programme: the recording (a mono one on both sides), or the
    synthetic phrase with the right channel 0.9 times the left. */
juce::AudioBuffer<float> loadProgramme()
{
    if (auto recording = sorvane::bench::readRecording())
    {
        const int length = recording->getNumSamples();
        juce::AudioBuffer<float> audio (2, length);
        audio.copyFrom (0, 0, *recording, 0, 0, length);
        audio.copyFrom (1, 0, *recording, std::min (1, recording->getNumChannels() - 1), 0, length);
        return audio;
    }

    const int length = (int) (10 * sampleRate);
    juce::AudioBuffer<float> audio (2, length);
    juce::Random random (1);
    for (int n = 0; n < length; ++n)
    {
        const float v = sorvane::bench::syntheticPhrase ((size_t) n, random);
        audio.setSample (0, n, v);
        audio.setSample (1, n, 0.9f * v);
    }
    return audio;
}

/** The programme with its right channel 0.9 times its left, 11 samples later. */
juce::AudioBuffer<float> trueStereo (const juce::AudioBuffer<float>& source)
{
    juce::AudioBuffer<float> audio (source);
    for (int n = 0; n < audio.getNumSamples(); ++n)
        audio.setSample (1, n, n >= 11 ? 0.9f * source.getSample (0, n - 11) : 0.0f);
    return audio;
}

const juce::AudioBuffer<float>& programme (bool differentSides)
{
    static const auto audio = loadProgramme();
    static const auto stereo = trueStereo (audio);
    return differentSides ? stereo : audio;
}

void setChoice (sorvane::plugin::SorvaneAudioProcessor& p, const char* id, int index)
{
    auto* parameter = p.parameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
}

void processPath (benchmark::State& state, int latencyMode, int style, bool differentSides = false)
{
    juce::ScopedJuceInitialiser_GUI juce;
    sorvane::plugin::SorvaneAudioProcessor processor;
    setChoice (processor, sorvane::params::ids::latencyMode, latencyMode);
    setChoice (processor, sorvane::params::ids::style, style);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto& source = programme (differentSides);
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
static void PreciseSurgicalStereo (benchmark::State& s) { processPath (s, 0, 2, true); }
static void LiveSplitStereo (benchmark::State& s) { processPath (s, 1, 1, true); }

BENCHMARK (PreciseSurgical)->MinTime (1.0);
BENCHMARK (PreciseSplit)->MinTime (1.0);
BENCHMARK (PreciseSmooth)->MinTime (1.0);
BENCHMARK (LiveSplit)->MinTime (1.0);
BENCHMARK (LiveSmooth)->MinTime (1.0);
BENCHMARK (PreciseSurgicalStereo)->MinTime (1.0);
BENCHMARK (LiveSplitStereo)->MinTime (1.0);

BENCHMARK_MAIN();
