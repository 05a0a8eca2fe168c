/*
 * Tests for the analyser's band editing, gesture reporting, pointer zones, hover tooltips and
 * repaint decisions. AnalyzerRig prepares a processor, builds an EssAnalyzer on it and sets
 * hand-driven clocks and the default window's bounds. Tests set the band through the processor's
 * bandLo and bandHi parameters, then drive mouse, wheel, key and typed-entry calls at plot x
 * positions and read the band back from the analyser. The gesture tests advance the millisecond
 * clock and call each coalescer's timerCallback themselves, so an idle close happens only when a
 * test makes it. The display tests feed audio through processBlock, poll frameUpdate, and paint
 * into an image to read glow brightness.
 */
#include "ui/EssAnalyzer.h"

#include "params/Parameters.h"
#include "support/Signals.h"
#include "toolkit/ToolkitTestSupport.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

using quarzel::test::FakeClock;
using quarzel::test::GestureRecorder;
using quarzel::test::leftButton;
using quarzel::test::makeMouseEvent;
using quarzel::test::wheelDetails;
using sorvane::ui::BandEditor;
using sorvane::ui::EssAnalyzer;
namespace test = sorvane::test;

namespace
{
/** An analyser on a prepared processor at the default window's size, with hand-driven clocks. */
struct AnalyzerRig
{
    // Prepared in the constructor before the analyser is built on it, so the analyser never sees
    // an unprepared processor.
    sorvane::plugin::SorvaneAudioProcessor processor;
    // Drives the gesture coalescers' idle close: tests move nowMs by hand, and GestureRecorders
    // given this clock read the same time.
    FakeClock milliseconds;
    // Read by the analyser through the lambda set in the constructor, so assigning a new value
    // here moves the analyser's time on its next frame; the glow test relies on this.
    double seconds = 100.0;
    std::unique_ptr<EssAnalyzer> analyzer;

    AnalyzerRig()
    {
        // The order matters: the processor is prepared first, then the analyser is made, then the
        // clocks and bounds are set.
        processor.prepareToPlay (48000.0, 512);
        analyzer = std::make_unique<EssAnalyzer> (processor);
        analyzer->setClocks ([this] { return seconds; }, milliseconds.function());
        // 1100 by 424 is the default window's analyser size; every x() value and pixel constant in
        // these tests assumes it unless a test resizes.
        analyzer->setBounds (0, 0, 1100, 424);
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameterState().getParameter (id); }

    void setBand (float lowHz, float highHz)
    {
        for (const auto& [id, hz] : { std::pair { sorvane::params::ids::bandLo, lowHz }, std::pair { sorvane::params::ids::bandHi, highHz } })
        {
            auto& p = parameter (id);
            // Each edge goes through the host-notifying path in normalised form, so the analyser
            // reads the band as a host change would set it.
            p.setValueNotifyingHost (p.convertTo0to1 (hz));
        }
    }

    // Maps a frequency to the analyser's x pixel through its plot, so tests aim at frequencies
    // rather than hard-coded pixels.
    float x (double hz) const { return analyzer->plot().x (hz); }

    juce::MouseEvent at (float px, int flags = 0, int clicks = 1)
    {
        // Every event lands at y = 100, inside the plot, so only x picks the zone; clicks is 2 for
        // the double-click cases.
        return makeMouseEvent (*analyzer, { px, 100.0f }, leftButton (flags), juce::Time::getCurrentTime(), clicks);
    }

    /** A press at fromPx, one move to toPx (with the modifier keys held), release there. */
    void drag (float fromPx, float toPx, int flags = 0)
    {
        // Only the drag event carries the modifier flags, so Shift is held just while the pointer
        // moves.
        analyzer->mouseDown (at (fromPx));
        analyzer->mouseDrag (at (toPx, flags));
        analyzer->mouseUp (at (toPx));
    }

    void wheel (float px, float deltaY, juce::int64 timeMs, int flags = 0)
    {
        // The event time is passed in, so wheel steps have explicit spacing independent of the
        // wall clock.
        const auto e = makeMouseEvent (*analyzer, { px, 100.0f }, juce::ModifierKeys (flags), juce::Time (timeMs));
        analyzer->mouseWheelMove (e, wheelDetails (0.0f, deltaY, false));
    }

