// The preset store: folders, file names, listing, loading and safe file operations.

#include "TempFolder.h"
#include "talvor/presets/PresetStore.h"

#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace talvor::presets;
using talvor::presets::testing::fileNamesIn;
using talvor::presets::testing::readFile;
using talvor::presets::testing::TempFolder;
using talvor::presets::testing::writeFile;
namespace fs = std::filesystem;

// Builds a preset with two parameters, "amount" first and "range" second, and no extras; later
// tests read params[0].second to see which save is on disk.
Preset makePreset (const std::string& name, float amount = 0.5f, const std::string& product = "Srvn")
{
    return Preset { product, name, { { "amount", amount }, { "range", 0.25f } }, {} };
}

// Returns the serialized file text for the preset that makePreset would build. A serialize failure
// is reported to the running test, and the text may then be empty.
std::string presetText (const std::string& name, float amount = 0.5f, const std::string& product = "Srvn")
{
    std::string text;
    EXPECT_TRUE (serialize (makePreset (name, amount, product), text).ok());
    return text;
}

/** Sets or clears an environment variable for one scope. */
class ScopedEnvironment
{
public:
    // Keeps the old value, if any, so the destructor can put it back. A null value unsets the
    // variable for the scope.
    ScopedEnvironment (const char* variableName, const char* value)
        : name (variableName)
    {
        // getenv's pointer can be invalidated by the setenv or unsetenv below, so the old value is
        // copied into a std::string first.
        if (const char* old = std::getenv (name))
            previous = old;
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    // Restores the saved value, or unsets the variable if there was none before the constructor
    // ran.
    ~ScopedEnvironment()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    // Only the pointer is stored, so the caller's string must outlive this object; every caller
    // here passes a literal.
    const char* name;
    std::optional<std::string> previous;
};

/** A store over one or two fresh folders. */
class StoreTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so temp exists before folder and second are derived
    // from it, and store is built last.
    TempFolder temp;
    fs::path folder = temp / "Presets";
    fs::path second = temp / "Second";
    // The store starts with the first folder only. Tests that need both folders push second onto
    // store.directories.
    Store store { "Srvn", { folder.string() } };

    // Only the first folder is created here; second stays absent until a test writes into it or
    // the store creates it.
    void SetUp() override
    {
        fs::create_directories (folder);
    }

    // Clears the fault hook even when an ASSERT ended a test early, so a hook that a test
    // installed never reaches the tests that run after it.
    void TearDown() override
    {
        detail::setWriteFaultHook ({});
    }

    // Writes a serialized preset under a file name chosen independently of the preset's name, so
    // tests can make the two disagree. The file goes into the first folder unless `in` points
    // elsewhere.
    fs::path put (const std::string& fileName, const std::string& name, float amount = 0.5f,
                  const std::string& product = "Srvn", const fs::path* in = nullptr)
    {
        const auto file = (in != nullptr ? *in : folder) / fileName;
        writeFile (file, presetText (name, amount, product));
        return file;
    }

    std::vector<std::string> listedNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : store.list())
            names.push_back (entry.name);
        return names;
    }

    // Picks out temporary files by the ".tmp-" marker that atomic writes put in their names, as in
    // "Vox.tlpreset.tmp-<pid>-<n>".
    std::vector<std::string> tempFilesIn (const fs::path& where) const
    {
        std::vector<std::string> found;
        for (const auto& name : fileNamesIn (where))
            if (name.find (".tmp-") != std::string::npos)
                found.push_back (name);
        return found;
    }
};

//==============================================================================
TEST (PresetFolders, MacAndWindowsRules)
{
    // With the platform flag false, the folder under the home argument comes first. The container
    // home argument yields a second folder with the same tail.
    const auto mac = userPresetDirectoriesFor (false, "", "/Users/ann", "/Users/ann/Library/Containers/x/Data", "Sorvane De-Esser");
    ASSERT_EQ (mac.size(), 2u);
    EXPECT_EQ (mac[0], "/Users/ann/Library/Application Support/Talvor Audio/Presets/Sorvane De-Esser");
    EXPECT_EQ (mac[1], "/Users/ann/Library/Containers/x/Data/Library/Application Support/Talvor Audio/Presets/Sorvane De-Esser");

    EXPECT_EQ (userPresetDirectoriesFor (false, "", "/Users/ann", "", "Sorvane De-Esser").size(), 1u);
    EXPECT_TRUE (userPresetDirectoriesFor (false, "", "", "", "Sorvane De-Esser").empty());

    // With the platform flag true, only the app-data argument is used and the path is joined with
    // backslashes; the home argument is ignored.
    const auto windows = userPresetDirectoriesFor (true, "C:\\Users\\ann\\AppData\\Roaming", "/ignored", "", "Sorvane De-Esser");
    ASSERT_EQ (windows.size(), 1u);
    EXPECT_EQ (windows[0], "C:\\Users\\ann\\AppData\\Roaming\\Talvor Audio\\Presets\\Sorvane De-Esser");
    // Without an app-data folder, Windows gets no folder even though a home is given.
    EXPECT_TRUE (userPresetDirectoriesFor (true, "", "/Users/ann", "", "Sorvane De-Esser").empty());
}

TEST (PresetFolders, ProductNamesThatCannotBeAFolderGiveNoFolders)
{
    // Refused: empty and dot-only names, trailing dot or space, separators and reserved
    // punctuation, an embedded NUL, control bytes, and a name of 121 characters.
    const std::string bad[] = { "", ".", "..", "Name.", "Name ", "a/b", "a\\b", "a:b", "a*b", "a?b", "a\"b",
                                "a<b", "a>b", "a|b", std::string ("a\0b", 3), "a\x1f"
                                                                              "b",
                                "a\x7f"
                                "b",
                                std::string (121, 'n') };
    for (const auto& name : bad)
    {
        EXPECT_TRUE (userPresetDirectoriesFor (false, "", "/home/x", "", name).empty()) << name;
        EXPECT_TRUE (xdgUserPresetDirectoriesFor ("/data", "/home/x", name).empty()) << name;
    }

    // 120 characters is still accepted, so the length limit is 120. An absolute data folder
    // suffices even with an empty home.
    EXPECT_EQ (xdgUserPresetDirectoriesFor ("/data", "", std::string (120, 'n')).size(), 1u);
    // A leading dot is allowed in a product name, unlike a trailing one.
    EXPECT_EQ (xdgUserPresetDirectoriesFor ("/data", "", ".hidden").size(), 1u);
}

