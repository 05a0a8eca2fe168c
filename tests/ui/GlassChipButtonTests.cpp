#include "ui/GlassChipButton.h"

#include "toolkit/Palette.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

using sorvane::ui::GlassChipButton;

namespace
{
juce::Image paint (GlassChipButton& chip, int width, int height)
{
    chip.setSize (width, height);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    chip.paintEntireComponent (g, true);
    return image;
}

/** Whether any pixel of the image is close to the colour. */
bool containsColour (const juce::Image& image, juce::Colour colour, int tolerance)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getAlpha() > 200 && std::abs ((int) p.getRed() - (int) colour.getRed()) <= tolerance
                && std::abs ((int) p.getGreen() - (int) colour.getGreen()) <= tolerance
                && std::abs ((int) p.getBlue() - (int) colour.getBlue()) <= tolerance)
                return true;
        }
    return false;
}
} // namespace

TEST (GlassChipButton, ALitChipIsThePlugInsDimmedLightWithItsTooltip)
{
    const auto tooltip = juce::String::fromUTF8 ("LEARN \xe2\x80\x94 sets the band from the last seconds");
    GlassChipButton chip ("LEARN", tooltip);
    EXPECT_EQ (chip.getTooltip(), tooltip);
    EXPECT_FALSE (chip.lit) << "a new chip is dark";

    // The pill is the product palette's dimmed light, not the toolkit's own accent.
    chip.lit = true;
    const auto lit = paint (chip, 90, 24);
    EXPECT_TRUE (containsColour (lit, sorvane::theme::lightDim, 12));
    EXPECT_FALSE (containsColour (lit, quarzel::colours::accent, 60));
}

TEST (GlassChipButton, SetTextUpdatesTitleAndButtonText)
{
    GlassChipButton chip ("Default", "PRESETS");
    chip.setBounds (0, 0, 80, 22);

    chip.setText ("Vocal Air");
    EXPECT_EQ (chip.getButtonText(), "Vocal Air");
    EXPECT_EQ (chip.getLabel(), "Vocal Air");
    EXPECT_EQ (chip.getTitle(), "Vocal Air");

    chip.setTitle ("something else");
    chip.setText ("Vocal Air");
    EXPECT_EQ (chip.getTitle(), "Vocal Air") << "the same text still refreshes the title";
    EXPECT_EQ (chip.getButtonText(), "Vocal Air");
}

TEST (GlassChipButton, LitAndPressedUseDarkTextOnThePill)
{
    GlassChipButton chip ("BYPASS", "Bypass");

    const auto plain = paint (chip, 90, 24);
    EXPECT_FALSE (containsColour (plain, quarzel::glass::textOnLight, 4)) << "a resting chip has light text";

    chip.lit = true;
    const auto lit = paint (chip, 90, 24);
    EXPECT_TRUE (containsColour (lit, quarzel::glass::textOnLight, 4));

    chip.lit = false;
    chip.setState (juce::Button::buttonDown);
    const auto pressed = paint (chip, 90, 24);
    EXPECT_TRUE (containsColour (pressed, quarzel::glass::textOnLight, 4));

    // Lit and pressed differ only in the pill's sheen: the lower half of the face matches.
    int differingBelowMiddle = 0;
    for (int y = 14; y < 20; ++y)
        for (int x = 20; x < 70; ++x)
            differingBelowMiddle += lit.getPixelAt (x, y) != pressed.getPixelAt (x, y) ? 1 : 0;
    EXPECT_LT (differingBelowMiddle, 30);
}

TEST (GlassChipButton, EveryStateDrawsItsFaceAndTextAtAnySize)
{
    GlassChipButton chip (juce::String::fromUTF8 ("A\xe2\x86\x92"
                                                  "B"),
                          "Copy");

    const auto transparentEverywhere = [] (const juce::Image& image) {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    };

    for (const auto& size : { juce::Point<int> (0, 0), { 0, 20 }, { 1, 1 }, { 5, 2 }, { 40, 22 }, { 2000, 400 } })
    {
        for (const bool lit : { false, true })
        {
            chip.lit = lit;
            for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
            {
                chip.setState (state);
                const auto image = paint (chip, size.x, size.y);
                const auto what = juce::String (size.x) + " x " + juce::String (size.y) + (lit ? " lit" : "")
                                  + " state " + juce::String ((int) state);

                // Without a pixel of area (width or height less one) nothing is drawn.
                if (size.x <= 1 || size.y <= 1)
                {
                    EXPECT_TRUE (transparentEverywhere (image)) << what;
                    continue;
                }

                // Too small to read: a face, and no more is promised.
                if (size.y < 20)
                {
                    EXPECT_FALSE (transparentEverywhere (image)) << what;
                    continue;
                }

                // A pill: its face fills the middle of the left end, and the
                // rounded corner leaves the chip's corner clear.
                const int h = size.y;
                EXPECT_GT (image.getPixelAt (h / 2, h / 2).getAlpha(), 200) << what;
                EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 40) << what;

                // The label in the state's colour. Its anti-aliased edges blend
                // towards the face, so only colours no blend can reach must be
                // absent: a resting chip never shows the hover colour, light
                // text never the dark one, dark text on the pill no light one.
                const auto darkText = lit || state == juce::Button::buttonDown;
                const auto hovered = state == juce::Button::buttonOver;
                const auto expected = darkText ? quarzel::glass::textOnLight : hovered ? quarzel::glass::textMid
                                                                                       : quarzel::glass::textDim;
                EXPECT_TRUE (containsColour (image, expected, 4)) << what << ": text " << expected.toString();

                std::vector<juce::Colour> absent;
                if (darkText)
                    absent = { quarzel::glass::textMid, quarzel::glass::textDim };
                else if (hovered)
                    absent = { quarzel::glass::textOnLight };
                else
                    absent = { quarzel::glass::textMid, quarzel::glass::textOnLight };

                for (const auto colour : absent)
                    EXPECT_FALSE (containsColour (image, colour, 4)) << what << ": no " << colour.toString();
            }
        }
    }
}
