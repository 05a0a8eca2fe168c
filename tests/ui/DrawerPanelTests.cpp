/*
 * Tests the drawer panel built on the processor's state: which knobs are marked stored for each
 * mix of modes, the caption and tooltip notes that explain the mark, the selectors' captions,
 * labels and colours, the three-by-three grid at several sizes, how hiding or destroying the panel
 * ends open interactions, and what paint lights up. The DrawerTest fixture owns a processor and a
 * visible drawer at 500 by 172. Tests change parameters with setPlain, as a host or preset would,
 * and watch host traffic with GestureRecorder.
 */
#include "ui/DrawerPanel.h"

#include "UiTestSupport.h"
#include "toolkit/glass/GlassLookAndFeel.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

using namespace sorvane::test;
using sorvane::ui::DrawerPanel;
using sorvane::ui::ExactKnob;

namespace
{
// Appended after "Stored: " to the absolute threshold knob's tooltip while that knob is stored.
const juce::String absoluteNote = "Used when threshold mode is Absolute; editing prepares that mode.";
// The link knob's counterpart, naming the only modes in which LINK acts.
const juce::String linkNote = "Used with Precise Split or Surgical in Stereo; editing prepares that mode.";

class DrawerTest : public ::testing::Test
{
protected:
    // A size and visibility are given so the panel lays out its children, and so hiding it later
    // is a real change.
    DrawerTest()
    {
        drawer.setBounds (0, 0, 500, 172);
        drawer.setVisible (true);
    }

    // A press at y 30 followed by a drag up to y 10, with no release, leaves a drag gesture open
    // on the knob.
    void pressAndDrag (ExactKnob& knob)
    {
        auto& slider = knob.getSlider();
        slider.mouseDown (makeMouseEvent (slider, { 20, 30 }, leftButton()));
        slider.mouseDrag (makeMouseEvent (slider, { 20, 10 }, leftButton()));
    }

    // Declared before the drawer, so the processor is built first and destroyed last.
    sorvane::plugin::SorvaneAudioProcessor processor;
    DrawerPanel drawer { stateOf (processor) };
};
} // namespace

TEST_F (DrawerTest, StoredMarkersFollowTheModes)
{
    struct Case
    {
        const char* modes;
        float thresholdMode, style, latencyMode, stereoMode;
        bool offsetStored, absoluteStored, linkStored;
    };

    // Across these cases OFFSET is never stored. ABS THR is stored only in Relative mode. LINK is
    // stored once style is Smooth, latency is Live or detection is not Stereo, so it stays live
    // only with Precise, Split or Surgical, and Stereo.
    const Case cases[] = {
        { "defaults: Relative, Surgical, Precise, Stereo", 0, 2, 0, 0, false, true, false },
        { "Absolute: the offset still moves the threshold", 1, 2, 0, 0, false, false, false },
        { "Split keeps the link live", 0, 1, 0, 0, false, true, false },
        { "Smooth", 0, 0, 0, 0, false, true, true },
        { "Live", 0, 2, 1, 0, false, true, true },
        { "Mid", 0, 2, 0, 1, false, true, true },
        { "Sides", 0, 1, 0, 2, false, true, true },
        { "Absolute, Smooth, Live, Sides", 1, 0, 1, 2, false, false, true },
    };

    // The cases share one processor, so each sets all four modes and nothing carries over from the
    // one before.
    for (const auto& c : cases)
    {
        // As host automation or a preset would change them.
        setPlain (parameterOf (processor, "thresholdMode"), c.thresholdMode);
        setPlain (parameterOf (processor, "style"), c.style);
        setPlain (parameterOf (processor, "latencyMode"), c.latencyMode);
        setPlain (parameterOf (processor, "stereoMode"), c.stereoMode);

        EXPECT_EQ (drawer.getOffsetKnob().isStored(), c.offsetStored) << c.modes;
        EXPECT_EQ (drawer.getAbsThresholdKnob().isStored(), c.absoluteStored) << c.modes;
        EXPECT_EQ (drawer.getLinkKnob().isStored(), c.linkStored) << c.modes;

        // These three act in every mode, so none is ever marked.
        for (auto* knob : { &drawer.getAttackKnob(), &drawer.getReleaseKnob(), &drawer.getSenseKnob() })
            EXPECT_FALSE (knob->isStored()) << c.modes;
    }
}

