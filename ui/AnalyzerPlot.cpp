/*
 * Maps frequencies and levels to plot pixels. Frequency uses its natural log relative to 24 Hz,
 * scaled over the 24 Hz–20 kHz span, and level is linear over 96 dB. pointFrequency uses the same
 * log spacing, so display point i sits at x = i / 239 of the width.
 */
#include "ui/AnalyzerPlot.h"

#include <cmath>

namespace sorvane::ui
{
namespace
{
    constexpr double axisLowHz = 24.0;
    constexpr double axisLogSpan = 6.725434;        // ln (20000 / 24)
    constexpr double axisRatio = 833.3333333333334; // 20000 / 24
} // namespace

AnalyzerPlot AnalyzerPlot::forSize (int analyzerWidth, int analyzerHeight) noexcept
{
    return { (float) juce::jmax (0, analyzerWidth - levelLabelsWidth), (float) juce::jmax (0, analyzerHeight - frequencyLabelsHeight) };
}

double AnalyzerPlot::ratioAcross (double dx) const noexcept
{
    // This is the inverse of xForFrequency in ratio form: the full width spans 833.33×, and half
    // the width spans about 28.9×.
    return width <= 0.0f ? 1.0 : std::pow (axisRatio, dx / width);
}

float AnalyzerPlot::xForFrequency (double hz, float plotWidth) noexcept
{
    const double position = hz > 0.0 ? std::log (hz / axisLowHz) / axisLogSpan : 0.0;
    return (float) juce::jlimit (0.0, 1.0, position) * plotWidth;
}

float AnalyzerPlot::yForLevel (float db, float plotHeight) noexcept
{
    if (db < floorDb)
        return plotHeight;
    // For example, -30 dB sits at 1 - 60/96, which is 37.5 % of the height from the top.
    return (1.0f - (juce::jmin (db, 6.0f) + 90.0f) / 96.0f) * plotHeight;
}

double AnalyzerPlot::pointFrequency (int index) noexcept
{
    return axisLowHz * std::pow (axisRatio, (double) index / (numPoints - 1));
}
} // namespace sorvane::ui
