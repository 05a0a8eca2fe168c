#include "ui/EssAnalyzer.h"

#include "engine/LevelScale.h"
#include "params/Parameters.h"
#include "toolkit/Palette.h"
#include "toolkit/ui/HostModifiers.h"
#include "ui/Theme.h"

#include <cmath>

namespace sorvane::ui
{
namespace
{
    constexpr double axisLowHz = 24.0;
    constexpr double axisLogSpan = 6.725434;            // ln (20000 / 24)
    constexpr double axisRatio = 833.3333333333334;     // 20000 / 24
    constexpr double fallbackBinScale = 0.08533333;     // 4096 / 48000
    constexpr double glowSeconds = 0.6;
    constexpr float edgeCaptureRadius = 7.0f;

    const juce::String bandTooltip = juce::String::fromUTF8 (
        "DETECTION BAND \xe2\x80\x94 drag to move both edges, width kept; wheel widens or narrows it around its "
        "centre; Shift = fine; double-click resets");
    const juce::String edgeTooltip = juce::String::fromUTF8 (
        "BAND EDGE \xe2\x80\x94 drag to move this edge of the detection band; Shift = fine, double-click resets");
    const juce::String entryTooltip
        = "Exact band edge in Hz or kHz; limited by the other edge. Enter commits; Escape cancels.";

    juce::uint8 alphaByte (double alpha) noexcept
    {
        if (alpha <= 0.0)
            return 0;
        if (alpha >= 1.0)
            return 255;
        return (juce::uint8) juce::roundToInt (255.0 * alpha);
    }

    bool isShiftOrNothing (juce::ModifierKeys mods)
    {
        const auto held = mods.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;
        return (held & ~juce::ModifierKeys::shiftModifier) == 0;
    }

    juce::String edgeLabel (float hz)
    {
        if (hz >= 1000.0f)
            return juce::String (hz / 1000.0f, 1) + "k";
        return juce::String ((int) hz);
    }
} // namespace

//==============================================================================
BandValueEntry::BandValueEntry (EssAnalyzer& owner, int index, juce::RangedAudioParameter& edgeParameter)
    : ParameterValueEntry (edgeParameter, index == 0 ? "LOW EDGE" : "HIGH EDGE", entryTooltip, nullptr),
      analyzer (&owner),
      edgeIndex (index),
      ownRange (edgeParameter.getNormalisableRange().start, edgeParameter.getNormalisableRange().end)
{
    setColours (theme::valueField, quarzel::glass::textHi, theme::light);
    getEditor().setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    getEditor().setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    getEditor().setColour (juce::TextEditor::highlightColourId, theme::light.withAlpha ((juce::uint8) 0x4C));

    setValueTextFunctions ([] (float value) { return formatHz (value); },
                           [this] (const juce::String& text) { return parseTyped (text); });

    // Starting a field's gesture ends the analyser's drag or wheel gestures
    // and the other field's edit.
    onPrepare = [this]
    {
        if (analyzer == nullptr)
            return;
        juce::Component::SafePointer<EssAnalyzer> target (analyzer);
        target->endWheelGesturesNow();
        if (target != nullptr)
            target->cancelEntryEdit (1 - edgeIndex);
    };
}

BandValueEntry::~BandValueEntry()
{
    onPrepare = nullptr;
}

juce::String BandValueEntry::formatHz (float hz)
{
    auto text = juce::String (hz, 3);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text + " Hz";
}

std::optional<float> BandValueEntry::parseTyped (const juce::String& text) const
{
    // "k" alone counts as kHz: people type "4.2k" as often as "4.2 kHz".
    const auto trimmed = text.trim();
    const bool kilo = trimmed.endsWithIgnoreCase ("kHz") || trimmed.endsWithIgnoreCase ("k");
    const juce::String suffix = trimmed.endsWithIgnoreCase ("kHz") ? "kHz" : (kilo ? "k" : "Hz");

    auto parsed = quarzel::ui::parseNumberWithSuffix (trimmed, suffix);
    if (! parsed.has_value())
        return std::nullopt;

    const double hz = (double) *parsed * (kilo ? 1000.0 : 1.0);
    if (! std::isfinite (hz) || hz < (double) ownRange.getStart() || hz > (double) ownRange.getEnd() || analyzer == nullptr)
        return std::nullopt;

    const auto allowed = analyzer->allowedInterval (edgeIndex);
    if (allowed.getStart() > allowed.getEnd())
        return std::nullopt;

    return (float) juce::jlimit (allowed.getStart(), allowed.getEnd(), hz);
}

void BandValueEntry::mouseDown (const juce::MouseEvent& e)
{
    if (quarzel::ui::isPlainLeftPress (e.mods))
        beginEdit();
}

void BandValueEntry::mouseDoubleClick (const juce::MouseEvent& e)
{
    mouseDown (e);
}

void BandValueEntry::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
}

