/*
 * Draws a three-segment style selector and keeps it in step with two parameters. Each segment is
 * an invisible button that supplies clicks, focus and accessibility, while the switch paints every
 * icon, focus ring and caption itself. Parameter changes arrive through the two attachments, which
 * set the selected index or the live flag and repaint. A click on a segment writes the style back
 * as one complete gesture. The constructor wires the buttons before sending the initial updates,
 * so the toggle states match the parameter from the start.
 */
#include "ui/StyleSwitch.h"

#include "ui/EditorTooltips.h"

#include "toolkit/Palette.h"
#include "ui/Theme.h"

#include <cmath>

namespace sorvane::ui
{
namespace
{
    constexpr int radioGroup = 0x53747931; // one group for the three style segments

    const char* const styleNames[StyleSwitch::numStyles] = { "Smooth", "Split", "Surgical" };
    const char* const styleCaptions[StyleSwitch::numStyles] = { "SMOOTH", "SPLIT", "SURGICAL" };

    // Maps a parameter value to a segment index. NaN or infinity counts as 0; other values are
    // rounded, clamped to ±1e6 so the int cast cannot overflow, then clamped to 0..last. For
    // example, 1.6 gives 2, -3 gives 0, and 7 with last 2 gives 2.
    int roundedIndex (float value, int last)
    {
        const auto rounded = std::isfinite (value) ? std::round (value) : 0.0f;
        return juce::jlimit (0, last, (int) juce::jlimit (-1.0e6f, 1.0e6f, rounded));
    }

    // Only keys with no Shift, Ctrl, Alt or Command held count, so a modified Return or Space
    // falls through to the base button.
    bool isPlainKey (const juce::KeyPress& key)
    {
        return (key.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers) == 0;
    }
} // namespace

//==============================================================================
InvisibleSegmentButton::InvisibleSegmentButton (const juce::String& name)
    : juce::Button (name)
{
    setWantsKeyboardFocus (true);
}

void InvisibleSegmentButton::paintButton (juce::Graphics&, bool, bool)
{
    // The owner paints the whole control.
}

bool InvisibleSegmentButton::keyPressed (const juce::KeyPress& key)
{
    // A plain Return or Space on an enabled segment clicks it; since clicking toggles state, the
    // segment turns on and its onClick runs.
    if (isEnabled() && isPlainKey (key)
        && (key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::spaceKey))
    {
        triggerClick();
        return true;
    }

    return juce::Button::keyPressed (key);
}

void InvisibleSegmentButton::buttonStateChanged()
{
    // The owner draws the hover and press looks, so each state change repaints the whole switch
    // rather than this empty button.
    repaintOwner();
}

void InvisibleSegmentButton::focusGained (juce::Component::FocusChangeType cause)
{
    juce::Button::focusGained (cause);
    // The focus ring is drawn in the owner's paint, so gaining or losing focus must repaint the
    // owner.
    repaintOwner();
}

void InvisibleSegmentButton::focusLost (juce::Component::FocusChangeType cause)
{
    juce::Button::focusLost (cause);
    repaintOwner();
}

void InvisibleSegmentButton::repaintOwner()
{
    if (auto* owner = getParentComponent())
        owner->repaint();
}

//==============================================================================
StyleSwitch::StyleSwitch (juce::RangedAudioParameter& style, juce::RangedAudioParameter& latencyMode)
    : styleAttachment (
        style,
        [this] (float value) {
            // Sets only the matching button on, without notification, so syncing from the
            // parameter never fires onClick and never writes the style back.
            selected = roundedIndex (value, numStyles - 1);
            for (int i = 0; i < numStyles; ++i)
                buttons[(size_t) i].setToggleState (i == selected, juce::dontSendNotification);
            repaint();
        },
        nullptr),
      latencyAttachment (
          latencyMode,
          [this] (float value) {
              // Live means a latency mode above 0.5. Only the caption and icon colour of a
              // selected Surgical segment depend on it.
              live = value > 0.5f;
              repaint();
          },
          nullptr),
      buttons { InvisibleSegmentButton (styleNames[0]), InvisibleSegmentButton (styleNames[1]),
                InvisibleSegmentButton (styleNames[2]) }
{
    setName ("Style");
    setTitle ("Style");
    setTooltip (tooltips::forParameter (params::ids::style));

    for (int i = 0; i < numStyles; ++i)
    {
        auto& button = buttons[(size_t) i];
        const auto description = "Select " + juce::String (styleNames[i]) + " reduction style";
        button.setTooltip (description);
        button.setTitle ("Style " + juce::String (styleNames[i]));
        button.setDescription (description);
        button.setRadioGroupId (radioGroup, juce::dontSendNotification);
        button.setClickingTogglesState (true);
        // Turning the other buttons of the group off notifies them too: only
        // the segment that ends up on writes the style.
        button.onClick = [this, i] {
            if (buttons[(size_t) i].getToggleState())
                selectStyle (i);
        };
        addAndMakeVisible (button);
    }

    // Runs the two lambdas above with the current values once the buttons exist, so the selection
    // and the live flag start from the parameters.
    styleAttachment.sendInitialUpdate();
    latencyAttachment.sendInitialUpdate();
}

void StyleSwitch::selectStyle (int index)
{
    // JUCE sends nothing when the style is already the chosen one.
    styleAttachment.setValueAsCompleteGesture ((float) index);
}

juce::String StyleSwitch::captionFor (int index) const
{
    const int i = juce::jlimit (0, numStyles - 1, index);

    // Index 2 is Surgical. When it is selected in Live mode, its caption names the style the
    // engine actually runs.
    if (i == 2 && i == selected && live)
        return "SPLIT*";

    return styleCaptions[i];
}

juce::Colour StyleSwitch::iconColourFor (int index) const
{
    // A selected segment uses the light colour, with saturation cut to 40% for Surgical in Live
    // mode. An unselected segment is mid text while hovered and a translucent faint text
    // otherwise.
    if (index == selected)
        return (index == 2 && live) ? theme::light.withMultipliedSaturation (0.4f) : theme::light;

    const auto& button = buttons[(size_t) juce::jlimit (0, numStyles - 1, index)];
    return button.isOver() ? quarzel::glass::textMid : quarzel::glass::textFaint.withAlpha ((juce::uint8) 0x8C);
}

void StyleSwitch::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The third segment takes the remainder, so integer division leaves no gap: a width of 100
    // gives 33, 33 and 34.
    const int sw = w / numStyles;

