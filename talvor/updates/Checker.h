#pragma once

// The once-a-day update check shared by every plug-in window of a process:
// when to ask, the back-off after failures, the worker thread and what is
// kept. The request itself is a Fetch (Fetch.h), its body is read by
// readAnswer (Answer.h) and versions compare by isNewerVersion (Version.h).
//
// Threads: configure, requestCheck, updateAvailable, dismissed, getInfo and
// storeDismissed run on the message thread. run and noteResult run on the
// worker thread the check starts ("Talvor update check"); the request's
// deadline runs on a watchdog thread of its own and only cancels the request.
// The state lock guards the configuration, Info, the failure count and the
// next allowed time; the request's own stream lock (Fetch) is never taken
// while it is held. Nothing here touches audio or the host's saved state; the
// only file written is the shared per-user settings file, from the worker
// thread (juce::PropertiesFile guards itself).

#include "talvor/updates/Fetch.h"
#include "toolkit/ui/SharedSettings.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace talvor::updates
{
struct Answer;

/** The last good answer of the update endpoint. */
struct Info
{
    juce::String product;      // product code the answer is for
    juce::String version;      // the running version it was obtained for
    juce::String latest;       // newest version named by the endpoint, trimmed; empty = none known
    juce::String page;         // web page of the release, trimmed; may be empty
    juce::String download;     // direct download for this platform, trimmed; may be empty
    juce::int64 checkedAt = 0; // wall-clock ms since the Unix epoch; 0 = never
};

/** What one product asks: its code, the version that is running and the
    endpoint URL (see WebAddress.h for the maker's and the override). */
struct Configuration
{
    juce::String productCode;
    juce::String runningVersion;
    juce::String endpoint;
};

class Checker : public juce::ChangeBroadcaster
{
public:
    /** Time sources, the jitter source and the request bounds. The defaults
        are the system clocks, a randomly seeded juce::Random, 5 s to connect
        and 12 s in all; tests shorten the bounds and drive the clocks. */
    struct Options
    {
        std::function<juce::int64()> wallClockMs;     // ms since the Unix epoch
        std::function<juce::int64()> steadyClockMs;   // ms on a monotonic clock
        std::function<int (int maxInclusive)> jitter; // uniform in 0..maxInclusive
        int connectTimeoutMs = 5000;
        int deadlineMs = 12000;
    };

    static Options systemOptions();

    /** One per process: obtain it through juce::SharedResourcePointer<Checker>. */
    Checker();
    explicit Checker (Options);
    ~Checker() override;

    /** Each window, at construction and before it listens: sets product code,
        running version and endpoint, and reloads Info from the settings
        (latest, page, download; checkedAt as decimal text, "0" when missing). */
    void configure (const Configuration&);

    /** "updates." + product code + "." + name, e.g. "updates.Srvn.latest". */
    juce::String key (const char* name) const;

    /** Starts a check on the worker thread when one is due. Gates, in order:
        checking is enabled (TALVOR_NO_UPDATE_CHECK unset, in any value, the
        empty one included; and "checkForUpdates" not stored as false); no
        check is running; product code and running version are set; with
        `dailyLimit`, the last good answer is at least 24 hours old (one dated
        in the future holds until 24 hours after that date); the back-off has
        run out. The plug-in's timer passes true; false skips only the 24-hour
        rule (a check the user asked for). Message thread only. */
    void requestCheck (bool dailyLimit);

    /** The request and its evaluation; true when a good answer was stored.
        Runs on the worker thread. A false result (no answer, or one that
        readAnswer refuses) changes neither Info nor the settings. */
    bool run();

    /** Back-off bookkeeping after each check: success clears it; the n-th
        failure in a row (n counted from 0) waits backoffDelayMs (n) plus a
        uniformly drawn 0..delay/4 before the next check may start. */
    void noteResult (bool ok);

    /** 1 minute doubled per earlier failure, at most 6 hours. */
    static juce::int64 backoffDelayMs (int failuresBefore);

    /** Info's latest is newer than its running version (isNewerVersion). */
    bool updateAvailable() const;

    /** The user set aside exactly Info's latest ("Later"); false without user settings. */
    bool dismissed() const;

    /** A copy of the last good answer, taken under the state lock. */
    Info getInfo() const;

    /** "Later": stores `latest` under key ("dismissed") and saves; false when
        `latest` is empty or there are no user settings (nothing is stored). */
    bool storeDismissed (const juce::String& latest);

    /** A check has been started and its worker has not finished. */
    bool isCheckRunning() const noexcept { return running.load(); }

    int getFailureCount() const;
    juce::int64 getNextAllowedTime() const;

    /** "linux", "mac" or "win": the request's platform, the member of
        "download" that is read and, with "Version" appended, the fallback
        for "latest". */
    static const char* platformCode() noexcept;

    static constexpr const char* disableVariable = "TALVOR_NO_UPDATE_CHECK";
    static constexpr const char* checkForUpdatesKey = "checkForUpdates";
    static constexpr juce::int64 checkIntervalMs = 86400000; // one good answer a day

    /** Lets the request's transfer go on exactly while it is not cancelled. */
    using ExitListener = talvor::updates::ExitListener;

private:
    struct RequestWorker
    {
        const char* name = "Talvor update check";
        Fetch fetch; // the request, with its cancelled flag
        bool started = false;
        std::thread thread;
    };

    bool checkingEnabled();
    void workerMain (RequestWorker&);
    void keep (const juce::String& product, const juce::String& version, const Answer&);
    juce::String makeKey (const juce::String& product, const char* name) const;

    juce::CriticalSection stateLock;
    juce::String productCode, runningVersion, endpointUrl;
    const juce::String keyPrefix { "updates." };
    juce::int64 nextAllowedTime = 0;
    int failureCount = 0;
    Info info;
    juce::SharedResourcePointer<quarzel::ui::detail::SharedSettingsFile> settings;
    std::atomic<bool> running { false };
    std::unique_ptr<RequestWorker> worker;
    Options options;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Checker)
};
} // namespace talvor::updates
