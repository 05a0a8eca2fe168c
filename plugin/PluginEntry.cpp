// The plug-in wrappers' entry point: the processor comes from the libraries,
// and the window is installed here, so the processor library never links the
// editor's (the renderer, benchmarks and fuzzers stay free of it).

#include "plugin/PluginProcessor.h"

namespace
{
juce::AudioProcessorEditor* createPluginWindow (SorvaneAudioProcessor& processor)
{
    // JUCE's generic editor until sorvane::ui has the plug-in's own window.
    return new juce::GenericAudioProcessorEditor (processor);
}
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    SorvaneAudioProcessor::setEditorFactory (&createPluginWindow);
    return new SorvaneAudioProcessor();
}
