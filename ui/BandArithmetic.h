#pragma once

#include "params/Parameters.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace sorvane::ui::band
{
/** A sixth of an octave, a semitone and a tenth of a semitone as frequency ratios. */
inline constexpr double sixthOctave = 1.122462048309373;    // 2^(1/6)
inline constexpr double semitone = 1.0594630943592953;      // 2^(1/12)
inline constexpr double tenthSemitone = 1.0057929410678534; // 2^(1/120)

/** An edge's own range and the value a reset gives it, in Hz: its parameter's. */
struct EdgeLimits
{
    double start, end, reset;
};

inline constexpr EdgeLimits lowLimits { params::row (params::ids::bandLo).start, params::row (params::ids::bandLo).end,
                                        params::row (params::ids::bandLo).defaultValue };
inline constexpr EdgeLimits highLimits { params::row (params::ids::bandHi).start, params::row (params::ids::bandHi).end,
                                         params::row (params::ids::bandHi).defaultValue };

/** Both edges of a band, in Hz. */
struct Edges
{
    double lowHz, highHz;
};

/** Where one edge (0 low, 1 high) may go while the other stays: the high edge
    from a sixth of an octave above the low one (whole Hz, rounded up) to the
    end of its range, the low edge from the start of its range to a sixth of
    an octave below the high one (rounded down). Nothing when the other edge
    leaves no room. */
std::optional<juce::Range<double>> allowedInterval (int edge, double lowHz, double highHz) noexcept;

/** What a two-edge edit writes: each edge rounded to whole Hz (halves away
    from zero) and put inside its range, then the high edge raised to at
    least two semitones above the low one (whole Hz, rounded up). Finite
    input only. */
Edges limitPair (float lowHz, float highHz) noexcept;

/** Whether a band is wide enough to move as a whole: two semitones, less a
    hundredth of a hertz. */
bool canMoveBody (double lowHz, double highHz) noexcept;

/** The ratio that moves both edges of a band, limited so that each stays
    inside its range; moving by it keeps the width in octaves. */
double limitBodyRatio (double lowHz, double highHz, double ratio) noexcept;

/** The band after `steps` wheel notches (up widens): the half-width around
    the geometric centre stepped on the grid of whole semitones (tenths when
    fine), never below one semitone. Unrounded: `limitPair` finishes it. */
Edges widen (double lowHz, double highHz, int steps, bool fine);
} // namespace sorvane::ui::band
