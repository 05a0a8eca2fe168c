/*
 * Builds the window's keyboard shortcuts and routes key presses to them. The constructor fills the
 * set section by section: mouse-gesture guide rows that have no key and no action, then the real
 * key bindings, which run the Commands the window passed in. handleKey checks, in order, a focused
 * dialog or text field, an open sheet, "?", and finally set.dispatch. showSheet hands the owned
 * sheet pointer and the set to ShortcutSheet::show.
 */
#include "ui/EditorShortcuts.h"

#include "toolkit/ui/HostModifiers.h"

namespace sorvane::ui
{
namespace
{
    /** Texts with non-ASCII characters are written as UTF-8. */
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    /** The sheet's word for a modifier key. Off the Mac, JUCE's command
        modifier is the Control key and is named so. */
    juce::String modifierWord (int flag)
    {
        if (flag == juce::ModifierKeys::shiftModifier)
            return "SHIFT";
        if (flag == juce::ModifierKeys::altModifier)
            return "ALT";
#if JUCE_MAC
        if (flag == juce::ModifierKeys::commandModifier)
            return "CMD";
#endif
        // Every other flag reads CTRL, including commandModifier off the Mac and ctrlModifier.
        return "CTRL";
    }
} // namespace

juce::String EditorShortcuts::fineDragKeyText (bool isProTools)
{
    // modifiersForHost picks the modifier flags for the host, and the fine-drag flag becomes its
    // word, e.g. "SHIFT + drag".
    return modifierWord (quarzel::ui::modifiersForHost (isProTools).fine) + " + drag";
}

juce::String EditorShortcuts::resetClickKeyText (bool isProTools)
{
    return modifierWord (quarzel::ui::modifiersForHost (isProTools).reset) + " + click";
}

//==============================================================================
EditorShortcuts::EditorShortcuts (juce::Component& windowToUse, Commands commands, bool isProTools)
    : window (windowToUse)
{
    // A guide row has an empty KeyPress and a null action, so it only describes a gesture on the
    // sheet; keyText is shown as given.
    const auto guide = [this] (const juce::String& keyText, const char* description) {
        set.add ({}, keyText, utf8 (description), nullptr);
    };

    // Each section name is assigned before the rows that belong under it.
    set.section = "CONTROLS";
    guide ("Drag", "Adjust");
    guide (fineDragKeyText (isProTools), "Fine adjust, 10x finer");
    guide ("Wheel", "Step on the parameter grid");
    guide ("SHIFT + wheel", "Fine steps");
    guide ("Double-click", "Reset to default; value box: type an exact value");
    guide (resetClickKeyText (isProTools), "Reset to default");
    guide ("ARROWS", "Nudge one grid step; SHIFT = fine");

    set.section = "SORVANE";
    guide ("Drag band", "Move both edges, the band's width kept");
    guide ("Drag edge", "Move that edge alone");
    guide ("Click band", "Show exact LOW / HIGH fields (Hz or kHz)");
    guide ("Band Left / Right", "Move selected edge or body; Shift = fine");
    guide ("Band Enter / Escape", "Type selected edge / close band values");
    guide ("SHIFT + drag band", "Fine, 0.25x (band and edges)");
    guide ("Wheel over band", "Widen / narrow around the centre; SHIFT = fine");
    guide ("Double-click band", "Reset the band to 4.5k / 10k");
    guide ("Click an ess", "Freeze its inspect card");

    // The listen keys press like a keyboard click on the chip: the key of the
    // mode already on returns listening to off.
    const char* const listenNames[] { "Band", "Voice", "Removed" };
    // Value 1 to 3 picks the key '1' to '3' and listenNames[value - 1]. For example, 2 gives key
    // '2', "Listen Voice", and pressListen(2). pressListen is copied into each of the three
    // lambdas; the single-use commands below are moved instead.
    for (int value = 1; value <= 3; ++value)
    {
        set.add (juce::KeyPress ('0' + value),
                 juce::String ("Listen ") + listenNames[value - 1] + " (the same key again returns to off)",
                 [pressListen = commands.pressListen, value] { pressListen (value); });
    }

    set.add (juce::KeyPress ('d'), "Show or hide the drawer", std::move (commands.toggleDrawer));
    set.add (juce::KeyPress ('l'), "LEARN: place the band from the last seconds", std::move (commands.learn));
    set.add (juce::KeyPress ('b'), "Toggle bypass", std::move (commands.toggleBypass));
    set.add (juce::KeyPress (juce::KeyPress::escapeKey), "Close the inspect card, the drawer or this sheet",
             std::move (commands.closeSomething));
    set.add ({}, "?", "Open this shortcut sheet", nullptr); // taken by handleKey before the set
}

void EditorShortcuts::showSheet()
{
    quarzel::ui::ShortcutSheet::show (window, sheet, set);
}

bool EditorShortcuts::handleKey (const juce::KeyPress& key, juce::Component* focused)
{
    // A preset dialog or a text field keeps every key it is typed into.
    if (focused != nullptr)
    {
        // Checking the AlertWindow ancestors also covers a text field inside a preset dialog.
        // Returning false leaves the key to the focused component.
        if (dynamic_cast<juce::AlertWindow*> (focused) != nullptr
            || focused->findParentComponentOfClass<juce::AlertWindow>() != nullptr
            || dynamic_cast<juce::TextEditor*> (focused) != nullptr)
            return false;
    }

    // While the sheet is shown, every key but Escape returns false, so no shortcut fires behind
    // it.
    if (sheet != nullptr && sheet->isVisible())
    {
        if (key == juce::KeyPress (juce::KeyPress::escapeKey))
        {
            sheet->setVisible (false);
            // Focus goes back to the window only when it is on screen.
            if (window.isShowing())
                window.grabKeyboardFocus();
            return true;
        }
        return false;
    }

    // Matched on the typed character, so whatever key combination produces "?" on the user's
    // layout opens the sheet.
    if (key.getTextCharacter() == '?')
    {
        showSheet();
        return true;
    }

    // Any other key goes to the set, whose result says whether it was used.
    return set.dispatch (key);
}
} // namespace sorvane::ui
