#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace quarzel::ui::detail
{
/** The one per-user settings file shared by every window built on the toolkit
    ("TalvorUI.settings" in the "Talvor Audio" folder of the user's
    configuration folder). Holders obtain it through
    juce::SharedResourcePointer<SharedSettingsFile>: one instance per process.

    On Linux the folder is $XDG_CONFIG_HOME (or ~/.config when that is unset or
    not absolute); elsewhere JUCE's own per-user location. The file is opened
    when the instance is made; getUserSettings() is null when no location can be found, and
    callers then treat every option as on and store nothing. */
class SharedSettingsFile
{
public:
    SharedSettingsFile();
    ~SharedSettingsFile();

    /** The storage options the file is written with. */
    static juce::PropertiesFile::Options storageOptions();

    /** Where the settings file lives for the current environment (empty when
        there is no usable home or configuration folder). */
    static juce::File settingsFileLocation();

    juce::PropertiesFile* getUserSettings();

    /** Writes pending changes now; true when nothing was left unsaved. */
    bool saveIfNeeded();

    /** A boolean setting; a missing key or no settings at all reads as true. */
    bool readFlag (const juce::String& key);

    /** Stores and saves a boolean setting; false when nothing could be stored. */
    bool writeFlag (const juce::String& key, bool value);

private:
    juce::PropertiesFile::Options options;
    std::unique_ptr<juce::PropertiesFile> userSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedSettingsFile)
};
} // namespace quarzel::ui::detail
