/*
 * Builds the request URL and performs one bounded GET. get registers its stream under the stream
 * lock, so cancel, called from the deadline's watchdog or the checker's destructor, can abort it
 * from another thread. It then reads the body in pieces and unregisters the stream before
 * destroying it.
 */
#include "talvor/updates/Fetch.h"

#include "talvor/updates/RequestDeadline.h"

namespace talvor::updates
{
juce::URL requestUrl (const juce::String& endpoint, const juce::String& product,
                      const juce::String& platform, const juce::String& version)
{
    return juce::URL (endpoint)
        .withParameter ("product", product)
        .withParameter ("platform", platform)
        .withParameter ("version", version);
}

void Fetch::cancel()
{
    const juce::ScopedLock sl (streamLock);

    if (cancelled.load())
        return;

    if (currentStream != nullptr)
        currentStream->cancel();

    // Set under the same lock. A cancel that comes before get registers its stream still stops the
    // request, because get tests this flag before connecting.
    cancelled = true;
}

juce::MemoryBlock Fetch::get (const juce::URL& url, int connectTimeoutMs, int deadlineMs)
{
    auto stream = std::make_unique<juce::WebInputStream> (url, false);
    stream->withExtraHeaders ("Accept: application/json")
        .withConnectionTimeout (connectTimeoutMs)
        .withNumRedirectsToFollow (maxRedirects);

    {
        const juce::ScopedLock sl (streamLock);
        currentStream = stream.get();
    }

    juce::MemoryBlock body;

    {
        RequestDeadline deadline (deadlineMs, [this] { cancel(); });

        if (! cancelled.load())
        {
            ExitListener listener (cancelled);

            if (stream->connect (&listener) && stream->getStatusCode() == 200)
            {
                char piece[readPieceBytes];

                // The limit is tested before each read, so the body can pass it by up to one
                // piece. At 16 383 bytes one more 1 024-byte read still happens, giving at most 17
                // 407.
                while (! cancelled.load() && body.getSize() <= (size_t) bodyLimitBytes)
                {
                    const auto n = stream->read (piece, (int) sizeof (piece));
                    if (n <= 0)
                        break;

                    body.append (piece, (size_t) n);
                }
            }
        }
    }

    {
        // Unregistered before the stream is destroyed, so cancel cannot reach a freed stream.
        const juce::ScopedLock sl (streamLock);
        currentStream = nullptr;
    }

    stream.reset();

    // What arrived before a cancellation is no answer.
    if (cancelled.load())
        return {};

    return body;
}
} // namespace talvor::updates
