// Every control paints into an image at sizes from nothing to very large
// without failing, and the knob's cap cache behaves.

#include "toolkit/Palette.h"
#include "toolkit/glass/GlassDrawing.h"
#include "toolkit/glass/GlassLookAndFeel.h"
#include "toolkit/glass/SegmentSelector.h"
#include "toolkit/ui/FeelSlider.h"
#include "toolkit/ui/ParameterValueEntry.h"
#include "toolkit/ui/ShortcutSheet.h"
#include "toolkit/ui/Tooltips.h"

#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using quarzel::glass::GlassLookAndFeel;
using quarzel::glass::KnobState;
using quarzel::test::TestProcessor;

namespace
{
// clang-format off
const juce::Point<int> paintSizes[] = { { 0, 0 }, { 1, 1 }, { 0, 30 }, { 7, 5 }, { 11, 11 }, { 48, 48 },
                                        { 120, 90 }, { 300, 40 }, { 2400, 1800 } };
// clang-format on

juce::Image paintComponent (juce::Component& component, int width, int height, float scale = 1.0f)
{
    component.setSize (width, height);
    // The image is sized in physical pixels, ceil(size × scale), with each side kept at 1 or more;
    // for 7 × 5 at scale 2 this gives 14 × 10, and for 0 × 30 it gives 1 × 60. The component's own
    // size stays in logical units.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, (int) std::ceil (width * scale)),
                       juce::jmax (1, (int) std::ceil (height * scale)), true);
    juce::Graphics g (image);
    // The scale transform lets the component paint in logical coordinates while filling the larger
    // physical image, as on a high-density display.
    g.addTransform (juce::AffineTransform::scale (scale));
    // Passing true ignores any alpha level set on the component, so a faded component still leaves
    // pixels to check.
    component.paintEntireComponent (g, true);
    return image;
}

// Draws through the look and feel with no component, into a square of size × size at the origin,
// sweeping from −0.75π to +0.75π, which is 270 degrees centred on the top. There is no minimum of
// 1 pixel here, so callers keep size × scale at 1 or more.
juce::Image paintKnob (GlassLookAndFeel& lf, int size, float proportion, KnobState state, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, (int) std::ceil (size * scale), (int) std::ceil (size * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    const auto pi = juce::MathConstants<float>::pi;
    lf.drawKnob (g, juce::Rectangle<float> ((float) size, (float) size), proportion, -0.75f * pi, 0.75f * pi, state);
    return image;
}
} // namespace