TEST (PresetFolders, LinuxUsesTheXdgDataFolder)
{
    struct Case
    {
        const char* dataHome;
        const char* home;
        const char* expected; // nullptr: no folder
    };

    // A trailing slash on the data folder is dropped. An empty, relative or "~"-prefixed data
    // folder falls back to home plus ".local/share", and a home that is empty or relative yields
    // no folder.
    const Case cases[] = {
        { "/data", "/home/ann", "/data/Talvor Audio/Presets/Sorvane De-Esser" },
        { "/data/", "/home/ann", "/data/Talvor Audio/Presets/Sorvane De-Esser" },
        { "", "/home/ann", "/home/ann/.local/share/Talvor Audio/Presets/Sorvane De-Esser" },
        { "relative/data", "/home/ann", "/home/ann/.local/share/Talvor Audio/Presets/Sorvane De-Esser" },
        { "~/data", "/home/ann/", "/home/ann/.local/share/Talvor Audio/Presets/Sorvane De-Esser" },
        { "", "relative-home", nullptr },
        { "", "", nullptr },
    };

    for (const auto& c : cases)
    {
        const auto folders = xdgUserPresetDirectoriesFor (c.dataHome, c.home, "Sorvane De-Esser");
        if (c.expected == nullptr)
            EXPECT_TRUE (folders.empty()) << c.dataHome << " | " << c.home;
        else
        {
            ASSERT_EQ (folders.size(), 1u) << c.dataHome << " | " << c.home;
            EXPECT_EQ (folders[0], c.expected);
        }
    }
}

TEST (PresetFolders, DefaultFoldersFollowTheEnvironment)
{
    {
        // An absolute XDG_DATA_HOME in the environment is used directly by the default lookup.
        ScopedEnvironment data ("XDG_DATA_HOME", "/tmp/xdg-data");
        const auto folders = defaultUserPresetDirectories ("Sorvane De-Esser");
        ASSERT_EQ (folders.size(), 1u);
        EXPECT_EQ (folders[0], "/tmp/xdg-data/Talvor Audio/Presets/Sorvane De-Esser");
    }
    {
        // Without XDG_DATA_HOME the account's home from the user database is used, not HOME.
        ScopedEnvironment data ("XDG_DATA_HOME", nullptr);
        // HOME is pointed elsewhere to show that the default path follows accountHomeDirectory
        // rather than HOME.
        ScopedEnvironment home ("HOME", "/tmp/somewhere-else");
        const auto account = accountHomeDirectory();
        ASSERT_FALSE (account.empty());
        EXPECT_NE (account, "/tmp/somewhere-else");
        const auto folders = defaultUserPresetDirectories ("Sorvane De-Esser");
        ASSERT_EQ (folders.size(), 1u);
        // An account home of "/" contributes an empty prefix, so the expected path starts
        // "/.local" instead of "//.local".
        EXPECT_EQ (folders[0], (account == "/" ? std::string() : account) + "/.local/share/Talvor Audio/Presets/Sorvane De-Esser");
        EXPECT_EQ (sandboxHomeDirectory(), "/tmp/somewhere-else");
    }
    {
        ScopedEnvironment home ("HOME", accountHomeDirectory().c_str());
        EXPECT_EQ (sandboxHomeDirectory(), "");
    }
    // The environment route applies the same product-name check, so a name with a separator gives
    // no folders.
    EXPECT_TRUE (defaultUserPresetDirectories ("bad/name").empty());
}

//==============================================================================
TEST (PresetFileStem, ReplacesWhatNoFileSystemTakes)
{
    // Each pair is a name and its expected stem. Reserved characters and control bytes each become
    // one underscore, a leading dot becomes an underscore, trailing dots and spaces are dropped,
    // and blank names become "preset".
    const std::pair<std::string, std::string> cases[] = {
        { "Lead Vox", "Lead Vox" },
        { "???", "___" },
        { "a/b\\c:d*e\"f<g>h|i", "a_b_c_d_e_f_g_h_i" },
        { "tab\there", "tab_here" },
        { "del\x7f", "del_" },
        { "c1\xc2\x85", "c1_" },            // U+0085 is one underscore, not two
        { "\xc2\xa0nbsp", "\xc2\xa0nbsp" }, // U+00A0 is kept
        { "bad\xff"
          "byte",
          "bad_byte" },
        { "cut\xe2\x82", "cut__" }, // each byte of a broken sequence
        { ".hidden", "_hidden" },
        { "..", "_" },
        { "...", "_" },
        { "Vox. . ", "Vox" },
        { " ", "preset" },
        { "", "preset" },
        { "caf\xc3\xa9", "caf\xc3\xa9" },
        { "\xf0\x9f\x8e\xa4", "\xf0\x9f\x8e\xa4" },
        // Windows device names
        { "con", "_con" },
        { "CON", "_CON" },
        { "con.txt", "_con.txt" },
        { "Com1.take", "_Com1.take" },
        { "com0", "_com0" },
        { "LPT\xc2\xb2", "_LPT\xc2\xb2" },
        { "lpt\xc2\xb9.x", "_lpt\xc2\xb9.x" },
        { "nul", "_nul" },
        { "aux ", "_aux" },
        { "prn.", "_prn" },
        { "Com10", "Com10" },
        { "compact", "compact" },
        { "console", "console" },
        { "com", "com" },
        { "lpt\xc2\xb4", "lpt\xc2\xb4" },
        { "x.con", "x.con" },
    };

    // The name is streamed on failure so each failing case is identifiable.
    for (const auto& [name, stem] : cases)
        EXPECT_EQ (fileStemFor (name), stem) << name;
}

TEST (PresetFileStem, LongNamesAreCutAndTellApartByHash)
{
    // Each name is 100 bytes long, and the two differ only in the last byte, past where the stem
    // is cut.
    const std::string a = std::string (90, 'a') + "1234567890";
    const std::string b = std::string (90, 'a') + "1234567891";

    const auto stemA = fileStemFor (a);
    const auto stemB = fileStemFor (b);
    // 87 kept bytes plus "-" plus 8 hex digits make 96, the longest stem.
    EXPECT_EQ (stemA.size(), 96u);
    EXPECT_EQ (stemA.substr (0, 88), std::string (87, 'a') + "-");
    EXPECT_NE (stemA, stemB);

    char hash[9];
    // The suffix is the low 32 bits of detail::checksum over the full name, printed as eight
    // lower-case hex digits.
    std::snprintf (hash, sizeof (hash), "%08x", static_cast<unsigned> (detail::checksum (a) & 0xffffffffu));
    EXPECT_EQ (stemA.substr (88), hash);

    // Exactly 96 bytes is kept whole; at 97 the cut-and-hash form applies and still gives 96
    // bytes.
    EXPECT_EQ (fileStemFor (std::string (96, 'x')), std::string (96, 'x'));
    EXPECT_EQ (fileStemFor (std::string (97, 'x')).size(), 96u);

    // Two-byte letters: the cut never splits one.
    std::string accented;
    for (int i = 0; i < 50; ++i)
        accented += "\xc3\xa9";
    // 50 two-byte letters are 100 bytes. Cutting at 87 would split the 44th letter, so 43 letters
    // (86 bytes) are kept, plus "-" and 8 hex digits, giving 95.
    const auto stem = fileStemFor (accented);
    EXPECT_EQ (stem.size(), 86u + 9u);
    std::string cleaned;
    // validateName accepting the stem shows the cut left well-formed text.
    EXPECT_TRUE (validateName (stem, cleaned).ok());

    // Trailing spaces and dots before the hash go too.
    const auto spaced = fileStemFor (std::string (80, 'a') + std::string (10, ' ') + std::string (20, 'b'));
    EXPECT_EQ (spaced.substr (0, 81), std::string (80, 'a') + "-");

    // The hash is over the name as given, before any replacement.
    EXPECT_NE (fileStemFor (std::string (100, '?')), fileStemFor (std::string (100, '*')));
}

