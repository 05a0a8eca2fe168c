/*
 * Builds and runs the plug-in's window. It creates the analyser, the ess strip, the knobs, the
 * style switch, the listen chips, the command column, the header, the drawer and the inspect card,
 * tints the shared look with the theme's light, and lays everything out from EditorLayout on each
 * resize. Keyboard shortcuts, the command buttons and the header call back into the editor through
 * a SafePointer, so a callback that arrives after the editor is gone does nothing. Before a Learn
 * run or a header action, endControlGestures closes every open control gesture and checks after
 * each step that the window still exists. A vblank callback feeds throttled frame updates to the
 * displays, and a 333 ms timer polls the header.
 */
#include "ui/SorvaneAudioProcessorEditor.h"

#include "plugin/LearnCommand.h"
#include "toolkit/Palette.h"
#include "ui/EditorTooltips.h"
#include "ui/Theme.h"

namespace sorvane::ui
{

namespace
{
    namespace ids = params::ids;

    // Returns a reference so each control binds straight to the plug-in's parameter; the assertion
    // checks the identifier in debug builds.
    juce::RangedAudioParameter& parameterOf (sorvane::plugin::SorvaneAudioProcessor& processor, const char* id)
    {
        auto* parameter = processor.parameterState().getParameter (id);
        jassert (parameter != nullptr); // every identifier used here is one of the plug-in's
        return *parameter;
    }

    /** The plug-in's light as the look's accent, and the menu, text selection
        and caret colours in it. */
    void tintWithTheLight (quarzel::glass::GlassLookAndFeel& look)
    {
        // The accent and its brighter variant both come from the theme's light, so menus, text
        // selections and carets match the window's other lit parts.
        look.setAccentColours (theme::light, theme::light.brighter (0.35f));
        look.setColour (juce::PopupMenu::highlightedBackgroundColourId, theme::light.withAlpha ((juce::uint8) 0xE6));
        look.setColour (juce::PopupMenu::highlightedTextColourId, quarzel::glass::textOnLight);
        look.setColour (juce::TextEditor::highlightColourId, theme::light.withAlpha ((juce::uint8) 0x59));
        look.setColour (juce::CaretComponent::caretColourId, theme::light);
    }

