// The factory presets on the real processor: what each row sets, what it
// leaves alone, and the shown-preset record it leaves in the session.

#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

using namespace sorvane;

namespace
{
// Reads the plain-unit value, such as dB or Hz, through the parameter state's atomic raw value.
// The tests compare with exact float equality, so every preset value must land exactly on the
// parameter's grid.
float plain (sorvane::plugin::SorvaneAudioProcessor& p, const char* id)
{
    return p.parameterState().getRawParameterValue (id)->load();
}

// Converts the plain value to 0..1 before setValueNotifyingHost, so listeners see the change just
// as they would see a host edit.
void setPlain (sorvane::plugin::SorvaneAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Serialises the whole processor state into a block, as a host does when it saves a session.
juce::MemoryBlock saved (sorvane::plugin::SorvaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (sorvane::plugin::SorvaneAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Decodes a state block written in JUCE's XML-to-binary form. The result is null if the block is
// in some other form.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}
} // namespace

TEST (FactoryPresets, EveryRowAppliesItsValuesAndOnlyThose)
{
    // Table indices are zero-based: row 0 is the first factory preset and row 23 is the last.
    EXPECT_STREQ (presets::factory[0].name, "Close Pop Lead");
    EXPECT_STREQ (presets::factory[23].name, "Tracking Monitor");
    // The lookup is case-sensitive. A name with the wrong case gives -1, just like an unknown
    // name.
    EXPECT_EQ (presets::findFactoryPreset ("Duet Unlinked"), 15);
    EXPECT_EQ (presets::findFactoryPreset ("duet unlinked"), -1);

    // Rows as the product ships them, spelled out (the loop below checks that
    // every row lands; these check that the rows say what they should).
    struct Shipped
    {
        const char* name;
        float amount, range, bandLo, bandHi, style, speed, sensitivity, latencyMode, stereoMode, channelLink;
    };
    // These values are written out here rather than read from the table. An edit that changes a
    // shipped row therefore fails here, even though the table-driven loop below would still pass.
    for (const Shipped row : { Shipped { "Wide Stack Sides", 100, 8, 5500, 12500, 0, 0, 50, 0, 2, 60 },
                               Shipped { "Live Stage Vocal", 100, 8, 4200, 9500, 1, 10, 55, 1, 0, 100 },
                               Shipped { "Whisper Track", 70, 4, 5000, 12000, 0, -15, 40, 0, 0, 100 },
                               Shipped { "Duet Unlinked", 100, 7, 4500, 10500, 2, 0, 50, 0, 0, 20 } })
    {
        sorvane::plugin::SorvaneAudioProcessor p;
        // If the name is missing, findFactoryPreset gives -1, applyFactoryPreset returns false,
        // and the ASSERT stops the test.
        ASSERT_TRUE (presets::applyFactoryPreset (p, presets::findFactoryPreset (row.name))) << row.name;
        const float expected[] = { row.amount, row.range, row.bandLo, row.bandHi, row.style, row.speed,
                                   row.sensitivity, row.latencyMode, row.stereoMode, row.channelLink };
        const char* ids[] = { "amount", "range", "bandLo", "bandHi", "style", "speed", "sensitivity", "latencyMode",
                              "stereoMode", "channelLink" };
        for (size_t i = 0; i < std::size (ids); ++i)
            EXPECT_EQ (plain (p, ids[i]), expected[i]) << row.name << " " << ids[i];
    }

    // Before each row is applied, parameters the presets must not touch are moved off their
    // defaults. Those the presets must reset are moved off zero, so both cases become visible.
    for (int i = 0; i < presets::numFactoryPresets; ++i)
    {
        const auto& row = presets::factory[(size_t) i];
        SCOPED_TRACE (row.name);
        sorvane::plugin::SorvaneAudioProcessor p;
        setPlain (p, "output", -4.0f);
        setPlain (p, "listen", 2.0f);
        setPlain (p, "bypass", 1.0f);
        setPlain (p, "thresholdMode", 1.0f);
        setPlain (p, "absThreshold", -20.0f);
        setPlain (p, "attackTrim", 30.0f);
        // Copies the live settings into the other A/B slot and keeps a copy of that slot, so it
        // can be checked later that applying a preset only writes the live slot.
        p.copyLiveToOther();
        const auto otherSlot = p.copyOtherSlot();

        // Counts gesture begins and ends across every parameter. Value changes are ignored,
        // because only the bracketing is checked.
        struct GestureCounter final : juce::AudioProcessorParameter::Listener
        {
            int begins = 0, ends = 0;
            void parameterValueChanged (int, float) override {}
            void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends) += 1; }
        } gestures;
        for (auto* parameter : p.getParameters())
            parameter->addListener (&gestures);

        ASSERT_TRUE (presets::applyFactoryPreset (p, i));
        for (auto* parameter : p.getParameters())
            parameter->removeListener (&gestures);

        // 14 is the ten row values plus the four fields that are reset to zero: thresholdMode,
        // thresholdOffset, attackTrim and releaseTrim. Each is written inside its own begin/end
        // gesture pair.
        EXPECT_EQ (gestures.begins, 14);
        EXPECT_EQ (gestures.ends, 14);
        EXPECT_EQ (plain (p, "amount"), row.amount);
        EXPECT_EQ (plain (p, "range"), row.range);
        EXPECT_EQ (plain (p, "bandLo"), row.bandLo);
        EXPECT_EQ (plain (p, "bandHi"), row.bandHi);
        EXPECT_EQ (plain (p, "style"), (float) row.style);
        EXPECT_EQ (plain (p, "speed"), row.speed);
        EXPECT_EQ (plain (p, "sensitivity"), row.sensitivity);
        EXPECT_EQ (plain (p, "latencyMode"), (float) row.latencyMode);
        EXPECT_EQ (plain (p, "stereoMode"), (float) row.stereoMode);
        EXPECT_EQ (plain (p, "channelLink"), row.channelLink);
        EXPECT_EQ (plain (p, "thresholdMode"), 0.0f);
        EXPECT_EQ (plain (p, "thresholdOffset"), 0.0f);
        EXPECT_EQ (plain (p, "attackTrim"), 0.0f);
        EXPECT_EQ (plain (p, "releaseTrim"), 0.0f);
        // Left as they were.
        EXPECT_EQ (plain (p, "output"), -4.0f);
        EXPECT_EQ (plain (p, "listen"), 2.0f);
        EXPECT_EQ (plain (p, "bypass"), 1.0f);
        EXPECT_EQ (plain (p, "absThreshold"), -20.0f);
        EXPECT_TRUE (p.copyOtherSlot().isEquivalentTo (otherSlot)) << "the other A/B slot is untouched";
        // The shown-preset record takes the zero-based row index and drops any user preset name.
        EXPECT_EQ (p.shownPreset().snapshot().factoryIndex, i);
        EXPECT_TRUE (p.shownPreset().snapshot().userPreset.isEmpty());
    }
    sorvane::plugin::SorvaneAudioProcessor p;
    // 24 is one past the last row, so it and -1 are both refused.
    EXPECT_FALSE (presets::applyFactoryPreset (p, 24));
    EXPECT_FALSE (presets::applyFactoryPreset (p, -1));
}

// A user preset name recorded before a factory preset is applied must not survive into the saved
// session.
TEST (FactoryPresets, TheShownPresetTravelsWithTheSession)
{
    sorvane::plugin::SorvaneAudioProcessor a, b;
    a.shownPreset().setUserPreset ("Mine");
    presets::applyFactoryPreset (a, 15);
    const auto xml = xmlOf (saved (a));
    // The state XML stores the zero-based row index as text. The user-preset attribute is absent
    // rather than empty.
    EXPECT_EQ (xml->getStringAttribute ("tlvrShownPreset"), "15");
    EXPECT_FALSE (xml->hasAttribute ("tlvrShownUserPreset"));
    // Restoring into a second processor brings the same record back, and its index still points at
    // the expected table row.
    restore (b, saved (a));
    EXPECT_EQ (b.shownPreset().snapshot().factoryIndex, 15);
    EXPECT_STREQ (presets::factory[(size_t) b.shownPreset().snapshot().factoryIndex].name, "Duet Unlinked");
}
