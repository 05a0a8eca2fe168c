#include "ParameterAssignment.h"

#include "params/Parameters.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace sorvane::tools
{
namespace
{
    juce::String identifierOf (juce::AudioProcessorParameter& p)
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (&p))
            return withId->paramID;
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&p))
            return hosted->getParameterID();
        return {};
    }

    /** Our identifier's display name, so --set bandLo=... also works on our plug-in binaries. */
    juce::String displayNameForOurId (const juce::String& key)
    {
        for (const auto& row : params::table)
            if (key.equalsIgnoreCase (row.id))
                return row.name;
        return {};
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& key)
    {
        const auto& all = processor.getParameters();
        for (auto* p : all)
            if (identifierOf (*p) == key)
                return p;
        const auto ourName = displayNameForOurId (key);
        for (auto* p : all)
        {
            const auto name = p->getName (256).trim();
            if (name.equalsIgnoreCase (key) || identifierOf (*p).equalsIgnoreCase (key)
                || (ourName.isNotEmpty() && name.equalsIgnoreCase (ourName)))
                return p;
        }
        return nullptr;
    }

    /** strtod in the "C" locale whatever LC_NUMERIC says: a user in a
        comma-decimal locale who types --set output=-1.5 means minus one and a
        half, not minus one followed by junk. */
    double strtodInCLocale (const char* text, char** end)
    {
        // Made once, kept for the life of the process.
        static const locale_t cLocale = newlocale (LC_NUMERIC_MASK, "C", (locale_t) nullptr);
        return cLocale != (locale_t) nullptr ? strtod_l (text, end, cLocale) : std::strtod (text, end);
    }

    /** A plain decimal number, optionally followed by the parameter's unit ("-3 dB", "4500Hz"). */
    std::optional<double> parseNumber (const juce::String& text, const juce::String& unit)
    {
        auto trimmed = text.trim();
        if (unit.isNotEmpty() && trimmed.endsWithIgnoreCase (unit))
            trimmed = trimmed.dropLastCharacters (unit.length()).trim();
        const auto utf8 = trimmed.toStdString();
        if (utf8.empty())
            return std::nullopt;
        char* end = nullptr;
        const double value = strtodInCLocale (utf8.c_str(), &end);
        if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
            return std::nullopt;
        return value;
    }

    juce::String formatNumber (double v)
    {
        return juce::String (v, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

    /** A value as the window and hosts show it: the absolute threshold in dBFS
        of in-band level, 38 dB below what is stored; everything else as stored. */
    double shownValue (const juce::AudioParameterFloat& parameter, double stored)
    {
        const auto* row = params::find (parameter.paramID);
        return row != nullptr ? stored - (double) row->displayOffset : stored;
    }

    double storedValue (const juce::AudioParameterFloat& parameter, double shown)
    {
        const auto* row = params::find (parameter.paramID);
        return row != nullptr ? shown + (double) row->displayOffset : shown;
    }

    /** How much higher a plug-in binary's own text for one of our parameters
        reads than the window: 0 where the binary shows what the window shows
        (VST3), the display offset where the format carries the stored value
        as it is (LV2 shows the absolute threshold as stored). */
    double binaryTextOffset (juce::AudioProcessorParameter& parameter)
    {
        const auto* row = params::findByName (parameter.getName (256).trim());
        if (row == nullptr || row->displayOffset == 0.0f)
            return 0.0;
        const auto lowest = parseNumber (parameter.getText (0.0f, 256), parameter.getLabel());
        const auto highest = parseNumber (parameter.getText (1.0f, 256), parameter.getLabel());
        const bool readsStored = lowest && highest && std::abs (*lowest - row->start) < 0.01 && std::abs (*highest - row->end) < 0.01;
        return readsStored ? (double) row->displayOffset : 0.0;
    }
} // namespace

std::optional<ResolvedAssignment> resolveAssignment (juce::AudioProcessor& processor, const juce::String& key,
                                                     const juce::String& text, juce::String& error)
{
    auto* parameter = findParameter (processor, key);
    if (parameter == nullptr)
    {
        juce::StringArray known;
        for (auto* p : processor.getParameters())
            known.add (identifierOf (*p).isNotEmpty() && dynamic_cast<juce::AudioProcessorParameterWithID*> (p) != nullptr
                           ? identifierOf (*p)
                           : p->getName (256).trim());
        error = "unknown parameter '" + key + "' (known: " + known.joinIntoString (", ") + ")";
        return std::nullopt;
    }

    const auto label = "'" + key + "'";

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        int index = -1;
        for (int i = 0; i < choice->choices.size(); ++i)
            if (choice->choices[i].equalsIgnoreCase (text.trim()))
                index = i;
        if (index < 0 && text.trim().containsOnly ("0123456789") && text.trim().isNotEmpty())
            index = text.trim().getIntValue();
        if (index < 0 || index >= choice->choices.size())
        {
            error = "value '" + text + "' for " + label + " is not one of: " + choice->choices.joinIntoString (", ")
                    + " (or an index from 0 to " + juce::String (choice->choices.size() - 1) + ")";
            return std::nullopt;
        }
        return ResolvedAssignment { parameter, choice->convertTo0to1 ((float) index) };
    }

    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        const auto t = text.trim().toLowerCase();
        if (t == "on" || t == "true" || t == "1" || t == "yes")
            return ResolvedAssignment { parameter, 1.0f };
        if (t == "off" || t == "false" || t == "0" || t == "no")
            return ResolvedAssignment { parameter, 0.0f };
        error = "value '" + text + "' for " + label + " must be on or off";
        return std::nullopt;
    }

    if (auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (parameter))
    {
        // Values are read as the window shows them, so a threshold copied from
        // the window sets the same threshold here.
        const auto value = parseNumber (text, ranged->getLabel());
        if (! value)
        {
            error = "value '" + text + "' for " + label + " is not a number";
            return std::nullopt;
        }
        const double lowest = shownValue (*ranged, ranged->range.start), highest = shownValue (*ranged, ranged->range.end);
        if (*value < lowest || *value > highest)
        {
            error = "value " + formatNumber (*value) + " for " + label + " is outside " + formatNumber (lowest) + " to "
                    + formatNumber (highest) + (ranged->getLabel().isNotEmpty() ? " " + ranged->getLabel() : "");
            return std::nullopt;
        }
        return ResolvedAssignment { parameter, ranged->convertTo0to1 ((float) storedValue (*ranged, *value)) };
    }

    // A parameter of a plug-in binary: its own text conversion reads the value,
    // and what it shows for the result must be what was asked for. Values are
    // given as the window shows them; where the format shows the stored value,
    // the request is moved to that scale and every figure said back to the
    // user moved back.
    const double offset = binaryTextOffset (*parameter);
    const auto requestedShown = parseNumber (text.trim(), parameter->getLabel());
    const auto wanted = offset != 0.0 && requestedShown ? formatNumber (*requestedShown + offset) : text.trim();
    auto readAs = [parameter] (const juce::String& t) { return juce::jlimit (0.0f, 1.0f, parameter->getValueForText (t)); };
    const auto requested = parseNumber (wanted, parameter->getLabel());
    if (requested)
    {
        const auto lowest = parseNumber (parameter->getText (0.0f, 256), parameter->getLabel());
        const auto highest = parseNumber (parameter->getText (1.0f, 256), parameter->getLabel());
        if (lowest && highest)
        {
            const double lo = std::min (*lowest, *highest), hi = std::max (*lowest, *highest);
            const double tolerance = std::max (1e-3, (hi - lo) * 1e-6);
            if (*requested < lo - tolerance || *requested > hi + tolerance)
            {
                error = "value " + formatNumber (*requested - offset) + " for " + label + " is outside " + formatNumber (lo - offset)
                        + " to " + formatNumber (hi - offset) + (parameter->getLabel().isNotEmpty() ? " " + parameter->getLabel() : "");
                return std::nullopt;
            }
        }
    }
    float normalised = readAs (wanted);
    const auto shown = parameter->getText (normalised, 256).trim();
    bool understood = shown.equalsIgnoreCase (wanted) || (shown + " " + parameter->getLabel()).equalsIgnoreCase (wanted);

    if (! understood && requested)
    {
        const auto landed = parseNumber (shown, parameter->getLabel());
        const double tolerance = std::max (1e-3, std::abs (*requested) * 1e-3);
        if (landed && std::abs (*landed - *requested) > tolerance)
        {
            error = "value " + formatNumber (*requested - offset) + " for " + label + " is outside its range (it would be "
                    + formatNumber (*landed - offset) + ")";
            return std::nullopt;
        }
        understood = landed.has_value();
    }

    // Formats that carry no item names (LV2 exposes our choices as numbers):
    // our own choice parameters still take their item text.
    if (! understood)
    {
        const auto* ours = params::findByName (parameter->getName (256).trim());
        const int index = ours != nullptr ? params::choiceItemIndex (ours->id, wanted) : -1;
        if (index >= 0)
        {
            normalised = readAs (juce::String (index));
            understood = parameter->getText (normalised, 256).trim().equalsIgnoreCase (wanted);
        }
    }

    if (! understood)
    {
        error = "value '" + wanted + "' for " + label + " is not understood by the plug-in (it reads it as '" + shown + "')";
        return std::nullopt;
    }
    return ResolvedAssignment { parameter, normalised };
}

