/*
 * Checks what the UI's update configuration names: the product code, the build's version, and an
 * endpoint that follows the override environment variable.
 */
#include "ui/UpdateConfiguration.h"

#include "talvor/updates/WebAddress.h"
#include "toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

using quarzel::test::ScopedEnvironment;

TEST (UpdateConfiguration, NamesThisProductItsBuildVersionAndTheEndpoint)
{
    // Unset first, so the default endpoint is checked even where the variable is set.
    ScopedEnvironment unset (talvor::updates::endpointVariable, nullptr);
    const auto configuration = sorvane::ui::updateConfiguration();
    EXPECT_EQ (configuration.productCode, "Srvn");
    EXPECT_EQ (configuration.runningVersion, SORVANE_PROJECT_VERSION);
    EXPECT_EQ (configuration.endpoint, talvor::updates::makerEndpoint());

    ScopedEnvironment local (talvor::updates::endpointVariable, "http://localhost:9/api/updates");
    EXPECT_EQ (sorvane::ui::updateConfiguration().endpoint, "http://localhost:9/api/updates");
}
