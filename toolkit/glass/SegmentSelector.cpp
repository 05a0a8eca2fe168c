/*
 * Implements the segmented choice control by keeping `selected` in step with the parameter through
 * the attachment and routing click, wheel and arrow-key input through select(), which writes the
 * chosen index back as one complete gesture. Here `selected` changes only in the attachment
 * callback, so the control redraws once the parameter reports the new value. Geometry follows one
 * rule: troughTop() reserves a caption band, the width is divided equally by the label count, and
 * indexAt() reverses that division for hit-testing. paint() draws the caption, the trough, the
 * focus ring, the pill under `selected` and then the labels.
 */
#include "toolkit/glass/SegmentSelector.h"

#include "toolkit/Palette.h"
#include "toolkit/glass/GlassDrawing.h"

#include <cmath>

namespace quarzel::glass
{
SegmentSelector::SegmentSelector (juce::RangedAudioParameter& parameter, const juce::StringArray& optionLabels,
                                  const juce::String& captionText, bool takesKeyboardFocus)
    : labels (optionLabels),
      caption (captionText),
      attachment (
          parameter,
          [this] (float value) {
              // Non-finite values map to option 0; anything else goes to the nearest whole option,
              // so 1.6 becomes 2.
              const auto rounded = std::isfinite (value) ? std::round (value) : 0.0f;
              // The inner clamp keeps the float-to-int cast in range, and the outer clamp gives a
              // valid index. With three labels, 7.0 becomes 2 and -3.0 becomes 0. With no labels
              // lastIndex() is 0, so `selected` stays 0.
              selected = juce::jlimit (0, lastIndex(), (int) juce::jlimit (-1.0e6f, 1.0e6f, rounded));
              repaint();
          },
          nullptr)
{
    // The accessible title falls back to a fixed name when there is no caption.
    setTitle (caption.isNotEmpty() ? caption : juce::String ("Selector"));

    // The option list becomes the accessible description, and it is set only when it has text.
    const auto description = labels.joinIntoString (", ");
    if (description.isNotEmpty())
        setDescription (description);

    setWantsKeyboardFocus (takesKeyboardFocus);
    // This runs the callback once with the current value, so `selected` is right before the first
    // paint.
    attachment.sendInitialUpdate();
}

int SegmentSelector::troughTop() const noexcept
{
    if (caption.isEmpty())
        return 0;

    // The caption band is 15 px and the gap 2 px, both shrunk to fit. Height 40 gives 17, height
    // 16 gives 15 + 1, and height 10 gives 10, which leaves no trough.
    const int band = juce::jmin (getHeight(), 15);
    const int gap = juce::jmin (getHeight() - band, 2);
    return band + gap;
}

int SegmentSelector::indexAt (juce::Point<int> position) const noexcept
{
    const int w = getWidth();
    const int h = getHeight();
    const int y0 = troughTop();

    if (position.x < 0 || position.x >= w || position.y < y0 || position.y >= h)
        return -1;

    // A minimum of one segment keeps an empty label list from dividing by zero.
    const int n = juce::jmax (labels.size(), 1);
    // The product is 64-bit so it cannot overflow. With 3 labels and width 90, x = 45 gives 135 /
    // 90 = 1.
    const int index = (int) ((juce::int64) n * position.x / w);
    return juce::jlimit (0, n - 1, index);
}

juce::Rectangle<float> SegmentSelector::pillArea (int index) const noexcept
{
    const auto y0 = (float) troughTop();
    const auto troughHeight = (float) getHeight() - y0;
    // For width 90, 3 labels, top 17 and height 40: segment 30, and pill 1 sits at (32.5, 19.5)
    // with size 25 × 18. Sizes never go below zero.
    const auto segment = (float) getWidth() / (float) juce::jmax (labels.size(), 1);
    return { (float) index * segment + 2.5f, y0 + 2.5f, juce::jmax (segment - 5.0f, 0.0f),
             juce::jmax (troughHeight - 5.0f, 0.0f) };
}

juce::Rectangle<float> SegmentSelector::labelArea (int index) const noexcept
{
    const auto pill = pillArea (index);
    // The inset is 0.4 of the pill height, capped at half the pill width so the label width stays
    // non-negative. An 18 px pill gives 7.2 px. The label spans the full trough height rather than
    // only the pill.
    const auto inset = juce::jmin (labelInset * pill.getHeight(), pill.getWidth() * 0.5f);
    return { pill.getX() + inset, (float) troughTop(), pill.getWidth() - 2.0f * inset, (float) getHeight() - (float) troughTop() };
}

juce::Font SegmentSelector::labelFont()
{
    return brandFont (9.5f, true).withExtraKerningFactor (0.08f);
}

void SegmentSelector::select (int index)
{
    // The index is passed as the parameter's plain value.
    attachment.setValueAsCompleteGesture ((float) index);
}

void SegmentSelector::mouseMove (const juce::MouseEvent& e)
{
    const auto index = indexAt (e.getPosition());
    // Repaint only when the hovered option actually changes.
    if (index != hovered)
    {
        hovered = index;
        repaint();
    }
}

void SegmentSelector::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

void SegmentSelector::mouseDown (const juce::MouseEvent& e)
{
    // Also when the segment is already selected: a click is always one gesture.
    const auto index = indexAt (e.getPosition());
    if (index >= 0)
        select (index);
}

void SegmentSelector::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& details)
{
    const auto count = wheel.step (details, juce::Time::getCurrentTime());
    if (count == 0)
        return;

    // Wheel up moves towards the first option.
    const auto index = juce::jlimit (0, lastIndex(), selected - count);
    if (index != selected)
        select (index);
}

