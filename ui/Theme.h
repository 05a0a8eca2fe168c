#pragma once

#include "toolkit/Palette.h"

#include <juce_graphics/juce_graphics.h>

// The plug-in's own palette: one cool light colour on a near-black ground.
// Every tint of the light is derived from it, so changing `light` recolours
// the whole window consistently. Brightness and saturation are those of
// juce::Colour's hue-saturation-brightness model.
namespace sorvane::theme
{
inline const juce::Colour light { 0xFF7ED4E6 };
inline const juce::Colour lightDim = light.withMultipliedBrightness (0.58f);
inline const juce::Colour lightHigh = light.withSaturation (0.1f).withMultipliedBrightness (1.25f);
inline const juce::Colour ground { 0xFF0B0E12 };
inline const juce::Colour groundLow { 0xFF07090C };
inline const juce::Colour inSpectrum { 0xFF5A6570 };
inline const juce::Colour ridePaint = light.withMultipliedBrightness (0.95f);
inline const juce::Colour paneHairline = light.withAlpha ((juce::uint8) 0x6B);
inline const juce::Colour paneWash = light.withAlpha ((juce::uint8) 0x0B);
inline const juce::Colour gridLine { 0xFF1A2027 };
inline const juce::Colour gridZero { 0xFF232B34 };
inline const juce::Colour outSpectrum = lightHigh;
inline const juce::Colour removedFill = light;

/** The accent pair the editor gives its look-and-feel: the light and a hotter end. */
inline const juce::Colour accent = light;
inline const juce::Colour accentHot = light.brighter (0.35f);

/** The header band and the control band across the window. */
inline const juce::Colour band { 0xFF0D1116 };

/** Background of the exact value fields (knob value boxes, band edge fields). */
inline const juce::Colour valueField { 0xFF0B1015 };

/** The window's small texts straight on its grounds: the analyser's axis
    numbers, the strip's caption, the style captions at rest, the maker line
    and the inspect card's guides and message. The glass palette's faint text
    reads at only about 2.5:1 there; its dim text is the faintest that keeps
    3:1 (about 4.8:1) on every ground they meet. */
inline const juce::Colour smallText = quarzel::glass::textDim;
} // namespace sorvane::theme
