#include "ui/EditorLayout.h"

#include "ui/GlassChipButton.h"
#include "ui/ListenChips.h"

#include <gtest/gtest.h>

using sorvane::ui::EditorBackdrop;
using sorvane::ui::EditorLayout;
using sorvane::ui::FrameThrottle;

namespace
{
using R = juce::Rectangle<int>;

/** Where everything goes at one window size (worked out by hand from the design). */
struct LayoutCase
{
    int width, height;
    float scale;
    R presets, slotA, slotB, slotCopy;
    R analyser, strip;
    R learn, options;
    R amount, range, style, speed, listen, output;
    R drawer, card;
};

const LayoutCase layoutCases[] = {
    // The minimum size: scale 1, the analyser gets what the fixed bands leave (284).
    // clang-format off
    { 880, 540, 1.0f,
      { 320, 11, 240, 22 }, { 754, 12, 30, 20 }, { 788, 12, 30, 20 }, { 822, 12, 44, 20 },
      { 0, 44, 880, 284 }, { 0, 328, 880, 68 },
      { 776, 400, 86, 24 }, { 776, 496, 86, 24 },
      { 18, 406, 126, 108 }, { 148, 406, 116, 108 }, { 272, 420, 148, 80 }, { 428, 406, 116, 108 },
      { 550, 416, 86, 88 }, { 642, 406, 116, 108 },
      { 364, 144, 500, 172 }, { 16, 112, 330, 200 } },
    // The design size.
    { 1100, 680, 1.0f,
      { 430, 11, 240, 22 }, { 974, 12, 30, 20 }, { 1008, 12, 30, 20 }, { 1042, 12, 44, 20 },
      { 0, 44, 1100, 424 }, { 0, 468, 1100, 68 },
      { 996, 540, 86, 24 }, { 996, 636, 86, 24 },
      { 18, 546, 150, 108 }, { 172, 546, 168, 108 }, { 348, 560, 187, 80 }, { 543, 546, 168, 108 },
      { 717, 556, 86, 88 }, { 809, 546, 169, 108 },
      { 584, 284, 500, 172 }, { 16, 252, 330, 200 } },
    // From 1485 px wide the scale stays at 1.35.
    { 1485, 918, 1.35f,
      { 580, 15, 324, 30 }, { 1317, 16, 41, 27 }, { 1362, 16, 41, 27 }, { 1407, 16, 59, 27 },
      { 0, 59, 1485, 572 }, { 0, 631, 1485, 92 },
      { 1345, 729, 116, 32 }, { 1345, 858, 116, 32 },
      { 24, 737, 203, 145 }, { 231, 737, 230, 145 }, { 469, 756, 256, 107 }, { 733, 737, 230, 145 },
      { 969, 750, 116, 118 }, { 1091, 737, 231, 145 },
      { 794, 387, 675, 232 }, { 16, 415, 446, 200 } },
    { 1760, 1088, 1.35f,
      { 718, 15, 324, 30 }, { 1592, 16, 41, 27 }, { 1637, 16, 41, 27 }, { 1682, 16, 59, 27 },
      { 0, 59, 1760, 742 }, { 0, 801, 1760, 92 },
      { 1620, 899, 116, 32 }, { 1620, 1028, 116, 32 },
      { 24, 907, 203, 145 }, { 231, 907, 300, 145 }, { 539, 926, 322, 107 }, { 869, 907, 300, 145 },
      { 1175, 920, 116, 118 }, { 1297, 907, 300, 145 },
      { 1069, 557, 675, 232 }, { 16, 585, 446, 200 } },
    // Odd sizes: a fractional scale rounds every length on its own.
    { 1237, 777, 1237.0f / 1100.0f,
      { 483, 12, 270, 25 }, { 1096, 13, 34, 22 }, { 1134, 13, 34, 22 }, { 1172, 13, 49, 22 },
      { 0, 49, 1237, 490 }, { 0, 539, 1237, 76 },
      { 1120, 619, 97, 27 }, { 1120, 727, 97, 27 },
      { 20, 626, 169, 122 }, { 193, 626, 190, 122 }, { 391, 642, 212, 90 }, { 611, 626, 190, 122 },
      { 807, 637, 97, 99 }, { 910, 626, 190, 122 },
      { 659, 334, 562, 193 }, { 16, 323, 371, 200 } },
    // One pixel short of the cap, and short: the analyser shrinks, nothing else does.
    { 1484, 600, 1484.0f / 1100.0f,
      { 580, 15, 324, 30 }, { 1318, 16, 40, 27 }, { 1362, 16, 40, 27 }, { 1406, 16, 59, 27 },
      { 0, 59, 1484, 254 }, { 0, 313, 1484, 92 },
      { 1344, 411, 116, 32 }, { 1344, 540, 116, 32 },
      { 24, 418, 202, 147 }, { 230, 418, 230, 147 }, { 468, 437, 256, 109 }, { 732, 418, 230, 147 },
      { 968, 432, 116, 118 }, { 1090, 418, 231, 147 },
      { 793, 69, 675, 232 }, { 16, 97, 445, 200 } },
    // Short and wide: the analyser is lower than the scaled drawer and the
    // card, so both shrink to stay on it (the drawer keeps its proportions).
    { 1485, 540, 1.35f,
      { 580, 15, 324, 30 }, { 1317, 16, 41, 27 }, { 1362, 16, 41, 27 }, { 1407, 16, 59, 27 },
      { 0, 59, 1485, 194 }, { 0, 253, 1485, 92 },
      { 1345, 351, 116, 32 }, { 1345, 480, 116, 32 },
      { 24, 359, 203, 145 }, { 231, 359, 230, 145 }, { 469, 378, 256, 107 }, { 733, 359, 230, 145 },
      { 969, 372, 116, 118 }, { 1091, 359, 231, 145 },
      { 963, 67, 506, 174 }, { 16, 67, 446, 170 } },
    // Wider than 1100 but tall: all extra height goes to the analyser.
    { 1000, 999, 1.0f,
      { 380, 11, 240, 22 }, { 874, 12, 30, 20 }, { 908, 12, 30, 20 }, { 942, 12, 44, 20 },
      { 0, 44, 1000, 743 }, { 0, 787, 1000, 68 },
      { 896, 859, 86, 24 }, { 896, 955, 86, 24 },
      { 18, 865, 147, 108 }, { 169, 865, 143, 108 }, { 320, 879, 164, 80 }, { 492, 865, 143, 108 },
      { 641, 875, 86, 88 }, { 733, 865, 145, 108 },
      { 484, 603, 500, 172 }, { 16, 571, 330, 200 } },
};

std::vector<std::pair<const char*, R>> controlsOf (const EditorLayout& l)
{
    return { { "presets", l.presets }, { "A", l.slotA }, { "B", l.slotB }, { "A->B", l.slotCopy },
             { "analyser", l.analyser }, { "strip", l.strip },
             { "LEARN", l.learn }, { "DRAWER", l.drawerChip }, { "BYPASS", l.bypass }, { "OPTIONS", l.options },
             { "AMOUNT", l.amount }, { "RANGE", l.range }, { "style", l.style }, { "SPEED", l.speed },
             { "listen", l.listen }, { "OUTPUT", l.output }, { "drawer", l.drawer }, { "card", l.card } };
    // clang-format on
}
} // namespace

