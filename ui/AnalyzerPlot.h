#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace sorvane::ui
{
/** The ess analyser's plot and its two axes. The plot fills the analyser but
    for 34 pixels on the right (the level labels) and 18 at the bottom (the
    frequency labels). Frequency runs logarithmically from 24 Hz at x = 0 to
    20 kHz at x = width; level from +6 dB at the top to -90 dB at y = height,
    anything quieter lying on the floor. The 240 display points of a spectrum
    are evenly spaced on the frequency axis, the first at 24 Hz, the last at
    20 kHz. */
struct AnalyzerPlot
{
    static constexpr int numPoints = 240;
    static constexpr float floorDb = -90.0f;
    static constexpr int levelLabelsWidth = 34;
    static constexpr int frequencyLabelsHeight = 18;

    /** One spectrum: the level in dB at each display point. */
    using Points = std::array<float, numPoints>;

    float width = 0.0f, height = 0.0f;

    /** The plot of an analyser of this size; never negative. */
    static AnalyzerPlot forSize (int analyzerWidth, int analyzerHeight) noexcept;

    float x (double hz) const noexcept { return xForFrequency (hz, width); }
    float y (float db) const noexcept { return yForLevel (db, height); }
    bool contains (juce::Point<float> p) const noexcept { return p.x >= 0.0f && p.x < width && p.y >= 0.0f && p.y < height; }

    /** The frequency ratio that `dx` pixels span along the axis; 1 on a plot without width. */
    double ratioAcross (double dx) const noexcept;

    /** x of a frequency, clamped to [0, plotWidth]; 0 for 0 Hz and below. */
    static float xForFrequency (double hz, float plotWidth) noexcept;
    /** y of a level; plotHeight below -90 dB, levels above +6 dB read +6. */
    static float yForLevel (float db, float plotHeight) noexcept;
    /** The frequency of display point `index` (0..239). */
    static double pointFrequency (int index) noexcept;
};
} // namespace sorvane::ui
