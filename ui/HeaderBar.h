#pragma once

#include "plugin/PluginProcessor.h"
#include "talvor/presets/UserPresetMenu.h"
#include "talvor/updates/Checker.h"
#include "talvor/updates/UpdateNotice.h"
#include "ui/EditorLayout.h"
#include "ui/GlassChipButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace sorvane::ui
{
/** The window's header bar: the maker's mark and the title (painted on the
    window's header band), the PRESETS chip with its menu and the user presets,
    the slot chips A / B / A→B, and the update notice left of them while a
    newer version is known.

    The chips and the notice are children of the window itself (addToWindow),
    not of a bar component, so the window's child order, keyboard focus order
    and accessibility tree are those of one flat window. The window owns the
    bar, so while the window exists the bar does: callbacks that can outlive
    the window check the window. Message thread only. */
class HeaderBar
{
public:
    /** `window` owns this bar and holds the preset dialogs and the notice's
        panel; the menus are drawn in `look`. `endControlGestures` is the
        window's: it ends every control gesture before a slot switch or a
        preset, and answers false when the window is gone. */
    HeaderBar (plugin::SorvaneAudioProcessor& processor, juce::Component& window, juce::LookAndFeel& look,
               std::function<bool()> endControlGestures);

    /** Adds PRESETS, A, B and A→B (visible) and the notice (hidden until an
        update is known) to the window, in this z-order. */
    void addToWindow();

    /** Places the chips, and the notice right-aligned against the A chip,
        never over the PRESETS chip. */
    void layOut (const EditorLayout& layout);

    /** The header band with its bottom line, the mark and the title. */
    void paint (juce::Graphics& g, const EditorBackdrop& backdrop, float scale) const;

    /** Puts the shown preset's name on the PRESETS chip and remembers the
        processor's restore count. */
    void showRecordedPreset();

    /** The window's poll: a restore since the last look shows its preset; the
        notice reads the update check, which is asked for while the window
        shows. */
    void poll (bool windowShowing);

    /** The PRESETS menu (factory and user presets), rebuilt on every click,
        and what a chosen item does. */
    juce::PopupMenu makePresetsMenu();
    void showPresetsMenu();
    void handlePresetsMenuResult (int id);

    /** The A and B chips: switch the live slot; the A→B chip: copy it over. */
    void switchSlot (bool toA);
    void copySlot();

    GlassChipButton& getPresetsChip() noexcept { return presetsChip; }
    GlassChipButton& getSlotAChip() noexcept { return slotAChip; }
    GlassChipButton& getSlotBChip() noexcept { return slotBChip; }
    GlassChipButton& getSlotCopyChip() noexcept { return slotCopyChip; }
    talvor::presets::UserPresetMenu& getUserPresetMenu() noexcept { return userPresets; }
    talvor::updates::UpdateNotice& getUpdateNotice() noexcept { return *updateNotice; }
    int getSeenRestoreCount() const noexcept { return seenRestoreCount; }

private:
    void refreshSlotChips();
    void layOutUpdateNotice();

    plugin::SorvaneAudioProcessor& processor;
    juce::Component& window;
    juce::LookAndFeel& lookAndFeel;
    std::function<bool()> endControlGestures;

    talvor::presets::UserPresetMenu userPresets;

    GlassChipButton presetsChip, slotAChip, slotBChip, slotCopyChip;
    bool slotALit = false, slotBLit = false;
    int seenRestoreCount = 0;

    // The update check every window of the process shares, and its notice.
    juce::SharedResourcePointer<talvor::updates::Checker> updateChecker;
    std::unique_ptr<talvor::updates::UpdateNotice> updateNotice;

    EditorLayout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};
} // namespace sorvane::ui
