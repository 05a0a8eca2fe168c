#pragma once

// The user preset folders of one product and the file operations on them.
//
// A Store is cheap: make one for every operation. It never creates a folder
// while listing or reading. A name typed by the user only ever reaches the
// file system through fileStemFor, whose output cannot contain a separator,
// so no name can lead a path out of the preset folders; a path handed back by
// the menu is accepted only when ownedFile says it lies directly in one of
// them. Writes go to an exclusively created temporary file in the same folder
// and replace the old file by rename, so an existing preset is never left
// half-written. Message thread only; nothing throws.
//
// The pieces it stands on have their own files: the folders (PresetFolders),
// file-name stems (FileStem), the atomic writer (AtomicFile), revealing a
// folder (RevealFolder) and UTF-8 path text (FsPath).

#include "talvor/presets/AtomicFile.h"
#include "talvor/presets/FileStem.h"
#include "talvor/presets/FsPath.h"
#include "talvor/presets/PresetFolders.h"
#include "talvor/presets/PresetFormat.h"
#include "talvor/presets/RevealFolder.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace talvor::presets
{

constexpr const char* presetExtension = ".tlpreset";

struct Entry
{
    std::string name; // from the file's header
    std::string path; // full path of the file
};

struct Store
{
    std::string product;                  // the code the files must carry, e.g. "Srvn"
    std::vector<std::string> directories; // absolute folders, in priority order

    /** Every preset of this product in the folders, sorted by name without regard to
        ASCII case. At most 2000 directory entries are examined per folder and at most
        1000 presets returned; when two files carry the same name (ignoring ASCII case)
        the first folder, and within it the first file met, wins. */
    std::vector<Entry> list() const;

    /** Reads at most maxBytes of a regular file; true when at least one byte was read. */
    static bool readPrefix (const std::filesystem::path& file, std::size_t maxBytes, std::string& out);

    /** Whether a preset file for this name (as its file stem) exists in any folder. */
    bool existingFor (const std::string& name, Entry& found) const;

    /** True only for a regular *.tlpreset file lying directly in one of the folders. */
    bool ownedFile (const std::string& path, std::filesystem::path& file) const;

    /** Reads one preset file of this store. `preset` is emptied first and stays empty on failure. */
    Result load (const std::string& path, Preset& preset) const;

    /** load, refused with code 13 unless called on the JUCE message thread. Used where
        the preset is about to be applied to a processor's parameters. */
    Result loadOnMessageThread (const std::string& path, Preset& preset) const;

    /** Writes already serialised text for the (cleaned) name into the first folder that
        takes it. Code 11 when a file for the name exists and `replace` is false. */
    Result writeText (const std::string& name, const std::string& text, bool replace) const;

    /** Validates the name, serialises the preset under the cleaned name and writes it
        (writeText). `cleanedName`, when given, receives the name as saved. */
    Result save (const Preset& preset, bool replace, std::string* cleanedName = nullptr) const;

    /** Rewrites the entry's file under a new name in the same folder and removes the old
        file. `cleanedName`, when given, receives the new name as saved. */
    Result rename (const Entry& entry, const std::string& newName, std::string* cleanedName = nullptr) const;

    /** Deletes the entry's file. */
    Result remove (const Entry& entry) const;

    /** Shows the preset folder in the system's file browser, creating it first when
        needed. `reveal` replaces the file browser (tests); by default revealFolderToUser.
        Code 2 when there is no folder to show. */
    Result openFolder (const std::function<bool (const std::string& folder)>& reveal = {}) const;
};

} // namespace talvor::presets
