/*
 * Spectrum analyser that also edits the detection band. BandEditor turns mouse, wheel and arrow
 * input into changes to the bandLo and bandHi parameters, and two BandValueEntry fields let the
 * user type exact edge values. AnalyzerFeed supplies the spectra and ride level, and paint hands
 * AnalyzerPainter a scene assembled from all of these. Attachments on both edge parameters re-lay
 * the fields and repaint whenever an edge moves. Handlers that may set off parameter changes or
 * callbacks hold a SafePointer and stop once the component is gone.
 */
#include "ui/EssAnalyzer.h"

#include "params/Parameters.h"
#include "toolkit/ui/HostModifiers.h"

namespace sorvane::ui
{
namespace
{
    // Built once, at static initialisation, in the caption-then-description form of the window's
    // other tooltips.
    const juce::String bandTooltip = juce::String::fromUTF8 (
        "DETECTION BAND \xe2\x80\x94 drag to move both edges, width kept; wheel widens or narrows it around its "
        "centre; Shift = fine; double-click resets");
    const juce::String edgeTooltip = juce::String::fromUTF8 (
        "BAND EDGE \xe2\x80\x94 drag to move this edge of the detection band; Shift = fine, double-click resets");

    // The id must name a parameter in the processor's state; debug builds assert it.
    juce::RangedAudioParameter& parameterFor (sorvane::plugin::SorvaneAudioProcessor& processor, const char* id)
    {
        auto* parameter = processor.parameterState().getParameter (id);
        jassert (parameter != nullptr);
        return *parameter;
    }

    // Mouse-button flags are masked out. Shift alone or no key gives true; Shift with Ctrl gives
    // false.
    bool isShiftOrNothing (juce::ModifierKeys mods)
    {
        const auto held = mods.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;
        return (held & ~juce::ModifierKeys::shiftModifier) == 0;
    }

    /** A press or double-click the band editor acts on: the left button alone, no context-menu click. */
    bool isBandPress (const juce::MouseEvent& e)
    {
        return e.mods.isLeftButtonDown() && quarzel::ui::isPlainLeftPress (e.mods);
    }
} // namespace

EssAnalyzer::EssAnalyzer (sorvane::plugin::SorvaneAudioProcessor& processor)
    : lowParameter (parameterFor (processor, params::ids::bandLo)),
      highParameter (parameterFor (processor, params::ids::bandHi)),
      bandEditor (*this, lowParameter, highParameter),
      feed (processor),
      secondsClock ([] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }),
      lowAttachment (
          lowParameter, [this] (float) { layoutEntries(); repaint(); }, nullptr),
      highAttachment (
          highParameter, [this] (float) { layoutEntries(); repaint(); }, nullptr)
{
    // Runs both callbacks once at construction. The fields do not exist yet, so layoutEntries
    // returns early and only the repaint takes effect.
    lowAttachment.sendInitialUpdate();
    highAttachment.sendInitialUpdate();

    for (int i = 0; i < 2; ++i)
    {
        juce::Component::SafePointer<EssAnalyzer> analyzer (this);
        // Asks the editor which interval the edge may take, and gives nullopt once the analyser is
        // gone.
        auto allowed = [analyzer, i]() -> std::optional<juce::Range<double>> {
            if (analyzer == nullptr)
                return std::nullopt;
            return analyzer->bandEditor.allowedInterval (i);
        };
        auto& field = *(entries[(size_t) i] = std::make_unique<BandValueEntry> (i == 0 ? lowParameter : highParameter, allowed));

        // Starting a field's gesture ends the analyser's drag or wheel gestures
        // and the other field's edit.
        field.onPrepare = [analyzer, i] {
            if (analyzer == nullptr)
                return;
            juce::Component::SafePointer<EssAnalyzer> target (analyzer);
            // Ending gestures may run parameter callbacks, so target is checked again before the
            // other field is touched.
            target->endWheelGesturesNow();
            // 1 - i is the other field: 0 gives 1, and 1 gives 0.
            if (target != nullptr && target->entries[(size_t) (1 - i)] != nullptr)
                target->entries[(size_t) (1 - i)]->cancelDraft();
        };
        // Added hidden; setEntriesShown makes the fields visible.
        addChildComponent (field);
    }

    setOpaque (true);
    setWantsKeyboardFocus (true);
    setTitle ("Ess analyzer");
    setDescription ("Input and output spectra; removed energy shaded; band pane and ride line");
}

EssAnalyzer::~EssAnalyzer()
{
    endInteraction();
}

void EssAnalyzer::setClocks (SecondsClock seconds, quarzel::ui::MillisecondClock milliseconds)
{
    if (seconds != nullptr)
        secondsClock = std::move (seconds);
    if (milliseconds != nullptr)
        bandEditor.setClock (milliseconds);
}

