#include "ui/SorvaneAudioProcessorEditor.h"

#include "plugin/LearnCommand.h"
#include "presets/PresetsMenu.h"
#include "presets/UserPresets.h"
#include "toolkit/Palette.h"
#include "toolkit/ui/HostModifiers.h"
#include "ui/LearnChip.h"
#include "talvor/Logo.h"
#include "ui/Theme.h"
#include "ui/UpdateConfiguration.h"

namespace sorvane::ui
{

namespace
{
namespace theme = sorvane::theme;
using sorvane::ui::EditorLayout;

/** Texts with non-ASCII characters (dashes, arrows, ellipses) are written as UTF-8. */
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

namespace tooltips
{
    const char* const strip = "ESS STRIP — every detected ess; height is commanded depth, brightness is confidence. "
                              "Click one to inspect its command and available linked spectrum model";
    const char* const style = "STYLE — Smooth tilt, Split band or Surgical per-ess reduction; in Live mode Surgical runs as Split";
    const char* const listen = "LISTEN — Band solos the pane, Voice everything outside it, Removed plays the delta. "
                               "Click latches, hold is momentary";
    const char* const drawer = "DRAWER — threshold mode, latency, stereo, trims, sensitivity";
    const char* const bypass = "BYPASS — gain-matched, click-free; honest to ±0.1 dB";
    const char* const options = "OPTIONS — tooltips and the keyboard-shortcut guide";
    const char* const presets = "PRESETS — 24 factory starting points, named for the source they were tuned on, plus your "
                                "own saved presets; save, rename and delete yours from this menu. Your settings also live "
                                "in the DAW session";
    const char* const slotA = "Snapshot A";
    const char* const slotB = "Snapshot B";
    const char* const slotCopyAtFirst = "Copy the live slot to the other";
    const char* const slotCopy = "Copies the live settings onto the other slot";
    const char* const amount = "AMOUNT — the target: how deep esses are reshaped toward the voice; 0–150%. "
                               "Shift = fine, double-click resets";
    const char* const range = "RANGE — the hard depth cap; 0–24 dB. Nothing ever exceeds it. Shift = fine, double-click resets";
    const char* const speed = "SPEED — trims the auto attack and release together; ±50%. Shift = fine, double-click resets";
    const char* const output = "OUTPUT — output trim; ±12 dB. Shift = fine, double-click resets";
    const char* const thresholdMode = "THRESHOLD — Relative rides the program level (the product); Absolute is fixed dBFS";
    const char* const latency = "LATENCY — Precise adds 4 ms lookahead; Live is zero-latency for tracking";
    const char* const detect = "DETECT — Stereo listens to the mid; Mid processes mid only; Sides processes sides only";
    const char* const offset = "OFFSET — biases the ride; ±12 dB. Double-click resets";
    const char* const link = "LINK — 100% links channel depth; lower lets each side follow its own esses";
    const char* const attack = "ATTACK — trims the engage speed; ±50%";
    const char* const release = "RELEASE — trims the release speed; ±50%";
    const char* const sense = "SENSE — the detector's operating point; higher hears more, lower demands stronger evidence";

    /** The absolute threshold's tooltip names its range as the user sees it:
        the stored range shown 38 dB lower, in whole dB with real minus signs. */
    juce::String absThreshold (const juce::RangedAudioParameter& parameter)
    {
        const auto shown = [&parameter] (float normalised)
        {
            const auto db = parameter.convertFrom0to1 (normalised) - 38.0f;
            return juce::String (juce::roundToInt (db)).replace ("-", juce::String::fromUTF8 ("−"));
        };

        return juce::String::fromUTF8 ("ABS THR — the fixed threshold used in Absolute mode; ")
               + shown (0.0f) + " to " + shown (1.0f) + " dBFS of in-band level";
    }
} // namespace tooltips

/** The sheet's word for a modifier key. Off the Mac, JUCE's command modifier
    is the Control key and is named so. */
juce::String modifierWord (int flag)
{
    if (flag == juce::ModifierKeys::shiftModifier)
        return "SHIFT";
    if (flag == juce::ModifierKeys::altModifier)
        return "ALT";
#if JUCE_MAC
    if (flag == juce::ModifierKeys::commandModifier)
        return "CMD";
#endif
    return "CTRL";
}

juce::RangedAudioParameter& parameterOf (sorvane::plugin::SorvaneAudioProcessor& processor, const char* id)
{
    auto* parameter = processor.parameterState().getParameter (id);
    jassert (parameter != nullptr); // every identifier used here is one of the plug-in's
    return *parameter;
}

/** The window's frame times: a steady clock in seconds. */
double steadySeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}
} // namespace

