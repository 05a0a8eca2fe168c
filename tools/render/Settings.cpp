#include "Settings.h"

#include "tools/render/ParameterAssignment.h"
#include "tools/render/PresetOptions.h"

#include <vector>

namespace sorvane::tools
{
bool applySettings (const RenderOptions& options, juce::AudioProcessor& processor, SorvaneAudioProcessor* ours,
                    juce::String& error)
{
    if (! applyPresetOptions (options, processor, ours, error))
        return false;

    std::vector<ResolvedAssignment> resolved;
    for (const auto& [key, value] : options.assignments)
    {
        const auto assignment = resolveAssignment (processor, key, value, error);
        if (! assignment)
            return false;
        resolved.push_back (*assignment);
    }
    for (const auto& a : resolved)
        a.parameter->setValueNotifyingHost (a.normalisedValue);
    return true;
}

} // namespace sorvane::tools