TEST_F (DrawerTest, StoredKnobsSayWhyInCaptionAndTooltip)
{
    // The test sets its own tooltips so the expected text is known.
    drawer.getOffsetKnob().setTooltip ("OFFSET tip.");
    drawer.getAbsThresholdKnob().setTooltip ("ABS tip.");
    drawer.getLinkKnob().setTooltip ("LINK tip.");
    // Smooth stores LINK, and the default Relative mode stores ABS THR, while OFFSET stays live.
    setPlain (parameterOf (processor, "style"), 0.0f);

    EXPECT_EQ (drawer.getOffsetKnob().getCaptionText(), "OFFSET");
    // A stored knob's caption gains a STORED suffix after a separator.
    EXPECT_EQ (drawer.getAbsThresholdKnob().getCaptionText(), juce::String::fromUTF8 ("ABS THR \xc2\xb7 STORED"));
    // The tooltip is the knob's own text, then "Stored: ", then the note for that knob.
    EXPECT_EQ (drawer.getAbsThresholdKnob().getValueBox().getTooltip(), "ABS tip. Stored: " + absoluteNote);
    EXPECT_EQ (drawer.getLinkKnob().getValueBox().getTooltip(), "LINK tip. Stored: " + linkNote);

    // A resize lays the knobs out again; the note must survive that.
    drawer.setBounds (0, 0, 600, 206);
    EXPECT_EQ (drawer.getAbsThresholdKnob().getValueBox().getTooltip(), "ABS tip. Stored: " + absoluteNote)
        << "a new layout keeps the note";

    // In Absolute mode ABS THR is live again, so its caption and tooltip fall back to the plain
    // text.
    setPlain (parameterOf (processor, "thresholdMode"), 1.0f);
    EXPECT_EQ (drawer.getOffsetKnob().getCaptionText(), "OFFSET") << "the offset acts in Absolute mode too";
    EXPECT_EQ (drawer.getOffsetKnob().getValueBox().getTooltip(), "OFFSET tip.");
    EXPECT_EQ (drawer.getAbsThresholdKnob().getCaptionText(), "ABS THR");
    EXPECT_EQ (drawer.getAbsThresholdKnob().getValueBox().getTooltip(), "ABS tip.");
}

// Here the modes are set before the panel exists, so the markers must be worked out when it is
// built, not only when a mode changes. LINK is stored because latency is Live.
TEST (DrawerStart, AStateAlreadyInAbsoluteModeShowsItsMarkersFromTheStart)
{
    sorvane::plugin::SorvaneAudioProcessor processor;
    setPlain (parameterOf (processor, "thresholdMode"), 1.0f);
    setPlain (parameterOf (processor, "latencyMode"), 1.0f);

    DrawerPanel drawer { stateOf (processor) };
    EXPECT_FALSE (drawer.getOffsetKnob().isStored());
    EXPECT_FALSE (drawer.getAbsThresholdKnob().isStored());
    EXPECT_TRUE (drawer.getLinkKnob().isStored());
}