TEST (PresetFileStem, NoNameLeavesTheFolder)
{
    // Traversal-style names, both slash and backslash forms, must yield a single file name that is
    // not hidden.
    const std::string hostile[] = { "..", "../x", "../../etc/passwd", "/etc/passwd", "a/../../b", "..\\..\\x", ".", "./x" };
    for (const auto& name : hostile)
    {
        const auto stem = fileStemFor (name);
        EXPECT_EQ (stem.find ('/'), std::string::npos) << name;
        EXPECT_EQ (stem.find ('\\'), std::string::npos) << name;
        // front() is safe to call because every stem tested above is non-empty; blank names become
        // "preset".
        EXPECT_NE (stem.front(), '.') << name;
    }
}

//==============================================================================
TEST_F (StoreTest, OwnedFileAcceptsOnlyPresetsDirectlyInAFolder)
{
    // Builds one good file alongside near-misses: an upper-case extension, a sub-folder file, a
    // bare extension, a wrong suffix, a directory, a FIFO, symlinks to the folder and to a
    // sub-folder, a dangling link, and a link to a file in the second folder.
    const auto good = put ("Good.tlpreset", "Good");
    put ("Caps.TLPRESET", "Caps");
    put ("sub/Inner.tlpreset", "Inner");
    writeFile (folder / ".tlpreset", presetText ("Bare"));
    writeFile (folder / "x.tlpreset.txt", presetText ("Txt"));
    fs::create_directories (folder / "dir.tlpreset");
    ::mkfifo ((folder / "fifo.tlpreset").c_str(), 0600);
    fs::create_symlink (folder, temp / "alias");
    fs::create_symlink (folder / "sub", folder / "linked");
    fs::create_symlink (folder / "nothing-here", folder / "dangling.tlpreset");
    put ("Outside.tlpreset", "Outside", 0.5f, "Srvn", &second);
    fs::create_symlink (second / "Outside.tlpreset", folder / "Link.tlpreset");

    const std::string base = folder.string();
    const std::string name = folder.filename().string();

    // The rules shown: the path must be absolute, sit directly in a store folder as spelled, have
    // no ".." component, and end in a non-empty name with the extension in any case. The name must
    // resolve to an existing regular file, even through a link leading elsewhere.
    const std::pair<std::string, bool> cases[] = {
        { base + "/Good.tlpreset", true },
        { base + "/Caps.TLPRESET", true },
        { base + "/./Good.tlpreset", true },
        { base + "//Good.tlpreset", true },
        { base + "/Link.tlpreset", true }, // a link the user placed in the folder
        { "", false },
        { "Good.tlpreset", false },                         // relative
        { base + "/../" + name + "/Good.tlpreset", false }, // ".." even though it leads back
        { base + "/sub/../Good.tlpreset", false },
        { base + "\\..\\Good.tlpreset", false },
        { base + "/sub/Inner.tlpreset", false },                // sub-folder
        { base + "/linked/Inner.tlpreset", false },             // linked sub-folder
        { (temp / "alias" / "Good.tlpreset").string(), false }, // the folder under another name
        { base + "/.tlpreset", false },
        { base + "/x.tlpreset.txt", false },
        { base + "/dir.tlpreset", false },
        { base + "/fifo.tlpreset", false },
        { base + "/dangling.tlpreset", false },
        { base + "/Missing.tlpreset", false },
        { base + "/Good.tlpreset/", false },
        { base + "/Good.tlpreset/.", false },
        { (second / "Outside.tlpreset").string(), false },
        { base + std::string ("/Good.tlpreset\0x", 16), false },
    };

    for (const auto& [path, owned] : cases)
    {
        fs::path file;
        // The out parameter is only checked on success; on refusal its contents are not examined.
        EXPECT_EQ (store.ownedFile (path, file), owned) << path;
        if (owned)
        {
            EXPECT_FALSE (file.empty());
        }
    }

    fs::path file;
    // For a plainly spelled path, the resolved file equals the path put() returned.
    ASSERT_TRUE (store.ownedFile (good.string(), file));
    EXPECT_EQ (file, good);
}

TEST_F (StoreTest, FolderSpelledWithOrWithoutTrailingSeparatorOwnsTheSameFiles)
{
    const auto file = put ("A.tlpreset", "A");
    // A folder configured with a trailing "/" or "/." is normalized, so it owns the same files as
    // the plain spelling.
    const Store withSlash { "Srvn", { folder.string() + "/" } };
    const Store dotted { "Srvn", { folder.string() + "/." } };

    fs::path out;
    EXPECT_TRUE (withSlash.ownedFile (file.string(), out));
    EXPECT_TRUE (dotted.ownedFile (file.string(), out));
    EXPECT_TRUE (store.ownedFile (folder.string() + "/./A.tlpreset", out));
}

//==============================================================================
TEST_F (StoreTest, ListingKeepsOnlyThisProductsPresets)
{
    // Of everything written below, only four files are expected in the listing; the others each
    // test one reason for leaving a file out.
    put ("Listed.tlpreset", "Listed");
    put ("CAPS.TLPRESET", "Caps ext");
    put ("Other.tlpreset", "Other", 0.5f, "Othr");
    // A leftover temporary file does not end in the preset extension, so it is never listed.
    put ("Listed.tlpreset.tmp-123-4", "Leftover");
    put ("notes.txt", "Text file");
    writeFile (folder / ".tlpreset", presetText ("Only extension"));
    writeFile (folder / "Empty.tlpreset", "");
    writeFile (folder / "Junk.tlpreset", "not a preset\n");
    // A header with another format number is skipped rather than read.
    writeFile (folder / "Newer.tlpreset", "TALVOR-PRESET 2\nproduct Srvn\nname Newer\n");
    fs::create_directories (folder / "Folder.tlpreset");
    ::mkfifo ((folder / "Pipe.tlpreset").c_str(), 0600);
    put ("Target.dat", "Via link");
    // A link named as a preset counts by its own name, even though its target has a ".dat" name.
    fs::create_symlink (folder / "Target.dat", folder / "Linked.tlpreset");
    fs::create_symlink (folder / "gone", folder / "Dangling.tlpreset");
    put ("sub/Deep.tlpreset", "Deep");

    // A damaged body does not stop listing: only the header is read.
    auto damagedBody = presetText ("Damaged body");
    // Flipping one bit near the end damages the body but not the header lines, which are all that
    // listing reads.
    damagedBody[damagedBody.size() - 3] ^= 1;
    writeFile (folder / "Damaged.tlpreset", damagedBody);

    const auto entries = store.list();
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back (entry.name);

    EXPECT_EQ (names, (std::vector<std::string> { "Caps ext", "Damaged body", "Listed", "Via link" }));
    for (const auto& entry : entries)
    {
        fs::path owned;
        // Every listed path must be accepted by ownedFile, so listing and ownership checks agree.
        EXPECT_TRUE (store.ownedFile (entry.path, owned)) << entry.path;
    }
}

