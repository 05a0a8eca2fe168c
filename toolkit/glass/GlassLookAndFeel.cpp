/*
 * Draws JUCE knobs, buttons, combo boxes, labels, linear sliders, popup menus and the corner
 * resizer in the glass palette, on top of LookAndFeel_V4. The accent pair set through
 * setAccentColours colours value arcs, toggled pills, focus rings and slider fills. Rotary knobs
 * and linear slider thumbs share a disc cap. capSpriteFor and renderCap render that cap into a
 * cached sprite, keyed by diameter, quantised accent and pixel scale, and drawCap blits it.
 * Disabled controls are drawn either inside a transparency layer at disabledOpacity or with that
 * opacity multiplied into their text colour.
 */
#include "toolkit/glass/GlassLookAndFeel.h"

#include "toolkit/Palette.h"
#include "toolkit/glass/GlassDrawing.h"

#include <cmath>

namespace quarzel::glass
{
namespace
{
    // Applied either as a transparency layer over the whole control or multiplied into a text
    // colour.
    constexpr float disabledOpacity = 0.38f;

    // Menu items: the tick column, then the text; the menu's inner border.
    constexpr int menuTextIndent = 24;
    // Returned as the menu's border size and subtracted from the text indent when section headers
    // are placed.
    constexpr int menuBorder = 5;

    // Sprites never exceed this many pixels a side: a knob blown up beyond any
    // screen would otherwise ask for gigabytes; beyond it the cap is stretched.
    constexpr float maxCapPixels = 4096.0f;

    // Angle 0 points straight up and angles grow clockwise, the convention addCentredArc uses, so
    // a point from here lands on an arc drawn with the same angle.
    juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
    {
        return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
    }

    void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius,
                    float from, float to, float width)
    {
        juce::Path arc;
        // The final true starts a new subpath, so each call strokes one open arc with rounded
        // ends.
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
    }

    // Logical size of a cap: the disc, and the square canvas that holds it and its shadow.
    struct CapGeometry
    {
        float discDiameter = 0.0f; // D' = max (8, D)
        float canvas = 0.0f;       // D' plus the shadow padding on both sides
    };

    CapGeometry capGeometryFor (int diameter)
    {
        // Diameters below 8 are drawn as 8. A diameter of 20 gives a pad of ceil(6) = 6 and a
        // canvas of 32. A diameter of 5 gives a disc of 8, a pad of ceil(2.4) = 3 and a canvas of
        // 14.
        const auto discDiameter = (float) juce::jmax (8, diameter);
        const auto pad = std::ceil (0.3f * discDiameter);
        return { discDiameter, discDiameter + 2.0f * pad };
    }

    /** The scale a cap is rendered at: the pixel scale, unless that would
        make the sprite larger than maxCapPixels. */
    float capRenderScale (const CapGeometry& geometry, float pixelScale)
    {
        // Scales below 0.01 are lifted to 0.01. A canvas of 32 at scale 2 stays at 2, since 4096 /
        // 32 = 128, but a canvas of 2048 at scale 3 drops to 2.
        return juce::jmin (juce::jmax (pixelScale, 0.01f), maxCapPixels / geometry.canvas);
    }

    /** Draws a cap sprite centred on `centre` at its logical size (pixels /
        render scale). The top-left corner is put on the device pixel grid, so
        at the sprite's own scale the renderer copies pixels instead of
        resampling them. */
    void drawCap (juce::Graphics& g, const juce::Image& sprite, int diameter, float pixelScale,
                  juce::Point<float> centre)
    {
        const auto renderScale = capRenderScale (capGeometryFor (diameter), pixelScale);
        // Dividing the sprite's width by the render scale it was made at gives back its logical
        // canvas size: 64 pixels at scale 2 is 32.
        const auto logical = (float) sprite.getWidth() / renderScale;
        // Rounds to whole device pixels at the screen's scale. At scale 2 with a 32-unit sprite
        // centred at x = 100.3, the left edge 84.3 snaps to 84.5.
        const auto snap = [pixelScale] (float v) { return std::round (v * pixelScale) / pixelScale; };
        const auto x = snap (centre.x - logical * 0.5f);
        const auto y = snap (centre.y - logical * 0.5f);
        // An image is drawn at the opacity of the colour set last, which may
        // be a translucent one the owner left: the cap is always solid.
        g.setOpacity (1.0f);
        // Scaling by 1 / renderScale before translating keeps the translation in logical units.
        g.drawImageTransformed (sprite, juce::AffineTransform::scale (1.0f / renderScale).translated (x, y));
    }

