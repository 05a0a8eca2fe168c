/*
 * Tests the grid maths behind stepped controls. stepOnGrid moves one step up or down on a linear,
 * ratio or normalised grid and clamps to a range. stepOnGridBy moves several steps along a
 * control's own travel, given as a NormalisedTravel pair of mappings. WheelStepper turns wheel
 * events into whole step counts, carrying smooth travel between events. Each test is a table of
 * inputs, with expected values computed in the row.
 */
#include "toolkit/ui/GridStepping.h"

#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using quarzel::ui::FeelSpec;
using quarzel::ui::GridKind;
using quarzel::ui::stepOnGrid;
using quarzel::ui::WheelStepper;

namespace
{
// By default the fine step is 0.01 and the origin is 0.
FeelSpec gridSpec (GridKind grid, double step, double fineStep = 0.01, double origin = 0.0)
{
    FeelSpec spec;
    spec.grid = grid;
    spec.step = step;
    spec.fineStep = fineStep;
    spec.origin = origin;
    return spec;
}

struct GridCase
{
    const char* name;
    FeelSpec spec;
    double value;
    int direction;
    bool fine;
    // lo and hi are the range ends, and they may come in either order.
    double lo, hi;
    double expected;
};
} // namespace

TEST (GridStepping, TableOfSteps)
{
    const auto linear1 = gridSpec (GridKind::linear, 1.0, 0.1);
    // An origin of 0.25 moves the grid points to ...0.25, 1.25, 2.25..., so 1.0 stepped up lands
    // on 1.25.
    const auto linearOffset = gridSpec (GridKind::linear, 1.0, 0.1, 0.25);
    // Ratio grid points are powers of 2 times the origin, and the origin counts as 1 here because
    // it is 0. So 3 lies between 2 and 4, and 4 steps up to 8.
    const auto ratio2 = gridSpec (GridKind::ratio, 2.0, 1.5);
    // With origin 10, the points are 10, 20, 40..., so 30 stepped up lands on 40.
    const auto ratio2At10 = gridSpec (GridKind::ratio, 2.0, 1.5, 10.0);
    // Normalised steps are proportions of the lo..hi range: 0.05 of 24 is 1.2, and 0.01 is 0.24.
    const auto normalised = gridSpec (GridKind::normalised, 0.05, 0.01);

    // Linear rows: 3.7 goes up to 4 and down to 3. 4.0005 is within 0.001 of 4, so it moves a
    // whole step to 5 or 3. 3.9985 is 0.0015 away, so it only reaches 4. A value of 0 on a ratio
    // grid is treated as 0.000001, whose next power of 2 is 2^-19, about 1.9e-6. On the normalised
    // grid, 0.1 sits at proportion 12.1/24, about 0.504, so the next point is 0.55.
    const GridCase cases[] = {
        // Between grid points: land on the next point in the direction of travel.
        { "linear 3.7 up", linear1, 3.7, +1, false, 0, 10, 4.0 },
        { "linear 3.7 down", linear1, 3.7, -1, false, 0, 10, 3.0 },
        // Within 0.001 of a point: a whole step from that point.
        { "linear 4.0005 up", linear1, 4.0005, +1, false, 0, 10, 5.0 },
        { "linear 4.0005 down", linear1, 4.0005, -1, false, 0, 10, 3.0 },
        { "linear 3.9985 up (just outside the tolerance)", linear1, 3.9985, +1, false, 0, 10, 4.0 },
        { "linear fine", linear1, 2.0, +1, true, 0, 10, 2.1 },
        { "linear negative values", linear1, -2.5, -1, false, -10, 10, -3.0 },
        { "linear origin offsets the grid", linearOffset, 1.0, +1, false, 0, 10, 1.25 },
        { "linear clamps to the range", linear1, 9.5, +1, false, 0, 10, 10.0 },
        { "range ends in either order", linear1, 9.5, +1, false, 10, 0, 10.0 },
        // Ratio grids are measured against the origin (1 when origin <= 0).
        { "ratio 3 up", ratio2, 3.0, +1, false, 0, 100, 4.0 },
        { "ratio 3 down", ratio2, 3.0, -1, false, 0, 100, 2.0 },
        { "ratio on a point", ratio2, 4.0, +1, false, 0, 100, 8.0 },
        { "ratio 0 counts as 0.000001", ratio2, 0.0, +1, false, 0, 100, std::pow (2.0, -19.0) },
        { "ratio origin 10", ratio2At10, 30.0, +1, false, 0, 1000, 40.0 },
        { "ratio fine", ratio2, 1.0, +1, true, 0, 100, 1.5 },
        // Normalised: a linear 0..1 scale of the given range.
        { "normalised up", normalised, -12.0, +1, false, -12, 12, -12.0 + 0.05 * 24.0 },
        { "normalised between points", normalised, 0.1, +1, false, -12, 12, -12.0 + 0.55 * 24.0 },
        { "normalised fine", normalised, 12.0, -1, true, -12, 12, 12.0 - 0.01 * 24.0 },
        { "normalised clamps at the top", normalised, 12.0, +1, false, -12, 12, 12.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (stepOnGrid (c.value, c.direction, c.spec, c.fine, c.lo, c.hi), c.expected, 1.0e-9) << c.name;
}

TEST (GridStepping, StepsThatMakeNoSenseLeaveTheValueClamped)
{
    struct Case
    {
        const char* name;
        FeelSpec spec;
        double value;
        double expected;
    };

    auto unknownGrid = gridSpec (GridKind::linear, 1.0);
    // 7 names no GridKind value, so the step falls through to the unknown-grid case.
    unknownGrid.grid = static_cast<GridKind> (7);

    // Every grid that cannot step leaves 3.3 unchanged, including ratio steps of 1 or less. 42
    // still comes back clamped to 10.
    const Case cases[] = {
        { "linear step 0", gridSpec (GridKind::linear, 0.0), 3.3, 3.3 },
        { "linear negative step", gridSpec (GridKind::linear, -1.0), 3.3, 3.3 },
        { "ratio step 1", gridSpec (GridKind::ratio, 1.0), 3.3, 3.3 },
        { "ratio step 0.5", gridSpec (GridKind::ratio, 0.5), 3.3, 3.3 },
        { "normalised step 0", gridSpec (GridKind::normalised, 0.0), 3.3, 3.3 },
        { "unknown grid", unknownGrid, 3.3, 3.3 },
        { "unchanged but clamped", gridSpec (GridKind::linear, 0.0), 42.0, 10.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (stepOnGrid (c.value, +1, c.spec, false, 0.0, 10.0), c.expected) << c.name;

    // An empty range leaves a normalised value where it is, clamped.
    EXPECT_DOUBLE_EQ (stepOnGrid (7.0, +1, gridSpec (GridKind::normalised, 0.05), false, 5.0, 5.0), 5.0);
}

//==============================================================================
namespace
{
// Builds a wheel event time from milliseconds.
juce::Time at (juce::int64 ms)
{
    return juce::Time (ms);
}
} // namespace

TEST (WheelStepper, NotchedWheelTable)
{
    struct Case
    {
        const char* name;
        float deltaX, deltaY;
        bool reversed;
        int expected;
    };

    // A notched delta is divided by 0.42 and rounded, with at least one step. The axis used is the
    // one with the larger magnitude, and positive deltaX steps down. The reversed flag flips the
    // sign, and zero or NaN travel gives no step.
    const Case cases[] = {
        { "small notch still steps once", 0.0f, 0.1f, false, 1 },
        { "1.0 / 0.42 = 2.38 rounds to 2", 0.0f, 1.0f, false, 2 },
        { "0.63 / 0.42 = 1.5 rounds half away from zero", 0.0f, 0.63f, false, 2 },
        { "downwards", 0.0f, -0.1f, false, -1 },
        { "vertical, positive deltaY steps up", 0.05f, 0.1f, false, 1 },
        { "horizontal swipe with positive deltaX steps down", 0.3f, 0.1f, false, -1 },
        { "horizontal swipe with negative deltaX steps up", -0.3f, 0.1f, false, 1 },
        { "reversed flag flips the direction", 0.0f, 0.1f, true, -1 },
        { "reversed horizontal", 0.3f, 0.0f, true, 1 },
        { "no travel, no step", 0.0f, 0.0f, false, 0 },
        { "NaN travel is no step", 0.0f, std::nanf (""), false, 0 },
    };

    for (const auto& c : cases)
    {
        WheelStepper stepper;
        // A fresh stepper per case means no remainder carries between rows.
        EXPECT_EQ (stepper.step (quarzel::test::wheelDetails (c.deltaX, c.deltaY, false, c.reversed), at (1000)), c.expected)
            << c.name;
    }
}

TEST (WheelStepper, SmoothTravelAccumulatesOneStepPerSixHundredths)
{
    // The events are 10 ms apart, well inside the 500 ms pause, so all 32 accumulate: 0.5 of
    // travel gives 8 steps of 0.06 with 0.02 left over.
    WheelStepper stepper;
    int total = 0;
    juce::int64 t = 1000;

    // 32 events of 1/64: 0.5 of travel is eight whole steps of 0.06.
    for (int i = 0; i < 32; ++i)
        total += stepper.step (quarzel::test::wheelDetails (0.0f, 1.0f / 64.0f, true), at (t += 10));

    EXPECT_EQ (total, 8);
    EXPECT_NEAR (stepper.remainder, 0.5f - 8 * 0.06f, 1.0e-5f);

    // One event of 0.13 is two steps, with 0.01 carried over.
    WheelStepper single;
    EXPECT_EQ (single.step (quarzel::test::wheelDetails (0.0f, 0.13f, true), at (1000)), 2);
    EXPECT_NEAR (single.remainder, 0.01f, 1.0e-5f);
}

TEST (WheelStepper, ReversalAndPauseDiscardTheRemainder)
{
    WheelStepper stepper;
    // 0.05 is short of 0.06, so it is kept as the remainder.
    EXPECT_EQ (stepper.step (quarzel::test::wheelDetails (0.0f, 0.05f, true), at (1000)), 0);
    EXPECT_NEAR (stepper.remainder, 0.05f, 1.0e-6f);

    // Reversal: -0.02 on its own is no step, and the 0.05 does not cancel it.
    EXPECT_EQ (stepper.step (quarzel::test::wheelDetails (0.0f, -0.02f, true), at (1010)), 0);
    EXPECT_NEAR (stepper.remainder, -0.02f, 1.0e-6f);

    // Same direction within 500 ms: accumulates.
    EXPECT_EQ (stepper.step (quarzel::test::wheelDetails (0.0f, -0.05f, true), at (1500)), -1);

    // Pause of more than 500 ms: the rest is forgotten.
    WheelStepper paused;
    EXPECT_EQ (paused.step (quarzel::test::wheelDetails (0.0f, 0.05f, true), at (1000)), 0);
    // At 501 ms after the first event, the earlier 0.05 is dropped, so this 0.05 alone is still
    // short of a step.
    EXPECT_EQ (paused.step (quarzel::test::wheelDetails (0.0f, 0.05f, true), at (1501)), 0);
    EXPECT_NEAR (paused.remainder, 0.05f, 1.0e-6f);

    // Exactly 500 ms is not a pause.
    WheelStepper edge;
    EXPECT_EQ (edge.step (quarzel::test::wheelDetails (0.0f, 0.05f, true), at (1000)), 0);
    // At exactly 500 ms, the two 0.05 amounts add to 0.1, which makes one step.
    EXPECT_EQ (edge.step (quarzel::test::wheelDetails (0.0f, 0.05f, true), at (1500)), 1);

    // A notched event clears what smooth travel left behind.
    WheelStepper mixed;
    mixed.step (quarzel::test::wheelDetails (0.0f, 0.05f, true), at (1000));
    EXPECT_EQ (mixed.step (quarzel::test::wheelDetails (0.0f, 0.1f, false), at (1010)), 1);
    EXPECT_EQ (mixed.remainder, 0.0f);
}

TEST (WheelStepper, ZeroTravelChangesNothing)
{
    // A zero-travel event, even 4 s later, changes neither the remainder nor the time of the last
    // event, so it also cannot count as a pause.
    WheelStepper stepper;
    stepper.step (quarzel::test::wheelDetails (0.0f, 0.05f, true), at (1000));
    EXPECT_EQ (stepper.step (quarzel::test::wheelDetails (0.0f, 0.0f, true), at (5000)), 0);
    EXPECT_NEAR (stepper.remainder, 0.05f, 1.0e-6f);
    EXPECT_EQ (stepper.lastEventTime.toMilliseconds(), 1000);
}

//==============================================================================
TEST (GridStepping, StepsByManyOnTheControlsOwnTravel)
{
    using quarzel::ui::NormalisedTravel;
    using quarzel::ui::stepOnGridBy;

    // A skewed travel: 0..100 with 25 at the middle (proportion = sqrt (value / 100)).
    const NormalisedTravel skewed { [] (double v) { return std::sqrt (v / 100.0); },
                                    [] (double p) { return 100.0 * p * p; } };
    // A linear mapping of 0..100 to proportions. The skewed travel above maps proportion p to 100
    // * p * p.
    const NormalisedTravel straight { [] (double v) { return v / 100.0; }, [] (double p) { return 100.0 * p; } };
    const auto normalised = gridSpec (GridKind::normalised, 0.1, 0.01);
    const auto linear = gridSpec (GridKind::linear, 1.0, 0.1);

    struct Case
    {
        const char* name;
        FeelSpec spec;
        // The travel is held by reference. The skewed and straight travels are declared earlier in
        // this scope, so they outlive the table.
        const NormalisedTravel& travel;
        double value;
        int steps;
        bool fine;
        double expected;
    };
    // Five 0.1 steps from proportion 0 reach 0.5, which is value 25. 26 sits at about proportion
    // 0.51, so one step down lands on 0.5. Three fine steps from 0.5 reach 0.53. On the linear
    // grid, 3.7 goes to 4, then 5 and 6. Steps past either end clamp to 0 or 100.
    const Case cases[] = {
        { "five steps up the skewed travel land on proportion 0.5", normalised, skewed, 0.0, 5, false, 25.0 },
        { "between points: the first step lands on the next point", normalised, skewed, 26.0, -1, false, 25.0 },
        { "fine steps", normalised, skewed, 25.0, 3, true, 100.0 * 0.53 * 0.53 },
        { "clamped at the end of the travel", normalised, straight, 90.0, 4, false, 100.0 },
        { "clamped at the start", normalised, straight, 10.0, -4, false, 0.0 },
        { "linear grids step in value units", linear, straight, 3.7, 3, false, 6.0 },
        { "linear grids stop at the range", linear, straight, 98.0, 5, false, 100.0 },
        { "no steps: no change", normalised, skewed, 33.3, 0, false, 33.3 },
        { "a step of 0 leaves the value", gridSpec (GridKind::normalised, 0.0), straight, 33.3, 2, false, 33.3 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (stepOnGridBy (c.value, c.steps, c.spec, c.fine, 0.0, 100.0, c.travel), c.expected, 1.0e-9) << c.name;
}
