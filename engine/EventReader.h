#pragma once

#include "engine/EventTelemetry.h"

#include <cstdint>
#include <functional>

namespace sorvane::engine
{
/** Follows an EventTelemetry from one reader thread: every poll hands over,
    oldest first, each event published since the previous poll.

    A new epoch (the processor was prepared again) starts over at its first
    event. Events overwritten before a poll could read them, or torn by the
    writer on every attempt, are skipped and counted as missed; a poll never
    waits for the writer. Used by the offline renderer after every block and by
    the editor's ess strip on its display timer. */
class EventReader
{
public:
    explicit EventReader (const EventTelemetry& source) noexcept : telemetry (source) {}

    /** Calls onEvent for each newly published event, in order; returns how many. */
    int poll (const std::function<void (const PublishedEvent&)>& onEvent);

    /** Events that could not be read before they were gone. */
    uint64_t missed() const noexcept { return missedCount; }

    /** The epoch the last poll saw (0 before any event was published). */
    uint64_t epoch() const noexcept { return currentEpoch; }

private:
    const EventTelemetry& telemetry;
    uint64_t currentEpoch = 0, nextSequence = 0, missedCount = 0;
};

} // namespace sorvane::engine
