/*
 * Checks the three-segment style switch, bound to the real processor's style and latency-mode
 * parameters: what it shows and what a host receives. Members are built in declared order:
 * processor, then both parameters, then a recorder on each, then the switch. So the recorders are
 * already in place before the switch can send anything. Clicks go through the button's
 * triggerClick and then the message queue, because JUCE delivers that click asynchronously.
 * Host-side changes are made with setPlain, outside any gesture, and the switch is expected to
 * follow them.
 */
#include "ui/EditorTooltips.h"
#include "ui/StyleSwitch.h"

#include "UiTestSupport.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

using namespace sorvane::test;
using sorvane::ui::StyleSwitch;

namespace
{
class StyleSwitchTest : public ::testing::Test
{
protected:
    // At 180 wide each of the three segments is 60 pixels, as the paint test's segment rectangles
    // assume.
    StyleSwitchTest() { styleSwitch.setBounds (0, 0, 180, 80); }

    /** A click on segment i as JUCE delivers it (keyboard, accessibility and
        mouse clicks all end in the button's click). */
    void click (int i)
    {
        // triggerClick only posts the click; the parameter changes when the queued message is run
        // below.
        styleSwitch.getButton (i).triggerClick();
        deliverPendingMessages();
    }

    // Latency mode 1 is what the switch reads as Live and 0 as not, as the Live test checks
    // through isLive.
    void setLive (bool live) { setPlain (latency, live ? 1.0f : 0.0f); }

    sorvane::plugin::SorvaneAudioProcessor processor;
    juce::RangedAudioParameter& style = parameterOf (processor, "style");
    juce::RangedAudioParameter& latency = parameterOf (processor, "latencyMode");
    GestureRecorder styleRecorder { style };
    GestureRecorder latencyRecorder { latency };
    // Declared after the recorders, so every gesture it sends lands in them.
    StyleSwitch styleSwitch { style, latency };
};
} // namespace

TEST_F (StyleSwitchTest, ConstructionFollowsTheParameters)
{
    EXPECT_EQ (styleSwitch.getName(), "Style");
    // On its own (the gallery) as in the window: the window's STYLE tooltip.
    EXPECT_EQ (styleSwitch.getTooltip(), sorvane::ui::tooltips::forParameter (sorvane::params::ids::style));
    EXPECT_TRUE (styleSwitch.getTooltip().startsWith ("STYLE"));
    EXPECT_EQ (styleSwitch.getSelectedStyle(), 2) << "the default style is Surgical";
    EXPECT_FALSE (styleSwitch.isLive());

    const char* names[] = { "Smooth", "Split", "Surgical" };
    for (int i = 0; i < 3; ++i)
    {
        auto& button = styleSwitch.getButton (i);
        const auto description = "Select " + juce::String (names[i]) + " reduction style";
        EXPECT_EQ (button.getName(), names[i]);
        EXPECT_EQ (button.getTooltip(), description);
        EXPECT_EQ (button.getTitle(), "Style " + juce::String (names[i]));
        EXPECT_EQ (button.getDescription(), description);
        EXPECT_TRUE (button.getWantsKeyboardFocus());
        EXPECT_EQ (button.getToggleState(), i == 2);
    }
}

TEST_F (StyleSwitchTest, EachClickIsOneCompleteGesture)
{
    click (0);
    EXPECT_EQ (plainValue (style), 0.0f);
    EXPECT_EQ (styleSwitch.getSelectedStyle(), 0);
    // Begin, one value change, end: a single discrete step with nothing left open.
    EXPECT_EQ (styleRecorder.summary(), "B V E");
    EXPECT_TRUE (styleSwitch.getButton (0).getToggleState());
    EXPECT_FALSE (styleSwitch.getButton (2).getToggleState());

    click (1);
    EXPECT_EQ (plainValue (style), 1.0f);
    EXPECT_EQ (styleRecorder.summary(), "B V E B V E") << "the segment turned off by the group writes nothing";

    // JUCE's complete-gesture call sends nothing for the value already there.
    click (1);
    EXPECT_EQ (styleRecorder.summary(), "B V E B V E");
    // Selecting a style never writes the latency parameter, even though the switch holds both.
    EXPECT_EQ (latencyRecorder.summary(), "");
}

