/*
 * Tests SegmentSelector driving a choice or float parameter owned by a TestProcessor, with a
 * GestureRecorder writing what the host sees as "B V E" strings. The fixture lays out three
 * options at 300 by 40 under the caption "DETECT", so the trough below the caption band splits
 * into columns 100 pixels wide. The tests cover following the parameter, rounding and clamping
 * values, hit testing, clicks, hover, the wheel and arrow keys. Each input that moves the value is
 * expected to arrive as one complete begin, value, end gesture, and an input that leaves the value
 * where it is sends nothing at all.
 */
#include "toolkit/glass/SegmentSelector.h"

#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

using quarzel::glass::SegmentSelector;
using quarzel::test::GestureRecorder;
using quarzel::test::leftButton;
using quarzel::test::makeMouseEvent;
using quarzel::test::TestProcessor;
using quarzel::test::wheelDetails;

namespace
{
class SegmentSelectorTest : public ::testing::Test
{
protected:
    // Hit testing and troughTop depend on the bounds, so they are set before any test runs: 300
    // across three options gives 100 pixels each.
    SegmentSelectorTest() { selector.setBounds (0, 0, 300, 40); }

    void wheel (float deltaY)
    {
        // The point (10, 30) lies below the caption band, inside the first option's column.
        selector.mouseWheelMove (makeMouseEvent (selector, { 10, 30 }, {}), wheelDetails (0.0f, deltaY, false));
    }

    TestProcessor processor;
    // Members initialise in declaration order, so the processor exists before the parameter it
    // owns, and the parameter exists before the recorder and selector that hold references to it;
    // destruction runs in reverse, removing those two first.
    juce::AudioParameterChoice& choice = processor.add<juce::AudioParameterChoice> (
        juce::ParameterID { "stereoMode", 1 }, "Detect", juce::StringArray { "Stereo", "Mid", "Sides" }, 0);
    GestureRecorder recorder { choice };
    SegmentSelector selector { choice, { "STEREO", "MID", "SIDES" }, "DETECT" };
};
} // namespace

TEST_F (SegmentSelectorTest, ConstructionFollowsTheParameter)
{
    EXPECT_EQ (selector.selected, 0);
    EXPECT_EQ (selector.getTitle(), "DETECT");
    EXPECT_EQ (selector.getDescription(), "STEREO, MID, SIDES");
    EXPECT_TRUE (selector.getWantsKeyboardFocus());
    // These are the selector's own colours before anything tints it.
    EXPECT_EQ (selector.pillColour, juce::Colour (0xFFFF4A2B));
    EXPECT_EQ (selector.pillGlow, juce::Colour (0xFFFF7D57));

    // Setting the parameter from outside moves the selection, so the selector listens to the
    // parameter rather than only to its own clicks.
    choice.setValueNotifyingHost (choice.convertTo0to1 (2.0f));
    EXPECT_EQ (selector.selected, 2);

    TestProcessor p;
    auto& late = p.add<juce::AudioParameterChoice> (juce::ParameterID { "x", 1 }, "X", juce::StringArray { "A", "B" }, 1);
    // An empty caption falls back to the title "Selector".
    SegmentSelector noCaption { late, { "A", "B" }, {} };
    EXPECT_EQ (noCaption.selected, 1) << "the current value is pushed through at construction";
    EXPECT_EQ (noCaption.getTitle(), "Selector");
}

TEST (SegmentSelectorValues, RoundedAndClampedToTheOptions)
{
    TestProcessor p;
    auto& value = p.add<juce::AudioParameterFloat> (juce::ParameterID { "v", 1 }, "V",
                                                    juce::NormalisableRange<float> (-5.0f, 10.0f), 0.0f);
    SegmentSelector two { value, { "A", "B" }, "CAP" };

    // The float range is -5 to 10 but there are only two options: 1.6 rounds to 1, 0.4 rounds to
    // 0, 7 is clamped down to 1 and -3 is clamped up to 0.
    const std::pair<float, int> cases[] = { { 1.6f, 1 }, { 7.0f, 1 }, { 0.4f, 0 }, { -3.0f, 0 }, { 1.0f, 1 } };
    for (const auto& [v, expected] : cases)
    {
        value.setValueNotifyingHost (value.convertTo0to1 (v));
        EXPECT_EQ (two.selected, expected) << v;
    }
}

