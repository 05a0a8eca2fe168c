/*
 * Works out the per-product user preset folders as text paths and never touches the file system.
 * The platform rules are plain functions of the folders passed in: userPresetDirectoriesFor for
 * macOS and Windows, and xdgUserPresetDirectoriesFor for Linux. defaultUserPresetDirectories feeds
 * them the running system's home, sandbox or application-data folder. Each rule first checks the
 * product name, because that name becomes a single folder component.
 */
#include "talvor/presets/PresetFolders.h"

#include "talvor/presets/FsPath.h"
#include "talvor/presets/NoThrow.h"

#include <juce_core/juce_core.h>

#include <cerrno>

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace talvor::presets
{
namespace
{
    bool isValidProductFolderName (const std::string& productName)
    {
        // Refuses names that would act as path steps or separators, refuses controls and the
        // characters that file names refuse, and caps the length at 120 bytes. Bytes at 0x80 and
        // above pass, so UTF-8 names are allowed.
        if (productName.empty() || productName.size() > 120 || productName == "." || productName == "..")
            return false;
        // A trailing space or dot is refused, which matches the trimming that fileStemFor applies
        // to stems.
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
} // namespace

std::vector<std::string> defaultUserPresetDirectories (const std::string& productName)
{
    // If any standard exception escapes, the answer is an empty folder list, and callers treat
    // that as having no folders.
    return detail::withoutThrowing (std::vector<std::string>(), [&] {
#if defined(__APPLE__)
        // On macOS both homes are passed. The account folder comes first, and the sandbox folder
        // follows it only when HOME differs from the account home.
        return userPresetDirectoriesFor (false, {}, accountHomeDirectory(), sandboxHomeDirectory(), productName);
#elif defined(_WIN32)
            const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
            return userPresetDirectoriesFor (true, appData.getFullPathName().toStdString(), {}, {}, productName);
#else
            return xdgUserPresetDirectoriesFor (detail::environmentText ("XDG_DATA_HOME"), accountHomeDirectory(), productName);
#endif
    });
}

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

    // With accountHome "H" and product "P", the first folder is "H/Library/Application
    // Support/Talvor Audio/Presets/P". An empty home adds nothing, so the list can hold zero, one
    // or two folders.
    const std::string tail = "/Library/Application Support/Talvor Audio/Presets/" + productName;
    std::vector<std::string> folders;
    if (! accountHome.empty())
        folders.push_back (accountHome + tail);
    if (! sandboxHome.empty())
        folders.push_back (sandboxHome + tail);
    return folders;
}

std::vector<std::string> xdgUserPresetDirectoriesFor (const std::string& dataHome, const std::string& accountHome,
                                                      const std::string& productName)
{
    if (! isValidProductFolderName (productName))
        return {};

    // A relative data folder would depend on the host's working directory.
    std::string base;
    // With dataHome "/d/" the folder is "/d/Talvor Audio/Presets/P". With dataHome "rel" and
    // accountHome "/h" it is "/h/.local/share/Talvor Audio/Presets/P". With dataHome "/" the
    // slashes trim to empty, which still gives the absolute "/Talvor Audio/Presets/P".
    if (! dataHome.empty() && dataHome.front() == '/')
        base = withoutTrailingSlashes (dataHome);
    else if (! accountHome.empty() && accountHome.front() == '/')
        base = withoutTrailingSlashes (accountHome) + "/.local/share";
    else
        return {};

    return { base + "/Talvor Audio/Presets/" + productName };
}

std::string accountHomeDirectory()
{
    // sysconf can answer -1 when no size is suggested, and then a 16 KiB buffer is used.
    long suggested = ::sysconf (_SC_GETPW_R_SIZE_MAX);
    std::size_t bufferSize = suggested > 0 ? static_cast<std::size_t> (suggested) : 16384;

    for (int attempt = 0; attempt < 8; ++attempt)
    {
        std::vector<char> buffer (bufferSize);
        struct passwd entry
        {};
        struct passwd* result = nullptr;
        // ERANGE means the entry did not fit, so the buffer doubles. That gives up to eight tries,
        // for example from 16 KiB up to 2 MiB.
        const int error = ::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &result);

        if (error == ERANGE)
        {
            bufferSize *= 2;
            continue;
        }
        // pw_dir points into the local buffer. Returning it builds a std::string copy before the
        // buffer is freed.
        if (error == 0 && result != nullptr && result->pw_dir != nullptr && result->pw_dir[0] != '\0')
            return result->pw_dir;
        // Any other error, a missing entry or an empty home ends the lookup, and HOME is used
        // instead.
        break;
    }

    return detail::environmentText ("HOME");
}

std::string sandboxHomeDirectory()
{
    const auto home = detail::environmentText ("HOME");
    // When the user database lookup fails, accountHomeDirectory itself returns HOME, so the two
    // match and no sandbox folder is reported.
    if (home.empty() || home == accountHomeDirectory())
        return {};
    return home;
}

} // namespace talvor::presets
