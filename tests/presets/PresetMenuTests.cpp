// The PRESETS menu on the real processor: what the menu lists, what each item
// does to the parameters, the current user preset and the shown-preset record,
// and the dialogs with their texts. Presets live in a temporary folder.
//
// The dialogs are real desktop windows, which need an X display: CTest runs
// this binary under tests/support/with-display.sh. Run by hand without a
// display, the dialog tests skip (the others run).

#include "talvor/presets/TempFolder.h"

#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetsMenu.h"
#include "presets/UserPresets.h"
#include "talvor/presets/UserPresetMenu.h"

#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <thread>

namespace
{
using talvor::presets::Entry;
using talvor::presets::Preset;
using talvor::presets::UserPresetMenu;
using namespace talvor::presets::testing;
namespace fs = std::filesystem;
namespace messages = talvor::presets::messages;

//==============================================================================
/** One row of a popup menu as a user sees it. */
struct Row
{
    // The id is kept only for items. Headers, separators and submenus always compare with id 0.
    std::string kind; // "item", "header", "separator" or "submenu"
    int id = 0;
    std::string text;
    bool enabled = true;
    bool ticked = false;
    bool breakAfter = false;

    // Compares every field, so EXPECT_EQ on whole row vectors catches a wrong tick, enable state
    // or column break as well as wrong text.
    bool operator== (const Row& other) const
    {
        return kind == other.kind && id == other.id && text == other.text && enabled == other.enabled
               && ticked == other.ticked && breakAfter == other.breakAfter;
    }
};

// gtest uses this to print rows when an expectation on rows or row vectors fails.
std::ostream& operator<< (std::ostream& os, const Row& row)
{
    os << row.kind << " " << row.id << " \"" << row.text << "\"";
    if (! row.enabled)
        os << " disabled";
    if (row.ticked)
        os << " ticked";
    if (row.breakAfter)
        os << " column-break";
    return os;
}

// Plain items never carry a column break. The single row that does is written out as a full
// initialiser in the expected list.
Row item (int id, const std::string& text, bool enabled = true, bool ticked = false)
{
    return { "item", id, text, enabled, ticked, false };
}

Row header (const std::string& text) { return { "header", 0, text, true, false, false }; }
Row separator() { return { "separator", 0, "", true, false, false }; }
Row submenu (const std::string& text, bool enabled) { return { "submenu", 0, text, enabled, false, false }; }

// Flattens only the top level of the menu, because the iterator is not recursive. Submenu contents
// are read separately through subMenuOf.
std::vector<Row> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<Row> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        Row row;
        // Tests the flags in order: separator, then section header, then submenu, and anything
        // else is an item.
        row.kind = i.isSeparator ? "separator" : i.isSectionHeader  ? "header"
                                             : i.subMenu != nullptr ? "submenu"
                                                                    : "item";
        row.id = row.kind == "item" ? i.itemID : 0;
        row.text = i.text.toStdString();
        row.enabled = i.isEnabled;
        row.ticked = i.isTicked;
        row.breakAfter = i.shouldBreakAfter;
        rows.push_back (row);
    }
    return rows;
}

// Returns the first submenu whose text matches, or nullptr. Callers dereference the result
// directly, so the submenu must exist.
const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == text)
            return it.getItem().subMenu.get();
    return nullptr;
}

