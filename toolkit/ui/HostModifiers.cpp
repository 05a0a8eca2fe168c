#include "toolkit/ui/HostModifiers.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quarzel::ui
{
HostModifiers modifiersForHost (bool isProTools) noexcept
{
    if (isProTools)
        return { juce::ModifierKeys::commandModifier, juce::ModifierKeys::altModifier };

    return { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::commandModifier };
}

HostModifiers hostModifiers()
{
    // The host never changes while the process lives.
    static const bool proTools = juce::PluginHostType().isProTools();
    return modifiersForHost (proTools);
}

int meaningfulModifiers (juce::ModifierKeys mods) noexcept
{
    // clang-format off
    return mods.getRawFlags() & (juce::ModifierKeys::shiftModifier
                                 | juce::ModifierKeys::altModifier
                                 | juce::ModifierKeys::commandModifier);
    // clang-format on
}

bool isPlainLeftPress (juce::ModifierKeys mods) noexcept
{
    // On Linux and Windows Control is the Command key (a reset-click), so
    // only the Mac's Control-click counts as a context click here.
    return mods.isLeftButtonDown() && ! mods.isPopupMenu();
}
} // namespace quarzel::ui