    /** The window's frame times: a steady clock in seconds. */
    double steadySeconds()
    {
        // The millisecond counter is monotonic, so frame timestamps do not jump when the wall
        // clock is adjusted.
        return juce::Time::getMillisecondCounterHiRes() * 0.001;
    }
} // namespace

using EditorPointer = juce::Component::SafePointer<SorvaneAudioProcessorEditor>;

//==============================================================================
SorvaneAudioProcessorEditor::SorvaneAudioProcessorEditor (sorvane::plugin::SorvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      tooltipHost (*this, 700),
      analyser (p),
      strip (p),
      amountKnob (p.parameterState(), ids::amount, false),
      rangeKnob (p.parameterState(), ids::range, false),
      speedKnob (p.parameterState(), ids::speed, false),
      outputKnob (p.parameterState(), ids::output, false),
      styleSwitch (parameterOf (p, ids::style), parameterOf (p, ids::latencyMode)),
      listenChips (parameterOf (p, ids::listen)),
      commands (*this, parameterOf (p, ids::bypass), lookAndFeel, tooltipHost,
                { [self = EditorPointer (this)] { if (self != nullptr) self->runLearn(); },
                  [self = EditorPointer (this)] { if (self != nullptr) self->toggleDrawer(); },
                  [self = EditorPointer (this)] { if (self != nullptr) self->shortcuts.showSheet(); } }),
      header (p, *this, lookAndFeel, [self = EditorPointer (this)] { return self != nullptr && self->endControlGestures(); }),
      drawer (p.parameterState()),
      frameClock (steadySeconds),
      shortcuts (*this,
                 { [self = EditorPointer (this)] (int value) { if (self != nullptr) self->pressListen (value); },
                   [self = EditorPointer (this)] { if (self != nullptr) self->toggleDrawer(); },
                   [self = EditorPointer (this)] { if (self != nullptr) self->runLearn(); },
                   [self = EditorPointer (this)] { if (self != nullptr) self->commands.toggleBypass(); },
                   [self = EditorPointer (this)] { if (self != nullptr) self->closeSomething(); } },
                 juce::PluginHostType().isProTools()),
      vblank (this, [this] { frameUpdate (frameClock()); })
{
    // The analyser and the strip: titles, descriptions, opaque.
    analyser.setTitle ("Ess analyzer");
    analyser.setDescription ("Input and output spectra; removed energy shaded; band pane and ride line");
    // Opaque, so the editor's backdrop is not painted behind these two displays.
    analyser.setOpaque (true);
    analyser.setWantsKeyboardFocus (true);
    strip.setTitle ("Ess strip");
    strip.setDescription ("Timeline of detected esses; height is commanded depth, brightness is confidence");
    strip.setOpaque (true);
    strip.setTooltip (tooltips::strip());

    // Every parameter's control says what it does (the knobs on their sliders).
    styleSwitch.setTooltip (tooltips::forParameter (ids::style));
    listenChips.setTooltip (tooltips::forParameter (ids::listen));
    drawer.getThresholdSelector().setTooltip (tooltips::forParameter (ids::thresholdMode));
    drawer.getLatencySelector().setTooltip (tooltips::forParameter (ids::latencyMode));
    drawer.getDetectSelector().setTooltip (tooltips::forParameter (ids::stereoMode));

    // Each knob is paired with its identifier, so one loop gives every knob, the drawer's
    // included, its parameter tooltip.
    const std::pair<ExactKnob*, const char*> knobs[] {
        // clang-format off
        { &amountKnob, ids::amount }, { &rangeKnob, ids::range }, { &speedKnob, ids::speed }, { &outputKnob, ids::output },
        { &drawer.getOffsetKnob(), ids::thresholdOffset }, { &drawer.getAbsThresholdKnob(), ids::absThreshold },
        { &drawer.getLinkKnob(), ids::channelLink }, { &drawer.getAttackKnob(), ids::attackTrim },
        { &drawer.getReleaseKnob(), ids::releaseTrim }, { &drawer.getSenseKnob(), ids::sensitivity }
        // clang-format on
    };
    for (const auto& [knob, id] : knobs)
        knob->setTooltip (tooltips::forParameter (id));

    // The drawer gets a size before it is added; resized later replaces it with layout.drawer.
    drawer.setSize (500, 172);

    // The look is installed before the children are added, and the tint is then applied to that
    // same look object.
    setLookAndFeel (&lookAndFeel);
    tintWithTheLight (lookAndFeel);

    // The children, lowest first.
    addAndMakeVisible (analyser);
    addAndMakeVisible (strip);
    // A clicked ess opens the card with it; a click on the card closes it.
    connectStripToCard (strip, inspectCard);

    for (auto* knob : { &amountKnob, &rangeKnob, &speedKnob, &outputKnob })
        addAndMakeVisible (*knob);
    addAndMakeVisible (styleSwitch);
    addAndMakeVisible (listenChips);

    // The command column and the header add their own children to the window.
    commands.addToWindow();
    header.addToWindow();

    // The drawer and the inspect card start hidden; toggleDrawer and a click on an ess in the
    // strip show them.
    addChildComponent (drawer);
    addChildComponent (inspectCard);

    // The editor takes keyboard focus so that keyPressed can receive shortcut keys.
    setWantsKeyboardFocus (true);
    setTitle ("Sorvane De-Esser");
    setDescription ("Surgical, level-tracked de-esser");

    setResizable (true, true);
    setResizeLimits (EditorLayout::minWidth, EditorLayout::minHeight, EditorLayout::maxWidth, EditorLayout::maxHeight);
    // The size is set last, after every child exists, because setSize runs resized, which lays all
    // of them out.
    setSize (EditorLayout::designWidth, EditorLayout::designHeight);
    // Drives header.poll about three times a second.
    startTimer (333);
}

SorvaneAudioProcessorEditor::~SorvaneAudioProcessorEditor()
{
    // The editor stops using lookAndFeel before the member is destroyed, and the timer is stopped
    // so no poll runs during teardown.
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
    // Any window other than the editor that draws in this look and is not an AlertWindow counts as
    // an open menu.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i); window != nullptr && window != this && &window->getLookAndFeel() == &lookAndFeel)
            menuOpen = menuOpen || dynamic_cast<juce::AlertWindow*> (window) == nullptr;

    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    // A fresh pass after the dismissal, which may already have removed windows from the desktop.
    // Every window still in this look is moved to the default look.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i); window != nullptr && window != this && &window->getLookAndFeel() == &lookAndFeel)
            window->setLookAndFeel (nullptr);
}

// Returns references, so callers act on the editor's own parts.
SorvaneAudioProcessorEditor::Parts SorvaneAudioProcessorEditor::getParts() noexcept
{
    return { analyser, strip, amountKnob, rangeKnob, speedKnob, outputKnob, styleSwitch, listenChips,
             commands, header, drawer, inspectCard, shortcuts, tooltipHost };
}

//==============================================================================
bool SorvaneAudioProcessorEditor::endControlGestures()
{
    // Each step below may call the host, and the host may close the window. The SafePointer is
    // checked before any member is touched again, and false tells the caller the editor is gone.
    const EditorPointer self (this);

    // The listen press is reverted rather than latched, so whatever was auditioned before the
    // press comes back.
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
    const EditorPointer self (this);

    if (! shouldShow)
    {
        // Closing first ends the drawer's interactions, which may call the host and so close the
        // window.
        drawer.endInteraction();
        if (self == nullptr)
            return;
    }

    drawer.setVisible (shouldShow);
    if (self == nullptr)
        return;

    // The command column's drawer button mirrors the new state.
    commands.showDrawerShown (shouldShow);

    // toFront(false) raises the drawer above its siblings without taking keyboard focus.
    if (shouldShow)
        drawer.toFront (false);
}

void SorvaneAudioProcessorEditor::toggleDrawer()
{
    setDrawerVisible (! drawer.isVisible());
}

void SorvaneAudioProcessorEditor::runLearn()
{
    const EditorPointer self (this);
    // Learn runs only after every open gesture is closed; if the window went away meanwhile,
    // nothing else happens.
    if (! endControlGestures())
        return;

    const auto result = sorvane::plugin::runLearn (processor);

    // A host answering the parameter writes may have closed the window.
    if (self != nullptr)
        commands.showLearnOutcome (result);
}

//==============================================================================
void SorvaneAudioProcessorEditor::pressListen (int value)
{
    // A shortcut acts as an instant chip click: press writes the value, and finish latches it or
    // turns listening off if it was already on.
    auto& gesture = listenChips.getGesture();
    gesture.press (value);
    gesture.finish (false, false);
}

void SorvaneAudioProcessorEditor::closeSomething()
{
    // Only one thing closes per call: the inspect card if it is shown, otherwise the drawer.
    if (inspectCard.isVisible())
        inspectCard.setVisible (false);
    else if (drawer.isVisible())
        setDrawerVisible (false);
}

bool SorvaneAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // The focused component goes along so the shortcuts can take it into account when deciding
    // whether to act on the key.
    return handleKey (key, juce::Component::getCurrentlyFocusedComponent());
}

bool SorvaneAudioProcessorEditor::handleKey (const juce::KeyPress& key, juce::Component* focused)
{
    return shortcuts.handleKey (key, focused);
}

//==============================================================================
void SorvaneAudioProcessorEditor::setFrameClock (SecondsClock clock)
{
    // A null clock falls back to the steady clock, so frameClock can always be called from the
    // vblank callback.
    frameClock = clock != nullptr ? std::move (clock) : SecondsClock (steadySeconds);
}

bool SorvaneAudioProcessorEditor::frameUpdate (double timestampSeconds)
{
    // A hidden window, or a frame the throttle rejects, does no display work; the return value
    // tells whether the work ran.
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
    // On each tick the header is told whether the window is showing.
    header.poll (isShowing());
}

//==============================================================================
void SorvaneAudioProcessorEditor::applyRendererPolicyOnce()
{
    // Until the editor has a native peer, the policy still runs but the flag stays unset, so the
    // next visibility or hierarchy change applies it again.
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
    // Every part's bounds come from one EditorLayout computed for the current size.
    const auto layout = EditorLayout::compute (getWidth(), getHeight());

    header.layOut (layout);

    analyser.setBounds (layout.analyser);
    strip.setBounds (layout.strip);

    commands.layOut (layout);

    amountKnob.setBounds (layout.amount);
    rangeKnob.setBounds (layout.range);
    styleSwitch.setBounds (layout.style);
    speedKnob.setBounds (layout.speed);
    // The scale is set before the bounds. A size change then lays the chips out at the new scale,
    // and setLayoutScale's own resized covers the case where the bounds stay the same.
    listenChips.setLayoutScale (layout.scale);
    listenChips.setBounds (layout.listen);
    outputKnob.setBounds (layout.output);

    for (auto* knob : { &amountKnob, &rangeKnob, &speedKnob, &outputKnob })
    {
        // Knobs get the scale after their bounds and are repainted explicitly, so a scale change
        // without a size change still redraws them.
        knob->setLayoutScale (layout.scale);
        knob->repaint();
    }

    drawer.setBounds (layout.drawer);
    inspectCard.setBounds (layout.card);
}

void SorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // The backdrop geometry depends only on the window's size.
    const auto backdrop = EditorBackdrop::compute (W, H);

    // A vertical gradient from the top of the window to its bottom is painted first; the header
    // and the control band are drawn over it in that order.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF10141A), (float) W * 0.5f, 0.0f,
                                             theme::groundLow, (float) W * 0.5f, (float) H, false));
    g.fillAll();

    header.paint (g, backdrop, EditorLayout::scaleFor (W));

    // Control band and its top line.
    g.setColour (theme::band);
    g.fillRect (backdrop.controlBand);
    g.setColour (quarzel::glass::lineSoft);
    // A one-pixel line across the full width marks the control band's top edge.
    g.fillRect (0, backdrop.controlBand.getY(), W, 1);

    g.setColour (theme::smallText);
    g.setFont (quarzel::brandFont (9.0f, false));
    // The maker's name, right-aligned in its box.
    g.drawText ("Talvor", backdrop.makerBox, juce::Justification::centredRight, true);
}
} // namespace sorvane::ui
