#pragma once

#include <string>

namespace talvor::presets
{
/** Opens a folder in the system's file browser without going through a shell:
    on Linux xdg-open, found on PATH, gets the folder as its own argument and is
    left to init. False when the folder is not an absolute path or no browser
    could be started. */
bool revealFolderToUser (const std::string& folder);

} // namespace talvor::presets