TEST (GlassPalette, BrandFont)
{
    // The height passes through unchanged and the bold flag picks the style name; the regular face
    // is the default sans-serif.
    const auto bold = quarzel::brandFont (10.5f, true);
    EXPECT_FLOAT_EQ (bold.getHeight(), 10.5f);
    EXPECT_TRUE (bold.isBold());
    EXPECT_EQ (bold.getTypefaceStyle(), "Bold");

    const auto regular = quarzel::brandFont (13.0f, false);
    EXPECT_FALSE (regular.isBold());
    EXPECT_EQ (regular.getTypefaceStyle(), "Regular");
    EXPECT_EQ (regular.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (GlassLookAndFeel, RegistersThePaletteOnStockWidgets)
{
    // Constructing the look and feel is enough to put the palette into the stock JUCE colour ids,
    // so standard widgets pick it up with no per-widget setup.
    GlassLookAndFeel lf;
    EXPECT_EQ (lf.findColour (juce::ResizableWindow::backgroundColourId), quarzel::glass::field);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0xE6FF4A2B));
    EXPECT_EQ (lf.findColour (juce::TextEditor::highlightColourId), juce::Colour (0x59FF4A2B));
    EXPECT_EQ (lf.findColour (juce::Slider::textBoxOutlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (lf.getAccent(), juce::Colour (0xFFFF4A2B));
    EXPECT_EQ (lf.getHotAccent(), juce::Colour (0xFFFF7861));
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 13.0f);
}

TEST (GlassLookAndFeel, SliderValueLabelsUseTheTightFontOnRequest)
{
    GlassLookAndFeel lf;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxBelow);
    slider.setLookAndFeel (&lf);
    // The loop takes the first Label among the slider's children, which is its value text box; the
    // test stops if none was created.
    juce::Label* label = nullptr;
    for (auto* child : slider.getChildren())
        if ((label = dynamic_cast<juce::Label*> (child)) != nullptr)
            break;

    ASSERT_NE (label, nullptr);
    EXPECT_FLOAT_EQ (GlassLookAndFeel::valueTypeFor (slider), 13.5f);
    EXPECT_FLOAT_EQ (lf.getLabelFont (*label).getHeight(), 13.5f);
    EXPECT_TRUE (lf.getLabelFont (*label).isBold());

    // The property is set on the slider, not the label, so getLabelFont has to look at the label's
    // parent slider every time it is asked; the same label drops from 13.5 to 10.5.
    slider.getProperties().set ("qzTightValue", true);
    EXPECT_FLOAT_EQ (lf.getLabelFont (*label).getHeight(), 10.5f);

    // A label outside any slider keeps the font it was given.
    juce::Label loose ("loose", "text");
    loose.setFont (juce::Font (17.0f));
    EXPECT_FLOAT_EQ (lf.getLabelFont (loose).getHeight(), 17.0f);
    slider.setLookAndFeel (nullptr);
}

TEST (GlassLookAndFeel, CapSpritesAreCachedPerDiameterAndScale)
{
    GlassLookAndFeel lf;

    // juce::Image equality compares the shared image object, so equal here means the cached image
    // came back, not a fresh render that happens to match.
    const auto first = lf.capSpriteFor (40, 1.0f);
    EXPECT_EQ (lf.capSpriteFor (40, 1.0f), first) << "same diameter and scale: the same image";

    // Canvas = 40 + 2 * ceil (0.3 * 40) = 64 logical pixels.
    EXPECT_EQ (first.getWidth(), 64);

    // The same diameter at scale 2 renders 64 × 2 = 128 pixels and takes over the scale-1 entry,
    // so each diameter holds one slot.
    const auto doubled = lf.capSpriteFor (40, 2.0f);
    EXPECT_NE (doubled, first);
    EXPECT_EQ (doubled.getWidth(), 128) << "re-rendered at the new scale in the same slot";

    int slotsFor40 = 0;
    for (const auto& slot : lf.getCapSlots())
        slotsFor40 += slot.diameter == 40 ? 1 : 0;
    EXPECT_EQ (slotsFor40, 1);

    // Small diameters still get a disc of at least 8 and a 1-pixel image at worst.
    EXPECT_EQ (lf.capSpriteFor (3, 1.0f).getWidth(), 8 + 2 * 3);
    // Scale 0 would make a 0-pixel canvas; the width still comes back at least 1.
    EXPECT_GE (lf.capSpriteFor (10, 0.0f).getWidth(), 1);

    // A changed accent changes the rim tint, so the cap is drawn again.
    const auto before = lf.capSpriteFor (40, 2.0f);
    // Another accent family changes the tint that is part of the cache key, so the same diameter
    // and scale misses and a new image is rendered.
    const auto coolAccent = quarzel::theme::accentFamily::eq;
    lf.setAccentColours (coolAccent, coolAccent.brighter (0.35f));
    EXPECT_NE (lf.capSpriteFor (40, 2.0f), before);
}

