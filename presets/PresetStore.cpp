/*
 * Keeps user presets as files in one or more per-product folders, and lists, loads, saves, renames
 * and deletes them. Store methods accept only paths that ownedFile proves are preset files
 * directly inside a store folder. They read files through a status check followed by a descriptor
 * re-check under size limits, and identify presets by the product and name in each file's header.
 * Writes go through writeTextFileAtomic: AtomicTempFile fills an exclusively created sibling file,
 * syncs it and renames it over the target, and an optional fault hook is consulted at the write,
 * close and rename stages. Free functions derive default folders per platform, turn names into
 * file stems and open a folder for the user.
 */
#include "presets/PresetStore.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared here so that the double-forked child in revealFolderToUser can hand the process
// environment unchanged to execve.
extern char** environ;

namespace fs = std::filesystem;

namespace talvor::presets
{

namespace
{
    // Cap on directory entries examined per folder in list(), counting every entry whether or not
    // it is a preset. Scanning of that folder stops once the cap is passed.
    constexpr std::size_t maxEntriesPerFolder = 2000;
    // Cap on presets list() collects across all folders. Once it is reached, scanning stops, so
    // later folders may contribute nothing.
    constexpr std::size_t maxListedPresets = 1000;
    // Largest single write() request in AtomicTempFile::write; larger texts go out in pieces of 1
    // MiB.
    constexpr std::size_t writeChunkBytes = 1048576;
    // How many temporary names the AtomicTempFile constructor tries before giving up without an
    // open file.
    constexpr int maxTempNames = 64;

    Result fail (int code, const char* message) { return Result { code, message }; }

    // Case-insensitive suffix test: only the tail is lowered and compared. A name shorter than the
    // extension never matches.
    bool endsWithPresetExtension (const std::string& fileName)
    {
        const std::string_view extension (presetExtension);
        return fileName.size() >= extension.size()
            && detail::asciiLower (std::string_view (fileName).substr (fileName.size() - extension.size())) == extension;
    }

