/*
 * Paints one analyser frame from an AnalyzerScene, using AnalyzerPlot's geometry for every
 * coordinate. paint first calls paintGrid, which keeps the gradient background and grid lines in
 * an image tied to the size and pixel scale. paint then layers the band pane, input area,
 * removed-energy shading, output line, band edges, ride line, glow, handles and labels. Each layer
 * covers the ones before it, so this order decides what stays visible. The cached grid is the only
 * state kept between calls; everything else comes from the scene.
 */
#include "ui/AnalyzerPainter.h"

#include "toolkit/Palette.h"
#include "toolkit/ui/PixelImage.h"
#include "ui/Theme.h"

#include <cmath>

namespace sorvane::ui
{
namespace
{
    constexpr int numPoints = AnalyzerPlot::numPoints;

    // Maps 0..1 to a byte and clamps values outside that range. The glow passes 0.55 × fade², so
    // at 0.3 s fade is 0.5 and the byte is 35.
    juce::uint8 alphaByte (double alpha) noexcept
    {
        if (alpha <= 0.0)
            return 0;
        if (alpha >= 1.0)
            return 255;
        return (juce::uint8) juce::roundToInt (255.0 * alpha);
    }

    /** One decimal of kHz from 1 kHz up ("4.5k", "10.0k"); below, whole hertz without a unit. */
    juce::String edgeLabel (float hz)
    {
        // 4500 Hz gives "4.5k"; 999.9 Hz is truncated to "999".
        if (hz >= 1000.0f)
            return juce::String (hz / 1000.0f, 1) + "k";
        return juce::String ((int) hz);
    }
} // namespace

void AnalyzerPainter::paintGrid (juce::Graphics& g, int w, int h, float pixelScale)
{
    // Any change in size or display scale rebuilds the image. gridDraws counts these rebuilds, so
    // a caller can see whether the cache is being reused.
    if (gridImage.isNull() || gridWidth != w || gridHeight != h || gridScale != pixelScale)
    {
        ++gridDraws;
        gridWidth = w;
        gridHeight = h;
        gridScale = pixelScale;
        gridImage = quarzel::ui::makePixelImage (w, h, pixelScale);

        juce::Graphics ig (gridImage);
        // The scale lets the grid code below work in logical coordinates.
        ig.addTransform (juce::AffineTransform::scale (pixelScale));
        const auto plot = AnalyzerPlot::forSize (w, h);
        const float W = (float) w, H = (float) h, pw = plot.width, ph = plot.height;

        ig.setGradientFill (juce::ColourGradient (theme::ground, W / 2.0f, 0.0f, theme::groundLow, W / 2.0f, H, false));
        ig.fillRect (0.0f, 0.0f, W, H);

        // On whole pixels: the grid stays crisp at any width.
        ig.setColour (theme::gridLine);
        for (const double f : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
            ig.fillRect (std::floor (plot.x (f)), 0.0f, 1.0f, ph);

        for (int i = 0; i < 8; ++i)
        {
            ig.setColour (i == 0 ? theme::gridZero : theme::gridLine);
            // The eight lines sit at 1/16, 3/16 and so on of the height. With a 96 dB span each
            // step is 12 dB, so the first line is 0 dB (drawn in gridZero) and the rest run from
            // -12 down to -84.
            ig.fillRect (0.0f, std::floor (ph * (0.0625f + 0.125f * (float) i)), pw, 1.0f);
        }
    }

    quarzel::ui::drawPixelImage (g, gridImage, pixelScale);
}

void AnalyzerPainter::paint (juce::Graphics& g, const AnalyzerScene& scene)
{
    const float W = (float) scene.width;
    const auto plot = AnalyzerPlot::forSize (scene.width, scene.height);
    const float pw = plot.width, ph = plot.height;
    const float xl = plot.x (scene.bandLoHz), xh = plot.x (scene.bandHiHz);
    const auto& in = scene.input;
    const auto& out = scene.output;

    // The scale is floored at 1 so a reported scale below one never shrinks the grid image.
    paintGrid (g, scene.width, scene.height, juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor()));

    // Band pane.
    g.setColour (theme::paneWash);
    g.fillRect (xl, 0.0f, xh - xl, ph);

    std::array<float, numPoints> xs;
    // The x positions are computed once and shared by the input, removed-energy and output paths.
    for (int i = 0; i < numPoints; ++i)
        xs[(size_t) i] = plot.x (AnalyzerPlot::pointFrequency (i));
    auto yIn = [&] (int i) { return plot.y (in[(size_t) i]); };
    auto yOut = [&] (int i) { return plot.y (out[(size_t) i]); };

    // Input spectrum: a filled area and its outline.
    juce::Path input;
    input.preallocateSpace (3 * numPoints + 8);
    // Starting at x = 0 is the same as xs[0], because point 0 is at 24 Hz, the left end of the
    // axis.
    input.startNewSubPath (0.0f, yIn (0));
    for (int i = 1; i < numPoints; ++i)
        input.lineTo (xs[(size_t) i], yIn (i));
    {
        // The copy is closed down to the plot bottom for the fill, while input stays open so the
        // outline can be stroked.
        juce::Path area (input);
        area.lineTo (pw, ph);
        area.lineTo (0.0f, ph);
        area.closeSubPath();
        g.setColour (theme::inSpectrum.withAlpha ((juce::uint8) 0x33));
        g.fillPath (area);
    }
    g.setColour (theme::inSpectrum.withAlpha ((juce::uint8) 0x8C));
    g.strokePath (input, juce::PathStrokeType (1.0f));

    // Removed energy: each run where the input stands above the output, closed
    // back along the output.
    {
        // A point counts as removed only where the input is more than 0.75 dB above the output.
        auto removedAt = [&] (int i) { return in[(size_t) i] > out[(size_t) i] + 0.75f; };
        juce::Path removed;
        bool open = false;
        // Walks back along the output while removedAt still holds, so each run closes into a shape
        // with the input on top and the output underneath.
        auto closeBack = [&] (int k) {
            for (;;)
            {
                removed.lineTo (xs[(size_t) k], yOut (k));
                if (! (removedAt (k) && k > 0))
                    break;
                --k;
            }
            removed.closeSubPath();
            open = false;
        };

        for (int i = 0; i < numPoints; ++i)
        {
            // Input at or below -81 dB never starts or extends a run, even where it stands above
            // the output.
            const bool counts = in[(size_t) i] > -81.0f && removedAt (i);
            if (counts)
            {
                if (! open)
                    removed.startNewSubPath (xs[(size_t) i], yIn (i));
                else
                    removed.lineTo (xs[(size_t) i], yIn (i));
                open = true;
            }
            else if (open)
            {
                closeBack (i - 1);
            }
        }
        // A run that reaches the last point has not been closed inside the loop, so it is closed
        // here.
        if (open)
            closeBack (numPoints - 1);

        if (! removed.isEmpty())
        {
            g.setColour (theme::removedFill.withAlpha ((juce::uint8) 0x61));
            g.fillPath (removed);
            g.setColour (theme::removedFill.withAlpha ((juce::uint8) 0x99));
            g.strokePath (removed, juce::PathStrokeType (0.8f));
        }
    }

    // Output spectrum: a soft halo, then the line.
    {
        juce::Path output;
        output.preallocateSpace (3 * numPoints + 4);
        output.startNewSubPath (xs[0], yOut (0));
        for (int i = 1; i < numPoints; ++i)
            output.lineTo (xs[(size_t) i], yOut (i));
        g.setColour (theme::outSpectrum.withAlpha ((juce::uint8) 0x29));
        // A wide, faint stroke goes under the thin bright one to make the halo.
        g.strokePath (output, juce::PathStrokeType (4.5f, juce::PathStrokeType::curved));
        g.setColour (theme::outSpectrum);
        g.strokePath (output, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved));
    }

