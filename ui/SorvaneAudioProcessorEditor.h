#pragma once

#include "plugin/PluginProcessor.h"
#include "toolkit/RendererPolicy.h"
#include "toolkit/glass/GlassLookAndFeel.h"
#include "toolkit/ui/Tooltips.h"
#include "ui/CommandColumn.h"
#include "ui/DrawerPanel.h"
#include "ui/EditorLayout.h"
#include "ui/EditorShortcuts.h"
#include "ui/EssAnalyzer.h"
#include "ui/EssStrip.h"
#include "ui/ExactKnob.h"
#include "ui/HeaderBar.h"
#include "ui/InspectCard.h"
#include "ui/ListenChips.h"
#include "ui/StyleSwitch.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sorvane::ui
{

/** The plug-in window: the header bar (logo, title, PRESETS, A / B / A→B),
    the ess analyser, the ess strip, and the control bar (AMOUNT, RANGE, SPEED,
    OUTPUT, the style switch, the listen chips and the command column), with
    the drawer and the inspect card floating over the analyser. Any size from
    880 x 540 to 1760 x 1088 (ui/EditorLayout). The window owns its parts and
    wires them to each other and to the processor; the texts of its tooltips
    are in ui/EditorTooltips, its keys in ui/EditorShortcuts.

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

    /** The per-frame work behind the vertical blank: runs when the window is
        showing and the last accepted frame is at least 12.5 ms older than
        `timestampSeconds`. True when it ran. */
    bool frameUpdate (double timestampSeconds);

    /** The analyser's and the strip's frame updates, unthrottled. */
    void runFrameWork();

    /** Where the vertical-blank update reads the time; tests set their own. */
    void setFrameClock (SecondsClock clock);

    /** The keyboard dispatch with the component that has the keyboard focus
        (EditorShortcuts::handleKey). True when the key was used. */
    bool handleKey (const juce::KeyPress& key, juce::Component* focused);

    //==============================================================================
    /** The window's parts, for tests, benchmarks and the screenshot tool: its
        children in z-order (the header bar's and the command column's chips
        among them), then the keyboard and the tooltips. */
    struct Parts
    {
        EssAnalyzer& analyser;
        EssStrip& strip;
        ExactKnob& amountKnob;
        ExactKnob& rangeKnob;
        ExactKnob& speedKnob;
        ExactKnob& outputKnob;
        StyleSwitch& styleSwitch;
        ListenChips& listenChips;
        CommandColumn& commands;
        HeaderBar& header;
        DrawerPanel& drawer;
        InspectCard& inspectCard;
        EditorShortcuts& shortcuts;
        quarzel::ui::TooltipHost& tooltipHost;
    };

    Parts getParts() noexcept;

    const quarzel::RendererPolicyResult& getRendererPolicy() const noexcept { return rendererPolicy; }
    bool isRendererPolicyApplied() const noexcept { return rendererPolicyApplied; }

    //==============================================================================
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** The 333 ms poll: the restore count, the update notice and its check. */
    void timerCallback() override;

private:
    void toggleDrawer();
    void closeSomething();
    void pressListen (int value);
    void applyRendererPolicyOnce();
    void closeWindowsInThisLook();

    sorvane::plugin::SorvaneAudioProcessor& processor;
    quarzel::glass::GlassLookAndFeel lookAndFeel;
    quarzel::RendererPolicyResult rendererPolicy;
    bool rendererPolicyApplied = false;
    quarzel::ui::TooltipHost tooltipHost;

    EssAnalyzer analyser;
    EssStrip strip;

    ExactKnob amountKnob, rangeKnob, speedKnob, outputKnob;
    StyleSwitch styleSwitch;
    ListenChips listenChips;

    CommandColumn commands;
    HeaderBar header;

    DrawerPanel drawer;
    InspectCard inspectCard;

    FrameThrottle frameThrottle;
    SecondsClock frameClock;

    EditorShortcuts shortcuts;

    juce::VBlankAttachment vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvaneAudioProcessorEditor)
};
} // namespace sorvane::ui