TEST (GlassLookAndFeel, LeastRecentlyUsedSlotIsReplaced)
{
    GlassLookAndFeel lf;
    // Diameters 10 to 33 make 24 entries, which the test takes to fill every slot, so the next new
    // diameter must evict one.
    for (int d = 10; d < 10 + 24; ++d)
        lf.capSpriteFor (d, 1.0f);

    lf.capSpriteFor (10, 1.0f); // 10 is fresh again; 11 is now the oldest
    // Diameter 100 needs a slot; 11, now the least recently used, is the one given up, while 10
    // survives because it was just touched.
    lf.capSpriteFor (100, 1.0f);

    bool has10 = false, has11 = false, has100 = false;
    for (const auto& slot : lf.getCapSlots())
    {
        has10 |= slot.diameter == 10;
        has11 |= slot.diameter == 11;
        has100 |= slot.diameter == 100;
    }

    EXPECT_TRUE (has10);
    EXPECT_FALSE (has11);
    EXPECT_TRUE (has100);
}

TEST (GlassLookAndFeel, HugeCapsAreLimitedInPixels)
{
    GlassLookAndFeel lf;
    // Uncapped, this would be (5000 + 2 × 1500) × 2 = 16000 pixels wide; the sprite is held to
    // 4096 per side and stays close to that limit rather than shrinking far below it.
    const auto sprite = lf.capSpriteFor (5000, 2.0f);
    EXPECT_LE (sprite.getWidth(), 4096);
    EXPECT_GT (sprite.getWidth(), 4000);
}

TEST (GlassLookAndFeel, ColourKeyQuantisesTheAccent)
{
    // Colours one step apart per channel share a key, so small tint changes reuse cached caps,
    // while another accent family gets its own key; the key itself comes back opaque.
    const auto a = GlassLookAndFeel::capColourKey (juce::Colour (0xFFFF4A2B));
    const auto b = GlassLookAndFeel::capColourKey (juce::Colour (0xFFFF4B2C));
    const auto c = GlassLookAndFeel::capColourKey (quarzel::theme::accentFamily::eq);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);
    EXPECT_TRUE (a.isOpaque());
}

TEST (GlassKnob, ValueArcOnlyAboveTheVeryStart)
{
    GlassLookAndFeel lf;
    // The top of the track circle is the middle of the arc for a symmetric knob.
    const int size = 120;
    // The test places the arc 6 pixels in from each side and then 4.5 further in: for 120 this is
    // 108 / 2 − 4.5 = 49.5, so the probe sits near y = 10.5 above the centre column.
    const float r = (size - 12) / 2.0f - 4.5f;
    const juce::Point<int> topOfArc (size / 2, juce::roundToInt (size / 2.0f - r));

    const auto full = paintKnob (lf, size, 1.0f, {});
    const auto empty = paintKnob (lf, size, 0.0f, {});
    // Proportion 0.004 is a sliver above zero, yet the probe pixel must be identical to the empty
    // knob: no arc stroke appears there for a value that close to the start.
    const auto atStart = paintKnob (lf, size, 0.004f, {});

    const auto lit = full.getPixelAt (topOfArc.x, topOfArc.y);
    const auto unlit = empty.getPixelAt (topOfArc.x, topOfArc.y);
    // A lit pixel must show red more than 60 above blue, while the unlit track keeps red and blue
    // within 30 of each other, as a grey does.
    EXPECT_GT (lit.getRed(), lit.getBlue() + 60) << "accent arc";
    EXPECT_LT (std::abs ((int) unlit.getRed() - (int) unlit.getBlue()), 30) << "grey track only";
    EXPECT_EQ (atStart.getPixelAt (topOfArc.x, topOfArc.y), unlit);

    // The end dot is drawn even at the very start: bright accent at the start angle.
    const auto pi = juce::MathConstants<float>::pi;
    const auto start = -0.75f * pi;
    // Angle 0 is at the top and positive runs clockwise, so x = cx + r·sin and y = cy − r·cos; at
    // −0.75π both terms are about −0.707·r, which puts the dot lower left of the centre.
    const auto dot = juce::Point<float> (size / 2.0f + r * std::sin (start), size / 2.0f - r * std::cos (start)).roundToInt();
    EXPECT_GT (empty.getPixelAt (dot.x, dot.y).getRed(), 200);
}

