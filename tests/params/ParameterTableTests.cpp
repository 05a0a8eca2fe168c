/*
 * Checks the parameter table in params against what a host and the window see. A JUCE value tree
 * state built from params::createLayout() must carry each float's range, step, default and unit,
 * each choice's items and default index, and an off bypass. The band skews must match centre-based
 * skews bit for bit, and text must convert both ways with the absolute threshold's shown offset.
 * Lookups by id, name and choice item must keep their case rules, and range captions, shown values
 * and control items must follow the table's rows. Each test builds its own Layout, so no values
 * pass between tests.
 */
#include "params/Parameters.h"
#include "toolkit/ui/ParameterOnlyProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sorvane;

namespace
{
/** The host layout made from the table, on a processor that only owns it. */
struct Layout
{
    quarzel::ui::ParameterOnlyProcessor processor { "parameters" };
    // Members are constructed in declaration order, so processor exists before the state that
    // registers its parameters on it; swapping these two lines would hand the state an
    // unconstructed processor. No undo manager is attached.
    juce::AudioProcessorValueTreeState state { processor, nullptr, "PARAMS", params::createLayout() };
};
} // namespace

TEST (ParameterLayout, RangesDefaultsAndUnitsMatchTheTable)
{
    struct Row
    {
        const char* id;
        float start, end, step, defaultValue;
        const char* unit;
    };
    // Expected values are literals rather than read back from params, so any edit to the table
    // must be mirrored here; each row is looked up by its id string.
    const Row rows[] = {
        { "amount", 0, 150, 0.1f, 100, "%" },
        { "range", 0, 24, 0.1f, 6, "dB" },
        { "bandLo", 1000, 16000, 1, 4500, "Hz" },
        { "bandHi", 2000, 20000, 1, 10000, "Hz" },
        { "speed", -50, 50, 0.1f, 0, "%" },
        { "output", -12, 12, 0.1f, 0, "dB" },
        { "thresholdOffset", -12, 12, 0.1f, 0, "dB" },
        { "absThreshold", -60, 0, 0.1f, -30, "dBFS" },
        { "channelLink", 0, 100, 0.1f, 100, "%" },
        { "attackTrim", -50, 50, 0.1f, 0, "%" },
        { "releaseTrim", -50, 50, 0.1f, 0, "%" },
        { "sensitivity", 0, 100, 0.1f, 50, "%" },
    };
    Layout layout;
    auto& tree = layout.state;
    for (const auto& r : rows)
    {
        // A null result means the id is missing or the parameter is not a float, and ASSERT ends
        // the test before the pointer is dereferenced.
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (tree.getParameter (r.id));
        ASSERT_NE (p, nullptr) << r.id;
        EXPECT_EQ (p->range.start, r.start) << r.id;
        EXPECT_EQ (p->range.end, r.end) << r.id;
        EXPECT_FLOAT_EQ (p->range.interval, r.step) << r.id;
        // Nothing has set the parameter since construction, so get() reads its default.
        EXPECT_FLOAT_EQ (p->get(), r.defaultValue) << r.id;
        EXPECT_EQ (p->getLabel(), r.unit) << r.id;
    }

    // The item order is the choice index stored in sessions and presets.
    struct Choice
    {
        const char* id;
        const char* items;
        int defaultIndex;
    };
    for (const Choice c : { Choice { "style", "Smooth|Split|Surgical", 2 }, Choice { "listen", "Off|Band|Voice|Removed", 0 },
                            Choice { "thresholdMode", "Relative|Absolute", 0 }, Choice { "latencyMode", "Precise|Live", 0 },
                            Choice { "stereoMode", "Stereo|Mid Focus|Sides", 0 } })
    {
        auto* p = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (c.id));
        ASSERT_NE (p, nullptr) << c.id;
        // Joining the items into one string makes both their order and their spelling count.
        EXPECT_EQ (p->choices.joinIntoString ("|"), c.items) << c.id;
        EXPECT_EQ (p->getIndex(), c.defaultIndex) << c.id;
    }
    auto* bypass = dynamic_cast<juce::AudioParameterBool*> (tree.getParameter ("bypass"));
    ASSERT_NE (bypass, nullptr);
    // A fresh bypass parameter must read false, so processing is on by default.
    EXPECT_FALSE (*bypass);
}

