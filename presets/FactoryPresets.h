#pragma once

#include <array>

namespace sorvane::plugin
{
class SorvaneAudioProcessor;
}

namespace sorvane::presets
{
/** One factory preset: plain parameter values in their own units. */
struct FactoryPreset
{
    const char* name;        // menu item text and PRESETS chip caption (UTF-8)
    const char* category;    // menu section header
    const char* description; // a note on the source it was tuned on
    float amount;            // %
    float range;             // dB
    float bandLo;            // Hz
    float bandHi;            // Hz
    int style;               // 0 Smooth, 1 Split, 2 Surgical
    float speed;             // %
    float sensitivity;       // %
    int latencyMode;         // 0 Precise, 1 Live
    int stereoMode;          // 0 Stereo, 1 Mid Focus, 2 Sides
    float channelLink;       // %
};

constexpr int numFactoryPresets = 24;

/** The factory presets in menu order (the menu id is the 1-based position). */
extern const std::array<FactoryPreset, numFactoryPresets> factory;

/** Index of the row called `name` (exact match), or -1. */
int findFactoryPreset (const char* name) noexcept;

/** The parameter identifiers a factory preset sets, in the order it sets them,
    with the value row `index` gives each: its ten table columns, then Relative
    threshold, threshold offset 0 and both trims 0. Output, listen, bypass and
    the absolute threshold are left alone. */
std::array<std::pair<const char*, float>, 14> factoryValues (int index) noexcept;

/** Applies row `index` to the live parameters, one change gesture per
    parameter, and records it as the shown preset (no user preset shown).
    Message thread. Returns false for an index outside the table. */
bool applyFactoryPreset (sorvane::plugin::SorvaneAudioProcessor& processor, int index);

} // namespace sorvane::presets