TEST (GlassKnob, DisabledKnobIsDrawnAtThirtyEightPercent)
{
    GlassLookAndFeel lf;
    KnobState disabled;
    disabled.enabled = false;

    const auto on = paintKnob (lf, 100, 0.5f, {});
    const auto off = paintKnob (lf, 100, 0.5f, disabled);

    const auto centreOn = on.getPixelAt (50, 50);
    const auto centreOff = off.getPixelAt (50, 50);
    EXPECT_EQ (centreOn.getAlpha(), 255) << "the cap is opaque";
    // Disabled drawing fades the whole knob to 0.38 opacity, so the opaque cap centre drops from
    // 255 to about 97, allowed to be off by 3.
    EXPECT_NEAR ((int) centreOff.getAlpha(), juce::roundToInt (0.38f * 255.0f), 3);
}

TEST (GlassKnob, FocusAndHoverRings)
{
    GlassLookAndFeel lf;
    KnobState focused, hovered;
    focused.focused = true;
    hovered.hovered = true;

    // The ring lies 1 pixel outside the knob square: left edge at x = 6 - 1.
    const auto plain = paintKnob (lf, 100, 0.5f, {});
    const auto ringFocused = paintKnob (lf, 100, 0.5f, focused);
    const auto ringHovered = paintKnob (lf, 100, 0.5f, hovered);

    // With neither flag set, x = 5 is empty; focus draws a stronger ring than hover, and hover
    // still draws one.
    EXPECT_EQ (plain.getPixelAt (5, 50).getAlpha(), 0);
    EXPECT_GT (ringFocused.getPixelAt (5, 50).getAlpha(), ringHovered.getPixelAt (5, 50).getAlpha());
    EXPECT_GT (ringHovered.getPixelAt (5, 50).getAlpha(), 0);
}

TEST (GlassKnob, PaintsAtEverySizeAndScale)
{
    GlassLookAndFeel lf;
    for (const int size : { 1, 4, 11, 12, 13, 30, 64, 200, 2500 })
        for (const float scale : { 1.0f, 2.0f })
        {
            // Combinations above 3000 physical pixels per side are skipped, so 2500 runs only at
            // scale 1.
            if (size * scale > 3000.0f)
                continue;

            const auto image = paintKnob (lf, size, 0.7f, {}, scale);
            // Sizes up to 12 are checked only at the centre pixel, which the cap must still cover;
            // larger sizes only need to paint without failing.
            if (size <= 12)
            {
                EXPECT_GT (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getAlpha(), 0)
                    << "a tiny knob still draws its cap, size " << size;
            }
        }

    // Degenerate input is drawn without failing.
    paintKnob (lf, 50, std::nanf (""), {});
    // Proportions below 0 and above 1 lie outside the knob's range and must still draw.
    paintKnob (lf, 50, -3.0f, {});
    paintKnob (lf, 50, 7.0f, {});
}

TEST (GlassDrawing, ChipsAndPillsAcceptAnyArea)
{
    juce::Image image (juce::Image::ARGB, 200, 60, true);
    juce::Graphics g (image);

    // The areas are empty, sub-pixel, negative width, NaN width, a normal fit and one far larger
    // than the image, and each one is drawn both up and down.
    const juce::Rectangle<float> areas[] = {
        {},
        { 0.5f, 0.5f, 0.4f, 0.3f },
        { 10, 10, -5, 8 },
        { 0, 0, std::nanf (""), 10 },
        { 2, 2, 196, 56 },
        { -1000, -1000, 5000, 3000 },
    };

    for (const auto& area : areas)
        for (const bool down : { false, true })
        {
            quarzel::glass::drawGlassChip (g, area, 100.0f, true, down);
            quarzel::glass::drawWetPill (g, area, juce::Colours::orange, juce::Colours::yellow, 8.0f, down);
        }

    // A chip at rest is drawn; nothing spills outside its shadow.
    juce::Image chip (juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics cg (chip);
        quarzel::glass::drawGlassChip (cg, { 10, 10, 80, 20 }, 10.0f, false, false);
    }
    // The centre (50, 20) is fully covered, while row 2 lies 8 pixels above the chip's top edge at
    // y = 10 and must stay clear, which bounds how far the shadow spreads.
    EXPECT_EQ (chip.getPixelAt (50, 20).getAlpha(), 255);
    EXPECT_EQ (chip.getPixelAt (50, 2).getAlpha(), 0);
}

