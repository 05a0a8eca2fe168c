/*
 * Turns pointer, wheel and key events on the analyser plot into writes of the two band-edge
 * parameters. Each edit passes through the band arithmetic and then reaches the host through the
 * edge's coalescer via stepTo. A drag measures from an anchor set by startDrag or resetZone, so
 * one of them must run before dragTo. A host callback inside stepTo or endNow may delete the
 * owner, and this editor with it, so multi-step edits check a SafePointer on the owner between
 * steps. hover, dragging and selected are separate states; endGesturesNow clears only dragging.
 */
#include "ui/BandEditor.h"

#include <cmath>

namespace sorvane::ui
{
namespace
{
    // Pixels on either side of an edge that still grab it. The low edge is tested first, so it
    // wins when both edges are within reach.
    constexpr float edgeCaptureRadius = 7.0f;
    // Idle close for wheel and key bursts; endGesturesNow restores it after a drag raises it.
    constexpr juce::uint32 burstIdleCloseMs = 400;
    // Set as the idle close while dragging, so the drag's gestures stay open until endGesturesNow.
    constexpr juce::uint32 heldUntilReleaseMs = 2147483647u;
} // namespace

BandEditor::BandEditor (juce::Component& ownerToUse, juce::RangedAudioParameter& low, juce::RangedAudioParameter& high)
    : owner (ownerToUse), lowParameter (low), highParameter (high)
{
    lowCoalescer.bind (&lowParameter);
    highCoalescer.bind (&highParameter);
}

void BandEditor::setClock (const quarzel::ui::MillisecondClock& milliseconds)
{
    lowCoalescer.setClock (milliseconds);
    highCoalescer.setClock (milliseconds);
}

float BandEditor::bandLoHz() const
{
    // The normalised value mapped back to Hz through the parameter's own range.
    return lowParameter.convertFrom0to1 (lowParameter.getValue());
}

float BandEditor::bandHiHz() const
{
    return highParameter.convertFrom0to1 (highParameter.getValue());
}

bool BandEditor::isEdgeActive (int edge) const noexcept
{
    // Dragging or hovering the body lights both edges; an edge zone lights only itself.
    return dragging == body || dragging == edge || hover == body || hover == edge;
}

//==============================================================================
std::optional<juce::Range<double>> BandEditor::allowedInterval (int edge) const
{
    return band::allowedInterval (edge, (double) bandLoHz(), (double) bandHiHz());
}

void BandEditor::setEdge (int edge, float hz)
{
    if (! std::isfinite (hz))
        return;
    // With no room, nothing is written. Otherwise the value is clipped: a low edge of 950 Hz
    // against a high edge of 1000 Hz becomes 890.
    if (const auto allowed = allowedInterval (edge))
        coalescer (edge).getState().stepTo ((float) allowed->clipValue ((double) hz));
}

void BandEditor::setPair (float lowHz, float highHz)
{
    if (! std::isfinite (lowHz) || ! std::isfinite (highHz))
        return;

    const auto pair = band::limitPair (lowHz, highHz);
    // Writing the low edge may run a host callback that deletes the owner; the high edge is then
    // skipped.
    juce::Component::SafePointer<juce::Component> alive (&owner);
    lowCoalescer.getState().stepTo ((float) pair.lowHz);
    if (alive != nullptr)
        highCoalescer.getState().stepTo ((float) pair.highHz);
}

void BandEditor::moveBody (double lowHz, double highHz, double ratio)
{
    // limitPair would widen a narrower band, so moving it would not keep its width.
    if (! band::canMoveBody (lowHz, highHz))
        return;
    ratio = band::limitBodyRatio (lowHz, highHz, ratio);
    setPair ((float) (lowHz * ratio), (float) (highHz * ratio));
}

//==============================================================================
int BandEditor::zoneAt (juce::Point<float> p) const
{
    const auto area = plot();
    if (! area.contains (p))
        return noZone;

    const float xl = area.x (bandLoHz()), xh = area.x (bandHiHz());
    // The edges are tested before the body, so a point near an edge inside the band grabs that
    // edge.
    if (std::abs (p.x - xl) < edgeCaptureRadius)
        return lowEdge;
    if (std::abs (p.x - xh) < edgeCaptureRadius)
        return highEdge;
    if (xl < p.x && p.x < xh)
        return body;
    return noZone;
}

bool BandEditor::hoverAt (juce::Point<float> position)
{
    const int z = zoneAt (position);
    // False lets the owner skip a repaint when the zone did not change.
    if (z == hover)
        return false;
    hover = z;
    return true;
}

bool BandEditor::hoverNowhere()
{
    if (hover == noZone)
        return false;
    hover = noZone;
    return true;
}

void BandEditor::select (int zone)
{
    selected = zone;
}

void BandEditor::startDrag (int zone, float x)
{
    dragging = zone;
    anchorDrag (x);
}

void BandEditor::anchorDrag (float x)
{
    // All three positions start equal, so the first dragTo measures from here.
    anchorX = virtualX = lastX = x;
    // Every drag step multiplies these anchored values, not the current band.
    anchoredLowHz = bandLoHz();
    anchoredHighHz = bandHiHz();
}

bool BandEditor::dragTo (float x, bool fine)
{
    if (dragging == noZone)
        return false;

    const float dx = x - lastX;
    if (dx == 0.0f)
        return false;

    // Shift may come and go mid-drag without a jump: only the motion since the last event is scaled.
    virtualX += dx * (fine ? 0.25f : 1.0f);
    lastX = x;

    // A drag keeps its gestures open until the button is released.
    lowCoalescer.setIdleCloseMs (heldUntilReleaseMs);
    highCoalescer.setIdleCloseMs (heldUntilReleaseMs);

    // The scaled distance from the anchor becomes one ratio. In fine mode, 40 pixels of motion
    // count as 10.
    const double ratio = plot().ratioAcross ((double) (virtualX - anchorX));
    if (dragging == body)
        moveBody (anchoredLowHz, anchoredHighHz, ratio);
    else
        setEdge (dragging, (float) ((dragging == lowEdge ? anchoredLowHz : anchoredHighHz) * ratio));
    return true;
}

void BandEditor::resetZone (int zone, float x)
{
    // Each reset path can end in a host callback that deletes the owner.
    juce::Component::SafePointer<juce::Component> alive (&owner);
    if (zone == body)
        setPair ((float) band::lowLimits.reset, (float) band::highLimits.reset);
    else if (zone == lowEdge)
        setEdge (lowEdge, (float) band::lowLimits.reset);
    else
        setEdge (highEdge, (float) band::highLimits.reset);

    if (alive == nullptr)
        return;
    // The reset closes as its own gesture before a drag that continues the double-click opens new
    // gestures.
    endGesturesNow();
    if (alive == nullptr)
        return;

    // The zone becomes both the key-step selection and the drag, anchored on the reset band.
    dragging = selected = zone;
    anchorDrag (x);
}

bool BandEditor::wheel (const juce::MouseWheelDetails& details, juce::Time eventTime, bool fine)
{
    const int steps = wheelStepper.step (details, eventTime);
    if (steps == 0)
    {
        lowCoalescer.touch();
        highCoalescer.touch();
        return false;
    }

    // Widening reads the stored band, so each notch builds on the previous write.
    const auto widened = band::widen ((double) bandLoHz(), (double) bandHiHz(), steps, fine);
    setPair ((float) widened.lowHz, (float) widened.highHz);
    return true;
}

void BandEditor::nudge (bool up, bool fine)
{
    if (selected == noZone)
        return;

    // Up multiplies by the ratio and down divides by it, so up then down returns to the start
    // before rounding.
    double ratio = fine ? band::tenthSemitone : band::semitone;
    if (! up)
        ratio = 1.0 / ratio;

    if (selected == body)
        moveBody (bandLoHz(), bandHiHz(), ratio);
    else
        setEdge (selected, (float) (ratio * (selected == lowEdge ? bandLoHz() : bandHiHz())));
}

void BandEditor::endGesturesNow()
{
    juce::Component::SafePointer<juce::Component> alive (&owner);
    dragging = noZone;
    // Leftover wheel travel is dropped, so the next burst starts from zero.
    wheelStepper.remainder = 0.0f;
    lowCoalescer.endNow();
    if (alive == nullptr)
        return;
    highCoalescer.endNow();
    if (alive == nullptr)
        return;
    // The short idle close comes back, so later wheel and key bursts close on their own.
    lowCoalescer.setIdleCloseMs (burstIdleCloseMs);
    highCoalescer.setIdleCloseMs (burstIdleCloseMs);
}
} // namespace sorvane::ui