/** Every parameter's normalised value, in host order. */
std::vector<float> valuesOf (juce::AudioProcessor& p)
{
    // Used as a fingerprint of every parameter at once, to prove that a refused action changed
    // nothing.
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Works from the normalised value through the parameter's own range, which yields the same plain
// units as the raw value.
float plain (sorvane::plugin::SorvaneAudioProcessor& p, const char* id)
{
    auto* parameter = p.parameterState().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

void setPlain (sorvane::plugin::SorvaneAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Counts what a host sees: gesture begins and ends, and value changes. */
struct HostRecorder final : juce::AudioProcessorParameter::Listener
{
    // Listens to every parameter for as long as it lives, so it must be destroyed before the
    // processor. The tests keep it in a local scope.
    explicit HostRecorder (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~HostRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }
    // onValue lets a test act in the middle of a parameter write. One test uses it to destroy the
    // menu while a preset is still being applied.
    void parameterValueChanged (int, float) override
    {
        ++values;
        if (onValue)
            onValue();
    }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends) += 1; }

    juce::AudioProcessor& processor;
    int begins = 0, ends = 0, values = 0;
    std::function<void()> onValue;
};

using sorvane::test::runMessagesUntil;

/** Runs what is queued on the message thread: a dialog's answer and the
    calls it posts. */
void pump() { ASSERT_TRUE (sorvane::test::runQueuedMessages()); }

//==============================================================================
class PresetMenuTest : public ::testing::Test
{
protected:
    // Every test starts with a fresh menu bound to the fixture's processor and temporary folder.
    void SetUp() override { makeMenu(); }

    // The menu is destroyed first, so dialogs it still owns are dismissed. The pump then runs
    // their posted calls while the fixture is still alive.
    void TearDown() override
    {
        menu.reset();
        pump();
    }

    // The adapter's only directory is the temporary folder, so no test reads or writes any other
    // preset folder.
    talvor::presets::Adapter adapterFor (sorvane::plugin::SorvaneAudioProcessor& p)
    {
        auto adapter = sorvane::presets::makeUserPresetAdapter (p);
        adapter.directories = { folder };
        return adapter;
    }

    // The old menu is reset before the new one is made, so two menus never share the processor at
    // the same time.
    void makeMenu()
    {
        menu.reset();
        menu = std::make_unique<UserPresetMenu> (adapterFor (processor), owner);
        // Captions reported by the menu itself land in the same list as those sent through
        // setCaption, so a test sees every caption change in order.
        talvor::presets::showCurrentOnCaption (*menu, [this] (const juce::String& c) { captions.push_back (c.toStdString()); });
    }

    /** A preset file of the current settings, without touching the menu. */
    void savePreset (const std::string& name)
    {
        // Writes straight through the store, bypassing the dialogs. The menu's listing only picks
        // the file up when the menu is next built.
        ASSERT_TRUE (menu->adapter.makeStore().save (talvor::presets::capturePreset (menu->adapter, name), false).ok()) << name;
    }

    void savePreset (const std::string& name, std::vector<std::pair<std::string, float>> params)
    {
        // Lets a test write a file with exactly the chosen parameters. One test uses it to leave a
        // parameter out, as an older file would.
        const Preset preset { "Srvn", name, std::move (params), {} };
        ASSERT_TRUE (menu->adapter.makeStore().save (preset, false).ok()) << name;
    }

    fs::path fileOf (const std::string& name) const
    {
        // The file name comes from fileStemFor. A name such as "AC/DC" is therefore stored under a
        // different stem while the preset keeps its full name.
        return fs::path (folder) / (talvor::presets::fileStemFor (name) + ".tlpreset");
    }

    /** Builds the menu as a click on the chip does. */
    juce::PopupMenu openMenu() { return sorvane::presets::buildPresetsMenu (*menu); }

    /** The index of a listed preset in the last built menu. */
    int indexOf (const std::string& name) const
    {
        // Looks the name up in the listing from the last build. A missing name records a failure
        // and returns -1, which makes any id built from it wrong.
        for (size_t j = 0; j < menu->entries.size(); ++j)
            if (menu->entries[j].name == name)
                return (int) j;
        ADD_FAILURE() << name << " is not listed";
        return -1;
    }

    /** Opens the menu and chooses the item, as the window would. */
    void choose (int id)
    {
        // Rebuilding the menu first keeps the listing in step with the folder before the id is
        // handled.
        openMenu();
        chooseFromOpenMenu (id);
    }

    /** Chooses an item of the menu built last (files may have changed since). */
    void chooseFromOpenMenu (int id)
    {
        // endGestures and setCaption are the fixture's counting callbacks, so each test can check
        // how often gestures were ended and which captions were shown.
        sorvane::presets::handlePresetsMenuResult (id, processor, *menu, endGestures, setCaption);
    }

    void loadListed (const std::string& name)
    {
        // The menu is built once to learn the index, and choose builds it again. The index stays
        // valid because nothing changes the folder in between.
        openMenu();
        choose (UserPresetMenu::loadIdBase + indexOf (name));
        ASSERT_EQ (menu->current, juce::String (name));
    }

    talvor::presets::ShownPreset::Snapshot shown() const { return processor.shownPreset().snapshot(); }

    TempFolder temp;
    // This only names a path. The folder itself does not exist until something writes a preset or
    // reveals the folder.
    std::string folder = (temp / "Presets").string();
    sorvane::plugin::SorvaneAudioProcessor processor;
    juce::Component owner;
    std::unique_ptr<UserPresetMenu> menu;
    std::vector<std::string> captions;

    int gestureEnds = 0;
    bool windowSurvives = true;
    // Counts each call and returns windowSurvives. Returning false stands for a window that closed
    // when its gestures were ended.
    std::function<bool()> endGestures = [this] {
        ++gestureEnds;
        return windowSurvives;
    };
    std::function<void (const juce::String&)> setCaption = [this] (const juce::String& c) { captions.push_back (c.toStdString()); };
};

//==============================================================================
TEST_F (PresetMenuTest, WithNoSavedPresetsTheMenuIsTheFactoryRowsAndTheCommands)
{
    // Menu ids are the row index plus one. Shown index 3 is therefore id 4, "Soprano Belt", which
    // must still appear unticked.
    processor.shownPreset().set (3, {}); // a shown factory row is never ticked
    const auto menuShown = openMenu();

    // Factory rows take ids 1 to 24. The user section uses 10000 for the placeholder, 10001 for
    // "Save preset..." and 10002 for "Show preset folder".
    const std::vector<Row> expected {
        header ("Female Vocal"),
        item (1, "Close Pop Lead"),
        item (2, "Bright Condenser"),
        item (3, "Airy Ballad"),
        item (4, "Soprano Belt"),
        item (5, "Whisper Track"),
        header ("Male Vocal"),
        item (6, "Dark Male VO"),
        item (7, "Baritone Crooner"),
        item (8, "Rock Lead"),
        item (9, "Tenor Pop"),
        header ("Spoken & Rap"),
        item (10, "Fast Rap"),
        item (11, "Podcast Spoken"),
        item (12, "Broadcast VO"),
        { "item", 13, "Audiobook Soft", true, false, true }, // the first column ends here
        header ("Stacks"),
        item (14, "BV Blend"),
        item (15, "Wide Stack Sides"),
        item (16, "Duet Unlinked"),
        header ("Cymbals & Strings"),
        item (17, "Hi-Hat Tamer"),
        item (18, "Cymbal Wash"),
        item (19, "Acoustic Sparkle"),
        header ("Bus & Live"),
        item (20, "Vocal Bus Glue"),
        item (21, "Full Mix De-Harsh"),
        item (22, "Streaming Sheen"),
        item (23, "Live Stage Vocal"),
        item (24, "Tracking Monitor"),
        separator(),
        header ("User"),
        item (10000, "No saved presets yet", false),
        separator(),
        item (10001, "Save preset..."),
        submenu ("Rename preset", false),
        submenu ("Delete preset", false),
        item (10002, "Show preset folder"),
    };
    // The size is asserted first, so the loop below never indexes past the shorter vector.
    const auto rows = rowsOf (menuShown);
    ASSERT_EQ (rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ (rows[i], expected[i]) << "row " << i;

    EXPECT_TRUE (menu->entries.empty());
    EXPECT_FALSE (fs::exists (folder)) << "opening the menu never creates the folder";
}

TEST_F (PresetMenuTest, SavedPresetsAreListedAndOnlyTheCurrentOneIsTicked)
{
    // Names are saved out of order and in mixed case. The listing sorts them as A, b, c, with load
    // ids 10100 and up, rename ids 10500 and up, and delete ids 10900 and up.
    for (const char* name : { "b", "A", "c" })
        savePreset (name);

    struct Case
    {
        const char* recorded; // the shown record's user preset, adopted as current
        int tickedId;         // 0: none
    };
    // "B" differs from the listed "b" only in case and ticks nothing, so the match is
    // case-sensitive. "gone" names no file and also ticks nothing.
    for (const auto& c : { Case { "", 0 }, Case { "b", 10101 }, Case { "B", 0 }, Case { "gone", 0 } })
    {
        SCOPED_TRACE (std::string ("current \"") + c.recorded + "\"");
        // Records a user preset with no factory row, then makes the menu adopt that record as its
        // current preset.
        processor.shownPreset().set (-1, c.recorded);
        menu->adoptShown();
        const auto menuShown = openMenu();

        auto rows = rowsOf (menuShown);
        // Only the user section is compared, from its header to the end. The factory rows are
        // checked in the test above.
        const auto user = std::find (rows.begin(), rows.end(), header ("User"));
        ASSERT_NE (user, rows.end());
        const std::vector<Row> expected {
            header ("User"),
            item (10100, "A", true, c.tickedId == 10100),
            item (10101, "b", true, c.tickedId == 10101),
            item (10102, "c", true, c.tickedId == 10102),
            separator(),
            item (10001, "Save preset..."),
            submenu ("Rename preset", true),
            submenu ("Delete preset", true),
            item (10002, "Show preset folder"),
        };
        EXPECT_EQ (std::vector<Row> (user, rows.end()), expected);

        EXPECT_EQ (rowsOf (*subMenuOf (menuShown, "Rename preset")),
                   (std::vector<Row> { item (10500, "A"), item (10501, "b"), item (10502, "c") }));
        EXPECT_EQ (rowsOf (*subMenuOf (menuShown, "Delete preset")),
                   (std::vector<Row> { item (10900, "A"), item (10901, "b"), item (10902, "c") }));
        // Across the whole top level, exactly one row is ticked when a listed preset is current,
        // and none otherwise.
        EXPECT_EQ (std::count_if (rows.begin(), rows.end(), [] (const Row& r) { return r.ticked; }), c.tickedId != 0 ? 1 : 0);
    }
}

TEST_F (PresetMenuTest, AtMostTheFirst400PresetsAreListed)
{
    // The files are saved in reverse, and %03d zero padding makes text order match number order.
    // The cap therefore follows sorted names, not the order the files were written.
    for (int i = 449; i >= 0; --i)
        savePreset (juce::String::formatted ("Preset %03d", i).toStdString());

    const auto menuShown = openMenu();
    ASSERT_EQ (menu->entries.size(), 400u);
    EXPECT_EQ (menu->entries.front().name, "Preset 000");
    EXPECT_EQ (menu->entries.back().name, "Preset 399");

    std::map<int, std::string> loadItems;
    for (const auto& row : rowsOf (menuShown))
        if (row.kind == "item" && row.id >= 10100)
            loadItems[row.id] = row.text;
    // Each section reserves 400 ids. Load runs 10100 to 10499, rename 10500 to 10899 and delete
    // 10900 to 11299, so the blocks meet without overlapping.
    ASSERT_EQ (loadItems.size(), 400u);
    EXPECT_EQ (loadItems.begin()->first, 10100);
    EXPECT_EQ (loadItems.rbegin()->first, 10499);
    EXPECT_EQ (loadItems.rbegin()->second, "Preset 399");

    const auto renameRows = rowsOf (*subMenuOf (menuShown, "Rename preset"));
    const auto deleteRows = rowsOf (*subMenuOf (menuShown, "Delete preset"));
    ASSERT_EQ (renameRows.size(), 400u);
    ASSERT_EQ (deleteRows.size(), 400u);
    EXPECT_EQ (renameRows.back(), item (10899, "Preset 399"));
    EXPECT_EQ (deleteRows.back(), item (11299, "Preset 399"));
}

TEST_F (PresetMenuTest, TheMenuOpensFromTheChipInExactlyTwoColumns)
{
    juce::Component chip;
    // The popup is anchored to the chip and held at exactly two columns, neither more nor fewer.
    const auto options = sorvane::presets::presetsMenuOptions (chip);
    EXPECT_EQ (options.getTargetComponent(), &chip);
    EXPECT_EQ (options.getMinimumNumColumns(), 2);
    EXPECT_EQ (options.getMaximumNumColumns(), 2);

    // One column break, after row 13, whatever the user section holds.
    savePreset ("Mine");
    const auto rows = rowsOf (openMenu());
    std::vector<int> breaks;
    for (const auto& row : rows)
        if (row.breakAfter)
            breaks.push_back (row.id);
    // The only break follows id 13, "Audiobook Soft". The first column is therefore the first
    // three factory groups, and a user preset does not move it.
    EXPECT_EQ (breaks, std::vector<int> { 13 });
}

TEST_F (PresetMenuTest, LoadingSetsMissingParametersToTheirDefaultsAndLeavesTheExcludedOnes)
{
    // A preset saved before "sensitivity" existed: every covered value but that one.
    setPlain (processor, "amount", 120.0f);
    setPlain (processor, "bandLo", 5000.0f);
    std::vector<std::pair<std::string, float>> params;
    // Values are stored normalised, as getValue returns them, for every covered parameter except
    // sensitivity.
    for (auto* parameter : talvor::presets::coveredParameters (menu->adapter))
        if (parameter->paramID != "sensitivity")
            params.emplace_back (parameter->paramID.toStdString(), parameter->getValue());
    savePreset ("Old Vox", params);

    // Covered values are moved away from the file, and output and listen are set. Those two are
    // not in the file and are expected to stay as they are.
    setPlain (processor, "amount", 40.0f);
    setPlain (processor, "bandLo", 3000.0f);
    setPlain (processor, "sensitivity", 80.0f);
    setPlain (processor, "output", -3.0f);
    setPlain (processor, "listen", 2.0f);
    // Factory row 4 is recorded as shown, to check that loading a user preset keeps it.
    processor.shownPreset().set (4, {});

    // Records only what happens during the load, so the setPlain writes above are not counted.
    HostRecorder host (processor);
    loadListed ("Old Vox");

    EXPECT_EQ (plain (processor, "amount"), 120.0f);
    EXPECT_EQ (plain (processor, "bandLo"), 5000.0f);
    // 50 is the value the test expects sensitivity to take when the file leaves it out.
    EXPECT_EQ (plain (processor, "sensitivity"), 50.0f) << "missing from the file: its default";
    EXPECT_EQ (plain (processor, "output"), -3.0f);
    EXPECT_EQ (plain (processor, "listen"), 2.0f);
    EXPECT_EQ (host.begins, 0) << "a user preset is applied without gestures";
    EXPECT_EQ (host.ends, 0);
    EXPECT_EQ (gestureEnds, 1) << "the window's gestures were ended first";

    EXPECT_EQ (menu->current, "Old Vox");
    EXPECT_EQ (shown().userPreset, "Old Vox");
    EXPECT_EQ (shown().factoryIndex, 4) << "the factory row is left as it was";
    EXPECT_EQ (captions, std::vector<std::string> { "Old Vox" });
}

TEST_F (PresetMenuTest, AFactoryPresetAfterAUserPresetRemovesTheTickAndTheName)
{
    savePreset ("Lead Vox");
    loadListed ("Lead Vox");
    captions.clear();

    choose (16); // "Duet Unlinked"

    // Two calls: one for the earlier user-preset load and one for this factory choice.
    EXPECT_EQ (gestureEnds, 2);
    // Id 16 is zero-based row 15, "Duet Unlinked", whose table value for channelLink is 20.
    EXPECT_EQ (plain (processor, "channelLink"), 20.0f);
    EXPECT_EQ (captions, std::vector<std::string> { "Duet Unlinked" });
    EXPECT_TRUE (menu->current.isEmpty());
    EXPECT_EQ (shown().factoryIndex, 15);
    EXPECT_TRUE (shown().userPreset.isEmpty());

    const auto rows = rowsOf (openMenu());
    EXPECT_TRUE (std::none_of (rows.begin(), rows.end(), [] (const Row& r) { return r.ticked; }));

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    // The saved session keeps the factory row and has no user-preset attribute at all.
    EXPECT_EQ (xml->getStringAttribute ("tlvrShownPreset"), "15");
    EXPECT_FALSE (xml->hasAttribute ("tlvrShownUserPreset"));
}

TEST_F (PresetMenuTest, ResultsGoWhereTheirIdsSayAndNowhereOnceTheWindowIsGone)
{
    savePreset ("Lead Vox");
    setPlain (processor, "amount", 33.0f);
    const auto before = valuesOf (processor);

    struct Case
    {
        int id;
        bool windowSurvives;
        int gestureEndsExpected;
        const char* why;
    };
    // Ids outside every range (0, negatives, 25, 9999 and 11300) are dropped before any gesture is
    // ended. Ids inside the user section end the gestures once, then do nothing when the slot is
    // unused or past the listing. Here only one preset is listed, so 10101 is index 1 and past the
    // end.
    const Case cases[] {
        { 0, true, 0, "the menu was dismissed" },
        { -1, true, 0, "a negative result" },
        { 25, true, 0, "past the factory rows" },
        { 9999, true, 0, "below the user section" },
        { 11300, true, 0, "past the user section" },
        { 10000, true, 1, "the disabled placeholder" },
        { 10003, true, 1, "an unused id of the user section" },
        { 10101, true, 1, "a preset index past the listing" },
        { 16, false, 1, "a factory row, but ending the gestures closed the window" },
        { 10100, false, 1, "a user preset, but ending the gestures closed the window" },
    };
    // Each case starts from the same parameter values, amount 33 included, and a cleared shown
    // record. No case may change either.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.id) + ": " + c.why);
        gestureEnds = 0;
        windowSurvives = c.windowSurvives;
        choose (c.id);
        EXPECT_EQ (gestureEnds, c.gestureEndsExpected);
        EXPECT_EQ (valuesOf (processor), before);
        EXPECT_TRUE (menu->current.isEmpty());
        EXPECT_EQ (shown().factoryIndex, -1);
        EXPECT_TRUE (shown().userPreset.isEmpty());
        EXPECT_TRUE (captions.empty());
        // No case may open a dialog.
        EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    }
}

TEST_F (PresetMenuTest, AWindowClosedWhileParametersAreWrittenIsNotTouchedAgain)
{
    // A host may close the window in answer to a parameter change: the preset
    // still lands and is recorded, but nothing of the window is used afterwards.
    savePreset ("Lead Vox");
    for (const int id : { 16, 10100 })
    {
        SCOPED_TRACE (id);
        // A fresh menu each round, because the previous round destroyed its menu from inside the
        // host callback.
        makeMenu();
        processor.shownPreset().set (-1, {});
        captions.clear();
        openMenu();

        HostRecorder host (processor);
        // The menu is destroyed at the first parameter change, while the handler is still writing
        // the preset through that menu reference.
        host.onValue = [this] { menu.reset(); };
        sorvane::presets::handlePresetsMenuResult (id, processor, *menu, endGestures, setCaption);

        EXPECT_TRUE (menu == nullptr);
        // No caption arrives, because captions go through the window that has now gone. The preset
        // itself still landed and was recorded.
        EXPECT_TRUE (captions.empty());
        if (id == 16)
        {
            EXPECT_EQ (plain (processor, "channelLink"), 20.0f);
            EXPECT_EQ (shown().factoryIndex, 15);
        }
        else
        {
            EXPECT_EQ (shown().userPreset, "Lead Vox");
        }
    }
    makeMenu();
}

TEST_F (PresetMenuTest, TheSessionKeepsTheLoadedPresetForTheNextWindow)
{
    savePreset ("Lead Vox");
    loadListed ("Lead Vox");
    juce::MemoryBlock state;
    // The session is saved after a user preset was loaded, so the record holds its name.
    processor.getStateInformation (state);

    sorvane::plugin::SorvaneAudioProcessor reopened;
    reopened.setStateInformation (state.getData(), (int) state.getSize());
    // A new menu on the reopened processor takes the recorded name as current while it is being
    // constructed.
    UserPresetMenu nextWindow (adapterFor (reopened), owner);
    EXPECT_EQ (nextWindow.current, "Lead Vox") << "adopted when built";
    EXPECT_EQ (sorvane::presets::adoptRecordedPreset (nextWindow), "Lead Vox");

    const auto rows = rowsOf (sorvane::presets::buildPresetsMenu (nextWindow));
    // The preset is listed at index 0, id 10100, and ticked because the file still exists in the
    // folder.
    EXPECT_NE (std::find (rows.begin(), rows.end(), item (10100, "Lead Vox", true, true)), rows.end());
}

TEST (PresetChipCaption, NamesTheUserPresetThenTheFactoryRowThenDefault)
{
    struct Case
    {
        int factoryIndex;
        const char* userPreset;
        const char* caption;
    };
    // Order of choice: a non-empty user name, then a factory index in 0..23, then "Default". An
    // out-of-range index from a restored session falls through to "Default".
    const Case cases[] {
        { -1, "", "Default" },
        { 0, "", "Close Pop Lead" },
        { 15, "", "Duet Unlinked" },
        { 23, "", "Tracking Monitor" },
        { 24, "", "Default" }, // past the table: a restored session may hold any number
        { 30, "", "Default" },
        { -5, "", "Default" },
        { 15, "Mine", "Mine" }, // a user preset wins
        { -1, "Mine", "Mine" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sorvane::presets::captionFor ({ c.factoryIndex, c.userPreset }), c.caption)
            << c.factoryIndex << " \"" << c.userPreset << "\"";
}

TEST_F (PresetMenuTest, ShowPresetFolderCreatesAndRevealsTheFolder)
{
    // revealFolder is replaced, so nothing is shown on the desktop. The test only records the path
    // it was asked to reveal.
    std::vector<std::string> revealed;
    menu->revealFolder = [&] (const std::string& f) {
        revealed.push_back (f);
        return true;
    };
    choose (UserPresetMenu::showFolderId);
    EXPECT_EQ (revealed, std::vector<std::string> { folder });
    // Choosing the command creates the folder before revealing it, even though no preset was ever
    // saved.
    EXPECT_TRUE (fs::is_directory (folder));
    EXPECT_EQ (gestureEnds, 1);
}

//==============================================================================
/** What a dialog shows. */
struct DialogView
{
    std::string title, message;
    std::vector<std::string> buttons; // "text=result", with "+Return" or "+Escape" for its key
    bool hasNameField = false;
};

// A button's command id holds the result it returns. Each button is written as "text=result", with
// any Return or Escape shortcut appended.
DialogView viewOf (juce::AlertWindow& window)
{
    // The window tells its message only through its accessible description, "<title>. <message>".
    const auto title = window.getName();
    const auto description = window.getDescription();
    // When the description lacks the "<title>. " prefix, the message is marked "(no message)", so
    // a comparison fails and shows the raw description.
    const auto message = description.startsWith (title + ". ") ? description.substring (title.length() + 2) : "(no message) " + description;
    // A name field is present when the window has a text editor called "name".
    DialogView view { title.toStdString(), message.toStdString(), {}, window.getTextEditor ("name") != nullptr };
    for (auto* child : window.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            auto text = button->getButtonText().toStdString() + "=" + std::to_string (button->getCommandID());
            if (button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)))
                text += "+Return";
            if (button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)))
                text += "+Escape";
            view.buttons.push_back (text);
        }
    }
    return view;
}

