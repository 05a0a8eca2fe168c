#pragma once

#include "tools/render/RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace sorvane::plugin
{
class SorvaneAudioProcessor;
}

namespace sorvane::tools
{
/** Applies --preset (a factory preset by name) and --preset-file (a user preset
    file, read by the preset store's reader and applied with its snapping) to
    the built-in processor (`ours`) or, for --preset, to a plug-in binary by
    parameter name. On failure returns false with a one-line message. */
bool applyPresetOptions (const RenderOptions& options, juce::AudioProcessor& processor, sorvane::plugin::SorvaneAudioProcessor* ours,
                         juce::String& error);

/** Writes the built-in processor's settings as a user preset file. */
bool savePresetFile (sorvane::plugin::SorvaneAudioProcessor& processor, const juce::String& path, const juce::String& name,
                     juce::String& error);

} // namespace sorvane::tools
