/*
 * Sets the LEARN chip's label, tooltip and accessible description from the outcome of a learn run,
 * choosing the regular or the failed texts by whether the result succeeded.
 */
#include "ui/LearnChip.h"

namespace sorvane::ui
{
namespace learnChip
{
    juce::String tooltip()
    {
        return juce::String::fromUTF8 (
            "LEARN \xe2\x80\x94 analyses the last seconds of audio; places the band, calibrates the ride, suggests Amount");
    }

    juce::String failedTooltip()
    {
        return juce::String::fromUTF8 (
            "LEARN \xe2\x80\x94 needs a few seconds of audio with audible esses; play the track into it first");
    }
} // namespace learnChip

void showLearnOutcome (GlassChipButton& chip, const engine::LearnResult& result)
{
    const bool ok = result.succeeded();
    const auto text = ok ? learnChip::tooltip() : learnChip::failedTooltip();
    // The tooltip and the description get the same text, so hovering and a screen reader give one
    // message.
    chip.setText (ok ? learnChip::label : learnChip::failedLabel);
    chip.setTooltip (text);
    chip.setDescription (text);
}
} // namespace sorvane::ui
