#pragma once

// The user-preset half of a plug-in's preset menu: the listing of the user's
// presets, loading, saving, replacing, renaming and deleting them with their
// dialogs and notices, and which user preset is the current one.
//
// The window that owns the menu (the `owner`) shows the popup menu, ends its
// control gestures before handing a result over, and supplies two callbacks:
// onShowName (a preset was loaded: show this name) and onCurrentChanged
// (`current` may have changed after a save, rename or delete).
//
// Message thread only. Every dialog callback holds `alive` and does nothing
// once the menu is gone; the destructor dismisses the open dialogs, so no
// callback ever reaches a closed window.

#include "talvor/presets/PresetAdapter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace talvor::presets
{
class UserPresetMenu
{
public:
    /** Result ids of the user section. Ids 1 to 9999 are the product's own. */
    static constexpr int noPresetsId = 10000;  // "No saved presets yet" (disabled)
    static constexpr int saveId = 10001;       // "Save preset..."
    static constexpr int showFolderId = 10002; // "Show preset folder"
    static constexpr int loadIdBase = 10100;   // + index into entries
    static constexpr int renameIdBase = 10500; // + index
    static constexpr int deleteIdBase = 10900; // + index
    static constexpr int lastId = 11299;
    static constexpr int maxListed = 400; // entries shown in the menu

    /** Whether a menu result belongs to the user section. */
    static constexpr bool isUserId (int id) noexcept { return id >= noPresetsId && id <= lastId; }

    /** The owner is the window the dialogs belong to; it must outlive this object
        (make this a member of it). Adopts the recorded user preset right away. */
    UserPresetMenu (Adapter adapterToUse, juce::Component& ownerComponent);

    /** Dismisses every open dialog without running its callback. */
    ~UserPresetMenu();

    //==============================================================================
    /** Lists the user presets afresh (the first maxListed of them) and appends the
        user section: a separator, the header "User", one item per preset (ticked
        when it is `current`) or the disabled "No saved presets yet", a separator,
        "Save preset...", the "Rename preset" and "Delete preset" submenus
        (disabled when there are no presets) and "Show preset folder". */
    void addUserSection (juce::PopupMenu& menu);

    /** Runs the user-section item `id` (see isUserId); the caller has already ended
        its control gestures. Ids that name no entry of the last listing do nothing. */
    void handleMenuResult (int id);

    /** Loads a preset file and applies it to the covered parameters (without change
        gestures), then makes it the current and shown user preset and calls
        onShowName. A failure shows "Could not load preset" and changes nothing. */
    Result load (const Entry& entry);

    /** current = the shown-preset record's user preset. */
    void adoptShown();

    /** No current user preset, and none in the shown-preset record (a factory
        preset was applied). */
    void forgetCurrent();

    /** The "Save preset" dialog; a taken name asks "Replace preset?". */
    void promptSave();

    /** Saves the current settings as `name`. Code 11 when the name is taken and
        `replace` is false. On success the cleaned name becomes `current` and
        onCurrentChanged runs; on failure nothing changes. */
    Result saveAs (const juce::String& name, bool replace);

    /** The "Rename preset" dialog for an entry. */
    void promptRename (Entry entry);

    /** The "Delete preset?" question for an entry. */
    void confirmDelete (Entry entry);

    /** A window with the message and an "OK" button. */
    void showNotice (const juce::String& title, const std::string& message);

    /** A window with a text field named "name" (at most 64 characters typed), the OK
        button and "Cancel"; `onOk` receives the text when OK closes it. */
    void showTextDialog (const juce::String& title, const juce::String& message, const juce::String& initialText,
                         const juce::String& okLabel, std::function<void (const juce::String&)> onOk);

    /** A question with the OK button and "Cancel"; `onOk` runs when OK closes it. */
    void showConfirm (const juce::String& title, const juce::String& message, const juce::String& okLabel,
                      std::function<void()> onOk);

    /** A new dialog window (not yet shown) belonging to the owner, in its look, and
        recorded in openDialogs. It deletes itself when dismissed once shown. */
    juce::AlertWindow* makeWindow (const juce::String& title, const juce::String& message);

    //==============================================================================
    // Read these; they change only through the methods above.
    Adapter adapter;
    std::function<void (const juce::String&)> onShowName; // set by the owner
    std::function<void()> onCurrentChanged;               // set by the owner
    juce::Component& owner;
    std::vector<Entry> entries; // as listed when the menu was last built
    juce::String current;       // the user preset last loaded or saved; empty for none
    std::vector<juce::Component::SafePointer<juce::AlertWindow>> openDialogs;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    /** Shows the preset folder; empty means the system's file browser (tests replace it). */
    std::function<bool (const std::string& folder)> revealFolder;

private:
    JUCE_DECLARE_NON_COPYABLE (UserPresetMenu)
};

/** The usual chip wiring: onShowName sets the caption; onCurrentChanged, when a
    preset is current, sets the caption to it and records it in the shown-preset
    record (and leaves both alone when none is). */
void showCurrentOnCaption (UserPresetMenu& menu, std::function<void (const juce::String&)> setCaption);

} // namespace talvor::presets
