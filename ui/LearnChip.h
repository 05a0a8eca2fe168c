#pragma once

#include "engine/Learn.h"
#include "ui/GlassChipButton.h"

namespace sorvane::ui
{
/** The LEARN chip's texts: its label and, as tooltip and accessible
    description, what it does or (after a failed run) what it needs. */
namespace learnChip
{
    inline constexpr const char* label = "LEARN";
    inline constexpr const char* failedLabel = "LEARN?";
    juce::String tooltip();
    juce::String failedTooltip();
} // namespace learnChip

/** Shows a LEARN run's outcome on the chip: "LEARN" with its normal tooltip
    after a success, "LEARN?" with what it needs after a failure. The chip
    keeps that until the next run. */
void showLearnOutcome (GlassChipButton& chip, const engine::LearnResult& result);

} // namespace sorvane::ui