//==============================================================================
juce::String SorvaneAudioProcessorEditor::fineDragKeyText (bool isProTools)
{
    return modifierWord (quarzel::ui::modifiersForHost (isProTools).fine) + " + drag";
}

juce::String SorvaneAudioProcessorEditor::resetClickKeyText (bool isProTools)
{
    return modifierWord (quarzel::ui::modifiersForHost (isProTools).reset) + " + click";
}

//==============================================================================
SorvaneAudioProcessorEditor::SorvaneAudioProcessorEditor (sorvane::plugin::SorvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      tooltipHost (*this, 700),
      analyser (p),
      strip (p),
      amountKnob (p.parameterState(), params::ids::amount, false),
      rangeKnob (p.parameterState(), params::ids::range, false),
      speedKnob (p.parameterState(), params::ids::speed, false),
      outputKnob (p.parameterState(), params::ids::output, false),
      styleSwitch (parameterOf (p, params::ids::style), parameterOf (p, params::ids::latencyMode)),
      listenChips (parameterOf (p, params::ids::listen)),
      learnChip (sorvane::ui::learnChip::label, sorvane::ui::learnChip::tooltip()),
      drawerChip ("DRAWER", utf8 (tooltips::drawer)),
      bypassChip ("BYPASS", utf8 (tooltips::bypass)),
      optionsChip ("OPTIONS", utf8 (tooltips::options)),
      bypassAttachment (parameterOf (p, params::ids::bypass), [this] (float value) { setBypassLit (value > 0.5f); }, nullptr),
      userPresets (sorvane::presets::makeUserPresetAdapter (p), *this),
      presetsChip ("Default", utf8 (tooltips::presets)),
      slotAChip ("A", tooltips::slotA),
      slotBChip ("B", tooltips::slotB),
      slotCopyChip (utf8 ("A→B"), tooltips::slotCopyAtFirst),
      drawer (p.parameterState()),
      frameClock (steadySeconds),
      vblank (this, [this] { frameUpdate (frameClock()); })
{
    // The analyser and the strip: titles, descriptions, opaque.
    analyser.setTitle ("Ess analyzer");
    analyser.setDescription ("Input and output spectra; removed energy shaded; band pane and ride line");
    analyser.setOpaque (true);
    analyser.setWantsKeyboardFocus (true);
    strip.setTitle ("Ess strip");
    strip.setDescription ("Timeline of detected esses; height is commanded depth, brightness is confidence");
    strip.setOpaque (true);
    strip.setTooltip (utf8 (tooltips::strip));

    styleSwitch.setTooltip (utf8 (tooltips::style));
    listenChips.setTooltip (utf8 (tooltips::listen));

    drawer.getThresholdSelector().setTooltip (utf8 (tooltips::thresholdMode));
    drawer.getLatencySelector().setTooltip (utf8 (tooltips::latency));
    drawer.getDetectSelector().setTooltip (utf8 (tooltips::detect));
    drawer.getOffsetKnob().setTooltip (utf8 (tooltips::offset));
    drawer.getAbsThresholdKnob().setTooltip (tooltips::absThreshold (parameterOf (p, params::ids::absThreshold)));
    drawer.getLinkKnob().setTooltip (utf8 (tooltips::link));
    drawer.getAttackKnob().setTooltip (utf8 (tooltips::attack));
    drawer.getReleaseKnob().setTooltip (utf8 (tooltips::release));
    drawer.getSenseKnob().setTooltip (utf8 (tooltips::sense));
    drawer.setSize (500, 172);

    // The look-and-feel: the plug-in's light as accent, and the menu, text
    // selection and caret colours in it.
    setLookAndFeel (&lookAndFeel);
    lookAndFeel.setAccentColours (theme::light, theme::light.brighter (0.35f));
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, theme::light.withAlpha ((juce::uint8) 0xE6));
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, quarzel::glass::textOnLight);
    lookAndFeel.setColour (juce::TextEditor::highlightColourId, theme::light.withAlpha ((juce::uint8) 0x59));
    lookAndFeel.setColour (juce::CaretComponent::caretColourId, theme::light);

    addAndMakeVisible (analyser);
    addAndMakeVisible (strip);
    // A clicked ess opens the card with it; a click on the card closes it.
    sorvane::ui::connectStripToCard (strip, inspectCard);

    const std::pair<sorvane::ui::ExactKnob*, const char*> knobs[] {
        { &amountKnob, tooltips::amount }, { &rangeKnob, tooltips::range },
        { &speedKnob, tooltips::speed }, { &outputKnob, tooltips::output }
    };
    for (const auto& [knob, tip] : knobs)
    {
        addAndMakeVisible (*knob);
        knob->setTooltip (utf8 (tip));
    }
    addAndMakeVisible (styleSwitch);
    addAndMakeVisible (listenChips);

    // The command column.
    const juce::Component::SafePointer<SorvaneAudioProcessorEditor> self (this);
    addAndMakeVisible (learnChip);
    learnChip.onClick = [self] { if (self != nullptr) self->runLearn(); };

    addAndMakeVisible (drawerChip);
    drawerChip.setClickingTogglesState (true);
    drawerChip.onClick = [self] { if (self != nullptr) self->setDrawerVisible (! self->drawer.isVisible()); };

    addAndMakeVisible (bypassChip);
    bypassChip.setClickingTogglesState (true);
    bypassAttachment.sendInitialUpdate();
    bypassChip.onClick = [self] { if (self != nullptr) self->toggleBypass(); };

    addAndMakeVisible (optionsChip);
    optionsChip.onClick = [self] { if (self != nullptr) self->showOptionsMenu(); };

    addAndMakeVisible (presetsChip);
    talvor::presets::showCurrentOnCaption (userPresets, [self] (const juce::String& caption)
    {
        if (self != nullptr)
            self->presetsChip.setText (caption);
    });
    presetsChip.onClick = [self] { if (self != nullptr) self->showPresetsMenu(); };

    showRecordedPreset();

    // A / B / A->B.
    addAndMakeVisible (slotAChip);
    addAndMakeVisible (slotBChip);
    addAndMakeVisible (slotCopyChip);
    slotAChip.setClickingTogglesState (true);
    slotBChip.setClickingTogglesState (true);
    refreshSlotChips();
    slotAChip.onClick = [self] { if (self != nullptr) self->switchSlot (true); };
    slotBChip.onClick = [self] { if (self != nullptr) self->switchSlot (false); };
    slotCopyChip.onClick = [self] { if (self != nullptr) self->copySlot(); };
    slotAChip.setTooltip (tooltips::slotA);
    slotBChip.setTooltip (tooltips::slotB);
    slotCopyChip.setTooltip (tooltips::slotCopy);
    slotCopyChip.setDescription (tooltips::slotCopy);

    // The update notice sits in the header, left of the slot chips, while a
    // newer version is known.
    updateChecker->configure (updateConfiguration());
    updateNotice = std::make_unique<talvor::updates::UpdateNotice> (*updateChecker);
    addChildComponent (*updateNotice);
    updateNotice->setPanelHost (this);
    updateNotice->onLayoutChanged = [self] { if (self != nullptr) self->layoutUpdateNotice(); };

    addChildComponent (drawer);
    addChildComponent (inspectCard);

    buildShortcuts();

    setWantsKeyboardFocus (true);
    setTitle ("Sorvane De-Esser");
    setDescription ("Surgical, level-tracked de-esser");

    setResizable (true, true);
    setResizeLimits (EditorLayout::minWidth, EditorLayout::minHeight, EditorLayout::maxWidth, EditorLayout::maxHeight);
    setSize (EditorLayout::designWidth, EditorLayout::designHeight);
    startTimer (333);
}

