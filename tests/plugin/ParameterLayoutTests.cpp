/*
 * Checks the parameters a full SorvaneAudioProcessor exposes to hosts. There must be eighteen of
 * them in table order, with matching ids, names and version hint, and the bypass at its fixed
 * slot. Each float's range, step, default and unit is checked, along with each choice list against
 * the shared params arrays, the band skews against params' constants, and text conversion with the
 * absolute threshold's 38 dB shown offset. Each test constructs its own processor, so none depends
 * on another's values.
 */
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sorvane;

TEST (ParameterLayout, HostsSeeEighteenParametersInTableOrder)
{
    SorvaneAudioProcessor processor;
    const auto& list = processor.getParameters();
    const char* names[] = { "Amount", "Range", "Band Low", "Band High", "Style", "Speed", "Listen", "Output", "Bypass",
                            "Threshold Mode", "Threshold Offset", "Absolute Threshold", "Latency Mode", "Stereo Mode",
                            "Channel Link", "Attack Trim", "Release Trim", "Sensitivity" };
    // params::allNames is checked against the literal list first, so a renamed entry shows here on
    // its own.
    for (int i = 0; i < params::numParameters; ++i)
        EXPECT_STREQ (params::allNames[i], names[i]);
    // ASSERT stops the test before the loop below could index past a shorter list.
    ASSERT_EQ (list.size(), params::numParameters);
    for (int i = 0; i < list.size(); ++i)
    {
        // Each entry must be a ranged parameter to carry a paramID; a null cast ends the test.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, params::allIds[i]);
        EXPECT_EQ (p->getName (64), names[i]);
        // Every parameter carries version hint 1.
        EXPECT_EQ (p->getVersionHint(), 1);
    }
    // Bypass sits ninth, at index 8, matching its place in names, and the processor must report
    // that same object as its bypass parameter.
    EXPECT_EQ (processor.getBypassParameter(), list[8]);
    EXPECT_EQ (processor.getBypassParameter()->getName (64), "Bypass");
}

TEST (ParameterLayout, RangesDefaultsAndUnitsMatchTheTable)
{
    struct Row { const char* id; float start, end, step, defaultValue; const char* unit; };
    const Row rows[] = {
        { "amount", 0, 150, 0.1f, 100, "%" },       { "range", 0, 24, 0.1f, 6, "dB" },
        { "bandLo", 1000, 16000, 1, 4500, "Hz" },   { "bandHi", 2000, 20000, 1, 10000, "Hz" },
        { "speed", -50, 50, 0.1f, 0, "%" },         { "output", -12, 12, 0.1f, 0, "dB" },
        { "thresholdOffset", -12, 12, 0.1f, 0, "dB" }, { "absThreshold", -60, 0, 0.1f, -30, "dBFS" },
        { "channelLink", 0, 100, 0.1f, 100, "%" },  { "attackTrim", -50, 50, 0.1f, 0, "%" },
        { "releaseTrim", -50, 50, 0.1f, 0, "%" },   { "sensitivity", 0, 100, 0.1f, 50, "%" },
    };
    SorvaneAudioProcessor processor;
    auto& tree = processor.parameterState();
    for (const auto& r : rows)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (tree.getParameter (r.id));
        ASSERT_NE (p, nullptr) << r.id;
        EXPECT_EQ (p->range.start, r.start) << r.id;
        EXPECT_EQ (p->range.end, r.end) << r.id;
        EXPECT_FLOAT_EQ (p->range.interval, r.step) << r.id;
        EXPECT_FLOAT_EQ (p->get(), r.defaultValue) << r.id;
        EXPECT_EQ (p->getLabel(), r.unit) << r.id;
    }

    // Items are held by reference to the params arrays, so the check below compares whole lists,
    // order included.
    struct Choice { const char* id; const juce::StringArray& items; int defaultIndex; };
    for (const Choice c : { Choice { "style", params::styleChoices, 2 }, Choice { "listen", params::listenChoices, 0 },
                            Choice { "thresholdMode", params::thresholdChoices, 0 },
                            Choice { "latencyMode", params::latencyChoices, 0 },
                            Choice { "stereoMode", params::stereoChoices, 0 } })
    {
        auto* p = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (c.id));
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->choices, c.items) << c.id;
        EXPECT_EQ (p->getIndex(), c.defaultIndex) << c.id;
    }
    // Comparing with the shared arrays alone would still pass if both changed together; these
    // literals pin the text and order of each list.
    EXPECT_EQ (params::styleChoices.joinIntoString ("|"), "Smooth|Split|Surgical");
    EXPECT_EQ (params::listenChoices.joinIntoString ("|"), "Off|Band|Voice|Removed");
    EXPECT_EQ (params::stereoChoices.joinIntoString ("|"), "Stereo|Mid Focus|Sides");
    EXPECT_FALSE (*dynamic_cast<juce::AudioParameterBool*> (tree.getParameter ("bypass")));
}