    std::pair<float, float> band() const { return { analyzer->bandLoHz(), analyzer->bandHiHz() }; }
};
} // namespace

//==============================================================================
TEST (EssAnalyzerBandEdits, ArithmeticTable)
{
    struct Case
    {
        // Names the case in failure output.
        const char* what;
        float low, high;
        std::function<void (AnalyzerRig&)> edit;
        float expectedLow, expectedHigh;
    };

    // Worked numbers: 10000 / 2^(1/6) = 8908.99, shown as 8908; 4500 * 2^(1/6) = 5051.1, shown as
    // 5052; a body moved to 20000 keeps the ratio 10000 / 4500, so the low edge becomes 9000. The
    // Shift case turns 80 px into 20 px and applies the frequency ratio for that distance,
    // computed from the test's axis ratio of 833.33 across 1066 px.
    const Case cases[] = {
        { "low edge dragged far right stops a sixth of an octave below the high edge", 4500, 10000,
          [] (AnalyzerRig& r) { r.drag (r.x (4500), r.x (4500) + 600.0f); },
          8908, 10000 },
        { "high edge dragged far left stops a sixth of an octave above the low edge", 4500, 10000,
          [] (AnalyzerRig& r) { r.drag (r.x (10000), 10.0f); },
          4500, 5052 },
        { "the body dragged to the top stops at 20 kHz, width in octaves kept", 4500, 10000,
          [] (AnalyzerRig& r) { r.drag (r.x (6700), 1050.0f); },
          9000, 20000 },
        { "Shift-drag moves a quarter as far on the frequency axis", 4500, 10000,
          [] (AnalyzerRig& r) { r.drag (r.x (4500), r.x (4500) + 80.0f, juce::ModifierKeys::shiftModifier); },
          (float) std::round (4500.0 * std::pow (833.3333333333334, 20.0 / 1066.0)), 10000 },
        { "one wheel notch up snaps the half-width to 7 semitones", 4500, 10000,
          [] (AnalyzerRig& r) { r.wheel (r.x (6700), 0.42f, 1000); },
          4477, 10051 },
        { "two notches give 8 semitones", 4500, 10000,
          [] (AnalyzerRig& r) {
              // The band centre is sqrt(4500 * 10000) = 6708.2. Seven semitones per side give
              // 6708.2 / 1.4983 = 4477 and 10051; eight give 6708.2 / 1.5874 = 4226 and 10648; six
              // give 4743 and 9487.
              r.wheel (r.x (6700), 0.42f, 1000);
              r.wheel (r.x (6700), 0.42f, 1100);
          },
          4226, 10648 },
        { "a notch down snaps the half-width to 6 semitones", 4500, 10000,
          [] (AnalyzerRig& r) { r.wheel (r.x (6700), -0.42f, 1000); },
          4743, 9487 },
        { "narrowing stops at one semitone per side", 5000, 6000,
          [] (AnalyzerRig& r) { r.wheel (r.x (5470), -5.0f, 1000); },
          5170, 5804 }, // 5477 / 2^(1/12), and the high edge a sixth of an octave above the rounded low
        { "double-click on the low edge next to a close high edge: floor (4800 / 2^(1/6))", 3000, 4800,
          [] (AnalyzerRig& r) { r.analyzer->mouseDoubleClick (r.at (r.x (3000), 0, 2)); },
          4276, 4800 },
        { "double-click on the body resets the band", 3000, 16000,
          [] (AnalyzerRig& r) { r.analyzer->mouseDoubleClick (r.at (r.x (7000), 0, 2)); },
          4500, 10000 },
        { "Right on the selected body moves it up a semitone", 4500, 10000,
          [] (AnalyzerRig& r) {
              // A click on the body selects it first; without the selection the key does nothing.
              // 4500 * 2^(1/12) = 4767.6 and 10000 * 2^(1/12) = 10594.6, rounded to 4768 and
              // 10595.
              r.analyzer->mouseDown (r.at (r.x (6700)));
              r.analyzer->mouseUp (r.at (r.x (6700)));
              r.analyzer->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
          },
          4768, 10595 },
        { "Shift-Left on the selected high edge moves it down a tenth of a semitone", 4500, 10000,
          [] (AnalyzerRig& r) {
              // A tenth of a semitone is 2^(1/120) = 1.005793; 10000 / 1.005793 = 9942.4, shown as
              // 9942.
              r.analyzer->mouseDown (r.at (r.x (10000)));
              r.analyzer->mouseUp (r.at (r.x (10000)));
              r.analyzer->keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0));
          },
          4500, 9942 },
        { "non-finite values are ignored", 4500, 10000,
          [] (AnalyzerRig& r) {
              // Both a NaN edge and an infinite pair leave the default band untouched.
              r.analyzer->getBandEditor().setEdge (0, std::numeric_limits<float>::quiet_NaN());
              r.analyzer->getBandEditor().setPair (std::numeric_limits<float>::infinity(), 9000.0f);
          },
          4500, 10000 },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh rig, so no selection or open gesture carries over between cases.
        AnalyzerRig rig;
        rig.setBand (c.low, c.high);
        c.edit (rig);
        // Closes any open drag or wheel gesture before the edges are read.
        rig.analyzer->endInteraction();
        EXPECT_FLOAT_EQ (rig.analyzer->bandLoHz(), c.expectedLow) << c.what;
        EXPECT_FLOAT_EQ (rig.analyzer->bandHiHz(), c.expectedHigh) << c.what;
    }
}

