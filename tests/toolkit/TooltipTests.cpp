/*
 * Tests the tooltip pieces through their public calls. makeTooltipLayout splits a tip into a bold,
 * bright title and a regular body. GlassTooltipLookAndFeel places the panel around the pointer and
 * paints it. TooltipHost ties a tooltip window and an options menu section to a shared settings
 * file. The settings tests point XDG_CONFIG_HOME or HOME at temporary folders through
 * ScopedEnvironment, so every read and write goes to a throwaway file. Menu items are found by
 * their text, and their actions are invoked directly in place of a click.
 */
#include "toolkit/Palette.h"
#include "toolkit/ui/Tooltips.h"

#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

using quarzel::test::ScopedEnvironment;
using quarzel::ui::GlassTooltipLookAndFeel;
using quarzel::ui::TooltipHost;
using quarzel::ui::detail::makeTooltipLayout;
using quarzel::ui::detail::SharedSettingsFile;

namespace
{
// A titled tip: a short upper-case title, the separator sequence, then a body long enough to wrap
// at the 316-wide layout the tests use.
const juce::String styleTip = juce::String::fromUTF8 (
    "STYLE \xe2\x80\x94 Smooth tilt, Split band or Surgical per-ess reduction; in Live mode Surgical runs as Split");

// One laid-out run, reduced to what the tests check: its characters, its weight and its colour.
struct RunInfo
{
    juce::String text;
    bool bold;
    juce::Colour colour;
};

// Walks the layout line by line and run by run, in order, and maps each run's character range back
// onto the source text, so runs[0] is always the start of the tip.
std::vector<RunInfo> runsOf (const juce::TextLayout& layout, const juce::String& text)
{
    std::vector<RunInfo> runs;
    for (const auto& line : layout)
        for (const auto* run : line.runs)
        {
            const auto range = run->stringRange;
            runs.push_back ({ text.substring (range.getStart(), range.getEnd()), run->font.isBold(), run->colour });
        }
    return runs;
}
} // namespace

TEST (TooltipLayout, TitleBeforeTheSeparatorIsBoldAndBright)
{
    const auto layout = makeTooltipLayout (styleTip, 316.0f);
    const auto runs = runsOf (layout, styleTip);
    // The title run and at least one body run must exist before runs[0] and the loop from index 1
    // are read.
    ASSERT_GE (runs.size(), 2u);

    EXPECT_EQ (runs[0].text, "STYLE");
    EXPECT_TRUE (runs[0].bold);
    EXPECT_EQ (runs[0].colour, quarzel::glass::textHi);

    // Everything after, separator included, is regular mid text.
    juce::String rest;
    // Starts at 1, so every run after the title is checked and concatenated, however the wrapping
    // splits the body.
    for (size_t i = 1; i < runs.size(); ++i)
    {
        EXPECT_FALSE (runs[i].bold);
        EXPECT_EQ (runs[i].colour, quarzel::glass::textMid);
        rest += runs[i].text;
    }
    // The space before the separator belongs to the body, so the bold title ends exactly at its
    // last letter.
    EXPECT_TRUE (rest.startsWith (juce::String::fromUTF8 (" \xe2\x80\x94 Smooth")));
    // The layout must wrap, yet still fit inside the width it was given.
    EXPECT_GT (layout.getNumLines(), 1) << "wraps at 316";
    EXPECT_LE (layout.getWidth(), 316.0f);
}