    bool scalesMatch (float a, float b)
    {
        // Equal within one float epsilon of the larger magnitude, or with a difference below the
        // smallest normal float near zero. A scale differing only in its last bits therefore does
        // not re-render the sprite.
        const auto diff = std::abs (a - b);
        return diff <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b))
               || diff < std::numeric_limits<float>::min();
    }

    bool isDisabled (const juce::Component& c)
    {
        return ! c.isEnabled();
    }
} // namespace

GlassLookAndFeel::GlassLookAndFeel()
{
    // Colour ids for the stock components, so parts this class doesn't paint itself, such as text
    // editors and the caret, still use the palette.
    setColour (juce::ResizableWindow::backgroundColourId, field);
    setColour (juce::Label::textColourId, textMid);
    setColour (juce::Label::textWhenEditingColourId, textHi);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxTextColourId, textHi);
    setColour (juce::TextEditor::backgroundColourId, chip);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::textColourId, textHi);
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x59FF4A2B));
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xFFFF4A2B));
    setColour (juce::ComboBox::backgroundColourId, chip);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::textColourId, textMid);
    setColour (juce::ComboBox::arrowColourId, textDim);
    // The same colour is the bottom stop of the menu background gradient, so the id matches what
    // drawPopupMenuBackgroundWithOptions paints.
    setColour (juce::PopupMenu::backgroundColourId, menuBottom());
    setColour (juce::PopupMenu::textColourId, textMid);
    setColour (juce::PopupMenu::headerTextColourId, textDim);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xE6FF4A2B));
    setColour (juce::PopupMenu::highlightedTextColourId, textOnLight);
}

void GlassLookAndFeel::setAccentColours (juce::Colour newAccent, juce::Colour newHotAccent)
{
    // The colours are only stored here. A cached sprite made for the old accent is replaced on its
    // next use, because capSpriteFor compares colour keys.
    accent = newAccent;
    hotAccent = newHotAccent;
}

float GlassLookAndFeel::valueTypeFor (const juce::Component& component)
{
    // A missing property, or one that converts to false, gives the regular 13.5. A true
    // qzTightValue gives 10.5.
    const auto* tight = component.getProperties().getVarPointer ("qzTightValue");
    const bool isTight = tight != nullptr && static_cast<bool> (*tight);
    return isTight ? 10.5f : 13.5f;
}

juce::Colour GlassLookAndFeel::capColourKey (juce::Colour colour)
{
    float hue = 0.0f, saturation = 0.0f, brightness = 0.0f;
    // Hue, saturation and brightness are rounded to 24, 16 and 16 steps and alpha is forced to 1,
    // so nearby accents share one sprite. A hue of 0.51 becomes round(12.24) / 24 = 0.5.
    colour.getHSB (hue, saturation, brightness);
    const auto quantise = [] (float v, float steps) { return std::round (v * steps) / steps; };
    return juce::Colour::fromHSV (quantise (hue, 24.0f), quantise (saturation, 16.0f),
                                  quantise (brightness, 16.0f), 1.0f);
}