TEST_F (StoreTest, ListingSortsWithoutCaseAndKeepsTheFirstOfEqualNames)
{
    store.directories.push_back (second.string());
    put ("1.tlpreset", "beta");
    put ("2.tlpreset", "Alpha");
    put ("3.tlpreset", "alpha two");
    put ("4.tlpreset", "_under");
    put ("5.tlpreset", "Zed");
    put ("6.tlpreset", "\xc3\xa9t\xc3\xa9");
    put ("7.tlpreset", "alp");
    // "BETA" in the second folder matches "beta" in the first without regard to case, so it is
    // dropped.
    put ("8.tlpreset", "BETA", 0.5f, "Srvn", &second); // same name ignoring case: the first folder wins
    put ("9.tlpreset", "Gamma", 0.5f, "Srvn", &second);

    // Lower-cased byte order: '_' (0x5f) sorts before letters once they are lower case.
    EXPECT_EQ (listedNames(), (std::vector<std::string> { "_under", "alp", "Alpha", "alpha two", "beta", "Gamma", "Zed", "\xc3\xa9t\xc3\xa9" }));

    const auto entries = store.list();
    // Index 4 is "beta", and it comes from 1.tlpreset in the first folder, not from the second
    // folder's "BETA".
    EXPECT_EQ (fs::path (entries[4].path), folder / "1.tlpreset");
}

TEST_F (StoreTest, ListingNeverCreatesFolders)
{
    // A missing nested folder, an empty string and a relative path are each skipped without error.
    const Store missing { "Srvn", { (temp / "nope" / "deeper").string(), "", "relative" } };
    EXPECT_TRUE (missing.list().empty());
    EXPECT_FALSE (fs::exists (temp / "nope"));
}

TEST_F (StoreTest, ListingExaminesAtMost2000EntriesPerFolder)
{
    // 500 presets among 2500 entries, created interleaved so that any iteration
    // order leaves some presets beyond the first 2000 entries.
    int presets = 0;
    // Every fifth entry is a preset, so 500 presets are spread evenly among 2000 junk files.
    for (int i = 0; i < 2500; ++i)
    {
        if (i % 5 == 0)
            put ("p" + std::to_string (i) + ".tlpreset", "Preset " + std::to_string (presets++));
        else
            writeFile (folder / ("junk" + std::to_string (i) + ".txt"), "x");
    }

    // The second folder is examined on its own budget.
    store.directories.push_back (second.string());
    for (int i = 0; i < 10; ++i)
        put ("s" + std::to_string (i) + ".tlpreset", "Second " + std::to_string (i), 0.5f, "Srvn", &second);

    // What the first 2000 entries of this folder hold, in the order the system gives them.
    std::set<std::string> reachable;
    std::size_t examined = 0;
    for (const auto& entry : fs::directory_iterator (folder))
    {
        // Post-increment lets entries 0 through 1999 be examined and stops before the 2001st,
        // matching the cap the store applies.
        if (examined++ == 2000)
            break;
        const auto fileName = entry.path().filename().string();
        // Preset files start with 'p' and junk files with 'j', so the first letter identifies
        // them.
        if (fileName.front() == 'p')
            reachable.insert (fileName);
    }
    // If the iteration order happened to put all 500 presets first, the cap would change nothing,
    // so the test stops rather than passing vacuously.
    ASSERT_LT (reachable.size(), 500u) << "this file system's order puts every preset first; the cap is not exercised";

    std::size_t fromFirst = 0, fromSecond = 0;
    for (const auto& entry : store.list())
    {
        const auto path = fs::path (entry.path);
        if (path.parent_path() == folder)
        {
            ++fromFirst;
            // Each listed preset from the first folder must be one that lies within the first 2000
            // entries.
            EXPECT_EQ (reachable.count (path.filename().string()), 1u) << path;
        }
        else
            ++fromSecond;
    }
    EXPECT_EQ (fromFirst, reachable.size());
    // All 10 presets in the second folder appear, because the cap counts per folder.
    EXPECT_EQ (fromSecond, 10u);
}

TEST_F (StoreTest, ListingStopsAt1000Presets)
{
    store.directories.push_back (second.string());
    for (int i = 0; i < 600; ++i)
    {
        put ("a" + std::to_string (i) + ".tlpreset", "First " + std::to_string (i));
        put ("b" + std::to_string (i) + ".tlpreset", "Second " + std::to_string (i), 0.5f, "Srvn", &second);
    }

    const auto entries = store.list();
    // 1200 presets exist, but the listing stops at 1000.
    ASSERT_EQ (entries.size(), 1000u);

    std::size_t fromFirst = 0;
    for (const auto& entry : entries)
        fromFirst += fs::path (entry.path).parent_path() == folder ? 1 : 0;
    // The 1000 are all 600 from the first folder plus 400 from the second.
    EXPECT_EQ (fromFirst, 600u); // the first folder is read completely before the second
}

//==============================================================================
TEST_F (StoreTest, SavedPresetListsAndLoadsBack)
{
    // Leading and trailing spaces in the name are trimmed on save.
    Preset preset = makePreset ("  Lead Vox  ", 0.75f);
    // The extra value holds NUL, newline, carriage return and backslash bytes, which the file
    // format must carry through a round trip unchanged.
    preset.extras = { { "state", std::string ("\0\n\r\\", 4) } };

    std::string cleaned;
    // The trimmed name is reported through the optional out parameter.
    const auto saved = store.save (preset, false, &cleaned);
    ASSERT_TRUE (saved.ok()) << saved.message;
    EXPECT_EQ (cleaned, "Lead Vox");
    EXPECT_EQ (fileNamesIn (folder), (std::vector<std::string> { "Lead Vox.tlpreset" }));

    const auto entries = store.list();
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].name, "Lead Vox");

    Preset loaded;
    const auto result = store.load (entries[0].path, loaded);
    ASSERT_TRUE (result.ok()) << result.message;
    // The loaded preset carries the trimmed name, so the expectation is adjusted before comparing
    // whole presets.
    preset.name = "Lead Vox";
    EXPECT_TRUE (loaded == preset);
}