TEST_F (StyleSwitchTest, ReturnOrSpaceOnAFocusedSegmentSelects)
{
    // keyPressed returns true for a key the segment takes as a select; the write itself still
    // waits for the message queue.
    EXPECT_TRUE (styleSwitch.getButton (0).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    deliverPendingMessages();
    EXPECT_EQ (plainValue (style), 0.0f);

    EXPECT_TRUE (styleSwitch.getButton (1).keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    deliverPendingMessages();
    EXPECT_EQ (plainValue (style), 1.0f);

    // Shift with space is not a select: keyPressed returns false and the style stays at Split (1).
    EXPECT_FALSE (styleSwitch.getButton (2).keyPressed (
        juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0)));
    deliverPendingMessages();
    EXPECT_EQ (plainValue (style), 1.0f);
    // The keyboard path also leaves only complete, unnested gestures in the record.
    EXPECT_EQ (gestureFault (styleRecorder), "");
}

TEST_F (StyleSwitchTest, HostChangesMoveTheSelection)
{
    // A host write outside any gesture still moves the selection and the toggles.
    setPlain (style, 0.0f);
    EXPECT_EQ (styleSwitch.getSelectedStyle(), 0);
    EXPECT_TRUE (styleSwitch.getButton (0).getToggleState());
    EXPECT_FALSE (styleSwitch.getButton (2).getToggleState());
}

TEST_F (StyleSwitchTest, SurgicalInLiveReadsSplitStarWithoutTouchingTheStyle)
{
    struct Case
    {
        int style;
        bool live;
        const char* captions[3];
    };

    // Live turns the third caption into SPLIT* only while Surgical (2) is the selected style; the
    // other captions never change.
    const Case cases[] = {
        { 2, false, { "SMOOTH", "SPLIT", "SURGICAL" } },
        { 2, true, { "SMOOTH", "SPLIT", "SPLIT*" } },
        { 1, true, { "SMOOTH", "SPLIT", "SURGICAL" } }, // only a selected Surgical is marked
        { 0, true, { "SMOOTH", "SPLIT", "SURGICAL" } },
    };

    for (const auto& c : cases)
    {
        setPlain (style, (float) c.style);
        setLive (c.live);
        EXPECT_EQ (styleSwitch.isLive(), c.live);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (styleSwitch.captionFor (i), c.captions[i]) << "style " << c.style << " live " << c.live;

        const auto selectedIcon = styleSwitch.iconColourFor (c.style);
        // The selected icon keeps the plain light colour except when Surgical is selected in Live,
        // where its saturation is multiplied by 0.4.
        if (c.style == 2 && c.live)
            EXPECT_EQ (selectedIcon, sorvane::theme::light.withMultipliedSaturation (0.4f));
        else
            EXPECT_EQ (selectedIcon, sorvane::theme::light);
    }

    // Going into Live and back restores the caption while the style stays 2 and the switch begins
    // no style gesture of its own.
    styleRecorder.clear();
    setPlain (style, 2.0f);
    setLive (true);
    setLive (false);
    EXPECT_EQ (styleSwitch.captionFor (2), "SURGICAL");
    EXPECT_FLOAT_EQ (plainValue (style), 2.0f);
    EXPECT_EQ (styleRecorder.count (GestureRecorder::Kind::begin), 0);
}

TEST_F (StyleSwitchTest, PaintShowsTheSelectedIconLitAndDesaturatedInLive)
{
    styleSwitch.setBounds (0, 0, 180, 80);
    // Each segment is 60 wide; the bottom 12 of the 80 rows hold the captions, left out so only
    // the icons are measured.
    const auto segment = [] (int i) { return juce::Rectangle<int> (i * 60, 0, 60, 68); }; // above the captions

    setPlain (style, 2.0f);
    setLive (false);
    auto image = paintOver (styleSwitch, sorvane::theme::ground);
    const auto lit = [] (juce::Colour c) { return isLightHued (c, sorvane::theme::light); };
    EXPECT_GT (countPixels (image, segment (2), lit), 10) << "the selected icon is drawn in the light colour";
    EXPECT_EQ (countPixels (image, segment (0), lit), 0);
    EXPECT_EQ (countPixels (image, segment (1), lit), 0);
    // Lit, the icon's saturation tops 0.35; in Live it must fall under 0.25 but stay above 0.1, so
    // the desaturation is only partial.
    EXPECT_GT (maxSaturation (image, segment (2)), 0.35f);

    setLive (true);
    image = paintOver (styleSwitch, sorvane::theme::ground);
    const auto liveSaturation = maxSaturation (image, segment (2));
    EXPECT_LT (liveSaturation, 0.25f) << "desaturated in Live";
    EXPECT_GT (liveSaturation, 0.1f) << "but still tinted";

    // Hover lifts an unselected icon from faint to mid grey.
    styleSwitch.getButton (0).setState (juce::Button::buttonOver);
    const auto hovered = paintOver (styleSwitch, sorvane::theme::ground);
    // Compared with the last Live image, in which segment 0 was neither selected nor hovered.
    EXPECT_GT (meanBrightness (hovered, segment (0)), meanBrightness (image, segment (0)));
}

TEST (StyleSwitchLayout, TheThirdSegmentTakesTheRemainder)
{
    sorvane::plugin::SorvaneAudioProcessor processor;
    StyleSwitch styleSwitch { parameterOf (processor, "style"), parameterOf (processor, "latencyMode") };
    styleSwitch.setBounds (0, 0, 100, 50);

    // 100 does not divide by three: the first two segments get 33 each and the last gets the
    // remaining 34.
    EXPECT_EQ (styleSwitch.getButton (0).getBounds(), juce::Rectangle<int> (0, 0, 33, 50));
    EXPECT_EQ (styleSwitch.getButton (1).getBounds(), juce::Rectangle<int> (33, 0, 33, 50));
    EXPECT_EQ (styleSwitch.getButton (2).getBounds(), juce::Rectangle<int> (66, 0, 34, 50));

    // Zero, tiny and very wide bounds must still lay out and paint; paintOver makes at least a 1x1
    // image, so even the empty size is painted.
    for (const auto& size : { juce::Point<int> (0, 0), { 2, 1 }, { 3000, 12 } })
    {
        styleSwitch.setBounds (0, 0, size.x, size.y);
        paintOver (styleSwitch, sorvane::theme::ground);
    }
}