juce::Image GlassLookAndFeel::capSpriteFor (int diameter, float pixelScale)
{
    const auto key = capColourKey (accent).getARGB();

    CapSprite* slot = nullptr;
    bool takenForNewDiameter = false;

    // Looks for a valid sprite of this diameter. The loop has no break, so the last matching slot
    // wins.
    for (auto& candidate : caps)
        if (candidate.diameter == diameter && candidate.image.isValid())
            slot = &candidate;

    // With no match, the least recently used slot is taken, the first of equal ones since the
    // comparison is strict. This reads front(), so caps must not be empty.
    if (slot == nullptr)
    {
        slot = &caps.front();
        for (auto& candidate : caps)
            if (candidate.lastUse < slot->lastUse)
                slot = &candidate;

        takenForNewDiameter = true;
    }

    // A slot is rendered again when it was just taken, when the quantised accent changed or when
    // the pixel scale differs.
    if (takenForNewDiameter || slot->colourKey != key || ! scalesMatch (slot->scale, pixelScale))
    {
        slot->diameter = diameter;
        slot->colourKey = key;
        slot->scale = pixelScale;
        renderCap (*slot);
    }

    // The counter stamps every use, so the slot that has gone longest unused is the next one
    // taken.
    slot->lastUse = ++useCounter;
    return slot->image;
}

void GlassLookAndFeel::renderCap (CapSprite& slot) const
{
    const auto geometry = capGeometryFor (slot.diameter);
    const auto renderScale = capRenderScale (geometry, slot.scale);
    // At least 1 pixel a side. A canvas of 32 at scale 2 gives a 64 x 64 image.
    const auto pixels = juce::jmax (1, (int) std::ceil (renderScale * geometry.canvas));

    // Cleared to transparent, so only what is painted below shows around the disc.
    slot.image = juce::Image (juce::Image::ARGB, pixels, pixels, true, juce::NativeImageType());

    juce::Graphics g (slot.image);
    // From here on, drawing is in logical canvas units, and the transform maps them onto the
    // image's pixels.
    g.addTransform (juce::AffineTransform::scale (renderScale));

    const auto d = geometry.discDiameter;
    const auto radius = d * 0.5f;
    const juce::Point<float> centre { geometry.canvas * 0.5f, geometry.canvas * 0.5f };
    const auto disc = juce::Rectangle<float> (d, d).withCentre (centre);

    // Soft drop shadow: a radial falloff a little below the disc, inside the padding.
    {
        // A disc of 20 on a canvas of 32 gives a shadow radius of 10 + 12 * 0.42 = 15.04, centred
        // 1.2 below the disc's centre.
        const auto shadowRadius = radius + (geometry.canvas - d) * 0.42f;
        const juce::Point<float> shadowCentre { centre.x, centre.y + d * 0.06f };
        juce::ColourGradient shadow (juce::Colours::black.withAlpha ((juce::uint8) 0x7A), shadowCentre,
                                     juce::Colours::black.withAlpha ((juce::uint8) 0), shadowCentre.translated (shadowRadius, 0.0f),
                                     true);
        // The added stops make the shadow fall away quickly past 60% of its radius and reach zero
        // at its edge.
        shadow.addColour (0.6, juce::Colours::black.withAlpha ((juce::uint8) 0x52));
        shadow.addColour (0.78, juce::Colours::black.withAlpha ((juce::uint8) 0x21));
        shadow.addColour (0.91, juce::Colours::black.withAlpha ((juce::uint8) 0x0A));
        g.setGradientFill (shadow);
        g.fillEllipse (juce::Rectangle<float> (2.0f * shadowRadius, 2.0f * shadowRadius).withCentre (shadowCentre));
    }

    // Body.
    {
        // A vertical gradient, lighter above, with the stop at 52% holding it near chipHi across
        // the middle.
        juce::ColourGradient body (chipHi.brighter (0.1f), 0.0f, disc.getY(),
                                   chip.darker (0.16f), 0.0f, disc.getBottom(), false);
        body.addColour (0.52, chipHi.darker (0.03f));
        g.setGradientFill (body);
        g.fillEllipse (disc);
    }

    // Top sheen, clipped to the disc.
    {
        juce::Graphics::ScopedSaveState save (g);
        juce::Path discPath;
        discPath.addEllipse (disc);
        g.reduceClipRegion (discPath);
        const auto sheenBottom = disc.getY() + d * 0.42f;
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x11), 0.0f, disc.getY(),
                                                 juce::Colours::white.withAlpha ((juce::uint8) 0), 0.0f, sheenBottom, false));
        g.fillRect (disc.withBottom (sheenBottom));
    }

    // A faint dark ring just inside the edge, then the outline in the line colour.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1A));
    g.drawEllipse (disc.reduced (1.6f), 1.0f);

    g.setColour (line.withAlpha ((juce::uint8) 0xF2));
    g.drawEllipse (disc.reduced (0.5f), 1.1f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x57));
    // A darker stroke along the lower part of the rim, opposite the highlights drawn below.
    strokeArc (g, centre, radius - 0.8f, 1.9915928f, 4.2915926f, 1.2f);

    // Rim highlights, tinted by the accent (which is why the accent keys the cache).
    const auto keyColour = juce::Colour (slot.colourKey);
    // Keeps the hue, cuts saturation to 16% and lifts brightness. A key of brightness 1 gives
    // min(1, 0.95) = 0.95, and one of 0.5 gives 0.75.
    const auto rimTint = juce::Colour::fromHSV (keyColour.getHue(),
                                                keyColour.getSaturation() * 0.16f,
                                                juce::jmin (1.0f, 0.4f * keyColour.getBrightness() + 0.55f),
                                                1.0f);
    const float halfAngles[] = { 1.45f, 1.15f, 0.8f };
    const float widths[] = { 1.6f, 1.3f, 1.0f };
    const float opacities[] = { 0.12f, 0.30f, 0.60f };

    // Three arcs centred on the top, each narrower, thinner and more opaque than the last. Drawn
    // over one another, they build up to the brightest point at the top.
    for (int i = 0; i < 3; ++i)
    {
        g.setColour (rimTint.withAlpha (opacities[i]));
        strokeArc (g, centre, radius - 1.0f, -halfAngles[i], halfAngles[i], widths[i]);
    }
}

