/*
 * Tests ExactKnob, a slider paired with a typed value box for one processor parameter. KnobDriver
 * sends presses, drags, wheel notches and typed text to the two halves, and drives their idle
 * timers from a FakeClock. A GestureRecorder logs the begin, value and end calls the parameter
 * receives as letters such as "B V E". Tables cover value text, typed parsing, wheel steps,
 * snapping and resets for each parameter. The RangeKnobTest fixture checks that each way of
 * leaving an interaction closes the host gesture once, and that one gesture closes before the next
 * opens; layout, stored marking and dimmed painting come last.
 */
#include "ui/ExactKnob.h"

#include "UiTestSupport.h"
#include "support/NumericLocale.h"
#include "toolkit/glass/GlassLookAndFeel.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

using namespace sorvane::test;
using sorvane::ui::ExactKnob;

namespace
{
// Passed as the mods of sliderWheel for a fine step.
constexpr int shift = juce::ModifierKeys::shiftModifier;

/** Drives one knob like a user: presses, drags, wheel notches and typing,
    with hand-set clocks for the wheel gestures' idle close. */
class KnobDriver
{
public:
    explicit KnobDriver (ExactKnob& k, FakeClock& c) : knob (k), clock (c)
    {
        // Both halves get the fake clock, the slider for its wheel burst and the value box through
        // its coalescer, so letGesturesTimeOut can close either.
        knob.getSlider().setClock (clock.function());
        knob.getValueBox().getCoalescer().setClock (clock.function());
    }

    void press (juce::Point<float> at = { 75, 35 }) { slider().mouseDown (event (slider(), at, leftButton())); }
    void drag (juce::Point<float> at) { slider().mouseDrag (event (slider(), at, leftButton())); }
    void release (juce::Point<float> at) { slider().mouseUp (event (slider(), at, {})); }

    void sliderWheel (float deltaY, int mods = 0)
    {
        // A delta of 0.1 or -0.1 is one notch in the tables below.
        slider().mouseWheelMove (event (slider(), { 75, 35 }, juce::ModifierKeys (mods)), wheelDetails (0.0f, deltaY, false));
    }

    void boxWheel (float deltaY)
    {
        auto& box = knob.getValueBox();
        box.mouseWheelMove (event (box, { 10, 10 }, {}), wheelDetails (0.0f, deltaY, false));
    }

    bool type (const juce::String& text)
    {
        auto& box = knob.getValueBox();
        // The editor is opened before the text is set; commitEdit returns whether the typed value
        // was accepted.
        box.beginEdit();
        box.getEditor().setText (text, true);
        return box.commitEdit();
    }

    /** Lets the idle checks of both halves run until nothing is open. */
    void letGesturesTimeOut()
    {
        // 20 ticks of 60 ms move the clock 1200 ms, calling both timer callbacks by hand each
        // tick; the wheel test below shows the idle close comes 400 to 460 ms after the last
        // notch, well within that.
        for (int tick = 0; tick < 20; ++tick)
        {
            clock.nowMs += 60;
            slider().timerCallback();
            knob.getValueBox().getCoalescer().getState().timerCallback();
        }
    }

    sorvane::ui::PrecisionSlider& slider() { return knob.getSlider(); }

private:
    /** Every event gets its own time stamp: equal stamps are taken for a
        host's duplicated wheel event. */
    juce::MouseEvent event (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods)
    {
        eventTimeMs += 20;
        return makeMouseEvent (target, at, mods, juce::Time (eventTimeMs));
    }

    ExactKnob& knob;
    FakeClock& clock;
    juce::int64 eventTimeMs = 1000000;
};

class RangeKnobTest : public ::testing::Test
{
protected:
    // Gives the knob the 150 x 108 regular layout from the layout table, so the slider is 150 x 69
    // and the default press point (75, 35) falls on it.
    RangeKnobTest() { knob.setBounds (0, 0, 150, 108); }

    // Member order matters: the processor comes first so range can be looked up, and the clock
    // before the recorder that stamps events with it and before the driver that hands it to the
    // knob.
    sorvane::plugin::SorvaneAudioProcessor processor;
    juce::RangedAudioParameter& range = parameterOf (processor, "range");
    FakeClock clock;
    GestureRecorder recorder { range, &clock };
    // Built with caption "RANGE", a 6 dB default and the feel from its params row; the final false
    // picks the regular layout.
    ExactKnob knob { stateOf (processor), "range", "RANGE", 6.0, sorvane::ui::knobFeel (sorvane::params::row (sorvane::params::ids::range)), false };
    KnobDriver user { knob, clock };
};
} // namespace

