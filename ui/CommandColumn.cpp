/*
 * Builds the four command chips and wires each click either to a Commands callback or to the
 * "bypass" parameter. The chips are members here, but the window must call addToWindow to add them
 * and layOut to place them. Bypass lighting flows one way: a click writes the parameter through
 * the attachment, and the attachment's callback relights the chip, so automation lights it the
 * same way. The DRAWER chip lights only through showDrawerShown.
 */
#include "ui/CommandColumn.h"

#include "ui/EditorTooltips.h"
#include "ui/LearnChip.h"

namespace sorvane::ui
{
CommandColumn::CommandColumn (juce::Component& windowToUse, juce::RangedAudioParameter& bypass, juce::LookAndFeel& look,
                              quarzel::ui::TooltipHost& tooltipHostToUse, Commands commandsToUse)
    : window (windowToUse),
      bypassParameter (bypass),
      lookAndFeel (look),
      tooltipHost (tooltipHostToUse),
      commands (std::move (commandsToUse)),
      learnChip (sorvane::ui::learnChip::label, sorvane::ui::learnChip::tooltip()),
      drawerChip (tooltips::drawerCaption, tooltips::drawerChip()),
      bypassChip (params::row (params::ids::bypass).caption, tooltips::forParameter (params::ids::bypass)),
      optionsChip (tooltips::optionsCaption, tooltips::optionsChip()),
      bypassAttachment (
          bypass, [this] (float value) { setBypassLit (value > 0.5f); }, nullptr)
{
    // Each chip belongs to this column, so a click on it finds the column alive.
    learnChip.onClick = [this] { commands.learn(); };

    drawerChip.setClickingTogglesState (true);
    drawerChip.onClick = [this] { commands.toggleDrawer(); };

    // A click flips the chip's own state at once; setBypassLit then sets it to match the
    // parameter, without sending a notification.
    bypassChip.setClickingTogglesState (true);
    // Lights the chip from the stored value before any click or automation arrives.
    bypassAttachment.sendInitialUpdate();
    bypassChip.onClick = [this] { toggleBypass(); };

    optionsChip.onClick = [this] { showOptionsMenu(); };
}

void CommandColumn::addToWindow()
{
    for (auto* chip : { &learnChip, &drawerChip, &bypassChip, &optionsChip })
        window.addAndMakeVisible (*chip);
}

void CommandColumn::layOut (const EditorLayout& layout)
{
    learnChip.setBounds (layout.learn);
    drawerChip.setBounds (layout.drawerChip);
    bypassChip.setBounds (layout.bypass);
    optionsChip.setBounds (layout.options);
}

void CommandColumn::toggleBypass()
{
    // The state is read from the parameter, not the chip, because the chip has already flipped its
    // toggle state when onClick runs.
    const bool wasOn = bypassParameter.getValue() > 0.5f;
    bypassAttachment.setValueAsCompleteGesture (wasOn ? 0.0f : 1.0f);
}

void CommandColumn::setBypassLit (bool shouldBeLit)
{
    // Both conditions are checked, since a click can leave the toggle state out of step with
    // bypassLit.
    if (shouldBeLit == bypassLit && bypassChip.getToggleState() == shouldBeLit)
        return;

    bypassLit = shouldBeLit;
    bypassChip.lit = shouldBeLit;
    bypassChip.setToggleState (shouldBeLit, juce::dontSendNotification);
    bypassChip.repaint();
}

void CommandColumn::showDrawerShown (bool isShown)
{
    // A drawer click also flips the chip's state before the window reports, so both flags are
    // compared here too.
    if (drawerChip.getToggleState() == isShown && drawerChip.lit == isShown)
        return;

    drawerChip.setToggleState (isShown, juce::dontSendNotification);
    drawerChip.lit = isShown;
    drawerChip.repaint();
}

void CommandColumn::showLearnOutcome (const engine::LearnResult& result)
{
    sorvane::ui::showLearnOutcome (learnChip, result);
}

juce::PopupMenu CommandColumn::makeOptionsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    tooltipHost.addOptionsSection (menu, false);
    tooltipHost.addShortcutsItem (menu, commands.showShortcuts);
    return menu;
}

void CommandColumn::showOptionsMenu()
{
    // The menu opens asynchronously, so the click handler returns at once; it is anchored to the
    // OPTIONS chip.
    makeOptionsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsChip));
}
} // namespace sorvane::ui
