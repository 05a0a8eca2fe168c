/*
 * Checks the analyser's geometry against fixed numbers. It covers the plot area left after the
 * label margins, a log frequency axis from 24 Hz to 20 kHz and a linear level axis from +6 to -90
 * dB, both clamped to the plot. It also covers where the display points fall and how a pixel
 * distance becomes a frequency ratio.
 */
#include "ui/AnalyzerPlot.h"

#include <gtest/gtest.h>

#include <cmath>

using sorvane::ui::AnalyzerPlot;

TEST (AnalyzerPlot, TheLabelsTakeTheRightAndBottomMargins)
{
    EXPECT_EQ (AnalyzerPlot::forSize (1100, 424).width, 1066.0f);
    EXPECT_EQ (AnalyzerPlot::forSize (1100, 424).height, 406.0f);
    // 1100 x 424 loses 34 x 18 to the margins, so a 20 x 10 size clamps both extents to zero.
    EXPECT_EQ (AnalyzerPlot::forSize (20, 10).width, 0.0f); // never negative
    EXPECT_EQ (AnalyzerPlot::forSize (20, 10).height, 0.0f);

    const auto plot = AnalyzerPlot::forSize (1100, 424);
    EXPECT_TRUE (plot.contains ({ 0.0f, 0.0f }));
    EXPECT_TRUE (plot.contains ({ 1065.9f, 405.9f }));
    EXPECT_FALSE (plot.contains ({ 1066.0f, 100.0f }));
    EXPECT_FALSE (plot.contains ({ 100.0f, 406.0f }));
    EXPECT_FALSE (plot.contains ({ -0.1f, 100.0f }));
}

TEST (AnalyzerPlot, AxesTable)
{
    const auto plot = AnalyzerPlot::forSize (1100, 424); // 1066 x 406

    struct FrequencyCase
    {
        double hz;
        float x;
    };
    const FrequencyCase frequencies[] = {
        { 24.0, 0.0f }, { 20000.0, 1066.0f }, { std::sqrt (24.0 * 20000.0), 533.0f }, // the geometric middle in the middle
        { 10.0, 0.0f },
        { 0.0, 0.0f },
        { -5.0, 0.0f },
        { 40000.0, 1066.0f }, // clamped to the plot
    };
    for (const auto& c : frequencies)
        EXPECT_NEAR (plot.x (c.hz), c.x, 0.01f) << c.hz;

    struct LevelCase
    {
        float db, y;
    };
    // Level is linear over a 96 dB span, so 0 dB sits 6 / 96 = 0.0625 of the height down, about
    // 25.4 pixels.
    const LevelCase levels[] = {
        { 6.0f, 0.0f },
        { 20.0f, 0.0f },
        { -90.0f, 406.0f },
        { -120.0f, 406.0f },
        { -42.0f, 203.0f }, // half way from +6 to -90 dB
        { 0.0f, 406.0f * 0.0625f },
    };
    for (const auto& c : levels)
        EXPECT_NEAR (plot.y (c.db), c.y, 0.01f) << c.db;

    // The display points are evenly spaced on the frequency axis, from 24 Hz to 20 kHz.
    EXPECT_NEAR (AnalyzerPlot::pointFrequency (0), 24.0, 1.0e-9);
    EXPECT_NEAR (AnalyzerPlot::pointFrequency (AnalyzerPlot::numPoints - 1), 20000.0, 1.0e-6);
    // Point i sits at i / 239 of the width, so the last point, 239, lands on the right edge.
    for (int i = 0; i < AnalyzerPlot::numPoints; ++i)
        ASSERT_NEAR (plot.x (AnalyzerPlot::pointFrequency (i)), 1066.0f * (float) i / 239.0f, 0.01f) << i;

    // A drag across the whole width spans the whole axis.
    EXPECT_NEAR (plot.ratioAcross (1066.0), 20000.0 / 24.0, 1.0e-6);
    EXPECT_NEAR (plot.ratioAcross (-533.0), std::sqrt (24.0 / 20000.0), 1.0e-9);
    // A 30-pixel window leaves no plot width after the margin, and any distance gives a ratio of
    // 1.
    EXPECT_EQ (AnalyzerPlot::forSize (30, 424).ratioAcross (50.0), 1.0);
}
