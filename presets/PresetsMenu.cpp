/*
 * Builds the PRESETS popup and acts on its result. Factory rows get ids equal to their index plus
 * one and sit under a header at each change of category, followed by the user section. A chosen id
 * is checked and control gestures ended first; then either the user menu handles it, or the
 * factory preset is applied and, if the window survived, the caption is updated.
 */
#include "presets/PresetsMenu.h"

#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"

#include <cstring>
#include <memory>

namespace sorvane::presets
{
void addFactorySection (juce::PopupMenu& menu)
{
    for (int i = 0; i < numFactoryPresets; ++i)
    {
        const auto& row = factory[(size_t) i];
        // A header is added only where the category differs from the previous row, so each run of
        // equal categories gets one header.
        if (i == 0 || std::strcmp (row.category, factory[(size_t) i - 1].category) != 0)
        {
            // The break is tested only at a category change, so the row at firstRowOfSecondColumn
            // must begin a category to start the second column.
            if (i == firstRowOfSecondColumn)
                menu.addColumnBreak(); // marks the last item added, row 13
            menu.addSectionHeader (juce::String::fromUTF8 (row.category));
        }
        // Ids start at 1 because 0 is what a dismissed menu returns.
        menu.addItem (i + 1, juce::String::fromUTF8 (row.name), true, false);
    }
}

juce::PopupMenu buildPresetsMenu (talvor::presets::UserPresetMenu& userPresets)
{
    juce::PopupMenu menu;
    addFactorySection (menu);
    userPresets.addUserSection (menu);
    return menu;
}

juce::PopupMenu::Options presetsMenuOptions (juce::Component& chip)
{
    return juce::PopupMenu::Options()
        .withTargetComponent (&chip)
        .withMinimumNumColumns (2)
        .withMaximumNumColumns (2);
}

void handlePresetsMenuResult (int id, sorvane::plugin::SorvaneAudioProcessor& processor, talvor::presets::UserPresetMenu& userPresets,
                              const std::function<bool()>& endControlGestures,
                              const std::function<void (const juce::String&)>& setChipCaption)
{
    const bool isFactoryRow = id >= 1 && id <= numFactoryPresets;
    if (! isFactoryRow && ! talvor::presets::UserPresetMenu::isUserId (id))
        return;

    if (endControlGestures && ! endControlGestures())
        return; // the window is gone

    if (! isFactoryRow)
    {
        userPresets.handleMenuResult (id);
        return;
    }

    // The menu dies with the window; its `alive` flag tells whether a host closed
    // the window while the parameters were being written.
    const auto windowAlive = userPresets.alive;
    const int index = id - 1;
    applyFactoryPreset (processor, index);
    if (! *windowAlive)
        return;

    // Reached only when the window outlived the parameter writes, since userPresets and the
    // caption callback belong to it.
    userPresets.forgetCurrent();
    if (setChipCaption)
        setChipCaption (juce::String::fromUTF8 (factory[(size_t) index].name));
}

juce::String captionFor (const talvor::presets::ShownPreset::Snapshot& shown)
{
    if (shown.userPreset.isNotEmpty())
        return shown.userPreset;
    // A negative or out-of-range index, such as -1, falls through to the default caption.
    if (shown.factoryIndex >= 0 && shown.factoryIndex < numFactoryPresets)
        return juce::String::fromUTF8 (factory[(size_t) shown.factoryIndex].name);
    return defaultCaption;
}

juce::String adoptRecordedPreset (talvor::presets::UserPresetMenu& userPresets)
{
    userPresets.adoptShown();
    // When no shown-preset record is bound, a default Snapshot is captioned instead.
    const auto* shown = userPresets.adapter.shown;
    return captionFor (shown != nullptr ? shown->snapshot() : talvor::presets::ShownPreset::Snapshot());
}

} // namespace sorvane::presets