    // Band edges.
    g.setColour (theme::paneHairline);
    g.fillRect (xl, 0.0f, 1.0f, ph);
    g.fillRect (xh, 0.0f, 1.0f, ph);

    // Ride line: the detector's threshold on the curve's per-bin scale, so
    // the band's hump rises over it exactly when the band is over the threshold.
    const float rideLineDb = scene.rideLineDb;
    // The line is drawn only when its level lies on the axis and at least 4 px from the top and
    // bottom of the plot.
    if (rideLineDb > AnalyzerPlot::floorDb && rideLineDb < 6.0f)
    {
        const float y = plot.y (rideLineDb);
        if (y > 4.0f && y < ph - 4.0f)
        {
            g.setColour (theme::ridePaint.withAlpha ((juce::uint8) 0x47));
            // A wider, translucent copy 1.5 px below acts as a shadow under the line.
            g.drawLine (xl, y + 1.5f, xh, y + 1.5f, 3.0f);
            g.setColour (theme::ridePaint);
            g.drawLine (xl, y, xh, y, 1.2f);
            const auto font = quarzel::brandFont (9.5f, true).withExtraKerningFactor (0.12f);
            // The caption box is sized from the measured width of "RIDE" in this font.
            const juce::Rectangle<float> caption (xl + 6.0f, y - 14.0f, font.getStringWidthFloat ("RIDE") + 2.0f, 12.0f);
            // The caption keeps a patch of the pane's ground, so a curve
            // passing behind it never makes it hard to read.
            g.setColour (theme::ground.withAlpha (0.85f));
            g.fillRoundedRectangle (caption.expanded (3.0f, 0.0f), 2.0f);
            g.setColour (theme::ridePaint);
            g.setFont (font);
            g.drawText ("RIDE", caption, juce::Justification::centredLeft, false);
        }
    }

