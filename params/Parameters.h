#pragma once

#include "engine/LevelScale.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <string_view>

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
/** The detect selector's items: the stereo modes in a few letters each. */
inline const juce::StringArray stereoControlItems { "STEREO", "MID", "SIDES" };

enum Listen
{
    listenOff = 0,
    listenBand = 1,
    listenVoice = 2,
    listenRemoved = 3
};

/** 4000 Hz sits at the middle of the "bandLo" travel. */
inline constexpr float bandLoSkew = 0.43067654967308044f;
/** The geometric mean of 2000 and 20000 Hz sits at the middle of the "bandHi" travel. */
inline constexpr float bandHiSkew = 0.48605668544769287f;

/** "absThreshold" is stored on the engine's level scale and shown in dBFS of
    in-band level, that much lower. */
inline constexpr float absThresholdDisplayOffsetDb = engine::levelAboveDbfsDb;

enum class Kind
{
    continuous, // AudioParameterFloat over [start, end] in steps of `step`
    choice,     // AudioParameterChoice over `choices`; values are item indices
    toggle      // AudioParameterBool; values 0 (off) and 1 (on)
};

/** How a knob steps, in the parameter's own units: the wheel and arrow-key
    grid (coarse and fine), and while dragging a snap to whole multiples of
    `snap` with a detent of `detent` around 0 (0: none). */
struct Feel
{
    float step, fineStep, snap, detent;
};

/** One host parameter, in plain units, and how the window shows it. */
struct Info
{
    const char* id;
    const char* name; // display name hosts show
    Kind kind;
    float start, end, step, skew;          // continuous only (0, 0, 0, 1 otherwise)
    float defaultValue;                    // plain value; a choice's item index; 0 or 1
    const char* unit;                      // unit label ("" for none)
    const juce::StringArray* choices;      // choice parameters only
    const char* caption;                   // the window's name for its control ("AMOUNT", "ABS THR")
    const juce::StringArray* controlItems; // a choice's items on its control; nullptr: the choices in capitals
    float displayOffset;                   // hosts and the window show the stored value minus this
    Feel feel;                             // knobs only (all 0 otherwise)
};

// Knob feels: the dB knobs snap to whole decibels with a detent at 0 dB while
// dragging; the percentage knobs step by 5 (fine 1) and do not snap.
inline constexpr Feel percentFeel { 5, 1, 0, 0 };
inline constexpr Feel decibelFeel { 0.5f, 0.1f, 1, 0.35f };
inline constexpr Feel thresholdFeel { 1, 0.1f, 1, 0.35f };
inline constexpr Feel noFeel { 0, 0, 0, 0 };

/** Every parameter, in creation order (the order hosts see). The layout, the
    window, the tests and the tools all read this one table. */
