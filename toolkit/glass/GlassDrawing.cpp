/*
 * Paints the two pill shapes that chip-like controls rest on: a neutral glass chip and a coloured,
 * glowing pill. Both reject degenerate areas, clamp the corner the same way and paint back to
 * front. Each inner shading is drawn inside a saved and restored clip.
 */
#include "toolkit/glass/GlassDrawing.h"

#include "toolkit/Palette.h"

namespace quarzel::glass
{
namespace
{
    bool isDrawable (juce::Rectangle<float> area)
    {
        // Zero or negative sizes and NaN or infinite coordinates all return false, so nothing is
        // drawn for such rectangles.
        return area.getWidth() > 0.0f && area.getHeight() > 0.0f
               && std::isfinite (area.getX()) && std::isfinite (area.getY())
               && std::isfinite (area.getWidth()) && std::isfinite (area.getHeight());
    }

    float cornerFor (juce::Rectangle<float> area, float cornerRadius)
    {
        // Clamped to the range 0 to half the height. A radius of 14 on a 20-high area gives 10, a
        // fully round end, and a negative radius gives square corners.
        return juce::jmax (0.0f, juce::jmin (area.getHeight() * 0.5f, cornerRadius));
    }
} // namespace

void drawGlassChip (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius,
                    bool hovered, bool down)
{
    if (! isDrawable (area))
        return;

    const auto k = cornerFor (area, cornerRadius);

    if (! down)
    {
        // Two soft shadows sit below the raised chip: a darker one shifted 1.1 down, and a fainter
        // one 0.6 larger all round and shifted 2 down.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x42));
        g.fillRoundedRectangle (area.translated (0.0f, 1.1f), k);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1A));
        g.fillRoundedRectangle (area.expanded (0.6f).translated (0.0f, 2.0f), k + 0.6f);

        // The gradient is vertical, so its x coordinates of 0 don't matter. Hover only brightens
        // the top colour.
        const auto top = hovered ? chipHi.brighter (0.07f) : chipHi;
        g.setGradientFill (juce::ColourGradient (top, 0.0f, area.getY(),
                                                 chip.darker (0.1f), 0.0f, area.getBottom(), false));
        g.fillRoundedRectangle (area, k);
        return;
    }

    g.setGradientFill (juce::ColourGradient (chip.darker (0.1f), 0.0f, area.getY(),
                                             chip.darker (0.02f), 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, k);

    // Pressed in: the top edge casts a shadow onto the face.
    juce::Path shape;
    shape.addRoundedRectangle (area, k);
    // The save state restores the clip when the function returns, leaving the caller's graphics
    // state as it was.
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (shape);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x4C), 0.0f, area.getY(),
                                             juce::Colours::transparentBlack, 0.0f,
                                             area.getY() + area.getHeight() * 0.45f, false));
    // The top 45% is filled with a gradient that fades out at that same height, and the clip trims
    // it to the rounded outline.
    g.fillRect (area.withHeight (area.getHeight() * 0.45f));
}

void drawWetPill (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour,
                  juce::Colour glowColour, float cornerRadius, bool down)
{
    if (! isDrawable (area))
        return;

    const auto k = cornerFor (area, cornerRadius);

    // Glow: two widening halos, the outer one in the glow colour.
    g.setColour (glowColour.withAlpha ((juce::uint8) 0x38));
    // Drawn before the face, so the face covers their centres and only rings 2.5 and 1.2 wide
    // show.
    g.fillRoundedRectangle (area.expanded (2.5f), k + 2.5f);
    g.setColour (colour.withAlpha ((juce::uint8) 0x38));
    g.fillRoundedRectangle (area.expanded (1.2f), k + 1.2f);

    // Face: the colour, a touch brighter at the top.
    g.setGradientFill (juce::ColourGradient (colour.brighter (0.12f), 0.0f, area.getY(),
                                             colour.darker (0.08f), 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, k);

    // Sheen over the upper half; a pressed pill keeps only a trace of it.
    {
        juce::Path shape;
        shape.addRoundedRectangle (area, k);
        // The braces end this save state before the outline is drawn, so the outline uses the
        // caller's clip.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (shape);
        const auto sheenAlpha = down ? (juce::uint8) 0x10 : (juce::uint8) 0x40;
        const auto sheenBottom = area.getY() + area.getHeight() * 0.55f;
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (sheenAlpha), 0.0f, area.getY(),
                                                 juce::Colours::white.withAlpha ((juce::uint8) 0), 0.0f,
                                                 sheenBottom, false));
        g.fillRect (area.withBottom (sheenBottom));
    }

    g.setColour (glowColour.brighter (0.2f).withAlpha ((juce::uint8) 0x8C));
    // Inset by half a pixel with the corner reduced to match, so the 0.8-wide line lies on the
    // face's edge.
    g.drawRoundedRectangle (area.reduced (0.5f), juce::jmax (0.0f, k - 0.5f), 0.8f);
}
} // namespace quarzel::glass
