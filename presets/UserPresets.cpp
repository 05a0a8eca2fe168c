#include "UserPresets.h"

#include "plugin/PluginProcessor.h"

namespace sorvane::presets
{
talvor::presets::Adapter makeUserPresetAdapter (SorvaneAudioProcessor& processor)
{
    talvor::presets::Adapter adapter { processor, productCode, productName, { params::ids::bypass, params::ids::listen, params::ids::output } };
    adapter.shown = &processor.shownPreset();
    return adapter;
}

} // namespace sorvane::presets