TEST_F (StoreTest, LoadReportsEachFailure)
{
    put ("Good.tlpreset", "Good");
    put ("Other.tlpreset", "Other", 0.5f, "Othr");
    // Dropping the first byte breaks the header's opening line, which gives "not a preset" rather
    // than "damaged".
    writeFile (folder / "Damaged.tlpreset", presetText ("Damaged").substr (1));
    // 1048577 bytes is one over 1 MiB and is refused for size. 1048576 bytes passes the size check
    // and fails later as not a preset, so the limit is inclusive.
    writeFile (folder / "Huge.tlpreset", std::string (1048577, 'x'));
    writeFile (folder / "Largest.tlpreset", std::string (1048576, 'x'));
    // Line endings of CR LF make a recognized header fail as damaged.
    writeFile (folder / "Crlf.tlpreset", "TALVOR-PRESET 1\r\nproduct Srvn\r\nname A\r\n");
    put ("sub/Deep.tlpreset", "Deep");

    struct Case
    {
        std::string path;
        int code;
        std::string message;
    };

    const std::string base = folder.string() + "/";
    // The expected codes: 0 success, 6 not owned, 7 too large, 8 not a preset or damaged, and 9
    // for another product.
    const Case cases[] = {
        { base + "Good.tlpreset", 0, "" },
        { base + "Other.tlpreset", 9, "This preset belongs to a different plugin." },
        { base + "Damaged.tlpreset", 8, "This is not a Talvor preset." },
        { base + "Crlf.tlpreset", 8, "The preset file is damaged." },
        { base + "Huge.tlpreset", 7, "That file is too large to be a preset." },
        { base + "Largest.tlpreset", 8, "This is not a Talvor preset." },
        { base + "sub/Deep.tlpreset", 6, "That is not one of this plugin's presets." },
        { base + "../Presets/Good.tlpreset", 6, "That is not one of this plugin's presets." },
        { base + "Missing.tlpreset", 6, "That is not one of this plugin's presets." },
        { "/etc/passwd", 6, "That is not one of this plugin's presets." },
    };

    for (const auto& c : cases)
    {
        // Starts from a non-empty preset so the check below shows that failure resets it.
        Preset preset = makePreset ("Stale");
        const auto result = store.load (c.path, preset);
        EXPECT_EQ (result.code, c.code) << c.path;
        EXPECT_EQ (result.message, c.message) << c.path;
        if (c.code != 0)
        {
            // Every failed load leaves the output equal to a default Preset, not half filled.
            EXPECT_TRUE (preset == Preset()) << c.path;
        }
    }
}

TEST_F (StoreTest, LoadingOffTheMessageThreadIsRefused)
{
    const auto file = put ("A.tlpreset", "A");

    Preset preset;
    // The test's own thread is accepted here as the message thread.
    EXPECT_TRUE (store.loadOnMessageThread (file.string(), preset).ok());

    Result fromWorker;
    // The same call from another thread returns code 13. It also clears the preset, which still
    // held "A" from the load above.
    std::thread worker ([&] { fromWorker = store.loadOnMessageThread (file.string(), preset); });
    worker.join();
    EXPECT_EQ (fromWorker.code, 13);
    EXPECT_EQ (fromWorker.message, "Presets must be loaded from the plugin window.");
    EXPECT_TRUE (preset == Preset());
}

TEST_F (StoreTest, SavingUnderATakenNameAsksFirst)
{
    ASSERT_TRUE (store.save (makePreset ("Vox", 0.1f), false).ok());

    // Without permission to overwrite, a second save under the same name returns code 11 and
    // leaves the file as it was.
    const auto again = store.save (makePreset ("Vox", 0.2f), false);
    EXPECT_EQ (again.code, 11);
    EXPECT_EQ (again.message, "A preset called \"Vox\" already exists.");

    Preset loaded;
    ASSERT_TRUE (store.load ((folder / "Vox.tlpreset").string(), loaded).ok());
    EXPECT_EQ (loaded.params[0].second, 0.1f);

    ASSERT_TRUE (store.save (makePreset ("Vox", 0.2f), true).ok());
    ASSERT_TRUE (store.load ((folder / "Vox.tlpreset").string(), loaded).ok());
    EXPECT_EQ (loaded.params[0].second, 0.2f);
    EXPECT_TRUE (tempFilesIn (folder).empty());
}

TEST_F (StoreTest, NamesSharingAFileNameCollide)
{
    // "a/b" and "a:b" both have the stem "a_b", so they share one file name.
    ASSERT_TRUE (store.save (makePreset ("a/b"), false).ok());
    const auto result = store.save (makePreset ("a:b"), false);
    EXPECT_EQ (result.code, 11);
    EXPECT_EQ (result.message, "A preset called \"a/b\" already exists."); // the name in the file, not the one typed

    Entry found;
    // existingFor trims the input and maps it to its stem, so "  a?b " finds the "a/b" file; an
    // empty or unknown name finds nothing.
    ASSERT_TRUE (store.existingFor ("  a?b ", found));
    EXPECT_EQ (found.name, "a/b");
    EXPECT_EQ (fs::path (found.path), folder / "a_b.tlpreset");
    EXPECT_FALSE (store.existingFor ("", found));
    EXPECT_FALSE (store.existingFor ("other", found));
}

TEST_F (StoreTest, NamesDifferingOnlyInCaseOnACaseSensitiveVolume)
{
    // The overwrite check looks for the exact file name, so on a case-sensitive volume
    // "VOX.tlpreset" does not match and both files get written.
    ASSERT_TRUE (store.save (makePreset ("Vox"), false).ok());
    // Here "VOX.tlpreset" is another file, so nothing is found and both are written;
    // the listing shows one of them, as names are unique without regard to case.
    ASSERT_TRUE (store.save (makePreset ("VOX"), false).ok());
    EXPECT_EQ (fileNamesIn (folder).size(), 2u);
    // Listing then drops one of the two as a case-insensitive duplicate.
    EXPECT_EQ (store.list().size(), 1u);
}

TEST_F (StoreTest, WritingNeedsAFolderAndFallsBackToTheNext)
{
    // A store without folders fails with code 2 before trying to write.
    const Store none { "Srvn", {} };
    auto result = none.save (makePreset ("A"), false);
    EXPECT_EQ (result.code, 2);
    EXPECT_EQ (result.message, "Could not find a place to keep presets.");

    // A folder that cannot exist because a file stands in its way.
    writeFile (temp / "blocker", "x");
    // A regular file named "blocker" makes any folder beneath it impossible to create.
    const auto blocked = (temp / "blocker" / "Presets").string();

    const Store fallback { "Srvn", { blocked, second.string() } };
    // The unreachable first folder is skipped, and the second is created and written.
    result = fallback.save (makePreset ("A"), false);
    ASSERT_TRUE (result.ok()) << result.message;
    EXPECT_TRUE (fs::is_regular_file (second / "A.tlpreset")); // created with its folder

    const Store hopeless { "Srvn", { blocked, (temp / "blocker" / "Other").string() } };
    // When no folder can be created, the save returns code 3, the write-failure message.
    result = hopeless.save (makePreset ("A"), false);
    EXPECT_EQ (result.code, 3);
    EXPECT_EQ (result.message, "Could not write the preset. Check the presets folder and free space.");
}

