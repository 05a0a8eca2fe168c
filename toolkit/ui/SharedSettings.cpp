/*
 * Holds the process's one per-user settings file. The constructor works out the location and opens
 * a juce::PropertiesFile with the options from storageOptions(). The destructor writes any changes
 * still pending. Every reader and writer goes through getUserSettings(), which is null when no
 * location was found: flags then read as true, writeFlag reports false, and saveIfNeeded reports
 * true. The location and the file share one options function, so they always agree on folder, name
 * and suffix.
 */
#include "toolkit/ui/SharedSettings.h"

namespace quarzel::ui::detail
{
SharedSettingsFile::SharedSettingsFile()
    : options (storageOptions())
{
    // Opened here, under the shared-resource lock, so a reader on another
    // thread never races the opening.
    const auto file = settingsFileLocation();

    // An empty File (no usable home on Linux) leaves userSettings null, and callers fall back to
    // defaults.
    if (file != juce::File())
        userSettings = std::make_unique<juce::PropertiesFile> (file, options);
}

SharedSettingsFile::~SharedSettingsFile()
{
    // Flushes changes still waiting out the save delay, so they are not lost when the last holder
    // lets go.
    if (userSettings != nullptr)
        userSettings->saveIfNeeded();
}

juce::PropertiesFile::Options SharedSettingsFile::storageOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "TalvorUI";
    o.filenameSuffix = ".settings";
    o.folderName = "Talvor Audio";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    // Changes are batched and written about this long after they are made; writeFlag saves at once
    // instead.
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    return o;
}

juce::File SharedSettingsFile::settingsFileLocation()
{
    const auto o = storageOptions();

#if JUCE_LINUX || JUCE_BSD
    // JUCE's Linux default is ~/<folderName>; the XDG configuration folder is
    // where per-user settings belong.
    juce::File configFolder;
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    // A relative XDG_CONFIG_HOME is ignored and falls through to ~/.config.
    if (xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
    {
        configFolder = juce::File (xdg);
    }
    else
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        // Without an absolute home the empty File is returned, which the constructor reads as "no
        // settings".
        if (home == juce::File() || ! juce::File::isAbsolutePath (home.getFullPathName()))
            return {};

        configFolder = home.getChildFile (".config");
    }

    return configFolder.getChildFile (o.folderName).getChildFile (o.applicationName + o.filenameSuffix);
#else
    // Off Linux, JUCE joins its per-user folder with folderName, osxLibrarySubFolder,
    // applicationName and the suffix.
    return o.getDefaultFile();
#endif
}

juce::PropertiesFile* SharedSettingsFile::getUserSettings()
{
    return userSettings.get();
}

bool SharedSettingsFile::saveIfNeeded()
{
    auto* settings = getUserSettings();
    // No file means nothing is left unsaved, so the result is true.
    return settings == nullptr || settings->saveIfNeeded();
}

bool SharedSettingsFile::readFlag (const juce::String& key)
{
    auto* settings = getUserSettings();
    // A missing key reads as true, and so does every key when there is no file.
    return settings == nullptr || settings->getBoolValue (key, true);
}

bool SharedSettingsFile::writeFlag (const juce::String& key, bool value)
{
    auto* settings = getUserSettings();
    if (settings == nullptr)
        return false;

    settings->setValue (key, value);
    // Saves now rather than waiting for the timer; false when the write fails.
    return settings->saveIfNeeded();
}
} // namespace quarzel::ui::detail