SorvaneAudioProcessorEditor::~SorvaneAudioProcessorEditor()
{
    setLookAndFeel (nullptr);
    stopTimer();
    closeWindowsInThisLook();
}

void SorvaneAudioProcessorEditor::closeWindowsInThisLook()
{
    // The window's menus and preset dialogs are windows of their own, drawn in
    // this window's look. A menu would stay open after the window closed (it
    // notices only at the next click), so it is dismissed now; the dialogs go
    // with the preset menu. Until they are gone they draw in the default look,
    // so nothing refers to this one when it is destroyed.
    auto& desktop = juce::Desktop::getInstance();
    bool menuOpen = false;
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i); window != nullptr && window != this && &window->getLookAndFeel() == &lookAndFeel)
            menuOpen = menuOpen || dynamic_cast<juce::AlertWindow*> (window) == nullptr;

    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i); window != nullptr && window != this && &window->getLookAndFeel() == &lookAndFeel)
            window->setLookAndFeel (nullptr);
}

//==============================================================================
void SorvaneAudioProcessorEditor::buildShortcuts()
{
    const juce::Component::SafePointer<SorvaneAudioProcessorEditor> self (this);
    const bool proTools = juce::PluginHostType().isProTools();
    const auto guide = [this] (const juce::String& keyText, const char* description)
    {
        shortcuts.add ({}, keyText, utf8 (description), nullptr);
    };

    shortcuts.section = "CONTROLS";
    guide ("Drag", "Adjust");
    guide (fineDragKeyText (proTools), "Fine adjust, 10x finer");
    guide ("Wheel", "Step on the parameter grid");
    guide ("SHIFT + wheel", "Fine steps");
    guide ("Double-click", "Reset to default; value box: type an exact value");
    guide (resetClickKeyText (proTools), "Reset to default");
    guide ("ARROWS", "Nudge one grid step; SHIFT = fine");

    shortcuts.section = "SORVANE";
    guide ("Drag band", "Move both edges, the band's width kept");
    guide ("Drag edge", "Move that edge alone");
    guide ("Click band", "Show exact LOW / HIGH fields (Hz or kHz)");
    guide ("Band Left / Right", "Move selected edge or body; Shift = fine");
    guide ("Band Enter / Escape", "Type selected edge / close band values");
    guide ("SHIFT + drag band", "Fine, 0.25x (band and edges)");
    guide ("Wheel over band", "Widen / narrow around the centre; SHIFT = fine");
    guide ("Double-click band", "Reset the band to 4.5k / 10k");
    guide ("Click an ess", "Freeze its inspect card");

    const char* const listenNames[] { "Band", "Voice", "Removed" };
    for (int value = 1; value <= 3; ++value)
    {
        shortcuts.add (juce::KeyPress ('0' + value),
                       juce::String ("Listen ") + listenNames[value - 1] + " (the same key again returns to off)",
                       [self, value] { if (self != nullptr) self->pressListen (value); });
    }

    shortcuts.add (juce::KeyPress ('d'), "Show or hide the drawer",
                   [self] { if (self != nullptr) self->setDrawerVisible (! self->drawer.isVisible()); });
    shortcuts.add (juce::KeyPress ('l'), "LEARN: place the band from the last seconds",
                   [self] { if (self != nullptr) self->runLearn(); });
    shortcuts.add (juce::KeyPress ('b'), "Toggle bypass",
                   [self] { if (self != nullptr) self->toggleBypass(); });
    shortcuts.add (juce::KeyPress (juce::KeyPress::escapeKey), "Close the inspect card, the drawer or this sheet",
                   [self] { if (self != nullptr) self->closeSomething(); });
    shortcuts.add ({}, "?", "Open this shortcut sheet", nullptr);
}

