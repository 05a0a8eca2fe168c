// scripts/install.sh into a private home, then the installed copies found
// where hosts look: JUCE's default VST3 and LV2 folders, and lilv by URI.

#include "HostSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace sorvane;

namespace
{
/** HOME (and the XDG data folder) pointed at a fresh folder while it lives. */
class PrivateHome
{
public:
    PrivateHome()
        : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {})),
          previousData (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})),
          folder (juce::File::createTempFile ("sorvane-install-home"))
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_DATA_HOME");
    }

    ~PrivateHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        // A variable that was unset or empty before stays unset, since the saved value defaults to
        // empty.
        if (previousData.isNotEmpty())
            setenv ("XDG_DATA_HOME", previousData.toRawUTF8(), 1);
        // Deleted only after HOME points back, taking every installed file with it.
        folder.deleteRecursively();
    }

    const juce::File& get() const { return folder; }

private:
    juce::String previous, previousData;
    juce::File folder;
};

// Runs install.sh through the shell with stdout and stderr sent to a temporary log. Returns the
// raw std::system status, which is 0 on success. `output` gets the log text even on failure, so a
// failed assertion can print it.
int runScript (const juce::String& arguments, juce::String& output)
{
    const auto log = juce::File::createTempFile ("install-log");
    // The macro paths join the literal at compile time, and `arguments` is added as a
    // juce::String. Paths are single-quoted so spaces in them survive the shell.
    const auto command = "bash '" SORVANE_SOURCE_DIR "/scripts/install.sh' --build '" SORVANE_BUILD_DIR "' " + arguments
                         + " > '" + log.getFullPathName() + "' 2>&1";
    const int status = std::system (command.toRawUTF8());
    output = log.loadFileAsString();
    log.deleteFile();
    return status;
}

// Returns an empty string if the process cannot start. Otherwise it reads all output first, then
// waits up to 10 seconds for exit.
juce::String runCommand (const juce::String& command)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return {};
    auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return text;
}

// Checks the name, then runs 4800 samples (0.1 s at 48 kHz) of a constant 0.1 through both
// channels. Every left-channel sample must stay finite, and `format` labels any failure.
void expectItRuns (juce::AudioPluginInstance& plugin, const char* format)
{
    EXPECT_EQ (plugin.getName(), "Sorvane De-Esser") << format;
    plugin.prepareToPlay (48000.0, 512);
    std::vector<float> left (4800, 0.1f), right (4800, 0.1f);
    host::process (plugin, left, right);
    for (const float v : left)
        ASSERT_TRUE (std::isfinite (v)) << format;
    plugin.releaseResources();
}
} // namespace

