#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace quarzel::ui
{
/** A picture of a component's unchanging parts, kept at the display's pixel
    density: w x h logical pixels at pixelScale physical pixels each (never
    smaller than one pixel). */
inline juce::Image makePixelImage (int w, int h, float pixelScale)
{
    return juce::Image (juce::Image::RGB, juce::jmax (1, (int) std::ceil ((float) w * pixelScale)),
                        juce::jmax (1, (int) std::ceil ((float) h * pixelScale)), false);
}

/** Draws a picture made by makePixelImage at its logical size from the
    origin. Fully opaque: an image is otherwise drawn at the opacity of the
    colour set last, which a translucent bar or curve may have left. */
inline void drawPixelImage (juce::Graphics& g, const juce::Image& image, float pixelScale)
{
    g.setOpacity (1.0f);
    if (pixelScale == 1.0f)
        g.drawImageAt (image, 0, 0);
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / pixelScale));
}
} // namespace quarzel::ui
