#pragma once

#include "ui/AnalyzerPlot.h"

#include <juce_graphics/juce_graphics.h>

namespace sorvane::ui
{
/** Everything one picture of the ess analyser shows, as plain values. */
struct AnalyzerScene
{
    int width = 0, height = 0;                // the analyser's size in pixels
    AnalyzerPlot::Points input {}, output {}; // dB at the display points
    float bandLoHz = 0.0f, bandHiHz = 0.0f;
    float rideLineDb = -200.0f;                         // the RIDE line, on the curve's scale (AnalyzerFeed::rideLineLevelDb)
    double secondsSinceEss = 10.0;                      // the glow under the band fades over the first 0.6 s
    bool lowEdgeActive = false, highEdgeActive = false; // lit handles
    bool edgeLabels = true;                             // active edges write their frequency above the plot
};

/** Paints the ess analyser from a scene: the grid, the band pane, the input
    spectrum as a grey area, the removed energy shaded between the input and
    the output, the output as a bright line, the band edges, the RIDE line,
    the glow of a new ess, the edge handles and the axis labels, in that order.

    The background and grid are drawn once into an image at the display's
    pixel scale and reused until the size or the scale changes. */
class AnalyzerPainter
{
public:
    /** How long the glow under the band lasts after a new ess. */
    static constexpr double glowSeconds = 0.6;

    void paint (juce::Graphics&, const AnalyzerScene&);

    /** How many times the grid image was drawn. */
    int gridDrawCount() const noexcept { return gridDraws; }

private:
    void paintGrid (juce::Graphics&, int width, int height, float pixelScale);

    juce::Image gridImage;
    int gridWidth = -1, gridHeight = -1;
    float gridScale = 0.0f;
    int gridDraws = 0;
};
} // namespace sorvane::ui
