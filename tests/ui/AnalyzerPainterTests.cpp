#include "ui/AnalyzerPainter.h"

#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

using sorvane::ui::AnalyzerPainter;
using sorvane::ui::AnalyzerPlot;
using sorvane::ui::AnalyzerScene;

namespace
{
/** The default window's analyser: 1100 x 424, the default band, spectra on the floor. */
AnalyzerScene defaultScene()
{
    AnalyzerScene scene;
    scene.width = 1100;
    scene.height = 424;
    scene.input.fill (AnalyzerPlot::floorDb);
    scene.output.fill (AnalyzerPlot::floorDb);
    scene.bandLoHz = 4500.0f;
    scene.bandHiHz = 10000.0f;
    return scene;
}

juce::Image paintScene (AnalyzerPainter& painter, const AnalyzerScene& scene, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) scene.width * scale),
                       juce::roundToInt ((float) scene.height * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    painter.paint (g, scene);
    return image;
}

bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

//==============================================================================
TEST (AnalyzerPainter, PaintsTheGridOnceForEachSizeAndScale)
{
    AnalyzerPainter painter;
    auto scene = defaultScene();
    const auto plot = AnalyzerPlot::forSize (scene.width, scene.height);

    const auto image = paintScene (painter, scene);
    EXPECT_EQ (painter.gridDrawCount(), 1);

    // A crisp grid line at 1 kHz; the band pane's hairline.
    const int x1k = (int) std::floor (plot.x (1000));
    EXPECT_EQ (image.getPixelAt (x1k, 300).getARGB(), sorvane::theme::gridLine.getARGB());
    const int xl = (int) plot.x (4500);
    EXPECT_NE (image.getPixelAt (xl, 200).getARGB(), image.getPixelAt (xl - 3, 200).getARGB());

    // The same size and scale reuse the grid; a new size or scale draws it once more.
    paintScene (painter, scene);
    EXPECT_EQ (painter.gridDrawCount(), 1);
    scene.width = 900;
    paintScene (painter, scene);
    paintScene (painter, scene);
    EXPECT_EQ (painter.gridDrawCount(), 2);
    paintScene (painter, scene, 2.0f);
    paintScene (painter, scene, 2.0f);
    EXPECT_EQ (painter.gridDrawCount(), 3);
}

TEST (AnalyzerPainter, TheGlowUnderTheBandFadesOutInSixTenthsOfASecond)
{
    AnalyzerPainter painter;
    auto scene = defaultScene();
    const auto plot = AnalyzerPlot::forSize (scene.width, scene.height);
    auto glowAt = [&] (double secondsSinceEss) {
        scene.secondsSinceEss = secondsSinceEss;
        return paintScene (painter, scene).getPixelAt ((int) plot.x (6700), (int) plot.height - 3).getBrightness();
    };

    const float none = glowAt (10.0);
    const float fresh = glowAt (0.0), half = glowAt (0.3), late = glowAt (0.4);
    EXPECT_GT (fresh, half + 0.05f);
    EXPECT_GT (half, late);
    EXPECT_GT (late, none);
    EXPECT_EQ (glowAt (0.6), none);
}

TEST (AnalyzerPainter, AnActiveEdgeWritesItsFrequencyUnlessTheFieldsShowIt)
{
    AnalyzerPainter painter;
    auto scene = defaultScene();
    const auto plot = AnalyzerPlot::forSize (scene.width, scene.height);
    const auto label = juce::Rectangle<float> (plot.x (4500) - 30.0f, 22.0f, 60.0f, 14.0f).getSmallestIntegerContainer();
    const auto handle = juce::Rectangle<int> ((int) plot.x (4500) - 2, 4, 4, 16);

    const auto idle = paintScene (painter, scene);
    scene.lowEdgeActive = true;
    const auto active = paintScene (painter, scene);
    scene.edgeLabels = false;
    const auto fieldsShown = paintScene (painter, scene);

    EXPECT_FALSE (sameArea (idle, active, handle)); // the handle lights up
    EXPECT_FALSE (sameArea (idle, active, label));  // and the frequency is written under it
    EXPECT_FALSE (sameArea (idle, fieldsShown, handle));
    EXPECT_TRUE (sameArea (idle, fieldsShown, label)); // the value fields show it instead
}

TEST (AnalyzerPainter, TheRideLineIsDrawnAtItsLevelOnTheCurvesScaleWhereItFitsThePlot)
{
    AnalyzerPainter painter;
    auto scene = defaultScene();
    const auto plot = AnalyzerPlot::forSize (scene.width, scene.height); // 406 high
    const auto band = juce::Rectangle<int> ((int) plot.x (4500) + 3, 0, (int) (plot.x (10000) - plot.x (4500)) - 6, (int) plot.height);
    const int middle = (int) ((plot.x (4500) + plot.x (10000)) / 2.0f);

    scene.rideLineDb = -200.0f;
    const auto none = paintScene (painter, scene);

    // The scene's level is where the line goes on the level axis, as the
    // curves' own levels are: +6 dB at the top, -90 dB at the plot's bottom.
    struct Case
    {
        float lineDb;
        bool drawn;
    };
    const Case cases[] = {
        { -40.0f, true },
        { -70.0f, true },
        { 5.0f, true },    // 4.2 pixels from the top
        { 5.5f, false },   // within 4 pixels of the top
        { -86.0f, true },  // 16.9 pixels above the bottom
        { -89.5f, false }, // within 4 pixels of the bottom
        { -90.0f, false }, // on the floor
        { 6.0f, false },
        { 40.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lineDb);
        scene.rideLineDb = c.lineDb;
        const auto image = paintScene (painter, scene);
        EXPECT_EQ (! sameArea (none, image, band), c.drawn);
        if (c.drawn)
        {
            const int y = (int) std::floor (plot.y (c.lineDb));
            const auto onLine = image.getPixelAt (middle, y);
            const auto above = image.getPixelAt (middle, y - 3);
            EXPECT_GT (onLine.getPerceivedBrightness(), above.getPerceivedBrightness() + 0.3f) << "the line is at y " << y;
        }
    }
}