//==============================================================================
TEST (KnobText, ValueToTextTable)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    const Case cases[] = {
        { "absThreshold", -30.0f, "-68.00 dBFS" }, // shown 38 dB below the stored value
        { "absThreshold", 0.0f, "-38.00 dBFS" },
        { "absThreshold", -60.0f, "-98.00 dBFS" },
        { "absThreshold", 38.004f, "0.00 dBFS" }, // the offset is applied before the zero rule
        { "amount", -0.004f, "0.00 %" },          // no minus sign on a zero
        { "speed", -0.006f, "-0.01 %" },
        { "output", 12.0f, "12.00 dB" },
        { "range", 6.0f, "6.00 dB" },
        { "thresholdOffset", -0.0f, "0.00 dB" },
        { "channelLink", 100.0f, "100.00 %" },
        { "sensitivity", 33.333f, "33.33 %" },
    };

    // knobValueToText needs only the id and the plain value; every row prints two decimals and the
    // unit.
    for (const auto& c : cases)
        EXPECT_EQ (sorvane::ui::knobValueToText (c.id, c.value), c.text) << c.id << " " << c.value;
}

TEST (KnobText, TypedValuesTable)
{
    struct Case
    {
        const char* id;
        const char* typed;
        std::optional<float> stored; // nothing: rejected
        const char* message;         // the error shown when rejected
    };

    // Text is read in the shown scale and mapped back, so "-60" for absThreshold stores -60 + 38 =
    // -22. Units may be left out, any case and surrounding spaces are accepted, but a wrong unit
    // rejects the text. The message gives the range in shown units.
    const Case cases[] = {
        { "absThreshold", "-60", -22.0f, "" },
        { "absThreshold", "-68.5", -30.5f, "" },
        { "absThreshold", "-38 dBFS", 0.0f, "" },
        { "absThreshold", "-98.00 dbfs", -60.0f, "" },
        // would store 8, outside -60..0
        { "absThreshold", "-30 dBFS", std::nullopt, "Invalid value. Enter -98.00 dBFS to -38.00 dBFS" },
        { "absThreshold", "-60 dB", std::nullopt, "Invalid value. Enter -98.00 dBFS to -38.00 dBFS" },
        { "output", " 3 DB ", 3.0f, "" },
        { "output", "3 %", std::nullopt, "Invalid value. Enter -12.00 dB to 12.00 dB" },
        { "range", "23.96", 24.0f, "" }, // snapped to the 0.1 interval
        { "range", "1e1 dB", 10.0f, "" },
        { "amount", "150 %", 150.0f, "" },
        { "amount", "151", std::nullopt, "Invalid value. Enter 0.00 % to 150.00 %" },
        { "speed", "-50", -50.0f, "" },
        { "sensitivity", "fifty", std::nullopt, "Invalid value. Enter 0.00 % to 100.00 %" },
    };

    for (const auto& c : cases)
    {
        sorvane::plugin::SorvaneAudioProcessor processor;
        auto& parameter = parameterOf (processor, c.id);
        // Read first so a rejected entry can be shown to leave the value as it was.
        const auto before = plainValue (parameter);
        GestureRecorder recorder { parameter };
        FakeClock clock;
        // This constructor takes only the id; caption and feel are looked up from it, as the
        // KnobFeel table checks.
        ExactKnob knob { stateOf (processor), c.id, false };
        knob.setBounds (0, 0, 150, 108);
        KnobDriver user { knob, clock };

        const bool committed = user.type (c.typed);
        EXPECT_EQ (committed, c.stored.has_value()) << c.id << " '" << c.typed << "'";

        if (c.stored.has_value())
        {
            EXPECT_NEAR (plainValue (parameter), *c.stored, 1.0e-4f) << c.id << " '" << c.typed << "'";
            // An accepted entry is sent as one whole gesture: begin, one value, end.
            EXPECT_EQ (recorder.summary(), "B V E") << c.id << " '" << c.typed << "'";
        }
        else
        {
            EXPECT_EQ (knob.getValueBox().getErrorMessage(), c.message) << c.id << " '" << c.typed << "'";
            EXPECT_FLOAT_EQ (plainValue (parameter), before) << "nothing lost";
            // A rejected entry sends no gesture at all.
            EXPECT_EQ (recorder.summary(), "");
        }
    }
}