class PresetDialogTest : public PresetMenuTest
{
protected:
    void SetUp() override
    {
        // Without a primary display, the dialog tests skip. If SORVANE_REQUIRE_DISPLAY is set,
        // they fail instead, so a runner that promised a display cannot skip quietly.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            if (std::getenv ("SORVANE_REQUIRE_DISPLAY") != nullptr)
                FAIL() << "no X display although one was promised";
            GTEST_SKIP() << "dialogs need an X display with a window manager (tests/support/with-display.sh)";
        }
        PresetMenuTest::SetUp();
    }

    /** The dialog on top, or nullptr. */
    static juce::AlertWindow* topDialog()
    {
        // Returns nullptr when nothing is modal or when the modal component is not an alert
        // window.
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    /** Closes the top dialog as a click on a button would, after typing `text`
        into its name field when given, and waits until it is gone. */
    static void answer (int result, const juce::String* text = nullptr)
    {
        auto* window = topDialog();
        ASSERT_NE (window, nullptr) << "no dialog is open";
        if (text != nullptr)
        {
            auto* field = window->getTextEditor ("name");
            ASSERT_NE (field, nullptr);
            field->setText (*text);
        }
        // The safe pointer goes null when the dialog is deleted. Waiting for that means the
        // dialog's callback has run before answer returns.
        juce::Component::SafePointer<juce::AlertWindow> safe (window);
        window->exitModalState (result);
        ASSERT_TRUE (runMessagesUntil ([&] { return safe == nullptr; })) << "the dialog was not deleted";
    }

    // Result 1 is the confirming button, such as Save, Rename or Replace in these dialogs.
    static void type (const juce::String& text) { answer (1, &text); }

    /** The top dialog is a notice with this title and message; dismisses it. */
    static void expectNotice (const std::string& title, const std::string& message)
    {
        auto* window = topDialog();
        ASSERT_NE (window, nullptr) << "expected the notice \"" << title << "\"";
        const auto view = viewOf (*window);
        EXPECT_EQ (view.title, title);
        EXPECT_EQ (view.message, message);
        // A notice has a single OK button that returns 1 and answers to Return.
        EXPECT_EQ (view.buttons, std::vector<std::string> { "OK=1+Return" });
        EXPECT_FALSE (view.hasNameField);
        answer (1);
    }

    /** Everything a failure must leave alone. */
    struct Unchanged
    {
        std::vector<float> values;
        juce::String current;
        talvor::presets::ShownPreset::Snapshot shown;
        std::vector<std::string> files;
        std::map<std::string, std::string> contents;
    };

    Unchanged remember()
    {
        // Keeps each file's bytes by file name, so a refused action that rewrites a file in place
        // is caught as well as one that adds or removes a file.
        Unchanged u { valuesOf (processor), menu->current, shown(), fileNamesIn (folder), {} };
        for (const auto& name : u.files)
            u.contents[name] = readFile (fs::path (folder) / name);
        return u;
    }

    void expectUnchanged (const Unchanged& before)
    {
        EXPECT_EQ (valuesOf (processor), before.values);
        EXPECT_EQ (menu->current, before.current);
        EXPECT_EQ (shown().factoryIndex, before.shown.factoryIndex);
        EXPECT_EQ (shown().userPreset, before.shown.userPreset);
        EXPECT_EQ (fileNamesIn (folder), before.files);
        for (const auto& [name, bytes] : before.contents)
            EXPECT_EQ (readFile (fs::path (folder) / name), bytes) << name;
    }

    /** A preset exists, is loaded (so it is current and shown) and the settings moved on. */
    void loadThenEdit (const std::string& name)
    {
        // The file holds amount 50 and the live setting is then moved to 120, so saving again
        // writes something different.
        setPlain (processor, "amount", 50.0f);
        savePreset (name);
        loadListed (name);
        setPlain (processor, "amount", 120.0f);
        captions.clear();
    }
};