    buttons[0].setBounds (0, 0, sw, h);
    buttons[1].setBounds (sw, 0, sw, h);
    buttons[2].setBounds (2 * sw, 0, w - 2 * sw, h);
}

void StyleSwitch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto sw = w / (float) numStyles;

    for (int i = 0; i < numStyles; ++i)
    {
        const bool isSelected = i == selected;
        const auto left = (float) i * sw;

        // The icon: the gain shape of the style over frequency.
        const auto s = juce::jmin (0.6f * h, 0.44f * sw);
        // The icon size s is the smaller of 60% of the height and 44% of a segment width. For h 40
        // and sw 100, s is 24, so the icon starts about 10 left of the segment centre with its
        // base about 12.5 below the middle.
        const auto x0 = left + 0.5f * sw - 0.42f * s;
        const auto base = 0.5f * h + 0.52f * s;
        const auto top = base - s;

        juce::Path icon;
        icon.startNewSubPath (x0, base);
        icon.lineTo (x0, base - 0.62f * s);

        // Every icon rises at x0 to 0.62 s and ends flat at 0.85 s. Between those, Smooth curves
        // up to the top, Split steps across 0.18 s and then straight up, and Surgical slopes
        // straight to the top at 0.38 s.
        if (i == 0)
        {
            icon.quadraticTo (x0, top, x0 + 0.38f * s, top);
        }
        else if (i == 1)
        {
            icon.lineTo (x0 + 0.18f * s, base - 0.62f * s);
            icon.lineTo (x0 + 0.18f * s, top);
        }
        else
        {
            icon.lineTo (x0 + 0.38f * s, top);
        }

        icon.lineTo (x0 + 0.85f * s, top);

        const auto colour = iconColourFor (i);

        // A selected icon gets a wide, faint stroke under its main line as a glow.
        if (isSelected)
        {
            g.setColour (colour.withAlpha ((juce::uint8) 0x33));
            g.strokePath (icon, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }

        g.setColour (colour);
        g.strokePath (icon, juce::PathStrokeType (isSelected ? 1.9f : 1.2f, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::butt));

        // Passing false checks focus on the button itself only, so the ring marks exactly the
        // focused segment.
        if (buttons[(size_t) i].hasKeyboardFocus (false))
        {
            g.setColour (theme::light.withAlpha ((juce::uint8) 0xB2));
            g.drawRoundedRectangle (left + 2.0f, 2.0f, sw - 4.0f, h - 4.0f, 4.0f, 1.0f);
        }

        // The caption sits in the bottom 12 pixels of its segment, brighter when selected.
        g.setColour (isSelected ? quarzel::glass::textMid : theme::smallText);
        g.setFont (quarzel::brandFont (9.5f, true).withExtraKerningFactor (0.04f));
        g.drawText (captionFor (i), juce::Rectangle<float> (left, h - 12.0f, sw, 12.0f), juce::Justification::centred,
                    true);
    }
}
} // namespace sorvane::ui