TEST (EditorLayout, WindowSizesTable)
{
    for (const auto& c : layoutCases)
    {
        SCOPED_TRACE (std::to_string (c.width) + " x " + std::to_string (c.height));
        const auto l = EditorLayout::compute (c.width, c.height);

        EXPECT_FLOAT_EQ (l.scale, c.scale);
        EXPECT_EQ (l.presets, c.presets);
        EXPECT_EQ (l.slotA, c.slotA);
        EXPECT_EQ (l.slotB, c.slotB);
        EXPECT_EQ (l.slotCopy, c.slotCopy);
        EXPECT_EQ (l.analyser, c.analyser);
        EXPECT_EQ (l.strip, c.strip);
        EXPECT_EQ (l.barTop, c.strip.getBottom());
        EXPECT_EQ (l.learn, c.learn);
        EXPECT_EQ (l.options, c.options);
        EXPECT_EQ (l.amount, c.amount);
        EXPECT_EQ (l.range, c.range);
        EXPECT_EQ (l.style, c.style);
        EXPECT_EQ (l.speed, c.speed);
        EXPECT_EQ (l.listen, c.listen);
        EXPECT_EQ (l.output, c.output);
        EXPECT_EQ (l.drawer, c.drawer);
        EXPECT_EQ (l.card, c.card);

        // The chip column: four chips, evenly spaced, between LEARN and OPTIONS.
        EXPECT_EQ (l.drawerChip.getY() - l.learn.getBottom(), l.bypass.getY() - l.drawerChip.getBottom());
        EXPECT_EQ (l.bypass.getY() - l.drawerChip.getBottom(), l.options.getY() - l.bypass.getBottom());
    }
}