TEST_F (PresetDialogTest, SaveDialogAsksForANameStartingFromTheCurrentOne)
{
    juce::LookAndFeel_V4 ownersLook;
    // Gives the owner its own look-and-feel, so the test can check that the dialog takes it from
    // the owner.
    owner.setLookAndFeel (&ownersLook);
    loadThenEdit ("Lead Vox");
    choose (UserPresetMenu::saveId);

    auto* window = topDialog();
    ASSERT_NE (window, nullptr);
    const auto view = viewOf (*window);
    EXPECT_EQ (view.title, "Save preset");
    EXPECT_EQ (view.message, "Name this preset:");
    EXPECT_EQ (view.buttons, (std::vector<std::string> { "Save=1+Return", "Cancel=0+Escape" }));
    EXPECT_EQ (window->getTextEditorContents ("name"), "Lead Vox");
    EXPECT_EQ (&window->getLookAndFeel(), &ownersLook);

    // At most 64 characters as typed (longer pasted or set text is refused on saving).
    auto* field = window->getTextEditor ("name");
    field->setText ({});
    // insertTextAtCaret goes through the field's input limit, so 70 typed characters become 64.
    // setText is not limited, which the next test relies on.
    field->insertTextAtCaret (juce::String::repeatedString ("a", 70));
    EXPECT_EQ (field->getText().length(), 64);

    // Escape cancels: nothing is saved.
    const auto before = remember();
    juce::Component::SafePointer<juce::AlertWindow> safe (window);
    // The key press is sent straight to the window. Returning true means Escape was handled, and
    // it closes the dialog with the cancel result.
    EXPECT_TRUE (static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (runMessagesUntil ([&] { return safe == nullptr; }));
    EXPECT_EQ (topDialog(), nullptr);
    expectUnchanged (before);
    owner.setLookAndFeel (nullptr);
}

TEST_F (PresetDialogTest, SaveNamesAreCheckedAndNothingIsLostOnARefusal)
{
    setPlain (processor, "amount", 50.0f);
    savePreset ("Lead Vox");
    // A shown record holding both a factory row and "Lead Vox" is adopted, so each refused save
    // can be checked against both fields.
    processor.shownPreset().set (2, "Lead Vox");
    menu->adoptShown();
    setPlain (processor, "amount", 120.0f);

    struct Case
    {
        const char* typed;
        const char* message; // nullptr: saved
        const char* savedAs;
    };
    // The cases cover an empty or blank name, a tab, the U+202E right-to-left override (counted as
    // a control character), names made only of dots, surrounding spaces (trimmed), a slash (kept
    // in the name) and two-byte UTF-8 letters.
    const Case cases[] {
        { "", messages::nameEmpty, nullptr },
        { "    ", messages::nameEmpty, nullptr },
        { "Tab\there", messages::nameControl, nullptr },
        { "Vox\xE2\x80\xAE", messages::nameControl, nullptr }, // right-to-left override
        { "..", messages::nameOnlyDots, nullptr },
        { "...", messages::nameOnlyDots, nullptr },
        { "  Night Vox  ", nullptr, "Night Vox" },             // trimmed
        { "AC/DC", nullptr, "AC/DC" },                         // kept in the name, not the file name
        { "\xC3\xA9t\xC3\xA9", nullptr, "\xC3\xA9t\xC3\xA9" }, // "été"
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("typed \"") + c.typed + "\"");
        const auto before = remember();
        captions.clear();
        choose (UserPresetMenu::saveId);
        type (juce::String::fromUTF8 (c.typed));

        if (c.message != nullptr)
        {
            expectNotice ("Could not save preset", c.message);
            expectUnchanged (before);
            EXPECT_TRUE (captions.empty());
        }
        else
        {
            EXPECT_EQ (topDialog(), nullptr);
            EXPECT_EQ (menu->current, juce::String::fromUTF8 (c.savedAs));
            EXPECT_EQ (shown().userPreset, juce::String::fromUTF8 (c.savedAs));
            EXPECT_EQ (captions, std::vector<std::string> { c.savedAs });
            talvor::presets::Preset read;
            EXPECT_TRUE (menu->adapter.makeStore().load (fileOf (c.savedAs).string(), read).ok());
            EXPECT_EQ (read.name, c.savedAs);
        }
        // No case saves under "Lead Vox", so its file must keep its bytes whether the save was
        // refused or went through.
        EXPECT_EQ (readFile (fileOf ("Lead Vox")), before.contents.at ("Lead Vox.tlpreset"));
    }

    // Too long: 65 characters, plain or two bytes each (set, not typed, as a paste could).
    std::string accented;
    // 65 two-byte characters. Text set past the field's cap is checked again on saving and refused
    // with nameTooLong.
    for (int i = 0; i < 65; ++i)
        accented += "\xC3\xA9";
    for (const auto& tooLong : { std::string (65, 'x'), accented })
    {
        const auto before = remember();
        choose (UserPresetMenu::saveId);
        type (juce::String::fromUTF8 (tooLong.c_str()));
        expectNotice ("Could not save preset", messages::nameTooLong);
        expectUnchanged (before);
    }
}

