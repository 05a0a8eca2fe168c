#pragma once

// Where one product's user presets live, per user: the folders in priority
// order. Nothing here creates a folder.

#include <string>
#include <vector>

namespace talvor::presets
{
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

} // namespace talvor::presets