//==============================================================================
bool SorvaneAudioProcessorEditor::endControlGestures()
{
    const juce::Component::SafePointer<SorvaneAudioProcessorEditor> self (this);

    listenChips.getGesture().finish (true, false);

    for (auto* knob : { &amountKnob, &rangeKnob, &speedKnob, &outputKnob })
    {
        if (self == nullptr)
            return false;
        knob->endInteraction();
    }

    if (self == nullptr)
        return false;
    drawer.endInteraction();

    if (self == nullptr)
        return false;
    analyser.endInteraction();

    return self != nullptr;
}

void SorvaneAudioProcessorEditor::setDrawerVisible (bool shouldShow)
{
    const juce::Component::SafePointer<SorvaneAudioProcessorEditor> self (this);

    if (! shouldShow)
    {
        drawer.endInteraction();
        if (self == nullptr)
            return;
    }

    drawer.setVisible (shouldShow);
    if (self == nullptr)
        return;

    if (drawerChip.getToggleState() != shouldShow || drawerChip.lit != shouldShow)
    {
        drawerChip.setToggleState (shouldShow, juce::dontSendNotification);
        drawerChip.lit = shouldShow;
        drawerChip.repaint();
    }

    if (shouldShow)
        drawer.toFront (false);
}

void SorvaneAudioProcessorEditor::runLearn()
{
    const juce::Component::SafePointer<SorvaneAudioProcessorEditor> self (this);
    if (! endControlGestures())
        return;

    const auto result = sorvane::plugin::runLearn (processor);

    // A host answering the parameter writes may have closed the window.
    if (self != nullptr)
        sorvane::ui::showLearnOutcome (learnChip, result);
}

