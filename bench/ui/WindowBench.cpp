// The plug-in window's costs on the message thread: building it and painting
// it the first time (what a user waits for when opening it), a full repaint
// at the design size, and one per-frame update (the analyser and strip
// polls) with 12.5 ms of new audio and with nothing new.

#include "ui/SorvaneAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int frameSamples = 600; // 12.5 ms at 48 kHz: one display frame's worth

/** A voice-like tone with a noisy ess every 0.8 s, block after block. */
class Feeder
{
public:
    explicit Feeder (sorvane::plugin::SorvaneAudioProcessor& p) : processor (p), buffer (2, frameSamples)
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, frameSamples);
        processor.prepareToPlay (sampleRate, frameSamples);
    }

    void feedFrame()
    {
        for (int i = 0; i < frameSamples; ++i, ++n)
        {
            const double t = (double) n / sampleRate;
            const bool ess = std::fmod (t, 0.8) > 0.6;
            const float x = ess ? 0.3f * (random.nextFloat() * 2.0f - 1.0f)
                                : 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 180.0 * t);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor.processBlock (buffer, midi);
    }

private:
    sorvane::plugin::SorvaneAudioProcessor& processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Random random { 7 };
    juce::int64 n = 0;
};

void paintWhole (juce::Component& c, juce::Image& image)
{
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
}

struct Session
{
    Session()
    {
        setenv ("TALVOR_NO_UPDATE_CHECK", "1", 1);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    sorvane::plugin::SorvaneAudioProcessor processor;
};
} // namespace

static void ConstructAndFirstPaint (benchmark::State& state)
{
    Session s;
    juce::Image image (juce::Image::ARGB, 1100, 680, true);
    for (auto _ : state)
    {
        auto editor = std::make_unique<sorvane::ui::SorvaneAudioProcessorEditor> (s.processor);
        paintWhole (*editor, image);
        state.PauseTiming();
        s.processor.editorBeingDeleted (editor.get());
        editor.reset();
        state.ResumeTiming();
    }
}

static void FullRepaint (benchmark::State& state)
{
    Session s;
    Feeder feeder (s.processor);
    sorvane::ui::SorvaneAudioProcessorEditor editor (s.processor);
    for (int i = 0; i < 200; ++i)
    {
        feeder.feedFrame();
        editor.runFrameWork();
    }
    juce::Image image (juce::Image::ARGB, 1100, 680, true);
    paintWhole (editor, image);
    for (auto _ : state)
        paintWhole (editor, image);
    s.processor.editorBeingDeleted (&editor);
}

static void FrameUpdateWithNewAudio (benchmark::State& state)
{
    Session s;
    Feeder feeder (s.processor);
    sorvane::ui::SorvaneAudioProcessorEditor editor (s.processor);
    for (auto _ : state)
    {
        state.PauseTiming();
        feeder.feedFrame();
        state.ResumeTiming();
        editor.runFrameWork();
    }
    s.processor.editorBeingDeleted (&editor);
}

static void FrameUpdateWithNothingNew (benchmark::State& state)
{
    Session s;
    Feeder feeder (s.processor);
    sorvane::ui::SorvaneAudioProcessorEditor editor (s.processor);
    feeder.feedFrame();
    // Let the display settle: with no new audio the spectra sink to the floor.
    for (int i = 0; i < 400; ++i)
        editor.runFrameWork();
    for (auto _ : state)
        editor.runFrameWork();
    s.processor.editorBeingDeleted (&editor);
}

BENCHMARK (ConstructAndFirstPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (FullRepaint)->Unit (benchmark::kMillisecond);
// Feeding the processor is paused out of the timing; a fixed count keeps
// the run short whatever the update costs.
BENCHMARK (FrameUpdateWithNewAudio)->Unit (benchmark::kMicrosecond)->Iterations (2000);
BENCHMARK (FrameUpdateWithNothingNew)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
