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

#include "presets/PresetFormat.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace talvor::presets
{

constexpr const char* presetExtension = ".tlpreset";

struct Entry
{
    std::string name;   // from the file's header
    std::string path;   // full path of the file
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

/** The preset folders for the running system and this product. On Linux:
    $XDG_DATA_HOME (or ~/.local/share) + "/Talvor Audio/Presets/" + productName. */
std::vector<std::string> defaultUserPresetDirectories (const std::string& productName);

/** The macOS and Windows folder rules, from the folders given. */
std::vector<std::string> userPresetDirectoriesFor (bool windows, const std::string& appData,
                                                   const std::string& accountHome, const std::string& sandboxHome,
                                                   const std::string& productName);

/** The Linux (XDG) folder rule: `dataHome` when it is an absolute path, else
    accountHome + "/.local/share" when that is absolute; then "Talvor Audio/Presets/productName". */
std::vector<std::string> xdgUserPresetDirectoriesFor (const std::string& dataHome, const std::string& accountHome,
                                                      const std::string& productName);

/** The home folder from the user database (real user id), else HOME. */
std::string accountHomeDirectory();

/** HOME when it is set, not empty and differs from the account home (a sandboxed host); else empty. */
std::string sandboxHomeDirectory();

/** A file name stem for a preset name: never empty, never a separator or a reserved
    device name, at most 96 bytes (long names end in "-" and eight hex digits). */
std::string fileStemFor (const std::string& name);

/** Writes a whole file by way of a temporary file in the same folder and a rename. */
bool writeTextFileAtomic (const std::string& path, const std::string& text);

/** Opens a folder in the system's file browser without going through a shell. */
bool revealFolderToUser (const std::string& folder);

/** A temporary file beside `target`, created exclusively; removed on destruction
    unless commit() renamed it over the target. */
class AtomicTempFile
{
public:
    explicit AtomicTempFile (const std::filesystem::path& target);
    ~AtomicTempFile();

    AtomicTempFile (const AtomicTempFile&) = delete;
    AtomicTempFile& operator= (const AtomicTempFile&) = delete;

    bool isOpen() const noexcept { return fd >= 0; }
    const std::filesystem::path& path() const noexcept { return tempPath; }

    /** Writes all of `text`, in chunks of at most 1 MiB. */
    bool write (const std::string& text);

    /** Flushes, closes and renames over the target. */
    bool commit();

    /** Closes without removing the temporary file, as a killed process would leave it. */
    void abandon() noexcept;

private:
    void closeQuietly() noexcept;

    std::filesystem::path targetPath, tempPath;
    int fd = -1;
    bool keep = false;
};

namespace detail
{
    bool toFsPath (const std::string& text, std::filesystem::path& out);
    std::string fromFsPath (const std::filesystem::path& path);
    bool childPath (const std::filesystem::path& folder, const std::string& fileName, std::filesystem::path& out);

    /** "<target file name>.tmp-<pid>-<sequence>" */
    std::string tempFileNameFor (const std::string& targetFileName, std::uint64_t sequence);

    /** The sequence number the next temporary file name will try. */
    std::uint64_t peekNextTempSequence() noexcept;

    /** Test seam in the atomic writer: a hook called at each stage may let the write
        go on, make it fail as an I/O error would, or stop it dead as a killed process
        would (the temporary file is left behind and the target untouched). */
    enum class WriteStage { write, close, rename };
    enum class WriteFault { none, fail, abandon };
    using WriteFaultHook = std::function<WriteFault (WriteStage stage, const std::filesystem::path& target)>;

    /** Installs a hook (empty to remove). The hook runs under a lock: it must not write files itself. */
    void setWriteFaultHook (WriteFaultHook hook);
} // namespace detail

} // namespace talvor::presets