bool BandValueEntry::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    if (key == juce::KeyPress::escapeKey)
    {
        cancelEdit();
        return true;
    }

    if (code == juce::KeyPress::returnKey)
    {
        if (isEditing())
            commitEdit();
        else
            beginEdit();
        return true;
    }

    // The fields never step: arrows are swallowed so they do not move the band.
    const bool arrow = code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey
                       || code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
    const auto modifiers = key.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;
    return arrow && (modifiers == 0 || modifiers == juce::ModifierKeys::shiftModifier);
}

//==============================================================================
EssAnalyzer::EssAnalyzer (sorvane::plugin::SorvaneAudioProcessor& p)
    : processor (p),
      lowParameter (parameterFor (params::ids::bandLo)),
      highParameter (parameterFor (params::ids::bandHi)),
      lowAttachment (lowParameter, [this] (float) { layoutEntries(); repaint(); }, nullptr),
      highAttachment (highParameter, [this] (float) { layoutEntries(); repaint(); }, nullptr),
      secondsClock ([] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; })
{
    lowCoalescer.bind (&lowParameter);
    highCoalescer.bind (&highParameter);

    lowAttachment.sendInitialUpdate();
    highAttachment.sendInitialUpdate();

    for (int i = 0; i < 2; ++i)
    {
        entries[(size_t) i] = std::make_unique<BandValueEntry> (*this, i, i == 0 ? lowParameter : highParameter);
        addChildComponent (*entries[(size_t) i]);
    }

    for (int n = 0; n < fftSize; ++n)
        window[(size_t) n] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / fftSize));
    scratch.assign (2 * fftSize, 0.0f);
    inHistory.assign (fftSize, 0.0f);
    outHistory.assign (fftSize, 0.0f);
    inPoints.fill (floorDb);
    outPoints.fill (floorDb);

    setOpaque (true);
    setWantsKeyboardFocus (true);
    setTitle ("Ess analyzer");
    setDescription ("Input and output spectra; removed energy shaded; band pane and ride line");
}

EssAnalyzer::~EssAnalyzer()
{
    endInteraction();
}

