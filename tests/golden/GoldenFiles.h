#pragma once

// Where the golden references live, and whether this run makes them afresh.

#include <juce_core/juce_core.h>

namespace sorvane::test::golden
{
/** The checked-in references (tests/golden). */
inline juce::File referenceFolder()
{
    return juce::File (SORVANE_GOLDEN_DIR);
}

/** SORVANE_REGENERATE_GOLDEN=1 writes every reference from this run's output
    instead of only reading it (see tests/golden/README.md). */
inline bool regenerating()
{
    return juce::SystemStats::getEnvironmentVariable ("SORVANE_REGENERATE_GOLDEN", {}) == "1";
}

/** Where a failing comparison leaves what it saw, for a look (the build tree). */
inline juce::File failureFolder()
{
    return juce::File (SORVANE_GOLDEN_FAILURES_DIR);
}
} // namespace sorvane::test::golden
