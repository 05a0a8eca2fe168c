#pragma once

// The PRESETS menu of this product: the factory presets in two columns, then
// the user presets (talvor::presets::UserPresetMenu), and what the window does
// with the chosen item. The window owns one UserPresetMenu, shows the menu from
// its PRESETS chip and hands the result to handlePresetsMenuResult:
//
//     presetsChip.onClick = [this]
//     {
//         sorvane::presets::buildPresetsMenu (userPresets)
//             .showMenuAsync (sorvane::presets::presetsMenuOptions (presetsChip),
//                             [safe = juce::Component::SafePointer<Editor> (this)] (int id)
//                             {
//                                 if (safe == nullptr)
//                                     return;
//                                 sorvane::presets::handlePresetsMenuResult (
//                                     id, safe->processor, safe->userPresets,
//                                     [safe] { return safe != nullptr && safe->endControlGestures(); },
//                                     [safe] (const juce::String& caption) { if (safe != nullptr) safe->presetsChip.setText (caption); });
//                             });
//     };
//
// Message thread only.

#include "talvor/presets/ShownPreset.h"
#include "talvor/presets/UserPresetMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sorvane::plugin
{
class SorvaneAudioProcessor;
}

namespace sorvane::presets
{
/** The PRESETS chip's caption when nothing names a preset. */
constexpr const char* defaultCaption = "Default";

/** The factory row that starts the menu's second column ("Stacks"). */
constexpr int firstRowOfSecondColumn = 13;

/** The factory section: a header before each new category, rows 1 to 24 as
    enabled, never ticked items (id = row position), and a column break after
    row 13 so that "Stacks" starts the second column. */
void addFactorySection (juce::PopupMenu& menu);

/** The whole menu, rebuilt on every click: the factory section, then the user
    section (which lists the user presets afresh). */
juce::PopupMenu buildPresetsMenu (talvor::presets::UserPresetMenu& userPresets);

/** Shown from the chip, in exactly two columns. */
juce::PopupMenu::Options presetsMenuOptions (juce::Component& chip);

/** Runs a chosen item. Factory rows (1 to 24) and user ids first call
    endControlGestures and stop when it answers that the window is gone; a
    factory row is then applied (one gesture per parameter), the current user
    preset forgotten and the caption set to the row's name, while user ids go to
    `userPresets`. Anything else (0 for a dismissed menu) does nothing. The
    references must be alive when this is called; once a callback or a host
    answering a parameter change has closed the window, nothing of it is touched. */
void handlePresetsMenuResult (int id, sorvane::plugin::SorvaneAudioProcessor& processor, talvor::presets::UserPresetMenu& userPresets,
                              const std::function<bool()>& endControlGestures,
                              const std::function<void (const juce::String&)>& setChipCaption);

/** The chip's caption for a shown-preset record: the user preset when one is
    named, else the factory row's name for rows 0 to 23, else "Default". */
juce::String captionFor (const talvor::presets::ShownPreset::Snapshot& shown);

/** For the window's showRecordedPreset: makes the recorded user preset the
    current one and answers the caption of the record. */
juce::String adoptRecordedPreset (talvor::presets::UserPresetMenu& userPresets);

} // namespace sorvane::presets
