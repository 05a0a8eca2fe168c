#include "Interrupt.h"

#include <csignal>

namespace sorvane::tools
{
namespace
{
    // Lock-free atomics are the only shared state a signal handler may touch.
    std::atomic<bool> interrupted { false };
    std::atomic<int> lastSignal { 0 };
    static_assert (std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

    struct sigaction previousInt
    {
    }, previousTerm {};

    void onSignal (int signal)
    {
        lastSignal.store (signal);
        interrupted.store (true);
    }
} // namespace

InterruptSignals::InterruptSignals()
{
    interrupted.store (false);
    lastSignal.store (0);
    struct sigaction action
    {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART; // a file write in progress carries on; the render stops at its next block
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, &previousInt);
    sigaction (SIGTERM, &action, &previousTerm);
}

InterruptSignals::~InterruptSignals()
{
    sigaction (SIGINT, &previousInt, nullptr);
    sigaction (SIGTERM, &previousTerm, nullptr);
}

const std::atomic<bool>& InterruptSignals::flag() const noexcept
{
    return interrupted;
}

int InterruptSignals::signalNumber() const noexcept
{
    return lastSignal.load();
}

} // namespace sorvane::tools
