/*
 * Builds the user section of the preset popup and carries out its items. addUserSection lists the
 * store and keeps that listing in entries; handleMenuResult later maps a result id back into the
 * same listing by its offset from a base id, so it must follow the build it answers. Save, rename
 * and delete go through modal AlertWindows whose callbacks check the shared alive flag before
 * touching the menu. A successful change updates current, then the ShownPreset record, then calls
 * onCurrentChanged. A load applies the preset through a copied adapter before it looks at any
 * member again.
 */
#include "talvor/presets/UserPresetMenu.h"

#include <algorithm>

namespace talvor::presets
{
namespace
{
    juce::String fromUtf8 (const std::string& text)
    {
        // Passing the byte count converts the whole std::string, not only the part up to a first
        // null byte.
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    // Caps only what is typed into the dialog's name field; the store still validates and cleans
    // the name it saves.
    constexpr int maxTypedNameLength = 64;
} // namespace

UserPresetMenu::UserPresetMenu (Adapter adapterToUse, juce::Component& ownerComponent)
    : adapter (std::move (adapterToUse)), owner (ownerComponent)
{
    // Picks up the name a restored session recorded, so the first menu built already ticks it.
    adoptShown();
}

UserPresetMenu::~UserPresetMenu()
{
    *alive = false;

    // Dismissed with result 0, and deleted now rather than on the next message:
    // a dialog keeps a plain pointer to its owner, which dies right after us.
    for (auto& dialog : openDialogs)
    {
        // The SafePointer is null once a dismissed dialog has deleted itself, so only windows
        // still open are closed here.
        if (auto* window = dialog.getComponent())
        {
            // Result 0 is never the OK button's id, and alive is already false, so no callback
            // acts on this.
            window->exitModalState (0);
            delete window;
        }
    }
}

//==============================================================================
void UserPresetMenu::addUserSection (juce::PopupMenu& menu)
{
    // The listing is kept because the ids of this build index into it; a later build replaces it.
    entries = adapter.makeStore().list();
    // Each action has 400 ids (load 10100 to 10499, rename 10500 to 10899, delete 10900 to 11299),
    // so cutting the listing to maxListed keeps one range from spilling into the next.
    if (entries.size() > (size_t) maxListed)
        entries.resize ((size_t) maxListed);

    menu.addSeparator();
    menu.addSectionHeader ("User");

    juce::PopupMenu renameMenu, deleteMenu;
    if (entries.empty())
        menu.addItem (noPresetsId, "No saved presets yet", false, false);

    for (size_t j = 0; j < entries.size(); ++j)
    {
        const auto name = fromUtf8 (entries[j].name);
        // Ticked only when current is non-empty and equals the listed name exactly: current "Pad"
        // ticks "Pad" but not "pad".
        menu.addItem (loadIdBase + (int) j, name, true, current.isNotEmpty() && current == name);
        renameMenu.addItem (renameIdBase + (int) j, name);
        deleteMenu.addItem (deleteIdBase + (int) j, name);
    }

    menu.addSeparator();
    menu.addItem (saveId, "Save preset...");
    menu.addSubMenu ("Rename preset", renameMenu, ! entries.empty());
    menu.addSubMenu ("Delete preset", deleteMenu, ! entries.empty());
    menu.addItem (showFolderId, "Show preset folder");
}

void UserPresetMenu::handleMenuResult (int id)
{
    // For base 10100 and id 10103, j is 3. count keeps j inside that action's id range, and
    // entries.size() keeps it inside the last listing, so a stale or foreign id gives null.
    const auto entryAt = [this] (int base, int resultId, int count) -> const Entry* {
        const auto j = resultId - base;
        return resultId >= base && j < count && j < (int) entries.size() ? &entries[(size_t) j] : nullptr;
    };

    if (id == showFolderId)
    {
        // An empty revealFolder lets openFolder use the system's file browser; the Result is
        // dropped.
        adapter.makeStore().openFolder (revealFolder); // no folder at all: nothing to show
    }
    else if (id == saveId)
    {
        promptSave();
    }
    else if (auto* toLoad = entryAt (loadIdBase, id, renameIdBase - loadIdBase))
    {
        load (*toLoad);
    }
    else if (auto* toRename = entryAt (renameIdBase, id, deleteIdBase - renameIdBase))
    {
        promptRename (*toRename);
    }
    else if (auto* toDelete = entryAt (deleteIdBase, id, lastId + 1 - deleteIdBase))
    {
        confirmDelete (*toDelete);
    }
}

//==============================================================================
Result UserPresetMenu::load (const Entry& entry)
{
    Preset preset;
    // Off the message thread this is refused with code 13 and takes the failure branch below.
    auto result = adapter.makeStore().loadOnMessageThread (entry.path, preset);
    if (! result.ok())
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            showNotice ("Could not load preset", result.message);
        }
        else
        {
            // Windows are made on the message thread only.
            juce::MessageManager::callAsync ([this, stillAlive = alive, message = result.message] {
                // The posted call may run after the menu is destroyed; the copied flag keeps it
                // from touching this then.
                if (*stillAlive)
                    showNotice ("Could not load preset", message);
            });
        }
        return result;
    }

