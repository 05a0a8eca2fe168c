/*
 * Tests FeelSlider, a slider whose wheel, arrow-key, click, double-click and drag handling follows
 * a FeelSpec, along with the host-dependent choice of fine and reset modifiers. The fixture
 * attaches the slider to a 0..24 float parameter, and a GestureRecorder logs the begin, value and
 * end notifications the host receives, so each test checks both the parameter value and that
 * sequence. The slider reads time from a fake clock, and tests drive its idle check by advancing
 * the clock and calling timerCallback themselves, which makes gesture closing deterministic.
 * setParameter clears the recorder after moving the value, so only the input under test is logged.
 */
#include "toolkit/ui/FeelSlider.h"
#include "toolkit/ui/HostModifiers.h"

#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using quarzel::test::FakeClock;
using quarzel::test::GestureRecorder;
using quarzel::test::leftButton;
using quarzel::test::makeMouseEvent;
using quarzel::test::TestProcessor;
using quarzel::test::wheelDetails;
using quarzel::ui::FeelSlider;
using quarzel::ui::FeelSpec;
using quarzel::ui::GridKind;

namespace
{
// Most fixture tests use this feel: coarse step 0.5, fine step 0.1, snapping to whole units within
// 0.15, a detent of radius 0.35 around 0, and a reset to 6, which is also the parameter's default.
// The expected values below follow from these numbers; for example, 6.3 stepped up lands on 6.5.
FeelSpec decibelKnobFeel()
{
    FeelSpec spec;
    spec.grid = GridKind::linear;
    spec.step = 0.5;
    spec.fineStep = 0.1;
    spec.snapStep = 1.0;
    spec.snapTolerance = 0.15;
    spec.detentValue = 0.0;
    spec.detentRadius = 0.35;
    spec.resetValue = 6.0;
    return spec;
}

// Short names for the JUCE modifier flags used to build events. Which of them means fine or reset
// comes from modifiersForHost.
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int command = juce::ModifierKeys::commandModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

class FeelSliderTest : public ::testing::Test
{
protected:
    FeelSliderTest()
    {
        // With 100x100 bounds, the event position 50,50 used throughout is the slider's centre.
        slider.setBounds (0, 0, 100, 100);
        // From here on, the slider measures idle time for its stepping gesture on clock.nowMs
        // instead of real time.
        slider.setClock (clock.function());
    }

    void setParameter (float value)
    {
        // The value is set through the host-normalised path, and the attachment carries it to the
        // slider. Clearing the recorder afterwards drops whatever this caused, so a summary covers
        // only what the test does next.
        range.setValueNotifyingHost (range.convertTo0to1 (value));
        recorder.clear();
    }

    void wheel (float deltaY, bool smooth = false, int mods = 0)
    {
        // Each wheel event is stamped 20 ms after the previous one, so no two look alike. This
        // event time is kept apart from clock.nowMs, which is what the slider's idle check reads.
        wheelTimeMs += 20;
        slider.mouseWheelMove (makeMouseEvent (slider, { 50, 50 }, juce::ModifierKeys (mods), juce::Time (wheelTimeMs)),
                               wheelDetails (0.0f, deltaY, smooth));
    }

    /** Runs the slider's 60 ms idle check until its stepping gesture closes. */
    juce::uint32 runIdleChecksUntilClosed()
    {
        // The clock moves 60 ms before each check, so the returned time is the check that found
        // the gesture closed. The cap of 100 ticks makes a gesture that never closes fail the test
        // instead of looping forever.
        for (int tick = 0; tick < 100 && slider.isSteppingGestureOpen(); ++tick)
        {
            clock.nowMs += 60;
            slider.timerCallback();
        }
        return clock.nowMs;
    }

    void click (int mods, juce::Point<float> at = { 50, 50 })
    {
        // The press carries the left button plus the modifiers, and the release carries only the
        // modifiers, since the button is up by then.
        slider.mouseDown (makeMouseEvent (slider, at, leftButton (mods)));
        slider.mouseUp (makeMouseEvent (slider, at, juce::ModifierKeys (mods)));
    }

