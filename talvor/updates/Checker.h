#pragma once

// The once-a-day update check shared by every plug-in window of a process.
//
// Threads: configure, requestCheck, updateAvailable, dismissed, getInfo and
// storeDismissed run on the message thread. run and noteResult run on the
// worker thread the check starts ("Talvor update check"); the request's
// deadline runs on a watchdog thread of its own and only cancels the stream.
// The state lock guards the configuration, Info, the failure count and the
// next allowed time; the stream lock guards the stream in flight and the
// cancelled flag's transitions. The two are never held together. Nothing here
// touches audio or the host's saved state; the only file written is the
// shared per-user settings file, from the worker thread (juce::PropertiesFile
// guards itself).

#include "toolkit/ui/SharedSettings.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace talvor::updates
{
/** The last good answer of the update endpoint. */
struct Info
{
    juce::String product;       // product code the answer is for
    juce::String version;       // the running version it was obtained for
    juce::String latest;        // newest version named by the endpoint, trimmed; empty = none known
    juce::String page;          // web page of the release, trimmed; may be empty
    juce::String download;      // direct download for this platform, trimmed; may be empty
    juce::int64 checkedAt = 0;  // wall-clock ms since the Unix epoch; 0 = never
};

/** What one product asks: its code, the version that is running and the
    endpoint URL (see WebAddress.h for the maker's and the override). */
struct Configuration
{
    juce::String productCode;
    juce::String runningVersion;
    juce::String endpoint;
};

/** True when `latest` names a newer version than `version`: both trimmed and
    split at every '.', empty parts kept; part by part (a missing part is
    empty), two non-empty all-digit parts compare as decimal integers of any
    length, anything else as text by character code with a prefix first. The
    first unequal pair decides; all equal is not newer. */
bool isNewerVersion (const juce::String& latest, const juce::String& version);

/** Texts from the answer that the window shows must fit it and be plain:
    at most 32 characters and no control, line-separator or direction-override
    characters. A "latest" that is not presentable counts as no answer. */
bool isPresentableVersion (const juce::String& text);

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
        Runs on the worker thread. A false result changes neither Info nor
        the settings. */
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
    static constexpr juce::int64 checkIntervalMs = 86400000;  // one good answer a day
    static constexpr int maxRedirects = 2;
    static constexpr int readPieceBytes = 1024;
    static constexpr int bodyLimitBytes = 16383;  // reading stops once more than this is kept
    static constexpr int maxAnswerNesting = 16;   // deeper answers are refused unread

    /** Lets a transfer go on exactly while its worker is not cancelled. */
    class ExitListener : public juce::WebInputStream::Listener
    {
    public:
        explicit ExitListener (const std::atomic<bool>& cancelledFlag) : cancelled (cancelledFlag) {}
        bool postDataSendProgress (juce::WebInputStream&, int, int) override { return ! cancelled.load(); }

    private:
        const std::atomic<bool>& cancelled;
    };

private:
    struct RequestWorker
    {
        const char* name = "Talvor update check";
        std::atomic<bool> cancelled { false };
        bool started = false;
        std::thread thread;
    };

    bool checkingEnabled();
    void workerMain (RequestWorker&);
    juce::String makeKey (const juce::String& product, const char* name) const;

    juce::CriticalSection stateLock;
    juce::CriticalSection streamLock;
    juce::WebInputStream* currentStream = nullptr;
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
