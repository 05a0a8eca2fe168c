#pragma once

// Contrast of text against its ground as the Web Content Accessibility
// Guidelines measure it: the ratio of the lighter colour's relative luminance
// to the darker's, each plus 0.05, from 1 (no contrast) to 21 (black on white).

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace sorvane::test
{
/** Relative luminance of an opaque sRGB colour, 0 (black) to 1 (white). */
inline double relativeLuminance (juce::Colour colour)
{
    const auto linear = [] (juce::uint8 channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) + 0.0722 * linear (colour.getBlue());
}

/** The contrast ratio of two opaque colours, in either order. */
inline double contrastRatio (juce::Colour a, juce::Colour b)
{
    const double la = relativeLuminance (a), lb = relativeLuminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** Text a user needs to read keeps at least this contrast with its ground. */
constexpr double readableContrast = 3.0;

/** One text and the ground it is checked against. */
struct TextOnGround
{
    const char* what;
    juce::Colour text, ground;
};
} // namespace sorvane::test