TEST (GlassMenus, APanelOfTheGlassPaletteWithDimHeadersAndARoundedHighlight)
{
    GlassLookAndFeel lf;
    const juce::PopupMenu::Options options;
    // Packed ARGB values make the comparison exact on every channel, alpha included.
    const auto argb = [] (juce::Colour c) { return c.getARGB(); };

    // The panel: a smooth gradient from top to bottom (no stripes), framed by the line colour.
    juce::Image panel (juce::Image::ARGB, 120, 90, true);
    {
        juce::Graphics g (panel);
        lf.drawPopupMenuBackgroundWithOptions (g, 120, 90, options);
    }
    // The left and right columns and the bottom row are exactly the line colour; the top row is
    // not checked.
    EXPECT_EQ (argb (panel.getPixelAt (0, 45)), argb (quarzel::glass::line));
    EXPECT_EQ (argb (panel.getPixelAt (119, 45)), argb (quarzel::glass::line));
    EXPECT_EQ (argb (panel.getPixelAt (60, 89)), argb (quarzel::glass::line));
    // Green in the middle column is the gradient probe for rows 4 to 85: each row may darken by at
    // most one step and never brighten, which rules out banding. The rows near the frame are left
    // out.
    for (int y = 4; y < 86; ++y)
    {
        const auto above = panel.getPixelAt (60, y - 1), here = panel.getPixelAt (60, y);
        EXPECT_LE (std::abs ((int) here.getGreen() - (int) above.getGreen()), 1) << "row " << y;
        EXPECT_GE (above.getGreen(), here.getGreen()) << "darkening downwards at row " << y;
    }
    // The stock menu background id holds the gradient's bottom colour.
    EXPECT_EQ (lf.findColour (juce::PopupMenu::backgroundColourId), GlassLookAndFeel::menuBottom());

    // A header in the dim text, not white: no pixel brighter than it.
    juce::Image header (juce::Image::ARGB, 160, 25, true);
    {
        juce::Graphics g (header);
        g.fillAll (GlassLookAndFeel::menuTop());
        lf.drawPopupMenuSectionHeaderWithOptions (g, { 0, 0, 160, 25 }, "Female Vocal", options);
    }
    float brightest = 0.0f;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 160; ++x)
            brightest = juce::jmax (brightest, header.getPixelAt (x, y).getPerceivedBrightness());
    // The brightest pixel must rise clearly above the background, so text was drawn, yet stay
    // within 0.01 of the dim text colour, so nothing brighter than textDim is used.
    EXPECT_GT (brightest, GlassLookAndFeel::menuTop().getPerceivedBrightness() + 0.2f) << "the header is drawn";
    EXPECT_LE (brightest, quarzel::glass::textDim.getPerceivedBrightness() + 0.01f);

    // The highlighted item: a pill of the highlight colour with round ends.
    juce::Image item (juce::Image::ARGB, 160, 22, true);
    {
        juce::Graphics g (item);
        // The arguments are: not a separator, active, highlighted, not ticked, no submenu, no
        // shortcut text, no icon and no text colour.
        lf.drawPopupMenuItem (g, { 0, 0, 160, 22 }, false, true, true, false, false, "Airy Ballad", {}, nullptr, nullptr);
    }
    const auto highlight = lf.findColour (juce::PopupMenu::highlightedBackgroundColourId);
    // (8, 11) is on the item's vertical centre near its left end; alpha must match the highlight
    // exactly and each colour channel within 2.
    const auto inPill = item.getPixelAt (8, 11);
    EXPECT_EQ (inPill.getAlpha(), highlight.getAlpha());
    EXPECT_NEAR (inPill.getRed(), highlight.getRed(), 2);
    EXPECT_NEAR (inPill.getGreen(), highlight.getGreen(), 2);
    EXPECT_NEAR (inPill.getBlue(), highlight.getBlue(), 2);
    EXPECT_EQ (item.getPixelAt (1, 1).getAlpha(), 0) << "the corner is rounded off";
}