TEST_F (DrawerTest, SelectorsAndKnobsAreTheRightOnes)
{
    EXPECT_EQ (drawer.getThresholdSelector().caption, "THRESHOLD");
    EXPECT_EQ (drawer.getThresholdSelector().labels, juce::StringArray ({ "RELATIVE", "ABSOLUTE" }));
    EXPECT_EQ (drawer.getLatencySelector().caption, "LATENCY");
    EXPECT_EQ (drawer.getLatencySelector().labels, juce::StringArray ({ "PRECISE", "LIVE" }));
    EXPECT_EQ (drawer.getDetectSelector().caption, "DETECT");
    EXPECT_EQ (drawer.getDetectSelector().labels, juce::StringArray ({ "STEREO", "MID", "SIDES" }));

    // The glow is the light brightened by 0.3: each channel c becomes 255 - (255 - c) / 1.3.
    const auto brightened = [] (juce::uint8 c) { return (juce::uint8) (255.0f - (255.0f - (float) c) / 1.3f); };
    const auto& light = sorvane::theme::light;
    const juce::Colour glow (brightened (light.getRed()), brightened (light.getGreen()), brightened (light.getBlue()));

    for (auto* selector : { &drawer.getThresholdSelector(), &drawer.getLatencySelector(), &drawer.getDetectSelector() })
    {
        EXPECT_EQ (selector->pillColour, light);
        // Compared as display strings with alpha, so the whole ARGB value must match.
        EXPECT_EQ (selector->pillGlow.toDisplayString (true), glow.toDisplayString (true));
    }

    // Each selector drives its own parameter.
    drawer.getDetectSelector().mouseDown (makeMouseEvent (drawer.getDetectSelector(), { 140, 35 }, leftButton()));
    EXPECT_EQ (plainValue (parameterOf (processor, "stereoMode")), 2.0f);

    // getKnobs() must return the knobs in exactly this order.
    const char* captions[] = { "OFFSET", "ABS THR", "LINK", "ATTACK", "RELEASE", "SENSE" };
    const auto knobs = drawer.getKnobs();
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        EXPECT_EQ (knobs[i]->getCaption(), captions[i]);
        EXPECT_TRUE (knobs[i]->isCompact());
    }
    EXPECT_EQ (drawer.getAbsThresholdKnob().getValueBox().getValueText(), "-68.00 dBFS");
}

TEST_F (DrawerTest, GridLayoutAtFullAndHalfWidth)
{
    struct Case
    {
        juce::Point<int> size;
        int columnX[3], columnWidth[3], rowY[3], rowHeight[3];
        int selectorHeight[3]; // the selectors end 4 pixels (scaled) above their rows' ends
        float knobScale;
        int knobWidth; // the compact knob's rotary part
    };

    // Columns of 184, 124 and 140 with gaps of 14; rows of 44, 3 apart.
    const Case cases[] = {
        { { 500, 172 }, { 12, 210, 348 }, { 184, 124, 140 }, { 26, 73, 120 }, { 44, 44, 44 }, { 40, 40, 40 }, 1.0f, 42 },
        // half as wide: every length halved and rounded on its own; the last row gets what is left
        { { 250, 86 }, { 6, 105, 174 }, { 92, 62, 70 }, { 13, 37, 61 }, { 22, 22, 21 }, { 20, 20, 19 }, 0.5f, 21 },
        // too low for three rows: the first takes what there is
        { { 500, 60 }, { 12, 210, 348 }, { 184, 124, 140 }, { 26, 52, 52 }, { 26, 0, 0 }, { 22, 0, 0 }, 1.0f, 42 },
    };

    // Column 0 holds the selectors, whose height is checked separately from the knobs beside them.
    juce::Component* const grid[3][3] = {
        { &drawer.getThresholdSelector(), &drawer.getOffsetKnob(), &drawer.getAbsThresholdKnob() },
        { &drawer.getLatencySelector(), &drawer.getSenseKnob(), &drawer.getAttackKnob() },
        { &drawer.getDetectSelector(), &drawer.getLinkKnob(), &drawer.getReleaseKnob() },
    };

    for (const auto& c : cases)
    {
        drawer.setBounds (0, 0, c.size.x, c.size.y);

        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_EQ (grid[row][column]->getBounds(),
                           juce::Rectangle<int> (c.columnX[column], c.rowY[row], c.columnWidth[column],
                                                 column == 0 ? c.selectorHeight[row] : c.rowHeight[row]))
                    << c.size.x << " x " << c.size.y << ", row " << row << ", column " << column;

        for (auto* knob : drawer.getKnobs())
        {
            EXPECT_FLOAT_EQ (knob->getLayoutScale(), c.knobScale);
            EXPECT_EQ (knob->getSlider().getWidth(), c.knobWidth);
        }
    }
}