void GlassLookAndFeel::drawKnob (juce::Graphics& g, juce::Rectangle<float> bounds, float proportion,
                                 float startAngle, float endAngle, KnobState state)
{
    if (! state.enabled)
    {
        // The layer composites the finished knob at once, so overlapping strokes don't show
        // through one another as they would if each were drawn at 0.38.
        g.beginTransparencyLayer (disabledOpacity);
        drawKnobLayers (g, bounds, proportion, startAngle, endAngle, state);
        g.endTransparencyLayer();
        return;
    }

    drawKnobLayers (g, bounds, proportion, startAngle, endAngle, state);
}

void GlassLookAndFeel::drawKnobLayers (juce::Graphics& g, juce::Rectangle<float> bounds, float proportion,
                                       float startAngle, float endAngle, KnobState state)
{
    // Never below 1, so a sprite always has at least one pixel per logical unit.
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // NaN or infinite proportions draw as 0, and all other values are clamped to the range 0 to 1.
    const auto p = juce::jlimit (0.0f, 1.0f, std::isfinite (proportion) ? proportion : 0.0f);

    // The square sits centred in the bounds inset by 6 (whose centre is the
    // bounds' own centre, also when the inset leaves nothing).
    const auto d = juce::jmax (0.0f, juce::jmin (bounds.getWidth() - 12.0f, bounds.getHeight() - 12.0f));
    const auto square = juce::Rectangle<float> (d, d).withCentre (bounds.getCentre());
    const auto c = square.getCentre();

    // A knob under 12 pixels has no room for a track; keeping the radius at 0
    // stops the pointer and dot from flipping to the opposite side.
    const auto r = juce::jmax (0.0f, d * 0.5f - 4.5f);
    const auto rc = 0.66f * r;
    // A 100 x 80 bounds gives d = 68, r = 29.5, rc = 19.47 and a cap diameter of round(38.94) =
    // 39. The cap is never under 10.
    const auto capDiameter = juce::jmax (10, juce::roundToInt (2.0f * rc));

    // Cap: a pre-rendered sprite drawn at its logical size.
    drawCap (g, capSpriteFor (capDiameter, scale), capDiameter, scale, c);

    // Focus takes precedence over hover, and each ring lies 1 pixel outside the square.
    if (state.focused)
    {
        g.setColour (textHi.withAlpha ((juce::uint8) 0xA6));
        g.drawEllipse (square.expanded (1.0f), 1.3f);
    }
    else if (state.hovered)
    {
        g.setColour (textHi.withAlpha ((juce::uint8) 0x40));
        g.drawEllipse (square.expanded (1.0f), 0.8f);
    }

    // Ticks are drawn only where the gap between cap and track is at least 10.5. A 120 x 120 knob
    // has r = 49.5, rc = 32.67 and a gap of 16.83, with ticks from 35.17 to min(44.5, 38.47) =
    // 38.47. The 100 x 80 knob above, with a gap of 10.03, gets none.
    if (r - rc >= 10.5f)
    {
        const auto tickInner = rc + 2.5f;
        const auto tickOuter = juce::jmin (r - 5.0f, rc + 5.8f);

        // 21 ticks from the start angle to the end angle inclusive. Those with k = 0, 5, 10, 15
        // and 20 are drawn stronger.
        for (int k = 0; k <= 20; ++k)
        {
            const auto a = startAngle + (float) k * (endAngle - startAngle) / 20.0f;
            g.setColour (textFaint.withAlpha (k % 5 == 0 ? (juce::uint8) 0x8C : (juce::uint8) 0x52));
            g.drawLine (juce::Line<float> (onCircle (c, tickInner, a), onCircle (c, tickOuter, a)), 1.0f);
        }
    }

    if (r > 0.0f)
    {
        g.setColour (line.withAlpha ((juce::uint8) 0xE6));
        strokeArc (g, c, r, startAngle, endAngle, 1.6f);
    }

    // The angle of the current value, shared by the value arc, the pointer and the dot.
    const auto v = startAngle + p * (endAngle - startAngle);

    // Below 0.4% no value arc is drawn, and with r at 0 there is no track to draw it on.
    if (p > 0.004f && r > 0.0f)
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x29));
        // A wide, faint stroke under the 3-wide one gives the arc its glow.
        strokeArc (g, c, r, startAngle, v, 9.0f);

        // The gradient runs diagonally from lower left to upper right across the track's bounding
        // square.
        g.setGradientFill (juce::ColourGradient (accent, c.x - r, c.y + r, hotAccent, c.x + r, c.y - r, false));
        strokeArc (g, c, r, startAngle, v, 3.0f);
    }

    g.setColour (textHi.withAlpha ((juce::uint8) 0xEB));
    // The pointer sits on the cap, from 45% to 88% of the cap radius.
    g.drawLine (juce::Line<float> (onCircle (c, 0.45f * rc, v), onCircle (c, 0.88f * rc, v)), 2.0f);

    // The dot marks the value on the track, as a faint 9-wide halo around a solid 4.2-wide core.
    const auto e = onCircle (c, r, v);
    g.setColour (hotAccent.withAlpha ((juce::uint8) 0x59));
    g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (e));
    g.setColour (hotAccent);
    g.fillEllipse (juce::Rectangle<float> (4.2f, 4.2f).withCentre (e));
}

void GlassLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPosProportional, float rotaryStartAngle,
                                         float rotaryEndAngle, juce::Slider& slider)
{
    KnobState state;
    state.enabled = slider.isEnabled();
    // With false, only focus on the slider itself counts, not focus on a child such as its text
    // box.
    state.focused = slider.hasKeyboardFocus (false);
    state.hovered = slider.isMouseOverOrDragging();
    drawKnob (g, juce::Rectangle<int> (x, y, width, height).toFloat(), sliderPosProportional,
              rotaryStartAngle, rotaryEndAngle, state);
}

//==============================================================================
void GlassLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const bool disabled = isDisabled (button);
    // The layer is begun and ended on the same flag, so it is always closed before return.
    if (disabled)
        g.beginTransparencyLayer (disabledOpacity);

    const auto area = button.getLocalBounds().toFloat().reduced (2.0f);
    // Half the height makes both ends fully round.
    const auto corner = area.getHeight() * 0.5f;

    // A toggled-on button is drawn lit in the accent pair. Any other button is drawn as a plain
    // chip, brightened on hover.
    if (button.getToggleState())
        drawWetPill (g, area, accent, hotAccent, corner, shouldDrawButtonAsDown);
    else
        drawGlassChip (g, area, corner, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if (button.hasKeyboardFocus (false))
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0xA6));
        g.drawRoundedRectangle (area.expanded (1.0f), corner + 1.0f, 1.2f);
    }

    if (disabled)
        g.endTransparencyLayer();
}

