// What a track costs while nobody speaks on it: the processor's CPU time per
// second of stereo 48 kHz audio on digital silence, on 24-bit dither (under
// the detector's floor) and on steady white noise, against the same on a
// voice, in each render path. Prints a table of the ratios (median of several
// rounds, thread CPU time, block 512); not a test.
//
//   build/bench/engine/idle_cost_bench [VOCAL.wav] [ROUNDS]
//   SORVANE_IDLE_PATH="Live Split" ...   one path alone (for a profiler)
//   SORVANE_IDLE_SIGNAL="24-bit dither" ... that signal alone, timed after 20 s
//                                           of itself, no ratios (for a profiler)
//
// The voice is the recording given (or SORVANE_AUDIO, or the shared vocal
// next to the checkout), else the synthetic phrase. Each signal is timed
// after two seconds of itself, following a second of the voice, so the
// figures are those of a track that has gone quiet, not of its first moments.

#include "../support/Programme.h"
#include "params/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int timedSeconds = 10;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

std::vector<float> voice (int argc, char** argv)
{
    if (argc > 1)
        setenv ("SORVANE_AUDIO", argv[1], 1);
    std::vector<float> v;
    if (auto recording = sorvane::bench::readRecording())
    {
        v.assign (recording->getReadPointer (0), recording->getReadPointer (0) + recording->getNumSamples());
        return v;
    }
    juce::Random random (1);
    for (size_t n = 0; n < (size_t) (10 * sampleRate); ++n)
        v.push_back (sorvane::bench::syntheticPhrase (n, random));
    return v;
}

/** White noise of the given RMS in dBFS, from a fixed seed. */
std::vector<float> whiteNoise (float rmsDbfs, int length)
{
    juce::Random random (20261213);
    const float amplitude = std::pow (10.0f, rmsDbfs / 20.0f) * std::sqrt (3.0f); // uniform: RMS = a / sqrt 3
    std::vector<float> n ((size_t) length);
    for (auto& x : n)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return n;
}

/** Digital silence as a 24-bit file holds it: triangular dither of one step
    (2^-23) either way, rounded to the step (-144.5 dBFS RMS). */
std::vector<float> ditherOf24Bits (int length)
{
    juce::Random random (20261214);
    constexpr float step = 1.0f / 8388608.0f;
    std::vector<float> n ((size_t) length);
    for (auto& x : n)
        x = step * std::round (random.nextFloat() - random.nextFloat());
    return n;
}

void setChoice (sorvane::plugin::SorvaneAudioProcessor& p, const char* id, int index)
{
    auto* parameter = p.parameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
}

/** CPU seconds per second of audio for `signal` (looped), after a second of
    the voice and `settleSeconds` of the signal itself. */
double costOf (int latencyMode, int style, const std::vector<float>& lead, const std::vector<float>& signal,
               int settleSeconds = 2)
{
    sorvane::plugin::SorvaneAudioProcessor processor;
    setChoice (processor, sorvane::params::ids::latencyMode, latencyMode);
    setChoice (processor, sorvane::params::ids::style, style);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    size_t position = 0;
    auto play = [&] (const std::vector<float>& source, int blocks) {
        // Copied in runs, as a host hands over its buffers: sample by sample
        // (setSample) the copy would cost more than the processor on silence.
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize;)
            {
                const size_t at = position % source.size();
                const int run = (int) std::min ((size_t) (blockSize - i), source.size() - at);
                for (int c = 0; c < 2; ++c)
                    std::copy (source.data() + at, source.data() + at + run, block.getWritePointer (c, i));
                i += run;
                position += (size_t) run;
            }
            processor.processBlock (block, midi);
        }
    };
    const int blocksPerSecond = (int) (sampleRate / blockSize);
    play (lead, blocksPerSecond);
    position = 0;
    play (signal, settleSeconds * blocksPerSecond);
    const double before = threadCpuSeconds();
    play (signal, timedSeconds * blocksPerSecond);
    return (threadCpuSeconds() - before) / timedSeconds;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int rounds = argc > 2 ? std::max (1, std::atoi (argv[2])) : 5;
    const auto speech = voice (argc, argv);
    const int length = (int) (4 * sampleRate);

    struct Signal
    {
        const char* name;
        std::vector<float> samples;
    };
    const std::vector<Signal> quiet { { "digital silence", std::vector<float> ((size_t) length, 0.0f) },
                                      { "24-bit dither", ditherOf24Bits (length) },
                                      { "white -90 dBFS", whiteNoise (-90.0f, length) },
                                      { "white -70 dBFS", whiteNoise (-70.0f, length) } };
    struct Path
    {
        const char* name;
        int latencyMode, style;
    };
    // clang-format off
    const Path paths[] = { { "Precise Surgical", 0, 2 }, { "Precise Split", 0, 1 }, { "Precise Smooth", 0, 0 },
                           { "Live Split", 1, 1 }, { "Live Smooth", 1, 0 } };
    // clang-format on

    const char* only = std::getenv ("SORVANE_IDLE_PATH");         // one path alone, for a profiler
    if (const char* signal = std::getenv ("SORVANE_IDLE_SIGNAL")) // one signal alone, settled, for a profiler
    {
        std::printf ("CPU per second of stereo 48 kHz audio, block %d, median of %d rounds\n", blockSize, rounds);
        for (const auto& path : paths)
            for (const auto& s : quiet)
                if ((only == nullptr || std::strcmp (only, path.name) == 0) && std::strcmp (signal, s.name) == 0)
                {
                    std::vector<double> times;
                    for (int r = 0; r < rounds; ++r)
                        times.push_back (costOf (path.latencyMode, path.style, speech, s.samples, 20));
                    std::printf ("%-17s %s: %.3f ms\n", path.name, s.name, 1000.0 * median (times));
                }
        return 0;
    }

    std::printf ("CPU per second of stereo 48 kHz audio, block %d, median of %d rounds; ratio to the voice\n", blockSize, rounds);
    std::printf ("%-17s %12s", "path", "voice");
    for (const auto& s : quiet)
        std::printf (" %24s", s.name);
    std::printf (" %24s\n", "silence, a minute in");
    for (const auto& path : paths)
    {
        if (only != nullptr && std::strcmp (only, path.name) != 0)
            continue;
        std::vector<double> voiceTimes, settledSilence;
        std::vector<std::vector<double>> quietTimes (quiet.size());
        for (int r = 0; r < rounds; ++r)
        {
            voiceTimes.push_back (costOf (path.latencyMode, path.style, speech, speech));
            for (size_t s = 0; s < quiet.size(); ++s)
                quietTimes[s].push_back (costOf (path.latencyMode, path.style, speech, quiet[s].samples));
            settledSilence.push_back (costOf (path.latencyMode, path.style, speech, quiet[0].samples, 60));
        }
        const double voiceCost = median (voiceTimes);
        std::printf ("%-17s %9.3f ms", path.name, 1000.0 * voiceCost);
        for (auto& times : quietTimes)
        {
            const double cost = median (times);
            std::printf (" %11.3f ms = %5.1f %%", 1000.0 * cost, 100.0 * cost / voiceCost);
        }
        const double settled = median (settledSilence);
        std::printf (" %11.3f ms = %5.1f %%\n", 1000.0 * settled, 100.0 * settled / voiceCost);
    }
    return 0;
}