TEST_F (PresetDialogTest, ATakenNameAsksBeforeReplacing)
{
    loadThenEdit ("Lead Vox");
    const auto oldFile = readFile (fileOf ("Lead Vox"));

    // Cancel: the old file stays and nothing more is shown.
    auto before = remember();
    choose (UserPresetMenu::saveId);
    type ("Lead Vox");
    auto* question = topDialog();
    ASSERT_NE (question, nullptr);
    const auto view = viewOf (*question);
    EXPECT_EQ (view.title, "Replace preset?");
    EXPECT_EQ (view.message, "A preset called \"Lead Vox\" already exists. Replace it with the current settings?");
    EXPECT_EQ (view.buttons, (std::vector<std::string> { "Replace=1+Return", "Cancel=0+Escape" }));
    answer (0);
    EXPECT_EQ (topDialog(), nullptr);
    expectUnchanged (before);

    // The replacing write fails: the old file is intact and the failure is told.
    talvor::presets::detail::setWriteFaultHook ([] (auto stage, const auto&) {
        return stage == talvor::presets::detail::WriteStage::rename ? talvor::presets::detail::WriteFault::fail
                                                                    : talvor::presets::detail::WriteFault::none;
    });
    choose (UserPresetMenu::saveId);
    type ("Lead Vox");
    // Answers the Replace question with 1, which starts the replacing write that the hook makes
    // fail.
    answer (1);
    // The hook is cleared before the next step, so the later replace in this test writes normally.
    talvor::presets::detail::setWriteFaultHook ({});
    expectNotice ("Could not save preset", messages::writeFailed);
    expectUnchanged (before);
    EXPECT_TRUE (captions.empty());

    // Replace: the file now holds the current settings.
    choose (UserPresetMenu::saveId);
    type ("Lead Vox");
    answer (1);
    EXPECT_EQ (topDialog(), nullptr);
    EXPECT_NE (readFile (fileOf ("Lead Vox")), oldFile);
    Preset read;
    ASSERT_TRUE (menu->adapter.makeStore().load (fileOf ("Lead Vox").string(), read).ok());
    // The stored value is normalised, so it is compared with getValue of the live amount
    // parameter, which is now 120 in plain units.
    EXPECT_EQ (read.params.front(), (std::pair<std::string, float> { "amount", processor.parameterState().getParameter ("amount")->getValue() }));
    EXPECT_EQ (menu->current, "Lead Vox");
    EXPECT_EQ (captions, std::vector<std::string> { "Lead Vox" });
}

