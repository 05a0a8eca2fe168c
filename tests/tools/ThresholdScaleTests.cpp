// One absolute threshold, however it travels: what the window shows, what a
// host shows, what --set takes, what --list-params and the report print, and
// what a preset written by --save-preset brings back are the same level.

#include "params/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "tools/render/ParameterAssignment.h"
#include "tools/render/PresetOptions.h"
#include "tools/render/Report.h"
#include "ui/ExactKnob.h"

#include <gtest/gtest.h>

namespace
{
using sorvane::plugin::SorvaneAudioProcessor;
namespace params = sorvane::params;

juce::RangedAudioParameter& absThreshold (SorvaneAudioProcessor& p)
{
    return *p.parameterState().getParameter (params::ids::absThreshold);
}

float storedOf (SorvaneAudioProcessor& p)
{
    auto& parameter = absThreshold (p);
    return parameter.convertFrom0to1 (parameter.getValue());
}

bool setThroughTheCommandLine (SorvaneAudioProcessor& p, const juce::String& text)
{
    juce::String error;
    const auto resolved = sorvane::tools::resolveAssignment (p, params::ids::absThreshold, text, error);
    if (! resolved)
        return false;
    resolved->parameter->setValueNotifyingHost (resolved->normalisedValue);
    return true;
}

juce::String listedLine (SorvaneAudioProcessor& p)
{
    for (const auto& line : sorvane::tools::describeParameters (p))
        if (line.startsWith (params::ids::absThreshold))
            return line;
    return {};
}
} // namespace

TEST (ThresholdScale, OneLevelThroughEveryPath)
{
    // shown (dBFS of in-band level), as typed; stored, as sessions and presets keep it
    struct Case
    {
        const char* typed;
        float stored;
        const char* window;
        const char* host;
        const char* listed;
    };
    const Case cases[] = {
        { "-70", -32.0f, "-70.00 dBFS", "-70.0", "(now -70)" },
        { "-98", -60.0f, "-98.00 dBFS", "-98.0", "(now -98)" },    // the lowest
        { "-38 dBFS", 0.0f, "-38.00 dBFS", "-38.0", "(now -38)" }, // the highest, with its unit
        { "-55.5", -17.5f, "-55.50 dBFS", "-55.5", "(now -55.5)" },
    };
    const auto folder = juce::File::createTempFile ("threshold-scale");
    folder.createDirectory();

    for (const auto& c : cases)
    {
        SorvaneAudioProcessor p;
        ASSERT_TRUE (setThroughTheCommandLine (p, c.typed)) << c.typed;
        EXPECT_NEAR (storedOf (p), c.stored, 1e-3f) << "--set absThreshold=" << c.typed;

        const float stored = storedOf (p);
        EXPECT_EQ (sorvane::ui::knobValueToText (params::ids::absThreshold, stored), c.window) << c.typed;
        EXPECT_EQ (absThreshold (p).getText (absThreshold (p).getValue(), 16), c.host) << c.typed;
        EXPECT_TRUE (listedLine (p).endsWith (c.listed)) << listedLine (p);
        EXPECT_TRUE (listedLine (p).contains ("-98 to -38 dBFS")) << listedLine (p);

        // The window's text typed back into the window and into --set: the same threshold.
        EXPECT_NEAR (*sorvane::ui::knobTextToValue (params::ids::absThreshold, c.window), stored, 1e-3f);
        SorvaneAudioProcessor fromWindowText;
        ASSERT_TRUE (setThroughTheCommandLine (fromWindowText, c.window));
        EXPECT_NEAR (storedOf (fromWindowText), stored, 1e-3f) << c.window;

        // The report's settings in Absolute mode.
        auto* mode = p.parameterState().getParameter (params::ids::thresholdMode);
        mode->setValueNotifyingHost (mode->convertTo0to1 (1.0f));
        // clang-format off
        EXPECT_TRUE (sorvane::tools::describeSettings (p.parameterState()).joinIntoString (" ").contains (
            juce::String ("Threshold Absolute ") + c.host)) << c.typed;
        // clang-format on

        // A preset written by --save-preset and read back by --preset-file.
        const auto file = folder.getChildFile ("scale.tlpreset");
        juce::String error;
        ASSERT_TRUE (sorvane::tools::savePresetFile (p, file.getFullPathName(), "Scale", error)) << error;
        SorvaneAudioProcessor loaded;
        sorvane::tools::RenderOptions options;
        options.presetFile = file.getFullPathName();
        ASSERT_TRUE (sorvane::tools::applyPresetOptions (options, loaded, &loaded, error)) << error;
        EXPECT_NEAR (storedOf (loaded), stored, 1e-3f) << c.typed;
        EXPECT_TRUE (listedLine (loaded).endsWith (c.listed)) << listedLine (loaded);
    }
    folder.deleteRecursively();

    // Out of the shown range, and the stored range is not the shown one.
    SorvaneAudioProcessor p;
    juce::String error;
    EXPECT_FALSE (sorvane::tools::resolveAssignment (p, params::ids::absThreshold, "-30", error).has_value());
    EXPECT_EQ (error, "value -30 for 'absThreshold' is outside -98 to -38 dBFS");
}
