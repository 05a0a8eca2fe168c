/*
 * Pure band arithmetic shared by the band editor and the value fields: where one edge may go
 * against the other, how a two-edge edit is rounded and clamped, how far a whole-band move may go,
 * and how the wheel widens a band. The functions keep no state. They read only the header's ratio
 * constants and the EdgeLimits taken from the two parameters.
 */
#include "ui/BandArithmetic.h"

#include "toolkit/ui/GridStepping.h"

#include <cmath>

namespace sorvane::ui::band
{
std::optional<juce::Range<double>> allowedInterval (int edge, double lowHz, double highHz) noexcept
{
    // The low edge is the default case. It runs from its range's start to the high edge divided by
    // a sixth of an octave, rounded down. For example, a high edge of 1000 Hz gives 1000 / 1.12246
    // ≈ 890.9, so the low edge ends at 890.
    double start = lowLimits.start, end = juce::jmin (lowLimits.end, std::floor (highHz / sixthOctave));
    if (edge == 1)
    {
        // Rounding up keeps the gap at least a sixth of an octave after whole-Hz values are
        // stored.
        start = juce::jmax (highLimits.start, std::ceil (lowHz * sixthOctave));
        end = highLimits.end;
    }
    // Empty when the other edge leaves no room; setEdge and parseTyped then write nothing.
    if (start > end)
        return std::nullopt;
    return juce::Range<double> (start, end);
}

Edges limitPair (float lowHz, float highHz) noexcept
{
    const double high = juce::jlimit (highLimits.start, highLimits.end, (double) std::round (highHz));
    const double low = juce::jlimit (lowLimits.start, lowLimits.end, (double) std::round (lowHz));
    // For example, a low edge of 1000 Hz gives 1000 · 1.12246 = 1122.46, rounded up to 1123, so a
    // requested high edge of 1100 becomes 1123.
    return { low, juce::jmax (high, std::ceil (low * semitone * semitone)) };
}

bool canMoveBody (double lowHz, double highHz) noexcept
{
    // The hundredth of a hertz absorbs float rounding in bands that limitPair wrote exactly two
    // semitones wide.
    return highHz >= lowHz * semitone * semitone - 0.01;
}

double limitBodyRatio (double lowHz, double highHz, double ratio) noexcept
{
    // Each bound is the ratio at which one edge meets its own range's end; the tighter one wins on
    // each side.
    const double lowest = juce::jmax (highLimits.start / highHz, lowLimits.start / lowHz);
    const double highest = juce::jmin (highLimits.end / highHz, lowLimits.end / lowHz);
    // When no ratio fits both edges (lowest above highest), the result collapses to lowest.
    return juce::jlimit (lowest, juce::jmax (lowest, highest), ratio);
}

Edges widen (double lowHz, double highHz, int steps, bool fine)
{
    const double lo = juce::jmax (lowHz, 1.0);
    const double hi = juce::jmax (highHz, lo * semitone * semitone);
    // For example, 1000 to 4000 Hz gives a centre of 2000 and a half-width of 2, so the edges are
    // centre / 2 and centre · 2.
    const double centre = std::sqrt (lo * hi);

    quarzel::ui::FeelSpec grid;
    grid.grid = quarzel::ui::GridKind::ratio;
    grid.step = semitone;
    grid.fineStep = tenthSemitone;
    grid.origin = 1.0;
    double halfWidth = quarzel::ui::stepOnGridBy (std::sqrt (hi / lo), steps, grid, fine, 1.0, 1.0e6, {});

    // The full width is halfWidth squared, so this keeps the band at least two semitones wide.
    halfWidth = juce::jmax (halfWidth, semitone);
    return { centre / halfWidth, centre * halfWidth };
}
} // namespace sorvane::ui::band
