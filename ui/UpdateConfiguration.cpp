/*
 * Builds the update-check configuration from the product identity and the endpoint the environment
 * selects.
 */
#include "ui/UpdateConfiguration.h"

#include "plugin/ProductIdentity.h"
#include "talvor/updates/WebAddress.h"

namespace sorvane::ui
{
talvor::updates::Configuration updateConfiguration()
{
    return { plugin::productCode, plugin::productVersion(), talvor::updates::endpointFromEnvironment() };
}
} // namespace sorvane::ui
