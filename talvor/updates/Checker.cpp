/*
 * Runs the update check for all windows of the process. requestCheck passes its gates and starts
 * one worker thread. The worker calls run, which copies the configuration under the state lock,
 * fetches the body through the worker's Fetch and reads it with readAnswer. On a good answer, keep
 * stores it in Info and the user settings, and a change message goes out. workerMain then records
 * the outcome in noteResult and only afterwards clears the atomic running flag. The state lock
 * guards the configuration, Info, the failure count and the next allowed time.
 */
#include "talvor/updates/Checker.h"

#include "talvor/updates/Answer.h"
#include "talvor/updates/Version.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#if JUCE_LINUX || JUCE_BSD
 #include <pthread.h>
 #include <sys/resource.h>
 #include <unistd.h>
#elif JUCE_MAC
 #include <pthread.h>
#endif

namespace talvor::updates
{
namespace
{
    void nameAndLowerThisThread (const char* name)
    {
#if JUCE_LINUX || JUCE_BSD
        // The kernel keeps at most 15 characters of a thread's name.
        char shortName[16] {};
        // strncpy into the zeroed 16-byte buffer copies at most 15 characters and leaves the last
        // byte as terminator, so "Talvor update check" (19 characters) is kept as its first 15.
        std::strncpy (shortName, name, sizeof (shortName) - 1);
        pthread_setname_np (pthread_self(), shortName);
        // A background check never competes with the host's threads.
        [[maybe_unused]] const auto ignored = setpriority (PRIO_PROCESS, (id_t)::gettid(), 10);
#elif JUCE_MAC
        pthread_setname_np (name);
        pthread_set_qos_class_self_np (QOS_CLASS_UTILITY, 0);
#else
        juce::Thread::setCurrentThreadName (name);
#endif
    }
} // namespace

//==============================================================================
Checker::Options Checker::systemOptions()
{
    Options o;
    o.wallClockMs = [] { return juce::Time::currentTimeMillis(); };
    o.steadyClockMs = [] {
        using namespace std::chrono;
        return (juce::int64) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
    };
    // The Random sits in a shared_ptr, so copies of this function share one generator. A negative
    // maxInclusive is clamped to 0, making nextInt (1) return 0; for 15000 the draw is nextInt
    // (15001), one of 0..15000.
    o.jitter = [random = std::make_shared<juce::Random>()] (int maxInclusive) {
        return random->nextInt (juce::jmax (maxInclusive, 0) + 1);
    };
    return o;
}

Checker::Checker()
    : Checker (systemOptions())
{
}

// Any time or jitter source left empty in the given Options is filled from systemOptions, so a
// test can replace just one clock and the three functions are never empty afterwards.
Checker::Checker (Options o)
    : options (std::move (o))
{
    const auto system = systemOptions();

    if (options.wallClockMs == nullptr)
        options.wallClockMs = system.wallClockMs;
    if (options.steadyClockMs == nullptr)
        options.steadyClockMs = system.steadyClockMs;
    if (options.jitter == nullptr)
        options.jitter = system.jitter;
}

// The cancel makes a blocked get return early; the join then waits until the worker has finished
// noteResult and cleared running, before the members it uses are destroyed.
Checker::~Checker()
{
    // A check in flight ends early and its result is dropped.
    if (worker != nullptr)
        worker->fetch.cancel();

    if (worker != nullptr && worker->thread.joinable())
        worker->thread.join();

    worker.reset();
}

const char* Checker::platformCode() noexcept
{
#if JUCE_MAC
    return "mac";
#elif JUCE_WINDOWS
    return "win";
#else
    return "linux";
#endif
}

juce::String Checker::makeKey (const juce::String& product, const char* name) const
{
    return keyPrefix + product + "." + name;
}

juce::String Checker::key (const char* name) const
{
    const juce::ScopedLock sl (stateLock);
    return makeKey (productCode, name);
}

// Rebuilds Info from what the settings kept for this product, so a window opened later sees the
// last good answer without a new check. A checkedAt text with no leading digits reads as 0, which
// counts as never checked. Without user settings, Info holds only product and version.
void Checker::configure (const Configuration& configuration)
{
    const juce::ScopedLock sl (stateLock);

    productCode = configuration.productCode;
    runningVersion = configuration.runningVersion;
    endpointUrl = configuration.endpoint;

    Info fresh;
    fresh.product = productCode;
    fresh.version = runningVersion;
    juce::String checkedAtText = "0";

    if (auto* user = settings->getUserSettings())
    {
        fresh.latest = user->getValue (makeKey (productCode, "latest"));
        fresh.page = user->getValue (makeKey (productCode, "page"));
        fresh.download = user->getValue (makeKey (productCode, "download"));
        checkedAtText = user->getValue (makeKey (productCode, "checkedAt"), "0");
    }

    fresh.checkedAt = checkedAtText.getLargeIntValue();
    info = fresh;
}

bool Checker::checkingEnabled()
{
    // Set in any value, the empty one included, the variable turns checking off.
    if (std::getenv (disableVariable) != nullptr)
        return false;

    return settings->readFlag (checkForUpdatesKey);
}

// Each gate returns silently. For the daily rule, a checkedAt of 1 000 000 and a now of 87 399 999
// differ by 86 399 999 ms, 1 ms short of the interval, so no check starts. A future checkedAt
// gives a negative difference and holds as well.
void Checker::requestCheck (bool dailyLimit)
{
    if (! checkingEnabled())
        return;

    if (running.load())
        return;

    {
        const juce::ScopedLock sl (stateLock);

        if (productCode.isEmpty() || runningVersion.isEmpty())
            return;

        if (dailyLimit && info.checkedAt > 0 && options.wallClockMs() - info.checkedAt < checkIntervalMs)
            return;

        if (nextAllowedTime > 0 && options.steadyClockMs() < nextAllowedTime)
            return;
    }

    // The previous worker has cleared the running flag, its last act.
    if (worker != nullptr && worker->thread.joinable())
        worker->thread.join();

    // The old record, joined just above, is destroyed here with its Fetch. Each check gets a fresh
    // Fetch, because a cancelled one stays cancelled.
    worker = std::make_unique<RequestWorker>();
    running = true;
    worker->started = true;

    // std::thread throws when no thread can be created; the failure then counts toward the
    // back-off like a failed request.
    try
    {
        worker->thread = std::thread ([this, record = worker.get()] { workerMain (*record); });
    }
    catch (...)
    {
        running = false;
        noteResult (false);
    }
}

// noteResult runs before running is cleared, so once requestCheck sees running false the back-off
// is already updated. An exception thrown by run counts as a failure.
void Checker::workerMain (RequestWorker& record)
{
    nameAndLowerThisThread (record.name);

    bool ok = false;

    try
    {
        ok = run();
    }
    catch (...)
    {
        ok = false;
    }

    noteResult (ok);
    running = false;
}

// The configuration is copied under the lock and the lock is released before the network wait, so
// Fetch's stream lock is never taken while the state lock is held. An empty body from a cancelled,
// timed-out or non-200 request is refused by readAnswer as empty.
bool Checker::run()
{
    auto* self = worker.get();
    if (self == nullptr)
        return false;

    juce::String product, version, endpoint;
    {
        const juce::ScopedLock sl (stateLock);
        product = productCode;
        version = runningVersion;
        endpoint = endpointUrl;
    }

    const auto body = self->fetch.get (requestUrl (endpoint, product, platformCode(), version),
                                       options.connectTimeoutMs, options.deadlineMs);
    const auto answer = readAnswer (body, platformCode());

    if (! answer.isGood())
        return false;

    keep (product, version, answer);
    sendChangeMessage();
    return true;
}

void Checker::keep (const juce::String& product, const juce::String& version, const Answer& answer)
{
    const auto checkedAt = options.wallClockMs();

    {
        const juce::ScopedLock sl (stateLock);
        info = { product, version, answer.latest, answer.page, answer.download, checkedAt };
    }

    if (auto* user = settings->getUserSettings())
    {
        user->setValue (makeKey (product, "latest"), answer.latest);
        user->saveIfNeeded();
        user->setValue (makeKey (product, "page"), answer.page);
        user->saveIfNeeded();
        user->setValue (makeKey (product, "download"), answer.download);
        user->saveIfNeeded();
        user->setValue (makeKey (product, "checkedAt"), juce::String (checkedAt));
        user->saveIfNeeded();
    }
}

// 60 000 ms shifted left by the clamped count. 0 gives 60 000 (1 min), 3 gives 480 000 (8 min) and
// 8 gives 15 360 000 (about 4 h 16 min). 9 gives 30 720 000, which the cap cuts to 21 600 000 (6
// h). The clamp keeps the shift small and treats negative counts as 0.
juce::int64 Checker::backoffDelayMs (int failuresBefore)
{
    const auto doublings = juce::jlimit (0, 9, failuresBefore);
    return juce::jmin ((juce::int64) 60000 << doublings, (juce::int64) 21600000);
}

// For the third failure in a row, failuresBefore is 2 and the delay is 240 000 ms. The jitter is
// drawn from 0..60 000, so the next check may start 240 to 300 s later on the steady clock. The
// stored count stops at 16.
void Checker::noteResult (bool ok)
{
    const juce::ScopedLock sl (stateLock);

    if (ok)
    {
        failureCount = 0;
        nextAllowedTime = 0;
        return;
    }

    const auto failuresBefore = failureCount;
    failureCount = juce::jmin (failuresBefore + 1, 16);

    const auto delay = backoffDelayMs (failuresBefore);
    const auto jitter = options.jitter ((int) (delay / 4));
    nextAllowedTime = options.steadyClockMs() + delay + jitter;
}

bool Checker::updateAvailable() const
{
    const auto current = getInfo();

    if (current.latest.isEmpty() || current.version.isEmpty())
        return false;

    return isNewerVersion (current.latest, current.version);
}

// Compares for exact equality, so a newer latest no longer matches the dismissed text and shows
// again.
bool Checker::dismissed() const
{
    const auto current = getInfo();
    auto* user = settings->getUserSettings();

    if (current.latest.isEmpty() || user == nullptr)
        return false;

    return user->getValue (key ("dismissed")) == current.latest;
}

Info Checker::getInfo() const
{
    const juce::ScopedLock sl (stateLock);
    return info;
}

bool Checker::storeDismissed (const juce::String& latest)
{
    auto* user = settings->getUserSettings();

    if (latest.isEmpty() || user == nullptr)
        return false;

    user->setValue (key ("dismissed"), latest);
    user->saveIfNeeded();
    return true;
}

int Checker::getFailureCount() const
{
    const juce::ScopedLock sl (stateLock);
    return failureCount;
}

juce::int64 Checker::getNextAllowedTime() const
{
    const juce::ScopedLock sl (stateLock);
    return nextAllowedTime;
}
} // namespace talvor::updates