TEST_F (StoreTest, SaveRefusesBadNamesBeforeTouchingFiles)
{
    // A blank name is empty once trimmed, which gives code 1.
    auto result = store.save (makePreset ("   "), false);
    EXPECT_EQ (result.code, 1);
    EXPECT_EQ (result.message, "A preset needs a name.");

    // This name contains bytes that validation treats as a control character, giving code 1.
    result = store.save (makePreset ("a\xe2\x80\xae"
                                     "b"),
                         false);
    EXPECT_EQ (result.code, 1);
    EXPECT_EQ (result.message, "Preset names cannot contain control characters.");

    Preset badParam = makePreset ("Fine");
    // A parameter id with a space fails serialization with code 8, and the message names the id.
    badParam.params.push_back ({ "bad id", 0.0f });
    result = store.save (badParam, false);
    EXPECT_EQ (result.code, 8);
    EXPECT_EQ (result.message, "A parameter could not be saved: bad id");

    // None of the refused saves created a file.
    EXPECT_TRUE (fileNamesIn (folder).empty());
}

//==============================================================================
struct FaultCase
{
    const char* what;
    detail::WriteStage stage;
    detail::WriteFault fault;
};

// Lets googletest print a parameter as its label instead of its raw bytes.
void PrintTo (const FaultCase& c, std::ostream* os) { *os << c.what; }

class AtomicWriteFault : public StoreTest, public ::testing::WithParamInterface<FaultCase>
{};

TEST_P (AtomicWriteFault, NeverDamagesTheExistingPreset)
{
    // A good preset is saved first, so each fault can be checked against an existing file.
    const auto& c = GetParam();
    const auto file = folder / "Vox.tlpreset";
    ASSERT_TRUE (store.save (makePreset ("Vox", 0.1f), false).ok());
    const auto before = readFile (file);

    int calls = 0;
    // The hook is consulted at each stage with the final target path; it injects the case's fault
    // at the matching stage and lets the others pass.
    detail::setWriteFaultHook ([&] (detail::WriteStage stage, const fs::path& target) {
        EXPECT_EQ (target, file);
        ++calls;
        return stage == c.stage ? c.fault : detail::WriteFault::none;
    });

    // Both the bare atomic write and a store save with overwrite must fail under the fault, and
    // the save's failure maps to code 3.
    EXPECT_FALSE (writeTextFileAtomic (file.string(), presetText ("Vox", 0.9f)));
    const auto saved = store.save (makePreset ("Vox", 0.9f), true);
    EXPECT_EQ (saved.code, 3);
    EXPECT_EQ (saved.message, "Could not write the preset. Check the presets folder and free space.");
    // The hook is cleared before the checks because the final save below must succeed.
    detail::setWriteFaultHook ({});
    EXPECT_GT (calls, 0);

    EXPECT_EQ (readFile (file), before);
    Preset loaded;
    ASSERT_TRUE (store.load (file.string(), loaded).ok());
    EXPECT_EQ (loaded.params[0].second, 0.1f);

    // A failed write cleans up; a killed one leaves its temporary files, which nobody lists.
    const auto leftovers = tempFilesIn (folder);
    if (c.fault == detail::WriteFault::fail)
        EXPECT_TRUE (leftovers.empty());
    else
    {
        // An abandoned write leaves its temporary file. Two attempts were made above, so two are
        // expected, each named after the target with this process's id.
        ASSERT_EQ (leftovers.size(), 2u);
        const auto prefix = "Vox.tlpreset.tmp-" + std::to_string (::getpid()) + "-";
        for (const auto& name : leftovers)
            EXPECT_EQ (name.rfind (prefix, 0), 0u) << name;
        // Leftover temporaries do not appear in the listing.
        EXPECT_EQ (listedNames(), (std::vector<std::string> { "Vox" }));
    }

    // The next write goes through and replaces the file whole.
    ASSERT_TRUE (store.save (makePreset ("Vox", 0.9f), true).ok());
    ASSERT_TRUE (store.load (file.string(), loaded).ok());
    EXPECT_EQ (loaded.params[0].second, 0.9f);
}

const FaultCase faultCases[] = {
    { "fail_before_writing", detail::WriteStage::write, detail::WriteFault::fail },
    { "fail_before_closing", detail::WriteStage::close, detail::WriteFault::fail },
    { "fail_before_renaming", detail::WriteStage::rename, detail::WriteFault::fail },
    { "killed_before_writing", detail::WriteStage::write, detail::WriteFault::abandon },
    { "killed_before_closing", detail::WriteStage::close, detail::WriteFault::abandon },
    { "killed_between_write_and_rename", detail::WriteStage::rename, detail::WriteFault::abandon },
};

INSTANTIATE_TEST_SUITE_P (PresetStore, AtomicWriteFault, ::testing::ValuesIn (faultCases),
                          [] (const auto& testParam) { return std::string (testParam.param.what); });

TEST_F (StoreTest, FailedRenameKeepsTheOldPreset)
{
    const auto file = put ("Old.tlpreset", "Old");
    // Only the rename stage fails, so the new file's content is written but never moved into
    // place.
    detail::setWriteFaultHook ([] (detail::WriteStage stage, const fs::path&) {
        return stage == detail::WriteStage::rename ? detail::WriteFault::fail : detail::WriteFault::none;
    });

    const auto result = store.rename (Entry { "Old", file.string() }, "New");
    detail::setWriteFaultHook ({});
    EXPECT_EQ (result.code, 3);
    EXPECT_EQ (result.message, "Could not rename the preset.");
    // After the failed rename, only the old file remains, and no new-name file or temporary is
    // left.
    EXPECT_EQ (fileNamesIn (folder), (std::vector<std::string> { "Old.tlpreset" }));
}

TEST_F (StoreTest, TemporaryNamesTakenByOthersAreSkipped)
{
    const auto file = folder / "Vox.tlpreset";
    // Reads the next temporary sequence number without using it, so the test can occupy exactly
    // the names the writer will try.
    const auto next = detail::peekNextTempSequence();

    // Another instance (or a killed one) holds the next three names.
    for (std::uint64_t i = 0; i < 3; ++i)
        writeFile (folder / detail::tempFileNameFor ("Vox.tlpreset", next + i), "squatter");

    // The writer skips the three taken names and succeeds. The files at those names still hold
    // their old content afterwards.
    ASSERT_TRUE (writeTextFileAtomic (file.string(), "mine"));
    EXPECT_EQ (readFile (file), "mine");
    for (std::uint64_t i = 0; i < 3; ++i)
        EXPECT_EQ (readFile (folder / detail::tempFileNameFor ("Vox.tlpreset", next + i)), "squatter");
}

