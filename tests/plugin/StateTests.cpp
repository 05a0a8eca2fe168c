#include "ProcessorRig.h"
#include "support/ProcessorState.h"

#include "talvor/presets/PresetAdapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace sorvane;
using namespace sorvane::test;

namespace
{
juce::File fixture (const juce::String& name)
{
    return juce::File (SORVANE_PLUGIN_FIXTURES).getChildFile (name);
}

juce::MemoryBlock blobFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto xml = juce::parseXML (xmlText);
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

} // namespace

TEST (SessionState, AFreshInstanceRoundTripsToDefaults)
{
    sorvane::plugin::SorvaneAudioProcessor a, b;
    const auto block = saved (a);
    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "SORVANE");
    ASSERT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getAttributeName (0), "stateVersion");
    EXPECT_EQ (xml->getAttributeName (1), "refCalDb");
    EXPECT_EQ (xml->getAttributeName (2), "abLive");
    EXPECT_EQ (xml->getStringAttribute ("stateVersion"), "2");
    EXPECT_EQ (xml->getStringAttribute ("abLive"), "A");
    EXPECT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getChildElement (0)->getNumChildElements(), 18);

    restore (b, block);
    EXPECT_EQ (normalisedValues (a), normalisedValues (b));
    EXPECT_EQ (b.getRefCalDb(), 0.0f);
    EXPECT_TRUE (b.isLiveSlotA());
    EXPECT_FALSE (b.copyOtherSlot().isValid());
    EXPECT_EQ (b.shownPreset().snapshot().factoryIndex, -1);
    EXPECT_TRUE (b.shownPreset().snapshot().userPreset.isEmpty());
    EXPECT_EQ (b.getRestoreCount(), 1);
    EXPECT_FALSE (b.isLegacyTiming());

    // The defaults a user expects after reopening such a session.
    EXPECT_EQ (plain (b, "amount"), 100.0f);
    EXPECT_EQ (plain (b, "range"), 6.0f);
    EXPECT_EQ (plain (b, "bandLo"), 4500.0f);
    EXPECT_EQ (plain (b, "bandHi"), 10000.0f);
    EXPECT_EQ (plain (b, "style"), 2.0f);
    EXPECT_EQ (plain (b, "sensitivity"), 50.0f);
}

TEST (SessionState, EverythingRoundTripsIntoASecondInstance)
{
    for (const uint32_t seed : { 1u, 2u, 3u, 4u, 5u })
    {
        SCOPED_TRACE ("parameter seed " + std::to_string (seed));
        sorvane::plugin::SorvaneAudioProcessor a, b;
        makeUnusual (a, seed);
        a.abSwitchTo (false);          // B live; the other slot holds A's values
        setPlain (a, "amount", 42.0f); // B now differs from A
        makeUnusual (b, seed + 100);   // the target starts somewhere else entirely

        restore (b, saved (a));
        EXPECT_EQ (normalisedValues (a), normalisedValues (b));
        EXPECT_EQ (bitsOf (b.getRefCalDb()), bitsOf (a.getRefCalDb())) << "refCalDb to the bit";
        EXPECT_FALSE (b.isLiveSlotA());
        EXPECT_TRUE (b.copyOtherSlot().isValid());
        EXPECT_EQ (b.shownPreset().snapshot().factoryIndex, a.shownPreset().snapshot().factoryIndex);
        EXPECT_EQ (b.shownPreset().snapshot().userPreset, a.shownPreset().snapshot().userPreset);

        // Pressing A brings back A's values in both.
        a.abSwitchTo (true);
        b.abSwitchTo (true);
        EXPECT_EQ (normalisedValues (a), normalisedValues (b));
        EXPECT_NE (plain (b, "amount"), 42.0f);
    }
}