    // Members are built in declaration order, and the attachment comes last because it needs both
    // the parameter and the slider. The recorder must exist before the attachment so it sees every
    // change.
    TestProcessor processor;
    // The range is 0..24 with an interval of 0.01 and a default of 6, so a reset to 6 returns the
    // default.
    juce::AudioParameterFloat& range = processor.add<juce::AudioParameterFloat> (
        juce::ParameterID { "range", 1 }, "Range", juce::NormalisableRange<float> (0.0f, 24.0f, 0.01f), 6.0f);
    FakeClock clock;
    GestureRecorder recorder { range, &clock };
    FeelSlider slider { decibelKnobFeel() };
    // Slider changes reach the parameter through this attachment, wrapped in host gestures. The
    // null argument means there is no undo manager.
    juce::SliderParameterAttachment attachment { range, slider, nullptr };
    juce::int64 wheelTimeMs = 1000000;
};
} // namespace

TEST (HostModifiers, ProToolsSwapsFineAndReset)
{
    // The flag asks for the Pro Tools mapping, where fine is Command and reset is Alt. Any other
    // host gets Shift for fine and Command for reset.
    const auto proTools = quarzel::ui::modifiersForHost (true);
    EXPECT_EQ (proTools.fine, juce::ModifierKeys::commandModifier);
    EXPECT_EQ (proTools.reset, juce::ModifierKeys::altModifier);

    const auto other = quarzel::ui::modifiersForHost (false);
    EXPECT_EQ (other.fine, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (other.reset, juce::ModifierKeys::commandModifier);

    // This test program is no Pro Tools, and the answer never changes.
    EXPECT_EQ (quarzel::ui::hostModifiers().reset, other.reset);
    EXPECT_EQ (quarzel::ui::hostModifiers().fine, other.fine);
}

TEST_F (FeelSliderTest, ResetCanBeTurnedOffOrMoved)
{
    auto noReset = decibelKnobFeel();
    noReset.resetEnabled = false;
    slider.setFeelSpec (noReset);
    setParameter (10.0f);
    // The click count of 2 makes this a double-click event, the usual reset trigger.
    slider.mouseDoubleClick (makeMouseEvent (slider, { 50, 50 }, leftButton(), juce::Time::getCurrentTime(), 2));
    click (command);
    EXPECT_FLOAT_EQ (range.get(), 10.0f) << "neither a double-click nor a reset click resets";

    auto otherReset = decibelKnobFeel();
    // The parameter is still 10 from the first half, so moving to 3 shows the double-click now
    // targets the new reset value.
    otherReset.resetValue = 3.0;
    slider.setFeelSpec (otherReset);
    slider.mouseDoubleClick (makeMouseEvent (slider, { 50, 50 }, leftButton(), juce::Time::getCurrentTime(), 2));
    EXPECT_FLOAT_EQ (range.get(), 3.0f);
}

TEST_F (FeelSliderTest, TenQuickWheelClicksAreOneHostGesture)
{
    // Each 0.1 notch is one 0.5 step, so ten steps go from 6 to 11. The 30 ms gaps are far below
    // the idle limit, so all ten values share one begin.
    for (int i = 0; i < 10; ++i)
    {
        wheel (0.1f);
        clock.nowMs += 30;
    }

    // The loop adds 30 ms after the last wheel event, so the last step happened 30 ms before now.
    const auto lastStep = clock.nowMs - 30;
    EXPECT_EQ (recorder.count (GestureRecorder::Kind::begin), 1);
    EXPECT_EQ (recorder.count (GestureRecorder::Kind::value), 10);
    EXPECT_EQ (recorder.count (GestureRecorder::Kind::end), 0);
    EXPECT_FLOAT_EQ (range.get(), 11.0f);

    const auto closedAt = runIdleChecksUntilClosed();
    EXPECT_EQ (recorder.count (GestureRecorder::Kind::end), 1);
    // Checks run every 60 ms against a 400 ms idle limit, so the close falls 400 to under 460 ms
    // after the last step.
    EXPECT_GE (closedAt - lastStep, 400u);
    EXPECT_LT (closedAt - lastStep, 460u);
    EXPECT_FALSE (slider.isTimerRunning());
}

TEST_F (FeelSliderTest, WheelSteppingFollowsTheGrid)
{
    // Wheel up from 6.3 lands on 6.5, and Shift gives the fine step to 6.6. A -1.0 notch counts as
    // two steps (1.0 / 0.42 rounds to 2): first 6.6 drops to the grid point 6.5, then a full step
    // reaches 6.0.
    setParameter (6.3f);
    wheel (0.1f);
    EXPECT_FLOAT_EQ (range.get(), 6.5f) << "between points: first onto the grid";
    wheel (0.1f, false, shift);
    EXPECT_FLOAT_EQ (range.get(), 6.6f) << "Shift + wheel is fine";
    wheel (-1.0f);
    EXPECT_FLOAT_EQ (range.get(), 6.0f) << "a big notch is two steps: onto the grid, then one more";
}

TEST_F (FeelSliderTest, SlowSmoothScrollingKeepsTheGestureOpen)
{
    wheel (0.1f);
    const auto firstStep = clock.nowMs;

    // Smooth travel of 0.01 is below one step's worth, so it sends no value, but it still counts
    // as activity and restarts the idle timer at 300 ms.
    clock.nowMs += 300;
    wheel (0.01f, true); // short of a step, but activity
    clock.nowMs = firstStep + 450;
    // At 450 ms, only 150 ms have passed since the smooth event, so the gesture stays open. By 700
    // ms, 400 ms have passed and it closes.
    slider.timerCallback();
    EXPECT_TRUE (slider.isSteppingGestureOpen());

    clock.nowMs = firstStep + 700;
    slider.timerCallback();
    EXPECT_FALSE (slider.isSteppingGestureOpen());
    EXPECT_EQ (recorder.summary(), "B V E");
}

TEST_F (FeelSliderTest, ArrowKeysStepAndShiftIsFine)
{
    struct Case
    {
        int key;
        int mods;
        bool handled;
        float expected;
    };

    // Up and right add 0.5, while down and left subtract it. Shift makes the step 0.1. Any
    // combination with Alt is declined and leaves 6.0.
    const Case cases[] = {
        { juce::KeyPress::upKey, 0, true, 6.5f },
        { juce::KeyPress::rightKey, 0, true, 6.5f },
        { juce::KeyPress::downKey, 0, true, 5.5f },
        { juce::KeyPress::leftKey, 0, true, 5.5f },
        { juce::KeyPress::upKey, shift, true, 6.1f },
        { juce::KeyPress::downKey, shift, true, 5.9f },
        { juce::KeyPress::upKey, alt, false, 6.0f },
        { juce::KeyPress::upKey, shift | alt, false, 6.0f },
    };

    for (const auto& c : cases)
    {
        // Each case closes the previous gesture first, so its key press opens a fresh one instead
        // of joining the last case's gesture.
        slider.closeSteppingGesture();
        setParameter (6.0f);
        EXPECT_EQ (slider.keyPressed (juce::KeyPress (c.key, juce::ModifierKeys (c.mods), 0)), c.handled);
        EXPECT_FLOAT_EQ (range.get(), c.expected) << "key " << c.key << " mods " << c.mods;
    }
}

TEST_F (FeelSliderTest, APressDuringAStepGestureClosesItFirst)
{
    wheel (0.1f);
    EXPECT_EQ (recorder.summary(), "B V");

    // The press closes the open wheel gesture (E) before it begins its own drag gesture (B). The
    // release then ends that drag.
    slider.mouseDown (makeMouseEvent (slider, { 50, 50 }, leftButton()));
    EXPECT_FALSE (slider.isSteppingGestureOpen());
    EXPECT_EQ (recorder.summary(), "B V E B");

    slider.mouseUp (makeMouseEvent (slider, { 50, 50 }, {}));
    EXPECT_EQ (recorder.summary(), "B V E B E");
}

TEST_F (FeelSliderTest, ResetClicksFollowTheHostModifiers)
{
    struct Case
    {
        const char* name;
        int mods;
        float expected;
        const char* gestures;
    };

    // Command and Alt both reset 10 to 6 in one begin-value-end. With Shift added to Command, the
    // press is a fine drag instead. A plain click begins and ends a drag without sending a value.
    const Case cases[] = {
        { "Command-click resets", command, 6.0f, "B V E" },
        { "Alt-click resets through the base slider", alt, 6.0f, "B V E" },
        { "Command+Shift is no reset: a (fine) drag starts", command | shift, 10.0f, "B E" },
        { "a plain click is a drag without motion", 0, 10.0f, "B E" },
    };

    for (const auto& c : cases)
    {
        // setParameter clears the recorder, so each case's summary holds only its own click.
        setParameter (10.0f);
        click (c.mods);
        EXPECT_FLOAT_EQ (range.get(), c.expected) << c.name;
        EXPECT_EQ (recorder.summary(), c.gestures) << c.name;
    }
}

TEST_F (FeelSliderTest, DoubleClickResetsAsOneGesture)
{
    setParameter (10.0f);
    // The reset from 10 to 6 reaches the host as one complete gesture.
    slider.mouseDoubleClick (makeMouseEvent (slider, { 50, 50 }, leftButton(), juce::Time::getCurrentTime(), 2));
    EXPECT_FLOAT_EQ (range.get(), 6.0f);
    EXPECT_EQ (recorder.summary(), "B V E");
}

TEST_F (FeelSliderTest, SnappingAndDetentTable)
{
    struct Case
    {
        double value;
        juce::Slider::DragMode mode;
        double expected;
    };

    // The detent pulls 0.3 and -0.35 to 0, and -0.35 sits exactly on the 0.35 radius. Snapping
    // pulls 2.1 and 1.85 to 2. At 2.3, the value is 0.3 from the grid, beyond the 0.15 tolerance,
    // so it stays. When not dragging, nothing snaps.
    const Case cases[] = {
        { 0.3, juce::Slider::absoluteDrag, 0.0 },   // detent
        { -0.35, juce::Slider::absoluteDrag, 0.0 }, // edge of the detent
        { 2.1, juce::Slider::absoluteDrag, 2.0 },   // snapped
        { 1.85, juce::Slider::velocityDrag, 2.0 },
        { 2.3, juce::Slider::absoluteDrag, 2.3 }, // too far from the grid
        { 2.1, juce::Slider::notDragging, 2.1 },  // only while dragging
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (slider.snapValue (c.value, c.mode), c.expected) << c.value;

    // While fine dragging nothing snaps.
    slider.mouseDown (makeMouseEvent (slider, { 50, 50 }, leftButton (shift)));
    // A press with Shift starts a fine drag. During it, snapValue returns its input unchanged even
    // in velocityDrag mode, and the flag clears on release.
    EXPECT_TRUE (slider.isFineDragging());
    EXPECT_DOUBLE_EQ (slider.snapValue (2.1, juce::Slider::velocityDrag), 2.1);
    slider.mouseUp (makeMouseEvent (slider, { 50, 50 }, {}));
    EXPECT_FALSE (slider.isFineDragging());

    // No snap step: no detent either.
    auto noSnap = decibelKnobFeel();
    // With a snap step of 0, the detent is off too, so 0.3 is no longer pulled to 0.
    noSnap.snapStep = 0.0;
    slider.setFeelSpec (noSnap);
    EXPECT_DOUBLE_EQ (slider.snapValue (0.3, juce::Slider::absoluteDrag), 0.3);
}

namespace
{
/** Drags a fresh slider upwards by `steps` events of `pixels` each and
    returns how far its value moved. */
double dragDistance (int mods, int steps, float pixels)
{
    // Each measurement uses a fresh 0..1 slider starting at 0.5 with the default feel, so the only
    // difference between two calls is the modifiers. Moving up raises the value, so the result is
    // positive for an upward drag.
    FeelSlider s { FeelSpec {} };
    s.setRange (0.0, 1.0);
    s.setValue (0.5, juce::dontSendNotification);
    s.setBounds (0, 0, 100, 100);

    juce::Point<float> at { 50.0f, 50.0f };
    s.mouseDown (makeMouseEvent (s, at, leftButton (mods)));
    for (int i = 0; i < steps; ++i)
    {
        at.y -= pixels;
        s.mouseDrag (makeMouseEvent (s, at, leftButton (mods)));
    }
    s.mouseUp (makeMouseEvent (s, at, juce::ModifierKeys (mods)));
    return s.getValue() - 0.5;
}
} // namespace

TEST (FeelSliderDrag, ShiftDragIsMuchFiner)
{
    const auto normal = dragDistance (0, 10, 2.0f);
    const auto fine = dragDistance (shift, 10, 2.0f);

    EXPECT_GT (normal, 0.0);
    EXPECT_GT (fine, 0.0);
    // Ten 2 px moves with Shift must travel less than a quarter of the same moves without it.
    EXPECT_LT (fine, normal / 4.0);
}

TEST (FeelSliderDrag, ReleasingTheFineModifierMidDragDoesNotJump)
{
    FeelSlider s { FeelSpec {} };
    s.setRange (0.0, 1.0);
    s.setValue (0.5, juce::dontSendNotification);
    s.setBounds (0, 0, 100, 100);

    s.mouseDown (makeMouseEvent (s, { 50, 50 }, leftButton (shift)));
    s.mouseDrag (makeMouseEvent (s, { 50, 10 }, leftButton (shift))); // 40 px real, 4 px virtual
    // The fine value after 40 px of real travel is the baseline for the next, unscaled pixel.
    const auto afterFine = s.getValue();

    s.mouseDrag (makeMouseEvent (s, { 50, 9 }, leftButton())); // 1 px more, now unscaled
    EXPECT_FALSE (s.isFineDragging());
    // The value rises by less than 0.01. That only holds if the drag continues from the virtual
    // position instead of recomputing from the 41 px of real travel since the press.
    EXPECT_GT (s.getValue(), afterFine);
    EXPECT_LT (s.getValue() - afterFine, 0.01) << "continued from the virtual position";

    s.mouseUp (makeMouseEvent (s, { 50, 9 }, {}));
}

TEST_F (FeelSliderTest, InputsThatChangeNothing)
{
    // A disabled parent disables its children in JUCE, so adding the slider here makes the
    // disabled rows take effect.
    juce::Component disabledParent;
    disabledParent.setEnabled (false);
    // The same timestamp is used in a row's before and input steps, so the second wheel event is
    // an exact repeat of the first.
    const auto repeatedEvent = juce::Time (wheelTimeMs + 5);
    // clang-format off
    auto wheelAt = [this] (juce::Time time, juce::ModifierKeys mods)
    { slider.mouseWheelMove (makeMouseEvent (slider, { 50, 50 }, mods, time), wheelDetails (0.0f, 0.1f, false)); };
    // clang-format on

    struct Row
    {
        const char* name;
        bool disabled;
        std::function<void()> before; // runs before the recording starts
        std::function<void()> input;
    };
    // Each row is an input that must change neither the parameter nor the recorded gestures: a
    // wheel with a button held, a repeated event, sub-step smooth travel, and four requests on a
    // disabled slider.
    const Row rows[] = {
        { "a wheel event with a mouse button held", false, {}, [&] { wheelAt (juce::Time (wheelTimeMs += 20), leftButton()); } },
        { "the same wheel event delivered twice", false, [&] { wheelAt (repeatedEvent, {}); }, [&] { wheelAt (repeatedEvent, {}); } },
        { "smooth scrolling short of a step", false, {}, [&] { wheel (0.01f, true); } },
        { "a wheel step on a disabled slider", true, {}, [&] { wheel (0.1f); } },
        // clang-format off
        { "an arrow key on a disabled slider", true, {},
          [&] { EXPECT_FALSE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey))) << "the key is not taken"; } },
        // clang-format on
        { "grid steps asked of a disabled slider", true, {}, [&] { slider.applyGridSteps (1, false); } },
        { "a gesture prepared on a disabled slider", true, {}, [&] { EXPECT_FALSE (slider.prepareGesture (false)); } },
    };

    for (const auto& row : rows)
    {
        // Each row starts from a closed gesture at 6.0. The recorder is cleared after before runs,
        // so the first of the two repeated wheel events is not counted.
        slider.closeSteppingGesture();
        setParameter (6.0f);
        if (row.disabled)
            disabledParent.addAndMakeVisible (slider);
        if (row.before)
            row.before();
        const auto before = range.get();
        recorder.clear();

        row.input();
        EXPECT_FLOAT_EQ (range.get(), before) << row.name;
        EXPECT_EQ (recorder.summary(), "") << row.name;
        // The slider is detached after every row, whether or not the row added it, so the next row
        // starts enabled.
        disabledParent.removeChildComponent (&slider);
    }
}

