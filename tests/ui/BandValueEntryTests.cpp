/*
 * Tests a text field bound to the processor's band low-edge parameter: how Hz values are written,
 * how typed text is parsed against an interval the caller supplies, that wheel and arrow keys
 * never step it, and the Return and Escape edit cycle. Each test builds an EntryRig, whose field
 * asks the rig for its interval through a lambda, so a test can change that interval between
 * calls. A GestureRecorder on the parameter reports host traffic as a summary string such as "B V
 * E", and an empty string when nothing reached the host.
 */
#include "ui/BandValueEntry.h"

#include "params/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

using quarzel::test::GestureRecorder;
using quarzel::test::makeMouseEvent;
using quarzel::test::wheelDetails;
using sorvane::ui::BandValueEntry;

namespace
{
/** A field on the processor's "bandLo" ("LOW EDGE"), limited by an interval the test sets. */
struct EntryRig
{
    sorvane::plugin::SorvaneAudioProcessor processor;
    // Members initialise in declaration order, so the processor exists before its parameter is
    // looked up, and the parameter exists before the field binds to it.
    juce::RangedAudioParameter& low = *processor.parameterState().getParameter (sorvane::params::ids::bandLo);
    std::optional<juce::Range<double>> interval = juce::Range<double> (1000.0, 8908.0);
    // The lambda captures this, so the field always reads the interval of the rig it was built in;
    // a copy of the rig would still read the original's.
    BandValueEntry field { low, [this] { return interval; } };

    EntryRig() { field.setSize (98, 42); }

    // Converts the normalised value back through the parameter's own range, so checks compare
    // plain Hz.
    float lowHz() const { return low.convertFrom0to1 (low.getValue()); }
};
} // namespace

TEST (BandValueEntry, ValueTextHasNoTrailingZeros)
{
    // Whole values print with no decimals, and a half keeps exactly one.
    EXPECT_EQ (BandValueEntry::formatHz (4500.0f), "4500 Hz");
    EXPECT_EQ (BandValueEntry::formatHz (10051.0f), "10051 Hz");
    EXPECT_EQ (BandValueEntry::formatHz (4477.5f), "4477.5 Hz");
}

TEST (BandValueEntry, TypedTextIsLimitedByTheIntervalItIsGiven)
{
    EntryRig rig;
    EXPECT_EQ (rig.field.getName(), "LOW EDGE");

    struct Case
    {
        const char* typed;
        std::optional<juce::Range<double>> interval;
        std::optional<float> expected;
    };
    // A k suffix multiplies by 1000. A value past the interval is pulled to its nearer end (6k to
    // 5345, 1200 to 1500). Without an interval, or outside the parameter's own range, nothing is
    // accepted, even where the interval alone would allow it (17k).
    const Case cases[] = {
        { "4.2k", juce::Range<double> (1000.0, 8908.0), 4200.0f },
        { "6k", juce::Range<double> (1000.0, 5345.0), 5345.0f }, // limited by the other edge
        { "1200", juce::Range<double> (1500.0, 5345.0), 1500.0f },
        { "4200", std::nullopt, std::nullopt },                        // the other edge leaves no room
        { "500", juce::Range<double> (1000.0, 8908.0), std::nullopt }, // outside the parameter's own range
        { "17k", juce::Range<double> (1000.0, 20000.0), std::nullopt },
        { "4.2 MHz", juce::Range<double> (1000.0, 8908.0), std::nullopt },
    };
    for (const auto& c : cases)
    {
        // One rig serves every case, so the interval is set before each parse.
        rig.interval = c.interval;
        EXPECT_EQ (rig.field.parseTyped (c.typed), c.expected) << c.typed;
    }
}

TEST (BandValueEntry, NeverStepsByWheelOrArrowKeys)
{
    EntryRig rig;
    GestureRecorder recorder (rig.low);

    rig.field.mouseWheelMove (makeMouseEvent (rig.field, { 10.0f, 10.0f }, {}), wheelDetails (0.0f, 0.42f, false));
    for (const auto code : { juce::KeyPress::leftKey, juce::KeyPress::rightKey, juce::KeyPress::upKey, juce::KeyPress::downKey })
    {
        // Plain and shift arrows are consumed, so they go no further. With command held they are
        // refused and pass on to other listeners.
        EXPECT_TRUE (rig.field.keyPressed (juce::KeyPress (code))) << code; // swallowed: the band does not move
        EXPECT_TRUE (rig.field.keyPressed (juce::KeyPress (code, juce::ModifierKeys::shiftModifier, 0))) << code;
        EXPECT_FALSE (rig.field.keyPressed (juce::KeyPress (code, juce::ModifierKeys::commandModifier, 0))) << code;
    }
    // An empty summary means not even a begin reached the host.
    EXPECT_EQ (recorder.summary(), "");
    EXPECT_EQ (rig.lowHz(), 4500.0f);
}

TEST (BandValueEntry, ReturnBeginsAndCommitsAnEditAsOneGesture)
{
    EntryRig rig;
    GestureRecorder recorder (rig.low);

    // The first Return only opens the editor; the second parses the draft and commits it.
    EXPECT_TRUE (rig.field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (rig.field.isEditing());
    rig.field.getEditor().setText ("5k", false);
    EXPECT_TRUE (rig.field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (rig.field.isEditing());
    EXPECT_EQ (rig.lowHz(), 5000.0f);
    // The typed value reaches the host as a single begin, value and end.
    EXPECT_EQ (recorder.summary(), "B V E");

    // Escape and cancelDraft close an open edit without a change.
    recorder.clear();
    // beginEdit opens the editor directly, without a key.
    rig.field.beginEdit();
    rig.field.getEditor().setText ("6k", false);
    EXPECT_TRUE (rig.field.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (rig.field.isEditing());
    rig.field.beginEdit();
    rig.field.getEditor().setText ("6k", false);
    rig.field.cancelDraft();
    EXPECT_FALSE (rig.field.isEditing());
    // Still the value committed earlier: neither the Escape nor the cancelDraft draft was applied.
    EXPECT_EQ (rig.lowHz(), 5000.0f);
    EXPECT_EQ (recorder.summary(), "");
}
