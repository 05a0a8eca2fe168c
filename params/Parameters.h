#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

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

enum class Kind
{
    continuous,  // AudioParameterFloat over [start, end] in steps of `step`
    choice,      // AudioParameterChoice over `choices`; values are item indices
    toggle       // AudioParameterBool; values 0 (off) and 1 (on)
};

/** One host parameter, in plain units. */
struct Info
{
    const char* id;
    const char* name;                  // display name hosts show
    Kind kind;
    float start, end, step, skew;      // continuous only (0, 0, 0, 1 otherwise)
    float defaultValue;                // plain value; a choice's item index; 0 or 1
    const char* unit;                  // unit label ("" for none)
    const juce::StringArray* choices;  // choice parameters only
};

/** Every parameter, in creation order (the order hosts see). The layout, the
    tests and the tools all read this one table. */
// clang-format off
inline constexpr std::array<Info, 18> table { {
    { ids::amount,          "Amount",             Kind::continuous,     0,   150, 0.1f, 1,            100, "%",    nullptr },
    { ids::range,           "Range",              Kind::continuous,     0,    24, 0.1f, 1,              6, "dB",   nullptr },
    { ids::bandLo,          "Band Low",           Kind::continuous,  1000, 16000, 1,    bandLoSkew,  4500, "Hz",   nullptr },
    { ids::bandHi,          "Band High",          Kind::continuous,  2000, 20000, 1,    bandHiSkew, 10000, "Hz",   nullptr },
    { ids::style,           "Style",              Kind::choice,         0,     0, 0,    1,              2, "",     &styleChoices },
    { ids::speed,           "Speed",              Kind::continuous,   -50,    50, 0.1f, 1,              0, "%",    nullptr },
    { ids::listen,          "Listen",             Kind::choice,         0,     0, 0,    1,              0, "",     &listenChoices },
    { ids::output,          "Output",             Kind::continuous,   -12,    12, 0.1f, 1,              0, "dB",   nullptr },
    { ids::bypass,          "Bypass",             Kind::toggle,         0,     0, 0,    1,              0, "",     nullptr },
    { ids::thresholdMode,   "Threshold Mode",     Kind::choice,         0,     0, 0,    1,              0, "",     &thresholdChoices },
    { ids::thresholdOffset, "Threshold Offset",   Kind::continuous,   -12,    12, 0.1f, 1,              0, "dB",   nullptr },
    { ids::absThreshold,    "Absolute Threshold", Kind::continuous,   -60,     0, 0.1f, 1,            -30, "dBFS", nullptr },
    { ids::latencyMode,     "Latency Mode",       Kind::choice,         0,     0, 0,    1,              0, "",     &latencyChoices },
    { ids::stereoMode,      "Stereo Mode",        Kind::choice,         0,     0, 0,    1,              0, "",     &stereoChoices },
    { ids::channelLink,     "Channel Link",       Kind::continuous,     0,   100, 0.1f, 1,            100, "%",    nullptr },
    { ids::attackTrim,      "Attack Trim",        Kind::continuous,   -50,    50, 0.1f, 1,              0, "%",    nullptr },
    { ids::releaseTrim,     "Release Trim",       Kind::continuous,   -50,    50, 0.1f, 1,              0, "%",    nullptr },
    { ids::sensitivity,     "Sensitivity",        Kind::continuous,     0,   100, 0.1f, 1,             50, "%",    nullptr },
} };
// clang-format on

inline constexpr int numParameters = (int) table.size();

/** The row of an identifier (exact match), or nullptr. */
const Info* find (juce::StringRef id) noexcept;

/** The row whose display name is `name` (ignoring case), or nullptr. */
const Info* findByName (juce::StringRef name) noexcept;

/** A choice parameter's item text for `index`; empty when `id` is not a choice
    parameter or the index is not one of its items. */
juce::String choiceItemText (juce::StringRef id, int index);

/** The index of a choice parameter's item called `text` (ignoring case), or -1. */
int choiceItemIndex (juce::StringRef id, juce::StringRef text);

juce::String absThresholdToText (float value);
float absThresholdFromText (const juce::String& text);

/** The eighteen parameters of the table, in its order. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

} // namespace sorvane::params