void SorvaneAudioProcessorEditor::toggleBypass()
{
    const bool wasOn = parameterOf (processor, params::ids::bypass).getValue() > 0.5f;
    bypassAttachment.setValueAsCompleteGesture (wasOn ? 0.0f : 1.0f);
}

void SorvaneAudioProcessorEditor::setBypassLit (bool shouldBeLit)
{
    if (shouldBeLit == bypassLit && bypassChip.getToggleState() == shouldBeLit)
        return;

    bypassLit = shouldBeLit;
    bypassChip.lit = shouldBeLit;
    bypassChip.setToggleState (shouldBeLit, juce::dontSendNotification);
    bypassChip.repaint();
}

void SorvaneAudioProcessorEditor::switchSlot (bool toA)
{
    const juce::Component::SafePointer<SorvaneAudioProcessorEditor> self (this);
    if (! endControlGestures())
        return;

    processor.abSwitchTo (toA);

    if (self != nullptr)
        refreshSlotChips();
}

void SorvaneAudioProcessorEditor::copySlot()
{
    processor.copyLiveToOther();
}

void SorvaneAudioProcessorEditor::refreshSlotChips()
{
    const bool aLive = processor.isLiveSlotA();

    const auto show = [] (sorvane::ui::GlassChipButton& chip, bool& litFlag, bool shouldBeLit)
    {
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

void SorvaneAudioProcessorEditor::showRecordedPreset()
{
    seenRestoreCount = processor.getRestoreCount();

    const auto caption = sorvane::presets::adoptRecordedPreset (userPresets);
    if (presetsChip.getLabel() != caption)
        presetsChip.setText (caption);
}

//==============================================================================
juce::PopupMenu SorvaneAudioProcessorEditor::makeOptionsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    tooltipHost.addOptionsSection (menu, false);

    const juce::Component::SafePointer<SorvaneAudioProcessorEditor> self (this);
    tooltipHost.addShortcutsItem (menu, [self] { if (self != nullptr) self->showShortcutSheet(); });
    return menu;
}

void SorvaneAudioProcessorEditor::showOptionsMenu()
{
    makeOptionsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsChip));
}

