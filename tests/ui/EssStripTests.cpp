/*
 * Tests the strip of recent esses and the inspect card it opens. A StripRig publishes EssEvent
 * records into an EventTelemetry ring and writes the processor's meters by hand. Its showAt sets
 * the clock, runs frameUpdate and then paints, and painting is what fills the strip's hit list, so
 * every click test comes after a showAt. The static barBounds and liveBarBounds are checked with
 * no component at all. InspectCard is driven both through connectStripToCard and directly through
 * showEvent, and LearnChip's feedback text is checked last.
 */
#include "ui/EssStrip.h"
#include "ui/InspectCard.h"
#include "ui/LearnChip.h"

#include "toolkit/Palette.h"
#include "toolkit/ToolkitTestSupport.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

using quarzel::test::leftButton;
using quarzel::test::makeMouseEvent;
using sorvane::engine::EssEvent;
using sorvane::engine::EventSpectrum;
using sorvane::engine::EventTelemetry;
using sorvane::engine::PublishedEvent;
using sorvane::ui::EssStrip;
using sorvane::ui::InspectCard;

namespace
{
/** An ess the ride cut by depthDb; the detector wished for 2 dB more, so a
    strip or card that shows the wish instead of what was done reads wrong. */
EssEvent ess (double start, double end, float depthDb, float confidence = 0.8f)
{
    EssEvent e;
    e.startTime = start;
    e.endTime = end;
    e.activeSeconds = end - start;
    // The extra 2 dB makes the detected depth differ from the commanded one, so the tables below
    // only pass if bars, hit areas and figures use peakCommandedDb.
    e.peakDepthDb = depthDb + 2.0f;
    e.peakCommandedDb = depthDb;
    e.peakConfidence = confidence;
    e.centroidMeanHz = 6500.0f;
    return e;
}

/** A strip reading a telemetry ring and meters the test writes itself. */
struct StripRig
{
    // Declared first because members initialise in declaration order and strip's Source reads this
    // processor's "range" parameter.
    sorvane::plugin::SorvaneAudioProcessor processor; // owns the "range" parameter
    EventTelemetry telemetry;
    sorvane::plugin::SorvaneAudioProcessor::Meters meters;
    EssStrip strip { EssStrip::Source { telemetry, meters, *processor.parameterState().getParameter ("range") } };
    uint64_t published = 0;

    StripRig()
    {
        // The ring is put in an epoch before anything is published; EssStripEpochs shows that
        // starting another one clears the strip.
        telemetry.startEpoch();
        strip.setSize (1100, 68);
    }

    void publish (const EssEvent& event, int32_t kind = EventSpectrum::measuredKind)
    {
        PublishedEvent record;
        // Sequences count up from 0 in publish order, which is what the click tests compare
        // against.
        record.sequence = published++;
        record.event = event;
        // The spectrum id mirrors the sequence, and measured follows kind, so only measuredKind
        // records carry a measured spectrum.
        record.spectrum.id = (int64_t) record.sequence;
        record.spectrum.kind = kind;
        record.spectrum.measured = kind == EventSpectrum::measuredKind;
        record.spectrum.binHz = 187.5f;
        telemetry.publishRecord (record);
    }

    /** The clock moves, the strip updates and paints (which builds its hit list). */
    juce::Image showAt (double seconds)
    {
        // Storing elapsedSeconds is what moves "now" for the strip.
        meters.elapsedSeconds.store (seconds);
        strip.frameUpdate();
        juce::Image image (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);
        juce::Graphics g (image);
        strip.paintEntireComponent (g, false);
        return image;
    }
};
} // namespace

