/*
 * Applies the command line's settings to a processor in a fixed order, and returns the built-in
 * processor to its defaults between batch files. applySettings runs the preset options first, then
 * resolves every --set into a parameter and normalised value before any analysis. It runs --learn
 * on the input only when the built-in processor is given, and writes the resolved --set values
 * last so they override both presets and learning.
 */
#include "Settings.h"

#include "tools/render/ParameterAssignment.h"
#include "tools/render/PresetOptions.h"

#include "plugin/PluginProcessor.h"

#include <vector>

namespace sorvane::tools
{
bool applySettings (const RenderOptions& options, juce::AudioProcessor& processor, sorvane::plugin::SorvaneAudioProcessor* ours,
                    const juce::File& input, LearnOutcome& learn, juce::String& error)
{
    // Cleared first, so a failure in the presets cannot leave a learn result from an earlier file
    // of a batch in the caller's outcome.
    learn = {};
    if (! applyPresetOptions (options, processor, ours, error))
        return false;

    std::vector<ResolvedAssignment> resolved;
    for (const auto& [key, value] : options.assignments)
    {
        // An unknown key or a bad value stops here with `error` set, before the learn analysis has
        // run and before any parameter has changed.
        const auto assignment = resolveAssignment (processor, key, value, error);
        if (! assignment)
            return false;
        resolved.push_back (*assignment);
    }

    // What the input itself says, after the presets and before every --set.
    if (options.learn && ours != nullptr && ! runLearnOption (options, input, *ours, learn.result, learn.message, error))
    {
        learn.failed = true;
        return false;
    }

    for (const auto& a : resolved)
        a.parameter->setValueNotifyingHost (a.normalisedValue);
    return true;
}

// Sets each parameter through the host-notifying path, like any other change, and zeroes the ride
// calibration, which is not a parameter.
void resetToDefaults (sorvane::plugin::SorvaneAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    processor.setRefCalDb (0.0f);
}

} // namespace sorvane::tools
