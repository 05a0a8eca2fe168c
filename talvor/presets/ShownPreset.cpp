/*
 * Keeps the shown factory row and user preset name behind one spin lock, so snapshot copies both
 * at once and a reader on another thread never pairs an index from one set call with a name from
 * another.
 */
#include "talvor/presets/ShownPreset.h"

namespace talvor::presets
{
void ShownPreset::set (int factoryIndex, const juce::String& userPreset)
{
    const juce::SpinLock::ScopedLockType lock (shownLock);
    shownFactoryIndex = factoryIndex;
    shownUserPreset = userPreset;
}

void ShownPreset::setUserPreset (const juce::String& userPreset)
{
    const juce::SpinLock::ScopedLockType lock (shownLock);
    shownUserPreset = userPreset;
}

bool ShownPreset::replaceUserPreset (const juce::String& from, const juce::String& to)
{
    const juce::SpinLock::ScopedLockType lock (shownLock);
    // An empty shown name never matches, so replacing from an empty `from` changes nothing and
    // returns false.
    if (shownUserPreset.isEmpty() || shownUserPreset != from)
        return false;
    shownUserPreset = to;
    return true;
}

ShownPreset::Snapshot ShownPreset::snapshot() const
{
    const juce::SpinLock::ScopedLockType lock (shownLock);
    return { shownFactoryIndex, shownUserPreset };
}

} // namespace talvor::presets
