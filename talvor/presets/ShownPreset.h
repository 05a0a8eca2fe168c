#pragma once

#include <juce_core/juce_core.h>

namespace talvor::presets
{
/** Which preset name a plug-in's window shows: a row of the product's factory
    table or the name of a user preset (which wins when both are set). It is
    kept by the processor and saved with the session.

    Any thread: a restore may write it on a host thread while the editor's
    timer reads it on the message thread. Every access holds shownLock, a spin
    lock held only to copy an int and a reference-counted string, so callers
    never take it themselves. */
class ShownPreset
{
public:
    struct Snapshot
    {
        int factoryIndex = -1;   // a row of the factory table; -1 none
        juce::String userPreset; // a user preset's name; empty none
    };

    /** Replaces both members together. */
    void set (int factoryIndex, const juce::String& userPreset);

    /** A user preset was loaded or saved: its name is shown; the factory index stays. */
    void setUserPreset (const juce::String& userPreset);

    /** When the shown user preset is exactly `from`, it becomes `to` (empty: none);
        true when it did. For a renamed or deleted preset file. */
    bool replaceUserPreset (const juce::String& from, const juce::String& to);

    /** Both members, read together. */
    Snapshot snapshot() const;

private:
    mutable juce::SpinLock shownLock;
    int shownFactoryIndex = -1;
    juce::String shownUserPreset;
};

} // namespace talvor::presets