TEST_F (FeelSliderTest, PrepareHookRunsOncePerGestureAndRefusesReentry)
{
    int prepares = 0;
    // The hook runs at the start of a gesture. The five grid steps and the new gesture it asks for
    // are refused, so two wheel steps move 6 to 7 and not further.
    slider.onPrepare = [&] {
        ++prepares;
        // A gesture started from inside the hook is refused.
        slider.applyGridSteps (5, false);
        EXPECT_FALSE (slider.prepareGesture (false));
    };

    wheel (0.1f);
    wheel (0.1f);
    EXPECT_EQ (prepares, 1);
    EXPECT_FLOAT_EQ (range.get(), 7.0f);

    slider.mouseDown (makeMouseEvent (slider, { 50, 50 }, leftButton()));
    slider.mouseUp (makeMouseEvent (slider, { 50, 50 }, {}));
    // The wheel gesture was the first prepare. The press closes it and prepares once more, but the
    // drag start that follows must not add a third.
    EXPECT_EQ (prepares, 2) << "the press runs the hook; its own drag-start does not run it again";
}

TEST_F (FeelSliderTest, AChangeStartedByTheBaseSliderClosesTheStepGestureAndPrepares)
{
    int prepares = 0;
    slider.onPrepare = [&] { ++prepares; };

    wheel (0.1f);
    EXPECT_EQ (prepares, 1);

    {
        // The base slider's drag notification counts as a change from outside. It closes the wheel
        // gesture and prepares again, and the scope's end ends the external drag, giving B V E B
        // E.
        juce::Slider::ScopedDragNotification external (slider);
        EXPECT_FALSE (slider.isSteppingGestureOpen());
        EXPECT_EQ (prepares, 2);
    }

    EXPECT_EQ (recorder.summary(), "B V E B E");
}