TEST_F (DrawerTest, SelectorLabelsStayClearOfTheirPillsEndsAndCaptionsOfTheSelectorAbove)
{
    // The drawer at the design size, at the largest scale, and shrunk to
    // stay on a short, wide window's analyser.
    for (const auto& size : { juce::Point<int> (500, 172), { 675, 232 }, { 506, 174 } })
    {
        SCOPED_TRACE (std::to_string (size.x) + " x " + std::to_string (size.y));
        drawer.setBounds (0, 0, size.x, size.y);

        quarzel::glass::SegmentSelector* const selectors[] = { &drawer.getThresholdSelector(), &drawer.getLatencySelector(),
                                                               &drawer.getDetectSelector() };
        for (auto* selector : selectors)
        {
            for (int i = 0; i < selector->labels.size(); ++i)
            {
                // "STEREO" included: 40 % of the pill's height clear at each end.
                const auto pill = selector->pillArea (i);
                const float text = quarzel::glass::SegmentSelector::labelFont().getStringWidthFloat (selector->labels[i]);
                // A label is centred, so the space on each side is half of what its text leaves,
                // and that must be at least 0.4 of the pill's height.
                EXPECT_GE ((pill.getWidth() - text) / 2.0f, 0.4f * pill.getHeight()) << selector->labels[i];
                EXPECT_LE (text, selector->labelArea (i).getWidth()) << selector->labels[i] << " is written whole";
            }
        }

        // LATENCY and DETECT start well below the selector above them.
        for (int row = 1; row < 3; ++row)
            EXPECT_GE (selectors[row]->getY() - selectors[row - 1]->getBottom(), 6) << "row " << row;
    }
}

TEST_F (DrawerTest, HidingTheDrawerEndsEveryKnobInteraction)
{
    auto& offset = parameterOf (processor, "thresholdOffset");
    auto& absolute = parameterOf (processor, "absThreshold");
    auto& sense = parameterOf (processor, "sensitivity");
    GestureRecorder offsetHost { offset }, absoluteHost { absolute }, senseHost { sense };

    // A drag on one knob, a typed edit in another, a wheel burst in a third.
    pressAndDrag (drawer.getOffsetKnob());
    // The drag has sent values but no end, so the gesture is still open.
    ASSERT_EQ (offsetHost.count (GestureRecorder::Kind::end), 0);
    ASSERT_GT (offsetHost.count (GestureRecorder::Kind::value), 0);

    auto& senseBox = drawer.getSenseKnob().getValueBox();
    // A single wheel step on the value box opens a burst: a begin and a value, with no end yet.
    senseBox.mouseWheelMove (makeMouseEvent (senseBox, { 10, 10 }, {}), wheelDetails (0.0f, 0.1f, false));
    ASSERT_EQ (senseHost.summary(), "B V");

    auto& absoluteBox = drawer.getAbsThresholdKnob().getValueBox();
    absoluteBox.beginEdit();
    // The text is typed with notification, but the edit is not committed.
    absoluteBox.getEditor().setText ("-50", true);
    ASSERT_TRUE (absoluteBox.isEditing());

    // Hiding must close all three at once: end the drag, end the wheel burst, and throw away the
    // typed draft.
    drawer.setVisible (false);

    // The helper finds no fault in the order of the offset's recorded events.
    EXPECT_EQ (gestureFault (offsetHost), "");
    EXPECT_EQ (offsetHost.count (GestureRecorder::Kind::end), 1);
    EXPECT_EQ (senseHost.summary(), "B V E");
    EXPECT_FALSE (absoluteBox.isEditing()) << "the edit is closed";
    EXPECT_EQ (absoluteHost.summary(), "") << "and not committed";
    // The parameter keeps its earlier value, not the typed -50.
    EXPECT_FLOAT_EQ (plainValue (absolute), -30.0f);

    // The rest of the drag does nothing.
    const auto events = offsetHost.events.size();
    auto& slider = drawer.getOffsetKnob().getSlider();
    slider.mouseDrag (makeMouseEvent (slider, { 20, 0 }, leftButton()));
    slider.mouseUp (makeMouseEvent (slider, { 20, 0 }, {}));
    EXPECT_EQ (offsetHost.events.size(), events);
}

