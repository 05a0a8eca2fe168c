/*
 * Computes the window's pixel rectangles for one window size. EditorLayout::compute multiplies
 * design lengths by scaleFor(width), then stacks the header, analyser, strip, control bar and
 * bottom margin from top to bottom. It then lays out the bar's chip column and knob row, and
 * floats the drawer and card over the analyser. EditorBackdrop::compute uses the same scale for
 * the painted bands and text boxes. Every rectangle passes through box, which clamps width and
 * height at zero, so a tiny window gives empty rectangles.
 */
#include "ui/EditorLayout.h"

#include <cmath>

namespace sorvane::ui
{
namespace
{
    int atLeastZero (int v) noexcept { return juce::jmax (0, v); }

    /** Nearest integer, halves away from zero (40.5 px is 41 px). */
    int nearest (double v) noexcept { return (int) std::floor (v + 0.5); }

    juce::Rectangle<int> box (int x, int y, int w, int h) noexcept
    {
        return { x, y, atLeastZero (w), atLeastZero (h) };
    }
} // namespace

// Widths below the design width still get scale 1, so nothing shrinks. For example, 1320 px gives
// 1.2, 880 px gives 1, and 1760 px would give 1.6 but is capped at maxScale.
float EditorLayout::scaleFor (int width) noexcept
{
    const auto ratio = (float) width / (float) designWidth;
    return ratio < 1.0f ? 1.0f : juce::jmin (ratio, maxScale);
}

int EditorLayout::scaled (float designLength, float s) noexcept
{
    // Done in double, then rounded with halves going up. For example, 44 at s = 1.2 is 52.8, which
    // becomes 53.
    return nearest ((double) designLength * (double) s);
}

EditorLayout EditorLayout::compute (int width, int height)
{
    EditorLayout l;
    const int W = width, H = height;
    const float s = l.scale = scaleFor (W);
    const auto R = [s] (float v) { return scaled (v, s); };

    // Header: PRESETS centred, the slot chips right-aligned (A, B, A->B).
    const int hh = juce::jmin (H, R ((float) headerHeight));
    const int p = R (14.0f), q = R (11.0f);
    const int iw = W - 2 * p, ih = hh - 2 * q;
    l.headerBottom = hh;

    // At W = 1100: p = 14 and iw = 1072, so x = 14 + (1072 - 240) / 2 = 430.
    l.presets = box (p + (iw - R (240.0f)) / 2, q + (ih - R (22.0f)) / 2, R (240.0f), R (22.0f));

    {
        int right = p + iw;
        int avail = iw;
        const int chipHeight = R (20.0f);
        const int y = q + (ih - chipHeight) / 2;

        // Takes chips from the right edge leftwards. When avail runs short, the slot is narrower
        // than the chip and the chip overhangs its slot evenly on both sides. The 4 px gap after a
        // chip is not scaled.
        const auto place = [&] (int chipWidth, bool gapAfter) {
            const int slot = juce::jmin (avail, chipWidth);
            const auto bounds = box (right - slot + (slot - chipWidth) / 2, y, chipWidth, chipHeight);
            right -= slot;
            avail -= slot;

            if (gapAfter)
            {
                const int gap = juce::jmin (avail, 4);
                right -= gap;
                avail -= gap;
            }

            return bounds;
        };

        // Placed from the right, so the chips read A, B, A->B from left to right.
        l.slotCopy = place (R (44.0f), true);
        l.slotB = place (R (30.0f), true);
        l.slotA = place (R (30.0f), false);
    }

    // Body: analyser, strip, control bar and an empty bottom margin.
    const int r = H - hh;
    const int g = juce::jmin (r, R ((float) bottomMargin));
    const int bh = juce::jmin (r - g, R ((float) barHeight));
    const int sh = juce::jmin (r - g - bh, R ((float) stripHeight));
    const int ah = r - g - bh - sh;

    l.analyser = box (0, hh, W, ah);
    l.strip = box (0, hh + ah, W, sh);
    const int yb = l.barTop = hh + ah + sh;

    // Control bar: the chip column on the right, the knob row to its left.
    const int m = R (18.0f);
    const int bw = atLeastZero (W - 2 * m);
    const int cw = juce::jmin (bw, R ((float) chipWidth));
    const int chipH = R ((float) chipHeight), gap = R ((float) chipGap);
    {
        const int x = m + bw - cw;
        // Centred in the designed bar height, not the clamped bh. At s = 1 the column is 3*8 +
        // 4*24 = 120, so y starts 4 px below the bar top.
        int y = yb + (R ((float) barHeight) - (3 * gap + 4 * chipH)) / 2;

        for (auto* chip : { &l.learn, &l.drawerChip, &l.bypass, &l.options })
        {
            *chip = box (x, y, cw, chipH);
            y += chipH + gap;
        }
    }

    // The knob row is the bar width less the chip column, less a 14 px gap before the column.
    int rest = bw - cw;
    rest -= juce::jmin (rest, R (14.0f));
    const int ky = yb + R (10.0f);
    const int kh = atLeastZero (bh - 2 * R (10.0f));
    int x = m;

    // At W = 1100, rest = 964, so a = min(163.88, 150) = 150, leaving 814.
    const int a = juce::jmin (rest, nearest (juce::jmin (0.17 * rest, 150.0 * s)));
    l.amount = box (m, ky, a, kh);
    x += a;
    rest -= a;

    // At rest = 814: sw = max(195.36, 156) = 195, lw = 90, and t = (814 - 195 - 90) / 3 = 176.
    // Range and speed get 176, and output gets the 177 left over.
    const int sw = nearest (juce::jmax (0.24 * rest, 156.0 * s));
    const int lw = R ((float) chipWidth) + 4;
    const int t = (rest - sw - lw) / 3;

    // Each slot is clamped to the remaining width, so on narrow windows the later slots shrink to
    // zero instead of running past the chip column.
    const auto takeSlot = [&] (int wanted) {
        const int slot = juce::jmin (rest, wanted);
        const int slotX = x;
        x += slot;
        rest -= slot;
        return std::make_pair (slotX, slot);
    };

    {
        const auto [sx, slot] = takeSlot (t);
        l.range = box (sx + 4, ky, slot - 8, kh);
    }
    {
        const auto [sx, slot] = takeSlot (sw);
        // The style control is inset 14 design px above and below, inside the knob height.
        l.style = box (sx + 4, ky + R (14.0f), slot - 8, kh - 2 * R (14.0f));
    }
    {
        const auto [sx, slot] = takeSlot (t);
        l.speed = box (sx + 4, ky, slot - 8, kh);
    }
    {
        const auto [sx, slot] = takeSlot (lw);
        const int stack = 3 * chipH + 2 * gap;
        l.listen = box (sx + 2, yb + (R ((float) barHeight) - stack) / 2, slot - 4, stack);
    }
    l.output = box (x + 4, ky, rest - 8, kh);

    // Floating panels, anchored to the analyser's bottom corners. A short,
    // wide window can leave the analyser lower than a panel: the panel then
    // shrinks to stay on the analyser (the drawer keeping its proportions)
    // instead of covering the header's chips.
    int dw = R (500.0f), dh = R (172.0f);
    // The drawer needs 12 px below it and minPanelGap above it. For example, ah = 150 gives room
    // 130, so dh = 130 and dw = nearest(130 * 500 / 172) = 378.
    if (const int room = atLeastZero (ah - 12 - minPanelGap); dh > room)
    {
        dw = nearest (room * 500.0 / 172.0);
        dh = room;
    }
    l.drawer = box (l.analyser.getRight() - dw - 16, l.analyser.getBottom() - dh - 12, dw, dh);

    // The card's height is capped at 200 unscaled pixels; its width scales.
    const int ch = juce::jmin (200, atLeastZero (ah - 16 - minPanelGap));
    l.card = box (l.analyser.getX() + 16, l.analyser.getBottom() - 16 - ch, R (330.0f), ch);

    return l;
}

EditorBackdrop EditorBackdrop::compute (int width, int height)
{
    EditorBackdrop b;
    const int W = width, H = height;
    const float s = EditorLayout::scaleFor (W);
    const auto R = [s] (float v) { return EditorLayout::scaled (v, s); };

    b.headerBand = box (0, 0, W, R (44.0f));
    // The control band sits above the scaled bottom margin, matching EditorLayout's bar.
    b.controlBand = box (0, H - R (128.0f) - R (16.0f), W, R (128.0f));

    const int hl = R (44.0f) - 2 * R (10.0f);
    b.logoBox = box (R (14.0f), R (10.0f), R (40.0f), hl);
    b.logoMaxWidth = 40.0f * s;
    b.titleBox = box (R (14.0f) + R (50.0f), R (10.0f), (W - 2 * R (14.0f)) - R (50.0f), hl);

    // The maker line sits 3 px above the window's bottom. Windows under 4 px high put it at 0, and
    // h clamps to the space above.
    const int bottom = H < 4 ? 0 : H - 3;
    const int h = juce::jmin (bottom, 12);
    // The maker line ends as far before the resize corner as it starts after
    // the left edge.
    b.makerBox = box (14, bottom - h, W - 28 - EditorLayout::resizeCornerSize, h);

    return b;
}
} // namespace sorvane::ui