TEST (ParameterLayout, BandSkewsPutTheirCentresMidTravelBitForBit)
{
    juce::NormalisableRange<float> lo (1000.0f, 16000.0f, 1.0f);
    // The low band's centre is 4000 Hz, below its 4500 Hz default; the high band's is the
    // geometric mean of its ends, sqrt(2000 × 20000) ≈ 6324.56 Hz.
    lo.setSkewForCentre (4000.0f);
    juce::NormalisableRange<float> hi (2000.0f, 20000.0f, 1.0f);
    hi.setSkewForCentre (std::sqrt (2000.0f * 20000.0f));

    // Floats are compared as raw bits, so a skew that differs only in its last place still fails,
    // which EXPECT_FLOAT_EQ would let through.
    auto bits = [] (float f) { uint32_t b; std::memcpy (&b, &f, 4); return b; };
    EXPECT_EQ (bits (lo.skew), bits (0.43067654967308044f));
    EXPECT_EQ (bits (hi.skew), bits (0.48605668544769287f));

    // What hosts get is the skew the centres give, to the bit.
    Layout layout;
    auto* bandLo = dynamic_cast<juce::AudioParameterFloat*> (layout.state.getParameter ("bandLo"));
    auto* bandHi = dynamic_cast<juce::AudioParameterFloat*> (layout.state.getParameter ("bandHi"));
    EXPECT_EQ (bits (bandLo->range.skew), bits (lo.skew));
    EXPECT_EQ (bits (bandHi->range.skew), bits (hi.skew));
    EXPECT_FALSE (bandLo->range.symmetricSkew);
    // Half travel must land within 1 Hz of each centre; the tolerance covers snapping to the 1 Hz
    // step.
    EXPECT_NEAR (bandLo->convertFrom0to1 (0.5f), 4000.0f, 1.0f);
    EXPECT_NEAR (bandHi->convertFrom0to1 (0.5f), 6324.56f, 1.0f);
}

TEST (ParameterLayout, TextConversions)
{
    Layout layout;
    auto& tree = layout.state;
    auto* abs = tree.getParameter ("absThreshold");

    struct In
    {
        const char* text;
        float stored;
    };
    // Typed text is in shown units, 38 below the stored value: "-68" stores -30 and "-38" stores
    // 0. "-120" would be -82 and is clamped to the -60 start, and a trailing "dBFS" is accepted,
    // so "-50.5 dBFS" stores -12.5.
    for (const In c : { In { "-68", -30.0f }, In { "-38", 0.0f }, In { "-120", -60.0f }, In { "-50.5 dBFS", -12.5f } })
        EXPECT_NEAR (abs->convertFrom0to1 (abs->getValueForText (c.text)), c.stored, 1e-4f) << c.text;

    struct Out
    {
        const char* id;
        float value;
        const char* text;
    };
    // Output text follows each step: 0.1 steps give one decimal, so -30 shows as "-68.0", bandLo's
    // 1 Hz step gives none, and choices give their item name.
    for (const Out c : { Out { "absThreshold", -30.0f, "-68.0" }, Out { "absThreshold", -60.0f, "-98.0" },
                         Out { "absThreshold", 0.0f, "-38.0" }, Out { "amount", 87.3f, "87.3" },
                         Out { "bandLo", 4500.0f, "4500" }, Out { "output", -3.0f, "-3.0" },
                         Out { "style", 1.0f, "Split" }, Out { "stereoMode", 1.0f, "Mid Focus" } })
    {
        auto* p = tree.getParameter (c.id);
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 0), c.text) << c.id << " " << c.value;
    }
}

