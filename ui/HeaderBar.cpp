/*
 * Runs the header's controls on behalf of the window. The constructor wires the PRESETS chip to
 * the user-preset menu, the A and B chips to the processor's slot switch, and the notice to the
 * shared update checker. addToWindow then parents these to the window, layOut places them, and
 * paint draws the band, mark and title behind them. poll picks up state restores through the
 * processor's restore count and keeps the notice current. Callbacks that can run after the window
 * is gone hold a SafePointer to it and do nothing once it is null.
 */
#include "ui/HeaderBar.h"

#include "presets/PresetsMenu.h"
#include "presets/UserPresets.h"
#include "talvor/Logo.h"
#include "toolkit/Palette.h"
#include "ui/EditorTooltips.h"
#include "ui/Theme.h"
#include "ui/UpdateConfiguration.h"

namespace sorvane::ui
{
HeaderBar::HeaderBar (plugin::SorvaneAudioProcessor& p, juce::Component& windowToUse, juce::LookAndFeel& look,
                      std::function<bool()> endGestures)
    : processor (p),
      window (windowToUse),
      lookAndFeel (look),
      endControlGestures (std::move (endGestures)),
      userPresets (sorvane::presets::makeUserPresetAdapter (p), windowToUse),
      presetsChip (sorvane::presets::defaultCaption, tooltips::presetsChip()),
      slotAChip ("A", tooltips::slotA()),
      slotBChip ("B", tooltips::slotB()),
      slotCopyChip (juce::String::fromUTF8 ("A→B"), tooltips::slotCopy())
{
    const juce::Component::SafePointer<juce::Component> alive (&window);

    talvor::presets::showCurrentOnCaption (userPresets, [alive, this] (const juce::String& caption) {
        if (alive != nullptr)
            presetsChip.setText (caption);
    });
    presetsChip.onClick = [this] { showPresetsMenu(); };
    // Shows the recorded preset at once and stores the restore count, so poll reacts only to
    // restores after this point.
    showRecordedPreset();

    // A click toggles the chip's own state; refreshSlotChips sets it back from the processor, so
    // the chips always show the live slot.
    slotAChip.setClickingTogglesState (true);
    slotBChip.setClickingTogglesState (true);
    refreshSlotChips();
    slotAChip.onClick = [this] { switchSlot (true); };
    slotBChip.onClick = [this] { switchSlot (false); };
    slotCopyChip.onClick = [this] { copySlot(); };

    // The shared checker is configured before the notice is built on it.
    updateChecker->configure (updateConfiguration());
    updateNotice = std::make_unique<talvor::updates::UpdateNotice> (*updateChecker);
    updateNotice->setPanelHost (&window);
    updateNotice->onLayoutChanged = [alive, this] {
        if (alive != nullptr)
            layOutUpdateNotice();
    };
}

void HeaderBar::addToWindow()
{
    for (auto* chip : { &presetsChip, &slotAChip, &slotBChip, &slotCopyChip })
        window.addAndMakeVisible (*chip);
    window.addChildComponent (*updateNotice);
}

//==============================================================================
void HeaderBar::layOut (const EditorLayout& newLayout)
{
    layout = newLayout;
    presetsChip.setBounds (layout.presets);
    slotAChip.setBounds (layout.slotA);
    slotBChip.setBounds (layout.slotB);
    slotCopyChip.setBounds (layout.slotCopy);
    layOutUpdateNotice();
}

void HeaderBar::layOutUpdateNotice()
{
    // Right-aligned against the A chip, never over the PRESETS chip.
    const int gap = EditorLayout::scaled (8.0f, layout.scale);
    const int right = layout.slotA.getX() - gap;
    // The notice ends one gap left of the A chip and grows left to its preferred width, but its
    // left edge stops one gap right of PRESETS. With A at x 600, PRESETS ending at 300 and a gap
    // of 8, a preferred width of 200 gives 392–592, and a preferred width of 400 is cut to
    // 308–592. A negative width clamps to zero, and the notice is centred vertically in the
    // header.
    const int left = juce::jmax (layout.presets.getRight() + gap, right - updateNotice->getPreferredWidth());
    const int height = talvor::updates::UpdateNotice::preferredHeight;
    updateNotice->setBounds (left, (layout.headerBottom - height) / 2, juce::jmax (0, right - left), height);
}

void HeaderBar::paint (juce::Graphics& g, const EditorBackdrop& backdrop, float scale) const
{
    const auto& band = backdrop.headerBand;
    g.setColour (theme::band);
    g.fillRect (band);
    g.setColour (quarzel::glass::lineSoft);
    g.fillRect (0, band.getBottom() - 1, band.getWidth(), 1);

    // The maker's mark, scaled to the header's inner height (at most 40 wide at scale 1).
    const auto logo = talvor::logo();
    const int hl = backdrop.logoBox.getHeight();
    if (logo.isValid() && hl > 0)
    {
        // The mark is fitted to the box's height first, then shrunk to the width limit. A 200 ×
        // 100 mark in a box 30 high scales by 0.3 to 60 wide; with a 40 limit it scales by 0.2 to
        // 40 × 20 and is set 5 down to stay centred.
        float logoScale = (float) hl / (float) logo.getHeight();
        if ((float) logo.getWidth() * logoScale > backdrop.logoMaxWidth)
            logoScale = backdrop.logoMaxWidth / (float) logo.getWidth();

        const float w = (float) logo.getWidth() * logoScale, h = (float) logo.getHeight() * logoScale;
        const float y = (float) backdrop.logoBox.getY() + ((float) hl - h) * 0.5f;
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (logo, juce::Rectangle<float> ((float) backdrop.logoBox.getX(), y, w, h));
    }

    g.setColour (quarzel::glass::textDim);
    g.setFont (quarzel::brandFont (11.0f * scale, true).withExtraKerningFactor (0.18f));
    g.drawText ("SORVANE", backdrop.titleBox, juce::Justification::centredLeft, true);
}

//==============================================================================
void HeaderBar::showRecordedPreset()
{
    seenRestoreCount = processor.getRestoreCount();

    const auto caption = sorvane::presets::adoptRecordedPreset (userPresets);
    if (presetsChip.getLabel() != caption)
        presetsChip.setText (caption);
}

void HeaderBar::poll (bool windowShowing)
{
    // A state restore since the last look changes the count, and the chip then shows the preset
    // that was recorded.
    if (processor.getRestoreCount() != seenRestoreCount)
        showRecordedPreset();

    updateNotice->refresh();
    // The check is requested only while the window shows; the notice refreshes either way.
    if (windowShowing)
        updateChecker->requestCheck (true);
}

//==============================================================================
juce::PopupMenu HeaderBar::makePresetsMenu()
{
    auto menu = sorvane::presets::buildPresetsMenu (userPresets);
    menu.setLookAndFeel (&lookAndFeel);
    return menu;
}

void HeaderBar::showPresetsMenu()
{
    const juce::Component::SafePointer<juce::Component> alive (&window);
    // The menu answers asynchronously, so the result is dropped if the window has gone in the
    // meantime.
    makePresetsMenu().showMenuAsync (sorvane::presets::presetsMenuOptions (presetsChip), [alive, this] (int id) {
        if (alive != nullptr)
            handlePresetsMenuResult (id);
    });
}

void HeaderBar::handlePresetsMenuResult (int id)
{
    const juce::Component::SafePointer<juce::Component> alive (&window);
    sorvane::presets::handlePresetsMenuResult (
        id, processor, userPresets,
        [alive, this] { return alive != nullptr && endControlGestures(); },
        [alive, this] (const juce::String& caption) {
            if (alive != nullptr)
                presetsChip.setText (caption);
        });
}

//==============================================================================
void HeaderBar::switchSlot (bool toA)
{
    const juce::Component::SafePointer<juce::Component> alive (&window);
    // If the control gestures cannot be ended, the switch is skipped.
    if (! endControlGestures())
        return;

    processor.abSwitchTo (toA);

    if (alive != nullptr)
        refreshSlotChips();
}

void HeaderBar::copySlot()
{
    processor.copyLiveToOther();
}

void HeaderBar::refreshSlotChips()
{
    const bool aLive = processor.isLiveSlotA();

    // The toggle state is always reset; the lit flags change, and the chip repaints, only when the
    // live slot differs from what is drawn.
    const auto show = [] (GlassChipButton& chip, bool& litFlag, bool shouldBeLit) {
        // A click toggled the chip's own state; it always shows the slot.
        chip.setToggleState (shouldBeLit, juce::dontSendNotification);
        if (litFlag == shouldBeLit && chip.lit == shouldBeLit)
            return;
        litFlag = shouldBeLit;
        chip.lit = shouldBeLit;
        chip.repaint();
    };

    show (slotAChip, slotALit, aLive);
    show (slotBChip, slotBLit, ! aLive);
}
} // namespace sorvane::ui