TEST (TooltipLayout, OtherTextsAreOneRegularRun)
{
    // Each case must lay out as plain text: no separator at all, an empty title, a 48-character
    // title (one too long) and a hyphen where the separator would stand.
    const juce::String cases[] = {
        "Plain tooltip without a title",
        juce::String::fromUTF8 (" \xe2\x80\x94 starts with the separator"),
        juce::String::repeatedString ("T", 48) + juce::String::fromUTF8 (" \xe2\x80\x94 body"),
        "STYLE - a hyphen is not the separator",
    };

    for (const auto& text : cases)
    {
        // Every run is checked, so a single bold character anywhere fails the case.
        for (const auto& run : runsOf (makeTooltipLayout (text, 316.0f), text))
        {
            EXPECT_FALSE (run.bold) << text;
            EXPECT_EQ (run.colour, quarzel::glass::textMid) << text;
        }
    }

    // 47 title characters still make a title.
    const auto longest = juce::String::repeatedString ("T", 47) + juce::String::fromUTF8 (" \xe2\x80\x94 body");
    // Boundary partner of the 48-character case: 47 characters still give a bold first run.
    EXPECT_TRUE (runsOf (makeTooltipLayout (longest, 316.0f), longest).front().bold);
}

TEST (TooltipBounds, OpensAwayFromThePointerAndStaysInside)
{
    // The look-and-feel is used without any window; getTooltipBounds and drawTooltip are called on
    // it directly.
    GlassTooltipLookAndFeel lf;
    const juce::Rectangle<int> area (0, 0, 1000, 800);
    const juce::String tip = "Short tip";

    const auto layout = makeTooltipLayout (tip, 316.0f);
    // The layout size is rounded up to whole pixels. The expected panel is this size plus 24 in
    // width and 18 in height.
    const int lw = (int) std::ceil (layout.getWidth());
    const int lh = (int) std::ceil (layout.getHeight());

    struct Case
    {
        juce::Point<int> pointer;
        juce::Point<int> expected;
    };

    // Worked offsets. Below right, the panel starts at pointer + (18, 22): (100,100) gives
    // (118,122). To the left, its right edge lands at x - 36 + 24 = x - 12, which is 888 for 900.
    // Above, its bottom lands at y - 26 + 18 = y - 8, which is 692 for 700. A pointer exactly at
    // the middle, (500, 400), still opens below right.
    const Case cases[] = {
        { { 100, 100 }, { 118, 122 } },                     // upper left: below right
        { { 900, 100 }, { 900 - 36 - lw, 122 } },           // upper right: below left
        { { 100, 700 }, { 118, 700 - 26 - lh } },           // lower left: above right
        { { 900, 700 }, { 900 - 36 - lw, 700 - 26 - lh } }, // lower right: above left
        { { 500, 400 }, { 518, 422 } },                     // the centre counts as upper left
    };

    for (const auto& c : cases)
    {
        const auto bounds = lf.getTooltipBounds (tip, c.pointer, area);
        EXPECT_EQ (bounds.getPosition(), c.expected) << c.pointer.toString();
        EXPECT_EQ (bounds.getWidth(), lw + 24);
        EXPECT_EQ (bounds.getHeight(), lh + 18);
    }

    // Pushed inside near the edges.
    const auto nearEdge = lf.getTooltipBounds (tip, { 995, 5 }, area);
    // Near the right edge only X >= 0 is required, while Y keeps the below offset: 5 + 22 = 27.
    EXPECT_GE (nearEdge.getX(), 0);
    EXPECT_EQ (nearEdge.getY(), 27);
    const auto offArea = lf.getTooltipBounds (tip, { 2000, 2000 }, area);
    // A pointer far outside the area still yields a panel lying wholly inside it.
    EXPECT_TRUE (area.contains (offArea));

    // Larger than the area: cut to its size, placed at its origin.
    const juce::Rectangle<int> tiny (50, 60, 40, 20);
    // The wrapped styleTip panel cannot fit a 40 by 20 area, so the bounds come back equal to the
    // area itself.
    EXPECT_EQ (lf.getTooltipBounds (styleTip, { 70, 70 }, tiny), tiny);
}