TEST (KnobText, TypedValuesReadTheSameInACommaDecimalLocale)
{
    // The locale is switched to one with a comma decimal separator for the test's span; if the
    // system has none, the test is skipped.
    ScopedCommaDecimalLocale locale;
    if (! locale.isActive())
        GTEST_SKIP() << locale.skipMessage;

    sorvane::plugin::SorvaneAudioProcessor processor;
    auto& range = parameterOf (processor, "range");
    FakeClock clock;
    ExactKnob knob { stateOf (processor), "range", false };
    knob.setBounds (0, 0, 150, 108);
    KnobDriver user { knob, clock };

    // Under the comma locale a point still parses, and the value text still prints with one.
    EXPECT_TRUE (user.type ("6.5")) << locale.name();
    EXPECT_FLOAT_EQ (plainValue (range), 6.5f);
    EXPECT_EQ (knob.getValueBox().getValueText(), "6.50 dB");

    EXPECT_FALSE (user.type ("7,5")) << "the comma is not our decimal separator";
    EXPECT_EQ (knob.getValueBox().getErrorMessage(), "Invalid value. Enter 0.00 dB to 24.00 dB");
}

//==============================================================================
TEST (KnobFeel, EveryKnobStepsSnapsAndResetsAsDescribed)
{
    struct Case
    {
        const char* id;
        const char* caption;
        float defaultValue;
        float oneNotchDown;    // a wheel notch down from the default
        float thenOneFineDown; // and a Shift notch after it
        bool snapsToWholeDb;   // a drag near 0 lands on the detent
        const char* defaultText;
    };

    // Steps read from the table: percent knobs move 5 per notch and 1 per Shift notch, range,
    // output and offset move 0.5 and 0.1 dB, and absThreshold moves 1 and 0.1 dB. absThreshold's
    // default of -30 is shown as -68.00 dBFS.
    const Case cases[] = {
        { "amount", "AMOUNT", 100.0f, 95.0f, 94.0f, false, "100.00 %" },
        { "range", "RANGE", 6.0f, 5.5f, 5.4f, true, "6.00 dB" },
        { "speed", "SPEED", 0.0f, -5.0f, -6.0f, false, "0.00 %" },
        { "output", "OUTPUT", 0.0f, -0.5f, -0.6f, true, "0.00 dB" },
        { "thresholdOffset", "OFFSET", 0.0f, -0.5f, -0.6f, true, "0.00 dB" },
        { "absThreshold", "ABS THR", -30.0f, -31.0f, -31.1f, true, "-68.00 dBFS" },
        { "channelLink", "LINK", 100.0f, 95.0f, 94.0f, false, "100.00 %" },
        { "attackTrim", "ATTACK", 0.0f, -5.0f, -6.0f, false, "0.00 %" },
        { "releaseTrim", "RELEASE", 0.0f, -5.0f, -6.0f, false, "0.00 %" },
        { "sensitivity", "SENSE", 50.0f, 45.0f, 44.0f, false, "50.00 %" },
    };

    for (const auto& c : cases)
    {
        sorvane::plugin::SorvaneAudioProcessor processor;
        auto& parameter = parameterOf (processor, c.id);
        GestureRecorder recorder { parameter };
        FakeClock clock;
        // Every id but amount is built compact, so both layouts go through the same checks.
        ExactKnob knob { stateOf (processor), c.id, std::string (c.id) != "amount" };
        knob.setBounds (0, 0, 150, 108);
        KnobDriver user { knob, clock };

        EXPECT_EQ (knob.getCaption(), c.caption);
        EXPECT_EQ (knob.getSlider().getName(), c.caption);
        EXPECT_EQ (knob.getValueBox().getValueText(), c.defaultText) << c.id;

        user.sliderWheel (-0.1f);
        EXPECT_NEAR (plainValue (parameter), c.oneNotchDown, 1.0e-4f) << c.id;
        user.sliderWheel (-0.1f, shift);
        EXPECT_NEAR (plainValue (parameter), c.thenOneFineDown, 1.0e-4f) << c.id;
        // Closes the wheel gesture so the double-click gets its own.
        user.letGesturesTimeOut();

        knob.getSlider().mouseDoubleClick (makeMouseEvent (knob.getSlider(), { 75, 35 }, leftButton()));
        EXPECT_NEAR (plainValue (parameter), c.defaultValue, 1.0e-4f) << c.id << ": double-click resets";

        // A velocity drag at 0.3 snaps to 0 only for the knobs with the whole-dB detent.
        EXPECT_EQ (knob.getSlider().snapValue (0.3, juce::Slider::velocityDrag) == 0.0, c.snapsToWholeDb) << c.id;
        // The coarse notch and the Shift notch share one gesture closed by the idle timeout; the
        // double-click reset is a second, whole gesture.
        EXPECT_EQ (recorder.summary(), "B V V E B V E") << c.id;
    }
}