TEST (ParameterLayout, BandSkewsPutTheirCentresMidTravelBitForBit)
{
    juce::NormalisableRange<float> lo (1000.0f, 16000.0f, 1.0f);
    lo.setSkewForCentre (4000.0f);
    juce::NormalisableRange<float> hi (2000.0f, 20000.0f, 1.0f);
    hi.setSkewForCentre (std::sqrt (2000.0f * 20000.0f));

    auto bits = [] (float f) { uint32_t b; std::memcpy (&b, &f, 4); return b; };
    EXPECT_EQ (bits (lo.skew), bits (0.43067654967308044f));
    EXPECT_EQ (bits (hi.skew), bits (0.48605668544769287f));

    SorvaneAudioProcessor processor;
    auto* bandLo = dynamic_cast<juce::AudioParameterFloat*> (processor.parameterState().getParameter ("bandLo"));
    auto* bandHi = dynamic_cast<juce::AudioParameterFloat*> (processor.parameterState().getParameter ("bandHi"));
    // The processor's skews must equal params' constants bit for bit, while the lines above pin
    // what setSkewForCentre yields for the same centres.
    EXPECT_EQ (bits (bandLo->range.skew), bits (params::bandLoSkew));
    EXPECT_EQ (bits (bandHi->range.skew), bits (params::bandHiSkew));
    // With symmetricSkew off, the skew runs from the range start rather than about its midpoint,
    // which is what puts each centre at half travel.
    EXPECT_FALSE (bandLo->range.symmetricSkew);
    EXPECT_NEAR (bandLo->convertFrom0to1 (0.5f), 4000.0f, 1.0f);
    EXPECT_NEAR (bandHi->convertFrom0to1 (0.5f), 6324.56f, 1.0f);
}

TEST (ParameterLayout, TextConversions)
{
    SorvaneAudioProcessor processor;
    auto& tree = processor.parameterState();
    auto* abs = tree.getParameter ("absThreshold");

    struct In { const char* text; float stored; };
    // Shown text is 38 below stored: "-68" stores -30, "-120" would be -82 and clamps to -60, and
    // a "dBFS" suffix is accepted.
    for (const In c : { In { "-68", -30.0f }, In { "-38", 0.0f }, In { "-120", -60.0f }, In { "-50.5 dBFS", -12.5f } })
        EXPECT_NEAR (abs->convertFrom0to1 (abs->getValueForText (c.text)), c.stored, 1e-4f) << c.text;

    struct Out { const char* id; float value; const char* text; };
    // The offset holds at both ends: -60 shows as "-98.0" and 0 as "-38.0".
    for (const Out c : { Out { "absThreshold", -30.0f, "-68.0" }, Out { "absThreshold", -60.0f, "-98.0" },
                         Out { "absThreshold", 0.0f, "-38.0" }, Out { "amount", 87.3f, "87.3" },
                         Out { "bandLo", 4500.0f, "4500" }, Out { "output", -3.0f, "-3.0" },
                         Out { "style", 1.0f, "Split" }, Out { "stereoMode", 1.0f, "Mid Focus" } })
    {
        auto* p = tree.getParameter (c.id);
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 0), c.text) << c.id << " " << c.value;
    }
}