TEST (FeelSliderLifetime, AHookThatDeletesTheSliderStopsTheGesture)
{
    auto owned = std::make_unique<FeelSlider> (FeelSpec {});
    owned->setRange (0.0, 1.0);
    owned->setValue (0.5, juce::dontSendNotification);
    // The hook deletes the slider from inside keyPressed, which is called through the raw pointer.
    // The test checks that the hook ran and the owner is now empty.
    owned->onPrepare = [&] { owned.reset(); };

    auto* raw = owned.get();
    raw->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (owned, nullptr);
}

TEST (FeelSliderLifetime, DestructionClosesTheStepGesture)
{
    struct DragListener : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override {}
        void sliderDragStarted (juce::Slider*) override { ++starts; }
        void sliderDragEnded (juce::Slider*) override { ++ends; }
        int starts = 0, ends = 0;
    } listener;

    auto owned = std::make_unique<FeelSlider> (FeelSpec {});
    owned->setRange (0.0, 1.0);
    owned->addListener (&listener);
    // The up key opens a stepping gesture, which the listener sees as a drag start. The end only
    // arrives when the slider is destroyed with the gesture still open.
    owned->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (listener.starts, 1);
    EXPECT_EQ (listener.ends, 0);

    owned.reset();
    EXPECT_EQ (listener.ends, 1);
}
