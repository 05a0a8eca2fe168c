#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace quarzel::ui
{
/** One table per window that serves twice: the keyboard shortcuts the
    window's key handler dispatches, and the rows the shortcut sheet shows
    (documentation rows for mouse gestures carry no key and no action). */
class ShortcutSet
{
public:
    struct Row
    {
        juce::String keyText; // tokens separated by single spaces, e.g. "SHIFT + drag"
        juce::String description;
        juce::String section; // the set's section when the row was added
        juce::Array<juce::KeyPress> keys;
        std::function<void()> action;
    };

    /** The section given to rows added from now on. */
    juce::String section;

    /** Adds a row for one key press; its key text is made from the key press. */
    ShortcutSet& add (const juce::KeyPress& key, const juce::String& description, std::function<void()> action);

    /** Adds a row with its own key text (empty keys and action for documentation rows). */
    ShortcutSet& add (juce::Array<juce::KeyPress> keys, const juce::String& keyText,
                      const juce::String& description, std::function<void()> action);

    /** Runs the first row (in insertion order) that has an action and a key
        press equal to `key`; true when one ran. */
    bool dispatch (const juce::KeyPress& key) const;

    const std::vector<Row>& getRows() const noexcept { return rows; }

    /** The sheet's words for a key press: modifiers (CMD CTRL ALT SHIFT, in
        that order; off the Mac the command modifier is the Control key and
        reads CTRL) and the key, upper-cased and joined by single spaces. */
    static juce::String keyTextFor (const juce::KeyPress& key);

private:
    std::vector<Row> rows;
};
} // namespace quarzel::ui