    /** Opens a file for reading only if it is a regular file, without blocking on a
        FIFO and without side effects on devices (the status query comes first). */
    int openRegularFileForReading (const fs::path& file)
    {
        // stat looks at the name without opening it, so FIFOs and device nodes are rejected before
        // an open could block or touch a device.
        struct stat info {};
        if (::stat (file.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
            return -1;

        // O_NONBLOCK stops open from waiting if the name has meanwhile become a FIFO. O_NOCTTY
        // stops a terminal from becoming the controlling one.
        const int fd = ::open (file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return -1;

        // The name may have been pointed elsewhere between the two calls.
        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ::close (fd);
            return -1;
        }
        return fd;
    }

    /** Reads up to maxBytes; false on a read error. */
    bool readUpTo (int fd, std::size_t maxBytes, std::string& out)
    {
        out.clear();
        std::size_t total = 0;
        // The buffer starts at up to 64 KiB and doubles, capped at maxBytes, each time it fills.
        // Small files therefore cost one allocation, and large ones only a few.
        out.resize (std::min<std::size_t> (maxBytes, 65536));

        // Reads until end of file or until maxBytes are in. loadUnguarded passes its limit plus
        // one, so a file that grew past the limit shows up as an over-long result.
        while (total < maxBytes)
        {
            if (out.size() == total)
                out.resize (std::min (maxBytes, out.size() * 2));

            const auto got = ::read (fd, out.data() + total, out.size() - total);
            if (got < 0)
            {
                // An interrupted read is retried instead of being treated as an error.
                if (errno == EINTR)
                    continue;
                out.clear();
                return false;
            }
            // Zero means end of file. total then holds exactly the bytes read, and the string is
            // shrunk to that size below.
            if (got == 0)
                break;
            total += static_cast<std::size_t> (got);
        }

        out.resize (total);
        return true;
    }

    /** The parent folder, lexically normalised, with one trailing separator; empty when there is none. */
    std::string normalisedFolderKey (const fs::path& folder)
    {
        // The normalisation is lexical only: symlinks are not resolved against the disk. For
        // example, "a/b/../c" becomes "a/c/", and "a/c/" stays as it is, so both spellings give
        // one key.
        auto text = folder.lexically_normal().generic_string();
        if (text.empty())
            return {};
        if (text.back() != '/')
            text += '/';
        return text;
    }

    bool isRegularFile (const fs::path& file)
    {
        std::error_code ec;
        // Follows symlinks, and any status error counts as not a regular file.
        const auto status = fs::status (file, ec);
        return ! ec && fs::is_regular_file (status);
    }

    // Refuses names that are empty, longer than 120 bytes, "." or "..", or that end in a space or
    // dot. It also refuses names containing control characters or any of the characters Windows
    // forbids in file names, so the product name stays one path component.
    bool isValidProductFolderName (const std::string& productName)
    {
        if (productName.empty() || productName.size() > 120 || productName == "." || productName == "..")
            return false;
        if (productName.back() == ' ' || productName.back() == '.')
            return false;

        for (unsigned char c : productName)
            if (c <= 0x1f || c == 0x7f || c == '"' || c == '*' || c == '/' || c == ':' || c == '<'
                || c == '>' || c == '?' || c == '\\' || c == '|')
                return false;

        return true;
    }

    std::string withoutTrailingSlashes (std::string path)
    {
        while (! path.empty() && path.back() == '/')
            path.pop_back();
        return path;
    }

    // An unset variable reads as empty, so callers treat unset and empty alike.
    std::string environmentText (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? std::string (value) : std::string();
    }

    void trimTrailingSpacesAndDots (std::string& stem)
    {
        while (! stem.empty() && (stem.back() == ' ' || stem.back() == '.'))
            stem.pop_back();
    }

    // Compares only the lowered part before the first dot, so "NUL.txt" and "Com1" both count. com
    // and lpt need exactly one suffix after the three letters: either one ASCII digit or one of
    // the three listed byte sequences. For example, "com" and "com10" are not reserved.
    bool isReservedDeviceName (const std::string& stem)
    {
        const auto base = detail::asciiLower (std::string_view (stem).substr (0, stem.find ('.')));

        if (base == "con" || base == "prn" || base == "aux" || base == "nul")
            return true;

        if (base.size() < 4 || (base.compare (0, 3, "com") != 0 && base.compare (0, 3, "lpt") != 0))
            return false;

        const auto rest = std::string_view (base).substr (3);
        return (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9')
            || rest == "\xc2\xb9" || rest == "\xc2\xb2" || rest == "\xc2\xb3";
    }

    // Process-wide counter that gives each temporary file a distinct number; tempFileNameFor
    // combines it with the process id.
    std::atomic<std::uint64_t> tempSequence { 0 };

    // Function-local statics are built on first use, so the hook and its lock exist before any
    // write consults them, whatever the static initialisation order.
    std::mutex& hookMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    detail::WriteFaultHook& faultHook()
    {
        static detail::WriteFaultHook hook;
        return hook;
    }

    // Asks the installed hook, under the lock, what to do at a stage. With no hook, every stage
    // proceeds.
    detail::WriteFault faultAt (detail::WriteStage stage, const fs::path& target)
    {
        std::lock_guard<std::mutex> lock (hookMutex());
        return faultHook() ? faultHook() (stage, target) : detail::WriteFault::none;
    }

    // Steps run in this order: create the parent folder, open the temporary file, write, close,
    // rename. The hook is consulted before the write and before the close. Any fault stops the
    // write, and abandon also leaves the temporary file on disk.
    bool writeTextFileAtomicUnguarded (const std::string& pathText, const std::string& text)
    {
        fs::path target;
        if (! detail::toFsPath (pathText, target) || target.filename().empty())
            return false;

        std::error_code ec;
        fs::create_directories (target.parent_path(), ec); // a failure shows in the next step

        // If temp goes out of scope without a successful commit, its destructor deletes the
        // temporary file, unless that file was abandoned.
        AtomicTempFile temp (target);
        if (! temp.isOpen())
            return false;

        // Returns true when the hook asked to stop. abandon closes the temporary file and marks it
        // kept, so the destructor leaves it in place.
        const auto stop = [&temp] (detail::WriteFault fault)
        {
            if (fault == detail::WriteFault::abandon)
                temp.abandon();
            return fault != detail::WriteFault::none;
        };

        if (stop (faultAt (detail::WriteStage::write, target)) || ! temp.write (text))
            return false;

        if (stop (faultAt (detail::WriteStage::close, target)))
            return false;

        // commit() closes first; the rename stage is checked in between.
        return temp.commit();
    }

    // Checks ownership, type and size by name, then re-checks the type through the open descriptor
    // and the size through the bytes actually read, because the file can change between these
    // calls. Only after that is the text parsed against the store's product.
    Result loadUnguarded (const Store& store, const std::string& path, Preset& preset)
    {
        fs::path file;
        if (! store.ownedFile (path, file))
            return fail (codes::notOwned, messages::notOwned);

        std::error_code ec;
        const auto status = fs::status (file, ec);
        if (ec || ! fs::is_regular_file (status))
            return fail (codes::missing, messages::missing);

        const auto size = fs::file_size (file, ec);
        if (ec)
            return fail (codes::unreadable, messages::readFailed);
        if (size > limits::maxFileBytes)
            return fail (codes::tooLarge, messages::fileTooLarge);

        const int fd = openRegularFileForReading (file);
        if (fd < 0)
            return fail (codes::unreadable, messages::readFailed);

        std::string text;
        // With a limit of N bytes, N+1 are requested. Getting N+1 back means the file grew past
        // the limit after the size query.
        const bool readOk = readUpTo (fd, limits::maxFileBytes + 1, text);
        ::close (fd);

        if (! readOk)
            return fail (codes::unreadable, messages::readFailed);
        if (text.size() > limits::maxFileBytes)
            return fail (codes::tooLarge, messages::fileTooLarge);

        return deserialize (text, store.product, preset);
    }

    // Loads the preset first, so only presets that load for this product can be renamed. It then
    // writes the renamed copy under the new file name, and removes the old file only after that
    // succeeds. A failure part-way leaves the old file in place.
    Result renameUnguarded (const Store& store, const Entry& entry, const std::string& newName, std::string* cleanedName)
    {
        Preset preset;
        if (auto loaded = store.load (entry.path, preset); ! loaded.ok())
            return loaded;

        std::string cleaned;
        if (auto named = validateName (newName, cleaned); ! named.ok())
            return named;

        fs::path oldFile;
        if (! store.ownedFile (entry.path, oldFile))
            return fail (codes::notOwned, messages::notOwned);

        const auto oldFileName = detail::fromFsPath (oldFile.filename());
        // The file name comes from fileStemFor, so two display names can share one file. For
        // example, "A/B" and "A:B" both give the stem "A_B".
        const auto newFileName = fileStemFor (cleaned) + presetExtension;

        fs::path newFile;
        if (! detail::childPath (oldFile.parent_path(), newFileName, newFile))
            return fail (codes::badName, messages::nameNotFileName);

        // Names equal but for ASCII case are one file on a case-insensitive volume and
        // two on a case-sensitive one; ask the file system which it is, so that a
        // case-only rename neither leaves the old file behind nor overwrites another preset.
        bool sameFile = oldFileName == newFileName;
        if (! sameFile && detail::asciiLower (oldFileName) == detail::asciiLower (newFileName))
        {
            std::error_code ec;
            // sameFile stays false if the new name does not exist yet or the check reports an
            // error. Either case falls through to the name-taken lookup.
            sameFile = fs::exists (newFile, ec) && fs::equivalent (oldFile, newFile, ec) && ! ec;
        }

        // existingFor looks in every folder for the file the cleaned name maps to. Renaming onto
        // another preset's file is refused, and the refusal reports that preset's stored name.
        if (! sameFile)
        {
            Entry found;
            if (store.existingFor (cleaned, found))
                return nameTakenResult (found.name);
        }

        // Only the name changes; every other loaded field is written back as it was read.
        preset.name = cleaned;
        std::string text;
        if (auto written = serialize (preset, text); ! written.ok())
            return written;

        if (! writeTextFileAtomic (detail::fromFsPath (newFile), text))
            return fail (codes::fileSystem, messages::renameFailed);

        // Skipped when both names denote one file, because removing it would then delete the
        // preset just written.
        if (! sameFile)
        {
            std::error_code ec;
            fs::remove (oldFile, ec); // the new file is in place; a leftover old one is only clutter
        }

        if (cleanedName != nullptr)
            *cleanedName = cleaned;
        return {};
    }
} // namespace

//==============================================================================
std::vector<Entry> Store::list() const
{
    // Keeps the lowered header name beside each entry, so duplicate checks and sorting ignore
    // ASCII case.
    struct Found
    {
        std::string lowerName;
        Entry entry;
    };

    std::vector<Found> found;

    // If anything inside the try throws, the presets gathered so far are returned, possibly
    // unsorted.
    try
    {
        // The first file met with a given lowered name wins. A preset in an earlier folder
        // therefore hides a same-named one in a later folder, and within one folder the directory
        // order decides.
        std::unordered_set<std::string> seenNames;
        // Buffers are reused for every file's header, so they are declared once outside the loops.
        std::string prefix, headerProduct, headerName;

        for (const auto& directory : directories)
        {
            if (found.size() >= maxListedPresets)
                break;

            fs::path folder;
            if (! detail::toFsPath (directory, folder))
                continue;

            std::error_code ec;
            // A folder that is missing or cannot be opened is skipped without an error.
            fs::directory_iterator it (folder, fs::directory_options::skip_permission_denied, ec);
            if (ec)
                continue;

            std::size_t examined = 0;
            // increment(ec) reports errors through ec instead of throwing. The next pass checks ec
            // and stops scanning this folder.
            for (const fs::directory_iterator end; it != end && found.size() < maxListedPresets; it.increment (ec))
            {
                // examined counts every entry, presets or not, so entries past the first 2000 in a
                // folder are never looked at.
                if (ec || ++examined > maxEntriesPerFolder)
                    break;

                const auto& file = it->path();
                const auto fileName = file.filename().native();

                // Needs at least one character before the extension, and reads only the header
                // prefix, not the whole file. The header must name this store's product.
                if (fileName.size() > std::string_view (presetExtension).size() && endsWithPresetExtension (fileName)
                    && readPrefix (file, limits::headerPrefixBytes, prefix))
                {
                    std::size_t pos = 0;
                    if (detail::parseHeaderLines (prefix, pos, headerProduct, headerName).ok() && headerProduct == product)
                    {
                        auto lower = detail::asciiLower (headerName);
                        if (seenNames.insert (lower).second)
                            found.push_back ({ std::move (lower), Entry { headerName, detail::fromFsPath (file) } });
                    }
                }
            }
        }

        // Sorted case-insensitively by the name stored in each header.
        std::sort (found.begin(), found.end(), [] (const Found& a, const Found& b)
        {
            if (a.lowerName != b.lowerName)
                return a.lowerName < b.lowerName;
            return a.entry.name < b.entry.name;
        });
    }
    catch (const std::exception&)
    {
        // Out of memory or an unexpected error from the library: show what was found so far.
    }

    std::vector<Entry> entries;
    entries.reserve (found.size());
    for (auto& f : found)
        entries.push_back (std::move (f.entry));
    return entries;
}

// Returns false for an empty file as well as for any open or read failure, so callers never parse
// an empty header.
bool Store::readPrefix (const fs::path& file, std::size_t maxBytes, std::string& out)
{
    out.clear();
    try
    {
        const int fd = openRegularFileForReading (file);
        if (fd < 0)
            return false;

        const bool ok = readUpTo (fd, maxBytes, out);
        ::close (fd);
        return ok && ! out.empty();
    }
    catch (const std::exception&)
    {
        out.clear();
        return false;
    }
}

// Finds a preset by the file name its cleaned name maps to, in folder order, instead of scanning
// headers. Names that map to one stem therefore collide. The reported name is the file's header
// name when the header parses, and the cleaned name otherwise.
bool Store::existingFor (const std::string& name, Entry& found) const
{
    try
    {
        std::string cleaned;
        if (! validateName (name, cleaned).ok())
            return false;

        const auto fileName = fileStemFor (cleaned) + presetExtension;

        for (const auto& directory : directories)
        {
            fs::path folder, file;
            if (! detail::toFsPath (directory, folder) || ! detail::childPath (folder, fileName, file)
                || ! isRegularFile (file))
                continue;

            found.path = detail::fromFsPath (file);
            found.name = cleaned;

            std::string prefix, headerProduct, headerName;
            std::size_t pos = 0;
            if (readPrefix (file, limits::headerPrefixBytes, prefix)
                && detail::parseHeaderLines (prefix, pos, headerProduct, headerName).ok())
                found.name = headerName;

            return true;
        }
    }
    catch (const std::exception&)
    {
    }
    return false;
}

// Accepts a path only if it meets all of these: no component is "..", the file name has at least
// ten bytes and ends in the preset extension, the normalised parent folder text equals one of the
// store folders, and the file is a regular file now.
bool Store::ownedFile (const std::string& path, fs::path& file) const
{
    try
    {
        if (path.empty())
            return false;

        // No ".." anywhere, whichever separator spells it.
        std::size_t start = 0;
        // Walks the components split at either '/' or '\'. For example, "a/../b" is refused, while
        // "a/..b" passes this check because its middle component is three bytes long.
        while (start <= path.size())
        {
            const auto end = path.find_first_of ("/\\", start);
            const auto length = (end == std::string::npos ? path.size() : end) - start;
            if (path.compare (start, length, "..") == 0 && length == 2)
                return false;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }

        fs::path candidate;
        if (! detail::toFsPath (path, candidate))
            return false;

        const auto fileName = detail::fromFsPath (candidate.filename());
        if (fileName == "." || fileName == ".." || fileName.size() < 10 || ! endsWithPresetExtension (fileName))
            return false;

        // The comparison is textual, so a relative path or a different spelling of a store folder
        // is not owned. A bare file name has no parent and is refused.
        const auto parentKey = normalisedFolderKey (candidate.parent_path());
        if (parentKey.empty())
            return false;

        bool inStoreFolder = false;
        for (const auto& directory : directories)
        {
            fs::path folder;
            if (detail::toFsPath (directory, folder) && normalisedFolderKey (folder) == parentKey)
            {
                inStoreFolder = true;
                break;
            }
        }

        if (! inStoreFolder || ! isRegularFile (candidate))
            return false;

        file = std::move (candidate);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// preset is reset before the load and again after any failure, so a caller never sees a partly
// filled preset.
Result Store::load (const std::string& path, Preset& preset) const
{
    preset = Preset();
    try
    {
        auto result = loadUnguarded (*this, path, preset);
        if (! result.ok())
            preset = Preset();
        return result;
    }
    catch (const std::exception&)
    {
        preset = Preset();
        return fail (codes::unreadable, messages::readFailed);
    }
}

// The thread is checked after preset is cleared, so even the wrong-thread failure leaves it empty.
Result Store::loadOnMessageThread (const std::string& path, Preset& preset) const
{
    preset = Preset();
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return fail (codes::wrongThread, messages::wrongThread);
    return load (path, preset);
}

// Without replace, an existing file for the name aborts the write; with replace, that file is
// overwritten. The folders are tried in order, and the first one that accepts the write ends the
// loop, so later folders serve as fallbacks.
Result Store::writeText (const std::string& name, const std::string& text, bool replace) const
{
    try
    {
        if (directories.empty())
            return fail (codes::noFolder, messages::noFolder);

        Entry found;
        if (! replace && existingFor (name, found))
            return nameTakenResult (found.name);

        const auto fileName = fileStemFor (name) + presetExtension;

        for (const auto& directory : directories)
        {
            fs::path folder, file;
            if (detail::toFsPath (directory, folder) && detail::childPath (folder, fileName, file)
                && writeTextFileAtomic (detail::fromFsPath (file), text))
                return {};
        }
    }
    catch (const std::exception&)
    {
    }
    return fail (codes::fileSystem, messages::writeFailed);
}

// Validates and cleans the name, puts the cleaned name inside the serialised text as well, then
// writes. cleanedName is filled only on success.
Result Store::save (const Preset& preset, bool replace, std::string* cleanedName) const
{
    try
    {
        std::string cleaned;
        if (auto named = validateName (preset.name, cleaned); ! named.ok())
            return named;

        Preset toWrite (preset);
        toWrite.name = cleaned;

        std::string text;
        if (auto written = serialize (toWrite, text); ! written.ok())
            return written;

        auto result = writeText (cleaned, text, replace);
        if (result.ok() && cleanedName != nullptr)
            *cleanedName = cleaned;
        return result;
    }
    catch (const std::exception&)
    {
        return fail (codes::fileSystem, messages::writeFailed);
    }
}

Result Store::rename (const Entry& entry, const std::string& newName, std::string* cleanedName) const
{
    try
    {
        return renameUnguarded (*this, entry, newName, cleanedName);
    }
    catch (const std::exception&)
    {
        return fail (codes::fileSystem, messages::renameFailed);
    }
}

// Only owned files can be deleted. fs::remove returning false means the file was already gone,
// which is reported as a failure.
Result Store::remove (const Entry& entry) const
{
    fs::path file;
    if (! ownedFile (entry.path, file))
        return fail (codes::notOwned, messages::notOwned);

    std::error_code ec;
    if (! fs::remove (file, ec) || ec)
        return fail (codes::fileSystem, messages::deleteFailed);

    return {};
}

// Opens the first store folder that already exists. If none exists, the first folder is created
// and then opened. A reveal callback, when given, takes the place of revealFolderToUser.
Result Store::openFolder (const std::function<bool (const std::string&)>& reveal) const
{
    try
    {
        if (directories.empty())
            return fail (codes::noFolder, messages::noFolder);

        const auto isFolder = [] (const std::string& text)
        {
            fs::path folder;
            std::error_code ec;
            return detail::toFsPath (text, folder) && fs::is_directory (fs::status (folder, ec)) && ! ec;
        };

        auto chosen = directories.front();
        for (const auto& directory : directories)
        {
            if (isFolder (directory))
            {
                chosen = directory;
                break;
            }
        }

        // Reached only when no folder exists and the first entry is empty text, which cannot be
        // created.
        if (chosen.empty())
            return fail (codes::noFolder, messages::noFolder);

        if (! isFolder (chosen))
        {
            fs::path folder;
            std::error_code ec;
            if (detail::toFsPath (chosen, folder))
                fs::create_directories (folder, ec);
            if (! isFolder (chosen))
                return fail (codes::noFolder, messages::noFolder);
        }

        if (reveal)
            reveal (chosen);
        else
            revealFolderToUser (chosen);
        return {};
    }
    catch (const std::exception&)
    {
        return fail (codes::noFolder, messages::noFolder);
    }
}

//==============================================================================
std::vector<std::string> defaultUserPresetDirectories (const std::string& productName)
{
    // The folder scheme is chosen at compile time. On Apple platforms, both the account home and a
    // HOME that differs from it are used.
    try
    {
#if defined (__APPLE__)
        return userPresetDirectoriesFor (false, {}, accountHomeDirectory(), sandboxHomeDirectory(), productName);
#elif defined (_WIN32)
        const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
        return userPresetDirectoriesFor (true, appData.getFullPathName().toStdString(), {}, {}, productName);
#else
        return xdgUserPresetDirectoriesFor (environmentText ("XDG_DATA_HOME"), accountHomeDirectory(), productName);
#endif
    }
    catch (const std::exception&)
    {
        return {};
    }
}

// On Windows this returns one folder under appData. Otherwise the account folder comes first and
// the sandbox folder second, and an empty home is left out. An invalid product name yields an
// empty list.
std::vector<std::string> userPresetDirectoriesFor (bool windows, const std::string& appData,
                                                   const std::string& accountHome, const std::string& sandboxHome,
                                                   const std::string& productName)
{
    if (! isValidProductFolderName (productName))
        return {};

    if (windows)
    {
        if (appData.empty())
            return {};
        return { appData + "\\Talvor Audio\\Presets\\" + productName };
    }

    const std::string tail = "/Library/Application Support/Talvor Audio/Presets/" + productName;
    std::vector<std::string> folders;
    if (! accountHome.empty())
        folders.push_back (accountHome + tail);
    if (! sandboxHome.empty())
        folders.push_back (sandboxHome + tail);
    return folders;
}

// For example, a dataHome of "/x/share/" becomes "/x/share" before the vendor folder and product
// are appended. A relative dataHome is ignored, and the account home's .local/share is used
// instead.
std::vector<std::string> xdgUserPresetDirectoriesFor (const std::string& dataHome, const std::string& accountHome,
                                                      const std::string& productName)
{
    if (! isValidProductFolderName (productName))
        return {};

    // A relative data folder would depend on the host's working directory.
    std::string base;
    if (! dataHome.empty() && dataHome.front() == '/')
        base = withoutTrailingSlashes (dataHome);
    else if (! accountHome.empty() && accountHome.front() == '/')
        base = withoutTrailingSlashes (accountHome) + "/.local/share";
    else
        return {};

    return { base + "/Talvor Audio/Presets/" + productName };
}

// Reads the home directory from the password database for the real user id. The buffer starts at
// the sysconf hint or 16384 bytes and doubles on ERANGE, for up to eight attempts. If the lookup
// fails or gives an empty home, the HOME variable is used.
std::string accountHomeDirectory()
{
    long suggested = ::sysconf (_SC_GETPW_R_SIZE_MAX);
    std::size_t bufferSize = suggested > 0 ? static_cast<std::size_t> (suggested) : 16384;

    for (int attempt = 0; attempt < 8; ++attempt)
    {
        std::vector<char> buffer (bufferSize);
        struct passwd entry {};
        struct passwd* result = nullptr;
        const int error = ::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &result);

        if (error == ERANGE)
        {
            bufferSize *= 2;
            continue;
        }
        if (error == 0 && result != nullptr && result->pw_dir != nullptr && result->pw_dir[0] != '\0')
            return result->pw_dir;
        break;
    }

    return environmentText ("HOME");
}

// A HOME that differs from the password-database home is treated as a second, sandbox home. When
// the two match, using it would only repeat the account folder.
std::string sandboxHomeDirectory()
{
    const auto home = environmentText ("HOME");
    if (home.empty() || home == accountHomeDirectory())
        return {};
    return home;
}

// Replaces each undecodable byte and each forbidden code point with '_', and copies every other
// character as its original bytes. For example, "Lead: Hot?" gives "Lead_ Hot_".
std::string fileStemFor (const std::string& name)
{
    std::string stem;
    stem.reserve (name.size());

    std::size_t pos = 0;
    while (pos < name.size())
    {
        const auto start = pos;
        char32_t cp = 0;
        if (! detail::decodeUtf8 (name, pos, cp))
        {
            stem.push_back ('_');
            // Advances by one byte only, so each byte that cannot be decoded becomes its own
            // underscore.
            pos = start + 1;
            continue;
        }

        const bool forbidden = cp <= 0x1f || cp == U'"' || cp == U'*' || cp == U'/' || cp == U':' || cp == U'<'
                            || cp == U'>' || cp == U'?' || cp == U'\\' || cp == U'|' || (cp >= 0x7f && cp <= 0x9f);
        if (forbidden)
            stem.push_back ('_');
        else
            stem.append (name, start, pos - start);
    }

    // A leading dot would hide the file on POSIX systems.
    if (! stem.empty() && stem.front() == '.')
        stem.front() = '_';

    // For example, "Vox..." becomes "Vox", and a name made only of dots and spaces ends up as
    // "preset".
    trimTrailingSpacesAndDots (stem);
    if (stem.empty())
        return "preset";

    // For example, "CON" becomes "_CON".
    if (isReservedDeviceName (stem))
        stem.insert (stem.begin(), '_');

    // Keep the whole file name (with extension and temporary suffix) well inside
    // the usual 255-byte limit; the hash keeps long names that share a start apart.
    if (stem.size() >= 97)
    {
        // Cuts at byte 87, stepping back over UTF-8 continuation bytes so no character is split.
        // Adding '-' and eight hex digits keeps the stem at 96 bytes at most.
        std::size_t cut = 87;
        while (cut > 0 && (static_cast<unsigned char> (stem[cut]) & 0xc0) == 0x80)
            --cut;
        stem.resize (cut);
        trimTrailingSpacesAndDots (stem);

        // The checksum is taken over the original name, so every part of the name, including what
        // was cut off, feeds the suffix.
        const auto hash = static_cast<std::uint32_t> (detail::checksum (name));
        static constexpr char hexDigits[] = "0123456789abcdef";
        stem += '-';
        for (int shift = 28; shift >= 0; shift -= 4)
            stem.push_back (hexDigits[(hash >> shift) & 0xf]);
    }

    return stem;
}

// Turns any exception from the path or file steps into a plain false.
bool writeTextFileAtomic (const std::string& path, const std::string& text)
{
    try
    {
        return writeTextFileAtomicUnguarded (path, text);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool revealFolderToUser (const std::string& folder)
{
#if defined (__APPLE__) || defined (_WIN32)
    juce::File (juce::String::fromUTF8 (folder.c_str())).revealToUser();
    return true;
#else
    // xdg-open gets the folder as its own argument: no shell ever sees the path,
    // which comes from the environment and may hold any character.
    if (folder.empty() || folder.front() != '/' || folder.find ('\0') != std::string::npos)
        return false;

    // Looks for an executable xdg-open along PATH, ignoring empty and relative entries. A fixed
    // default list is used when PATH is unset or empty.
    std::string program;
    auto searchPath = environmentText ("PATH");
    if (searchPath.empty())
        searchPath = "/usr/local/bin:/usr/bin:/bin";

    std::size_t start = 0;
    while (program.empty() && start <= searchPath.size())
    {
        auto end = searchPath.find (':', start);
        if (end == std::string::npos)
            end = searchPath.size();
        const auto directory = searchPath.substr (start, end - start);
        if (! directory.empty() && directory.front() == '/')
        {
            const auto candidate = directory + "/xdg-open";
            // The first match ends the loop, because the loop runs only while program is empty.
            if (::access (candidate.c_str(), X_OK) == 0)
                program = candidate;
        }
        start = end + 1;
    }

    if (program.empty())
        return false;

    char* const argv[] = { const_cast<char*> ("xdg-open"), const_cast<char*> (folder.c_str()), nullptr };
    // /dev/null is opened before forking and becomes the grandchild's standard input. If it cannot
    // be opened, the grandchild inherits the current input.
    const int devNull = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);

    // Fork twice so the file browser is adopted by init and never lingers as our zombie.
    // Between fork and exec only async-signal-safe calls are made.
    const pid_t child = ::fork();
    if (child == 0)
    {
        // The intermediate child exits at once. The grandchild starts a new session and replaces
        // itself with xdg-open, exiting with 127 if exec fails.
        if (::fork() == 0)
        {
            ::setsid();
            if (devNull >= 0)
                ::dup2 (devNull, STDIN_FILENO);
            ::execve (program.c_str(), argv, environ);
            ::_exit (127);
        }
        ::_exit (0);
    }

    if (devNull >= 0)
        ::close (devNull);

    if (child < 0)
        return false;

    int status = 0;
    // Reaps only the intermediate child, which exits immediately. The function returns true once
    // the fork succeeded, whatever xdg-open later does.
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return true;
#endif
}

//==============================================================================
AtomicTempFile::AtomicTempFile (const fs::path& target)
    : targetPath (target)
{
    // Creates a uniquely named temporary file in the target's folder. O_EXCL ensures an existing
    // file is never opened or truncated. On any failure, no descriptor or temporary path is
    // stored.
    const auto folder = target.parent_path();
    const auto targetName = detail::fromFsPath (target.filename());
    if (targetName.empty())
        return;

    for (int attempt = 0; attempt < maxTempNames; ++attempt)
    {
        // fetch_add gives each attempt, from any thread, its own number, and the process id in the
        // name keeps different processes apart. For example, target "A.x" in process 4242 with
        // sequence 7 gives "A.x.tmp-4242-7".
        const auto sequence = tempSequence.fetch_add (1);
        fs::path candidate;
        if (! detail::childPath (folder, detail::tempFileNameFor (targetName, sequence), candidate))
            return;

        // The 0666 mode is reduced by the process umask.
        const int opened = ::open (candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (opened >= 0)
        {
            fd = opened;
            tempPath = std::move (candidate);
            return;
        }

        // Another writer (or a leftover of a killed one) has this name: try the next.
        if (errno != EEXIST)
            return;
    }
}

// Closes any descriptor still open, and deletes the temporary file unless commit renamed it or it
// was kept.
AtomicTempFile::~AtomicTempFile()
{
    closeQuietly();
    if (! keep && ! tempPath.empty())
        ::unlink (tempPath.c_str());
}

// Writes in chunks of at most 1 MiB and retries interrupted writes. A zero-byte write counts as a
// failure, so the loop cannot spin without progress.
bool AtomicTempFile::write (const std::string& text)
{
    if (fd < 0)
        return false;

    std::size_t done = 0;
    while (done < text.size())
    {
        const auto chunk = std::min (writeChunkBytes, text.size() - done);
        const auto written = ::write (fd, text.data() + done, chunk);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t> (written);
    }
    return true;
}

bool AtomicTempFile::commit()
{
    if (fd < 0)
        return false;

    // The data must be on disk before the name points at it, or a power cut
    // could leave an empty preset where a good one was.
    if (::fsync (fd) != 0 && errno != EINVAL)
        return false;

    // fd is cleared before closing, so closeQuietly never closes it a second time. If close fails,
    // the destructor still deletes the temporary file.
    const int closing = fd;
    fd = -1;
    if (::close (closing) != 0)
        return false;

    // The hook sees the rename stage only after the data is closed. abandon at this point keeps
    // the closed temporary file on disk.
    switch (faultAt (detail::WriteStage::rename, targetPath))
    {
        case detail::WriteFault::none:    break;
        case detail::WriteFault::fail:    return false;
        case detail::WriteFault::abandon: keep = true; return false;
    }

    // rename replaces any existing target in one step. If it fails, the old target stays, and the
    // destructor deletes the temporary file.
    if (::rename (tempPath.c_str(), targetPath.c_str()) != 0)
        return false;

    // From here the temporary name no longer exists, so the destructor must not unlink it.
    keep = true;

    // Make the rename itself durable; a failure here does not undo it.
    const auto folder = targetPath.parent_path();
    // A target without a folder part lives in the working directory, which is opened as ".".
    const int folderFd = ::open (folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0)
    {
        ::fsync (folderFd);
        ::close (folderFd);
    }
    return true;
}

void AtomicTempFile::abandon() noexcept
{
    closeQuietly();
    keep = true;
}

void AtomicTempFile::closeQuietly() noexcept
{
    if (fd >= 0)
    {
        ::close (fd);
        fd = -1;
    }
}

//==============================================================================
namespace detail
{

// Refuses empty text and text containing NUL bytes, which no file name can hold. u8path reads the
// text as UTF-8.
bool toFsPath (const std::string& text, fs::path& out)
{
    try
    {
        if (text.empty() || text.find ('\0') != std::string::npos)
            return false;
        out = fs::u8path (text);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// A path that cannot be converted becomes empty text, which a later toFsPath call refuses.
std::string fromFsPath (const fs::path& path)
{
    try
    {
        return path.u8string();
    }
    catch (const std::exception&)
    {
        return {};
    }
}

// The separator set is built with an explicit length of 3, so the NUL byte is part of the search.
bool childPath (const fs::path& folder, const std::string& fileName, fs::path& out)
{
    // One plain name inside the folder, never a way out of it.
    if (folder.empty() || fileName.empty() || fileName == "." || fileName == ".."
        || fileName.find_first_of (std::string ("/\\\0", 3)) != std::string::npos)
        return false;

    try
    {
        out = folder / fs::u8path (fileName);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

std::string tempFileNameFor (const std::string& targetFileName, std::uint64_t sequence)
{
    return targetFileName + ".tmp-" + std::to_string (static_cast<long long> (::getpid())) + "-" + std::to_string (sequence);
}

// Reads without advancing the counter, so the next temporary file gets this number unless another
// write takes it first.
std::uint64_t peekNextTempSequence() noexcept
{
    return tempSequence.load();
}

// Replaces the hook under the same lock that faultAt takes, so a write sees either the old hook or
// the new one. An empty hook lets every stage proceed.
void setWriteFaultHook (WriteFaultHook hook)
{
    std::lock_guard<std::mutex> lock (hookMutex());
    faultHook() = std::move (hook);
}

} // namespace detail

} // namespace talvor::presets