TEST (TooltipPainting, DrawsAtAnySize)
{
    GlassTooltipLookAndFeel lf;
    for (const auto size : { juce::Point<int> (0, 0), { 1, 1 }, { 30, 8 }, { 340, 120 }, { 3000, 2000 } })
    {
        // jmax keeps the image at least one pixel each way, while drawTooltip still receives the
        // real size, 0 by 0 included. The loop passes when painting returns at every size.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, size.x), juce::jmax (1, size.y), true);
        juce::Graphics g (image);
        lf.drawTooltip (g, styleTip, size.x, size.y);
    }

    juce::Image image (juce::Image::ARGB, 200, 60, true);
    {
        juce::Graphics g (image);
        // Drawn in its own scope, so the Graphics context is gone before any pixel is read.
        lf.drawTooltip (g, "Tip", 200, 60);
    }
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner stays clear";
    EXPECT_GT (image.getPixelAt (100, 30).getAlpha(), 0xF0) << "the panel is nearly opaque";
}

TEST (TooltipPainting, TextStaysInsideThePanelItsBoundsWereMadeFor)
{
    GlassTooltipLookAndFeel lf;
    // Tips of different shapes: titled, untitled, a title holding another multi-byte character, a
    // single word, and 40 repeats that force many wrapped lines.
    const juce::String texts[] = {
        styleTip,
        "A plain tooltip without any title, wrapped at the same width.",
        juce::String::fromUTF8 ("A\xe2\x86\x92"
                                "B \xe2\x80\x94 Copies the live settings onto the other slot"),
        "Short",
        juce::String::repeatedString ("word ", 40),
    };

    for (const auto& text : texts)
    {
        // The bounds come from a 2000-square area, so nothing is clamped and the height is exactly
        // what the layout asks for.
        const auto bounds = lf.getTooltipBounds (text, { 10, 10 }, { 0, 0, 2000, 2000 });
        // The image is 40 rows taller than the bounds, while drawTooltip gets only the bounds'
        // size. Anything painted in the extra rows has spilled below the panel.
        juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight() + 40, true);
        {
            juce::Graphics g (image);
            lf.drawTooltip (g, text, bounds.getWidth(), bounds.getHeight());
        }

        int spilled = 0;
        // Counts every pixel with any alpha at all in the rows below the panel's height.
        for (int y = bounds.getHeight(); y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                spilled += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        EXPECT_EQ (spilled, 0) << text;
    }
}

//==============================================================================
namespace
{
// Fixture that gives each test a fresh, empty settings folder through XDG_CONFIG_HOME.
class SettingsTest : public ::testing::Test
{
protected:
    // folder is declared before xdg, so it is constructed first and its path is ready when the
    // variable is set. createTempFile only picks an unused name; createDirectory then makes the
    // folder.
    SettingsTest()
        : folder (juce::File::createTempFile ("talvor-settings")),
          xdg ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8())
    {
        folder.createDirectory();
    }

    // The folder is deleted in the body. Members are destroyed afterwards, so the environment
    // variable is restored last.
    ~SettingsTest() override { folder.deleteRecursively(); }

    // Path where the tests expect the settings file, under the redirected XDG folder.
    juce::File settingsFile() const { return folder.getChildFile ("Talvor Audio/TalvorUI.settings"); }

    // Writes through the shared settings instance and saves at once rather than after the delayed
    // save. The value is therefore on disk before a TooltipHost is built.
    void store (const juce::String& key, bool value)
    {
        juce::SharedResourcePointer<SharedSettingsFile> settings;
        settings->getUserSettings()->setValue (key, value);
        settings->saveIfNeeded();
    }

    // Returns a pointer into the menu's own item, or nullptr when no item has that text. The
    // pointer is valid only while that menu lives, and tests call its action in place of a click.
    static juce::PopupMenu::Item* find (juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();
        return nullptr;
    }

    juce::File folder;
    ScopedEnvironment xdg;
};
} // namespace