//==============================================================================
TEST_F (RangeKnobTest, EndingTheInteractionMidDragEndsTheHostGesture)
{
    user.press();
    user.drag ({ 75, 25 });
    user.drag ({ 75, 15 });
    ASSERT_TRUE (knob.getSlider().isPressed());
    EXPECT_GT (recorder.count (GestureRecorder::Kind::value), 0);
    EXPECT_EQ (recorder.count (GestureRecorder::Kind::end), 0);

    // What the editor does before an A/B switch.
    knob.endInteraction();
    EXPECT_EQ (gestureFault (recorder), "");
    EXPECT_EQ (recorder.count (GestureRecorder::Kind::begin), 1);
    EXPECT_FALSE (knob.getSlider().isPressed());

    // The rest of that press changes nothing: the button is still held, but the gesture is over.
    const auto events = recorder.events.size();
    const auto value = range.getValue();
    // The old press keeps sending drag and release events, but they send no gesture and move
    // nothing.
    user.drag ({ 75, 0 });
    user.release ({ 75, 0 });
    EXPECT_EQ (recorder.events.size(), events);
    EXPECT_EQ (range.getValue(), value);
}

TEST_F (RangeKnobTest, HidingOrDestroyingTheKnobMidDragEndsTheGesture)
{
    juce::Component parent;
    parent.addAndMakeVisible (knob);

    user.press();
    user.drag ({ 75, 20 });
    // Hiding the knob mid-drag ends the gesture at once.
    knob.setVisible (false);
    EXPECT_EQ (gestureFault (recorder), "");
    EXPECT_EQ (recorder.count (GestureRecorder::Kind::end), 1);
    parent.removeChildComponent (&knob);

    recorder.clear();
    // A second knob on the same parameter, owned so it can be destroyed mid-drag; the recorder was
    // cleared so only this knob's gesture counts.
    auto owned = std::make_unique<ExactKnob> (stateOf (processor), "range", false);
    owned->setBounds (0, 0, 150, 108);
    KnobDriver other { *owned, clock };
    other.press();
    other.drag ({ 75, 20 });
    // Destroying the knob mid-drag sends the end.
    owned.reset();
    EXPECT_EQ (gestureFault (recorder), "");
    EXPECT_EQ (recorder.count (GestureRecorder::Kind::end), 1);
}

TEST_F (RangeKnobTest, AWheelBurstOnTheSliderIsOneGesture)
{
    for (int i = 0; i < 5; ++i)
    {
        // Five notches up, 100 ms apart on the fake clock, which is inside the idle timeout, so
        // they stay one gesture: 6 + 5 x 0.5 = 8.5 dB.
        user.sliderWheel (0.1f);
        clock.nowMs += 100;
    }

    EXPECT_FLOAT_EQ (plainValue (range), 8.5f);
    EXPECT_EQ (recorder.summary(), "B V V V V V");

    user.letGesturesTimeOut();
    EXPECT_EQ (recorder.summary(), "B V V V V V E");
    // events[5] is the last value of the burst; the end must come 400 to 460 ms after it, a window
    // that covers the 60 ms tick of the driver.
    const auto endTime = recorder.events.back().timeMs - recorder.events[5].timeMs;
    EXPECT_GE (endTime, 400u);
    EXPECT_LE (endTime, 460u);
}

