#pragma once

#include "talvor/presets/PresetAdapter.h"

namespace sorvane::plugin
{
class SorvaneAudioProcessor;
}

namespace sorvane::presets
{
/** This product's binding of user presets to the processor: every parameter
    but "bypass", "listen" and "output" is covered, and a loaded preset's name
    goes into the processor's shown-preset record. */
talvor::presets::Adapter makeUserPresetAdapter (sorvane::plugin::SorvaneAudioProcessor& processor);

} // namespace sorvane::presets