TEST_F (StoreTest, SixtyFourTakenTemporaryNamesFailTheWrite)
{
    const auto file = folder / "Vox.tlpreset";
    writeFile (file, "old");
    const auto next = detail::peekNextTempSequence();
    // Taking 64 consecutive names from the next sequence exhausts the writer's attempts.
    for (std::uint64_t i = 0; i < 64; ++i)
        writeFile (folder / detail::tempFileNameFor ("Vox.tlpreset", next + i), "squatter");

    EXPECT_FALSE (writeTextFileAtomic (file.string(), "new"));
    EXPECT_EQ (readFile (file), "old");
    // The failed write left no temporary of its own; only the 64 pre-placed files remain.
    EXPECT_EQ (tempFilesIn (folder).size(), 64u);

    // The 65th name is free: the next attempt gets through.
    EXPECT_TRUE (writeTextFileAtomic (file.string(), "new"));
    EXPECT_EQ (readFile (file), "new");
}

TEST_F (StoreTest, TwoWritersIntoOneFolderNeverLeaveAHalfFile)
{
    const auto file = folder / "Shared.tlpreset";
    // Different sizes, so a mix of the two would show.
    const auto textA = presetText ("Shared", 0.1f);
    Preset bigger = makePreset ("Shared", 0.2f);
    bigger.extras = { { "pad", std::string (200000, 'p') } };
    std::string textB;
    ASSERT_TRUE (serialize (bigger, textB).ok());
    ASSERT_TRUE (writeTextFileAtomic (file.string(), textA));

    std::atomic<bool> writing { true };
    std::atomic<int> failures { 0 };
    std::atomic<int> badReads { 0 };

    auto writer = [&] (const std::string& text, const std::string& ownName) {
        for (int i = 0; i < 100; ++i)
        {
            // Writes to the shared file and saves its own presets with overwrite set, interleaving
            // store saves with raw atomic writes in one folder.
            if (! writeTextFileAtomic (file.string(), text))
                ++failures;
            // Each writer also saves its own presets beside the shared one.
            if (! store.save (makePreset (ownName + std::to_string (i % 10)), true).ok())
                ++failures;
        }
    };

    std::thread reader ([&] {
        // Reads continuously while the writers run; any content other than exactly one of the two
        // texts counts as a torn read.
        while (writing)
        {
            const auto seen = readFile (file);
            if (seen != textA && seen != textB)
                ++badReads;
        }
    });
    std::thread first (writer, textA, "A");
    std::thread secondWriter (writer, textB, "B");
    first.join();
    secondWriter.join();
    // Stops the reader only after both writers have joined, so it covers the whole run.
    writing = false;
    reader.join();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_EQ (badReads.load(), 0);
    const auto last = readFile (file);
    EXPECT_TRUE (last == textA || last == textB);
    EXPECT_TRUE (tempFilesIn (folder).empty());
    // 21 is the shared preset plus A0 to A9 and B0 to B9, since each writer cycles through ten
    // names.
    EXPECT_EQ (store.list().size(), 21u);
}

//==============================================================================
TEST_F (StoreTest, RenameRewritesTheFileUnderItsNewName)
{
    const auto file = put ("Old.tlpreset", "Old", 0.3f);
    std::string cleaned;
    // The new name is trimmed the same way save trims, and the old file is gone afterwards.
    const auto result = store.rename (Entry { "Old", file.string() }, "  New name ", &cleaned);
    ASSERT_TRUE (result.ok()) << result.message;
    EXPECT_EQ (cleaned, "New name");
    EXPECT_EQ (fileNamesIn (folder), (std::vector<std::string> { "New name.tlpreset" }));

    Preset loaded;
    ASSERT_TRUE (store.load ((folder / "New name.tlpreset").string(), loaded).ok());
    EXPECT_EQ (loaded.name, "New name");
    // Parameters carry over; only the stored name and the file name change.
    EXPECT_EQ (loaded.params[0].second, 0.3f);
}

TEST_F (StoreTest, RenameOnlyChangingCaseLeavesOneFile)
{
    const auto file = put ("vox.tlpreset", "vox");
    // A rename that changes only case must end with a single file rather than both spellings.
    ASSERT_TRUE (store.rename (Entry { "vox", file.string() }, "Vox").ok());
    EXPECT_EQ (fileNamesIn (folder), (std::vector<std::string> { "Vox.tlpreset" }));
    EXPECT_EQ (listedNames(), (std::vector<std::string> { "Vox" }));
}

TEST_F (StoreTest, RenameInPlaceRewritesTheName)
{
    // "Vox." and "Vox" share a file name: the file stays, its header changes.
    const auto file = put ("Vox.tlpreset", "Vox.");
    ASSERT_TRUE (store.rename (Entry { "Vox.", file.string() }, "Vox").ok());
    EXPECT_EQ (fileNamesIn (folder), (std::vector<std::string> { "Vox.tlpreset" }));
    EXPECT_EQ (listedNames(), (std::vector<std::string> { "Vox" }));
}

TEST_F (StoreTest, RenameNeverOverwritesAnotherPreset)
{
    const auto lower = put ("vox.tlpreset", "vox", 0.1f);
    const auto upper = put ("Vox.tlpreset", "Vox", 0.2f); // a different file on this volume
    const auto other = put ("Other.tlpreset", "Other", 0.3f);
    const auto upperBefore = readFile (upper);
    const auto otherBefore = readFile (other);

    // The target name belongs to another file on this volume, so the rename returns code 11. The
    // target's bytes are untouched, and so is "Other".
    auto result = store.rename (Entry { "vox", lower.string() }, "Vox");
    EXPECT_EQ (result.code, 11);
    EXPECT_EQ (result.message, "A preset called \"Vox\" already exists.");

    result = store.rename (Entry { "vox", lower.string() }, "Other");
    EXPECT_EQ (result.code, 11);
    EXPECT_EQ (result.message, "A preset called \"Other\" already exists.");

    EXPECT_EQ (readFile (upper), upperBefore);
    EXPECT_EQ (readFile (other), otherBefore);
    EXPECT_EQ (fileNamesIn (folder).size(), 3u);
}

