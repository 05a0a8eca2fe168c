// The plug-in wrappers' entry point: the processor comes from the libraries,
// and the window is installed here, so the processor library never links the
// window's (the renderer, benchmarks and fuzzers stay free of it).

#include "plugin/PluginProcessor.h"
#include "ui/SorvaneAudioProcessorEditor.h"

namespace
{
juce::AudioProcessorEditor* createPluginWindow (SorvaneAudioProcessor& processor)
{
    return new SorvaneAudioProcessorEditor (processor);
}
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    SorvaneAudioProcessor::setEditorFactory (&createPluginWindow);
    return new SorvaneAudioProcessor();
}
