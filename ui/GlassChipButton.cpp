#include "ui/GlassChipButton.h"

#include "toolkit/glass/GlassDrawing.h"
#include "toolkit/Palette.h"
#include "ui/Theme.h"

namespace sorvane::ui
{
juce::Colour GlassChipButton::litColour()
{
    return theme::lightDim;
}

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

void GlassChipButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto area = juce::Rectangle<float> (0.5f, 0.5f,
                                              juce::jmax ((float) getWidth() - 1.0f, 0.0f),
                                              juce::jmax ((float) getHeight() - 1.0f, 0.0f));
    const auto corner = area.getHeight() * 0.5f;
    const bool litFace = shouldDrawButtonAsDown || lit;

    if (litFace)
    {
        const auto colour = litColour();
        quarzel::glass::drawWetPill (g, area, colour, colour.brighter (0.35f), corner, shouldDrawButtonAsDown);
    }
    else
    {
        quarzel::glass::drawGlassChip (g, area, corner, shouldDrawButtonAsHighlighted, false);
    }

    if (litFace)
        g.setColour (quarzel::glass::textOnLight);
    else if (shouldDrawButtonAsHighlighted)
        g.setColour (quarzel::glass::textMid);
    else
        g.setColour (quarzel::glass::textDim);

    g.setFont (quarzel::brandFont (9.0f, true).withExtraKerningFactor (0.12f));
    g.drawText (label, area, juce::Justification::centred, true);
}
} // namespace sorvane::ui
