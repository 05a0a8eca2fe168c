// What the window's display costs per frame, and what one LEARN click costs.
//
//   AnalyzerFrameUpdate  one display frame with audio flowing: 12.5 ms of a
//                        vocal into both display taps, drained, two 4096-point
//                        transforms and the 240-point paths (goal < 0.5 ms)
//   AnalyzerRepaint      a full analyser repaint at the default window size
//                        (1100 x 680, the analyser 1100 x 424) (goal < 4 ms)
//   StripPaint64         the strip with 64 esses on screen (goal < 1 ms)
//   Learn262144          one LEARN analysis of 262144 samples (goal < 30 ms)
//
// Uses a real recording when SORVANE_AUDIO (a WAV file) or the shared audio
// folder is available; otherwise a synthetic vowel-and-ess phrase.

#include "../support/Programme.h"
#include "engine/Learn.h"
#include "params/Parameters.h"
#include "toolkit/glass/GlassLookAndFeel.h"
#include "ui/EssAnalyzer.h"
#include "ui/EssStrip.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int frameSamples = 600; // 12.5 ms at 48 kHz: the editor's fastest frame rate

/** Mono programme: a vocal, or a synthetic phrase. */
std::vector<float> loadProgramme()
{
    if (auto recording = sorvane::bench::readRecording())
    {
        const auto& audio = *recording;
        const int length = audio.getNumSamples();
        std::vector<float> mono ((size_t) length);
        for (int n = 0; n < length; ++n)
        {
            float sum = 0.0f;
            for (int c = 0; c < audio.getNumChannels(); ++c)
                sum += audio.getSample (c, n);
            mono[(size_t) n] = sum / (float) audio.getNumChannels();
        }
        return mono;
    }

    std::vector<float> mono ((size_t) (10 * sampleRate));
    juce::Random random (1);
    for (size_t n = 0; n < mono.size(); ++n)
        mono[n] = sorvane::bench::syntheticPhrase (n, random);
    return mono;
}

const std::vector<float>& programme()
{
    static const auto audio = loadProgramme();
    return audio;
}

/** Plays the programme through the processor so the analyser shows real
    input and output spectra with removed energy between them. */
void playInto (sorvane::plugin::SorvaneAudioProcessor& processor, sorvane::ui::EssAnalyzer& analyzer, int numSamples)
{
    const auto& source = programme();
    juce::AudioBuffer<float> block (2, frameSamples);
    juce::MidiBuffer midi;
    for (int position = 0; position + frameSamples <= numSamples; position += frameSamples)
    {
        const int start = position % (int) (source.size() - frameSamples);
        block.copyFrom (0, 0, source.data() + start, frameSamples);
        block.copyFrom (1, 0, source.data() + start, frameSamples);
        processor.processBlock (block, midi);
        analyzer.frameUpdate();
    }
}

void perFrame (benchmark::State& state, int64_t frames)
{
    // CPU time per frame, printed with an SI prefix (120u is 120 microseconds).
    state.counters["perFrame"] = benchmark::Counter ((double) frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void AnalyzerFrameUpdate (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    sorvane::plugin::SorvaneAudioProcessor processor;
    processor.prepareToPlay (sampleRate, frameSamples);
    sorvane::ui::EssAnalyzer analyzer (processor);
    analyzer.setSize (1100, 424);

    // 12.5 ms of the vocal through the processor (not timed), then one frame.
    const auto& source = programme();
    juce::AudioBuffer<float> block (2, frameSamples);
    juce::MidiBuffer midi;
    size_t position = 0;
    int64_t frames = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (position + frameSamples > source.size())
            position = 0;
        block.copyFrom (0, 0, source.data() + position, frameSamples);
        block.copyFrom (1, 0, source.data() + position, frameSamples);
        processor.processBlock (block, midi);
        position += frameSamples;
        state.ResumeTiming();

        benchmark::DoNotOptimize (analyzer.frameUpdate());
        ++frames;
    }
    perFrame (state, frames);
}

static void AnalyzerRepaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    quarzel::glass::GlassLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        sorvane::plugin::SorvaneAudioProcessor processor;
        processor.prepareToPlay (sampleRate, frameSamples);
        sorvane::ui::EssAnalyzer analyzer (processor);
        analyzer.setSize (1100, 424);
        playInto (processor, analyzer, (int) (6.6 * sampleRate));

        juce::Image image (juce::Image::ARGB, 1100, 424, true);
        int64_t frames = 0;
        for (auto _ : state)
        {
            juce::Graphics g (image);
            analyzer.paintEntireComponent (g, false);
            ++frames;
        }
        perFrame (state, frames);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

static void StripPaint64 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    sorvane::plugin::SorvaneAudioProcessor processor;
    sorvane::engine::EventTelemetry telemetry;
    sorvane::plugin::SorvaneAudioProcessor::Meters meters;
    telemetry.startEpoch();
    // 64 esses over the last 11 seconds, all on screen.
    for (uint64_t i = 0; i < 64; ++i)
    {
        sorvane::engine::PublishedEvent record;
        record.sequence = i;
        record.event.startTime = 0.17 * (double) i;
        record.event.endTime = record.event.startTime + 0.08;
        record.event.peakDepthDb = (float) (i % 7);
        record.event.peakCommandedDb = record.event.peakDepthDb;
        record.event.peakConfidence = 0.5f + 0.007f * (float) i;
        telemetry.publishRecord (record);
    }
    meters.elapsedSeconds.store (11.0);
    meters.confidence.store (0.8f);
    meters.commandedDb.store (3.0f);

    sorvane::ui::EssStrip strip ({ telemetry, meters, *processor.parameterState().getParameter (sorvane::params::ids::range) });
    strip.setSize (1100, 68);
    strip.frameUpdate();

    juce::Image image (juce::Image::ARGB, 1100, 68, true);
    int64_t frames = 0;
    for (auto _ : state)
    {
        juce::Graphics g (image);
        strip.paintEntireComponent (g, false);
        ++frames;
    }
    if (strip.hitList().size() != 64)
        state.SkipWithError ("not all 64 esses were drawn");
    perFrame (state, frames);
}

static void Learn262144 (benchmark::State& state)
{
    const auto& source = programme();
    std::vector<float> history ((size_t) sorvane::engine::learn::historySamples, 0.0f);
    const size_t n = std::min (source.size(), history.size());
    std::copy (source.begin(), source.begin() + (long) n, history.end() - (long) n);

    int confident = 0;
    for (auto _ : state)
    {
        const auto result = sorvane::engine::analyseForLearn (history.data(), (int) history.size(), sampleRate);
        confident = result.confidentFrames;
        benchmark::DoNotOptimize (result);
    }
    state.counters["confidentFrames"] = confident;
}

BENCHMARK (AnalyzerFrameUpdate)->MinTime (1.0)->Unit (benchmark::kMicrosecond);
BENCHMARK (AnalyzerRepaint)->MinTime (1.0)->Unit (benchmark::kMicrosecond);
BENCHMARK (StripPaint64)->MinTime (1.0)->Unit (benchmark::kMicrosecond);
BENCHMARK (Learn262144)->MinTime (1.0)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
