/*
 * Builds the update-check configuration from a fixed product code, the build's version and the
 * environment-selected endpoint.
 */
#include "updates/ProductConfiguration.h"

#include "updates/WebAddress.h"

#ifndef SORVANE_PROJECT_VERSION
 #error "SORVANE_PROJECT_VERSION must name the project's version (set by CMake)"
#endif

namespace talvor::updates
{
Configuration sorvaneConfiguration()
{
    return { "Srvn", SORVANE_PROJECT_VERSION, endpointFromEnvironment() };
}
} // namespace talvor::updates
