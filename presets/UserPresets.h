#pragma once

#include "presets/PresetAdapter.h"

class SorvaneAudioProcessor;

namespace sorvane::presets
{
constexpr const char* productCode = "Srvn";
constexpr const char* productName = "Sorvane De-Esser";

/** This product's binding of user presets to the processor: every parameter
    but "bypass", "listen" and "output" is covered, and a loaded preset's name
    goes into the processor's shown-preset record. */
talvor::presets::Adapter makeUserPresetAdapter (SorvaneAudioProcessor& processor);

} // namespace sorvane::presets
