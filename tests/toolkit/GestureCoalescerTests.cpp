/*
 * Tests GestureCoalescer, which groups steps on a bound parameter into host gestures: the first
 * step begins one, every step sends a value, and a 60 ms idle check ends the gesture once no
 * activity has come for the idle limit. Time comes from a fake clock, and tests run the idle check
 * by calling timerCallback on the state object from getState, which is shared and can outlive the
 * coalescer. Other tests cover calls made from inside host notifications, which are deferred or
 * dropped, and owners deleted during a callback.
 */
#include "toolkit/ui/GestureCoalescer.h"

#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using quarzel::test::FakeClock;
using quarzel::test::GestureRecorder;
using quarzel::test::TestProcessor;
using quarzel::ui::FeelSpec;
using quarzel::ui::GestureCoalescer;
using quarzel::ui::GridKind;

namespace
{
// A linear grid with a 0.5 step and a 0.1 fine step.
FeelSpec linearHalfDb()
{
    FeelSpec spec;
    spec.grid = GridKind::linear;
    spec.step = 0.5;
    spec.fineStep = 0.1;
    return spec;
}

class GestureCoalescerTest : public ::testing::Test
{
protected:
    GestureCoalescerTest()
    {
        // Clock and binding are set before any step, and the binding picks which parameter
        // receives gestures.
        coalescer->setClock (clock.function());
        coalescer->bind (&gain);
    }

    /** Runs the 60 ms idle check from `phaseMs` after the current time until
        the gesture closes; returns the time it closed at. */
    juce::uint32 runIdleChecksUntilClosed (juce::uint32 phaseMs)
    {
        // The phase offsets the first check from the last step. Time only advances while the
        // gesture is open, so the returned time is that of the check that closed it.
        clock.nowMs += phaseMs;
        for (int tick = 0; tick < 100 && coalescer->isGestureOpen(); ++tick)
        {
            coalescer->getState().timerCallback();
            if (coalescer->isGestureOpen())
                clock.nowMs += 60;
        }
        return clock.nowMs;
    }

    TestProcessor processor;
    // The recorder watches gain, whose range is -12..12 with a default of 0. The second parameter
    // is only used as a rebinding target.
    juce::AudioParameterFloat& gain = processor.add<juce::AudioParameterFloat> (
        juce::ParameterID { "gain", 1 }, "Gain", juce::NormalisableRange<float> (-12.0f, 12.0f, 0.01f), 0.0f);
    juce::AudioParameterFloat& other = processor.add<juce::AudioParameterFloat> (
        juce::ParameterID { "other", 1 }, "Other", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f);
    FakeClock clock;
    GestureRecorder recorder { gain, &clock };
    // A unique_ptr lets tests destroy the coalescer in the middle of a test.
    std::unique_ptr<GestureCoalescer> coalescer = std::make_unique<GestureCoalescer>();
};
} // namespace

TEST_F (GestureCoalescerTest, FiveStepsAHundredMillisecondsApartAreOneGesture)
{
    // Whatever the phase of the 60 ms check, the end comes 400..460 ms after the last step.
    for (const juce::uint32 phase : { 0u, 1u, 23u, 59u })
    {
        recorder.clear();
        // The value goes back to 0 between phases, and the second clear drops the notification
        // this causes.
        gain.setValueNotifyingHost (gain.convertTo0to1 (0.0f));
        recorder.clear();

        for (int i = 0; i < 5; ++i)
        {
            // Five +0.5 steps 100 ms apart take 0 to 2.5. Every gap is below the idle limit, so
            // the result is one begin, five values and one end.
            coalescer->stepBy (+1, linearHalfDb(), false);
            if (i < 4)
                clock.nowMs += 100;
        }

        const auto lastStep = clock.nowMs;
        EXPECT_TRUE (coalescer->isGestureOpen());
        EXPECT_TRUE (coalescer->getState().isTimerRunning());
        EXPECT_EQ (coalescer->getState().getTimerInterval(), 60);

        const auto closedAt = runIdleChecksUntilClosed (phase);
        EXPECT_EQ (recorder.summary(), "B V V V V V E") << "phase " << phase;
        EXPECT_GE (closedAt - lastStep, 400u) << "phase " << phase;
        EXPECT_LT (closedAt - lastStep, 460u) << "phase " << phase;
        EXPECT_FALSE (coalescer->getState().isTimerRunning());
        EXPECT_FLOAT_EQ (gain.get(), 2.5f);
    }
}

TEST_F (GestureCoalescerTest, StepsAreEvenlyOnTheGrid)
{
    // From 0.3, +1 lands on the grid at 0.5, and +2 reaches 1.5. A fine -1 gives 1.4, and +100
    // clamps at 12. All four share one begin.
    gain.setValueNotifyingHost (gain.convertTo0to1 (0.3f));
    recorder.clear();

    coalescer->stepBy (+1, linearHalfDb(), false);
    EXPECT_FLOAT_EQ (gain.get(), 0.5f); // between points: first onto the grid
    coalescer->stepBy (+2, linearHalfDb(), false);
    EXPECT_FLOAT_EQ (gain.get(), 1.5f);
    coalescer->stepBy (-1, linearHalfDb(), true);
    EXPECT_FLOAT_EQ (gain.get(), 1.4f);
    coalescer->stepBy (+100, linearHalfDb(), false);
    EXPECT_FLOAT_EQ (gain.get(), 12.0f); // clamped to the range
    EXPECT_EQ (recorder.count (GestureRecorder::Kind::begin), 1);
}