// clang-format off
inline constexpr std::array<Info, 18> table { {
    { ids::amount,          "Amount",             Kind::continuous,     0,   150, 0.1f, 1,            100, "%",    nullptr,           "AMOUNT",    nullptr, 0,  percentFeel },
    { ids::range,           "Range",              Kind::continuous,     0,    24, 0.1f, 1,              6, "dB",   nullptr,           "RANGE",     nullptr, 0,  decibelFeel },
    { ids::bandLo,          "Band Low",           Kind::continuous,  1000, 16000, 1,    bandLoSkew,  4500, "Hz",   nullptr,           "LOW EDGE",  nullptr, 0,  noFeel },
    { ids::bandHi,          "Band High",          Kind::continuous,  2000, 20000, 1,    bandHiSkew, 10000, "Hz",   nullptr,           "HIGH EDGE", nullptr, 0,  noFeel },
    { ids::style,           "Style",              Kind::choice,         0,     0, 0,    1,              2, "",     &styleChoices,     "STYLE",     nullptr, 0,  noFeel },
    { ids::speed,           "Speed",              Kind::continuous,   -50,    50, 0.1f, 1,              0, "%",    nullptr,           "SPEED",     nullptr, 0,  percentFeel },
    { ids::listen,          "Listen",             Kind::choice,         0,     0, 0,    1,              0, "",     &listenChoices,    "LISTEN",    nullptr, 0,  noFeel },
    { ids::output,          "Output",             Kind::continuous,   -12,    12, 0.1f, 1,              0, "dB",   nullptr,           "OUTPUT",    nullptr, 0,  decibelFeel },
    { ids::bypass,          "Bypass",             Kind::toggle,         0,     0, 0,    1,              0, "",     nullptr,           "BYPASS",    nullptr, 0,  noFeel },
    { ids::thresholdMode,   "Threshold Mode",     Kind::choice,         0,     0, 0,    1,              0, "",     &thresholdChoices, "THRESHOLD", nullptr, 0,  noFeel },
    { ids::thresholdOffset, "Threshold Offset",   Kind::continuous,   -12,    12, 0.1f, 1,              0, "dB",   nullptr,           "OFFSET",    nullptr, 0,  decibelFeel },
    { ids::absThreshold,    "Absolute Threshold", Kind::continuous,   -60,     0, 0.1f, 1,            -30, "dBFS", nullptr,           "ABS THR",   nullptr, absThresholdDisplayOffsetDb, thresholdFeel },
    { ids::latencyMode,     "Latency Mode",       Kind::choice,         0,     0, 0,    1,              0, "",     &latencyChoices,   "LATENCY",   nullptr, 0,  noFeel },
    { ids::stereoMode,      "Stereo Mode",        Kind::choice,         0,     0, 0,    1,              0, "",     &stereoChoices,    "DETECT",    &stereoControlItems, 0, noFeel },
    { ids::channelLink,     "Channel Link",       Kind::continuous,     0,   100, 0.1f, 1,            100, "%",    nullptr,           "LINK",      nullptr, 0,  percentFeel },
    { ids::attackTrim,      "Attack Trim",        Kind::continuous,   -50,    50, 0.1f, 1,              0, "%",    nullptr,           "ATTACK",    nullptr, 0,  percentFeel },
    { ids::releaseTrim,     "Release Trim",       Kind::continuous,   -50,    50, 0.1f, 1,              0, "%",    nullptr,           "RELEASE",   nullptr, 0,  percentFeel },
    { ids::sensitivity,     "Sensitivity",        Kind::continuous,     0,   100, 0.1f, 1,             50, "%",    nullptr,           "SENSE",     nullptr, 0,  percentFeel },
} };
// clang-format on

inline constexpr int numParameters = (int) table.size();

/** The row of an identifier (exact match), or nullptr. */
const Info* find (juce::StringRef id) noexcept;

/** The row of one of the identifiers in `ids`; usable in constant expressions
    (`params::row (ids::bandLo).start`). An unknown identifier does not compile
    there, and elsewhere gives the first row. */
constexpr const Info& row (std::string_view id) noexcept
{
    for (const auto& candidate : table)
        if (std::string_view (candidate.id) == id)
            return candidate;
    return table[0];
}

/** The row whose display name is `name` (ignoring case), or nullptr. */
const Info* findByName (juce::StringRef name) noexcept;

/** A choice parameter's item text for `index`; empty when `id` is not a choice
    parameter or the index is not one of its items. */
juce::String choiceItemText (juce::StringRef id, int index);

/** The index of a choice parameter's item called `text` (ignoring case), or -1. */
int choiceItemIndex (juce::StringRef id, juce::StringRef text);

/** A choice's item `index` as its control in the window writes it ("MID"). */
juce::String controlItemText (const Info& row, int index);

/** Every item of a choice as its control writes them ("STEREO", "MID", "SIDES"). */
juce::StringArray controlItems (const Info& row);

/** What hosts and the window show for a stored value, and back. */
constexpr float toShown (const Info& row, float stored) noexcept { return stored - row.displayOffset; }
constexpr float fromShown (const Info& row, float shown) noexcept { return shown + row.displayOffset; }

/** The range as the window's texts name it, in shown values: "0–150%",
    "0–24 dB", "±50%", "±12 dB", and for a range of negative levels
    "−98 to −38 dBFS" (real minus signs, whole numbers). */
juce::String rangeText (const Info& row);

juce::String absThresholdToText (float value);
float absThresholdFromText (const juce::String& text);

/** The eighteen parameters of the table, in its order. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

} // namespace sorvane::params
