#pragma once

// Binds the preset format to one processor's parameters: which parameters a
// user preset covers, how their values are captured, and how a preset's values
// are applied back (with the snapping that makes stored values land exactly).

#include "talvor/presets/PresetFormat.h"
#include "talvor/presets/PresetStore.h"
#include "talvor/presets/ShownPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <string>
#include <vector>

namespace talvor::presets
{
struct Adapter
{
    juce::AudioProcessor& processor;
    std::string productCode;                       // "Srvn"
    std::string productName;                       // last component of the preset folders
    std::vector<std::string> excludedParameterIds; // "bypass", "listen", "output"
    std::function<void()> beforeApply;
    std::function<void()> afterApply;
    std::function<bool (const std::string& id)> applyParameter; // true: skip this parameter
    std::function<void (Preset&)> captureExtras;
    std::function<void (const Preset&)> applyExtras;
    ShownPreset* shown = nullptr;         // the processor's shown-preset record (outlives any window)
    std::vector<std::string> directories; // empty: the default user preset folders

    /** A store of this product's presets: `directories` when set, else the
        default user preset folders for `productName`. */
    Store makeStore() const;
};

/** The processor's parameters in host order that have an identifier, are not
    its bypass parameter, are not excluded, and whose identifier is 1 to 128
    bytes of printable ASCII without space. */
std::vector<juce::AudioProcessorParameterWithID*> coveredParameters (const Adapter& adapter);

/** A preset of the current settings: product, name as given, and the
    normalised value of every covered parameter in order, then the extras. */
Preset capturePreset (const Adapter& adapter, const std::string& name);

/** The value that, read back through the parameter's range, gives exactly v:
    v itself when it round-trips, else the nearest of up to four representable
    floats above or below it (alternating, nearest first) that does; v when none does. */
float snapNormalised (const juce::RangedAudioParameter& parameter, float v);

/** Applies a preset's values to the covered parameters (a missing value takes
    the parameter's default; values clamp to 0..1 and snap as above), without
    change gestures, calling beforeApply, applyParameter, applyExtras and
    afterApply where set. */
void applyPreset (const Adapter& adapter, const Preset& preset);

/** Loading a user preset: applies it (applyPreset) and records its name as the
    shown user preset in the adapter's record, when it has one (the factory row
    there is left as it is). The preset menu and the offline renderer both load
    presets this way. */
void applyUserPreset (const Adapter& adapter, const Preset& preset);

} // namespace talvor::presets