TEST_F (SegmentSelectorTest, HitTestingWithACaption)
{
    // At 40 high, the caption band takes rows 0 to 16 and the trough starts at 17.
    EXPECT_EQ (selector.troughTop(), 17);

    struct Case
    {
        juce::Point<int> at;
        int expected;
    };

    // Columns are half-open: x 0 to 99 gives 0, 100 to 199 gives 1, 200 to 299 gives 2; x 300, x
    // -1 and y 40 lie outside the bounds and give -1.
    const Case cases[] = {
        { { 0, 17 }, 0 },
        { { 99, 39 }, 0 },
        { { 100, 20 }, 1 },
        { { 199, 20 }, 1 },
        { { 200, 20 }, 2 },
        { { 299, 20 }, 2 },
        { { 300, 20 }, -1 },
        { { -1, 20 }, -1 },
        { { 50, 16 }, -1 }, // in the caption band
        { { 50, 40 }, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (selector.indexAt (c.at), c.expected) << c.at.toString();

    // 12 high: the caption band takes everything, clicks never hit.
    selector.setBounds (0, 0, 300, 12);
    // With the trough top equal to the height, the trough has no rows left.
    EXPECT_EQ (selector.troughTop(), 12);
    for (int y = 0; y < 12; ++y)
        EXPECT_EQ (selector.indexAt ({ 150, y }), -1);

    // A click in the caption band hits nothing, so no gesture is begun.
    selector.mouseDown (makeMouseEvent (selector, { 150, 6 }, leftButton()));
    EXPECT_EQ (recorder.summary(), "");
}

TEST_F (SegmentSelectorTest, EveryClickIsOneCompleteGesture)
{
    // x 150 falls in the middle column, so the click selects index 1.
    selector.mouseDown (makeMouseEvent (selector, { 150, 30 }, leftButton()));
    EXPECT_EQ (choice.getIndex(), 1);
    EXPECT_EQ (selector.selected, 1);
    EXPECT_EQ (recorder.summary(), "B V E");

    // JUCE's complete-gesture call sends nothing when the value is already there.
    recorder.clear();
    selector.mouseDown (makeMouseEvent (selector, { 150, 30 }, leftButton()));
    EXPECT_EQ (recorder.summary(), "");
}

// Hover uses the same indexAt as clicks: a point in the caption band clears it, and leaving the
// component clears it too.
TEST_F (SegmentSelectorTest, HoverFollowsThePointer)
{
    selector.mouseMove (makeMouseEvent (selector, { 250, 30 }, {}));
    EXPECT_EQ (selector.hovered, 2);
    selector.mouseMove (makeMouseEvent (selector, { 250, 5 }, {}));
    EXPECT_EQ (selector.hovered, -1);
    selector.mouseMove (makeMouseEvent (selector, { 50, 30 }, {}));
    selector.mouseExit (makeMouseEvent (selector, { 50, 30 }, {}));
    EXPECT_EQ (selector.hovered, -1);
}

TEST_F (SegmentSelectorTest, WheelUpMovesTowardsTheFirstOption)
{
    choice.setValueNotifyingHost (choice.convertTo0to1 (2.0f));
    recorder.clear();

    // A positive deltaY moves towards index 0, here from 2 to 1.
    wheel (0.1f); // one notch up
    EXPECT_EQ (choice.getIndex(), 1);
    EXPECT_EQ (recorder.summary(), "B V E");

    recorder.clear();
    // From 1, two steps would reach 3, so the index is clamped to 2.
    wheel (-1.0f); // a big notch is two steps, clamped at the last option
    EXPECT_EQ (choice.getIndex(), 2);

    recorder.clear();
    wheel (-0.1f); // already at the end: nothing is sent
    EXPECT_EQ (recorder.summary(), "");
}

TEST_F (SegmentSelectorTest, ArrowKeys)
{
    // Right and down step to the next option, while up and left step back.
    EXPECT_TRUE (selector.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (choice.getIndex(), 1);
    EXPECT_TRUE (selector.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (choice.getIndex(), 2);

    recorder.clear();
    EXPECT_TRUE (selector.keyPressed (juce::KeyPress (juce::KeyPress::rightKey))) << "consumed even at the end";
    EXPECT_EQ (recorder.summary(), "");

    EXPECT_TRUE (selector.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (selector.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (choice.getIndex(), 0);

    // A key with a modifier, or any key that is not an arrow, returns false so it can pass on; the
    // value stays at 0.
    EXPECT_FALSE (selector.keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (selector.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (choice.getIndex(), 0);
}