juce::RangedAudioParameter& EssAnalyzer::parameterFor (const char* id) const
{
    auto* parameter = processor.parameterState().getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

void EssAnalyzer::setClocks (SecondsClock seconds, quarzel::ui::MillisecondClock milliseconds)
{
    if (seconds != nullptr)
        secondsClock = std::move (seconds);
    if (milliseconds != nullptr)
    {
        lowCoalescer.setClock (milliseconds);
        highCoalescer.setClock (milliseconds);
    }
}

float EssAnalyzer::bandLoHz() const
{
    return lowParameter.convertFrom0to1 (lowParameter.getValue());
}

float EssAnalyzer::bandHiHz() const
{
    return highParameter.convertFrom0to1 (highParameter.getValue());
}

//==============================================================================
float EssAnalyzer::xForFrequency (double hz, float plotWidth) noexcept
{
    const double position = hz > 0.0 ? std::log (hz / axisLowHz) / axisLogSpan : 0.0;
    return (float) juce::jlimit (0.0, 1.0, position) * plotWidth;
}

float EssAnalyzer::yForLevel (float db, float plotHeight) noexcept
{
    if (db < floorDb)
        return plotHeight;
    return (1.0f - (juce::jmin (db, 6.0f) + 90.0f) / 96.0f) * plotHeight;
}

double EssAnalyzer::pointFrequency (int index) noexcept
{
    return axisLowHz * std::pow (axisRatio, (double) index / (numPoints - 1));
}

//==============================================================================
void EssAnalyzer::updateBinRanges()
{
    const double rate = processor.getSampleRate();
    if (rate == binRangesRate)
        return;
    binRangesRate = rate;

    const double binScale = rate > 1000.0 ? (double) fftSize / rate : fallbackBinScale;
    auto binAt = [binScale] (int index)
    { return juce::jlimit (1, fftSize / 2 - 1, (int) (pointFrequency (index) * binScale)); };

    for (int i = 0; i < numPoints; ++i)
    {
        pointLowBin[(size_t) i] = binAt (i);
        pointHighBin[(size_t) i] = juce::jmax (pointLowBin[(size_t) i], binAt (juce::jmin (i + 1, numPoints - 1)));
    }
}

bool EssAnalyzer::drainAndTransform (sorvane::plugin::SorvaneAudioProcessor::DisplayTap::Reader tap, std::vector<float>& history, int& fill,
                                     Points& points)
{
    if ((int) history.size() != fftSize)
        history.assign (fftSize, 0.0f);

    // Drain everything, at most 2048 samples at a time; the history keeps the newest 4096.
    bool anyArrived = false;
    for (;;)
    {
        const int n = tap.read (scratch.data(), maxDrainChunk);
        if (n <= 0)
            break;
        anyArrived = true;
        if (n >= fftSize)
        {
            std::copy (scratch.begin() + (n - fftSize), scratch.begin() + n, history.begin());
        }
        else
        {
            std::move (history.begin() + n, history.end(), history.begin());
            std::copy (scratch.begin(), scratch.begin() + n, history.end() - n);
        }
        fill = juce::jmin (fftSize, fill + n);
    }

    if (! anyArrived)
    {
        // Playback stopped: the spectra sink to the floor.
        bool lowered = false;
        for (auto& p : points)
        {
            if (p > floorDb + 0.5f)
            {
                p -= 1.1f;
                lowered = true;
            }
        }
        return lowered;
    }

    if (fill < fftSize)
        return false;

    for (int n = 0; n < fftSize; ++n)
        scratch[(size_t) n] = history[(size_t) n] * window[(size_t) n];
    std::fill (scratch.begin() + fftSize, scratch.end(), 0.0f);
    fft.performRealOnlyForwardTransform (scratch.data(), true);

    updateBinRanges();

    bool changed = false;
    Points moved;
    constexpr float magnitudeScale = 2.0f / (float) fftSize;
    for (int i = 0; i < numPoints; ++i)
    {
        float peak = 0.0f;
        for (int k = pointLowBin[(size_t) i]; k <= pointHighBin[(size_t) i]; ++k)
        {
            const float re = scratch[(size_t) (2 * k)], im = scratch[(size_t) (2 * k + 1)];
            peak = juce::jmax (peak, re * re + im * im);
        }
        const float magnitude = std::sqrt (peak) * magnitudeScale;
        const float level = magnitude > 0.0f ? juce::jmax (floorDb, 20.0f * std::log10 (magnitude)) : floorDb;

        // Instant rise, 30 % of the way down per update.
        const float v = points[(size_t) i];
        const float next = level >= v ? level : v + 0.3f * (level - v);
        changed = changed || std::abs (next - v) > 0.1f;
        moved[(size_t) i] = next;
    }

    points[0] = moved[0];
    points[numPoints - 1] = moved[numPoints - 1];
    for (int i = 1; i < numPoints - 1; ++i)
        points[(size_t) i] = 0.25f * moved[(size_t) (i - 1)] + 0.5f * moved[(size_t) i] + 0.25f * moved[(size_t) (i + 1)];

    return changed;
}

bool EssAnalyzer::frameUpdate()
{
    const bool changedIn = drainAndTransform (processor.getInputTap(), inHistory, inFill, inPoints);
    const bool changedOut = drainAndTransform (processor.getOutputTap(), outHistory, outFill, outPoints);

    bool changed = changedIn || changedOut;
    const float d = processor.getMeters().thresholdDb.load (std::memory_order_relaxed) - rideDb;
    if (std::abs (d) > 0.15f)
    {
        rideDb += 0.35f * d;
        changed = true;
    }

    const double t = now();
    engine::EventTelemetry::Header header;
    if (processor.getEventTelemetry().readHeader (header) && (header.epoch != seenEpoch || header.count != seenCount))
    {
        seenEpoch = header.epoch;
        seenCount = header.count;
        lastEventSeconds = header.count != 0 ? t : -10.0;
        repaint();
        return true;
    }

    if (t - lastEventSeconds < glowSeconds || changed)
    {
        repaint();
        return true;
    }
    return false;
}

//==============================================================================
void EssAnalyzer::endInteraction()
{
    endWheelGesturesNow();
    cancelDrafts();
}

void EssAnalyzer::endWheelGesturesNow()
{
    juce::Component::SafePointer<EssAnalyzer> alive (this);
    dragging = noZone;
    wheel.remainder = 0.0f;
    lowCoalescer.endNow();
    if (alive == nullptr)
        return;
    highCoalescer.endNow();
    if (alive == nullptr)
        return;
    lowCoalescer.setIdleCloseMs (400);
    highCoalescer.setIdleCloseMs (400);
}

void EssAnalyzer::cancelEntryEdit (int index)
{
    auto* field = entries[(size_t) (index == 0 ? 0 : 1)].get();
    if (field == nullptr)
        return;
    juce::Component::SafePointer<BandValueEntry> alive (field);
    field->getCoalescer().endNow();
    if (alive != nullptr)
        field->cancelEdit();
}

bool EssAnalyzer::cancelDrafts()
{
    juce::Component::SafePointer<EssAnalyzer> alive (this);
    for (int i = 0; i < 2 && alive != nullptr; ++i)
        cancelEntryEdit (i);
    return alive != nullptr;
}

juce::Range<double> EssAnalyzer::allowedInterval (int edge) const
{
    if (edge == highEdge)
        return { juce::jmax (2000.0, std::ceil ((double) bandLoHz() * sixthOctave)), 20000.0 };
    return { 1000.0, juce::jmin (16000.0, std::floor ((double) bandHiHz() / sixthOctave)) };
}

void EssAnalyzer::setEdge (int edge, float hz)
{
    if (! std::isfinite (hz))
        return;
    const auto allowed = allowedInterval (edge);
    if (allowed.getStart() > allowed.getEnd())
        return;
    coalescer (edge).getState().stepTo ((float) juce::jlimit (allowed.getStart(), allowed.getEnd(), (double) hz));
}

void EssAnalyzer::setPair (float lowHz, float highHz)
{
    if (! std::isfinite (lowHz) || ! std::isfinite (highHz))
        return;

    const double high = juce::jlimit (2000.0, 20000.0, (double) std::round (highHz));
    double low = (double) std::round (lowHz);
    low = low < 1000.0 ? 1000.0 : juce::jmin (16000.0, low);

    // The low edge first; the high edge keeps its sixth of an octave above it.
    juce::Component::SafePointer<EssAnalyzer> alive (this);
    lowCoalescer.getState().stepTo ((float) low);
    if (alive != nullptr)
        highCoalescer.getState().stepTo ((float) juce::jmax (high, std::ceil (low * semitone * semitone)));
}

void EssAnalyzer::moveBody (double lowHz, double highHz, double ratio)
{
    if (highHz < lowHz * semitone * semitone - 0.01)
        return;
    const double lowest = juce::jmax (2000.0 / highHz, 1000.0 / lowHz);
    const double highest = juce::jmin (20000.0 / highHz, 16000.0 / lowHz);
    ratio = juce::jlimit (lowest, juce::jmax (lowest, highest), ratio);
    setPair ((float) (lowHz * ratio), (float) (highHz * ratio));
}

//==============================================================================
int EssAnalyzer::zoneAt (juce::Point<float> p) const
{
    const float pw = plotWidth(), ph = plotHeight();
    if (p.x < 0.0f || p.x >= pw || p.y < 0.0f || p.y >= ph)
        return noZone;

    const float xl = xForFrequency (bandLoHz(), pw), xh = xForFrequency (bandHiHz(), pw);
    if (std::abs (p.x - xl) < edgeCaptureRadius)
        return lowEdge;
    if (std::abs (p.x - xh) < edgeCaptureRadius)
        return highEdge;
    if (xl < p.x && p.x < xh)
        return body;
    return noZone;
}

void EssAnalyzer::anchorDrag (float x)
{
    anchorX = virtualX = lastX = x;
    anchoredLowHz = bandLoHz();
    anchoredHighHz = bandHiHz();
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
    if (entries[0] == nullptr || entries[1] == nullptr)
        return;

    const float s = juce::jlimit (1.0f, 1.35f, (float) getWidth() / 1100.0f);
    const int pairWidth = juce::roundToInt (202.0f * s);
    const int fieldHeight = juce::roundToInt (42.0f * s);
    const int gap = juce::roundToInt (6.0f * s);
    const int fieldWidth = (pairWidth - gap) / 2;
    const float fieldScale = juce::jlimit (0.75f, 2.5f, s);

    const float pw = plotWidth();
    const float xl = xForFrequency (bandLoHz(), pw), xh = xForFrequency (bandHiHz(), pw);
    const float centred = (xl + xh) / 2.0f - (float) pairWidth / 2.0f;
    const int x = juce::roundToInt (juce::jlimit (6.0f, juce::jmax (6.0f, pw - (float) pairWidth - 6.0f), centred));

    for (int i = 0; i < 2; ++i)
    {
        auto& field = *entries[(size_t) i];
        field.setScale (fieldScale);
        field.getEditor().setCaretVisible (true);
        field.setBounds (x + i * (gap + fieldWidth), 26, fieldWidth, fieldHeight);
        field.repaint();
    }
}

//==============================================================================
void EssAnalyzer::mouseMove (const juce::MouseEvent& e)
{
    const int z = zoneAt (e.position);
    if (z == hover)
        return;
    hover = z;
    setMouseCursor (z == body ? juce::MouseCursor::DraggingHandCursor
                              : (z == noZone ? juce::MouseCursor::NormalCursor
                                             : juce::MouseCursor::LeftRightResizeCursor));
    repaint();
}

void EssAnalyzer::mouseExit (const juce::MouseEvent&)
{
    if (hover == noZone)
        return;
    hover = noZone;
    repaint();
}

juce::String EssAnalyzer::getTooltip()
{
    if (hover == body)
        return bandTooltip;
    if (hover == lowEdge || hover == highEdge)
        return edgeTooltip;
    return {};
}

void EssAnalyzer::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! e.mods.isLeftButtonDown() || ! quarzel::ui::isPlainLeftPress (e.mods))
        return;

    const int z = zoneAt (e.position);
    juce::Component::SafePointer<EssAnalyzer> alive (this);
    endInteraction();
    if (alive == nullptr)
        return;

    setEntriesShown (z != noZone);
    selected = z;
    if (z != noZone)
    {
        if (isShowing())
            grabKeyboardFocus();
        dragging = z;
        anchorDrag (e.position.x);
    }
}