TEST_F (RangeKnobTest, AWheelBurstOnTheValueBoxIsOneGesture)
{
    // Four notches down on the value box: 6 - 4 x 0.5 = 4 dB, also one gesture.
    for (int i = 0; i < 4; ++i)
        user.boxWheel (-0.1f);

    EXPECT_FLOAT_EQ (plainValue (range), 4.0f);
    EXPECT_EQ (recorder.summary(), "B V V V V");

    user.letGesturesTimeOut();
    EXPECT_EQ (recorder.summary(), "B V V V V E");
}

TEST_F (RangeKnobTest, PressingTheKnobEndsTheValueBoxWheelGestureFirst)
{
    user.boxWheel (0.1f);
    user.boxWheel (0.1f);
    ASSERT_EQ (recorder.summary(), "B V V");

    // Pressing the slider while the value box's wheel gesture is open ends that gesture before the
    // drag's begin.
    user.press();
    EXPECT_EQ (recorder.summary(), "B V V E B") << "one gesture closes before the next opens";
    user.drag ({ 75, 25 });
    user.release ({ 75, 25 });
    EXPECT_EQ (gestureFault (recorder), "");
    EXPECT_EQ (recorder.count (GestureRecorder::Kind::begin), 2);
}

TEST_F (RangeKnobTest, SteppingTheSliderEndsTheValueBoxGestureAndEdit)
{
    user.boxWheel (0.1f);
    // The box notch takes 6 to 6.5 dB; the slider notch first closes the box's burst and then
    // takes it to 7 dB.
    user.sliderWheel (0.1f);
    EXPECT_EQ (recorder.summary(), "B V E B V");

    // Opening an edit ends the slider's open burst.
    knob.getValueBox().beginEdit();
    knob.getValueBox().getEditor().setText ("12", true);
    EXPECT_EQ (recorder.summary(), "B V E B V E") << "the edit ended the slider's burst";

    // A slider notch drops the typed "12": 7 + 0.5 = 7.5 dB.
    user.sliderWheel (0.1f);
    EXPECT_FALSE (knob.getValueBox().isEditing()) << "the typed edit is dropped, not committed";
    EXPECT_FLOAT_EQ (plainValue (range), 7.5f);
    user.letGesturesTimeOut();
    EXPECT_EQ (gestureFault (recorder), "");
}

TEST_F (RangeKnobTest, TypingWhileDraggingEndsTheDragFirst)
{
    user.press();
    user.drag ({ 75, 20 });
    ASSERT_EQ (recorder.count (GestureRecorder::Kind::end), 0);

    // A plain click on the value box opens its editor; the drag ends first.
    auto& box = knob.getValueBox();
    // A plain left click on the box opens the editor and ends the drag, leaving the slider
    // unpressed.
    box.mouseDown (makeMouseEvent (box, { 10, 10 }, leftButton()));
    EXPECT_TRUE (box.isEditing());
    EXPECT_EQ (recorder.count (GestureRecorder::Kind::end), 1);
    EXPECT_FALSE (knob.getSlider().isPressed());

    box.getEditor().setText ("3", true);
    // The typed value is sent as its own gesture, the second begin counted below.
    EXPECT_TRUE (box.commitEdit());
    EXPECT_FLOAT_EQ (plainValue (range), 3.0f);

    user.drag ({ 75, 0 });
    user.release ({ 75, 0 });
    EXPECT_FLOAT_EQ (plainValue (range), 3.0f) << "the old press is over";
    EXPECT_EQ (gestureFault (recorder), "");
    EXPECT_EQ (recorder.count (GestureRecorder::Kind::begin), 2);
}

TEST_F (RangeKnobTest, EndInteractionClosesBursts)
{
    // The box notch takes 6 to 6.5 dB and the slider notch below takes it to 7 dB, each closed by
    // endInteraction.
    user.boxWheel (0.1f);
    knob.endInteraction();
    EXPECT_EQ (recorder.summary(), "B V E");

    user.sliderWheel (0.1f);
    knob.endInteraction();
    EXPECT_EQ (recorder.summary(), "B V E B V E");

    // An open typed edit is discarded, nothing sent.
    knob.getValueBox().beginEdit();
    knob.getValueBox().getEditor().setText ("20", true);
    // The open edit with "20" is dropped, so the value stays at 7 dB and nothing is sent.
    knob.endInteraction();
    EXPECT_FALSE (knob.getValueBox().isEditing());
    EXPECT_EQ (recorder.summary(), "B V E B V E");
    EXPECT_FLOAT_EQ (plainValue (range), 7.0f);
}

