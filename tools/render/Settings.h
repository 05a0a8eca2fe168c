#pragma once

#include "tools/render/LearnOption.h"
#include "tools/render/RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace sorvane::plugin
{
class SorvaneAudioProcessor;
}

namespace sorvane::tools
{
/** What --learn did for one input. */
struct LearnOutcome
{
    FileLearnResult result; // result.learned.succeeded(): applied
    juce::String message;   // the line to show: what was set, or why nothing was (--learn-optional)
    bool failed = false;    // the error came from --learn (the file), not from the command
};

/** Everything the command line sets on a processor, in this order: --preset,
    --preset-file, --learn or --learn-optional on `input`, then every --set
    (all resolved before the analysis, so a mistake in them costs nothing).
    The same for a single file and for every file of a batch, so a batch
    renders exactly what single renders would. `ours` is the built-in
    processor, or null for a plug-in binary. Call on the message thread.
    False with a one-line message. */
bool applySettings (const RenderOptions& options, juce::AudioProcessor& processor, sorvane::plugin::SorvaneAudioProcessor* ours,
                    const juce::File& input, LearnOutcome& learn, juce::String& error);

/** Every parameter back to its default and the ride calibration to 0, as a
    new processor has them: what one file of a batch set (--learn) must not
    reach the next. Call on the message thread, between renders. */
void resetToDefaults (sorvane::plugin::SorvaneAudioProcessor& processor);

} // namespace sorvane::tools