juce::PopupMenu SorvaneAudioProcessorEditor::makePresetsMenu()
{
    auto menu = sorvane::presets::buildPresetsMenu (userPresets);
    menu.setLookAndFeel (&lookAndFeel);
    return menu;
}

void SorvaneAudioProcessorEditor::showPresetsMenu()
{
    const juce::Component::SafePointer<SorvaneAudioProcessorEditor> self (this);
    makePresetsMenu().showMenuAsync (sorvane::presets::presetsMenuOptions (presetsChip), [self] (int id)
    {
        if (self != nullptr)
            self->handlePresetsMenuResult (id);
    });
}

void SorvaneAudioProcessorEditor::handlePresetsMenuResult (int id)
{
    const juce::Component::SafePointer<SorvaneAudioProcessorEditor> self (this);
    sorvane::presets::handlePresetsMenuResult (
        id, processor, userPresets,
        [self] { return self != nullptr && self->endControlGestures(); },
        [self] (const juce::String& caption)
        {
            if (self != nullptr)
                self->presetsChip.setText (caption);
        });
}

void SorvaneAudioProcessorEditor::showShortcutSheet()
{
    quarzel::ui::ShortcutSheet::show (*this, shortcutSheet, shortcuts);
}

//==============================================================================
void SorvaneAudioProcessorEditor::pressListen (int value)
{
    auto& gesture = listenChips.getGesture();
    gesture.press (value);
    gesture.finish (false, false);
}

void SorvaneAudioProcessorEditor::closeSomething()
{
    if (inspectCard.isVisible())
        inspectCard.setVisible (false);
    else if (drawer.isVisible())
        setDrawerVisible (false);
}

bool SorvaneAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    return handleKey (key, juce::Component::getCurrentlyFocusedComponent());
}

bool SorvaneAudioProcessorEditor::handleKey (const juce::KeyPress& key, juce::Component* focused)
{
    // A preset dialog or a text field keeps every key it is typed into.
    if (focused != nullptr)
    {
        if (dynamic_cast<juce::AlertWindow*> (focused) != nullptr
            || focused->findParentComponentOfClass<juce::AlertWindow>() != nullptr
            || dynamic_cast<juce::TextEditor*> (focused) != nullptr)
            return false;
    }

    if (shortcutSheet != nullptr && shortcutSheet->isVisible())
    {
        if (key == juce::KeyPress (juce::KeyPress::escapeKey))
        {
            shortcutSheet->setVisible (false);
            if (isShowing())
                grabKeyboardFocus();
            return true;
        }
        return false;
    }

    if (key.getTextCharacter() == '?')
    {
        showShortcutSheet();
        return true;
    }

    return shortcuts.dispatch (key);
}

//==============================================================================
void SorvaneAudioProcessorEditor::setFrameClock (SecondsClock clock)
{
    frameClock = clock != nullptr ? std::move (clock) : SecondsClock (steadySeconds);
}

bool SorvaneAudioProcessorEditor::frameUpdate (double timestampSeconds)
{
    if (! isShowing() || ! frameThrottle.accept (timestampSeconds))
        return false;

    runFrameWork();
    return true;
}

void SorvaneAudioProcessorEditor::runFrameWork()
{
    analyser.frameUpdate();
    strip.frameUpdate();
}

void SorvaneAudioProcessorEditor::timerCallback()
{
    if (processor.getRestoreCount() != seenRestoreCount)
        showRecordedPreset();

    updateNotice->refresh();
    if (isShowing())
        updateChecker->requestCheck (true);
}

//==============================================================================
void SorvaneAudioProcessorEditor::applyRendererPolicyOnce()
{
    if (rendererPolicyApplied)
        return;

    rendererPolicy = quarzel::applyRendererPolicy (*this);
    if (getPeer() != nullptr)
        rendererPolicyApplied = true;
}

void SorvaneAudioProcessorEditor::visibilityChanged()
{
    applyRendererPolicyOnce();
}

void SorvaneAudioProcessorEditor::parentHierarchyChanged()
{
    applyRendererPolicyOnce();
}