TEST_F (RangeKnobTest, RightClickDoesNothing)
{
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    // Press, drag and release all with the right button.
    knob.getSlider().mouseDown (makeMouseEvent (knob.getSlider(), { 75, 35 }, right));
    knob.getSlider().mouseDrag (makeMouseEvent (knob.getSlider(), { 75, 5 }, right));
    knob.getSlider().mouseUp (makeMouseEvent (knob.getSlider(), { 75, 5 }, right));
    EXPECT_EQ (recorder.summary(), "");
    EXPECT_FLOAT_EQ (plainValue (range), 6.0f);
}

//==============================================================================
TEST (KnobLayout, RegularAndCompactAtTheirScales)
{
    struct Case
    {
        const char* name;
        bool compact;
        juce::Rectangle<int> bounds;
        float scale;
        juce::Rectangle<int> caption, slider, valueBox;
        float valueBoxScale;
    };

    // The regular layout stacks a caption 15 px high, the slider and a 100 x 24 value box centred
    // below, at x = (150 - 100) / 2 = 25. Too narrow, the box takes the full width; too low, the
    // slider gets zero height and the box shrinks to the 15 px left. The drawer puts the slider on
    // the left with caption and box beside it; at layout scale 0.5 the value box's scale is 0.75.
    const Case cases[] = {
        { "main at 1", false, { 0, 0, 150, 108 }, 1.0f, { 0, 0, 150, 15 }, { 0, 15, 150, 69 }, { 25, 84, 100, 24 }, 1.0f },
        { "main at 1.35", false, { 0, 0, 202, 146 }, 1.35f, { 0, 0, 202, 20 }, { 0, 20, 202, 94 }, { 33, 114, 135, 32 }, 1.35f },
        { "main, too narrow for the box", false, { 0, 0, 60, 108 }, 1.0f, { 0, 0, 60, 15 }, { 0, 15, 60, 69 }, { 0, 84, 60, 24 }, 1.0f },
        { "main, too low", false, { 0, 0, 150, 30 }, 1.0f, { 0, 0, 150, 15 }, { 0, 15, 150, 0 }, { 25, 15, 100, 15 }, 1.0f },
        { "drawer at 1", true, { 0, 0, 140, 44 }, 1.0f, { 42, 0, 98, 15 }, { 0, 0, 42, 44 }, { 42, 17, 98, 24 }, 1.0f },
        { "drawer at 0.5", true, { 0, 0, 70, 22 }, 0.5f, { 21, 0, 49, 8 }, { 0, 0, 21, 22 }, { 21, 9, 49, 12 }, 0.75f },
        { "drawer at 1.35", true, { 0, 0, 189, 59 }, 1.35f, { 57, 0, 132, 20 }, { 0, 0, 57, 59 }, { 57, 23, 132, 32 }, 1.35f },
    };

    sorvane::plugin::SorvaneAudioProcessor processor;

    for (const auto& c : cases)
    {
        ExactKnob knob { stateOf (processor), "range", c.compact };
        knob.setBounds (c.bounds);
        knob.setLayoutScale (c.scale);

        EXPECT_EQ (knob.getCaptionArea(), c.caption) << c.name;
        EXPECT_EQ (knob.getSlider().getBounds(), c.slider) << c.name;
        EXPECT_EQ (knob.getValueBox().getBounds(), c.valueBox) << c.name;
        EXPECT_FLOAT_EQ (knob.getValueBox().getScale(), c.valueBoxScale) << c.name;
        // The editor font is 14 px times the value box's scale.
        EXPECT_FLOAT_EQ (knob.getValueBox().getEditor().getFont().getHeight(), 14.0f * c.valueBoxScale) << c.name;
    }
}

