/*
 * Draws the small pill-shaped text chips. paintChip is a static routine that paints one chip from
 * its bounds, a label and three flags, and paintButton passes it this button's label, its public
 * lit flag and the button's hover and press state. setText keeps the label, button text and
 * accessible title in step.
 */
#include "ui/GlassChipButton.h"

#include "toolkit/Palette.h"
#include "toolkit/glass/GlassDrawing.h"
#include "ui/Theme.h"

namespace sorvane::ui
{
juce::Colour GlassChipButton::litColour()
{
    return theme::lightDim;
}

// The label also becomes the accessible title and the tooltip becomes the description; keyboard
// focus is asked for so the chip can be reached by tab.
GlassChipButton::GlassChipButton (const juce::String& labelText, const juce::String& tooltipText)
    : juce::Button (labelText), label (labelText)
{
    setButtonText (labelText);
    setTitle (labelText);
    setDescription (tooltipText);
    setTooltip (tooltipText);
    setWantsKeyboardFocus (true);
}

void GlassChipButton::setText (const juce::String& newText)
{
    label = newText;

    if (newText != getButtonText())
    {
        setButtonText (newText);
        repaint();
    }

    setTitle (newText);
    repaint();
}

juce::Rectangle<float> GlassChipButton::faceArea (juce::Rectangle<float> bounds) noexcept
{
    // Bounds of 60 × 20 at the origin give a face of 59 × 19 at (0.5, 0.5); a width or height
    // under one pixel clamps to zero.
    return { bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (bounds.getWidth() - 1.0f, 0.0f),
             juce::jmax (bounds.getHeight() - 1.0f, 0.0f) };
}

juce::Font GlassChipButton::labelFont()
{
    return quarzel::brandFont (9.0f, true).withExtraKerningFactor (0.12f);
}

void GlassChipButton::paintChip (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text, bool isLit,
                                 bool highlighted, bool down)
{
    const auto area = faceArea (bounds);
    const auto corner = area.getHeight() * 0.5f;
    // A pressed chip is drawn like a lit one, so the press shows even on an unlit chip.
    const bool litFace = down || isLit;

    if (litFace)
    {
        const auto colour = litColour();
        quarzel::glass::drawWetPill (g, area, colour, colour.brighter (0.35f), corner, down);
    }
    else
    {
        quarzel::glass::drawGlassChip (g, area, corner, highlighted, false);
    }

    if (litFace)
        g.setColour (quarzel::glass::textOnLight);
    else if (highlighted)
        g.setColour (quarzel::glass::textMid);
    else
        g.setColour (quarzel::glass::textDim);

    g.setFont (labelFont());
    g.drawText (text, area, juce::Justification::centred, true);
}

void GlassChipButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    paintChip (g, getLocalBounds().toFloat(), label, lit, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}
} // namespace sorvane::ui
