/*
 * Applies the preset options of a render and writes user preset files. A factory preset goes
 * straight to the built-in processor when `ours` is given; otherwise each of its values is turned
 * into text and resolved by parameter name against the loaded binary. A preset file is read by the
 * preset store and applied only to the built-in processor, after any factory preset. Saving
 * validates the name, captures and serialises the settings, then writes the file atomically.
 */
#include "PresetOptions.h"

#include "tools/render/ParameterAssignment.h"

#include "plugin/PluginProcessor.h"
#include "plugin/ProductIdentity.h"
#include "presets/FactoryPresets.h"
#include "presets/UserPresets.h"
#include "talvor/presets/PresetStore.h"

namespace sorvane::tools
{
namespace
{
    // Builds the quoted, comma-separated list of factory preset names used in the unknown-preset
    // error.
    juce::String knownFactoryNames()
    {
        juce::StringArray names;
        for (const auto& row : presets::factory)
            names.add (juce::String ("\"") + row.name + "\"");
        return names.joinIntoString (", ");
    }

    /** A factory row as text assignments a plug-in binary can read by name. */
    bool applyFactoryByName (juce::AudioProcessor& processor, int index, juce::String& error)
    {
        // Choice parameters are passed as their item text so the binary matches them by item, not
        // by index; every other value is passed as a plain number, e.g. 80.0 becomes "80".
        auto itemText = [] (const char* id, float value) -> juce::String {
            const auto* row = params::find (id);
            return row != nullptr && row->kind == params::Kind::choice ? params::choiceItemText (id, (int) value)
                                                                       : juce::String (value);
        };

        // Every value is resolved before any is set, so an unknown parameter or unreadable value
        // fails with the binary left unchanged.
        std::vector<ResolvedAssignment> resolved;
        for (const auto& [id, value] : presets::factoryValues (index))
        {
            const auto assignment = resolveAssignment (processor, id, itemText (id, value), error);
            if (! assignment)
                return false;
            resolved.push_back (*assignment);
        }
        for (const auto& a : resolved)
        {
            // Each change is wrapped in a begin/end gesture so it reaches the processor's
            // listeners as a complete edit.
            a.parameter->beginChangeGesture();
            a.parameter->setValueNotifyingHost (a.normalisedValue);
            a.parameter->endChangeGesture();
        }
        return true;
    }
} // namespace

bool applyPresetOptions (const RenderOptions& options, juce::AudioProcessor& processor, sorvane::plugin::SorvaneAudioProcessor* ours,
                         juce::String& error)
{
    if (options.factoryPreset.isNotEmpty())
    {
        // A negative index means no factory preset has that name.
        const int index = presets::findFactoryPreset (options.factoryPreset.toRawUTF8());
        if (index < 0)
        {
            error = "unknown factory preset '" + options.factoryPreset + "' (known: " + knownFactoryNames() + ")";
            return false;
        }
        if (ours != nullptr)
            presets::applyFactoryPreset (*ours, index);
        else if (! applyFactoryByName (processor, index, error))
            return false;
    }

    // Without the built-in processor this step is skipped; parseRenderOptions already refuses
    // --preset-file together with --plugin.
    if (options.presetFile.isNotEmpty() && ours != nullptr)
    {
        // The store's own reader, with the file's folder as the store.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.presetFile);
        // The store is rooted at the file's own folder, so its reader accepts a file anywhere on
        // disk.
        const talvor::presets::Store store { plugin::productCode, { file.getParentDirectory().getFullPathName().toStdString() } };
        talvor::presets::Preset preset;
        const auto result = store.load (file.getFullPathName().toStdString(), preset);
        if (! result.ok())
        {
            error = "cannot use preset '" + options.presetFile + "': " + juce::String::fromUTF8 (result.message.c_str());
            return false;
        }
        // Applied after the factory preset, so the file's values win wherever both set a
        // parameter.
        talvor::presets::applyUserPreset (presets::makeUserPresetAdapter (*ours), preset);
    }
    return true;
}

bool savePresetFile (sorvane::plugin::SorvaneAudioProcessor& processor, const juce::String& path, const juce::String& name,
                     juce::String& error)
{
    std::string cleaned;
    // `result` carries the first failure: serialisation runs only when the name validated, and the
    // validated name, not the raw one, goes into the preset.
    auto result = talvor::presets::validateName (name.toStdString(), cleaned);
    std::string text;
    if (result.ok())
        result = talvor::presets::serialize (talvor::presets::capturePreset (presets::makeUserPresetAdapter (processor), cleaned), text);
    if (! result.ok())
    {
        error = "cannot save preset '" + name + "': " + juce::String::fromUTF8 (result.message.c_str());
        return false;
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    // The parent folder must already exist; it is not created here.
    if (! file.getParentDirectory().isDirectory() || ! talvor::presets::writeTextFileAtomic (file.getFullPathName().toStdString(), text))
    {
        error = "cannot write '" + file.getFullPathName() + "': " + juce::String::fromUTF8 (talvor::presets::messages::writeFailed);
        return false;
    }
    return true;
}

} // namespace sorvane::tools
