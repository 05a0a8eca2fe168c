/*
 * Keeps one product's user presets as files in an ordered list of folders: it lists them by
 * reading only each file's header, and it loads, saves, renames and deletes them and opens the
 * preferred folder. Most entry points run their work inside withoutThrowing, so that an exception
 * becomes a failing Result or false instead of escaping. Any path a caller hands in goes through
 * ownedFile, which must accept it before load, rename or remove touches the file. Saving writes
 * into the first folder that takes the file. Renaming re-serialises the loaded preset under the
 * new name, writes the new file and only then removes the old one.
 */
#include "talvor/presets/PresetStore.h"

#include "talvor/presets/NoThrow.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace talvor::presets
{
using detail::withoutThrowing;

namespace
{
    // Caps for one listing: at most 2000 directory entries are examined per folder, whether or not
    // they are presets, and gathering stops at 1000 presets across all folders.
    constexpr std::size_t maxEntriesPerFolder = 2000;
    constexpr std::size_t maxListedPresets = 1000;

    Result fail (int code, const char* message) { return Result { code, message }; }

    // Only the file name's tail is lower-cased before comparing, so the extension matches in any
    // ASCII case; a name shorter than the extension never matches.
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
        struct stat info
        {};
        // The type is checked before open, so a FIFO or device is never opened at all; stat
        // follows symlinks, so a link to a regular file passes.
        if (::stat (file.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
            return -1;

        // O_NONBLOCK keeps open from hanging if the name became a FIFO after the stat, O_CLOEXEC
        // keeps the descriptor out of child processes, and O_NOCTTY stops a terminal from becoming
        // the controlling one.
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
        // The buffer starts at the smaller of maxBytes and 64 KiB and doubles, capped at maxBytes,
        // each time it fills: for maxBytes 1048577 it grows 65536, 131072, 262144, 524288,
        // 1048576, then 1048577.
        out.resize (std::min<std::size_t> (maxBytes, 65536));

        while (total < maxBytes)
        {
            if (out.size() == total)
                out.resize (std::min (maxBytes, out.size() * 2));

            const auto got = ::read (fd, out.data() + total, out.size() - total);
            if (got < 0)
            {
                // A read interrupted by a signal is retried; any other error empties the output.
                if (errno == EINTR)
                    continue;
                out.clear();
                return false;
            }
            if (got == 0)
                break;
            total += static_cast<std::size_t> (got);
        }

        // Drops the unused tail of the last growth step.
        out.resize (total);
        return true;
    }

    // Builds a purely textual key, with no symlink resolution, so folders can be compared:
    // "a/./b/" and "a/b" both become "a/b/". An empty path gives an empty key, which ownedFile
    // treats as not owned.
    std::string normalisedFolderKey (const fs::path& folder)
    {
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
        const auto status = fs::status (file, ec);
        return ! ec && fs::is_regular_file (status);
    }

    // The order is ownership, then that a regular file is there, then its size from the metadata,
    // so an oversized file is refused before anything is opened or read.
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
        // One byte beyond the limit is requested, so a file that grew after the size check is
        // still caught as too large below.
        const bool readOk = readUpTo (fd, limits::maxFileBytes + 1, text);
        ::close (fd);

        if (! readOk)
            return fail (codes::unreadable, messages::readFailed);
        if (text.size() > limits::maxFileBytes)
            return fail (codes::tooLarge, messages::fileTooLarge);

        // deserialize compares the file's product with this store's and refuses any other with
        // code 9.
        return deserialize (text, store.product, preset);
    }

    Result renameUnguarded (const Store& store, const Entry& entry, const std::string& newName, std::string* cleanedName)
    {
        Preset preset;
        // Loading through the public load first means only an owned, readable preset of this
        // product can be renamed, and its parameters and extras carry over into the new file.
        if (auto loaded = store.load (entry.path, preset); ! loaded.ok())
            return loaded;

        std::string cleaned;
        if (auto named = validateName (newName, cleaned); ! named.ok())
            return named;

        fs::path oldFile;
        if (! store.ownedFile (entry.path, oldFile))
            return fail (codes::notOwned, messages::notOwned);

        const auto oldFileName = detail::fromFsPath (oldFile.filename());
        const auto newFileName = fileStemFor (cleaned) + presetExtension;

        fs::path newFile;
        // A new name whose file name cannot sit in the old file's folder is refused as a bad name.
        if (! detail::childPath (oldFile.parent_path(), newFileName, newFile))
            return fail (codes::badName, messages::nameNotFileName);

        // Names equal but for ASCII case are one file on a case-insensitive volume and
        // two on a case-sensitive one; ask the file system which it is, so that a
        // case-only rename neither leaves the old file behind nor overwrites another preset.
        bool sameFile = oldFileName == newFileName;
        // For example "Lead Vox" to "lead vox": on a case-insensitive volume both file names
        // resolve to the same file, which fs::equivalent reports, and the rename then writes over
        // it in place.
        if (! sameFile && detail::asciiLower (oldFileName) == detail::asciiLower (newFileName))
        {
            std::error_code ec;
            sameFile = fs::exists (newFile, ec) && fs::equivalent (oldFile, newFile, ec) && ! ec;
        }

        // Only a genuinely different file can clash with another preset; when the target is the
        // same file, the existing one is just this preset.
        if (! sameFile)
        {
            Entry found;
            if (store.existingFor (cleaned, found))
                return nameTakenResult (found.name);
        }

        preset.name = cleaned;
        std::string text;
        if (auto written = serialize (preset, text); ! written.ok())
            return written;

        // The new file is written before the old one is removed, so a failed write leaves the
        // original preset untouched.
        if (! writeTextFileAtomic (detail::fromFsPath (newFile), text))
            return fail (codes::fileSystem, messages::renameFailed);

        if (! sameFile)
        {
            std::error_code ec;
            fs::remove (oldFile, ec); // the new file is in place; a leftover old one is only clutter
        }

        // The cleaned name is reported only on success.
        if (cleanedName != nullptr)
            *cleanedName = cleaned;
        return {};
    }
} // namespace

//==============================================================================
std::vector<Entry> Store::list() const
{
    // The lower-cased name serves both to drop duplicates and as the sort key.
    struct Found
    {
        std::string lowerName;
        Entry entry;
    };

    std::vector<Found> found;

    // Out of memory or an unexpected error from the library: show what was found so far.
    withoutThrowing (false, [&] {
        // Shared across all folders, so a preset in an earlier folder hides one in a later folder
        // whose name is equal apart from ASCII case.
        std::unordered_set<std::string> seenNames;
        std::string prefix, headerProduct, headerName;

        for (const auto& directory : directories)
        {
            if (found.size() >= maxListedPresets)
                break;

            fs::path folder;
            if (! detail::toFsPath (directory, folder))
                continue;

            std::error_code ec;
            fs::directory_iterator it (folder, fs::directory_options::skip_permission_denied, ec);
            if (ec)
                continue;

            std::size_t examined = 0;
            for (const fs::directory_iterator end; it != end && found.size() < maxListedPresets; it.increment (ec))
            {
                // This also catches an error reported by the previous increment.
                if (ec || ++examined > maxEntriesPerFolder)
                    break;

                const auto& file = it->path();
                const auto fileName = file.filename().native();

                if (fileName.size() > std::string_view (presetExtension).size() && endsWithPresetExtension (fileName)
                    && readPrefix (file, limits::headerPrefixBytes, prefix))
                {
                    std::size_t pos = 0;
                    // Files of other products, and files whose header does not parse within the
                    // prefix, are silently left out.
                    if (detail::parseHeaderLines (prefix, pos, headerProduct, headerName).ok() && headerProduct == product)
                    {
                        auto lower = detail::asciiLower (headerName);
                        if (seenNames.insert (lower).second)
                            found.push_back ({ std::move (lower), Entry { headerName, detail::fromFsPath (file) } });
                    }
                }
            }
        }

        // Lower-cased names are unique after the filter above, so the order is effectively
        // case-insensitive ASCII byte order.
        std::sort (found.begin(), found.end(), [] (const Found& a, const Found& b) {
            if (a.lowerName != b.lowerName)
                return a.lowerName < b.lowerName;
            return a.entry.name < b.entry.name;
        });
        return true;
    });

    // If an exception cut the work short, the presets collected up to then are returned, possibly
    // unsorted.
    std::vector<Entry> entries;
    entries.reserve (found.size());
    for (auto& f : found)
        entries.push_back (std::move (f.entry));
    return entries;
}

bool Store::readPrefix (const fs::path& file, std::size_t maxBytes, std::string& out)
{
    out.clear();
    const bool read = withoutThrowing (false, [&] {
        const int fd = openRegularFileForReading (file);
        if (fd < 0)
            return false;

        const bool ok = readUpTo (fd, maxBytes, out);
        ::close (fd);
        // An empty file counts as a failed read, so listings skip it.
        return ok && ! out.empty();
    });
    if (! read)
        out.clear();
    return read;
}

// Finds a clash by file name alone, so any two names that map to the same file stem collide. The
// first folder holding such a regular file wins. It reports that file's header name when readable,
// else the cleaned name, and returns false for a name that fails validation.
bool Store::existingFor (const std::string& name, Entry& found) const
{
    return withoutThrowing (false, [&] {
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
        return false;
    });
}

bool Store::ownedFile (const std::string& path, fs::path& file) const
{
    return withoutThrowing (false, [&] {
        if (path.empty())
            return false;

        // No ".." anywhere, whichever separator spells it.
        std::size_t start = 0;
        // The condition allows start to equal the size, so a trailing separator produces one empty
        // final segment; the loop ends through the break. Only a segment of exactly two dots is
        // refused, never "...".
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

        // The parent must equal one of the store's folders exactly, so files in subfolders are
        // never owned.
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
    });
}

Result Store::load (const std::string& path, Preset& preset) const
{
    // The preset is emptied up front for every early failure, and again after a failure, since an
    // exception can escape while it is half filled.
    preset = Preset();
    auto result = withoutThrowing (fail (codes::unreadable, messages::readFailed),
                                   [&] { return loadUnguarded (*this, path, preset); });
    if (! result.ok())
        preset = Preset();
    return result;
}

Result Store::loadOnMessageThread (const std::string& path, Preset& preset) const
{
    preset = Preset();
    // Refused when JUCE has no message manager or the caller is on another thread; the preset
    // stays empty.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return fail (codes::wrongThread, messages::wrongThread);
    return load (path, preset);
}

Result Store::writeText (const std::string& name, const std::string& text, bool replace) const
{
    const auto writeFailed = fail (codes::fileSystem, messages::writeFailed);
    return withoutThrowing (writeFailed, [&] {
        if (directories.empty())
            return fail (codes::noFolder, messages::noFolder);

        Entry found;
        // Without replace, an existing file for this name stops the write with the name-taken
        // message naming the stored preset.
        if (! replace && existingFor (name, found))
            return nameTakenResult (found.name);

        const auto fileName = fileStemFor (name) + presetExtension;

        // Later folders are fallbacks: the write goes to the first folder where the path converts,
        // the child path is valid and the atomic write succeeds.
        for (const auto& directory : directories)
        {
            fs::path folder, file;
            if (detail::toFsPath (directory, folder) && detail::childPath (folder, fileName, file)
                && writeTextFileAtomic (detail::fromFsPath (file), text))
                return Result();
        }
        return writeFailed;
    });
}

Result Store::save (const Preset& preset, bool replace, std::string* cleanedName) const
{
    return withoutThrowing (fail (codes::fileSystem, messages::writeFailed), [&] {
        std::string cleaned;
        if (auto named = validateName (preset.name, cleaned); ! named.ok())
            return named;

        // A copy, so the caller's preset keeps its name as given.
        Preset toWrite (preset);
        toWrite.name = cleaned;

        std::string text;
        if (auto written = serialize (toWrite, text); ! written.ok())
            return written;

        auto result = writeText (cleaned, text, replace);
        if (result.ok() && cleanedName != nullptr)
            *cleanedName = cleaned;
        return result;
    });
}

Result Store::rename (const Entry& entry, const std::string& newName, std::string* cleanedName) const
{
    return withoutThrowing (fail (codes::fileSystem, messages::renameFailed),
                            [&] { return renameUnguarded (*this, entry, newName, cleanedName); });
}

Result Store::remove (const Entry& entry) const
{
    fs::path file;
    if (! ownedFile (entry.path, file))
        return fail (codes::notOwned, messages::notOwned);

    std::error_code ec;
    // fs::remove returns false when the file is already gone, so a file deleted after the
    // ownership check is reported as a failed delete.
    if (! fs::remove (file, ec) || ec)
        return fail (codes::fileSystem, messages::deleteFailed);

    return {};
}

Result Store::openFolder (const std::function<bool (const std::string&)>& reveal) const
{
    const auto noFolder = fail (codes::noFolder, messages::noFolder);
    return withoutThrowing (noFolder, [&] {
        if (directories.empty())
            return fail (codes::noFolder, messages::noFolder);

        const auto isFolder = [] (const std::string& text) {
            fs::path folder;
            std::error_code ec;
            return detail::toFsPath (text, folder) && fs::is_directory (fs::status (folder, ec)) && ! ec;
        };

        // The first folder that already exists is chosen; if none does, the first folder is kept
        // and created below.
        auto chosen = directories.front();
        for (const auto& directory : directories)
        {
            if (isFolder (directory))
            {
                chosen = directory;
                break;
            }
        }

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

        // A supplied reveal callback replaces revealFolderToUser.
        if (reveal)
            reveal (chosen);
        else
            revealFolderToUser (chosen);
        return Result();
    });
}

} // namespace talvor::presets
