#pragma once

#include "plugin/PluginProcessor.h"
#include "talvor/presets/UserPresetMenu.h"
#include "toolkit/RendererPolicy.h"
#include "toolkit/glass/GlassLookAndFeel.h"
#include "toolkit/ui/ShortcutSet.h"
#include "toolkit/ui/ShortcutSheet.h"
#include "toolkit/ui/Tooltips.h"
#include "ui/DrawerPanel.h"
#include "ui/EditorLayout.h"
#include "ui/EssAnalyzer.h"
#include "ui/EssStrip.h"
#include "ui/ExactKnob.h"
#include "ui/GlassChipButton.h"
#include "ui/InspectCard.h"
#include "ui/ListenChips.h"
#include "ui/StyleSwitch.h"
#include "talvor/updates/Checker.h"
#include "talvor/updates/UpdateNotice.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace sorvane::ui
{

/** The plug-in window: header (logo, title, PRESETS, A / B / A->B), the ess
    analyser, the ess strip, and the control bar (AMOUNT, RANGE, SPEED, OUTPUT,
    the style switch, the listen chips and the LEARN / DRAWER / BYPASS /
    OPTIONS column), with the drawer and the inspect card floating over the
    analyser. Any size from 880 x 540 to 1760 x 1088.

    Message thread only. The processor is read through its lock-free views
    (meters, display taps, telemetry, audio history), polled at most every
    12.5 ms from the display's vertical blank; the restore count is polled
    every 333 ms. Parameters are written only inside host change gestures, and
    every open gesture is ended before anything changes parameters wholesale
    (an A/B switch, a preset, LEARN). Callbacks that can outlive the window
    check that it still exists. */
class SorvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    private juce::Timer
{
public:
    using InspectCard = sorvane::ui::InspectCard;
    using SecondsClock = std::function<double()>;

    explicit SorvaneAudioProcessorEditor (sorvane::plugin::SorvaneAudioProcessor&);
    ~SorvaneAudioProcessorEditor() override;

    /** Ends every control gesture in progress (the listen press with revert,
        the four knobs, the drawer, the analyser). False when a callback
        deleted the window meanwhile: the caller must then stop. */
    bool endControlGestures();

    /** Shows or hides the drawer; hiding ends its interactions first. */
    void setDrawerVisible (bool shouldShow);

    /** LEARN: ends the gestures, analyses the recent input and places the band,
        the calibration and Amount; the LEARN chip shows the outcome. */
    void runLearn();

    /** Puts the shown preset's name on the PRESETS chip and remembers the
        processor's restore count. */
    void showRecordedPreset();

    /** The per-frame work behind the vertical blank: runs when the window is
        showing and the last accepted frame is at least 12.5 ms older than
        `timestampSeconds`. True when it ran. */
    bool frameUpdate (double timestampSeconds);

    /** The analyser's and the strip's frame updates, unthrottled. */
    void runFrameWork();

    /** Toggles "bypass" as one complete host gesture (the BYPASS chip's click). */
    void toggleBypass();

    /** The OPTIONS menu's items, as the OPTIONS chip shows them. */
    juce::PopupMenu makeOptionsMenu();
    void showOptionsMenu();

    /** The PRESETS menu (factory and user presets), rebuilt on every click,
        and what a chosen item does. */
    juce::PopupMenu makePresetsMenu();
    void showPresetsMenu();
    void handlePresetsMenuResult (int id);

    /** Shows the keyboard-shortcut sheet over the whole window. */
    void showShortcutSheet();

    /** The A and B chips: switch the live slot; the A->B chip: copy it over. */
    void switchSlot (bool toA);
    void copySlot();

    /** Where the vertical-blank update reads the time; tests set their own. */
    void setFrameClock (SecondsClock clock);

    //==============================================================================
    // The window's parts, for tests, benchmarks and the screenshot tool.
    sorvane::ui::EssAnalyzer& getAnalyser() noexcept { return analyser; }
    sorvane::ui::EssStrip& getStrip() noexcept { return strip; }
    sorvane::ui::ExactKnob& getAmountKnob() noexcept { return amountKnob; }
    sorvane::ui::ExactKnob& getRangeKnob() noexcept { return rangeKnob; }
    sorvane::ui::ExactKnob& getSpeedKnob() noexcept { return speedKnob; }
    sorvane::ui::ExactKnob& getOutputKnob() noexcept { return outputKnob; }
    sorvane::ui::StyleSwitch& getStyleSwitch() noexcept { return styleSwitch; }
    sorvane::ui::ListenChips& getListenChips() noexcept { return listenChips; }
    sorvane::ui::GlassChipButton& getLearnChip() noexcept { return learnChip; }
    sorvane::ui::GlassChipButton& getDrawerChip() noexcept { return drawerChip; }
    sorvane::ui::GlassChipButton& getBypassChip() noexcept { return bypassChip; }
    sorvane::ui::GlassChipButton& getOptionsChip() noexcept { return optionsChip; }
    sorvane::ui::GlassChipButton& getPresetsChip() noexcept { return presetsChip; }
    sorvane::ui::GlassChipButton& getSlotAChip() noexcept { return slotAChip; }
    sorvane::ui::GlassChipButton& getSlotBChip() noexcept { return slotBChip; }
    sorvane::ui::GlassChipButton& getSlotCopyChip() noexcept { return slotCopyChip; }
    sorvane::ui::DrawerPanel& getDrawer() noexcept { return drawer; }
    talvor::presets::UserPresetMenu& getUserPresetMenu() noexcept { return userPresets; }
    InspectCard& getInspectCard() noexcept { return inspectCard; }
    talvor::updates::UpdateNotice& getUpdateNotice() noexcept { return *updateNotice; }
    quarzel::ui::TooltipHost& getTooltipHost() noexcept { return tooltipHost; }
    quarzel::glass::GlassLookAndFeel& getGlassLookAndFeel() noexcept { return lookAndFeel; }
    const quarzel::ui::ShortcutSet& getShortcuts() const noexcept { return shortcuts; }
    quarzel::ui::ShortcutSheet* getShortcutSheet() const noexcept { return shortcutSheet.get(); }
    const quarzel::RendererPolicyResult& getRendererPolicy() const noexcept { return rendererPolicy; }
    bool isRendererPolicyApplied() const noexcept { return rendererPolicyApplied; }
    int getSeenRestoreCount() const noexcept { return seenRestoreCount; }

    /** The shortcut sheet's words for the fine-drag and reset-click guide rows
        ("SHIFT + drag" and "CTRL + click" here; Pro Tools swaps the roles). */
    static juce::String fineDragKeyText (bool isProTools);
    static juce::String resetClickKeyText (bool isProTools);

    /** The keyboard dispatch with the component that has the keyboard focus:
        a dialog or text field keeps its keys; with the shortcut sheet shown
        only Escape (closing it) is taken; "?" opens the sheet; then the
        shortcut set. True when the key was used. */
    bool handleKey (const juce::KeyPress& key, juce::Component* focused);

    //==============================================================================
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** The 333 ms poll: the restore count, the update notice and its check. */
    void timerCallback() override;

private:
    void buildShortcuts();
    void setBypassLit (bool shouldBeLit);
    void refreshSlotChips();
    void closeSomething();
    void pressListen (int value);
    void applyRendererPolicyOnce();
    void layoutUpdateNotice();
    void closeWindowsInThisLook();

    sorvane::plugin::SorvaneAudioProcessor& processor;
    quarzel::glass::GlassLookAndFeel lookAndFeel;
    quarzel::RendererPolicyResult rendererPolicy;
    bool rendererPolicyApplied = false;
    quarzel::ui::TooltipHost tooltipHost;

    sorvane::ui::EssAnalyzer analyser;
    sorvane::ui::EssStrip strip;

    sorvane::ui::ExactKnob amountKnob, rangeKnob, speedKnob, outputKnob;
    sorvane::ui::StyleSwitch styleSwitch;
    sorvane::ui::ListenChips listenChips;

    sorvane::ui::GlassChipButton learnChip, drawerChip, bypassChip, optionsChip;
    juce::ParameterAttachment bypassAttachment;
    bool bypassLit = false;

    talvor::presets::UserPresetMenu userPresets;

    sorvane::ui::GlassChipButton presetsChip, slotAChip, slotBChip, slotCopyChip;
    bool slotALit = false, slotBLit = false;

    sorvane::ui::DrawerPanel drawer;
    InspectCard inspectCard;

    sorvane::ui::FrameThrottle frameThrottle;
    SecondsClock frameClock;

    quarzel::ui::ShortcutSet shortcuts;
    std::unique_ptr<quarzel::ui::ShortcutSheet> shortcutSheet;

    juce::VBlankAttachment vblank;

    int seenRestoreCount = 0;

    // The update check every window of the process shares, and its notice in the header.
    juce::SharedResourcePointer<talvor::updates::Checker> updateChecker;
    std::unique_ptr<talvor::updates::UpdateNotice> updateNotice;

    sorvane::ui::EditorLayout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvaneAudioProcessorEditor)
};
} // namespace sorvane::ui
