#pragma once

namespace sorvane::plugin
{
/** Who this product is to hosts, preset files, preset folders and the update
    check. The code is the plug-in code hosts know it by; preset files carry it
    too, so it never changes. */
inline constexpr const char* productCode = "Srvn";
inline constexpr const char* productName = "Sorvane De-Esser";

/** The version this build was made as ("0.2.12"). */
const char* productVersion() noexcept;
} // namespace sorvane::plugin