//==============================================================================
bool EssAnalyzer::frameUpdate()
{
    const double t = now();
    const bool changed = feed.update (t);
    // Skips the repaint when the feed did not change and the last ess is at least a glow period
    // old; otherwise it repaints so the glow can fade. The return value tells the caller whether a
    // repaint was asked for.
    if (! changed && t - feed.lastEssSeconds() >= AnalyzerPainter::glowSeconds)
        return false;
    repaint();
    return true;
}

AnalyzerScene EssAnalyzer::scene() const
{
    AnalyzerScene s;
    s.width = getWidth();
    s.height = getHeight();
    s.input = feed.inputPoints();
    s.output = feed.outputPoints();
    s.bandLoHz = bandLoHz();
    s.bandHiHz = bandHiHz();
    // The ride level is placed using the feed's ride value and the detector bins inside the
    // current band.
    s.rideLineDb = AnalyzerFeed::rideLineLevelDb (feed.rideDisplayDb(),
                                                  feed.detectorBandBins (s.bandLoHz, s.bandHiHz));
    s.secondsSinceEss = now() - feed.lastEssSeconds();
    s.lowEdgeActive = bandEditor.isEdgeActive (BandEditor::lowEdge);
    s.highEdgeActive = bandEditor.isEdgeActive (BandEditor::highEdge);
    // The plot labels its edges only while the typed fields are hidden.
    s.edgeLabels = ! entriesShown;
    return s;
}

void EssAnalyzer::paint (juce::Graphics& g)
{
    painter.paint (g, scene());
}

//==============================================================================
void EssAnalyzer::endInteraction()
{
    // Gestures end first, then the typed drafts are cancelled.
    endWheelGesturesNow();
    cancelDrafts();
}

void EssAnalyzer::endWheelGesturesNow()
{
    bandEditor.endGesturesNow();
}

bool EssAnalyzer::cancelDrafts()
{
    juce::Component::SafePointer<EssAnalyzer> alive (this);
    // The loop stops once a cancel has deleted the component, and the false return tells callers
    // to stop too.
    for (int i = 0; i < 2 && alive != nullptr; ++i)
        if (entries[(size_t) i] != nullptr)
            entries[(size_t) i]->cancelDraft();
    return alive != nullptr;
}

void EssAnalyzer::setEntriesShown (bool shown)
{
    entriesShown = shown;
    for (auto& field : entries)
        if (field != nullptr)
            field->setVisible (shown);
    layoutEntries();
}

void EssAnalyzer::layoutEntries()
{
    // Guards the constructor's initial attachment calls, which come before the fields exist.
    if (entries[0] == nullptr || entries[1] == nullptr)
        return;

    // The same scale as the window layout. At width 1320, s = 1.2: pairWidth 242, fieldHeight 50,
    // gap 7, fieldWidth (242 - 7) / 2 = 117. Because s is at least 1, fieldScale's lower clamp
    // never binds.
    const float s = juce::jlimit (1.0f, 1.35f, (float) getWidth() / 1100.0f);
    const int pairWidth = juce::roundToInt (202.0f * s);
    const int fieldHeight = juce::roundToInt (42.0f * s);
    const int gap = juce::roundToInt (6.0f * s);
    const int fieldWidth = (pairWidth - gap) / 2;
    const float fieldScale = juce::jlimit (0.75f, 2.5f, s);

    // Centred over the band, inside the plot.
    const auto area = plot();
    const float xl = area.x (bandLoHz()), xh = area.x (bandHiHz());
    const float centred = (xl + xh) / 2.0f - (float) pairWidth / 2.0f;
    // Clamped 6 px inside both plot edges. The jmax keeps the upper bound at least 6, so a plot
    // narrower than the pair puts it at x = 6.
    const int x = juce::roundToInt (juce::jlimit (6.0f, juce::jmax (6.0f, area.width - (float) pairWidth - 6.0f), centred));

    for (int i = 0; i < 2; ++i)
    {
        auto& field = *entries[(size_t) i];
        field.setScale (fieldScale);
        field.getEditor().setCaretVisible (true);
        // The fields sit side by side, low then high, at an unscaled 26 px from the top.
        field.setBounds (x + i * (gap + fieldWidth), 26, fieldWidth, fieldHeight);
        field.repaint();
    }
}

//==============================================================================
void EssAnalyzer::mouseMove (const juce::MouseEvent& e)
{
    // hoverAt reports whether the hover changed; only then do the cursor and the paint update.
    if (! bandEditor.hoverAt (e.position))
        return;
    const int z = bandEditor.hoverZone();
    // The band body gets a hand cursor, an edge gets a left-right resize cursor, and anywhere else
    // gets the normal cursor.
    setMouseCursor (z == BandEditor::body ? juce::MouseCursor::DraggingHandCursor
                                          : (z == BandEditor::noZone ? juce::MouseCursor::NormalCursor
                                                                     : juce::MouseCursor::LeftRightResizeCursor));
    repaint();
}