TEST (EssStripGeometry, BarsTable)
{
    // 1100 x 68: the bar span h is 56, the baseline y = 62, "now" at x = 1086.
    struct Case
    {
        EssEvent event;
        double now;
        float width, height, rangeDb;
        juce::Rectangle<float> expected;
        const char* why;
    };
    // First row worked through: the ess starts 1 s before now, so x = 1086 - 90 = 996, and its 0.1
    // s gives 9 px; 3 of 6 dB fills half the 56 px span, 28 px, so the top is 62 - 28 = 34. The
    // other rows mostly change one input from there.
    const Case cases[] = {
        { ess (9.0, 9.1, 3.0f), 10.0, 1100, 68, 6, { 996, 34, 9, 28 }, "half of range: half the span, 90 px per second" },
        { ess (9.0, 9.1, 0.0f), 10.0, 1100, 68, 6, { 996, 57.52f, 9, 4.48f }, "no depth still shows 8 % of the span" },
        { ess (9.0, 9.1, 12.0f), 10.0, 1100, 68, 6, { 996, 6, 9, 56 }, "deeper than range is capped at the span" },
        { ess (9.5, 9.5, 3.0f), 10.0, 1100, 68, 6, { 1041, 34, 2.5f, 28 }, "a very short ess is 2.5 px wide" },
        { ess (9.0, 9.1, 0.5f), 10.0, 1100, 68, 0, { 996, 34, 9, 28 }, "range below 1 dB counts as 1 dB" },
        { ess (9.0, 9.1, 0.0f), 10.0, 1100, 14, 6, { 996, 5, 9, 3 }, "a tiny strip still draws 3 px" },
    };
    for (const auto& c : cases)
    {
        // barBounds is static and takes the event, the clock and the strip size, so the geometry
        // needs neither a component nor telemetry.
        const auto bar = EssStrip::barBounds (c.event, c.now, c.width, c.height, c.rangeDb);
        EXPECT_NEAR (bar.getX(), c.expected.getX(), 1e-3f) << c.why;
        EXPECT_NEAR (bar.getY(), c.expected.getY(), 1e-3f) << c.why;
        EXPECT_NEAR (bar.getWidth(), c.expected.getWidth(), 1e-3f) << c.why;
        EXPECT_NEAR (bar.getHeight(), c.expected.getHeight(), 1e-3f) << c.why;
    }
}

TEST (EssStripGeometry, LiveBarOnlyAboveThirtyPercentConfidence)
{
    // A confidence of exactly 0.3 draws nothing; only values above it show a live bar.
    EXPECT_TRUE (EssStrip::liveBarBounds (0.3f, 3.0f, 1100, 68, 6).isEmpty());
    // The live bar is 4 px wide centred on now at x = 1086, and its height follows the commanded
    // depth like a finished bar: 3 of 6 dB gives 28 px.
    EXPECT_EQ (EssStrip::liveBarBounds (0.31f, 3.0f, 1100, 68, 6), juce::Rectangle<float> (1084, 34, 4, 28));
    // At zero depth the live bar keeps the same 8 % floor, 0.08 x 56 = 4.48 px.
    EXPECT_EQ (EssStrip::liveBarBounds (0.9f, 0.0f, 1100, 68, 6).getHeight(), 0.08f * 56.0f);
}