TEST (KnobLayout, HalvesAndValueBoxSetUp)
{
    sorvane::plugin::SorvaneAudioProcessor processor;
    ExactKnob knob { stateOf (processor), "output", false };

    // The slider has no text box of its own, and the value box shows no caption of its own but
    // takes the caption as its name.
    EXPECT_EQ (knob.getSlider().getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE (knob.getSlider().getWantsKeyboardFocus());
    EXPECT_FALSE (knob.getValueBox().isCaptionShown());
    EXPECT_EQ (knob.getValueBox().getName(), "OUTPUT");
    EXPECT_EQ (knob.getValueBox().getFieldColour(), juce::Colour (0xFF0B1015));
    // The accent and the editor's selection highlight come from theme::light.
    EXPECT_EQ (knob.getValueBox().getAccentColour(), sorvane::theme::light);
    EXPECT_EQ (knob.getValueBox().getEditor().findColour (juce::TextEditor::highlightColourId),
               sorvane::theme::light.withAlpha ((juce::uint8) 0x4C));
}

//==============================================================================
TEST (KnobStored, MarkerCaptionOpacityAndTooltip)
{
    sorvane::plugin::SorvaneAudioProcessor processor;
    ExactKnob knob { stateOf (processor), "thresholdOffset", true };
    knob.setBounds (0, 0, 140, 44);
    knob.setTooltip ("OFFSET tip.");
    // A tooltip set on the knob reaches the value box too.
    EXPECT_EQ (knob.getValueBox().getTooltip(), "OFFSET tip.") << "the value box shows the slider's tooltip";

    // Marking the knob stored adds a marker to the caption, dims both halves by different amounts
    // and appends the reason to the tooltip.
    knob.setStored (true, "Used elsewhere.");
    EXPECT_EQ (knob.getCaptionText(), juce::String::fromUTF8 ("OFFSET \xc2\xb7 STORED"));
    EXPECT_NEAR (knob.getSlider().getAlpha(), 0.5f, 0.005f); // JUCE keeps alpha in 8 bits
    EXPECT_NEAR (knob.getValueBox().getAlpha(), 0.65f, 0.005f);
    EXPECT_EQ (knob.getValueBox().getTooltip(), "OFFSET tip. Stored: Used elsewhere.");

    knob.setLayoutScale (1.2f);
    // The composed tooltip survives setLayoutScale.
    EXPECT_EQ (knob.getValueBox().getTooltip(), "OFFSET tip. Stored: Used elsewhere.") << "kept across a new layout";

    // Clearing the mark restores caption, full alpha and the plain tooltip, even though a reason
    // is still passed.
    knob.setStored (false, "Used elsewhere.");
    EXPECT_EQ (knob.getCaptionText(), "OFFSET");
    EXPECT_FLOAT_EQ (knob.getSlider().getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (knob.getValueBox().getAlpha(), 1.0f);
    EXPECT_EQ (knob.getValueBox().getTooltip(), "OFFSET tip.");
}

TEST (KnobStored, AStoredKnobIsPaintedDimmed)
{
    sorvane::plugin::SorvaneAudioProcessor processor;
    // 6 dB puts the value off its default so an arc is drawn.
    setPlain (parameterOf (processor, "thresholdOffset"), 6.0f);

    quarzel::glass::GlassLookAndFeel lookAndFeel;
    // A look-and-feel with the theme's accents, so the arc is drawn in the colours the lit-arc
    // test looks for.
    lookAndFeel.setAccentColours (sorvane::theme::accent, sorvane::theme::accentHot);

    ExactKnob knob { stateOf (processor), "thresholdOffset", false };
    knob.setLookAndFeel (&lookAndFeel);
    knob.setBounds (0, 0, 150, 108);

    const auto knobArea = knob.getSlider().getBounds();
    // Each paint is over the theme's ground colour, so live and stored images differ only by the
    // knob.
    const auto live = paintOver (knob, sorvane::theme::ground);
    knob.setStored (true, "not now");
    const auto stored = paintOver (knob, sorvane::theme::ground);
    knob.setLookAndFeel (nullptr);

    // The value arc is in the light colour: present in both, far dimmer when stored.
    const auto litArc = [] (juce::Colour c) { return isLightHued (c, sorvane::theme::light) && c.getBrightness() > 0.6f; };
    EXPECT_GT (countPixels (live, knobArea, litArc), 20);
    // At the stored alpha no pixel of the arc stays above 0.6 brightness.
    EXPECT_EQ (countPixels (stored, knobArea, litArc), 0);

    // The caption is drawn in both.
    const auto text = [] (juce::Colour c) { return c.getBrightness() > 0.3f; };
    EXPECT_GT (countPixels (live, knob.getCaptionArea(), text), 5);
    EXPECT_GT (countPixels (stored, knob.getCaptionArea(), text), countPixels (live, knob.getCaptionArea(), text))
        << "the caption grows by the stored marker";
}