void EssAnalyzer::mouseExit (const juce::MouseEvent&)
{
    if (bandEditor.hoverNowhere())
        repaint();
}

juce::String EssAnalyzer::getTooltip()
{
    const int z = bandEditor.hoverZone();
    if (z == BandEditor::body)
        return bandTooltip;
    if (z == BandEditor::lowEdge || z == BandEditor::highEdge)
        return edgeTooltip;
    return {};
}

void EssAnalyzer::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! isBandPress (e))
        return;

    // The zone is taken at the press position before endInteraction runs.
    const int z = bandEditor.zoneAt (e.position);
    juce::Component::SafePointer<EssAnalyzer> alive (this);
    endInteraction();
    if (alive == nullptr)
        return;

    // A press outside the band hides the fields and selects noZone, which clears the selection.
    setEntriesShown (z != BandEditor::noZone);
    bandEditor.select (z);
    if (z != BandEditor::noZone)
    {
        // Focus makes the arrow, Return and Escape keys reach keyPressed; it is grabbed only while
        // showing.
        if (isShowing())
            grabKeyboardFocus();
        bandEditor.startDrag (z, e.position.x);
    }
}

void EssAnalyzer::mouseDrag (const juce::MouseEvent& e)
{
    if (! isBandPress (e))
        return;

    juce::Component::SafePointer<EssAnalyzer> alive (this);
    // dragTo returns true when the band moved; a repaint follows only if the component survived.
    if (bandEditor.dragTo (e.position.x, e.mods.isShiftDown()) && alive != nullptr)
        repaint();
}

void EssAnalyzer::mouseUp (const juce::MouseEvent&)
{
    // Ends the drag along with any wheel burst, as the field comment above notes for these
    // gestures.
    endWheelGesturesNow();
}

void EssAnalyzer::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! isBandPress (e))
        return;

    const int z = bandEditor.zoneAt (e.position);
    if (z == BandEditor::noZone)
        return;

    juce::Component::SafePointer<EssAnalyzer> alive (this);
    endInteraction();
    if (alive != nullptr)
        bandEditor.resetZone (z, e.position.x);
}

void EssAnalyzer::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    // Disabled, another modifier, a held button, or a pointer off the band: the event goes to the
    // base class, which passes it on.
    if (! isEnabled() || ! isShiftOrNothing (e.mods) || e.mods.isAnyMouseButtonDown() || bandEditor.zoneAt (e.position) == BandEditor::noZone)
    {
        juce::Component::mouseWheelMove (e, details);
        return;
    }

    juce::Component::SafePointer<EssAnalyzer> alive (this);
    // Typed drafts are dropped before the wheel changes the band; the handler stops if that
    // deleted the component.
    if (! cancelDrafts())
        return;

    if (bandEditor.wheel (details, e.eventTime, e.mods.isShiftDown()) && alive != nullptr)
        repaint();
}

bool EssAnalyzer::keyPressed (const juce::KeyPress& key)
{
    if (! isShiftOrNothing (key.getModifiers()))
        return false;

    juce::Component::SafePointer<EssAnalyzer> alive (this);

    // Escape works with or without a selected zone, and counts as used even if ending the
    // interaction deleted the component.
    if (key == juce::KeyPress::escapeKey)
    {
        endInteraction();
        if (alive != nullptr)
        {
            setEntriesShown (false);
            repaint();
        }
        return true;
    }

    const int selected = bandEditor.selectedZone();
    if (selected == BandEditor::noZone)
        return false;

    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey)
    {
        // The high edge opens the second field; the low edge and the body open the first.
        entry (selected == BandEditor::highEdge ? 1 : 0).beginEdit();
        return true;
    }

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        // Drafts are cancelled before nudging. True is returned even after deletion, so the key is
        // not passed on.
        if (! cancelDrafts())
            return true;
        bandEditor.nudge (code == juce::KeyPress::rightKey, key.getModifiers().isShiftDown());
        if (alive != nullptr)
            repaint();
        return true;
    }

    return false;
}

void EssAnalyzer::focusLost (juce::Component::FocusChangeType)
{
    // Only gestures end here; typed drafts are left as they are, unlike when the component is
    // hidden.
    endWheelGesturesNow();
}

void EssAnalyzer::visibilityChanged()
{
    if (! isVisible())
        endInteraction();
}

void EssAnalyzer::resized()
{
    // The fields' size and position follow the component's width and the plot.
    layoutEntries();
}
} // namespace sorvane::ui
