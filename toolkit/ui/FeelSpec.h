#pragma once

#include <cstdint>

namespace quarzel::ui
{
/** How grid steps (wheel, arrow keys) are measured. */
enum class GridKind : std::int32_t
{
    normalised = 0, // multiples of the step on the control's 0..1 scale
    linear = 1,     // origin + k * step, in value units
    ratio = 2       // origin * step^k (step must exceed 1)
};

/** How one control feels: its wheel/key grid, fine dragging, snapping,
    detent and reset. Passed and stored by value. */
struct FeelSpec
{
    GridKind grid = GridKind::normalised;
    double step = 0.05;          // coarse grid step (wheel, arrow keys)
    double fineStep = 0.01;      // fine grid step (Shift + wheel / arrow)
    double origin = 0.0;         // linear: grid offset; ratio: reference (<= 0 counts as 1)
    double fineDragFactor = 0.1; // pointer motion multiplier while the fine modifier is held
    double snapStep = 0.0;       // snap interval for dragged values; <= 0 turns snapping off
    double snapTolerance = 0.15; // distance within which a dragged value is pulled onto the snap grid
    double detentValue = 0.0;    // value with a detent while dragging
    double detentRadius = 0.0;   // detent capture distance; <= 0 turns the detent off
    bool resetEnabled = true;    // double-click and reset-click restore resetValue
    double resetValue = 0.0;
};
} // namespace quarzel::ui