TEST_F (PresetDialogTest, AFolderThatCannotBeWrittenIsReportedAndLosesNothing)
{
    // The folder's parent is a regular file, so no folder can be made there (a
    // read-only folder would not do: the tests may run as root).
    writeFile (temp / "blocker", "not a folder");
    menu->adapter.directories = { (temp / "blocker" / "Presets").string() };
    processor.shownPreset().set (7, "Earlier");
    menu->adoptShown();
    const auto before = remember();

    // Calls saveAs directly to check the returned code and message, without a dialog in between.
    const auto result = menu->saveAs ("Night Vox", false);
    EXPECT_EQ (result.code, talvor::presets::codes::fileSystem);
    EXPECT_EQ (result.message, messages::writeFailed);
    expectUnchanged (before);

    choose (UserPresetMenu::saveId);
    type ("Night Vox");
    // The writeFailed message appears here as literal text, as the user reads it.
    expectNotice ("Could not save preset", "Could not write the preset. Check the presets folder and free space.");
    expectUnchanged (before);
    EXPECT_TRUE (captions.empty());
    // The failed attempt must not have written over the blocking file.
    EXPECT_EQ (readFile (temp / "blocker"), "not a folder");
}

TEST_F (PresetDialogTest, RenamingFollowsTheLoadedPresetOnly)
{
    savePreset ("Other");
    loadThenEdit ("Lead Vox");
    openMenu();

    choose (UserPresetMenu::renameIdBase + indexOf ("Lead Vox"));
    auto* window = topDialog();
    ASSERT_NE (window, nullptr);
    const auto view = viewOf (*window);
    EXPECT_EQ (view.title, "Rename preset");
    EXPECT_EQ (view.message, "New name:");
    EXPECT_EQ (view.buttons, (std::vector<std::string> { "Rename=1+Return", "Cancel=0+Escape" }));
    EXPECT_EQ (window->getTextEditorContents ("name"), "Lead Vox");
    // The surrounding spaces are trimmed, so the file and the current name are "Night Vox".
    type (" Night Vox ");

    EXPECT_EQ (topDialog(), nullptr);
    EXPECT_FALSE (fs::exists (fileOf ("Lead Vox")));
    EXPECT_TRUE (fs::exists (fileOf ("Night Vox")));
    EXPECT_EQ (menu->current, "Night Vox");
    EXPECT_EQ (shown().userPreset, "Night Vox");
    EXPECT_EQ (captions, std::vector<std::string> { "Night Vox" });

    // Another preset's rename leaves the current one alone.
    openMenu();
    choose (UserPresetMenu::renameIdBase + indexOf ("Other"));
    type ("Other Take");
    EXPECT_EQ (menu->current, "Night Vox");
    EXPECT_EQ (shown().userPreset, "Night Vox");
    EXPECT_TRUE (fs::exists (fileOf ("Other Take")));

    // Onto a taken name: refused, told, nothing changes.
    const auto before = remember();
    captions.clear();
    openMenu();
    choose (UserPresetMenu::renameIdBase + indexOf ("Night Vox"));
    type ("Other Take");
    expectNotice ("Could not rename preset", "A preset called \"Other Take\" already exists.");
    expectUnchanged (before);
    EXPECT_TRUE (captions.empty());

    // The shown-preset record follows the rename even when the owner does not write it.
    menu->onCurrentChanged = nullptr;
    openMenu();
    choose (UserPresetMenu::renameIdBase + indexOf ("Night Vox"));
    type ("Late Vox");
    EXPECT_EQ (menu->current, "Late Vox");
    EXPECT_EQ (shown().userPreset, "Late Vox");
}

