/*
 * Drains an EventTelemetry in sequence order. Each poll reads the header and restarts at sequence
 * 0 when the epoch changes. It then skips events already overwritten and reads every sequence up
 * to the header's count.
 */
#include "engine/EventReader.h"

namespace sorvane::engine
{
int EventReader::poll (const std::function<void (const PublishedEvent&)>& onEvent)
{
    EventTelemetry::Header header;
    if (! telemetry.readHeader (header))
        return 0;

    if (header.epoch != currentEpoch)
    {
        currentEpoch = header.epoch;
        nextSequence = 0;
    }

    // Only the newest numSlots events of an epoch are still in the ring.
    if (header.count > nextSequence + EventTelemetry::numSlots)
    {
        // With nextSequence 10 and count numSlots + 15, five events are counted missed and reading
        // resumes at 15.
        missedCount += header.count - EventTelemetry::numSlots - nextSequence;
        nextSequence = header.count - EventTelemetry::numSlots;
    }

    int delivered = 0;
    for (; nextSequence < header.count; ++nextSequence)
    {
        PublishedEvent event;
        if (telemetry.read (currentEpoch, nextSequence, event))
        {
            ++delivered;
            if (onEvent)
                onEvent (event);
        }
        else
        {
            // A failed read still advances nextSequence; that event is never retried.
            ++missedCount;
        }
    }
    return delivered;
}

} // namespace sorvane::engine
