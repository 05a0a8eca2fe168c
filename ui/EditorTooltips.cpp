/*
 * Builds the window's tooltip texts. A table pairs parameter ids with descriptions that may hold
 * placeholders. forParameter finds the entry for a parameter row, fills {range} from
 * params::rangeText and {match} from the output stage's match-gain limits, and puts the row's
 * caption in front. The chips that are not parameters use the fixed captions declared with them,
 * and the slot chips get plain phrases with no caption.
 */
#include "ui/EditorTooltips.h"

#include "plugin/OutputStage.h"
#include "presets/FactoryPresets.h"

#include <cmath>

namespace sorvane::ui::tooltips
{
namespace
{
    namespace ids = params::ids;

    /** Texts with non-ASCII characters (dashes, plus-minus signs) are written as UTF-8. */
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    /** What a parameter's control does; "{range}" stands for the parameter's
        range as params::rangeText writes it, "{match}" for the loudness
        difference the bypass match covers. */
    struct ParameterTooltip
    {
        const char* id;
        const char* description;
    };

    // clang-format off
    const ParameterTooltip parameterTooltips[] {
        { ids::amount,          "the target: how deep esses are reshaped toward the voice; {range}. Shift = fine, double-click resets" },
        { ids::range,           "the hard depth cap; {range}. Nothing ever exceeds it. Shift = fine, double-click resets" },
        { ids::style,           "Smooth tilt, Split band or Surgical per-ess reduction; in Live mode Surgical runs as Split" },
        { ids::speed,           "trims the auto attack and release together; {range}. Shift = fine, double-click resets" },
        { ids::listen,          "Band solos the pane, Voice everything outside it, Removed plays the delta. Click latches, hold is momentary" },
        { ids::output,          "output trim; {range}. Shift = fine, double-click resets" },
        { ids::bypass,          "gain-matched within {match}, click-free" },
        { ids::thresholdMode,   "Relative rides the program level (the product); Absolute is fixed dBFS" },
        { ids::thresholdOffset, "biases the ride; {range}. Double-click resets" },
        { ids::absThreshold,    "the fixed threshold used in Absolute mode; {range} of in-band level" },
        { ids::latencyMode,     "Precise adds 4 ms lookahead; Live is zero-latency for tracking" },
        { ids::stereoMode,      "Stereo listens to the mid; Mid processes mid only; Sides processes sides only" },
        { ids::channelLink,     "100% links channel depth; lower lets each side follow its own esses" },
        { ids::attackTrim,      "trims the engage speed; {range}" },
        { ids::releaseTrim,     "trims the release speed; {range}" },
        { ids::sensitivity,     "the detector's operating point; higher hears more, lower demands stronger evidence" },
    };
    // clang-format on

    /** A dB figure with one decimal, its sign always written (minus as U+2212). */
    juce::String signedDb (double db)
    {
        // The magnitude is written with one decimal, and the sign is added separately.
        const auto figure = juce::String (std::abs (db), 1);
        // Zero counts as non-negative: 0 gives "+0.0", while -6.0 gives the minus sign and "6.0".
        return (db < 0.0 ? utf8 ("\xe2\x88\x92") : juce::String ("+")) + figure;
    }

    /** The bypass match's reach, from the output stage's gain limits. */
    juce::String matchText()
    {
        using plugin::OutputStage;
        // Each gain ratio becomes dB as 20 log10(gain); a ratio of 0.5 comes out near "−6.0".
        return signedDb (20.0 * std::log10 (OutputStage::minMatchGain)) + " to "
               + signedDb (20.0 * std::log10 (OutputStage::maxMatchGain)) + " dB";
    }

    /** The control's name, then what it does; the glass tooltip draws the name bold. */
    juce::String captioned (const juce::String& caption, const juce::String& description)
    {
        return caption + utf8 (" — ") + description;
    }
} // namespace

juce::String forParameter (const params::Info& row)
{
    // A linear search comparing id text as string_view, so equal contents match even when the
    // pointers differ. Both replacements run on every hit; a description without a placeholder
    // comes out unchanged, and matchText is rebuilt on each call.
    for (const auto& entry : parameterTooltips)
        if (std::string_view (entry.id) == row.id)
            return captioned (row.caption, utf8 (entry.description)
                                               .replace ("{range}", params::rangeText (row))
                                               .replace ("{match}", matchText()));
    // Ids not in the table, such as the band edges, get an empty tooltip.
    return {};
}

juce::String forParameter (std::string_view id)
{
    // params::row resolves the id to its table row, so both overloads share one lookup.
    return forParameter (params::row (id));
}

juce::String strip()
{
    return captioned (stripCaption, "every detected ess; height is commanded depth, brightness is confidence. "
                                    "Click one to inspect its command and available linked spectrum model");
}

juce::String drawerChip()
{
    return captioned (drawerCaption, "threshold mode, latency, stereo, trims, sensitivity");
}

juce::String optionsChip()
{
    return captioned (optionsCaption, "tooltips and the keyboard-shortcut guide");
}

juce::String presetsChip()
{
    // The count comes from numFactoryPresets, so the text follows the factory list.
    return captioned (presetsCaption, juce::String (presets::numFactoryPresets)
                                          + " factory starting points, named for the source they were tuned on, plus your "
                                            "own saved presets; save, rename and delete yours from this menu. Your settings "
                                            "also live in the DAW session");
}

// Slot tooltips name the slot in plain words and carry no caption.
juce::String slotA()
{
    return "Snapshot A";
}

juce::String slotB()
{
    return "Snapshot B";
}

juce::String slotCopy()
{
    return "Copies the live settings onto the other slot";
}
} // namespace sorvane::ui::tooltips