TEST_F (SettingsTest, FileLivesInTheXdgConfigurationFolder)
{
    // The location is derived from XDG_CONFIG_HOME, which the fixture set.
    EXPECT_EQ (SharedSettingsFile::settingsFileLocation(), settingsFile());

    juce::SharedResourcePointer<SharedSettingsFile> settings;
    ASSERT_NE (settings->getUserSettings(), nullptr);
    // Read before any write, so the key is absent from the fresh folder.
    EXPECT_TRUE (settings->readFlag ("showTooltips")) << "a missing key reads as on";
    // writeFlag reports success, and the file already exists and holds the key, despite the 3000
    // ms save delay checked below.
    EXPECT_TRUE (settings->writeFlag ("showTooltips", false));
    EXPECT_TRUE (settingsFile().existsAsFile());
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("showTooltips"));

    const auto options = SharedSettingsFile::storageOptions();
    EXPECT_EQ (options.applicationName, "TalvorUI");
    EXPECT_EQ (options.filenameSuffix, ".settings");
    EXPECT_EQ (options.folderName, "Talvor Audio");
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
}

TEST (SettingsLocation, FallsBackToDotConfigUnderHome)
{
    // HOME points at a temporary name that is never created; only the computed path is compared.
    const auto home = juce::File::createTempFile ("talvor-home");
    ScopedEnvironment homeVariable ("HOME", home.getFullPathName().toRawUTF8());

    // Unset, empty and relative XDG values are all ignored, and each gives HOME/.config. nullptr
    // is the unset case, as the failure label shows.
    for (const char* xdgValue : { (const char*) nullptr, "", "relative/path" })
    {
        ScopedEnvironment xdg ("XDG_CONFIG_HOME", xdgValue);
        EXPECT_EQ (SharedSettingsFile::settingsFileLocation(),
                   home.getChildFile (".config/Talvor Audio/TalvorUI.settings"))
            << (xdgValue != nullptr ? xdgValue : "(unset)");
    }
}

TEST_F (SettingsTest, StoredOffMeansNoTooltipsAndTheItemTurnsThemOn)
{
    // Stored as off before the host exists, so the host's constructor has to pick the value up.
    store ("showTooltips", false);

    juce::Component owner;
    TooltipHost host (owner, 700);
    EXPECT_FALSE (host.areTooltipsShown());

    juce::PopupMenu menu;
    host.addOptionsSection (menu, false);
    auto* item = find (menu, "Show tooltips");
    ASSERT_NE (item, nullptr);
    EXPECT_FALSE (item->isTicked);
    EXPECT_TRUE (item->isEnabled);

    // The action turns tooltips on, and the new tooltip window is a child of owner.
    item->action();
    EXPECT_TRUE (host.areTooltipsShown());
    EXPECT_EQ (host.getTooltipWindow()->getParentComponent(), &owner);

    // The choice is in the file: a new window reads it.
    juce::Component second;
    // A second host reads the on value that has now been stored.
    TooltipHost secondHost (second, 700);
    EXPECT_TRUE (secondHost.areTooltipsShown());
}

TEST_F (SettingsTest, TurningTooltipsOffRemovesTheWindowAndStoresTheChoice)
{
    juce::Component owner;
    TooltipHost host (owner, 700);
    // Nothing is stored in the fresh folder, so tooltips start on.
    ASSERT_TRUE (host.areTooltipsShown());

    juce::PopupMenu menu;
    host.addOptionsSection (menu, false);
    find (menu, "Show tooltips")->action();
    EXPECT_FALSE (host.areTooltipsShown());
    // Turning tooltips off deletes the window rather than hiding it.
    EXPECT_EQ (host.getTooltipWindow(), nullptr);

    juce::SharedResourcePointer<SharedSettingsFile> settings;
    EXPECT_FALSE (settings->readFlag ("showTooltips"));

    // A window opened afterwards reads the stored choice.
    juce::Component other;
    TooltipHost otherHost (other, 700);
    EXPECT_FALSE (otherHost.areTooltipsShown());
}