TEST_F (GestureCoalescerTest, EndNowBetweenBurstsMakesTwoGestures)
{
    coalescer->stepBy (+1, linearHalfDb(), false);
    coalescer->stepBy (+1, linearHalfDb(), false);
    // endNow closes the gesture at once and stops the timer, so the step 50 ms later opens a new
    // gesture.
    coalescer->endNow();
    EXPECT_FALSE (coalescer->getState().isTimerRunning());

    clock.nowMs += 50;
    coalescer->stepBy (+1, linearHalfDb(), false);
    coalescer->endNow();
    coalescer->endNow(); // a second end is a no-op

    EXPECT_EQ (recorder.summary(), "B V V E B V E");
}

TEST_F (GestureCoalescerTest, EndFromAListenerDuringTheSetHappensAfterTheSetReturns)
{
    bool endArrivedDuringSet = false;
    // The listener asks for an end while the value is being set. The end is held until the set
    // returns, so the event count does not change inside the listener.
    recorder.onValue = [&] (float) {
        const auto before = recorder.events.size();
        coalescer->endNow();
        endArrivedDuringSet = recorder.events.size() != before;
    };

    coalescer->stepTo (3.0f);

    EXPECT_FALSE (endArrivedDuringSet);
    EXPECT_EQ (recorder.summary(), "B V E");
    EXPECT_FALSE (coalescer->isGestureOpen());

    // The next change opens a fresh gesture.
    recorder.onValue = nullptr;
    coalescer->stepTo (4.0f);
    EXPECT_EQ (recorder.summary(), "B V E B V");
}

TEST_F (GestureCoalescerTest, AnEndDuringTheBeginDropsTheValue)
{
    // Ending inside the begin notification means the value is never sent, so gain stays at 0.
    recorder.onBegin = [&] { coalescer->endNow(); };
    coalescer->stepTo (3.0f);

    EXPECT_EQ (recorder.summary(), "B E");
    EXPECT_FLOAT_EQ (gain.get(), 0.0f);
}

TEST_F (GestureCoalescerTest, ChangesFromInsideAHostCallAreDropped)
{
    int reentrantCalls = 0;
    // Steps requested while the value notification is running are ignored. Gain stays at 3, not 7
    // or 7.5, and the gesture remains open with no end.
    recorder.onValue = [&] (float) {
        if (reentrantCalls++ == 0)
        {
            coalescer->stepTo (7.0f);
            coalescer->stepBy (+1, linearHalfDb(), false);
        }
    };

    coalescer->stepTo (3.0f);
    EXPECT_EQ (recorder.summary(), "B V");
    EXPECT_FLOAT_EQ (gain.get(), 3.0f);
}

TEST_F (GestureCoalescerTest, InputsThatSendNothing)
{
    struct Row
    {
        const char* name;
        std::function<void (GestureCoalescer&)> input;
    };
    // Each row must send nothing and leave no gesture or timer: non-finite targets, zero steps, a
    // touch with nothing open, and steps with nothing bound.
    const Row rows[] = {
        { "NaN", [] (GestureCoalescer& c) { c.stepTo (std::numeric_limits<float>::quiet_NaN()); } },
        { "infinity", [] (GestureCoalescer& c) { c.stepTo (std::numeric_limits<float>::infinity()); } },
        { "minus infinity", [] (GestureCoalescer& c) { c.stepTo (-std::numeric_limits<float>::infinity()); } },
        { "zero grid steps", [] (GestureCoalescer& c) { c.stepBy (0, linearHalfDb(), false); } },
        { "a touch with no gesture open", [] (GestureCoalescer& c) { c.touch(); } },
        { "a step with nothing bound", [] (GestureCoalescer& c) { c.bind (nullptr); c.stepBy (+1, linearHalfDb(), false); c.stepTo (3.0f); } },
    };

    for (const auto& row : rows)
    {
        // Each row gets its own coalescer bound to gain, so state cannot carry over from one row
        // to the next. The fixture's coalescer is not used here.
        GestureCoalescer fresh;
        fresh.setClock (clock.function());
        fresh.bind (&gain);
        recorder.clear();
        row.input (fresh);
        EXPECT_EQ (recorder.summary(), "") << row.name;
        EXPECT_FALSE (fresh.isGestureOpen()) << row.name;
        EXPECT_FALSE (fresh.getState().isTimerRunning()) << row.name;
        EXPECT_FLOAT_EQ (gain.get(), 0.0f) << row.name;
    }
}