TEST_F (PresetDialogTest, DeletingTheLoadedPresetForgetsItButKeepsTheCaption)
{
    loadThenEdit ("Lead Vox");
    // Factory row 9 is recorded alongside the name, to check that deleting the preset clears only
    // the name.
    processor.shownPreset().set (9, "Lead Vox");
    openMenu();
    const int id = UserPresetMenu::deleteIdBase + indexOf ("Lead Vox");

    // Cancel first.
    const auto before = remember();
    choose (id);
    auto* window = topDialog();
    ASSERT_NE (window, nullptr);
    const auto view = viewOf (*window);
    EXPECT_EQ (view.title, "Delete preset?");
    EXPECT_EQ (view.message, "Delete \"Lead Vox\"? This cannot be undone.");
    EXPECT_EQ (view.buttons, (std::vector<std::string> { "Delete=1+Return", "Cancel=0+Escape" }));
    EXPECT_FALSE (view.hasNameField);
    answer (0);
    expectUnchanged (before);

    choose (id);
    answer (1);
    EXPECT_EQ (topDialog(), nullptr);
    EXPECT_FALSE (fs::exists (fileOf ("Lead Vox")));
    EXPECT_TRUE (menu->current.isEmpty());
    EXPECT_TRUE (shown().userPreset.isEmpty());
    EXPECT_EQ (shown().factoryIndex, 9);
    // The record loses the name, but no caption is pushed, so the chip keeps its old text.
    EXPECT_TRUE (captions.empty()) << "the chip keeps showing the name";

    // The file went away behind the menu's back: refused and told.
    savePreset ("Short Lived");
    openMenu();
    // The id comes from the listing built before the file is removed. chooseFromOpenMenu then acts
    // on that stale listing without rebuilding it.
    const int goneId = UserPresetMenu::deleteIdBase + indexOf ("Short Lived");
    fs::remove (fileOf ("Short Lived"));
    const auto beforeGone = remember();
    chooseFromOpenMenu (goneId);
    answer (1);
    expectNotice ("Could not delete preset", messages::notOwned);
    expectUnchanged (beforeGone);
}

