#pragma once

#include "talvor/updates/Checker.h"

namespace sorvane::ui
{
/** This product's update check: its product code, the version this build was
    made as, and the endpoint (TALVOR_UPDATE_ENDPOINT when acceptable,
    otherwise the maker's). */
talvor::updates::Configuration updateConfiguration();
} // namespace sorvane::ui
