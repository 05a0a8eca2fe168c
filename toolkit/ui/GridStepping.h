#pragma once

#include "toolkit/ui/FeelSpec.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quarzel::ui
{
/** The grid index one step away from position `x` (in grid units) in
    direction `direction` (+1 or -1). A value within 0.001 of a grid point
    moves one whole step; a value between grid points first lands on the
    next point in the direction of travel. */
double nextGridIndex (double x, int direction);

/** The value one grid step from `value` in the sign of `direction`, on the
    FeelSpec's grid (coarse or fine), clamped into the range given by its two
    ends in either order. Steps that make no sense for their grid (<= 0, a
    ratio <= 1) leave the value where it is, clamped. */
double stepOnGrid (double value, int direction, const FeelSpec& spec, bool fine,
                   double rangeStart, double rangeEnd);

/** A control's own 0..1 travel (possibly skewed), on which the normalised
    grid is measured: a slider's proportion of length, a parameter's
    normalised value, a band handle's position. */
struct NormalisedTravel
{
    std::function<double (double value)> toProportion;
    std::function<double (double proportion)> toValue;
};

/** The value `steps` whole grid steps from `value` (the sign of `steps` is the
    direction), taken one step at a time: linear and ratio grids as stepOnGrid
    within the range; the normalised grid as multiples of the step on the
    control's travel, clamped to its ends. A normalised step of 0 or less
    leaves the value where it is; so do 0 steps. */
double stepOnGridBy (double value, int steps, const FeelSpec& spec, bool fine, double rangeStart, double rangeEnd,
                     const NormalisedTravel& travel);

/** Turns wheel and trackpad travel into whole grid steps. Smooth (trackpad)
    travel accumulates across events; notched wheels give at least one step
    per event. A reversal or a pause over 500 ms forgets the accumulated rest. */
struct WheelStepper
{
    float remainder = 0.0f;
    juce::Time lastEventTime {};

    /** Signed whole steps for this event (0 while the travel is short of a step). */
    int step (const juce::MouseWheelDetails& wheel, juce::Time eventTime);

    static constexpr float smoothStepTravel = 0.06f;
    static constexpr float notchStepTravel = 0.42f;
    static constexpr juce::int64 pauseResetMs = 500;
};
} // namespace quarzel::ui
