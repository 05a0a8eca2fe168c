#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quarzel::glass
{
/** A raised (or, when down, pressed-in) glass pill: the resting face of every
    chip-like control. The corner is limited to half the area's height. */
void drawGlassChip (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius,
                    bool hovered, bool down);

/** The lit counterpart of drawGlassChip: a pill filled with `colour`, soft glows
    of both colours around it, a sheen (reduced while down) and a fine outline. */
void drawWetPill (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour,
                  juce::Colour glowColour, float cornerRadius, bool down);
} // namespace quarzel::glass