TEST (EssAnalyzerBandEdits, TypedEdgesTable)
{
    struct Case
    {
        // 0 edits the low edge and 1 the high edge, matching entry(0) and entry(1).
        int field;
        float low, high;
        const char* typed;
        float expectedLow, expectedHigh;
        const char* error;
    };

    // 6000 / 2^(1/6) = 5345.4 gives 5345. The error texts show the accepted bounds: 1000 to 16000
    // Hz for the low edge and 2000 to 20000 Hz for the high edge. "1e4" expects the unchanged
    // 10000, so the recorder stays empty.
    const Case cases[] = {
        { 0, 4500, 6000, "6k", 5345, 6000, nullptr }, // limited to floor (6000 / 2^(1/6))
        { 0, 4500, 10000, "4.2k", 4200, 10000, nullptr },
        { 0, 4500, 10000, "4200", 4200, 10000, nullptr },
        { 0, 4500, 10000, " 4.2 KHZ ", 4200, 10000, nullptr },
        { 1, 4500, 10000, "12000 Hz", 4500, 12000, nullptr },
        { 1, 4500, 10000, "1e4", 4500, 10000, nullptr }, // unchanged: no gesture
        { 0, 4500, 10000, "500", 4500, 10000, "Invalid value. Enter 1000 Hz to 16000 Hz" },
        { 1, 4500, 10000, "25k", 4500, 10000, "Invalid value. Enter 2000 Hz to 20000 Hz" },
        { 0, 4500, 10000, "4.2 MHz", 4500, 10000, "Invalid value. Enter 1000 Hz to 16000 Hz" },
        { 0, 4500, 10000, "", 4500, 10000, "Invalid value. Enter 1000 Hz to 16000 Hz" },
    };

    for (const auto& c : cases)
    {
        AnalyzerRig rig;
        rig.setBand (c.low, c.high);
        // Records only the edited edge's parameter; the other edge is not watched.
        GestureRecorder recorder (rig.parameter (c.field == 0 ? "bandLo" : "bandHi"));

        auto& field = rig.analyzer->entry (c.field);
        field.beginEdit();
        ASSERT_TRUE (field.isEditing()) << c.typed;
        field.getEditor().setText (c.typed, false);
        // Returns whether the field closed; a rejected entry stays open and shows its error.
        const bool closed = field.commitEdit();

        EXPECT_FLOAT_EQ (rig.analyzer->bandLoHz(), c.expectedLow) << c.typed;
        EXPECT_FLOAT_EQ (rig.analyzer->bandHiHz(), c.expectedHigh) << c.typed;
        if (c.error != nullptr)
        {
            EXPECT_FALSE (closed) << c.typed;
            EXPECT_EQ (field.getErrorMessage(), c.error) << c.typed;
            EXPECT_EQ (recorder.summary(), "") << c.typed;
        }
        else
        {
            EXPECT_TRUE (closed) << c.typed;
            // A commit that leaves the value equal to the old one expects no gesture at all.
            const bool moved = (c.field == 0 ? c.expectedLow != c.low : c.expectedHigh != c.high);
            EXPECT_EQ (recorder.summary(), moved ? "B V E" : "") << c.typed;
        }
    }
}

