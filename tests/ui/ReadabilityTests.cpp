// Every text of the plug-in window against the grounds it can meet there, by
// the palettes' colours: 3:1 at least (WCAG's contrast ratio). A text over a
// gradient or a translucent wash is checked against whichever reads worst; a
// palette change that makes one of them hard to read fails here.

#include "ui/GlassChipButton.h"
#include "ui/Theme.h"

#include "support/Contrast.h"
#include "toolkit/Palette.h"
#include "toolkit/glass/GlassLookAndFeel.h"

#include <gtest/gtest.h>

using namespace quarzel::glass;
using sorvane::test::contrastRatio;
using sorvane::test::readableContrast;
using sorvane::test::TextOnGround;
namespace theme = sorvane::theme;

TEST (Readability, EveryWindowTextOnEveryGroundItMeets)
{
    const auto editorTop = juce::Colour (0xFF10141A);                           // the window's gradient, lighter end
    const auto drawer = theme::ground.overlaidWith (juce::Colour (0xFC0D1116)); // over the analyser
    const auto card = theme::ground.overlaidWith (juce::Colour (0xF20D1116));
    const auto cardPanel = juce::Colour (0xFF080A0D);
    const auto litChip = sorvane::ui::GlassChipButton::litColour().darker (0.08f); // a wet pill's darkest part
    const auto litSegment = theme::light.darker (0.08f);
    const auto removedShade = theme::ground.overlaidWith (theme::removedFill.withAlpha ((juce::uint8) 0x61));
    const auto menuHighlight = GlassLookAndFeel::menuBottom().overlaidWith (theme::light.withAlpha ((juce::uint8) 0xE6));

    const TextOnGround pairs[] = {
        // The header.
        { "title SORVANE", textDim, theme::band },
        { "chip label at rest (PRESETS, A, B, A->B, the command and listen chips)", textDim, chipHi },
        { "chip label under the pointer", textMid, chipHi.brighter (0.07f) },
        { "chip label, lit", textOnLight, litChip },
        // The analyser.
        { "axis numbers", theme::smallText, theme::ground },
        { "band edge frequency", textHi, theme::ground.overlaidWith (theme::paneWash) },
        { "RIDE", theme::ridePaint, theme::ground },
        { "RIDE over the removed energy", theme::ridePaint, removedShade },
        // The strip and the inspect card.
        { "ESSES", theme::smallText, theme::ground },
        { "card header", textDim, card },
        { "card figures", textMid, card },
        { "card message", theme::smallText, cardPanel },
        { "card guides (1k, 5k, 10k)", theme::smallText, cardPanel },
        // The control bar.
        { "knob caption", textDim, theme::band },
        { "knob value", textHi, theme::valueField },
        { "style caption at rest", theme::smallText, theme::band },
        { "style caption, selected", textMid, theme::band },
        { "maker line", theme::smallText, editorTop },
        // The drawer.
        { "DRAWER", textDim, drawer },
        { "selector caption (THRESHOLD, LATENCY, DETECT)", textDim, drawer },
        { "selector option", textDim, chip },
        { "selector option, selected", textOnLight, litSegment },
        { "drawer knob caption", textDim, drawer },
        // The menus as the window tints them.
        { "menu item, highlighted", textOnLight, menuHighlight },
    };

    for (const auto& p : pairs)
        EXPECT_GE (contrastRatio (p.text, p.ground), readableContrast)
            << p.what << ": " << p.text.toDisplayString (false) << " on " << p.ground.toDisplayString (false) << " is "
            << contrastRatio (p.text, p.ground) << ":1";
}
