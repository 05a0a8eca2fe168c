/*
 * Turns wheel, trackpad and arrow-key input into moves on a FeelSpec grid. WheelStepper converts
 * raw wheel travel into signed whole steps. stepOnGridBy then walks that many steps one at a time:
 * linear and ratio grids go through stepOnGrid, and the normalised grid uses the caller's
 * NormalisedTravel. Each step goes through nextGridIndex, so an off-grid value first lands on the
 * grid.
 */
#include "toolkit/ui/GridStepping.h"

#include <cmath>

namespace quarzel::ui
{
namespace
{
    // A corrupt event cannot ask for more than this (and cannot overflow an int).
    constexpr float maxStepsPerEvent = 10000.0f;
} // namespace

double nextGridIndex (double x, int direction)
{
    // Example: x 2.9995 is within 0.001 of 3, so up gives 4; x 2.4 is off-grid, so up gives 3 and
    // down gives 2.
    const auto nearest = std::round (x); // half away from zero
    if (std::abs (x - nearest) < 0.001)
        return nearest + (direction > 0 ? 1.0 : -1.0);

    return direction > 0 ? std::ceil (x) : std::floor (x);
}

double stepOnGrid (double value, int direction, const FeelSpec& spec, bool fine,
                   double rangeStart, double rangeEnd)
{
    const auto lo = juce::jmin (rangeStart, rangeEnd);
    const auto hi = juce::jmax (rangeStart, rangeEnd);
    const int d = direction > 0 ? 1 : -1;
    const auto s = fine ? spec.fineStep : spec.step;

    auto result = value;

    switch (spec.grid)
    {
        case GridKind::normalised:
            if (hi > lo && s > 0.0)
            {
                // Example: value 30 in range 0..100 with step 0.05 gives x 6, on the grid, so up
                // gives k 7 and 0.35 * 100 = 35.
                const auto x = ((value - lo) / (hi - lo)) / s;
                const auto k = nextGridIndex (x, d);
                result = juce::jlimit (0.0, 1.0, k * s) * (hi - lo) + lo;
            }
            break;

        case GridKind::linear:
            if (s > 0.0)
            {
                const auto x = (value - spec.origin) / s;
                result = nextGridIndex (x, d) * s + spec.origin;
            }
            break;

        case GridKind::ratio:
            if (s > 1.0)
            {
                const auto base = spec.origin > 0.0 ? spec.origin : 1.0;
                // The value is floored at 1e-6 so the log stays finite. Example: origin 1, step 2,
                // value 3 gives x of about 1.58, so up lands on 2^2 = 4.
                const auto x = std::log (juce::jmax (value, 0.000001) / base) / std::log (s);
                result = base * std::pow (s, nextGridIndex (x, d));
            }
            break;

        default:
            break;
    }

    // Clamped even when the grid was skipped, so an out-of-range value comes back inside the
    // range.
    return juce::jlimit (lo, hi, result);
}

double stepOnGridBy (double value, int steps, const FeelSpec& spec, bool fine, double rangeStart, double rangeEnd,
                     const NormalisedTravel& travel)
{
    const int direction = steps > 0 ? 1 : -1;
    auto v = value;

    // One step at a time, so an off-grid start lands on the grid with the first step and the rest
    // are whole steps.
    for (int i = 0; i < std::abs (steps); ++i)
    {
        if (spec.grid != GridKind::normalised)
        {
            v = stepOnGrid (v, direction, spec, fine, rangeStart, rangeEnd);
            continue;
        }

        const auto s = fine ? spec.fineStep : spec.step;
        // A step of zero or less would divide by zero; the loop stops and keeps the value reached
        // so far.
        if (s <= 0.0)
            break;

        const auto x = travel.toProportion (v) / s;
        const auto k = nextGridIndex (x, direction);
        // Clamped on the control's travel, then mapped back, so a skewed control steps evenly
        // along its own length.
        v = travel.toValue (juce::jlimit (0.0, 1.0, k * s));
    }

    return v;
}

int WheelStepper::step (const juce::MouseWheelDetails& wheel, juce::Time eventTime)
{
    // A horizontal swipe right reads as a step down, like a scroll down.
    float travel = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    if (wheel.isReversed)
        travel = -travel;

    if (travel == 0.0f || ! std::isfinite (travel))
        return 0;

    // After a pause of more than 500 ms, a leftover part-step is forgotten.
    if (eventTime.toMilliseconds() - lastEventTime.toMilliseconds() > pauseResetMs)
        remainder = 0.0f;

    lastEventTime = eventTime;

    if (wheel.isSmooth)
    {
        // A reversal drops the rest carried from the other direction.
        if (remainder != 0.0f && (remainder > 0.0f) != (travel > 0.0f))
            remainder = 0.0f;

        const float total = travel + remainder;
        // Example: travel 0.15 gives 2 steps and a rest of 0.03; a following 0.04 makes 0.07, so 1
        // step and a rest of 0.01.
        const int steps = (int) juce::jlimit (-maxStepsPerEvent, maxStepsPerEvent,
                                              total / smoothStepTravel); // truncates toward zero
        remainder = total - (float) steps * smoothStepTravel;
        return steps;
    }

    remainder = 0.0f;
    // Example: travel 0.42 gives 1 notch, and travel 1.0 rounds 2.38 to 2; any non-zero travel
    // gives at least 1.
    const int notches = juce::jmax (1, (int) std::round (juce::jmin (maxStepsPerEvent,
                                                                     std::abs (travel) / notchStepTravel)));
    return travel > 0.0f ? notches : -notches;
}
} // namespace quarzel::ui