void EssAnalyzer::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging == noZone || ! e.mods.isLeftButtonDown() || ! quarzel::ui::isPlainLeftPress (e.mods))
        return;

    const float dx = e.position.x - lastX;
    if (dx == 0.0f)
        return;

    virtualX += dx * (e.mods.isShiftDown() ? 0.25f : 1.0f);
    lastX = e.position.x;

    // A drag keeps its gestures open until the button is released.
    lowCoalescer.setIdleCloseMs (2147483647u);
    highCoalescer.setIdleCloseMs (2147483647u);

    const float g = (float) juce::jmax (0, getWidth() - 34);
    const double ratio = g <= 0.0f ? 1.0 : std::pow (axisRatio, (double) (virtualX - anchorX) / g);

    juce::Component::SafePointer<EssAnalyzer> alive (this);
    if (dragging == body)
    {
        if (anchoredHighHz >= anchoredLowHz * semitone * semitone - 0.01)
        {
            const double lowest = juce::jmax (2000.0 / anchoredHighHz, 1000.0 / anchoredLowHz);
            const double highest = juce::jmin (20000.0 / anchoredHighHz, 16000.0 / anchoredLowHz);
            const double m = juce::jlimit (lowest, juce::jmax (lowest, highest), ratio);
            setPair ((float) (anchoredLowHz * m), (float) (anchoredHighHz * m));
        }
    }
    else
    {
        setEdge (dragging, (float) ((dragging == lowEdge ? anchoredLowHz : anchoredHighHz) * ratio));
    }

    if (alive != nullptr)
        repaint();
}

