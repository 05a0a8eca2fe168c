#pragma once

#include "toolkit/ui/GestureCoalescer.h"
#include "toolkit/ui/GridStepping.h"
#include "ui/AnalyzerPlot.h"
#include "ui/BandArithmetic.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace sorvane::ui
{
/** What the pointer, the wheel and the arrow keys do to the detection band
    ("bandLo" to "bandHi") on the analyser's plot: which part of the band lies
    under a point, drags of an edge or of the whole band, wheel widening,
    double-click resets and key steps. Every edit keeps the edges a sixth of
    an octave apart and inside their parameters' ranges, and reaches the host
    through one coalescer per edge: one gesture per drag, one per burst of
    wheel or key steps.

    It acts for `owner`, the analyser: the plot is the owner's size less the
    label margins, and an edit stops as soon as a host callback deletes the
    owner (and with it this editor). The owner decides which events reach it
    (enablement, buttons, modifiers) and repaints. Message thread only. */
class BandEditor
{
public:
    enum Zone
    {
        noZone = -1,
        lowEdge = 0,
        highEdge = 1,
        body = 2
    };

    BandEditor (juce::Component& owner, juce::RangedAudioParameter& low, juce::RangedAudioParameter& high);

    float bandLoHz() const;
    float bandHiHz() const;

    /** Where `edge` may go against the current other edge; nothing when it leaves no room. */
    std::optional<juce::Range<double>> allowedInterval (int edge) const;

    /** Band edits, in Hz. Non-finite values are ignored. */
    void setEdge (int edge, float hz);
    /** The low edge is written first; the high edge then keeps two semitones above it. */
    void setPair (float lowHz, float highHz);
    /** Moves both edges by `ratio`, the width in octaves kept; nothing for a band narrower than two semitones. */
    void moveBody (double lowHz, double highHz, double ratio);

    /** The zone at a point of the owner: an edge within 7 pixels of it (the
        low edge first), the body between them, nothing off the plot. */
    int zoneAt (juce::Point<float> position) const;

    /** The pointer moved: true when the hovered zone changed. */
    bool hoverAt (juce::Point<float> position);
    /** The pointer left: true when a zone was hovered. */
    bool hoverNowhere();

    /** A press selects a zone (or none) for the arrow keys. */
    void select (int zone);
    /** Starts dragging `zone` from x: the motion is measured from the band as it stands now. */
    void startDrag (int zone, float x);
    void anchorDrag (float x);
    /** The pointer at x while dragging (`fine`: a quarter of the motion counts).
        False when nothing is being dragged or x did not change. */
    bool dragTo (float x, bool fine);
    /** A double-click on `zone`: resets it (an edge against the other edge), and
        a drag that continues the click moves the reset band. */
    void resetZone (int zone, float x);
    /** Wheel travel over the band: false while it is short of a whole step. */
    bool wheel (const juce::MouseWheelDetails& details, juce::Time eventTime, bool fine);
    /** One arrow-key step of the selected zone, up or down a semitone (a tenth when fine). */
    void nudge (bool up, bool fine);

    /** Ends the drag and the wheel and key gestures at once. */
    void endGesturesNow();

    bool isEdgeActive (int edge) const noexcept;
    int hoverZone() const noexcept { return hover; }
    int dragZone() const noexcept { return dragging; }
    int selectedZone() const noexcept { return selected; }
    quarzel::ui::GestureCoalescer& coalescer (int edge) noexcept { return edge == lowEdge ? lowCoalescer : highCoalescer; }
    /** The coalescers' idle clock; tests move it by hand. */
    void setClock (const quarzel::ui::MillisecondClock& milliseconds);

private:
    AnalyzerPlot plot() const noexcept { return AnalyzerPlot::forSize (owner.getWidth(), owner.getHeight()); }

    juce::Component& owner;
    juce::RangedAudioParameter& lowParameter;
    juce::RangedAudioParameter& highParameter;
    quarzel::ui::GestureCoalescer lowCoalescer, highCoalescer;

    int hover = noZone, dragging = noZone, selected = noZone;

    // The drag measures the pointer from where it started, so the band follows
    // it exactly on the frequency axis however fast it moves.
    float anchorX = 0.0f, virtualX = 0.0f, lastX = 0.0f;
    double anchoredLowHz = band::lowLimits.reset, anchoredHighHz = band::highLimits.reset;

    quarzel::ui::WheelStepper wheelStepper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandEditor)
};
} // namespace sorvane::ui