TEST_F (StoreTest, RenameReportsEachFailure)
{
    const auto file = put ("A.tlpreset", "A");
    put ("sub/B.tlpreset", "B");
    writeFile (folder / "Bad.tlpreset", "junk\n");

    struct Case
    {
        std::string path, newName;
        int code;
        std::string message;
    };

    // Name checks come first (code 1, including ".." which yields no usable letters). Then the
    // path must be owned (6), and finally the file must parse (8).
    const Case cases[] = {
        { file.string(), "", 1, "A preset needs a name." },
        { file.string(), "..", 1, "Please use letters or numbers in the name." },
        { file.string(), "a\tb", 1, "Preset names cannot contain control characters." },
        { (folder / "sub" / "B.tlpreset").string(), "C", 6, "That is not one of this plugin's presets." },
        { folder.string() + "/sub/../A.tlpreset", "C", 6, "That is not one of this plugin's presets." },
        { (folder / "Bad.tlpreset").string(), "C", 8, "This is not a Talvor preset." },
    };

    for (const auto& c : cases)
    {
        const auto result = store.rename (Entry { "x", c.path }, c.newName);
        EXPECT_EQ (result.code, c.code) << c.path << " -> " << c.newName;
        EXPECT_EQ (result.message, c.message) << c.path << " -> " << c.newName;
    }
    // None of the failing renames removed the source file.
    EXPECT_TRUE (fs::exists (file));
}

TEST_F (StoreTest, RenameOfALinkedPresetLeavesItsTargetAlone)
{
    const auto target = put ("Target.tlpreset", "Target", 0.5f, "Srvn", &second);
    const auto before = readFile (target);
    fs::create_symlink (target, folder / "Linked.tlpreset");

    // Renaming through a link writes a new regular file under the new name and removes the link,
    // while the target in the second folder stays byte for byte the same.
    ASSERT_TRUE (store.rename (Entry { "Target", (folder / "Linked.tlpreset").string() }, "Renamed").ok());
    EXPECT_EQ (readFile (target), before);
    EXPECT_FALSE (fs::is_symlink (folder / "Renamed.tlpreset"));
    EXPECT_FALSE (fs::exists (fs::symlink_status (folder / "Linked.tlpreset")));
}

TEST_F (StoreTest, DeleteRemovesOnlyOwnedFiles)
{
    const auto file = put ("A.tlpreset", "A");
    const auto deep = put ("sub/B.tlpreset", "B");
    const auto target = put ("T.tlpreset", "T", 0.5f, "Srvn", &second);
    fs::create_symlink (target, folder / "Link.tlpreset");

    EXPECT_TRUE (store.remove (Entry { "A", file.string() }).ok());
    EXPECT_FALSE (fs::exists (file));

    // A second remove of the same path fails with 6, because the missing file no longer passes the
    // ownership check.
    auto result = store.remove (Entry { "A", file.string() });
    EXPECT_EQ (result.code, 6); // gone already: no longer a file of this store

    result = store.remove (Entry { "B", deep.string() });
    EXPECT_EQ (result.code, 6);
    EXPECT_EQ (result.message, "That is not one of this plugin's presets.");
    EXPECT_TRUE (fs::exists (deep));

    // A path that reaches the sub-folder file through ".." is refused, even though it names a real
    // file.
    result = store.remove (Entry { "B", folder.string() + "/sub/../sub/B.tlpreset" });
    EXPECT_EQ (result.code, 6);

    // Removing a link deletes the link itself.
    EXPECT_TRUE (store.remove (Entry { "T", (folder / "Link.tlpreset").string() }).ok());
    EXPECT_TRUE (fs::exists (target)); // the link went, not what it pointed at
}

//==============================================================================
TEST_F (StoreTest, OpenFolderCreatesAndRevealsTheFirstFolder)
{
    std::vector<std::string> revealed;
    // The reveal callback only records the path it is given and reports success.
    const auto reveal = [&] (const std::string& path) { revealed.push_back (path); return true; };

    const auto missingFirst = (temp / "Missing").string();
    Store twoFolders { "Srvn", { missingFirst, folder.string() } };

    // An existing folder is preferred to creating the first one.
    ASSERT_TRUE (twoFolders.openFolder (reveal).ok());
    ASSERT_EQ (revealed.size(), 1u);
    EXPECT_EQ (revealed[0], folder.string());
    EXPECT_FALSE (fs::exists (missingFirst));

    // With none existing, the first is created.
    Store fresh { "Srvn", { missingFirst, (temp / "AlsoMissing").string() } };
    // When none exists, the first folder is created and revealed.
    ASSERT_TRUE (fresh.openFolder (reveal).ok());
    ASSERT_EQ (revealed.size(), 2u);
    EXPECT_EQ (revealed[1], missingFirst);
    EXPECT_TRUE (fs::is_directory (missingFirst));

    EXPECT_EQ (Store ({ "Srvn", {} }).openFolder (reveal).code, 2);

    writeFile (temp / "blocker", "x");
    // A folder that cannot be created gives code 2 without calling reveal, so the count stays at
    // 2.
    EXPECT_EQ (Store ({ "Srvn", { (temp / "blocker" / "P").string() } }).openFolder (reveal).code, 2);
    EXPECT_EQ (revealed.size(), 2u);
}

TEST (PresetFolderReveal, PathReachesTheFileBrowserAsOneArgumentWithoutAShell)
{
    TempFolder temp;
    const auto record = temp / "argument";
    const auto marker = temp / "shell-ran";

    // A stand-in for xdg-open that records the argument it was given.
    const auto bin = temp / "bin";
    // The script writes its first argument to a side file, then moves it into place, so the record
    // appears complete or not at all.
    writeFile (bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + record.string() + ".part' && /bin/mv '"
                                     + record.string() + ".part' '" + record.string() + "'\n");
    // owner_all includes execute permission, so the script can be run through PATH lookup.
    fs::permissions (bin / "xdg-open", fs::perms::owner_all);

    // A folder name that a shell would act on: quotes, command substitution, a variable.
    const auto folder = temp / ("Presets \"$(touch " + marker.string() + ")\" `touch " + marker.string() + "` $HOME");
    fs::create_directories (folder);

    {
        // PATH points only at the script's folder for this scope and is restored afterwards.
        ScopedEnvironment path ("PATH", bin.c_str());
        ASSERT_TRUE (revealFolderToUser (folder.string()));
    }

    // The stand-in runs detached; its record appears in one step (written
    // aside, then moved), so its whole text is there once the file is.
    ASSERT_TRUE (sorvane::test::waitFor ([&] { return fs::exists (record); })) << "the file browser was never started";
    EXPECT_EQ (readFile (record), folder.string());
    // The record equals the path exactly and no marker exists, so the path was passed as one
    // argument and never expanded by a shell.
    EXPECT_FALSE (fs::exists (marker));

    // A relative folder is refused outright.
    EXPECT_FALSE (revealFolderToUser ("relative/folder"));
    ScopedEnvironment emptyPath ("PATH", (temp / "nothing").c_str());
    // With PATH holding no launcher, revealing fails instead of reporting success.
    EXPECT_FALSE (revealFolderToUser (folder.string()));
}

} // namespace