//==============================================================================
TEST (EssAnalyzerGestures, OneDragIsOneGesturePerEdgeInvolved)
{
    AnalyzerRig rig;
    GestureRecorder low (rig.parameter ("bandLo"), &rig.milliseconds);
    GestureRecorder high (rig.parameter ("bandHi"), &rig.milliseconds);

    const float start = rig.x (6700);
    rig.analyzer->mouseDown (rig.at (start));
    for (int i = 1; i <= 5; ++i)
    {
        // Each step waits 1000 ms, well past the 400 ms idle close, yet a held mouse button keeps
        // the gesture open.
        rig.milliseconds.nowMs += 1000; // a slow drag: the idle close must not end it
        rig.analyzer->getBandEditor().coalescer (0).getState().timerCallback();
        rig.analyzer->getBandEditor().coalescer (1).getState().timerCallback();
        // A body drag moves both edges, so each of the five moves adds one value to both
        // recorders.
        rig.analyzer->mouseDrag (rig.at (start + 10.0f * (float) i));
    }
    EXPECT_EQ (low.count (GestureRecorder::Kind::end), 0);
    rig.analyzer->mouseUp (rig.at (start + 50.0f));

    EXPECT_EQ (low.summary(), "B V V V V V E");
    EXPECT_EQ (high.summary(), "B V V V V V E");
    // 400 ms is the idle time the wheel test below counts down to.
    EXPECT_EQ (rig.analyzer->getBandEditor().coalescer (0).getIdleCloseMs(), 400u);

    // An edge drag touches only its own parameter.
    low.clear();
    high.clear();
    // Pressing on the high edge selects only that edge, so bandLo sees no gesture.
    rig.analyzer->mouseDown (rig.at (rig.x (rig.analyzer->bandHiHz())));
    rig.analyzer->mouseDrag (rig.at (rig.x (rig.analyzer->bandHiHz()) + 30.0f));
    // The release is far left, yet it adds no value to the gesture; only the drag moved the edge.
    rig.analyzer->mouseUp (rig.at (0.0f));
    EXPECT_EQ (low.summary(), "");
    EXPECT_EQ (high.summary(), "B V E");
}

TEST (EssAnalyzerGestures, AWheelBurstIsOneGestureClosedAfterTheIdleTime)
{
    AnalyzerRig rig;
    GestureRecorder low (rig.parameter ("bandLo"), &rig.milliseconds);

    for (int i = 0; i < 3; ++i)
    {
        // Three notches 100 ms apart, each followed by a timer tick at +100 ms, all stay within
        // one open gesture.
        rig.wheel (rig.x (6700), 0.42f, 1000 + 100 * i);
        rig.milliseconds.nowMs += 100;
        rig.analyzer->getBandEditor().coalescer (0).getState().timerCallback();
    }
    EXPECT_EQ (low.summary(), "B V V V");

    // 100 + 299 = 399 ms since the last step, one short of the idle time.
    rig.milliseconds.nowMs += 299; // 399 ms after the last step
    rig.analyzer->getBandEditor().coalescer (0).getState().timerCallback();
    EXPECT_EQ (low.count (GestureRecorder::Kind::end), 0);
    rig.milliseconds.nowMs += 1;
    rig.analyzer->getBandEditor().coalescer (0).getState().timerCallback();
    EXPECT_EQ (low.summary(), "B V V V E");

    // endInteraction closes an open burst at once.
    low.clear();
    rig.wheel (rig.x (6700), 0.42f, 5000);
    // Closes the burst at once, with no wait for the idle time.
    rig.analyzer->endInteraction();
    EXPECT_EQ (low.summary(), "B V E");
}

