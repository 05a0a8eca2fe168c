#pragma once

#include "params/Parameters.h"

#include <juce_core/juce_core.h>

#include <string_view>

namespace sorvane::ui
{
/** The window's tooltips. Each names its control first and then says what it
    does, "CAPTION — description", which the glass tooltip draws with the
    caption in bold. A parameter's control takes its caption from the
    parameter table, and a tooltip that names the parameter's range names it
    as params::rangeText writes it, so the texts follow the table. The slot
    chips name their slot in plain words instead; the LEARN chip's texts live
    with its feedback (ui/LearnChip.h), the analyser writes its own. */
namespace tooltips
{
    /** The tooltip of the control of `row` in the window. Empty for a
        parameter whose control writes its own (the band edges, on the
        analyser). */
    juce::String forParameter (const params::Info& row);

    /** The same, for one of params::ids. */
    juce::String forParameter (std::string_view id);

    // The controls that are no parameter's: a chip's caption is its label.
    inline constexpr const char* stripCaption = "ESS STRIP";
    inline constexpr const char* drawerCaption = "DRAWER";
    inline constexpr const char* optionsCaption = "OPTIONS";
    inline constexpr const char* presetsCaption = "PRESETS";

    juce::String strip();
    juce::String drawerChip();
    juce::String optionsChip();
    juce::String presetsChip();

    juce::String slotA();
    juce::String slotB();
    juce::String slotCopy();
} // namespace tooltips
} // namespace sorvane::ui
