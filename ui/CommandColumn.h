#pragma once

#include "engine/Learn.h"
#include "toolkit/ui/Tooltips.h"
#include "ui/EditorLayout.h"
#include "ui/GlassChipButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sorvane::ui
{
/** The command column at the right of the control bar: LEARN, DRAWER, BYPASS
    and OPTIONS, top to bottom, with the BYPASS chip's link to the "bypass"
    parameter and the OPTIONS menu.

    The chips are children of the window itself (addToWindow), not of a
    column component, so the window's child order, keyboard focus order and
    accessibility tree are those of one flat window. Message thread only. */
class CommandColumn
{
public:
    /** What the chips ask of the window; each must do nothing once the
        window is gone. */
    struct Commands
    {
        std::function<void()> learn;
        std::function<void()> toggleDrawer;
        std::function<void()> showShortcuts;
    };

    /** `window` owns this column. The menus are drawn in `look`; the OPTIONS
        menu takes its options from `tooltipHost`. */
    CommandColumn (juce::Component& window, juce::RangedAudioParameter& bypass, juce::LookAndFeel& look,
                   quarzel::ui::TooltipHost& tooltipHost, Commands commands);

    /** Adds the four chips to the window, visible, in their z-order. */
    void addToWindow();

    void layOut (const EditorLayout& layout);

    /** Toggles "bypass" as one complete host gesture (the BYPASS chip's click);
        the chip lights through the parameter, so it also follows automation. */
    void toggleBypass();

    /** Lights the DRAWER chip while the drawer is shown. */
    void showDrawerShown (bool isShown);

    /** A LEARN run's outcome on the LEARN chip. */
    void showLearnOutcome (const engine::LearnResult& result);

    /** The OPTIONS menu: the toolkit's options and the shortcut sheet. */
    juce::PopupMenu makeOptionsMenu();
    void showOptionsMenu();

    GlassChipButton& getLearnChip() noexcept { return learnChip; }
    GlassChipButton& getDrawerChip() noexcept { return drawerChip; }
    GlassChipButton& getBypassChip() noexcept { return bypassChip; }
    GlassChipButton& getOptionsChip() noexcept { return optionsChip; }

private:
    void setBypassLit (bool shouldBeLit);

    juce::Component& window;
    juce::RangedAudioParameter& bypassParameter;
    juce::LookAndFeel& lookAndFeel;
    quarzel::ui::TooltipHost& tooltipHost;
    Commands commands;

    GlassChipButton learnChip, drawerChip, bypassChip, optionsChip;
    juce::ParameterAttachment bypassAttachment;
    bool bypassLit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandColumn)
};
} // namespace sorvane::ui