void EssAnalyzer::mouseUp (const juce::MouseEvent&)
{
    endWheelGesturesNow();
}

void EssAnalyzer::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! e.mods.isLeftButtonDown() || ! quarzel::ui::isPlainLeftPress (e.mods))
        return;

    const int z = zoneAt (e.position);
    if (z == noZone)
        return;

    juce::Component::SafePointer<EssAnalyzer> alive (this);
    endInteraction();
    if (alive == nullptr)
        return;

    if (z == body)
        setPair (4500.0f, 10000.0f);
    else if (z == lowEdge)
        setEdge (lowEdge, 4500.0f);
    else
        setEdge (highEdge, 10000.0f);

    if (alive == nullptr)
        return;
    endWheelGesturesNow();
    if (alive == nullptr)
        return;

    // A drag that continues the double-click moves the reset band.
    dragging = selected = z;
    anchorDrag (e.position.x);
}

void EssAnalyzer::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    if (! isEnabled() || ! isShiftOrNothing (e.mods) || e.mods.isAnyMouseButtonDown() || zoneAt (e.position) == noZone)
    {
        juce::Component::mouseWheelMove (e, details);
        return;
    }

    juce::Component::SafePointer<EssAnalyzer> alive (this);
    if (! cancelDrafts())
        return;

    const int steps = wheel.step (details, e.eventTime);
    if (steps == 0)
    {
        lowCoalescer.touch();
        highCoalescer.touch();
        return;
    }

    // Widen or narrow around the geometric centre, the half-width on the grid
    // of whole semitones (tenths with Shift); never narrower than a sixth of an octave.
    const double lo = juce::jmax ((double) bandLoHz(), 1.0);
    const double hi = juce::jmax ((double) bandHiHz(), lo * semitone * semitone);
    const double centre = std::sqrt (lo * hi);
    double halfWidth = std::sqrt (hi / lo);

    quarzel::ui::FeelSpec grid;
    grid.grid = quarzel::ui::GridKind::ratio;
    grid.step = semitone;
    grid.fineStep = tenthSemitone;
    grid.origin = 1.0;
    halfWidth = quarzel::ui::stepOnGridBy (halfWidth, steps, grid, e.mods.isShiftDown(), 1.0, 1.0e6, {});

    halfWidth = juce::jmax (halfWidth, semitone);
    setPair ((float) (centre / halfWidth), (float) (centre * halfWidth));
    if (alive != nullptr)
        repaint();
}

