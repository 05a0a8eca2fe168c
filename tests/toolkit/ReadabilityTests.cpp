// Every text the toolkit draws against the grounds it can be drawn on, by the
// palette's colours: 3:1 at least (WCAG's contrast ratio). A text over a
// gradient is checked against the end of it that reads worst; a change to
// the palette that makes one of them hard to read fails here.

#include "toolkit/Palette.h"
#include "toolkit/glass/GlassLookAndFeel.h"

#include "support/Contrast.h"

#include <gtest/gtest.h>

using namespace quarzel::glass;
using sorvane::test::contrastRatio;
using sorvane::test::readableContrast;
using sorvane::test::TextOnGround;

TEST (Readability, EveryToolkitTextOnEveryGroundItMeets)
{
    // The panels of the tooltip, the shortcut sheet and the menus run from
    // the bar colour brightened by 0.05 at the top to glassBg at the bottom.
    const auto panelTop = bar.brighter (0.05f);
    const auto chipFaceTop = chipHi; // a raised chip's face, lightest at the top
    const auto chipFaceBottom = chip.darker (0.1f);
    const auto accent = juce::Colour (0xFFFF4A2B); // the look's own accent, before an owner tints it

    const TextOnGround pairs[] = {
        // Chips and selectors (drawGlassChip faces, the selector's trough, a lit wet pill).
        { "chip label at rest", textDim, chipFaceTop },
        { "chip label at rest, face bottom", textDim, chipFaceBottom },
        { "chip label under the pointer", textMid, chipHi.brighter (0.07f) },
        { "button text, lit", textOnLight, accent.darker (0.08f) },
        { "selector option", textDim, chip },
        { "selector option under the pointer", textHi, chip },
        { "combo box text", textMid, chipFaceTop },
        { "value label, text box", textHi, chip },
        // The shortcut sheet.
        { "sheet title", textDim, panelTop },
        { "sheet section header", textDim, panelTop },
        { "sheet key words (drag, +, /)", textDim, panelTop },
        { "sheet key chip", textMid, chip },
        { "sheet description", textMid, panelTop },
        { "sheet footer", textDim, panelTop },
        // Tooltips.
        { "tooltip name", textHi, panelTop },
        { "tooltip text", textMid, panelTop },
        // Menus.
        { "menu item", textMid, GlassLookAndFeel::menuTop() },
        { "menu item, unavailable", textDim, GlassLookAndFeel::menuTop() },
        { "menu section header", textDim, GlassLookAndFeel::menuTop() },
        { "menu item, highlighted", textOnLight, GlassLookAndFeel::menuBottom().overlaidWith (accent.withAlpha ((juce::uint8) 0xE6)) },
    };

    for (const auto& p : pairs)
        EXPECT_GE (contrastRatio (p.text, p.ground), readableContrast)
            << p.what << ": " << p.text.toDisplayString (false) << " on " << p.ground.toDisplayString (false);
}

TEST (Readability, TheContrastRatioIsWcags)
{
    // Black on white is 21:1, a colour on itself 1:1, and the order does not matter.
    EXPECT_NEAR (contrastRatio (juce::Colours::black, juce::Colours::white), 21.0, 1.0e-9);
    EXPECT_NEAR (contrastRatio (juce::Colour (0xFF777777), juce::Colour (0xFF777777)), 1.0, 1.0e-9);
    EXPECT_NEAR (contrastRatio (juce::Colour (0xFF767676), juce::Colours::white), 4.54, 0.01); // the web's familiar grey
    EXPECT_DOUBLE_EQ (contrastRatio (textDim, glassBg), contrastRatio (glassBg, textDim));
}