TEST (ParameterLayout, LookupsByIdentifierNameAndItem)
{
    // find matches ids exactly, case included; findByName matches display names ignoring case and
    // does not fall back to ids.
    EXPECT_STREQ (params::find ("bandHi")->name, "Band High");
    EXPECT_EQ (params::find ("BandHi"), nullptr) << "identifiers match exactly";
    EXPECT_STREQ (params::findByName ("band high")->id, "bandHi");
    EXPECT_EQ (params::findByName ("bandHi"), nullptr);

    struct Item
    {
        const char* id;
        int index;
        const char* text;
    };
    // The last four cases expect empty text: an index past the end, a negative index, a parameter
    // that is not a choice, and an unknown id.
    for (const Item c : { Item { "style", 1, "Split" }, Item { "stereoMode", 2, "Sides" }, Item { "listen", 3, "Removed" },
                          Item { "thresholdMode", 1, "Absolute" }, Item { "latencyMode", 0, "Precise" },
                          Item { "style", 3, "" }, Item { "style", -1, "" }, Item { "amount", 0, "" }, Item { "nope", 0, "" } })
    {
        EXPECT_EQ (params::choiceItemText (c.id, c.index), c.text) << c.id << " " << c.index;
        if (*c.text != 0)
        {
            // The item is passed in lower case, so the match back to its index must ignore case;
            // empty cases are skipped because they name no item.
            EXPECT_EQ (params::choiceItemIndex (c.id, juce::String (c.text).toLowerCase()), c.index) << c.id << " " << c.text;
        }
    }
    // An unknown item and a non-choice parameter both give -1.
    EXPECT_EQ (params::choiceItemIndex ("style", "Fancy"), -1);
    EXPECT_EQ (params::choiceItemIndex ("amount", "1"), -1);
}

TEST (ParameterTable, RangesAsTheWindowNamesThem)
{
    struct Case
    {
        const char* id;
        const char* text;
    };
    const Case cases[] = {
        { "amount", "0\xe2\x80\x93"
                    "150%" }, // from zero: an en dash, "%" without a space
        { "range", "0\xe2\x80\x93"
                   "24 dB" }, // other units after a space
        { "speed", "\xc2\xb1"
                   "50%" }, // symmetric about zero: plus-minus
        { "output", "\xc2\xb1"
                    "12 dB" },
        { "absThreshold", "\xe2\x88\x92"
                          "98 to \xe2\x88\x92"
                          "38 dBFS" }, // shown 38 dB lower; real minus signs
        { "bandLo", "1000\xe2\x80\x93"
                    "16000 Hz" },
    };
    // Expected captions are decoded from UTF-8 so the multibyte signs compare as characters.
    for (const auto& c : cases)
        EXPECT_EQ (params::rangeText (*params::find (c.id)), juce::String::fromUTF8 (c.text)) << c.id;
}

TEST (ParameterTable, ShownValuesAndControlItems)
{
    const auto& abs = params::row (params::ids::absThreshold);
    // Shown and stored threshold differ by 38 dB in both directions; amount has no offset, so 80
    // shows as 80.
    EXPECT_FLOAT_EQ (params::toShown (abs, -30.0f), -68.0f);
    EXPECT_FLOAT_EQ (params::fromShown (abs, -68.0f), -30.0f);
    EXPECT_FLOAT_EQ (params::toShown (params::row (params::ids::amount), 80.0f), 80.0f);

    // row must be usable in a constant expression, so a wrong id fails the build rather than the
    // run.
    static_assert (params::row (params::ids::bandHi).end == 20000.0f, "rows are found at compile time");
    // Control items are the window's button labels, in capitals and possibly shortened ("Mid
    // Focus" becomes "MID"); a continuous row has none.
    EXPECT_EQ (params::controlItems (params::row (params::ids::stereoMode)).joinIntoString ("|"), "STEREO|MID|SIDES");
    EXPECT_EQ (params::controlItems (params::row (params::ids::latencyMode)).joinIntoString ("|"), "PRECISE|LIVE");
    EXPECT_EQ (params::controlItems (params::row (params::ids::amount)).size(), 0);

    // Every knob the window has is captioned and steps on a grid.
    for (const auto& row : params::table)
    {
        EXPECT_TRUE (juce::String (row.caption).isNotEmpty()) << row.id;
        // A positive coarse step marks a knob; only continuous rows may have one, and its fine
        // step must be smaller.
        if (row.feel.step > 0.0f)
        {
            EXPECT_EQ (row.kind, params::Kind::continuous) << row.id;
            EXPECT_GT (row.feel.step, row.feel.fineStep) << row.id;
        }
    }
}
