// Saving and restoring the session state, with both A/B slots filled and a
// shown user preset: what a host pays per save and per load.

#include "params/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void fill (sorvane::plugin::SorvaneAudioProcessor& p)
{
    auto* amount = p.parameterState().getParameter (sorvane::params::ids::amount);
    amount->setValueNotifyingHost (0.3f);
    p.abSwitchTo (false);
    amount->setValueNotifyingHost (0.7f);
    p.setRefCalDb (-1.25f);
    p.shownPreset().setUserPreset ("Bench Vox");
}
} // namespace

static void GetStateInformation (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    sorvane::plugin::SorvaneAudioProcessor p;
    fill (p);
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
}

static void SetStateInformation (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    sorvane::plugin::SorvaneAudioProcessor source, p;
    fill (source);
    juce::MemoryBlock block;
    source.getStateInformation (block);
    state.counters["blobBytes"] = (double) block.getSize();
    for (auto _ : state)
        p.setStateInformation (block.getData(), (int) block.getSize());
}

BENCHMARK (GetStateInformation)->Unit (benchmark::kMicrosecond);
BENCHMARK (SetStateInformation)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
