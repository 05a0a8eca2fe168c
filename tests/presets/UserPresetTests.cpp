/*
 * Checks that a user preset captured from one processor and sent through the text file format
 * lands bit-for-bit on another, for every covered parameter. It also checks that parameters
 * outside the adapter keep their live values, and that loading a user preset records its name in
 * the shown-preset snapshot and the saved state.
 */
#include "support/ProcessorState.h"

#include "presets/FactoryPresets.h"
#include "presets/UserPresets.h"
#include "talvor/presets/PresetAdapter.h"

#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

TEST (UserPresetValues, CapturedValuesLandExactlyWhenApplied)
{
    const uint32_t seed = 31;
    // A fixed seed makes makeUnusual repeatable, and the trace names the seed if a check fails.
    SCOPED_TRACE ("parameter seed " + std::to_string (seed));
    sorvane::plugin::SorvaneAudioProcessor source, target;
    makeUnusual (source, seed);
    const auto from = presets::makeUserPresetAdapter (source);
    const auto to = presets::makeUserPresetAdapter (target);

    const auto covered = talvor::presets::coveredParameters (from);
    // ASSERT rather than EXPECT, so front() and back() are never reached on an empty list.
    ASSERT_EQ (covered.size(), 15u);
    EXPECT_EQ (covered.front()->paramID, "amount");
    EXPECT_EQ (covered.back()->paramID, "sensitivity");

    // Through the file format and back.
    std::string text;
    ASSERT_TRUE (talvor::presets::serialize (talvor::presets::capturePreset (from, "Round Trip"), text).ok());
    talvor::presets::Preset read;
    ASSERT_TRUE (talvor::presets::deserialize (text, "Srvn", read).ok());
    // Output gets a known value before the apply, so the check after the loop can tell that
    // applyPreset left it alone.
    setPlain (target, "output", 5.0f);
    talvor::presets::applyPreset (to, read);

    for (auto* parameter : covered)
    {
        auto* mirrored = target.parameterState().getParameter (parameter->paramID);
        // Comparing raw bits rather than floats means any rounding through the text format shows
        // up as a failure.
        EXPECT_EQ (bitsOf (mirrored->getValue()), bitsOf (parameter->getValue())) << parameter->paramID;
    }
    EXPECT_EQ (plain (target, "output"), 5.0f) << "excluded parameters keep their live values";

    // A missing value takes the default; out-of-range values clamp.
    read.params = { { "amount", 7.0f } };
    talvor::presets::applyPreset (to, read);
    EXPECT_EQ (plain (target, "amount"), 150.0f);
    EXPECT_EQ (plain (target, "range"), 6.0f);
}

TEST (UserPresetValues, LoadingAPresetRecordsItsNameForTheWindowAndTheSession)
{
    sorvane::plugin::SorvaneAudioProcessor p;
    presets::applyFactoryPreset (p, 3);
    const talvor::presets::Preset preset { "Srvn", "Night Vox", { { "amount", 0.2f } }, {} };
    talvor::presets::applyUserPreset (presets::makeUserPresetAdapter (p), preset);

    // The preset's 0.2 for amount reads back here as a plain 30.
    EXPECT_EQ (plain (p, "amount"), 30.0f);
    EXPECT_EQ (p.shownPreset().snapshot().userPreset, "Night Vox");
    EXPECT_EQ (p.shownPreset().snapshot().factoryIndex, 3) << "the factory row stays; the user preset wins on display";
    EXPECT_EQ (xmlOf (saved (p))->getStringAttribute ("tlvrShownUserPreset"), "Night Vox");
}
