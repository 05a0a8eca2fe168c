/*
 * Builds and runs one window's shortcut table. Each add appends a row tagged with the set's
 * current section. A single-key row gets its display text from keyTextFor, which names the
 * modifiers and then the key through keyWord. dispatch scans the rows in insertion order and runs
 * the first one whose key list holds the pressed key, so an earlier row wins over a later
 * duplicate.
 */
#include "toolkit/ui/ShortcutSet.h"

namespace quarzel::ui
{
namespace
{
    juce::String keyWord (const juce::KeyPress& key)
    {
        // Named keys are tested first, by JUCE's constant or the listed raw code, so they read as
        // words rather than as characters.
        const int code = key.getKeyCode();

        // The platform's own codes, and the Mac codes for stored key presses.
        if (code == juce::KeyPress::tabKey || code == 9)
            return "TAB";
        if (code == juce::KeyPress::returnKey || code == 13)
            return "ENTER";
        if (code == juce::KeyPress::escapeKey || code == 27)
            return "ESC";
        if (code == juce::KeyPress::spaceKey || code == 32)
            return "SPACE";
        // Backspace and forward delete both read as DELETE.
        if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey
            || code == 0x7F || code == 0xF728)
            return "DELETE";
        if (code == juce::KeyPress::upKey || code == 0xF700)
            return "UP";
        if (code == juce::KeyPress::downKey || code == 0xF701)
            return "DOWN";
        if (code == juce::KeyPress::leftKey || code == 0xF702)
            return "LEFT";
        if (code == juce::KeyPress::rightKey || code == 0xF703)
            return "RIGHT";

        const auto character = key.getTextCharacter();
        // A printable typed character (above space) is shown upper-cased, so Shift+a reads "A".
        if (character >= 0x21)
            return juce::String::charToString (character).toUpperCase();

        // When the press carries no text character, a printable ASCII key code is shown instead.
        if (code >= 0x21 && code <= 0x7E)
            return juce::String::charToString ((juce::juce_wchar) code).toUpperCase();

        // Any other key, such as a function key, falls back to JUCE's own description.
        return key.getTextDescription().toUpperCase();
    }
} // namespace

juce::String ShortcutSet::keyTextFor (const juce::KeyPress& key)
{
    juce::StringArray words;
    const auto mods = key.getModifiers();

    // Off the Mac there is no Command key: JUCE's command modifier is the
    // Control key itself, named once and by its own name.
    constexpr bool controlIsCommand = juce::ModifierKeys::ctrlModifier == juce::ModifierKeys::commandModifier;
    // Example: Ctrl+Shift+S off the Mac gives "CTRL SHIFT S", and Cmd+Alt+Z on the Mac gives "CMD
    // ALT Z".
    if (mods.isCommandDown())
        words.add (controlIsCommand ? "CTRL" : "CMD");
    if (mods.isCtrlDown() && ! controlIsCommand)
        words.add ("CTRL");
    if (mods.isAltDown())
        words.add ("ALT");
    if (mods.isShiftDown())
        words.add ("SHIFT");

    words.add (keyWord (key));
    return words.joinIntoString (" ");
}

ShortcutSet& ShortcutSet::add (const juce::KeyPress& key, const juce::String& description,
                               std::function<void()> action)
{
    juce::Array<juce::KeyPress> keys;
    keys.add (key);
    return add (std::move (keys), keyTextFor (key), description, std::move (action));
}

ShortcutSet& ShortcutSet::add (juce::Array<juce::KeyPress> keys, const juce::String& keyText,
                               const juce::String& description, std::function<void()> action)
{
    rows.push_back ({ keyText, description, section, std::move (keys), std::move (action) });
    return *this;
}

bool ShortcutSet::dispatch (const juce::KeyPress& key) const
{
    for (const auto& row : rows)
    {
        // Documentation rows have no keys or action and never match.
        if (row.action == nullptr || row.keys.isEmpty())
            continue;

        // The match uses KeyPress equality, so the modifiers must match as well as the key.
        if (row.keys.contains (key))
        {
            row.action();
            return true;
        }
    }

    return false;
}
} // namespace quarzel::ui