TEST (InstalledPlugins, FoundWhereHostsLookAndRemovedExactly)
{
    PrivateHome home;
    const auto h = home.get();
    juce::String output;
    // ASSERT stops the test here if the script fails, showing its log.
    ASSERT_EQ (runScript ({}, output), 0) << output;

    const auto vst3 = h.getChildFile (".vst3/Sorvane De-Esser.vst3");
    const auto lv2 = h.getChildFile (".lv2/Sorvane De-Esser.lv2");
    const auto app = h.getChildFile (".local/bin/sorvane-de-esser");
    const auto desktop = h.getChildFile (".local/share/applications/audio.talvor.sorvane.desktop");
    const auto render = h.getChildFile (".local/bin/sorvane-render");
    const auto manPage = h.getChildFile (".local/share/man/man1/sorvane-render.1");
    const auto manifest = h.getChildFile (".local/share/sorvane/install-manifest");
    // Seven paths: the six installed items plus the manifest that records them.
    for (const auto& f : { vst3, lv2, app, desktop, render, manPage, manifest })
        EXPECT_TRUE (f.exists()) << f.getFullPathName();
    // access with X_OK checks the execute permission bits for this user.
    EXPECT_EQ (access (app.getFullPathName().toRawUTF8(), X_OK), 0) << "the Standalone is not executable";
    EXPECT_EQ (access (render.getFullPathName().toRawUTF8(), X_OK), 0) << "the renderer is not executable";
    EXPECT_TRUE (manPage.loadFileAsString().contains (".TH SORVANE-RENDER 1")) << "not the renderer's manual page";
    // The installed renderer runs from its new place.
    EXPECT_TRUE (runCommand ("'" + render.getFullPathName() + "' --list-params").contains ("absThreshold"));
    EXPECT_TRUE (desktop.loadFileAsString().contains ("Exec=\"" + app.getFullPathName() + "\""));

    {
        // VST3: JUCE's default search path, "~/.vst3" first.
        juce::VST3PluginFormat format;
        // Recursive and synchronous. Results are filtered to paths under the private home, so a
        // copy installed elsewhere on the machine cannot satisfy the test.
        const auto found = format.searchPathsForPlugins (format.getDefaultLocationsToSearch(), true, false);
        juce::String installed;
        for (const auto& path : found)
            if (path.startsWith (h.getFullPathName()) && path.contains ("Sorvane De-Esser"))
                installed = path;
        // On failure, lists everything the scan found.
        ASSERT_TRUE (installed.isNotEmpty()) << found.joinIntoString (", ");
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, installed);
        ASSERT_FALSE (types.isEmpty());
        juce::String error;
        auto plugin = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        expectItRuns (*plugin, "VST3");
    }
    {
        // LV2: JUCE's default search path, "~/.lv2" first; and lilv by URI.
        juce::LV2PluginFormat format;
        const auto found = format.searchPathsForPlugins (format.getDefaultLocationsToSearch(), true, false);
        // LV2 scans return plug-in URIs rather than file paths, so the URI itself is looked for.
        ASSERT_TRUE (found.contains (SORVANE_LV2_URI)) << found.joinIntoString (", ");
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, SORVANE_LV2_URI);
        ASSERT_FALSE (types.isEmpty());
        juce::String error;
        auto plugin = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        expectItRuns (*plugin, "LV2");

        // The space in the bundle name appears percent-encoded as %20 in the expected URI below.
        const auto info = runCommand ("lv2info " SORVANE_LV2_URI);
        // lilv prints the bundle as a file URI.
        EXPECT_TRUE (info.contains ("Bundle:            file://" + h.getFullPathName() + "/.lv2/Sorvane%20De-Esser.lv2/"))
            << info.substring (0, 600);
    }

    // Installing again replaces the copy cleanly: nothing half-copied beside it.
    ASSERT_EQ (runScript ({}, output), 0) << output;
    // Exactly one entry each: no temporary or backup copy left beside the replaced bundle.
    EXPECT_EQ (h.getChildFile (".vst3").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (h.getChildFile (".lv2").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    // trim drops the trailing newline, so no empty last line is counted as a seventh entry.
    EXPECT_EQ (juce::StringArray::fromLines (manifest.loadFileAsString().trim()).size(), 6);

    // Uninstalling removes exactly those six, not a neighbour's bundle or page.
    const auto neighbour = h.getChildFile (".lv2/other.lv2/manifest.ttl");
    // create() also makes the missing parent folders. The neighbours sit in the same folders the
    // uninstall cleans.
    neighbour.create();
    const auto neighbourPage = h.getChildFile (".local/share/man/man1/other.1");
    neighbourPage.create();
    // The manifest itself must be gone afterwards too, while both neighbour files remain.
    ASSERT_EQ (runScript ("--uninstall", output), 0) << output;
    for (const auto& f : { vst3, lv2, app, desktop, render, manPage, manifest })
        EXPECT_FALSE (f.exists()) << f.getFullPathName();
    EXPECT_TRUE (neighbour.existsAsFile());
    EXPECT_TRUE (neighbourPage.existsAsFile());
}
