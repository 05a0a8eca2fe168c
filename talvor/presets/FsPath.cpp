/*
 * Converts between UTF-8 text and std::filesystem::path, and joins a folder with one file name.
 * Every conversion runs under withoutThrowing, so a failure comes back as false or empty text.
 */
#include "talvor/presets/FsPath.h"

#include "talvor/presets/NoThrow.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace talvor::presets::detail
{
bool toFsPath (const std::string& text, fs::path& out)
{
    return withoutThrowing (false, [&] {
        // An embedded NUL would cut the name short at the system level, so such text is refused
        // rather than converted.
        if (text.empty() || text.find ('\0') != std::string::npos)
            return false;
        out = fs::u8path (text);
        return true;
    });
}

std::string fromFsPath (const fs::path& path)
{
    return withoutThrowing (std::string(), [&] { return path.u8string(); });
}

bool childPath (const fs::path& folder, const std::string& fileName, fs::path& out)
{
    // One plain name inside the folder, never a way out of it.
    if (folder.empty() || fileName.empty() || fileName == "." || fileName == ".."
        || fileName.find_first_of (std::string ("/\\\0", 3)) != std::string::npos)
        return false;

    return withoutThrowing (false, [&] {
        out = folder / fs::u8path (fileName);
        return true;
    });
}

std::string environmentText (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? std::string (value) : std::string();
}

} // namespace talvor::presets::detail
