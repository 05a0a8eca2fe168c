/*
 * Looks up rows of the parameter table by identifier or display name, converts choice indices to
 * item texts and back, formats ranges and the absolute threshold for display, and builds the host
 * parameter layout from the table. Every function reads only the one constexpr table and keeps no
 * state, so they may be called in any order. Shown values come from toShown, which subtracts a
 * row's displayOffset; fromShown adds it back.
 */
#include "Parameters.h"

#include <cstring>

namespace sorvane::params
{
// A linear, case-sensitive scan of the table: the first row whose id matches wins, and an unknown
// id gives nullptr.
const Info* find (juce::StringRef id) noexcept
{
    for (const auto& row : table)
        if (id.text.compare (juce::CharPointer_UTF8 (row.id)) == 0)
            return &row;
    return nullptr;
}

// The same scan over display names, ignoring case, so "band low" finds the "Band Low" row.
const Info* findByName (juce::StringRef name) noexcept
{
    for (const auto& row : table)
        if (name.text.compareIgnoreCase (juce::CharPointer_UTF8 (row.name)) == 0)
            return &row;
    return nullptr;
}

juce::String choiceItemText (juce::StringRef id, int index)
{
    const auto* row = find (id);
    // An index outside the choices gives an empty string from the StringArray, as does any
    // non-choice id.
    return row != nullptr && row->choices != nullptr ? (*row->choices)[index] : juce::String();
}

int choiceItemIndex (juce::StringRef id, juce::StringRef text)
{
    const auto* row = find (id);
    // Case is ignored, so "smooth" on "style" gives 0; unknown ids, non-choice rows and missing
    // items give -1.
    return row != nullptr && row->choices != nullptr ? row->choices->indexOf (text, true) : -1;
}

juce::String controlItemText (const Info& row, int index)
{
    if (row.controlItems != nullptr)
        return (*row.controlItems)[index];
    // Without its own control items, a choice is shown in capitals: "Surgical" becomes "SURGICAL".
    return row.choices != nullptr ? (*row.choices)[index].toUpperCase() : juce::String();
}

juce::StringArray controlItems (const Info& row)
{
    juce::StringArray items;
    // Rows without choices yield an empty array; the item count follows the choices even when
    // controlItems is set.
    for (int i = 0; row.choices != nullptr && i < row.choices->size(); ++i)
        items.add (controlItemText (row, i));
    return items;
}

juce::String rangeText (const Info& row)
{
    const auto whole = [] (float value) { return juce::String (juce::roundToInt (value)); };
    const auto withUnit = [&row] (const juce::String& number) {
        // "%" attaches directly ("50%"); any other unit follows a space ("24 dB").
        return number + (juce::String (row.unit) == "%" ? "" : " ") + row.unit;
    };
    const float low = toShown (row, row.start), high = toShown (row, row.end);

    // Ranges ending at or below zero, such as absThreshold after its offset, spell both ends with
    // the minus text and join them with " to ", putting the unit only after the high end.
    if (high <= 0.0f)
    {
        const auto minus = juce::String::fromUTF8 ("\xe2\x88\x92");
        return whole (low).replace ("-", minus) + " to " + withUnit (whole (high).replace ("-", minus));
    }
    // "speed" runs from -50 to 50, so low equals -high and the result is the prefix text followed
    // by "50%". "range" (0 to 24) takes neither branch and ends in "24 dB".
    if (low == -high)
        return withUnit (juce::String::fromUTF8 ("\xc2\xb1") + whole (high));
    return whole (low) + juce::String::fromUTF8 ("\xe2\x80\x93") + withUnit (whole (high));
}

juce::String absThresholdToText (float value)
{
    // The shown value, stored minus absThresholdDisplayOffsetDb, with one decimal place.
    return juce::String (toShown (row (ids::absThreshold), value), 1);
}

float absThresholdFromText (const juce::String& text)
{
    // Text that getDoubleValue cannot parse reads as a shown 0, which is stored as the offset
    // itself.
    return fromShown (row (ids::absThreshold), (float) text.getDoubleValue());
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& row : table)
    {
        // Every parameter ID carries version 1.
        const juce::ParameterID id { row.id, 1 };
        switch (row.kind)
        {
            case Kind::continuous:
            {
                auto attributes = juce::AudioParameterFloatAttributes().withLabel (row.unit);
                // Shown 38 dB lower than stored: dBFS of in-band level.
                if (std::strcmp (row.id, ids::absThreshold) == 0)
                    attributes = attributes.withStringFromValueFunction ([] (float v, int) { return absThresholdToText (v); })
                                     .withValueFromStringFunction ([] (const juce::String& t) { return absThresholdFromText (t); });
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, row.name, juce::NormalisableRange<float> (row.start, row.end, row.step, row.skew), row.defaultValue,
                    attributes));
                break;
            }
            case Kind::choice:
                // The default is stored as a float item index and truncated to int.
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, row.name, *row.choices, (int) row.defaultValue));
                break;
            case Kind::toggle:
                // Any default above 0.5 starts switched on.
                layout.add (std::make_unique<juce::AudioParameterBool> (id, row.name, row.defaultValue > 0.5f));
                break;
        }
    }
    return layout;
}

} // namespace sorvane::params
