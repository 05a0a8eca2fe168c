#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace talvor::updates
{
/** A watchdog for one network request: unless it is released within
    `timeoutMs` (measured on the steady clock), it runs `action` once, on a
    thread of its own. The destructor releases it and joins that thread, so
    once it returns the action is either finished or never runs. The action
    must not wait for the owner of the deadline. */
class RequestDeadline
{
public:
    RequestDeadline (int timeoutMs, std::function<void()> action);
    ~RequestDeadline();

    /** True once the action has run. */
    bool hasFired() const;

private:
    mutable std::mutex mutex;
    std::condition_variable released;
    bool done = false;
    bool fired = false;
    std::thread thread;

    RequestDeadline (const RequestDeadline&) = delete;
    RequestDeadline& operator= (const RequestDeadline&) = delete;
};
} // namespace talvor::updates
