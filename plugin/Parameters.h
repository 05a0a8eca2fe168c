#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sorvane::params
{
/** Identifiers: part of the saved-state and automation contract with hosts. */
namespace ids
{
    inline constexpr const char* amount = "amount";
    inline constexpr const char* range = "range";
    inline constexpr const char* bandLo = "bandLo";
    inline constexpr const char* bandHi = "bandHi";
    inline constexpr const char* style = "style";
    inline constexpr const char* speed = "speed";
    inline constexpr const char* listen = "listen";
    inline constexpr const char* output = "output";
    inline constexpr const char* bypass = "bypass";
    inline constexpr const char* thresholdMode = "thresholdMode";
    inline constexpr const char* thresholdOffset = "thresholdOffset";
    inline constexpr const char* absThreshold = "absThreshold";
    inline constexpr const char* latencyMode = "latencyMode";
    inline constexpr const char* stereoMode = "stereoMode";
    inline constexpr const char* channelLink = "channelLink";
    inline constexpr const char* attackTrim = "attackTrim";
    inline constexpr const char* releaseTrim = "releaseTrim";
    inline constexpr const char* sensitivity = "sensitivity";
} // namespace ids

/** All eighteen identifiers in creation order (the order hosts see). */
inline constexpr const char* allIds[] = {
    ids::amount, ids::range, ids::bandLo, ids::bandHi, ids::style, ids::speed,
    ids::listen, ids::output, ids::bypass, ids::thresholdMode, ids::thresholdOffset,
    ids::absThreshold, ids::latencyMode, ids::stereoMode, ids::channelLink,
    ids::attackTrim, ids::releaseTrim, ids::sensitivity
};
inline constexpr int numParameters = (int) (sizeof (allIds) / sizeof (allIds[0]));

/** Display names, in the same order as allIds. */
inline constexpr const char* allNames[] = {
    "Amount", "Range", "Band Low", "Band High", "Style", "Speed", "Listen", "Output", "Bypass",
    "Threshold Mode", "Threshold Offset", "Absolute Threshold", "Latency Mode", "Stereo Mode",
    "Channel Link", "Attack Trim", "Release Trim", "Sensitivity"
};
static_assert (sizeof (allNames) / sizeof (allNames[0]) == (size_t) numParameters);

// Choice lists: the item order is the choice index used everywhere else.
inline const juce::StringArray styleChoices { "Smooth", "Split", "Surgical" };
inline const juce::StringArray listenChoices { "Off", "Band", "Voice", "Removed" };
inline const juce::StringArray thresholdChoices { "Relative", "Absolute" };
inline const juce::StringArray latencyChoices { "Precise", "Live" };
inline const juce::StringArray stereoChoices { "Stereo", "Mid Focus", "Sides" };

enum Listen { listenOff = 0, listenBand = 1, listenVoice = 2, listenRemoved = 3 };

/** 4000 Hz sits at the middle of the "bandLo" travel. */
inline constexpr float bandLoSkew = 0.43067654967308044f;
/** The geometric mean of 2000 and 20000 Hz sits at the middle of the "bandHi" travel. */
inline constexpr float bandHiSkew = 0.48605668544769287f;

/** The engine's in-band level scale reads a full-scale sine about 38 dB above
    dBFS of in-band level: "absThreshold" is shown that much lower. */
inline constexpr float absThresholdDisplayOffsetDb = 38.0f;

juce::String absThresholdToText (float value);
float absThresholdFromText (const juce::String& text);

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

} // namespace sorvane::params