TEST (EssAnalyzerGestures, WheelOutsideTheBandChangesNothing)
{
    AnalyzerRig rig;
    GestureRecorder low (rig.parameter ("bandLo"));
    // 300 Hz lies left of the default 4500 to 10000 band, so the wheel finds no band there.
    rig.wheel (rig.x (300), 0.42f, 1000);                                   // left of the band
    rig.wheel (rig.x (6700), 0.42f, 2000, juce::ModifierKeys::altModifier); // a modifier other than Shift
    EXPECT_EQ (low.summary(), "");
    // The default band both wheel calls leave as it was; the double-click reset case expects the
    // same pair.
    EXPECT_EQ (rig.band(), std::make_pair (4500.0f, 10000.0f));
}

//==============================================================================
TEST (EssAnalyzerPointer, ZonesAndTheValueFields)
{
    AnalyzerRig rig;
    const float xl = rig.x (4500), xh = rig.x (10000);
    struct Case
    {
        juce::Point<float> at;
        int zone;
    };
    // The edges catch the pointer within ±6.9 px and not at 7.0 px; the plot ends at y = 406, and
    // x = 1066 already lies in the level labels.
    const Case cases[] = {
        { { xl, 100 }, BandEditor::lowEdge },
        { { xl + 6.9f, 100 }, BandEditor::lowEdge },
        { { xl - 6.9f, 100 }, BandEditor::lowEdge },
        { { xl - 7.0f, 100 }, BandEditor::noZone },
        { { xh + 6.0f, 100 }, BandEditor::highEdge },
        { { (xl + xh) / 2, 100 }, BandEditor::body },
        { { (xl + xh) / 2, 405.9f }, BandEditor::body },
        { { (xl + xh) / 2, 406.0f }, BandEditor::noZone }, // the frequency labels below the plot
        { { 1066.0f, 100 }, BandEditor::noZone },          // the level labels right of it
        { { -1.0f, 100 }, BandEditor::noZone },
    };
    for (const auto& c : cases)
        EXPECT_EQ (rig.analyzer->getBandEditor().zoneAt (c.at), c.zone) << c.at.toString();

    // Close edges on a narrow analyser: the low edge wins where the capture areas overlap.
    rig.analyzer->setSize (400, 424);
    rig.setBand (5000, 5613);
    const float mid = (rig.x (5000) + rig.x (5613)) / 2.0f;
    ASSERT_LT (rig.x (5613) - rig.x (5000), 14.0f);
    EXPECT_EQ (rig.analyzer->getBandEditor().zoneAt ({ mid, 100 }), BandEditor::lowEdge);
    EXPECT_EQ (rig.analyzer->getBandEditor().zoneAt ({ rig.x (5613) + 6.0f, 100 }), BandEditor::highEdge);
    // Restores the default width so the xl and xh values taken earlier still match the plot.
    rig.analyzer->setSize (1100, 424);

    rig.setBand (4500, 10000);
    rig.analyzer->mouseDown (rig.at ((xl + xh) / 2));
    rig.analyzer->mouseUp (rig.at ((xl + xh) / 2));
    EXPECT_TRUE (rig.analyzer->areEntriesShown());
    EXPECT_EQ (rig.analyzer->getBandEditor().selectedZone(), BandEditor::body);

    // The pair stays centred over the band.
    const auto& lowField = rig.analyzer->entry (0);
    // The value fields sit at y = 26, 98 px wide; the low field's x plus 101 lies within a pixel
    // of the band's middle pixel.
    EXPECT_EQ (lowField.getY(), 26);
    EXPECT_EQ (lowField.getWidth(), 98);
    EXPECT_NEAR (lowField.getX() + 101, (xl + xh) / 2, 1.0);

    // Escape is consumed and hides the fields.
    EXPECT_TRUE (rig.analyzer->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (rig.analyzer->areEntriesShown());

    // A press outside the band clears the selection, so the Right key is then not consumed.
    rig.analyzer->mouseDown (rig.at (rig.x (200)));
    EXPECT_FALSE (rig.analyzer->areEntriesShown());
    EXPECT_EQ (rig.analyzer->getBandEditor().selectedZone(), BandEditor::noZone);
    EXPECT_FALSE (rig.analyzer->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
}

TEST (EssAnalyzerPointer, TooltipsFollowTheHoveredZone)
{
    AnalyzerRig rig;
    // Over the body, then on the high edge, then after exit the tooltip follows the zone last
    // hovered.
    rig.analyzer->mouseMove (rig.at (rig.x (6700)));
    EXPECT_TRUE (rig.analyzer->getTooltip().startsWith ("DETECTION BAND"));
    rig.analyzer->mouseMove (rig.at (rig.x (10000)));
    EXPECT_TRUE (rig.analyzer->getTooltip().startsWith ("BAND EDGE"));
    rig.analyzer->mouseExit (rig.at (rig.x (10000)));
    EXPECT_TRUE (rig.analyzer->getTooltip().isEmpty());
}

//==============================================================================
TEST (EssAnalyzerDisplay, RepaintsOnlyWhenSomethingMoved)
{
    AnalyzerRig rig;
    // frameUpdate returns whether the analyser needs a repaint.
    EXPECT_TRUE (rig.analyzer->frameUpdate());  // the first header read after a prepare
    EXPECT_FALSE (rig.analyzer->frameUpdate()); // nothing arrived, nothing above the floor

    const auto tone = test::sine (48000.0, 3000.0, 0.3f, 4096);
    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.copyFrom (0, 0, tone.data(), 4096);
    buffer.copyFrom (1, 0, tone.data(), 4096);
    juce::MidiBuffer midi;
    rig.processor.processBlock (buffer, midi);
    EXPECT_TRUE (rig.analyzer->frameUpdate());

    // Audio stops: the spectrum sinks (repaints) until it lies on the floor.
    int frames = 0;
    // The 200-frame cap stops a spectrum that never settles from hanging the test; more than 10
    // frames shows the decay is gradual.
    while (rig.analyzer->frameUpdate())
        ASSERT_LT (++frames, 200);
    EXPECT_GT (frames, 10);
    EXPECT_FALSE (rig.analyzer->frameUpdate());
}

TEST (EssAnalyzerDisplay, ANewEssGlowsUnderTheBandForSixTenthsOfASecond)
{
    AnalyzerRig rig;
    // Takes the first frame after prepare, so the later frameUpdate is what picks up the new
    // events.
    rig.analyzer->frameUpdate();

    auto glowPixel = [&rig] {
        juce::Image image (juce::Image::ARGB, 1100, 424, true);
        juce::Graphics g (image);
        rig.analyzer->paintEntireComponent (g, false);
        // Reads brightness at the band's middle x, 3 px above the plot bottom, from a fresh full
        // paint.
        return image.getPixelAt ((int) rig.x (6700), (int) rig.analyzer->plot().height - 3).getBrightness();
    };

    // A processor run that publishes esses.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto x = test::vowelAndEsses (48000.0, 48000 * 2);
    for (int start = 0; start + 512 <= (int) x.size(); start += 512)
    {
        buffer.copyFrom (0, 0, x.data() + start, 512);
        buffer.copyFrom (1, 0, x.data() + start, 512);
        rig.processor.processBlock (buffer, midi);
    }
    sorvane::engine::EventTelemetry::Header header;
    // Confirms the run really published esses before the glow is judged.
    ASSERT_TRUE (rig.processor.getEventTelemetry().readHeader (header));
    ASSERT_GT (header.count, 0u);

    const double flash = rig.seconds;
    EXPECT_TRUE (rig.analyzer->frameUpdate());
    rig.seconds = flash + 0.1;
    const float lit = glowPixel();
    // 0.61 s after the flash, past the six tenths of a second the glow lasts; lit must beat faded
    // by more than 0.05.
    rig.seconds = flash + 0.61;
    const float faded = glowPixel();
    EXPECT_GT (lit, faded + 0.05f);

    // A new epoch (count 0) is no new ess: no glow.
    rig.processor.prepareToPlay (48000.0, 512);
    rig.seconds = flash + 0.62;
    EXPECT_TRUE (rig.analyzer->frameUpdate());
    EXPECT_LT (glowPixel(), lit - 0.05f);
}
