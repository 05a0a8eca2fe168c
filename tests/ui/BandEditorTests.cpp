/*
 * Exercises the band editor on the two band parameters of a real processor. A bare component the
 * size of the default window's analyser hosts it, so pixel positions map to frequencies through
 * the same plot geometry. The tests cover a drag whose speed changes when Shift is pressed
 * mid-way, which handles light for each hovered or dragged zone, and how smooth wheel travel
 * builds into whole steps and shows on the parameter's gesture.
 */
#include "ui/BandEditor.h"

#include "params/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using quarzel::test::GestureRecorder;
using quarzel::test::wheelDetails;
using sorvane::ui::BandEditor;

namespace
{
/** A band editor acting for a plain component the size of the default window's analyser. */
struct Owner : juce::Component
{
    Owner (juce::RangedAudioParameter& low, juce::RangedAudioParameter& high) : band (*this, low, high)
    {
        setSize (1100, 424);
    }

    BandEditor band;
};

struct EditorRig
{
    sorvane::plugin::SorvaneAudioProcessor processor;
    juce::RangedAudioParameter& low = *processor.parameterState().getParameter (sorvane::params::ids::bandLo);
    juce::RangedAudioParameter& high = *processor.parameterState().getParameter (sorvane::params::ids::bandHi);
    // Member order matters here: low and high are initialised before owner, which is built from
    // them.
    std::unique_ptr<Owner> owner = std::make_unique<Owner> (low, high);
    BandEditor& band = owner->band;

    // Gives the x of a frequency in the same plot the owner's 1100 x 424 size produces, so drags
    // can be placed in hertz.
    float x (double hz) const { return sorvane::ui::AnalyzerPlot::forSize (1100, 424).x (hz); }
};
} // namespace

TEST (BandEditor, ShiftMidDragScalesOnlyTheMotionAfterIt)
{
    EditorRig rig;
    const float start = rig.x (4500);
    rig.band.select (BandEditor::lowEdge);
    rig.band.startDrag (BandEditor::lowEdge, start);

    // 40 pixels at full speed, Shift pressed without motion, then 40 more at a quarter.
    ASSERT_TRUE (rig.band.dragTo (start + 40.0f, false));
    const float beforeShift = rig.band.bandLoHz();
    // Shift without motion returns false and leaves the edge where it is.
    EXPECT_FALSE (rig.band.dragTo (start + 40.0f, true));
    EXPECT_EQ (rig.band.bandLoHz(), beforeShift);
    // 40 pixels at full speed plus 40 at a quarter make 50 pixels of travel. On the 1066-pixel
    // axis spanning 20000 / 24, that is 4500 × 833.3^(50/1066) Hz, rounded to whole hertz.
    rig.band.dragTo (start + 80.0f, true);
    // Ending the gestures clears the drag zone, so later dragTo calls move nothing.
    rig.band.endGesturesNow();

    // The band follows the pointer on the frequency axis: 50 pixels from the anchor.
    EXPECT_EQ (rig.band.bandLoHz(), (float) std::round (4500.0 * std::pow (833.3333333333334, 50.0 / 1066.0)));
    EXPECT_EQ (rig.band.dragZone(), BandEditor::noZone);
    EXPECT_FALSE (rig.band.dragTo (start + 120.0f, false)); // nothing is dragged any more
}

TEST (BandEditor, HandlesLightForTheDraggedOrHoveredPart)
{
    EditorRig rig;
    struct Case
    {
        int hovered, dragged;
        bool lowActive, highActive;
    };
    const Case cases[] = {
        { BandEditor::noZone, BandEditor::noZone, false, false },
        { BandEditor::lowEdge, BandEditor::noZone, true, false },
        { BandEditor::highEdge, BandEditor::noZone, false, true },
        { BandEditor::body, BandEditor::noZone, true, true },
        { BandEditor::noZone, BandEditor::highEdge, false, true },
        { BandEditor::noZone, BandEditor::body, true, true },
    };
    // noZone reads the first entry, 2 pixels in and left of the band. 6700 Hz lies inside the
    // body.
    const float positions[] = { 2.0f, rig.x (4500), rig.x (10000), rig.x (6700) }; // by zone + 1
    for (const auto& c : cases)
    {
        rig.band.endGesturesNow();
        rig.band.hoverAt ({ positions[c.hovered + 1], 100.0f });
        // The drag starts at x 0, since only its zone decides which handles light.
        if (c.dragged != BandEditor::noZone)
            rig.band.startDrag (c.dragged, 0.0f);
        EXPECT_EQ (rig.band.hoverZone(), c.hovered);
        EXPECT_EQ (rig.band.isEdgeActive (BandEditor::lowEdge), c.lowActive) << c.hovered << " " << c.dragged;
        EXPECT_EQ (rig.band.isEdgeActive (BandEditor::highEdge), c.highActive) << c.hovered << " " << c.dragged;
    }

    // The pointer leaves: nothing hovered, and saying so twice changes nothing.
    rig.band.endGesturesNow();
    rig.band.hoverAt ({ rig.x (6700), 100.0f });
    // hoverNowhere reports whether the hover state changed, so the second call returns false.
    EXPECT_TRUE (rig.band.hoverNowhere());
    EXPECT_FALSE (rig.band.isEdgeActive (BandEditor::lowEdge));
    EXPECT_FALSE (rig.band.hoverNowhere());
}

TEST (BandEditor, AWheelBurstTouchesTheGestureWhileShortOfAStep)
{
    EditorRig rig;
    GestureRecorder recorder (rig.low);

    // Smooth travel: 0.05 is short of a step (0.06), 0.02 more makes one.
    EXPECT_FALSE (rig.band.wheel (wheelDetails (0.0f, 0.05f, true), juce::Time (1000), false));
    // Travel short of a step leaves the parameter untouched, with no gesture opened.
    EXPECT_EQ (recorder.summary(), "");
    EXPECT_TRUE (rig.band.wheel (wheelDetails (0.0f, 0.02f, true), juce::Time (1010), false));
    EXPECT_EQ (recorder.summary(), "B V");
    // One notch up widens 4500 to 10000 to 7 semitones per side, putting the low edge at 4477, as
    // in the widen table.
    EXPECT_EQ (rig.band.bandLoHz(), 4477.0f);

    // endGesturesNow forgets the rest of the travel (0.01 + 0.02 here).
    EXPECT_FALSE (rig.band.wheel (wheelDetails (0.0f, 0.02f, true), juce::Time (1020), false));
    // With the burst's gesture still open, only endGesturesNow adds its close to the summary.
    rig.band.endGesturesNow();
    EXPECT_EQ (recorder.summary(), "B V E");
    // The 0.03 left over was dropped, so this 0.05 starts from zero and falls short of a step.
    EXPECT_FALSE (rig.band.wheel (wheelDetails (0.0f, 0.05f, true), juce::Time (1030), false));
}