    // Event glow under the band.
    const double t = scene.secondsSinceEss;
    // The fade is squared, so the glow dims quickly at first and then trails off until
    // glowSeconds.
    if (t < glowSeconds)
    {
        const double fade = 1.0 - t / glowSeconds;
        g.setColour (theme::light.withAlpha (alphaByte (0.55 * fade * fade)));
        g.fillRect (xl, ph - 3.0f, xh - xl, 2.0f);
    }

    // Edge handles, with the frequency of an active edge.
    const std::pair<float, bool> handles[] = { { xl, scene.lowEdgeActive }, { xh, scene.highEdgeActive } };
    for (int i = 0; i < 2; ++i)
    {
        const auto [x, active] = handles[i];
        g.setColour (active ? theme::light : theme::paneHairline);
        g.fillRoundedRectangle (x - 2.0f, 4.0f, 4.0f, 16.0f, 2.0f);
        if (active && scene.edgeLabels)
        {
            g.setColour (quarzel::glass::textHi);
            g.setFont (quarzel::brandFont (10.5f, true));
            // The label is centred in a 60 px box on the edge, just below the handle.
            g.drawText (edgeLabel (i == 0 ? scene.bandLoHz : scene.bandHiHz), juce::Rectangle<float> (x - 30.0f, 22.0f, 60.0f, 14.0f),
                        juce::Justification::centred, false);
        }
    }

    // Axis labels.
    g.setColour (theme::smallText);
    g.setFont (quarzel::brandFont (9.0f, false));
    // clang-format off
    const std::pair<double, const char*> frequencies[] = { { 50.0, "50" },   { 100.0, "100" }, { 200.0, "200" },
                                                           { 500.0, "500" }, { 1000.0, "1k" }, { 2000.0, "2k" },
                                                           { 5000.0, "5k" }, { 10000.0, "10k" }, { 20000.0, "20k" } };
    // clang-format on
    for (const auto& [f, text] : frequencies)
        g.drawText (text, juce::Rectangle<float> (juce::jmin (W - (float) AnalyzerPlot::levelLabelsWidth, plot.x (f) - 16.0f), ph + 3.0f, 32.0f, 12.0f),
                    juce::Justification::centred, false);

    // These levels fall on every second grid line below 0 dB.
    const std::pair<float, const char*> levels[] = { { -24.0f, "-24" }, { -48.0f, "-48" }, { -72.0f, "-72" } };
    for (const auto& [db, text] : levels)
        g.drawText (text, juce::Rectangle<float> (pw + 4.0f, plot.y (db) - 6.0f, 28.0f, 12.0f),
                    juce::Justification::centredLeft, false);
}
} // namespace sorvane::ui
