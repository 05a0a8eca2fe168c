#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sorvane::ui
{
/** Where everything in the plug-in window goes, for one window size.

    The window is designed at 1100 x 680 and lives between 880 x 540 and
    1760 x 1088. Lengths scale with the width above 1100 px (s = W / 1100,
    never below 1, capped at 1.35 from 1485 px on); the analyser takes
    whatever height is left between the header, the strip, the control bar
    and the bottom margin. No width or height is ever negative. */
struct EditorLayout
{
    static constexpr int designWidth = 1100;
    static constexpr int designHeight = 680;
    static constexpr int minWidth = 880, minHeight = 540;
    static constexpr int maxWidth = 1760, maxHeight = 1088;
    static constexpr float maxScale = 1.35f;

    // Design lengths (pixels at s = 1).
    static constexpr int headerHeight = 44;
    static constexpr int barHeight = 128;
    static constexpr int stripHeight = 68;
    static constexpr int bottomMargin = 16;
    // The control bar's chips (the command column and the listen chips): each
    // this wide and high, this far apart, in a column.
    static constexpr int chipWidth = 86;
    static constexpr int chipHeight = 24;
    static constexpr int chipGap = 8;
    static constexpr int minPanelGap = 8;       // least room above the drawer and the card on the analyser
    static constexpr int resizeCornerSize = 18; // the framework's resize corner, square in the bottom-right corner

    float scale = 1.0f;

    // Header
    int headerBottom = 0;
    juce::Rectangle<int> presets, slotA, slotB, slotCopy;

    // Body
    juce::Rectangle<int> analyser, strip;
    int barTop = 0;

    // Control bar: the chip column (LEARN, DRAWER, BYPASS, OPTIONS) and the
    // knob row from left to right; the listen chips are a column of three
    // chips like the command column's, centred in the bar.
    juce::Rectangle<int> learn, drawerChip, bypass, options;
    juce::Rectangle<int> amount, range, style, speed, listen, output;

    // Floating over the analyser's lower right and lower left corners.
    juce::Rectangle<int> drawer, card;

    /** The layout scale for a window `width` pixels wide. */
    static float scaleFor (int width) noexcept;

    /** A design length at scale s, rounded to the nearest pixel. */
    static int scaled (float designLength, float s) noexcept;

    static EditorLayout compute (int width, int height);
};

/** At most one display update per interval: a frame is accepted when none
    was accepted yet, or the last accepted one is at least `minInterval`
    seconds older. */
struct FrameThrottle
{
    double minInterval = 0.0125; // seconds: at most 80 updates per second
    double lastAccepted = -1.0;  // seconds; -1 until the first frame

    bool accept (double timestampSeconds) noexcept
    {
        if (lastAccepted >= 0.0 && timestampSeconds - lastAccepted < minInterval)
            return false;
        lastAccepted = timestampSeconds;
        return true;
    }
};

/** The painted bands and text boxes of the window background, with the same
    scale as EditorLayout. */
struct EditorBackdrop
{
    juce::Rectangle<int> headerBand;  // filled, with a line along its bottom pixel row
    juce::Rectangle<int> controlBand; // filled, with a line along its top pixel row
    juce::Rectangle<int> logoBox;     // logo, left-aligned and vertically centred in it
    float logoMaxWidth = 40.0f;
    juce::Rectangle<int> titleBox; // "SORVANE"
    juce::Rectangle<int> makerBox; // "Talvor", right-aligned, clear of the resize corner

    static EditorBackdrop compute (int width, int height);
};
} // namespace sorvane::ui
