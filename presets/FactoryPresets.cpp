/*
 * Holds the factory presets as a constant table of plain parameter values, and turns a chosen row
 * into live parameter changes. findFactoryPreset maps a menu name to a row index. factoryValues
 * expands a row into fourteen identifier and value pairs, with four extra threshold and trim
 * parameters fixed at zero. applyFactoryPreset pushes those pairs to the processor's parameters
 * one at a time, then records the row as the shown preset.
 */
#include "FactoryPresets.h"

#include "plugin/PluginProcessor.h"

#include <cstring>

namespace sorvane::presets
{
// clang-format off
const std::array<FactoryPreset, numFactoryPresets> factory { {
    { "Close Pop Lead",     "Female Vocal",      "close condenser, modern pop chain",  100, 7, 5200, 11500, 2,   0, 50, 0, 0, 100 },
    { "Bright Condenser",   "Female Vocal",      "airy capsule that spits at 8k",      110, 9, 4800, 12500, 2,  10, 55, 0, 0, 100 },
    { "Airy Ballad",        "Female Vocal",      "keeps the air, touches the esses",    85, 5, 5500, 11000, 2, -10, 45, 0, 0, 100 },
    { "Soprano Belt",       "Female Vocal",      "high tessitura, hot top octave",     105, 8, 6000, 13000, 2,   5, 55, 0, 0, 100 },
    { "Whisper Track",      "Female Vocal",      "whisper is mostly sibilance; easy",   70, 4, 5000, 12000, 0, -15, 40, 0, 0, 100 },
    { "Dark Male VO",       "Male Vocal",        "low voice, esses sit low too",       100, 7, 3200,  7500, 2,   0, 55, 0, 0, 100 },
    { "Baritone Crooner",   "Male Vocal",        "ribbon-warm, only the edges",         90, 6, 3000,  7000, 2, -10, 50, 0, 0, 100 },
    { "Rock Lead",          "Male Vocal",        "driven chain sharpens every S",      105, 8, 3800,  9000, 2,  10, 55, 0, 0, 100 },
    { "Tenor Pop",          "Male Vocal",        "bright male lead, pop top end",      100, 7, 4200,  9500, 2,   0, 50, 0, 0, 100 },
    { "Fast Rap",           "Spoken & Rap",      "dense flow, quick close events",     105, 8, 4500, 10500, 2,  20, 55, 0, 0, 100 },
    { "Podcast Spoken",     "Spoken & Rap",      "conversational mic, mid distance",    95, 6, 4000,  9000, 2,   0, 50, 0, 0, 100 },
    { "Broadcast VO",       "Spoken & Rap",      "proximity chain, compressed hard",   100, 7, 3600,  8500, 2,   5, 55, 0, 0, 100 },
    { "Audiobook Soft",     "Spoken & Rap",      "intimate level, gentle hand",         85, 5, 4200,  9500, 2, -10, 45, 0, 0, 100 },
    { "BV Blend",           "Stacks",            "stacked backers, tilt not surgery",  100, 8, 5000, 12000, 0,   0, 50, 0, 0, 100 },
    { "Wide Stack Sides",   "Stacks",            "sizzle lives in the sides only",     100, 8, 5500, 12500, 0,   0, 50, 0, 2,  60 },
    { "Duet Unlinked",      "Stacks",            "two voices L/R, each rides alone",   100, 7, 4500, 10500, 2,   0, 50, 0, 0,  20 },
    { "Hi-Hat Tamer",       "Cymbals & Strings", "per-hit bite control",               100, 9, 6500, 14000, 2,  25, 60, 0, 0, 100 },
    { "Cymbal Wash",        "Cymbals & Strings", "overheads, ease the wash",            90, 6, 7000, 16000, 0,  10, 45, 0, 0, 100 },
    { "Acoustic Sparkle",   "Cymbals & Strings", "steel-string zing, kept alive",       85, 5, 5500, 12000, 0,   0, 45, 0, 0, 100 },
    { "Vocal Bus Glue",     "Bus & Live",        "gentle catch-all after the blend",    90, 5, 4500, 11000, 0,  -5, 45, 0, 0, 100 },
    { "Full Mix De-Harsh",  "Bus & Live",        "master-bus harshness, feather it",    80, 4, 5000,  9500, 0, -10, 40, 0, 0, 100 },
    { "Streaming Sheen",    "Bus & Live",        "post-limiter top-end sheen",          85, 4, 6000, 12000, 0,   0, 45, 0, 0, 100 },
    { "Live Stage Vocal",   "Bus & Live",        "zero latency; Split runs honest",    100, 8, 4200,  9500, 1,  10, 55, 1, 0, 100 },
    { "Tracking Monitor",   "Bus & Live",        "cue-mix safety while cutting",        90, 6, 4500, 10000, 0,   0, 50, 1, 0, 100 },
} };
// clang-format on

int findFactoryPreset (const char* name) noexcept
{
    // Linear scan in menu order, using an exact, case-sensitive byte comparison. A null name never
    // matches, so it returns -1 just like an unknown name.
    for (int i = 0; i < numFactoryPresets; ++i)
        if (name != nullptr && std::strcmp (factory[(size_t) i].name, name) == 0)
            return i;
    return -1;
}

// Builds the pairs in the order the header documents. This function does not reject a bad index,
// so callers that need validation have to check the range themselves, as applyFactoryPreset does.
std::array<std::pair<const char*, float>, 14> factoryValues (int index) noexcept
{
    // The index is clamped rather than rejected: -3 reads row 0, and 30 reads row 23, the last
    // one.
    const auto& row = factory[(size_t) std::clamp (index, 0, numFactoryPresets - 1)];
    namespace id = params::ids;
    // Integer choices are cast to float so every pair has one value type. For example, "Wide Stack
    // Sides" yields stereoMode 2.0 and channelLink 60. The last four entries are the same for
    // every row: threshold mode 0, then a zero offset and two zero trims.
    return { { { id::amount, row.amount },
               { id::range, row.range },
               { id::bandLo, row.bandLo },
               { id::bandHi, row.bandHi },
               { id::style, (float) row.style },
               { id::speed, row.speed },
               { id::sensitivity, row.sensitivity },
               { id::latencyMode, (float) row.latencyMode },
               { id::stereoMode, (float) row.stereoMode },
               { id::channelLink, row.channelLink },
               { id::thresholdMode, 0.0f },
               { id::thresholdOffset, 0.0f },
               { id::attackTrim, 0.0f },
               { id::releaseTrim, 0.0f } } };
}

bool applyFactoryPreset (sorvane::plugin::SorvaneAudioProcessor& processor, int index)
{
    // This check is needed because factoryValues would clamp an invalid index to a real row and
    // apply that row instead.
    if (index < 0 || index >= numFactoryPresets)
        return false;

    // One gesture per parameter: a host records fourteen separate touches.
    for (const auto& [id, value] : factoryValues (index))
    {
        // An identifier the processor's parameter state does not know is skipped, and the
        // remaining parameters are still applied.
        if (auto* parameter = processor.parameterState().getParameter (id))
        {
            parameter->beginChangeGesture();
            // The table holds plain units, so each value is mapped through that parameter's own
            // range to 0..1. For example, a bandLo of 5200 Hz becomes its normalised position
            // within the bandLo range.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            parameter->endChangeGesture();
        }
    }

    // Runs only after every value is set. The empty second argument is what the header describes
    // as no user preset being shown.
    processor.shownPreset().set (index, {});
    return true;
}

} // namespace sorvane::presets
