/*
 * Builds the parameter layout hosts see, in creation order, and the text conversion for the
 * absolute threshold. Two helpers give every parameter the ID version 1. The absolute threshold is
 * added by hand so it can carry string functions: these shift the stored value by
 * absThresholdDisplayOffsetDb for display and shift it back when a value is typed in.
 */
#include "Parameters.h"

namespace sorvane::params
{
namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    // The range snaps values to `step`, and `skew` shapes the control's travel (1 is linear).
    // `unit` becomes the label shown after the value.
    void addFloat (Layout& layout, const char* id, const char* name, float start, float end, float step,
                   float skew, float defaultValue, const char* unit)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 }, name, juce::NormalisableRange<float> (start, end, step, skew), defaultValue,
            juce::AudioParameterFloatAttributes().withLabel (unit)));
    }

    // `defaultIndex` is a position in `items`, so it follows the order of the choice lists.
    void addChoice (Layout& layout, const char* id, const char* name, const juce::StringArray& items, int defaultIndex)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, items, defaultIndex));
    }
} // namespace

// Shows the stored value shifted down by the offset, to one decimal: a stored -30 reads "-68.0".
juce::String absThresholdToText (float value)
{
    return juce::String (value - absThresholdDisplayOffsetDb, 1);
}

// The inverse of absThresholdToText: typed "-68" is stored as -30.
float absThresholdFromText (const juce::String& text)
{
    return (float) (text.getDoubleValue() + absThresholdDisplayOffsetDb);
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    Layout layout;
    addFloat (layout, ids::amount, "Amount", 0.0f, 150.0f, 0.1f, 1.0f, 100.0f, "%");
    addFloat (layout, ids::range, "Range", 0.0f, 24.0f, 0.1f, 1.0f, 6.0f, "dB");
    addFloat (layout, ids::bandLo, "Band Low", 1000.0f, 16000.0f, 1.0f, bandLoSkew, 4500.0f, "Hz");
    addFloat (layout, ids::bandHi, "Band High", 2000.0f, 20000.0f, 1.0f, bandHiSkew, 10000.0f, "Hz");
    // Default index 2 of styleChoices is "Surgical".
    addChoice (layout, ids::style, "Style", styleChoices, 2);
    addFloat (layout, ids::speed, "Speed", -50.0f, 50.0f, 0.1f, 1.0f, 0.0f, "%");
    addChoice (layout, ids::listen, "Listen", listenChoices, 0);
    addFloat (layout, ids::output, "Output", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB");
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::bypass, 1 }, "Bypass", false));
    addChoice (layout, ids::thresholdMode, "Threshold Mode", thresholdChoices, 0);
    addFloat (layout, ids::thresholdOffset, "Threshold Offset", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB");

    // Stored from -60 to 0, so it displays as -98 to -38 dBFS, with the default -30 shown as -68.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ids::absThreshold, 1 }, "Absolute Threshold",
        juce::NormalisableRange<float> (-60.0f, 0.0f, 0.1f, 1.0f), -30.0f,
        juce::AudioParameterFloatAttributes()
            .withLabel ("dBFS")
            .withStringFromValueFunction ([] (float v, int) { return absThresholdToText (v); })
            .withValueFromStringFunction ([] (const juce::String& t) { return absThresholdFromText (t); })));

    addChoice (layout, ids::latencyMode, "Latency Mode", latencyChoices, 0);
    addChoice (layout, ids::stereoMode, "Stereo Mode", stereoChoices, 0);
    addFloat (layout, ids::channelLink, "Channel Link", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, "%");
    addFloat (layout, ids::attackTrim, "Attack Trim", -50.0f, 50.0f, 0.1f, 1.0f, 0.0f, "%");
    addFloat (layout, ids::releaseTrim, "Release Trim", -50.0f, 50.0f, 0.1f, 1.0f, 0.0f, "%");
    addFloat (layout, ids::sensitivity, "Sensitivity", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, "%");
    return layout;
}

} // namespace sorvane::params
