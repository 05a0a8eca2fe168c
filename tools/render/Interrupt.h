#pragma once

#include <atomic>

namespace sorvane::tools
{
/** While one of these lives, SIGINT (Ctrl-C) and SIGTERM no longer end the
    process: they set a flag that renders check between blocks, so they stop,
    remove their temporary files and leave only complete outputs. The previous
    handlers come back when it is destroyed. One at a time. */
class InterruptSignals
{
public:
    InterruptSignals();
    ~InterruptSignals();

    const std::atomic<bool>& flag() const noexcept;

    /** The last signal received, 0 when none. */
    int signalNumber() const noexcept;

    /** What a shell reports for a process ended by that signal: 128 + its number. */
    int exitStatus() const noexcept { return 128 + signalNumber(); }

    InterruptSignals (const InterruptSignals&) = delete;
    InterruptSignals& operator= (const InterruptSignals&) = delete;
};

} // namespace sorvane::tools
