#pragma once

// How two version texts of the update check compare.

#include <juce_core/juce_core.h>

namespace talvor::updates
{
/** True when `latest` names a newer version than `version`: both trimmed and
    split at every '.', empty parts kept; part by part (a missing part is
    empty), two non-empty all-digit parts compare as decimal integers of any
    length, anything else as text by character code with a prefix first. The
    first unequal pair decides; all equal is not newer. */
bool isNewerVersion (const juce::String& latest, const juce::String& version);
} // namespace talvor::updates
