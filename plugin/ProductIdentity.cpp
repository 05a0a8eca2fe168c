/*
 * Returns the version text the build defines; building without that definition stops with an
 * error.
 */
#include "plugin/ProductIdentity.h"

#ifndef SORVANE_PROJECT_VERSION
 #error "SORVANE_PROJECT_VERSION must name the project's version (set by CMake)"
#endif

namespace sorvane::plugin
{
const char* productVersion() noexcept
{
    return SORVANE_PROJECT_VERSION;
}
} // namespace sorvane::plugin
