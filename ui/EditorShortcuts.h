#pragma once

#include "toolkit/ui/ShortcutSet.h"
#include "toolkit/ui/ShortcutSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace sorvane::ui
{
/** The window's keyboard: the shortcut set (the keys and the guide rows of
    the mouse gestures), the sheet that shows it, and the dispatch that decides
    who gets a key.

    Message thread only. The window owns this and passes its commands in; each
    command must do nothing once the window is gone, since a host callback may
    close the window while a key's command runs. */
class EditorShortcuts
{
public:
    /** What the keys run. */
    struct Commands
    {
        std::function<void (int listenValue)> pressListen; // 1 Band, 2 Voice, 3 Removed
        std::function<void()> toggleDrawer;
        std::function<void()> learn;
        std::function<void()> toggleBypass;
        std::function<void()> closeSomething; // the inspect card, else the drawer
    };

    /** The sheet opens over `window`, which owns this. Pro Tools swaps the
        fine-drag and reset-click keys in the guide rows. */
    EditorShortcuts (juce::Component& window, Commands commands, bool isProTools);

    /** The guide's words for the fine drag and the reset click ("SHIFT + drag"
        and "CTRL + click"; "CTRL + drag" and "ALT + click" in Pro Tools). */
    static juce::String fineDragKeyText (bool isProTools);
    static juce::String resetClickKeyText (bool isProTools);

    /** Shows the sheet over the whole window; made on first use and kept. */
    void showSheet();

    /** The dispatch, with the component that has the keyboard focus: a dialog
        or text field keeps its keys; with the sheet shown only Escape (closing
        it) is taken; "?" opens the sheet; then the shortcut set. True when the
        key was used. */
    bool handleKey (const juce::KeyPress& key, juce::Component* focused);

    const quarzel::ui::ShortcutSet& getSet() const noexcept { return set; }
    quarzel::ui::ShortcutSheet* getSheet() const noexcept { return sheet.get(); }

private:
    juce::Component& window;
    quarzel::ui::ShortcutSet set;
    std::unique_ptr<quarzel::ui::ShortcutSheet> sheet;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorShortcuts)
};
} // namespace sorvane::ui
