#pragma once

// Fixtures shared by the update tests: a private settings folder, the
// environment the checker reads, waits that keep the message loop running
// until something has happened, and a checker pointed at a loopback server.

#include "LoopbackServer.h"

#include "support/Waiting.h"
#include "talvor/updates/Checker.h"
#include "toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace talvor::updates::test
{
using quarzel::test::ScopedEnvironment;
using sorvane::test::runQueuedMessages;
using sorvane::test::waitFor;

/** Runs the message loop until `done`; false only when the safety bound passed. */
inline bool waitUntil (const std::function<bool()>& done)
{
    return sorvane::test::runMessagesUntil (done);
}

/** A bound for the checker far beyond the safety bound of any wait. */
inline constexpr int hourMs = 3600000;

/** Counts the change messages a checker sends. */
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

/** Every test gets an empty settings folder of its own and an environment in
    which checking is allowed and no endpoint override is set. The settings
    file is opened by its first holder, so nothing may hold it before this. */
class UpdatesTest : public ::testing::Test
{
protected:
    UpdatesTest()
        : folder (makeFolder()),
          xdg ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8()),
          noCheck (Checker::disableVariable, nullptr),
          endpoint ("TALVOR_UPDATE_ENDPOINT", nullptr)
    {
    }

    ~UpdatesTest() override { folder.deleteRecursively(); }

    static juce::File makeFolder()
    {
        const auto made = juce::File::createTempFile ("talvor-updates");
        made.createDirectory();
        return made;
    }

    juce::File settingsFile() const { return folder.getChildFile ("Talvor Audio/TalvorUI.settings"); }

    /** The settings as a fresh reader sees them on disk. */
    juce::String storedValue (const juce::String& key) const
    {
        juce::PropertiesFile file (settingsFile(), quarzel::ui::detail::SharedSettingsFile::storageOptions());
        return file.getValue (key);
    }

    /** Writes keys as an earlier session would have left them. */
    static void store (std::initializer_list<std::pair<const char*, juce::String>> values)
    {
        juce::SharedResourcePointer<quarzel::ui::detail::SharedSettingsFile> settings;
        for (const auto& [key, value] : values)
            settings->getUserSettings()->setValue (key, value);
        settings->saveIfNeeded();
    }

    static Configuration configurationFor (const LoopbackServer& server, const std::string& path = "/api/updates",
                                           const juce::String& version = "0.2.12")
    {
        return { "Srvn", version, juce::String (server.url (path)) };
    }

    /** Bounds that no test reaches unless it sets its own: a check ends by
        its answer or by what the test examines, however slow the machine. */
    static Checker::Options testOptions (int deadlineMs = hourMs, int connectTimeoutMs = hourMs)
    {
        auto o = Checker::systemOptions();
        o.deadlineMs = deadlineMs;
        o.connectTimeoutMs = connectTimeoutMs;
        return o;
    }

    /** Starts a check and waits (bounded) until its worker has finished. */
    static bool checkAndWait (Checker& checker, bool dailyLimit = true)
    {
        checker.requestCheck (dailyLimit);
        return waitUntil ([&] { return ! checker.isCheckRunning(); });
    }

    juce::File folder;
    ScopedEnvironment xdg, noCheck, endpoint;
};
} // namespace talvor::updates::test
