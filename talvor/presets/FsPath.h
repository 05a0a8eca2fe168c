#pragma once

// Paths are UTF-8 text (std::string) everywhere in the preset code and become
// std::filesystem::path only where a file is touched. Each conversion answers
// false (or empty text) when it fails; callers then treat that folder or file
// as absent.

#include <filesystem>
#include <string>

namespace talvor::presets::detail
{
bool toFsPath (const std::string& text, std::filesystem::path& out);
std::string fromFsPath (const std::filesystem::path& path);

/** `folder` / `fileName` for one plain file name inside the folder, never a way
    out of it: false for an empty, "." or ".." name or one holding a separator or NUL. */
bool childPath (const std::filesystem::path& folder, const std::string& fileName, std::filesystem::path& out);

/** The variable's value, empty when it is not set. */
std::string environmentText (const char* name);
} // namespace talvor::presets::detail