juce::Font GlassLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The same 10.5 bold face with 8% extra kerning used by menu headers and shortcut keys.
    return brandFont (10.5f, true).withExtraKerningFactor (0.08f);
}

void GlassLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Toggled text sits on the lit pill and uses the dark textOnLight. Otherwise the text
    // brightens on hover or press.
    auto colour = button.getToggleState() ? textOnLight
                                          : ((shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown) ? textHi : textMid);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (disabledOpacity);

    g.setColour (colour);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // One line at most, which may be squeezed horizontally down to 90% to fit.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (6, 2),
                      juce::Justification::centred, 1, 0.9f);
}

juce::Font GlassLookAndFeel::getPopupMenuFont()
{
    return brandFont (13.0f, false);
}

//==============================================================================
juce::Colour GlassLookAndFeel::menuTop()
{
    return bar.brighter (0.05f);
}

juce::Colour GlassLookAndFeel::menuBottom()
{
    return glassBg;
}

juce::Font GlassLookAndFeel::menuHeaderFont()
{
    return brandFont (10.5f, true).withExtraKerningFactor (0.08f);
}

int GlassLookAndFeel::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&)
{
    // Room for the highlight pill inside the outline.
    return menuBorder;
}

void GlassLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                           const juce::PopupMenu::Options&)
{
    // A menu is a window of its own, opaque wherever the desktop has no
    // compositor: the panel fills it to its corners, like the tooltip's
    // panel without the rounding the window could not show.
    const auto w = (float) width, h = (float) height;
    g.setGradientFill (juce::ColourGradient (menuTop(), 0.0f, 0.0f, menuBottom(), 0.0f, h, false));
    g.fillRect (0.0f, 0.0f, w, h);

    g.setColour (textHi.withAlpha ((juce::uint8) 0x0E));
    // A 1-pixel highlight one pixel below the top edge, inside the outline. Its width never goes
    // negative on menus under 2 pixels wide.
    g.fillRect (juce::Rectangle<float> (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), 1.0f));

    g.setColour (line);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), 1.0f);
}

void GlassLookAndFeel::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                              const juce::String& sectionName,
                                                              const juce::PopupMenu::Options&)
{
    // Lined up with the items' text (a header's area starts a border further
    // in than an item's); it sits low in its taller row, near the items it heads.
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.setFont (menuHeaderFont());
    // The header starts menuTextIndent - menuBorder = 19 pixels in, and is trimmed 8 from the
    // right and 3 from the bottom.
    g.drawText (sectionName, area.withTrimmedLeft (menuTextIndent - menuBorder).withTrimmedRight (8).withTrimmedBottom (3),
                juce::Justification::bottomLeft, true);
}

void GlassLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                          bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                          const juce::String& text, const juce::String& shortcutKeyText,
                                          const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    // A separator is a 1-pixel line across the middle of its row, inset 6 at each side.
    if (isSeparator)
    {
        g.setColour (line);
        g.fillRect (area.reduced (6, 0).withTrimmedTop (area.getHeight() / 2).withHeight (1));
        return;
    }

    auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
    // An inactive item is drawn in textDim, whatever colour it was given.
    if (! isActive)
        textColour = textDim;

    // Only active items get the highlight pill. Its corner is at most 5, and less on rows under 12
    // high.
    if (isHighlighted && isActive)
    {
        const auto pill = area.toFloat().reduced (1.0f, 1.0f);
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (pill, juce::jmin (5.0f, pill.getHeight() * 0.5f));
        textColour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    // Text starts after the 24-pixel mark column and stops 8 from the right.
    auto r = area.withTrimmedLeft (menuTextIndent).withTrimmedRight (8);
    // The mark column minus 5 on each side, leaving 14 wide.
    const auto mark = area.withWidth (menuTextIndent).toFloat().reduced (5.0f, 0.0f);
    const auto centreY = (float) area.getCentreY();

    if (icon != nullptr)
    {
        // The icon fits a square as wide as the column, or as high as the row if that is less. It
        // is only ever shrunk, never enlarged, and a tick is drawn only when there is no icon.
        icon->drawWithin (g, mark.withSizeKeepingCentre (mark.getWidth(), juce::jmin (mark.getWidth(), (float) area.getHeight())),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        // A tick stroked like the combo box's arrow.
        juce::Path tick;
        const auto cx = mark.getCentreX();
        tick.startNewSubPath (cx - 3.5f, centreY + 0.2f);
        tick.lineTo (cx - 1.0f, centreY + 2.8f);
        tick.lineTo (cx + 3.8f, centreY - 3.0f);
        g.setColour (textColour);
        g.strokePath (tick, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (hasSubMenu)
    {
        const auto x = (float) r.getRight() - 4.0f;
        juce::Path arrow;
        arrow.startNewSubPath (x - 2.0f, centreY - 3.5f);
        arrow.lineTo (x + 1.6f, centreY);
        arrow.lineTo (x - 2.0f, centreY + 3.5f);
        g.setColour (isHighlighted && isActive ? textColour : textDim);
        g.strokePath (arrow, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        // Taking 12 from the right keeps the item text and the shortcut clear of the arrow.
        r.removeFromRight (12);
    }

    g.setColour (textColour);
    g.setFont (getPopupMenuFont());
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (brandFont (10.5f, true).withExtraKerningFactor (0.08f));
        g.setColour (isHighlighted && isActive ? textColour : textDim);
        // The shortcut is right-justified in the same area as the item text.
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

//==============================================================================
void GlassLookAndFeel::drawCornerResizer (juce::Graphics& g, int width, int height, bool isMouseOver,
                                          bool isMouseDragging)
{
    // Three rows of small dots falling towards the corner: a grip in the
    // palette's faint text, brighter under the pointer and in the accent
    // while it is dragged.
    const auto w = (float) width, h = (float) height;
    // Spacing is the shorter side divided by 4.5, at least 1, and a dot is at most 1.8 wide. An 18
    // x 18 grip gives spacing 4 and dots at x = 7, 11 and 15 on the bottom row.
    const auto spacing = juce::jmax (1.0f, juce::jmin (w, h) / 4.5f);
    const auto dot = juce::jmin (1.8f, spacing * 0.5f);
    g.setColour (isMouseDragging ? accent : (isMouseOver ? textDim : textFaint));

    // Row 0 has three dots, row 1 two and row 2 one, forming a triangle whose corner dot sits 3
    // pixels in from each edge.
    for (int row = 0; row < 3; ++row)
        for (int column = row; column < 3; ++column)
        {
            const auto cx = w - 3.0f - (float) (2 - column) * spacing;
            const auto cy = h - 3.0f - (float) row * spacing;
            g.fillEllipse (cx - dot * 0.5f, cy - dot * 0.5f, dot, dot);
        }
}

void GlassLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                     int, int, int, int, juce::ComboBox& box)
{
    const auto area = juce::Rectangle<float> ((float) width, (float) height).reduced (1.0f);
    // isMouseOver(true) also counts the box's children, so hovering its text still lights the
    // chip.
    drawGlassChip (g, area, area.getHeight() * 0.5f, box.isMouseOver (true), isButtonDown);

    // The arrow centre sits min(14, 60% of the height) in from the right. A 24-high box has a
    // 22-high area, which gives 13.2.
    const auto arrowCentre = juce::Point<float> (area.getRight() - juce::jmin (14.0f, area.getHeight() * 0.6f),
                                                 area.getCentreY());
    juce::Path arrow;
    arrow.startNewSubPath (arrowCentre.translated (-3.5f, -1.8f));
    arrow.lineTo (arrowCentre.translated (0.0f, 1.8f));
    arrow.lineTo (arrowCentre.translated (3.5f, -1.8f));
    g.setColour (textDim.withMultipliedAlpha (box.isEnabled() ? 1.0f : disabledOpacity));
    g.strokePath (arrow, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font GlassLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return brandFont (10.5f, true).withExtraKerningFactor (0.06f);
}

juce::Font GlassLookAndFeel::getLabelFont (juce::Label& label)
{
    // A label whose parent is a slider takes the slider's value size from valueTypeFor, always in
    // bold. Other labels keep their own font.
    if (auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent()))
        return brandFont (valueTypeFor (*slider), true);

    return label.getFont();
}

void GlassLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While the label is being edited, its editor shows the text, so only the outline is drawn.
    if (! label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

        // The text is always textHi, whatever text colour the label has, and its alpha is halved
        // when the label is disabled.
        g.setColour (textHi.withMultipliedAlpha (alpha));
        g.setFont (font);
        // As many lines as the text area's height holds at this font size, but at least 1.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

void GlassLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPos, float minSliderPos, float maxSliderPos,
                                         juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Bar and two- or three-value styles are passed to LookAndFeel_V4 unchanged.
    if (slider.isBar() || slider.isTwoValue() || slider.isThreeValue())
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const bool disabled = isDisabled (slider);
    if (disabled)
        g.beginTransparencyLayer (disabledOpacity);

    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat();
    const bool horizontal = slider.isHorizontal();
    // The track is at most 4 thick, and never thicker than the slider is across its track.
    const auto thickness = juce::jmin (4.0f, horizontal ? bounds.getHeight() : bounds.getWidth());

    // A vertical track starts at the bottom, so the value fills upward.
    const auto start = horizontal ? juce::Point<float> ((float) x, bounds.getCentreY())
                                  : juce::Point<float> (bounds.getCentreX(), (float) (y + height));
    const auto end = horizontal ? juce::Point<float> ((float) (x + width), bounds.getCentreY())
                                : juce::Point<float> (bounds.getCentreX(), (float) y);
    const auto thumb = horizontal ? juce::Point<float> (sliderPos, bounds.getCentreY())
                                  : juce::Point<float> (bounds.getCentreX(), sliderPos);

    {
        juce::Path track;
        track.startNewSubPath (start);
        track.lineTo (end);
        g.setColour (meterTrack);
        g.strokePath (track, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    {
        juce::Path value;
        value.startNewSubPath (start);
        value.lineTo (thumb);
        // The gradient spans the whole track, not just the filled part, so the colour at a given
        // point stays the same as the thumb moves.
        g.setGradientFill (juce::ColourGradient (accent, start, hotAccent, end, false));
        g.strokePath (value, juce::PathStrokeType (thickness * 0.75f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const auto across = horizontal ? bounds.getHeight() : bounds.getWidth();
    // The cap is 22 at most, otherwise 4 less than the width across the track, and never below 10.
    // A width of 30 gives 22, and a width of 12 gives 10.
    const auto capDiameter = juce::jmax (10, juce::roundToInt (juce::jmin (22.0f, across - 4.0f)));
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    drawCap (g, capSpriteFor (capDiameter, scale), capDiameter, scale, thumb);

    const auto capArea = juce::Rectangle<float> ((float) capDiameter, (float) capDiameter).withCentre (thumb);
    if (slider.hasKeyboardFocus (false))
    {
        g.setColour (textHi.withAlpha ((juce::uint8) 0xA6));
        g.drawEllipse (capArea.expanded (1.5f), 1.3f);
    }

    g.setColour (textHi.withAlpha ((juce::uint8) 0xEB));
    // The grip line runs across the track and is 44% of the cap's diameter long.
    const auto half = capDiameter * 0.22f;
    if (horizontal)
        g.drawLine (thumb.x, thumb.y - half, thumb.x, thumb.y + half, 2.0f);
    else
        g.drawLine (thumb.x - half, thumb.y, thumb.x + half, thumb.y, 2.0f);

    if (disabled)
        g.endTransparencyLayer();
}

juce::Label* GlassLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class creates the label, and these colours then replace its defaults.
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setColour (juce::Label::textColourId, textHi);
    label->setColour (juce::Label::backgroundColourId, chip);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    // These TextEditor ids, set on the label, colour the editor it opens when a value is typed in.
    label->setColour (juce::TextEditor::textColourId, textHi);
    label->setColour (juce::TextEditor::backgroundColourId, chip);
    return label;
}
} // namespace quarzel::glass