bool SegmentSelector::keyPressed (const juce::KeyPress& key)
{
    // Any modified key is left for other handlers.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const auto code = key.getKeyCode();
    int direction = 0;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::leftKey)
        direction = -1;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::rightKey)
        direction = 1;
    else
        return false;

    // At either end the key is still consumed even though nothing changes.
    const auto index = juce::jlimit (0, lastIndex(), selected + direction);
    if (index != selected)
        select (index);

    return true;
}

void SegmentSelector::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const int y0i = troughTop();
    const auto y0 = (float) y0i;
    const auto troughHeight = h - y0;

    if (caption.isNotEmpty())
    {
        g.setColour (textDim);
        g.setFont (brandFont (9.5f, true).withExtraKerningFactor (0.12f));
        g.drawText (caption, juce::Rectangle<float> (0.0f, 0.0f, w, (float) juce::jmin (getHeight(), 15)),
                    juce::Justification::centred, true);
    }

    // When the caption takes the whole height, only the caption is drawn.
    if (troughHeight <= 0.0f || w <= 0.0f)
        return;

    // A corner of half the height gives fully round ends.
    const auto corner = troughHeight * 0.5f;
    const juce::Rectangle<float> trough (0.0f, y0, w, troughHeight);

    juce::Path troughShape;
    troughShape.addRoundedRectangle (trough, corner);

    g.setColour (chip);
    g.fillPath (troughShape);

    {
        // Clipping to the rounded trough keeps the shadow and highlight inside its ends, and the
        // saved state restores the clip afterwards.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (troughShape);

        const auto shadowHeight = juce::jmax (0.4f * troughHeight, 0.0f);
        // The inner shadow fades out over the top 40% of the trough.
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x47), 0.0f, y0,
                                                 juce::Colours::transparentBlack, 0.0f, y0 + 0.4f * troughHeight, false));
        g.fillRect (juce::Rectangle<float> (0.0f, y0, w, shadowHeight));

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0B));
        // A faint 1 px highlight runs along the bottom edge, inset 2 px at each side.
        g.fillRect (juce::Rectangle<float> (2.0f, y0 + troughHeight - 1.2f, w - 4.0f, 1.0f));
    }

    g.setColour (line.withAlpha ((juce::uint8) 0xE6));
    // The half-pixel offset centres the 1 px stroke on pixel rows.
    g.drawRoundedRectangle (0.5f, y0 + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (troughHeight - 1.0f, 0.0f),
                            corner, 1.0f);

    if (hasKeyboardFocus (false))
    {
        g.setColour (pillColour.withAlpha ((juce::uint8) 0xA6));
        // The focus ring sits 1.4 px outside the trough, with its corner grown by the same amount
        // so it stays concentric.
        g.drawRoundedRectangle (-1.4f, y0 - 1.4f, juce::jmax (w + 2.8f, 0.0f), juce::jmax (troughHeight + 2.8f, 0.0f),
                                corner + 1.4f, 1.2f);
    }

    const auto pill = pillArea (selected);
    drawWetPill (g, pill, pillColour, pillGlow, pill.getHeight() * 0.5f, false);

    g.setFont (labelFont());

    for (int i = 0; i < labels.size(); ++i)
    {
        // Selection takes precedence over hover when choosing a label colour.
        if (i == selected)
            g.setColour (textOnLight);
        else if (i == hovered)
            g.setColour (textHi);
        else
            g.setColour (textDim);

        g.drawText (labels[i], labelArea (i), juce::Justification::centred, true);
    }
}
} // namespace quarzel::glass