TEST (GlassLookAndFeel, TheResizeCornerIsAGripInThePalette)
{
    GlassLookAndFeel lf;
    // A non-default accent makes the dragged case check the current accent rather than a built-in
    // one.
    lf.setAccentColours (juce::Colour (0xFF7ED4E6), juce::Colour (0xFFB0E8F2));

    struct Case
    {
        bool over, dragging;
        juce::Colour colour;
        const char* why;
    };
    const Case cases[] = {
        { false, false, quarzel::glass::textFaint, "at rest: faint" },
        { true, false, quarzel::glass::textDim, "under the pointer: dim" },
        { true, true, lf.getAccent(), "dragged: the accent" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        juce::Image corner (juce::Image::ARGB, 18, 18, true);
        {
            juce::Graphics g (corner);
            lf.drawCornerResizer (g, 18, 18, c.over, c.dragging);
        }

        // Every pixel drawn is the one colour (at some coverage), and the
        // grip keeps to the lower right triangle, clear of the top-left half.
        int drawn = 0;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 18; ++x)
            {
                const auto p = corner.getPixelAt (x, y);
                if (p.getAlpha() == 0)
                    continue;
                ++drawn;
                // withAlpha(1) removes the coverage, so only the colour's brightness is compared,
                // allowing a difference of up to 0.03.
                EXPECT_LE (std::abs (p.withAlpha (1.0f).getPerceivedBrightness() - c.colour.getPerceivedBrightness()), 0.03f)
                    << x << ", " << y;
                // x + y ≥ 17 is the anti-diagonal of the 18 × 18 corner, so every drawn pixel must
                // lie on it or below it.
                EXPECT_GE (x + y, 17) << x << ", " << y;
            }
        // More than six pixels means each state draws a visible grip, not a stray dot.
        EXPECT_GT (drawn, 6);
    }
}

