#pragma once

#include "tools/render/RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

class SorvaneAudioProcessor;

namespace sorvane::tools
{
/** Everything the command line sets on a processor, in this order: --preset,
    --preset-file, then every --set (all resolved before any is applied). The
    same for a single file and for every file of a batch, so a batch renders
    exactly what single renders would. `ours` is the built-in processor, or
    null for a plug-in binary. False with a one-line message. */
bool applySettings (const RenderOptions& options, juce::AudioProcessor& processor, SorvaneAudioProcessor* ours,
                    juce::String& error);

} // namespace sorvane::tools
