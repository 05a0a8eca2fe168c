#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace quarzel::ui
{
/** A processor that owns parameters and does nothing else. JUCE runs change
    gestures only on parameters attached to a processor, so a gallery or a test
    that shows controls without audio hosts its parameters on one of these. */
class ParameterOnlyProcessor : public juce::AudioProcessor
{
public:
    explicit ParameterOnlyProcessor (juce::String processorName) : name (std::move (processorName)) {}

    const juce::String getName() const override { return name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    const juce::String name;
};
} // namespace quarzel::ui
