/*
 * Binds the processor to the shared user-preset adapter under this product's code and name, with
 * bypass, listen and output kept out of presets.
 */
#include "UserPresets.h"

#include "plugin/PluginProcessor.h"
#include "plugin/ProductIdentity.h"

namespace sorvane::presets
{
talvor::presets::Adapter makeUserPresetAdapter (sorvane::plugin::SorvaneAudioProcessor& processor)
{
    talvor::presets::Adapter adapter { processor, plugin::productCode, plugin::productName, { params::ids::bypass, params::ids::listen, params::ids::output } };
    adapter.shown = &processor.shownPreset();
    return adapter;
}

} // namespace sorvane::presets
