#include "UserPresets.h"

#include "plugin/PluginProcessor.h"

namespace sorvane::presets
{
talvor::presets::Adapter makeUserPresetAdapter (SorvaneAudioProcessor& processor)
{
    return { processor, productCode, productName, { "bypass", "listen", "output" } };
}

} // namespace sorvane::presets