TEST (Painting, EveryControlPaintsAtEverySize)
{
    GlassLookAndFeel lf;
    TestProcessor processor;
    auto& amount = processor.add<juce::AudioParameterFloat> (juce::ParameterID { "amount", 1 }, "Amount",
                                                             juce::NormalisableRange<float> (0.0f, 100.0f, 0.01f), 100.0f);
    auto& mode = processor.add<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                            juce::StringArray { "Relative", "Absolute" }, 0);

    quarzel::ui::FeelSlider knob;
    knob.setLookAndFeel (&lf);
    // The attachment binds the knob to amount, so it paints the parameter's range and its current
    // value of 100.
    juce::SliderParameterAttachment knobAttachment (amount, knob, nullptr);

    quarzel::ui::ParameterValueEntry entry (amount, "Amount", "Amount", nullptr);
    // This second entry is left open with text that cannot be parsed, so it paints in its error
    // state; the false commit confirms the error is showing.
    quarzel::ui::ParameterValueEntry errorEntry (amount, "Amount", "Amount", nullptr);
    errorEntry.setShowCaption (false);
    errorEntry.setBounds (0, 0, 100, 30);
    errorEntry.beginEdit();
    errorEntry.getEditor().setText ("lots", true);
    EXPECT_FALSE (errorEntry.commitEdit());

    quarzel::glass::SegmentSelector selector (mode, { "RELATIVE", "ABSOLUTE" }, "THRESHOLD");

    juce::TextButton button ("BUTTON");
    button.setLookAndFeel (&lf);
    juce::TextButton toggled ("ON");
    toggled.setLookAndFeel (&lf);
    toggled.setToggleState (true, juce::dontSendNotification);

    juce::ComboBox combo;
    combo.setLookAndFeel (&lf);
    combo.addItem ("One", 1);
    combo.setSelectedId (1);

    juce::Slider linear (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    linear.setLookAndFeel (&lf);
    juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    vertical.setLookAndFeel (&lf);

    quarzel::ui::ShortcutSet set;
    set.section = "General";
    set.add (juce::KeyPress ('?'), "Show this sheet", [] {});
    set.add ({}, "SHIFT + drag", "Fine adjust", nullptr);
    juce::Component sheetParent;
    sheetParent.setSize (400, 300);
    std::unique_ptr<quarzel::ui::ShortcutSheet> sheet;
    // The sheet is painted through sheetParent, which show is given as its parent; sheet owns it
    // until the end of the test.
    quarzel::ui::ShortcutSheet::show (sheetParent, sheet, set);

    const std::pair<const char*, juce::Component*> controls[] = {
        { "knob", &knob },
        { "value entry", &entry },
        { "value entry with an error", &errorEntry },
        { "selector", &selector },
        { "button", &button },
        { "toggled button", &toggled },
        { "combo box", &combo },
        { "linear slider", &linear },
        { "vertical slider", &vertical },
        { "shortcut sheet", &sheetParent },
    };

    // The count covers every pixel with any coverage by scanning the whole image, so it runs only
    // at 120 × 90.
    auto visiblePixels = [] (const juce::Image& image) {
        int visible = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                visible += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return visible;
    };

    // Each control is painted at every size from 0 × 0 to 2400 × 1800 at scales 1 and 2, except
    // where width × scale exceeds 3000, which drops 2400 at scale 2.
    for (const auto& [name, control] : controls)
        for (const auto& size : paintSizes)
            for (const float scale : { 1.0f, 2.0f })
                if (size.x * scale <= 3000.0f)
                {
                    const auto image = paintComponent (*control, size.x, size.y, scale);
                    // At a usable size every control draws something, and at twice the
                    // pixel density it covers about four times the pixels.
                    if (size == juce::Point<int> (120, 90))
                    {
                        // The scale-1 image is painted again here instead of being reused, so its
                        // count is also available on the scale-2 pass.
                        const int atOne = visiblePixels (paintComponent (*control, size.x, size.y, 1.0f));
                        EXPECT_GT (atOne, 0) << name << " painted nothing";
                        if (scale == 2.0f)
                        {
                            // Doubling the density doubles both sides, so the covered area should
                            // grow about four times; the band from 3 to 5 leaves room for edges
                            // and anti-aliasing.
                            EXPECT_GT (visiblePixels (image), 3 * atOne) << name;
                            EXPECT_LT (visiblePixels (image), 5 * atOne) << name;
                        }
                    }
                }

    // Disabled and inside a disabled parent.
    juce::Component parent;
    // Inside a disabled parent, the knob paints from the inherited disabled state; it is removed
    // again afterwards so it is no longer parent's child.
    parent.addAndMakeVisible (knob);
    parent.setEnabled (false);
    paintComponent (knob, 80, 80);
    parent.removeChildComponent (&knob);

    // Every control that was given lf is detached from it before the locals go out of scope.
    for (auto* control : { (juce::Component*) &knob, (juce::Component*) &button, (juce::Component*) &toggled,
                           (juce::Component*) &combo, (juce::Component*) &linear, (juce::Component*) &vertical })
        control->setLookAndFeel (nullptr);
}