//==============================================================================
void SorvaneAudioProcessorEditor::resized()
{
    layout = EditorLayout::compute (getWidth(), getHeight());

    presetsChip.setBounds (layout.presets);
    slotAChip.setBounds (layout.slotA);
    slotBChip.setBounds (layout.slotB);
    slotCopyChip.setBounds (layout.slotCopy);

    analyser.setBounds (layout.analyser);
    strip.setBounds (layout.strip);

    learnChip.setBounds (layout.learn);
    drawerChip.setBounds (layout.drawerChip);
    bypassChip.setBounds (layout.bypass);
    optionsChip.setBounds (layout.options);

    amountKnob.setBounds (layout.amount);
    rangeKnob.setBounds (layout.range);
    styleSwitch.setBounds (layout.style);
    speedKnob.setBounds (layout.speed);
    listenChips.setBounds (layout.listen);
    outputKnob.setBounds (layout.output);

    for (auto* knob : { &amountKnob, &rangeKnob, &speedKnob, &outputKnob })
    {
        knob->setLayoutScale (layout.scale);
        knob->repaint();
    }

    drawer.setBounds (layout.drawer);
    inspectCard.setBounds (layout.card);

    layoutUpdateNotice();
}

void SorvaneAudioProcessorEditor::layoutUpdateNotice()
{
    if (updateNotice == nullptr)
        return;

    // Right-aligned against the A chip, never over the PRESETS chip.
    const int gap = EditorLayout::scaled (8.0f, layout.scale);
    const int right = layout.slotA.getX() - gap;
    const int left = juce::jmax (layout.presets.getRight() + gap, right - updateNotice->getPreferredWidth());
    const int height = talvor::updates::UpdateNotice::preferredHeight;
    updateNotice->setBounds (left, (layout.headerBottom - height) / 2, juce::jmax (0, right - left), height);
}

void SorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const auto backdrop = sorvane::ui::EditorBackdrop::compute (W, H);
    const float s = EditorLayout::scaleFor (W);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF10141A), (float) W * 0.5f, 0.0f,
                                             theme::groundLow, (float) W * 0.5f, (float) H, false));
    g.fillAll();

    // Header band and its bottom line.
    g.setColour (juce::Colour (0xFF0D1116));
    g.fillRect (backdrop.headerBand);
    g.setColour (quarzel::glass::lineSoft);
    g.fillRect (0, backdrop.headerBand.getBottom() - 1, W, 1);

    // The maker's mark, scaled to the header's inner height (at most 40 wide at s = 1).
    const auto logo = talvor::logo();
    const int hl = backdrop.logoBox.getHeight();
    if (logo.isValid() && hl > 0)
    {
        float scale = (float) hl / (float) logo.getHeight();
        if ((float) logo.getWidth() * scale > backdrop.logoMaxWidth)
            scale = backdrop.logoMaxWidth / (float) logo.getWidth();

        const float w = (float) logo.getWidth() * scale, h = (float) logo.getHeight() * scale;
        const float y = (float) backdrop.logoBox.getY() + ((float) hl - h) * 0.5f;
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (logo, juce::Rectangle<float> ((float) backdrop.logoBox.getX(), y, w, h));
    }

    g.setColour (quarzel::glass::textDim);
    g.setFont (quarzel::brandFont (11.0f * s, true).withExtraKerningFactor (0.18f));
    g.drawText ("SORVANE", backdrop.titleBox, juce::Justification::centredLeft, true);

    // Control band and its top line.
    g.setColour (juce::Colour (0xFF0D1116));
    g.fillRect (backdrop.controlBand);
    g.setColour (quarzel::glass::lineSoft);
    g.fillRect (0, backdrop.controlBand.getY(), W, 1);

    g.setColour (quarzel::glass::textFaint);
    g.setFont (quarzel::brandFont (9.0f, false));
    g.drawText ("Talvor", backdrop.makerBox, juce::Justification::centredRight, true);
}
} // namespace sorvane::ui