TEST (EditorLayout, TheListenChipsAreShapedAndSpacedLikeTheCommandChipsAtEveryScale)
{
    // The smallest window, the design size (scale 1), a fractional scale and the cap (1.35).
    for (const auto& [w, h] : { std::pair { 880, 540 }, { 1100, 680 }, { 1237, 777 }, { 1485, 918 } })
    {
        SCOPED_TRACE (std::to_string (w) + " x " + std::to_string (h));
        const auto l = EditorLayout::compute (w, h);
        const auto listen = sorvane::ui::ListenChips::chipAreasFor (l.listen.getWidth(), l.listen.getHeight(), l.scale);
        const int commandGap = l.drawerChip.getY() - l.learn.getBottom();

        for (size_t i = 0; i < listen.size(); ++i)
        {
            EXPECT_EQ (listen[i].getWidth(), l.learn.getWidth()) << i;
            EXPECT_EQ (listen[i].getHeight(), l.learn.getHeight()) << i;
            if (i > 0)
            {
                EXPECT_EQ (listen[i].getY() - listen[i - 1].getBottom(), commandGap) << i;
            }
        }
        EXPECT_TRUE (l.listen.withZeroOrigin().contains (listen.back()));

        // Every label keeps half its chip's height clear at each end, clear of
        // the pill's round ends: the command chips' labels and the listen chips'.
        const std::pair<R, const char*> labels[] = {
            { l.learn, "LEARN" },
            { l.drawerChip, "DRAWER" },
            { l.bypass, "BYPASS" },
            { l.options, "OPTIONS" },
            { listen[0], "BAND" },
            { listen[1], "VOICE" },
            { listen[2], "REMOVED" },
        };
        for (const auto& [chip, label] : labels)
        {
            const auto face = sorvane::ui::GlassChipButton::faceArea (chip.toFloat());
            const float text = sorvane::ui::GlassChipButton::labelFont().getStringWidthFloat (label);
            EXPECT_GE ((face.getWidth() - text) / 2.0f, face.getHeight() / 2.0f) << label;
        }
    }
}

TEST (EditorLayout, ScaleIsOneUpTo1100AndCappedFrom1485)
{
    const std::pair<int, float> cases[] = {
        { 100, 1.0f },
        { 880, 1.0f },
        { 1099, 1.0f },
        { 1100, 1.0f },
        { 1210, 1.1f },
        { 1484, 1484.0f / 1100.0f },
        { 1485, 1.35f },
        { 1760, 1.35f },
        { 4000, 1.35f },
    };
    for (const auto& [width, scale] : cases)
        EXPECT_FLOAT_EQ (EditorLayout::scaleFor (width), scale) << width;
}

TEST (EditorLayout, EverySizeInTheLimitsKeepsControlsInsideTheWindowAndApart)
{
    for (int w = EditorLayout::minWidth; w <= EditorLayout::maxWidth; w += 11)
    {
        for (int h = EditorLayout::minHeight; h <= EditorLayout::maxHeight; h += 37)
        {
            SCOPED_TRACE (std::to_string (w) + " x " + std::to_string (h));
            const auto l = EditorLayout::compute (w, h);
            const R window (0, 0, w, h);

            for (const auto& [name, bounds] : controlsOf (l))
            {
                EXPECT_FALSE (bounds.isEmpty()) << name;
                EXPECT_TRUE (window.contains (bounds)) << name << " " << bounds.toString();
            }

            // Header chips inside the header and clear of each other.
            const R header (0, 0, w, l.headerBottom);
            for (const auto& chip : { l.presets, l.slotA, l.slotB, l.slotCopy })
                EXPECT_TRUE (header.contains (chip)) << chip.toString();
            EXPECT_LT (l.presets.getRight(), l.slotA.getX());
            EXPECT_LT (l.slotA.getRight(), l.slotB.getX());
            EXPECT_LT (l.slotB.getRight(), l.slotCopy.getX());

            // Analyser, strip and bar stacked without gaps; the bottom margin stays empty.
            EXPECT_EQ (l.analyser.getY(), l.headerBottom);
            EXPECT_EQ (l.strip.getY(), l.analyser.getBottom());
            EXPECT_EQ (l.barTop, l.strip.getBottom());
            EXPECT_EQ (h - l.barTop, EditorLayout::scaled (128.0f, l.scale) + EditorLayout::scaled (16.0f, l.scale))
                << "bar and margin; the painted control band starts where the bar does";

            // The knob row left to right, clear of each other and of the chip column.
            const R row[] { l.amount, l.range, l.style, l.speed, l.listen, l.output };
            for (size_t i = 1; i < std::size (row); ++i)
                EXPECT_LE (row[i - 1].getRight(), row[i].getX()) << i;
            EXPECT_LT (l.output.getRight(), l.learn.getX());

            // The floating panels lie on the analyser and clear of each other.
            EXPECT_TRUE (l.analyser.contains (l.drawer));
            EXPECT_TRUE (l.analyser.contains (l.card));
            EXPECT_FALSE (l.drawer.intersects (l.card));
        }
    }
}