TEST_F (SettingsTest, MenuSectionOrderAndTicks)
{
    juce::Component owner;
    TooltipHost host (owner, 700);
    EXPECT_TRUE (host.areTooltipsShown());

    juce::PopupMenu menu;
    menu.addItem (1, "Something");
    // Expected order: the existing item, a separator, the section header, both flags, then the
    // shortcuts item added after them.
    host.addOptionsSection (menu, true);
    host.addShortcutsItem (menu, [] {});

    juce::StringArray texts;
    // Headers are encoded as [text] and separators as ---, so the whole order fits one comparable
    // string.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().isSectionHeader ? "[" + it.getItem().text + "]"
                                                : (it.getItem().isSeparator ? "---" : it.getItem().text));

    EXPECT_EQ (texts.joinIntoString ("|"),
               juce::String::fromUTF8 ("Something|---|[OPTIONS]|Show tooltips|Check for updates|Keyboard shortcuts\xe2\x80\xa6"));
    EXPECT_TRUE (find (menu, "Show tooltips")->isTicked);
    EXPECT_TRUE (find (menu, "Check for updates")->isTicked);
}

TEST_F (SettingsTest, CheckForUpdatesStoresTheOppositeOfItsTick)
{
    juce::Component owner;
    TooltipHost host (owner, 700);

    juce::PopupMenu menu;
    host.addOptionsSection (menu, false);
    // The item starts ticked because nothing is stored, and its action stores false, the opposite
    // of that tick.
    find (menu, "Check for updates")->action();

    juce::SharedResourcePointer<SharedSettingsFile> settings;
    EXPECT_FALSE (settings->readFlag ("checkForUpdates"));
    EXPECT_TRUE (host.areTooltipsShown()) << "nothing else changes";

    // A menu rebuilt afterwards reads the stored value, so the item comes back unticked.
    juce::PopupMenu again;
    host.addOptionsSection (again, false);
    EXPECT_FALSE (find (again, "Check for updates")->isTicked);
}

TEST_F (SettingsTest, MenuItemsDoNothingOnceTheWindowIsGone)
{
    auto owner = std::make_unique<juce::Component>();
    auto host = std::make_unique<TooltipHost> (*owner, 700);

    juce::PopupMenu menu;
    host->addOptionsSection (menu, false);
    bool opened = false;
    host->addShortcutsItem (menu, [&] { opened = true; });

    // The host is destroyed first, then its owner, while the menu and its captured actions live
    // on.
    host.reset();
    owner.reset();

    // Each action must return without effect: the shortcuts callback stays unrun and no settings
    // file is written.
    find (menu, "Show tooltips")->action();
    find (menu, "Check for updates")->action();
    find (menu, juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6"))->action();

    EXPECT_FALSE (opened);
    EXPECT_FALSE (settingsFile().existsAsFile());
}

TEST (SettingsUnavailable, EverythingReadsOnAndNothingIsStored)
{
    ScopedEnvironment xdg ("XDG_CONFIG_HOME", nullptr);
    ScopedEnvironment home ("HOME", "");

    // Without any home folder JUCE falls back to the user database, so this
    // only checks the documented behaviour when no file is available at all.
    juce::SharedResourcePointer<SharedSettingsFile> settings;
    if (settings->getUserSettings() != nullptr)
        GTEST_SKIP() << "the account database still names a home folder";

    juce::Component owner;
    TooltipHost host (owner, 700);
    // With no file, every flag reads as on.
    EXPECT_TRUE (host.areTooltipsShown());
    EXPECT_TRUE (settings->readFlag ("checkForUpdates"));
}

TEST (GlassTooltipWindow, UsesItsOwnLookAndFeelAndIsNotOpaque)
{
    juce::Component parent;
    // Built directly with a parent. The window must carry the glass look-and-feel and be
    // non-opaque, so its transparent rounded corners show what lies beneath.
    quarzel::ui::GlassTooltipWindow window (&parent, 700);
    EXPECT_NE (dynamic_cast<GlassTooltipLookAndFeel*> (&window.getLookAndFeel()), nullptr);
    EXPECT_FALSE (window.isOpaque());
    EXPECT_EQ (window.getParentComponent(), &parent);
}