TEST (SessionState, OldAndOddStatesChangeExactlyWhatTheyShould)
{
    struct Case
    {
        const char* file;
        bool applies; // false: nothing at all changes
        bool legacyTiming;
        float refCalDb;
        bool liveSlotIsA;
        bool otherSlotFilled;
        int shownIndex;
        const char* shownUser;
        const char* changedId; // a parameter the state sets...
        float changedTo;       // ...and its value afterwards
    };
    const Case cases[] = {
        { "versionless.xml", true, true, 1.5f, true, false, -1, "", "amount", 80.0f },
        { "version7.xml", true, false, -2.25f, true, false, -1, "", "amount", 120.0f },
        { "lowercase-root.xml", true, false, 0.5f, false, false, -1, "", "speed", 25.0f },
        { "foreign-root.xml", false, false, 3.0f, true, true, 7, "Keep", "amount", 33.0f },
        { "empty-ab-other.xml", true, false, 0.0f, false, false, -1, "", "amount", 60.0f },
        // An empty parameter tree: every parameter takes its default.
        { "shown-minus5.xml", true, false, 0.0f, true, false, -1, "", "amount", 100.0f },
        { "shown-30.xml", true, false, 0.0f, true, false, 30, "Night Vox", "amount", 100.0f },
        { "non-finite.xml", true, false, 0.0f, true, true, -1, "", "amount", 33.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto text = fixture (c.file).loadFileAsString();
        ASSERT_TRUE (text.isNotEmpty()) << "missing fixture " << c.file;

        // A processor with a filled other slot, a calibration and a shown preset,
        // so that what a restore clears is visible.
        sorvane::plugin::SorvaneAudioProcessor p;
        setPlain (p, "amount", 33.0f);
        p.copyLiveToOther();
        p.setRefCalDb (3.0f);
        p.shownPreset().set (7, "Keep");
        const auto before = normalisedValues (p);

        restore (p, blobFromXml (text));

        EXPECT_EQ (p.getRestoreCount(), c.applies ? 1 : 0);
        EXPECT_EQ (p.isLegacyTiming(), c.legacyTiming);
        EXPECT_EQ (p.getRefCalDb(), c.refCalDb);
        EXPECT_EQ (p.isLiveSlotA(), c.liveSlotIsA);
        EXPECT_EQ (p.copyOtherSlot().isValid(), c.otherSlotFilled);
        EXPECT_EQ (p.shownPreset().snapshot().factoryIndex, c.shownIndex);
        EXPECT_EQ (p.shownPreset().snapshot().userPreset, juce::String (c.shownUser));
        EXPECT_EQ (plain (p, c.changedId), c.changedTo);
        if (! c.applies)
        {
            EXPECT_EQ (normalisedValues (p), before);
        }
    }
}

TEST (SessionState, NonFiniteValuesKeepWhatTheParametersHold)
{
    sorvane::plugin::SorvaneAudioProcessor p;
    setPlain (p, "amount", 33.0f);
    setPlain (p, "range", 7.0f);
    restore (p, blobFromXml (fixture ("non-finite.xml").loadFileAsString()));
    EXPECT_EQ (plain (p, "amount"), 33.0f);
    EXPECT_EQ (plain (p, "range"), 7.0f);
    EXPECT_EQ (plain (p, "speed"), 12.5f);
    EXPECT_EQ (p.getRefCalDb(), 0.0f);

    // A bad value in the other slot falls back to the default.
    p.abSwitchTo (false);
    EXPECT_EQ (plain (p, "amount"), 100.0f);
    EXPECT_EQ (plain (p, "range"), 3.0f);
}

TEST (SessionState, WhatARestoreAppliesIsWhatTheNextSaveWrites)
{
    // The first of a repeated attribute counts, text inside the tree is
    // ignored, and values read as numbers the way the framework reads them.
    sorvane::plugin::SorvaneAudioProcessor p, mirror;
    setPlain (mirror, "amount", 77.0f);
    restore (p, blobFromXml (fixture ("odd-xml.xml").loadFileAsString()));
    EXPECT_EQ (p.getRestoreCount(), 1);
    EXPECT_EQ (plain (p, "amount"), 0.0f);
    EXPECT_EQ (plain (p, "range"), 9.5f);
    EXPECT_EQ (plain (p, "speed"), 12.5f);

    restore (mirror, saved (p));
    EXPECT_EQ (normalisedValues (mirror), normalisedValues (p));
}

TEST (SessionState, MalformedXmlIsRefusedBeforeItCanHangOrCrash)
{
    // parser-hang.bin (found by the state fuzzer, first byte dropped) sent the
    // framework's XML reader into an endless loop.
    juce::MemoryBlock hang;
    ASSERT_TRUE (fixture ("parser-hang.bin").loadFileAsData (hang));
    const auto hangText = juce::String::fromUTF8 (static_cast<const char*> (hang.getData()) + 1, (int) hang.getSize() - 1);

    juce::String deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<a>";
    const juce::String cases[] = {
        hangText,
        "<SORVANE><PARAMETERS>" + deep + "</PARAMETERS></SORVANE>",        // nesting far too deep
        "<SORVANE stateVersion=\"2\"><< /></SORVANE>",                     // a tag without a name
        "<SORVANE stateVersion=2/>",                                       // an unquoted attribute
        "<SORVANE><PARAMETERS></SORVANE></PARAMETERS>",                    // crossed tags
        "<SORVANE>&bogus;</SORVANE>",                                      // an unknown entity
        "<!DOCTYPE x [<!ENTITY e \"<SORVANE/>\">]><SORVANE>&e;</SORVANE>", // a document type
        "<SORVANE/><SORVANE/>",                                            // two roots
    };
    for (const auto& text : cases)
    {
        sorvane::plugin::SorvaneAudioProcessor p;
        setPlain (p, "amount", 33.0f);
        juce::MemoryBlock block;
        const auto utf8 = text.toStdString();
        const uint32_t magic = 0x21324356, length = (uint32_t) utf8.size();
        block.append (&magic, 4);
        block.append (&length, 4);
        block.append (utf8.data(), utf8.size());
        block.append ("", 1);
        restore (p, block);
        EXPECT_EQ (p.getRestoreCount(), 0) << text.substring (0, 60);
        EXPECT_EQ (plain (p, "amount"), 33.0f);
    }

    // What the processor writes itself always passes.
    sorvane::plugin::SorvaneAudioProcessor source, p;
    makeUnusual (source, 12);
    restore (p, saved (source));
    EXPECT_EQ (p.getRestoreCount(), 1);
}

TEST (SessionState, VersionOneIsWrittenUntilANewerStateArrives)
{
    sorvane::plugin::SorvaneAudioProcessor p;
    restore (p, blobFromXml (fixture ("versionless.xml").loadFileAsString()));
    EXPECT_EQ (xmlOf (saved (p))->getStringAttribute ("stateVersion"), "1");
    restore (p, blobFromXml (fixture ("version7.xml").loadFileAsString()));
    EXPECT_EQ (xmlOf (saved (p))->getStringAttribute ("stateVersion"), "2");
}

TEST (SessionState, DamagedBlobsChangeNothing)
{
    sorvane::plugin::SorvaneAudioProcessor source;
    makeUnusual (source, 9);
    const auto good = saved (source);

    sorvane::plugin::SorvaneAudioProcessor p;
    setPlain (p, "amount", 33.0f);
    const auto before = normalisedValues (p);

    // Every truncation of a good blob (the framework's own reader would take
    // most of them as a partial session), and garbage of every length up to 64 bytes.
    // The last byte is only the text's terminator, so a blob missing just that
    // is whole; anything shorter has lost part of the session.
    for (size_t length = 0; length + 1 < good.getSize(); ++length)
        p.setStateInformation (good.getData(), (int) length);
    const uint32_t seed = 77;
    SCOPED_TRACE ("garbage seed " + std::to_string (seed));
    std::mt19937 random (seed);
    for (int length = 0; length <= 64; ++length)
    {
        std::vector<uint8_t> garbage ((size_t) length);
        for (auto& byte : garbage)
            byte = (uint8_t) random();
        p.setStateInformation (garbage.data(), length);
    }
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (good.getData(), -5);

    EXPECT_EQ (p.getRestoreCount(), 0);
    EXPECT_EQ (normalisedValues (p), before);
    EXPECT_TRUE (p.isLiveSlotA());

    p.setStateInformation (good.getData(), (int) good.getSize() - 1);
    EXPECT_EQ (p.getRestoreCount(), 1);
    EXPECT_EQ (normalisedValues (p), normalisedValues (source));
}

namespace
{
/** The session of saved-0.2.12.state: B live, both slots filled, a shown factory preset. */
juce::MemoryBlock savedOldSession()
{
    sorvane::plugin::SorvaneAudioProcessor p;
    setPlain (p, "amount", 120.0f);
    setPlain (p, "bandLo", 5200.0f);
    p.abSwitchTo (false);
    setPlain (p, "style", 1.0f);
    setPlain (p, "latencyMode", 1.0f);
    p.setRefCalDb (-1.75f);
    // What "Duet Unlinked" (factory row 15) set then, as a window applies it:
    // the session is frozen here, whatever the factory table holds later.
    // clang-format off
    for (const auto& [id, value] : { std::pair<const char*, float> { "amount", 100.0f }, { "range", 7.0f }, { "bandLo", 4500.0f },
                                      { "bandHi", 10500.0f }, { "style", 2.0f }, { "speed", 0.0f }, { "sensitivity", 50.0f },
                                      { "latencyMode", 0.0f }, { "stereoMode", 0.0f }, { "channelLink", 20.0f },
                                      { "thresholdMode", 0.0f }, { "thresholdOffset", 0.0f }, { "attackTrim", 0.0f },
                                      { "releaseTrim", 0.0f } })
        setPlain (p, id, value);
    // clang-format on
    p.shownPreset().set (15, {});
    setPlain (p, "output", -3.0f);
    return saved (p);
}
} // namespace

TEST (SessionState, TheSameSessionIsSavedByteForByteAsBefore)
{
    // Hosts compare and store these bytes: the layout of a saved session does
    // not drift (attribute order, number text, tree layout).
    juce::MemoryBlock before;
    ASSERT_TRUE (fixture ("saved-0.2.12.state").loadFileAsData (before));
    EXPECT_TRUE (savedOldSession() == before);
}

TEST (SessionState, AStateSavedByThisVersionStillRestores)
{
    // Checked in: a session saved by 0.2.12 with B live and both slots filled.
    const auto file = fixture ("saved-0.2.12.state");
    if (juce::SystemStats::getEnvironmentVariable ("SORVANE_REGENERATE_FIXTURES", {}) == "1")
    {
        const auto block = savedOldSession();
        ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
    }
    juce::MemoryBlock block;
    ASSERT_TRUE (file.loadFileAsData (block)) << "missing fixture " << file.getFullPathName();

    sorvane::plugin::SorvaneAudioProcessor p;
    restore (p, block);
    EXPECT_EQ (p.getRestoreCount(), 1);
    EXPECT_FALSE (p.isLiveSlotA());
    EXPECT_EQ (p.getRefCalDb(), -1.75f);
    EXPECT_EQ (p.shownPreset().snapshot().factoryIndex, 15);
    EXPECT_EQ (plain (p, "output"), -3.0f);
    EXPECT_EQ (plain (p, "channelLink"), 20.0f); // "Duet Unlinked"
    EXPECT_EQ (plain (p, "bandLo"), 4500.0f);
    p.abSwitchTo (true);
    EXPECT_EQ (plain (p, "amount"), 120.0f);
    EXPECT_EQ (plain (p, "bandLo"), 5200.0f);
    EXPECT_EQ (plain (p, "style"), 2.0f);
}

TEST (AbSlots, SwitchingAndCopying)
{
    sorvane::plugin::SorvaneAudioProcessor p;
    setPlain (p, "amount", 80.0f);
    p.abSwitchTo (false); // the empty slot takes the live settings
    EXPECT_FALSE (p.isLiveSlotA());
    EXPECT_EQ (plain (p, "amount"), 80.0f);
    EXPECT_TRUE (p.copyOtherSlot().isValid());

    setPlain (p, "amount", 60.0f);
    p.abSwitchTo (true);
    EXPECT_EQ (plain (p, "amount"), 80.0f);
    p.abSwitchTo (true); // already live: nothing changes
    EXPECT_EQ (plain (p, "amount"), 80.0f);
    p.abSwitchTo (false);
    EXPECT_EQ (plain (p, "amount"), 60.0f);

    p.copyLiveToOther(); // A->B: both slots the same
    p.abSwitchTo (true);
    EXPECT_EQ (plain (p, "amount"), 60.0f);
    EXPECT_TRUE (p.isLiveSlotA());

    // The other slot is a copy: editing the live tree never reaches it.
    setPlain (p, "range", 12.0f);
    EXPECT_NE ((float) p.copyOtherSlot().getChildWithProperty ("id", "range")["value"], 12.0f);
}

TEST (UserPresetValues, EveryGridValueOfTheSkewedBandsLandsExactly)
{
    // A stored value is the normalised image of a plain value on the parameter's
    // grid; after snapping, reading it back through the range gives that image
    // exactly, for every grid value of both skewed band edges.
    sorvane::plugin::SorvaneAudioProcessor p;
    int neededSnapping = 0;
    for (const char* id : { "bandLo", "bandHi" })
    {
        auto& parameter = *p.parameterState().getParameter (id);
        const auto& range = parameter.getNormalisableRange();
        for (float hz = range.start; hz <= range.end; hz += 1.0f)
        {
            const float v = parameter.convertTo0to1 (hz);
            const float c = talvor::presets::snapNormalised (parameter, v);
            neededSnapping += c != v ? 1 : 0;
            ASSERT_EQ (bitsOf (parameter.convertTo0to1 (parameter.convertFrom0to1 (c))), bitsOf (v)) << id << " " << hz;
        }
    }
    std::printf ("grid values that needed snapping: %d\n", neededSnapping);
}