TEST (EditorLayout, TinyWindowsNeverGetNegativeSizes)
{
    for (const auto& [w, h] : { std::pair { 0, 0 }, { 40, 30 }, { 300, 100 }, { 2000, 20 } })
    {
        const auto l = EditorLayout::compute (w, h);
        for (const auto& [name, bounds] : controlsOf (l))
        {
            EXPECT_GE (bounds.getWidth(), 0) << name << " at " << w << " x " << h;
            EXPECT_GE (bounds.getHeight(), 0) << name << " at " << w << " x " << h;
        }
    }

    // Below the limits the analyser is what gives way first.
    EXPECT_EQ (EditorLayout::compute (300, 100).analyser, R (0, 44, 300, 0));
}

TEST (EditorBackdrop, BandsLogoTitleAndMakerLine)
{
    const auto at1 = EditorBackdrop::compute (1100, 680);
    EXPECT_EQ (at1.headerBand, R (0, 0, 1100, 44));
    EXPECT_EQ (at1.controlBand, R (0, 536, 1100, 128));
    EXPECT_EQ (at1.logoBox, R (14, 10, 40, 24));
    EXPECT_FLOAT_EQ (at1.logoMaxWidth, 40.0f);
    EXPECT_EQ (at1.titleBox, R (64, 10, 1022, 24));
    EXPECT_EQ (at1.makerBox, R (14, 665, 1054, 12)) << "ends 14 pixels before the 18-pixel resize corner";

    const auto capped = EditorBackdrop::compute (1760, 1088);
    EXPECT_EQ (capped.headerBand, R (0, 0, 1760, 59));
    EXPECT_EQ (capped.controlBand, R (0, 1088 - 173 - 22, 1760, 173));
    EXPECT_EQ (capped.logoBox, R (19, 14, 54, 31));
    EXPECT_FLOAT_EQ (capped.logoMaxWidth, 54.0f);
    EXPECT_EQ (capped.titleBox, R (19 + 68, 14, 1760 - 38 - 68, 31));
    EXPECT_EQ (capped.makerBox, R (14, 1073, 1714, 12)) << "the maker line does not scale";

    // The maker line's box shrinks to nothing at the top edge.
    EXPECT_EQ (EditorBackdrop::compute (100, 3).makerBox.getHeight(), 0);
    EXPECT_EQ (EditorBackdrop::compute (100, 8).makerBox, R (14, 0, 54, 5));
}

TEST (FrameThrottle, AtMostOneFramePer12Point5Milliseconds)
{
    struct Step
    {
        double seconds;
        bool accepted;
    };
    const Step steps[] = {
        { 0.0, true },    // the first frame always runs
        { 0.005, false }, // 5 ms later
        { 0.0124, false },
        { 0.0125, true }, // exactly the interval
        { 0.02, false },
        { 0.03, true }, // 17.5 ms after the last accepted frame
        { 0.045, true },
        { 0.0, false }, // a clock that went back waits for the interval again
    };

    FrameThrottle throttle;
    for (const auto& step : steps)
        EXPECT_EQ (throttle.accept (step.seconds), step.accepted) << step.seconds;
}