TEST (EssStripClicks, HitTestsTable)
{
    StripRig rig;
    // At now = 20 s an ess at 2 s would sit 18 s x 90 px left of x = 1086, far past the left edge.
    rig.publish (ess (2.0, 2.1, 6.0f));    // sequence 0 has scrolled off the left
    rig.publish (ess (18.0, 18.2, 3.0f));  // sequence 1: x 906..924, y 34..62
    rig.publish (ess (18.15, 18.3, 6.0f)); // sequence 2 overlaps it on the right: x 919.5..933, y 6..62
    rig.publish (ess (19.5, 19.6, 6.0f));  // sequence 3: x 1041..1050
    // This paint builds the hit list that mouseDown searches.
    rig.showAt (20.0);

    struct Case
    {
        juce::Point<float> at;
        int expected;
        const char* why;
    };
    const Case cases[] = {
        { { 910, 50 }, 1, "inside a bar" },
        { { 904, 50 }, 1, "within the 3 px margin left of it" },
        { { 902, 50 }, -1, "beyond the margin" },
        { { 910, 31 }, 1, "within the 4 px margin above it" },
        { { 910, 29 }, -1, "above the margin" },
        { { 922, 50 }, 2, "where two bars overlap the newer wins" },
        { { 1045, 50 }, 3, "the newest" },
        { { 1080, 50 }, -1, "empty strip" },
    };

    int selected = -2;
    bool wasFound = false;
    rig.strip.onEventSelected = [&] (PublishedEvent e, bool found) {
        selected = (int) e.sequence;
        wasFound = found;
    };
    for (const auto& c : cases)
    {
        // Reset before each click so a miss, which leaves the callback uncalled, reads as -1.
        selected = -1;
        rig.strip.mouseDown (makeMouseEvent (rig.strip, c.at, leftButton()));
        EXPECT_EQ (selected, c.expected) << c.why;
        if (c.expected >= 0)
        {
            EXPECT_TRUE (wasFound) << c.why;
        }
    }

    // The scan stopped at the scrolled-off event.
    EXPECT_EQ (rig.strip.hitList().size(), 3u);

    // A right click selects nothing.
    selected = -1;
    rig.strip.mouseDown (makeMouseEvent (rig.strip, { 910, 50 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (selected, -1);
}

TEST (EssStripClicks, AnOverwrittenEssOpensTheCardWithItsFiguresAndTheExpiryMessage)
{
    StripRig rig;
    rig.publish (ess (9.0, 9.1, 4.0f, 0.9f));
    // This paint puts the bar at x 996..1005 into the hit list, with the event's figures kept
    // alongside it.
    rig.showAt (10.0);

    // 64 newer esses overwrite its slot before the next paint.
    for (int i = 0; i < EventTelemetry::numSlots; ++i)
        rig.publish (ess (9.9, 9.95, 1.0f));

    InspectCard card;
    sorvane::ui::connectStripToCard (rig.strip, card);
    // The click at x = 1000 lands on that bar; its record is gone from the ring, so the card is
    // told found = false and shows the kept figures without a spectrum.
    rig.strip.mouseDown (makeMouseEvent (rig.strip, { 1000, 50 }, leftButton()));

    EXPECT_TRUE (card.isVisible());
    EXPECT_FALSE (card.hasSpectrum());
    EXPECT_EQ (card.message(), "This event has expired from the capture history");
    EXPECT_EQ (card.shownEvent().peakCommandedDb, 4.0f);
    // 4.0 is peakCommandedDb, not the 6 dB detected depth, and a confidence of 0.9 reads as 90%.
    EXPECT_EQ (card.figuresText(), "4.0 dB commanded   90% conf   6500 Hz");

    // A right click on the card hides it.
    card.mouseDown (makeMouseEvent (card, { 10, 10 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_FALSE (card.isVisible());
}

TEST (EssStripCaption, ReadsInItsOwnColourWithTheBarsPassingUnderIt)
{
    StripRig rig;
    const auto captionFont = quarzel::brandFont (9.0f, true).withExtraKerningFactor (0.12f);
    // The plate is sized from the same 9 pt font with 0.12 kerning that the caption is drawn in,
    // so this must follow any change to the caption's font.
    const auto plate = EssStrip::captionPlate (1100.0f, 68.0f, captionFont.getStringWidthFloat (EssStrip::captionText))
                           .getSmallestIntegerContainer();
    // A paint with no bars is the reference for every pixel inside the plate.
    const auto empty = rig.showAt (20.0);

    // Full-height bars right under the caption, drawn faint (low confidence),
    // and a live bar last: the paint ends in a translucent colour.
    rig.publish (ess (8.1, 8.6, 12.0f, 0.2f));
    rig.publish (ess (8.7, 8.75, 12.0f, 0.2f));
    rig.meters.confidence.store (0.4f);
    rig.meters.commandedDb.store (3.0f);
    const auto withBars = rig.showAt (20.0);
    ASSERT_EQ (rig.strip.hitList().size(), 2u);
    // The hit list keeps both bars even though the plate covers them; back() is the older bar, the
    // one at 8.1 s.
    ASSERT_TRUE (rig.strip.hitList().back().area.intersects (plate.toFloat())) << "the older bar passes under the caption";

    float brightest = 0.0f;
    for (int y = plate.getY(); y < plate.getBottom(); ++y)
        for (int x = plate.getX(); x < plate.getRight(); ++x)
        {
            // Every plate pixel must match the empty paint, so nothing drawn for the bars or the
            // translucent live bar shows through the plate.
            ASSERT_EQ (withBars.getPixelAt (x, y), empty.getPixelAt (x, y)) << x << ", " << y;
            brightest = juce::jmax (brightest, empty.getPixelAt (x, y).getPerceivedBrightness());
        }
    // The brightest plate pixel is the caption text, which must match smallText within 0.06, so
    // the text is not faded.
    EXPECT_NEAR (brightest, sorvane::theme::smallText.getPerceivedBrightness(), 0.06f) << "the caption's text at full strength";

    // Outside the plate the bars are drawn.
    EXPECT_NE (withBars.getPixelAt (plate.getRight() + 2, 40), empty.getPixelAt (plate.getRight() + 2, 40));
}

TEST (EssStripEpochs, ANewEpochClearsEveryBar)
{
    StripRig rig;
    for (int i = 0; i < 3; ++i)
        rig.publish (ess (9.0 + 0.2 * i, 9.1 + 0.2 * i, 3.0f));
    rig.showAt (10.0);
    EXPECT_EQ (rig.strip.hitList().size(), 3u);

    // A new epoch with no new record clears all three bars at the same clock.
    rig.telemetry.startEpoch();
    rig.showAt (10.0);
    EXPECT_TRUE (rig.strip.hitList().empty());
}

TEST (EssStripUpdates, RepaintsOnlyWhenSomethingMoved)
{
    StripRig rig;
    struct Step
    {
        std::function<void (StripRig&)> change;
        bool repaint;
        const char* why;
    };
    // Each step's change runs and then frameUpdate reports whether a repaint is due. The 6 ms step
    // repaints although it is only 2 ms past the 4 ms step, and 0.03 repaints although it is only
    // 0.015 past the step before, so changes are measured from the last state that repainted. The
    // thresholds lie between 4 and 6 ms, 0.015 and 0.03, and 0.09 and 0.2 dB.
    const Step steps[] = {
        { [] (StripRig&) {}, true, "the first header read" },
        { [] (StripRig&) {}, false, "nothing changed" },
        { [] (StripRig& r) { r.meters.elapsedSeconds.store (0.004); }, false, "the clock moved 4 ms" },
        { [] (StripRig& r) { r.meters.elapsedSeconds.store (0.006); }, true, "the clock moved 6 ms" },
        { [] (StripRig& r) { r.publish (ess (0.0, 0.005, 2.0f)); }, true, "a new ess" },
        { [] (StripRig& r) { r.meters.confidence.store (0.015f); }, false, "confidence moved 0.015" },
        { [] (StripRig& r) { r.meters.confidence.store (0.03f); }, true, "confidence moved 0.03" },
        { [] (StripRig& r) { r.meters.commandedDb.store (0.09f); }, false, "depth moved 0.09 dB" },
        { [] (StripRig& r) { r.meters.commandedDb.store (0.2f); }, true, "depth moved 0.2 dB" },
    };
    for (const auto& step : steps)
    {
        step.change (rig);
        EXPECT_EQ (rig.strip.frameUpdate(), step.repaint) << step.why;
    }
}

//==============================================================================
TEST (InspectCard, MessagesForEachSituation)
{
    struct Case
    {
        bool found;
        int32_t kind;
        bool measured;
        bool spectrum;
        const char* message;
    };
    const Case cases[] = {
        { false, EventSpectrum::measuredKind, true, false, "This event has expired from the capture history" },
        { true, EventSpectrum::notMeasuredLive, false, false, "Live spectrum was not measured" },
        { true, EventSpectrum::notMeasuredUnlinked, false, false, "Unlinked channel spectra were not measured" },
        { true, EventSpectrum::measuredKind, false, false, "Spectrum unavailable for this event" },
        { true, EventSpectrum::none, false, false, "Spectrum unavailable for this event" },
        { true, EventSpectrum::measuredKind, true, true, nullptr },
    };
    for (const auto& c : cases)
    {
        PublishedEvent e;
        // Every case shares this event, so the header's 1.234 s reads as "1.23 s".
        e.event = ess (1.234, 1.3, 2.25f, 0.925f);
        e.spectrum.kind = c.kind;
        e.spectrum.measured = c.measured;
        e.spectrum.binHz = 187.5f;

        InspectCard card;
        card.setSize (330, 200);
        // found = false stands for an event expired from the ring; in that case the expiry message
        // is shown whatever kind and measured say.
        card.showEvent (e, c.found);
        EXPECT_TRUE (card.isVisible());
        // A spectrum is shown only when the event is found, its kind is measuredKind and measured
        // is set; measuredKind without measured gives the unavailable message.
        EXPECT_EQ (card.hasSpectrum(), c.spectrum) << c.kind;
        if (c.message != nullptr)
        {
            EXPECT_EQ (card.message(), c.message) << c.kind;
        }
        // Only a card with a spectrum adds the linked-model tag to its header.
        EXPECT_EQ (card.headerText(), c.spectrum ? juce::String::fromUTF8 ("ESS 1.23 s \xc2\xb7 LINKED MODEL") : "ESS 1.23 s");

        // Painting either face needs nothing else.
        juce::Image image (juce::Image::ARGB, 330, 200, true);
        juce::Graphics g (image);
        // Paints after each case, so the message face and the spectrum face are both drawn from
        // showEvent alone.
        card.paintEntireComponent (g, false);
    }
}

TEST (InspectCard, FiguresRoundHalvesToEven)
{
    PublishedEvent e;
    // 3.45 dB and 0.5 confidence read as "3.5 dB" and "50%".
    e.event = ess (0.5, 0.6, 3.45f, 0.5f);
    e.event.centroidMeanHz = 6500.5f;
    InspectCard card;
    card.showEvent (e, true);
    // 6500.5 Hz rounds down to the even 6500 and 6501.5 Hz up to the even 6502, so hertz round
    // halves to even, not away from zero.
    EXPECT_EQ (card.figuresText(), "3.5 dB commanded   50% conf   6500 Hz");
    e.event.centroidMeanHz = 6501.5f;
    card.showEvent (e, true);
    EXPECT_EQ (card.figuresText(), "3.5 dB commanded   50% conf   6502 Hz");
}

//==============================================================================
TEST (LearnChip, FailureAndSuccessFeedback)
{
    sorvane::ui::GlassChipButton chip ("LEARN", sorvane::ui::learnChip::tooltip());
    sorvane::engine::LearnResult failed;
    failed.failure = sorvane::engine::LearnFailure::tooFewEsses;
    // A failed learn adds a question mark to the label and puts the reason in the tooltip; the
    // component description follows the tooltip.
    sorvane::ui::showLearnOutcome (chip, failed);
    EXPECT_EQ (chip.getLabel(), "LEARN?");
    EXPECT_EQ (chip.getTooltip(), juce::String::fromUTF8 (
                                      "LEARN \xe2\x80\x94 needs a few seconds of audio with audible esses; play the track into it first"));
    EXPECT_EQ (chip.getDescription(), chip.getTooltip());

    // A default LearnResult counts as success and restores the plain label and the normal tooltip.
    sorvane::ui::showLearnOutcome (chip, sorvane::engine::LearnResult {});
    EXPECT_EQ (chip.getLabel(), "LEARN");
    EXPECT_EQ (chip.getTooltip(), juce::String::fromUTF8 (
                                      "LEARN \xe2\x80\x94 analyses the last seconds of audio; places the band, calibrates the ride, suggests Amount"));
    EXPECT_EQ (chip.getDescription(), chip.getTooltip());
}
