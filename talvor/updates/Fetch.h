#pragma once

// One request to the update endpoint, bounded in every way the network could
// hold it: 5 s to connect (by default), a watchdog deadline over the whole
// request (12 s by default), at most maxRedirects redirects and about 16 KiB
// of body.
//
// Threads: get runs on the check's worker thread; cancel may be called from
// any thread (the deadline's watchdog calls it, and so does the checker's
// destructor). The stream lock guards the stream in flight and the cancelled
// flag's one transition; it is never held while waiting for the network.

#include <juce_core/juce_core.h>

#include <atomic>

namespace talvor::updates
{
/** The request for one product: the endpoint with "product", "platform" and
    "version", in that order, URL-encoded. */
juce::URL requestUrl (const juce::String& endpoint, const juce::String& product,
                      const juce::String& platform, const juce::String& version);

/** Lets a transfer go on exactly while its request is not cancelled. */
class ExitListener : public juce::WebInputStream::Listener
{
public:
    explicit ExitListener (const std::atomic<bool>& cancelledFlag) : cancelled (cancelledFlag) {}
    bool postDataSendProgress (juce::WebInputStream&, int, int) override { return ! cancelled.load(); }

private:
    const std::atomic<bool>& cancelled;
};

/** One GET, made once: a Fetch that has been cancelled stays cancelled. */
class Fetch
{
public:
    Fetch() = default;

    /** GETs `url` with "Accept: application/json" and returns the body of a
        200 answer, read in pieces of readPieceBytes until more than
        bodyLimitBytes are kept (so at most 17407 bytes are ever held). Empty
        when there is no connection, the status is not 200, too many redirects
        follow, the deadline passes or the request is cancelled, even when some
        bytes had arrived. Blocks the calling thread for at most about
        `deadlineMs`; never call it on the message thread. */
    juce::MemoryBlock get (const juce::URL& url, int connectTimeoutMs, int deadlineMs);

    /** Ends the request in flight at once (or the next one before it
        connects). Any thread; later calls do nothing. */
    void cancel();

    bool isCancelled() const noexcept { return cancelled.load(); }

    static constexpr int maxRedirects = 2;
    static constexpr int readPieceBytes = 1024;
    static constexpr int bodyLimitBytes = 16383; // reading stops once more than this is kept

private:
    juce::CriticalSection streamLock;
    juce::WebInputStream* currentStream = nullptr; // not owned; null when nothing is in flight
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE (Fetch)
};
} // namespace talvor::updates