    // A host may close the window in answer to a parameter change, and this
    // object with it: apply through copies, and record the preset in the
    // processor's record (which outlives every window) before looking at
    // anything of ours again.
    const auto stillAlive = alive;
    // Applying works on this copy, so it still has valid data if the host deletes this object
    // during the apply.
    const Adapter applying (adapter);
    const auto name = fromUtf8 (preset.name);
    applyUserPreset (applying, preset);
    if (! *stillAlive)
        return result;

    // Reached only while this object still exists. The name comes from the file's header, not from
    // its file name.
    current = name;
    if (onShowName)
        onShowName (current);
    return result;
}

void UserPresetMenu::adoptShown()
{
    // With no shown record, current is emptied and no item is ticked.
    current = adapter.shown != nullptr ? adapter.shown->snapshot().userPreset : juce::String();
}

void UserPresetMenu::forgetCurrent()
{
    // onCurrentChanged is not called here, so the caption is left as the caller sets it.
    current.clear();
    if (adapter.shown != nullptr)
        adapter.shown->setUserPreset ({});
}

//==============================================================================
void UserPresetMenu::promptSave()
{
    // Starts from current, so saving again offers the same name and leads to the replace question.
    showTextDialog ("Save preset", "Name this preset:", current, "Save", [this] (const juce::String& text) {
        const auto result = saveAs (text, false);
        // When the name is taken (code 11), the store's message is shown ahead of the question.
        if (result.code == codes::nameTaken)
        {
            showConfirm ("Replace preset?", fromUtf8 (result.message) + " Replace it with the current settings?", "Replace",
                         [this, text] {
                             // text was captured by value. saveAs captures the settings afresh and
                             // saves them again with replace true.
                             const auto replaced = saveAs (text, true);
                             if (! replaced.ok())
                                 showNotice ("Could not save preset", replaced.message);
                         });
        }
        else if (! result.ok())
        {
            showNotice ("Could not save preset", result.message);
        }
    });
}

Result UserPresetMenu::saveAs (const juce::String& name, bool replace)
{
    // The store validates the name, writes the preset under the cleaned name and
    // hands that name back; an existing file is only ever replaced by a rename.
    std::string cleaned;
    // capturePreset gets the name as typed; the store cleans it and hands the cleaned name back
    // through &cleaned.
    auto result = adapter.makeStore().save (capturePreset (adapter, name.toStdString()), replace, &cleaned);
    if (! result.ok())
        return result;

    // current takes the name as the store saved it, not as it was typed.
    current = fromUtf8 (cleaned);
    if (onCurrentChanged)
        onCurrentChanged();
    return result;
}

void UserPresetMenu::promptRename (Entry entry)
{
    // entry is captured by value because entries is rebuilt whenever the menu is listed again.
    showTextDialog ("Rename preset", "New name:", fromUtf8 (entry.name), "Rename", [this, entry] (const juce::String& text) {
        std::string cleaned;
        const auto result = adapter.makeStore().rename (entry, text.toStdString(), &cleaned);
        if (! result.ok())
        {
            showNotice ("Could not rename preset", result.message);
            return;
        }

        const auto oldName = fromUtf8 (entry.name);
        const auto newName = fromUtf8 (cleaned);
        // Only a rename of the ticked preset moves the tick; renaming any other preset leaves
        // current alone.
        if (current.isNotEmpty() && current == oldName)
            current = newName;
        if (adapter.shown != nullptr)
            adapter.shown->replaceUserPreset (oldName, newName);
        if (onCurrentChanged)
            onCurrentChanged();
    });
}

