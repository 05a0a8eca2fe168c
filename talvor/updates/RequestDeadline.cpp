/*
 * The constructor starts a watchdog thread that waits on the condition variable until the due time
 * or until the destructor sets done. Only a wait that ends without done sets fired, and then the
 * action runs. The destructor's join means the action has either finished or never starts once the
 * owner is gone.
 */
#include "talvor/updates/RequestDeadline.h"

#include <chrono>

#if defined(__linux__)
 #include <pthread.h>
#endif

namespace talvor::updates
{
RequestDeadline::RequestDeadline (int timeoutMs, std::function<void()> action)
{
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    thread = std::thread ([this, due, action = std::move (action)] {
#if defined(__linux__)
        pthread_setname_np (pthread_self(), "update deadline");
#endif

        {
            std::unique_lock<std::mutex> lock (mutex);
            // The predicate form ignores spurious wakeups and returns true whenever done is set,
            // even if the due time has also passed.
            if (released.wait_until (lock, due, [this] { return done; }))
                return;

            fired = true;
        }

        // Outside the mutex: the action takes locks of its own (cancelling a
        // stream), and hasFired() stays answerable meanwhile.
        if (action != nullptr)
            action();
    });
}

RequestDeadline::~RequestDeadline()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }

    released.notify_all();

    if (thread.joinable())
        thread.join();
}

bool RequestDeadline::hasFired() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return fired;
}
} // namespace talvor::updates