TEST (DrawerLifetime, EndInteractionStopsWhenAKnobsEndDeletesThePanel)
{
    sorvane::plugin::SorvaneAudioProcessor processor;
    auto& offset = parameterOf (processor, "thresholdOffset");
    auto& link = parameterOf (processor, "channelLink");

    // Listening before the panel exists: JUCE calls a parameter's listeners
    // from the last added, and one added after the panel's attachments would
    // be called twice when those are removed from inside its callback.
    GestureRecorder offsetHost { offset }, linkHost { link };

    // Held in a unique_ptr so a callback can destroy the panel while it is still ending
    // interactions.
    auto drawer = std::make_unique<DrawerPanel> (stateOf (processor));
    drawer->setBounds (0, 0, 500, 172);

    // Wheel bursts open on two knobs' value boxes.
    for (auto* knob : { &drawer->getOffsetKnob(), &drawer->getLinkKnob() })
    {
        auto& box = knob->getValueBox();
        box.mouseWheelMove (makeMouseEvent (box, { 10, 10 }, {}), wheelDetails (0.0f, -0.1f, false));
    }
    ASSERT_EQ (offsetHost.summary(), "B V");
    ASSERT_EQ (linkHost.summary(), "B V");

    // The panel is destroyed while endInteraction is still running. From then on endInteraction
    // must not touch its knobs, or it would use a deleted object.
    offsetHost.onEnd = [&] { drawer.reset(); }; // the host closes the window on the first end
    drawer->endInteraction();

    EXPECT_EQ (drawer, nullptr);
    EXPECT_EQ (offsetHost.summary(), "B V E");
    // The link knob's burst was still open when the panel was destroyed; the panel's destructor
    // closed it.
    EXPECT_EQ (linkHost.summary(), "B V E") << "the panel's destruction still ended the link burst";
}

TEST_F (DrawerTest, PaintLightsTheSelectedSegmentAndDimsStoredKnobs)
{
    quarzel::glass::GlassLookAndFeel lookAndFeel;
    // Accent colours are set so paint uses the theme's colours, which the lit test judges against
    // the light hue.
    lookAndFeel.setAccentColours (sorvane::theme::accent, sorvane::theme::accentHot);
    drawer.setLookAndFeel (&lookAndFeel);

    const auto lit = [] (juce::Colour c) { return isLightHued (c, sorvane::theme::light) && c.getBrightness() > 0.6f; };
    const auto thresholdBounds = drawer.getThresholdSelector().getBounds();
    // Each half of the two-segment threshold selector, inset 4 pixels at the sides and 16 pixels
    // tall from y + 20. At 184 wide a half is 92, so the strip is 84 pixels wide.
    const auto segment = [&] (int i) {
        const int half = thresholdBounds.getWidth() / 2;
        return juce::Rectangle<int> (thresholdBounds.getX() + i * half + 4, thresholdBounds.getY() + 20, half - 8, 16);
    };
    // The slider's bounds are moved into the drawer's coordinates, where the image was painted.
    const auto knobArea = [] (ExactKnob& knob) { return knob.getSlider().getBounds() + knob.getPosition(); };

    auto& thresholdMode = parameterOf (processor, "thresholdMode");

    for (const float mode : { 0.0f, 1.0f })
    {
        setPlain (thresholdMode, mode);
        const auto image = paintOver (drawer, sorvane::theme::ground);
        // Mode 0 selects the first segment and mode 1 the second.
        const int selected = (int) mode;

        EXPECT_GT (countPixels (image, segment (selected), lit), 200) << "lit pill under the selected segment";
        EXPECT_EQ (countPixels (image, segment (1 - selected), lit), 0);

        // Both knobs sit at mid travel: a knob in use shows a bright value arc,
        // a stored one none. The offset acts in both modes.
        EXPECT_GT (countPixels (image, knobArea (drawer.getOffsetKnob()), lit), 10);
        const int absoluteLit = countPixels (image, knobArea (drawer.getAbsThresholdKnob()), lit);
        // In Relative mode ABS THR is stored, so it draws no bright arc.
        if (mode < 0.5f)
            EXPECT_EQ (absoluteLit, 0);
        else
            EXPECT_GT (absoluteLit, 10);
    }

    // The look-and-feel is a local that dies before the fixture's drawer, so the drawer must stop
    // using it first.
    drawer.setLookAndFeel (nullptr);

    // No expectations here: zero, tiny and very large sizes only have to paint without failing.
    for (const auto& size : { juce::Point<int> (0, 0), { 5, 3 }, { 60, 20 }, { 2000, 700 } })
    {
        drawer.setBounds (0, 0, size.x, size.y);
        paintOver (drawer, sorvane::theme::ground);
    }
}