void UserPresetMenu::confirmDelete (Entry entry)
{
    const auto name = fromUtf8 (entry.name);
    // The listed name is captured so the checks after the delete use the name the user saw.
    showConfirm ("Delete preset?", "Delete \"" + name + "\"? This cannot be undone.", "Delete", [this, entry, name] {
        const auto result = adapter.makeStore().remove (entry);
        if (! result.ok())
        {
            showNotice ("Could not delete preset", result.message);
            return;
        }

        // The tick is cleared only when the deleted preset is the current one.
        if (current == name)
            current.clear();
        if (adapter.shown != nullptr)
            adapter.shown->replaceUserPreset (name, {});
        if (onCurrentChanged)
            onCurrentChanged(); // nothing is current now: the caption stays as it was
    });
}

//==============================================================================
void UserPresetMenu::showNotice (const juce::String& title, const std::string& message)
{
    // makeWindow records the window so the destructor can close it; the notice has no callback, so
    // OK only dismisses it.
    auto* window = makeWindow (title, fromUtf8 (message));
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    // The last argument, true, makes the window delete itself when it is dismissed.
    window->enterModalState (true, nullptr, true);
}

void UserPresetMenu::showTextDialog (const juce::String& title, const juce::String& message,
                                     const juce::String& initialText, const juce::String& okLabel,
                                     std::function<void (const juce::String&)> onOk)
{
    auto* window = makeWindow (title, message);
    window->addTextEditor ("name", initialText, {});
    if (auto* field = window->getTextEditor ("name"))
        field->setInputRestrictions (maxTypedNameLength);
    window->addButton (okLabel, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The callback uses this SafePointer to tell whether the window is already gone before it
    // reads the field.
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [stillAlive = alive, safeWindow, onOk = std::move (onOk)] (int result) {
                                     // Only button id 1, the OK button, goes on; Cancel, Escape
                                     // and the destructor's 0 all return here.
                                     if (result != 1 || ! *stillAlive || safeWindow == nullptr)
                                         return;
                                     juce::String text;
                                     // A missing "name" field yields empty text, which the store
                                     // then judges.
                                     if (auto* field = safeWindow->getTextEditor ("name"))
                                         text = field->getText();
                                     if (onOk)
                                         onOk (text);
                                 }),
                             true);
}

void UserPresetMenu::showConfirm (const juce::String& title, const juce::String& message, const juce::String& okLabel,
                                  std::function<void()> onOk)
{
    auto* window = makeWindow (title, message);
    window->addButton (okLabel, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [stillAlive = alive, onOk = std::move (onOk)] (int result) {
                                     // The same rule applies: OK (id 1), a menu still alive and a
                                     // callback set.
                                     if (result == 1 && *stillAlive && onOk)
                                         onOk();
                                 }),
                             true);
}

juce::AlertWindow* UserPresetMenu::makeWindow (const juce::String& title, const juce::String& message)
{
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, &owner);
    // Dialogs take the owner window's look instead of the default one.
    window->setLookAndFeel (&owner.getLookAndFeel());

    // Windows that deleted themselves leave null pointers; they are dropped first, so openDialogs
    // does not grow with every dialog.
    openDialogs.erase (std::remove_if (openDialogs.begin(), openDialogs.end(),
                                       [] (const auto& dialog) { return dialog == nullptr; }),
                       openDialogs.end());
    openDialogs.emplace_back (window);
    return window;
}

//==============================================================================
void showCurrentOnCaption (UserPresetMenu& menu, std::function<void (const juce::String&)> setCaption)
{
    // After a load the caption is always set, even to an empty name.
    menu.onShowName = setCaption;
    // The menu owns this callback and is the only one to call it: the reference stays good.
    menu.onCurrentChanged = [&menu, setCaption = std::move (setCaption)] {
        // With no current preset, for example right after deleting it, neither the caption nor the
        // record is touched.
        if (menu.current.isEmpty())
            return;
        if (setCaption)
            setCaption (menu.current);
        if (menu.adapter.shown != nullptr)
            menu.adapter.shown->setUserPreset (menu.current);
    };
}

} // namespace talvor::presets
