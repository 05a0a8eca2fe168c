#pragma once

#include "updates/Checker.h"

namespace talvor::updates
{
/** Sorvane De-Esser's update check: product "Srvn", the version this build
    was made as, and the endpoint (TALVOR_UPDATE_ENDPOINT when acceptable,
    otherwise the maker's). */
Configuration sorvaneConfiguration();
} // namespace talvor::updates
