#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarzel::ui
{
/** Which modifier keys mean "fine drag" and "reset-click" in this host. Pro
    Tools claims Command-drag for its own fine mode and Alt-click for reset,
    so the roles swap there. Wheel and arrow-key fine stepping use Shift on
    every host. */
struct HostModifiers
{
    juce::ModifierKeys::Flags fine = juce::ModifierKeys::shiftModifier;
    juce::ModifierKeys::Flags reset = juce::ModifierKeys::commandModifier;
};

/** The modifiers for a Pro Tools or any other host. */
HostModifiers modifiersForHost (bool isProTools) noexcept;

/** The modifiers for the host this process runs in (asked once per process). */
HostModifiers hostModifiers();

/** Only the modifiers that carry meaning for fine and reset (Shift, Alt,
    Command); mouse buttons and, on the Mac, Control are left out. */
int meaningfulModifiers (juce::ModifierKeys mods) noexcept;

/** A press the feel treats as its own: the left button and nothing that
    makes it a context-menu click (right button, or Control on the Mac). */
bool isPlainLeftPress (juce::ModifierKeys mods) noexcept;
} // namespace quarzel::ui