TEST_F (PresetDialogTest, ALoadThatFailsIsToldAndChangesNothing)
{
    // A file whose header lines end before its parameter list. Loading it must report a damaged
    // file.
    writeFile (fs::path (folder) / "Broken.tlpreset", "TALVOR-PRESET 1\nproduct Srvn\nname Broken\nparams 1\n");
    processor.shownPreset().set (3, "Earlier");
    menu->adoptShown();
    setPlain (processor, "amount", 77.0f);
    const auto before = remember();

    openMenu();
    choose (UserPresetMenu::loadIdBase + indexOf ("Broken"));
    expectNotice ("Could not load preset", messages::damaged);
    expectUnchanged (before);
    EXPECT_TRUE (captions.empty());

    // Off the message thread the load is refused; the notice still reaches the window.
    openMenu();
    talvor::presets::Result offThread;
    // A load on a worker thread returns wrongThread at once. The notice is posted to the message
    // thread, and runMessagesUntil waits for it to appear.
    std::thread worker ([&] { offThread = menu->load (menu->entries.front()); });
    worker.join();
    EXPECT_EQ (offThread.code, talvor::presets::codes::wrongThread);
    ASSERT_TRUE (runMessagesUntil ([] { return topDialog() != nullptr; }));
    expectNotice ("Could not load preset", "Presets must be loaded from the plugin window.");
    expectUnchanged (before);
}

TEST_F (PresetDialogTest, ClosingTheWindowDismissesItsDialogsWithoutActing)
{
    savePreset ("Keep Me");

    struct Case
    {
        const char* what;
        int menuId;           // 0: the save dialog
        bool okBeforeClosing; // OK was clicked, but the window closed before the answer arrived
    };
    // deleteIdBase plus 0 is the delete item for "Keep Me", the only listed preset.
    const Case cases[] {
        { "save dialog open", UserPresetMenu::saveId, false },
        { "save answered as the window closed", UserPresetMenu::saveId, true },
        { "delete question answered as the window closed", UserPresetMenu::deleteIdBase, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        makeMenu();
        const auto before = remember();
        choose (c.menuId);
        auto* window = topDialog();
        ASSERT_NE (window, nullptr);
        if (auto* field = window->getTextEditor ("name"))
            field->setText ("Never Saved");
        juce::Component::SafePointer<juce::AlertWindow> safe (window);
        // exitModalState only queues the answer. Destroying the menu before that answer runs
        // stands for a window that closed at the same moment.
        if (c.okBeforeClosing)
            window->exitModalState (1);

        // Destroying the menu deletes its open dialogs at once. The pump then delivers any queued
        // answer, which must neither save nor delete.
        menu.reset(); // the window and its menu die
        EXPECT_TRUE (safe == nullptr) << "dismissed and deleted with the window";
        pump();
        EXPECT_EQ (topDialog(), nullptr);
        EXPECT_EQ (fileNamesIn (folder), before.files);
        EXPECT_TRUE (fs::exists (fileOf ("Keep Me")));
        EXPECT_TRUE (captions.empty());
    }
    makeMenu();
}

TEST_F (PresetDialogTest, OnlyDialogsStillOpenAreKept)
{
    menu->showNotice ("One", "first");
    menu->showNotice ("Two", "second");
    // Each notice opened stays in openDialogs until it is dealt with.
    EXPECT_EQ (menu->openDialogs.size(), 2u);
    answer (1);
    answer (1);
    // The two answered notices are pruned only when the third is made, which leaves one entry.
    menu->showNotice ("Three", "third");
    EXPECT_EQ (menu->openDialogs.size(), 1u) << "closed dialogs are dropped when the next one is made";
    answer (1);
}

} // namespace
