#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace sorvane::tools
{
/** Loads a built plug-in binary through JUCE's own hosting: "VST3" with the
    path of a .vst3 bundle, or "LV2" with a plug-in URI (bundles are found on
    the LV2 search path, extended by lv2Paths). */
std::unique_ptr<juce::AudioPluginInstance> loadPluginBinary (const juce::String& format, const juce::String& identifier,
                                                             const juce::StringArray& lv2Paths, double sampleRate,
                                                             int blockSize, juce::String& error);

} // namespace sorvane::tools
