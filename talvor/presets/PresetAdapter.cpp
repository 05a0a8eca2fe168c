/*
 * Connects a processor's parameter list to Preset values. coveredParameters picks the parameters.
 * capturePreset reads them into a Preset. applyPreset writes a Preset back through snapNormalised
 * and the adapter's optional hooks. applyUserPreset also records the name in the ShownPreset
 * record. Capture and apply both go through coveredParameters, so they see the same parameters in
 * the same order.
 */
#include "PresetAdapter.h"

#include <cmath>

namespace talvor::presets
{
Store Adapter::makeStore() const
{
    return { productCode, directories.empty() ? defaultUserPresetDirectories (productName) : directories };
}

std::vector<juce::AudioProcessorParameterWithID*> coveredParameters (const Adapter& adapter)
{
    std::vector<juce::AudioProcessorParameterWithID*> covered;
    auto* bypass = adapter.processor.getBypassParameter();
    for (auto* parameter : adapter.processor.getParameters())
    {
        // Parameters without an identifier cannot be named in a preset, so the cast drops them.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr || parameter == bypass)
            continue;
        const auto id = withId->paramID.toStdString();
        if (std::find (adapter.excludedParameterIds.begin(), adapter.excludedParameterIds.end(), id)
            != adapter.excludedParameterIds.end())
            continue;
        // serialize refuses any preset holding an invalid identifier, so skipping such parameters
        // here keeps every captured preset savable.
        if (! detail::isValidIdentifier (id))
            continue;
        covered.push_back (withId);
    }
    return covered;
}

Preset capturePreset (const Adapter& adapter, const std::string& name)
{
    Preset preset;
    preset.product = adapter.productCode;
    preset.name = name;
    for (auto* parameter : coveredParameters (adapter))
        preset.params.emplace_back (parameter->paramID.toStdString(), parameter->getValue());
    if (adapter.captureExtras)
        adapter.captureExtras (preset);
    return preset;
}

float snapNormalised (const juce::RangedAudioParameter& parameter, float v)
{
    // clang-format off
    auto roundTrips = [&parameter, v] (float candidate)
    { return parameter.convertTo0to1 (parameter.convertFrom0to1 (candidate)) == v; };
    // clang-format on

    if (roundTrips (v))
        return v;
    // Candidates step away from v one representable float at a time, first toward 1 and then
    // toward 0, for up to four steps each way. The first candidate that round-trips wins, so the
    // nearest one is taken. Stepping toward the bounds keeps the candidates inside 0..1.
    float above = v, below = v;
    for (int step = 0; step < 4; ++step)
    {
        above = std::nextafter (above, 1.0f);
        if (roundTrips (above))
            return above;
        below = std::nextafter (below, 0.0f);
        if (roundTrips (below))
            return below;
    }
    return v;
}

void applyPreset (const Adapter& adapter, const Preset& preset)
{
    if (adapter.beforeApply)
        adapter.beforeApply();

    for (auto* parameter : coveredParameters (adapter))
    {
        const auto id = parameter->paramID.toStdString();
        // A hook that returns true takes over this parameter completely, and no value is set for
        // it here.
        if (adapter.applyParameter && adapter.applyParameter (id))
            continue;

        float v = parameter->getDefaultValue();
        // When the preset lists an identifier more than once, the last value wins. When it does
        // not list it, the default stays.
        for (const auto& [presetId, value] : preset.params)
            if (presetId == id)
                v = value;
        v = juce::jlimit (0.0f, 1.0f, v);
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            v = snapNormalised (*ranged, v);
        parameter->setValueNotifyingHost (v);
    }

    if (adapter.applyExtras)
        adapter.applyExtras (preset);
    if (adapter.afterApply)
        adapter.afterApply();
}

void applyUserPreset (const Adapter& adapter, const Preset& preset)
{
    applyPreset (adapter, preset);
    if (adapter.shown != nullptr)
        adapter.shown->setUserPreset (juce::String::fromUTF8 (preset.name.c_str()));
}

} // namespace talvor::presets
