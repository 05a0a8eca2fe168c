#pragma once

#include <string>

namespace talvor::presets
{
/** A file name stem for a preset name: never empty, never a separator or a reserved
    device name, at most 96 bytes (long names end in "-" and eight hex digits). A
    name typed by the user reaches the file system only through this function, so
    no name can lead a path out of the preset folders. */
std::string fileStemFor (const std::string& name);

} // namespace talvor::presets