bool EssAnalyzer::keyPressed (const juce::KeyPress& key)
{
    if (! isShiftOrNothing (key.getModifiers()))
        return false;

    juce::Component::SafePointer<EssAnalyzer> alive (this);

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

    if (selected == noZone)
        return false;

    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey)
    {
        entry (selected == highEdge ? 1 : 0).beginEdit();
        return true;
    }

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        if (! cancelDrafts())
            return true;
        double ratio = key.getModifiers().isShiftDown() ? tenthSemitone : semitone;
        if (code == juce::KeyPress::leftKey)
            ratio = 1.0 / ratio;

        if (selected == body)
            moveBody (bandLoHz(), bandHiHz(), ratio);
        else
            setEdge (selected, (float) (ratio * (selected == lowEdge ? bandLoHz() : bandHiHz())));

        if (alive != nullptr)
            repaint();
        return true;
    }

    return false;
}

void EssAnalyzer::focusLost (juce::Component::FocusChangeType)
{
    endWheelGesturesNow();
}

void EssAnalyzer::visibilityChanged()
{
    if (! isVisible())
        endInteraction();
}

void EssAnalyzer::resized()
{
    layoutEntries();
}

//==============================================================================
void EssAnalyzer::paintGrid (juce::Graphics& g, float pixelScale)
{
    const int w = getWidth(), h = getHeight();
    if (gridImage.isNull() || gridWidth != w || gridHeight != h || gridScale != pixelScale)
    {
        gridWidth = w;
        gridHeight = h;
        gridScale = pixelScale;
        gridImage = juce::Image (juce::Image::RGB, juce::jmax (1, (int) std::ceil ((float) w * pixelScale)),
                                 juce::jmax (1, (int) std::ceil ((float) h * pixelScale)), false);

        juce::Graphics ig (gridImage);
        ig.addTransform (juce::AffineTransform::scale (pixelScale));
        const float W = (float) w, H = (float) h, pw = plotWidth(), ph = plotHeight();

        ig.setGradientFill (juce::ColourGradient (theme::ground, W / 2.0f, 0.0f, theme::groundLow, W / 2.0f, H, false));
        ig.fillRect (0.0f, 0.0f, W, H);

        // On whole pixels: the grid stays crisp at any width.
        ig.setColour (theme::gridLine);
        for (const double f : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
            ig.fillRect (std::floor (xForFrequency (f, pw)), 0.0f, 1.0f, ph);

        for (int i = 0; i < 8; ++i)
        {
            ig.setColour (i == 0 ? theme::gridZero : theme::gridLine);
            ig.fillRect (0.0f, std::floor (ph * (0.0625f + 0.125f * (float) i)), pw, 1.0f);
        }
    }

    if (pixelScale == 1.0f)
        g.drawImageAt (gridImage, 0, 0);
    else
        g.drawImageTransformed (gridImage, juce::AffineTransform::scale (1.0f / pixelScale));
}

void EssAnalyzer::paint (juce::Graphics& g)
{
    const float W = (float) getWidth();
    const float pw = plotWidth(), ph = plotHeight();
    const float xl = xForFrequency (bandLoHz(), pw), xh = xForFrequency (bandHiHz(), pw);

    paintGrid (g, juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor()));

    // Band pane.
    g.setColour (theme::paneWash);
    g.fillRect (xl, 0.0f, xh - xl, ph);

    std::array<float, numPoints> xs;
    for (int i = 0; i < numPoints; ++i)
        xs[(size_t) i] = xForFrequency (pointFrequency (i), pw);
    auto yIn = [&] (int i) { return yForLevel (inPoints[(size_t) i], ph); };
    auto yOut = [&] (int i) { return yForLevel (outPoints[(size_t) i], ph); };

    // Input spectrum: a filled area and its outline.
    juce::Path input;
    input.preallocateSpace (3 * numPoints + 8);
    input.startNewSubPath (0.0f, yIn (0));
    for (int i = 1; i < numPoints; ++i)
        input.lineTo (xs[(size_t) i], yIn (i));
    {
        juce::Path area (input);
        area.lineTo (pw, ph);
        area.lineTo (0.0f, ph);
        area.closeSubPath();
        g.setColour (theme::inSpectrum.withAlpha ((juce::uint8) 0x33));
        g.fillPath (area);
    }
    g.setColour (theme::inSpectrum.withAlpha ((juce::uint8) 0x8C));
    g.strokePath (input, juce::PathStrokeType (1.0f));

    // Removed energy: each run where the input stands above the output, closed
    // back along the output.
    {
        auto removedAt = [this] (int i) { return inPoints[(size_t) i] > outPoints[(size_t) i] + 0.75f; };
        juce::Path removed;
        bool open = false;
        auto closeBack = [&] (int k)
        {
            for (;;)
            {
                removed.lineTo (xs[(size_t) k], yOut (k));
                if (! (removedAt (k) && k > 0))
                    break;
                --k;
            }
            removed.closeSubPath();
            open = false;
        };

        for (int i = 0; i < numPoints; ++i)
        {
            const bool counts = inPoints[(size_t) i] > -81.0f && removedAt (i);
            if (counts)
            {
                if (! open)
                    removed.startNewSubPath (xs[(size_t) i], yIn (i));
                else
                    removed.lineTo (xs[(size_t) i], yIn (i));
                open = true;
            }
            else if (open)
            {
                closeBack (i - 1);
            }
        }
        if (open)
            closeBack (numPoints - 1);

        if (! removed.isEmpty())
        {
            g.setColour (theme::removedFill.withAlpha ((juce::uint8) 0x61));
            g.fillPath (removed);
            g.setColour (theme::removedFill.withAlpha ((juce::uint8) 0x99));
            g.strokePath (removed, juce::PathStrokeType (0.8f));
        }
    }

    // Output spectrum: a soft halo, then the line.
    {
        juce::Path output;
        output.preallocateSpace (3 * numPoints + 4);
        output.startNewSubPath (xs[0], yOut (0));
        for (int i = 1; i < numPoints; ++i)
            output.lineTo (xs[(size_t) i], yOut (i));
        g.setColour (theme::outSpectrum.withAlpha ((juce::uint8) 0x29));
        g.strokePath (output, juce::PathStrokeType (4.5f, juce::PathStrokeType::curved));
        g.setColour (theme::outSpectrum);
        g.strokePath (output, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved));
    }

    // Band edges.
    g.setColour (theme::paneHairline);
    g.fillRect (xl, 0.0f, 1.0f, ph);
    g.fillRect (xh, 0.0f, 1.0f, ph);

    // Ride line: the detector's threshold, which reads 38 dB above dBFS.
    if (rideDb > -84.0f && rideDb < 6.0f)
    {
        const float y = yForLevel (rideDb - engine::levelAboveDbfsDb, ph);
        if (y > 4.0f && y < ph - 4.0f)
        {
            g.setColour (theme::ridePaint.withAlpha ((juce::uint8) 0x47));
            g.drawLine (xl, y + 1.5f, xh, y + 1.5f, 3.0f);
            g.setColour (theme::ridePaint);
            g.drawLine (xl, y, xh, y, 1.2f);
            g.setFont (quarzel::brandFont (9.5f, true).withExtraKerningFactor (0.12f));
            g.drawText ("RIDE", juce::Rectangle<float> (xl + 6.0f, y - 14.0f, 60.0f, 12.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    // Event glow under the band.
    const double t = now() - lastEventSeconds;
    if (t < glowSeconds)
    {
        const double fade = 1.0 - t / glowSeconds;
        g.setColour (theme::light.withAlpha (alphaByte (0.55 * fade * fade)));
        g.fillRect (xl, ph - 3.0f, xh - xl, 2.0f);
    }

    // Edge handles, with the frequency of an active edge.
    const bool lowActive = dragging == body || dragging == lowEdge || hover == body || hover == lowEdge;
    const bool highActive = dragging == body || dragging == highEdge || hover == body || hover == highEdge;
    const std::pair<float, bool> handles[] = { { xl, lowActive }, { xh, highActive } };
    for (int i = 0; i < 2; ++i)
    {
        const auto [x, active] = handles[i];
        g.setColour (active ? theme::light : theme::paneHairline);
        g.fillRoundedRectangle (x - 2.0f, 4.0f, 4.0f, 16.0f, 2.0f);
        if (active && ! entriesShown)
        {
            g.setColour (quarzel::glass::textHi);
            g.setFont (quarzel::brandFont (10.5f, true));
            g.drawText (edgeLabel (i == 0 ? bandLoHz() : bandHiHz()), juce::Rectangle<float> (x - 30.0f, 22.0f, 60.0f, 14.0f),
                        juce::Justification::centred, false);
        }
    }

    // Axis labels.
    g.setColour (quarzel::glass::textFaint);
    g.setFont (quarzel::brandFont (9.0f, false));
    const std::pair<double, const char*> frequencies[] = { { 50.0, "50" },   { 100.0, "100" }, { 200.0, "200" },
                                                           { 500.0, "500" }, { 1000.0, "1k" }, { 2000.0, "2k" },
                                                           { 5000.0, "5k" }, { 10000.0, "10k" }, { 20000.0, "20k" } };
    for (const auto& [f, text] : frequencies)
        g.drawText (text, juce::Rectangle<float> (juce::jmin (W - 34.0f, xForFrequency (f, pw) - 16.0f), ph + 3.0f, 32.0f, 12.0f),
                    juce::Justification::centred, false);

    const std::pair<float, const char*> levels[] = { { -24.0f, "-24" }, { -48.0f, "-48" }, { -72.0f, "-72" } };
    for (const auto& [db, text] : levels)
        g.drawText (text, juce::Rectangle<float> (pw + 4.0f, yForLevel (db, ph) - 6.0f, 28.0f, 12.0f),
                    juce::Justification::centredLeft, false);
}
} // namespace sorvane::ui