TEST_F (GestureCoalescerTest, RebindingEndsTheOpenGestureAndTheNextStepOpensOneOnTheNewParameter)
{
    GestureRecorder otherRecorder { other, &clock };

    coalescer->stepTo (2.0f);
    // Rebinding ends the gesture open on gain. The next step begins a gesture on the other
    // parameter, and gain's record does not change.
    coalescer->bind (&other);
    EXPECT_EQ (recorder.summary(), "B V E");

    coalescer->stepTo (0.25f);
    EXPECT_EQ (otherRecorder.summary(), "B V");
    EXPECT_EQ (recorder.summary(), "B V E");

    // Binding the same parameter again changes nothing.
    coalescer->bind (&other);
    EXPECT_TRUE (coalescer->isGestureOpen());
    coalescer->endNow();
    EXPECT_EQ (otherRecorder.summary(), "B V E");
}

TEST_F (GestureCoalescerTest, TouchKeepsAGestureOpen)
{
    coalescer->stepTo (1.0f);
    const auto stepTime = clock.nowMs;

    // The check at 300 ms does not close, since 300 is below the idle limit. The touch then
    // restarts idle time, so 450 ms is only 150 after it, while 700 ms is 400 after it.
    clock.nowMs += 300;
    coalescer->getState().timerCallback();
    coalescer->touch();

    clock.nowMs = stepTime + 450;
    coalescer->getState().timerCallback();
    EXPECT_TRUE (coalescer->isGestureOpen()) << "a touch at 300 ms extends the gesture";

    clock.nowMs = stepTime + 700;
    coalescer->getState().timerCallback();
    EXPECT_FALSE (coalescer->isGestureOpen());
    EXPECT_EQ (recorder.summary(), "B V E");
}

TEST_F (GestureCoalescerTest, NormalisedStepZeroResendsTheSameValue)
{
    // A normalised grid with a zero step still opens a gesture and resends the current 1.0. A zero
    // step count, by contrast, sends nothing.
    FeelSpec stuck;
    stuck.grid = GridKind::normalised;
    stuck.step = 0.0;

    gain.setValueNotifyingHost (gain.convertTo0to1 (1.0f));
    recorder.clear();

    coalescer->stepBy (+1, stuck, false);
    EXPECT_EQ (recorder.summary(), "B V");
    EXPECT_FLOAT_EQ (gain.get(), 1.0f);
}

TEST_F (GestureCoalescerTest, NormalisedGridFollowsTheParametersOwnMapping)
{
    TestProcessor p;
    auto& skewed = p.add<juce::AudioParameterFloat> (juce::ParameterID { "freq", 1 }, "Freq",
                                                     juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.25f), 20.0f);
    GestureCoalescer c;
    c.bind (&skewed);

    FeelSpec spec; // normalised, step 0.05
    c.stepBy (+2, spec, false);
    EXPECT_NEAR (skewed.convertTo0to1 (skewed.get()), 0.1f, 1.0e-5f);
    c.endNow();
}

TEST_F (GestureCoalescerTest, DestructionEndsTheGesture)
{
    coalescer->stepTo (1.0f);
    // Destroying the coalescer with a gesture open sends the end.
    coalescer.reset();
    EXPECT_EQ (recorder.summary(), "B V E");
}

TEST_F (GestureCoalescerTest, OwnerDeletedByAListenerStillEndsTheGestureAfterTheCall)
{
    recorder.onValue = [&] (float) { coalescer.reset(); };
    // The raw pointer keeps the call going after the listener resets the unique_ptr. The end must
    // still come after the set returns.
    GestureCoalescer* raw = coalescer.get();
    raw->stepTo (2.0f);

    EXPECT_EQ (coalescer, nullptr);
    EXPECT_EQ (recorder.summary(), "B V E");
}

TEST_F (GestureCoalescerTest, StateOutlivingItsOwnerDoesNothing)
{
    coalescer->stepTo (1.0f);
    // shared_from_this keeps the state alive after its coalescer is destroyed. An orphaned state's
    // timer callback and steps send nothing.
    auto state = coalescer->getState().shared_from_this();
    coalescer.reset();
    recorder.clear();

    clock.nowMs += 1000;
    state->timerCallback();
    state->stepTo (5.0f);

    EXPECT_EQ (recorder.summary(), "");
    EXPECT_FALSE (state->isGestureOpen());
}

TEST_F (GestureCoalescerTest, IdleCloseTimeCanBeRaisedForAWholeDrag)
{
    // With the maximum idle limit, 60 s of idle time does not close the gesture. Lowering the
    // limit to 400 makes the next check close it.
    coalescer->setIdleCloseMs (std::numeric_limits<juce::uint32>::max());
    coalescer->stepTo (1.0f);
    clock.nowMs += 60000;
    coalescer->getState().timerCallback();
    EXPECT_TRUE (coalescer->isGestureOpen());

    coalescer->setIdleCloseMs (400);
    coalescer->getState().timerCallback();
    EXPECT_FALSE (coalescer->isGestureOpen());
}