juce::StringArray describeParameters (juce::AudioProcessor& processor)
{
    juce::StringArray lines;
    for (auto* p : processor.getParameters())
    {
        juce::String line = identifierOf (*p);
        if (line.isEmpty() || dynamic_cast<juce::AudioProcessorParameterWithID*> (p) == nullptr)
            line = p->getName (256).trim();
        line = line.paddedRight (' ', 18) + " ";

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
            line << choice->choices.joinIntoString (" | ") << "  (now " << choice->choices[choice->getIndex()] << ")";
        else if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (p))
            line << "on | off  (now " << (toggle->get() ? "on" : "off") << ")";
        else if (auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (p))
            line << formatNumber (shownValue (*ranged, ranged->range.start)) << " to "
                 << formatNumber (shownValue (*ranged, ranged->range.end)) << " " << ranged->getLabel() << "  (now "
                 << formatNumber (shownValue (*ranged, ranged->get())) << ")";
        else if (const double offset = binaryTextOffset (*p); offset != 0.0)
            line << p->getName (256).trim() << "  (now "
                 << formatNumber (parseNumber (p->getCurrentValueAsText(), p->getLabel()).value_or (0.0) - offset)
                 << (p->getLabel().isNotEmpty() ? " " + p->getLabel() : juce::String()) << ")";
        else
            line << p->getName (256).trim() << "  (now " << p->getCurrentValueAsText() << " " << p->getLabel() << ")";
        lines.add (line.trimEnd());
    }
    return lines;
}

} // namespace sorvane::tools
