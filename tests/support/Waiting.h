#pragma once

// Waiting for something to happen, never for a length of time. A wait ends
// as soon as what it waits for has happened; its bound is a safety net that
// only a fault reaches (a working program would need a machine thousands of
// times slower than any that runs the suite), so a slow or loaded machine
// makes a test take longer, never fail.

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace sorvane::test
{
/** How long a wait may last before what it waits for counts as never happening. */
inline constexpr std::chrono::milliseconds safetyBound { 120000 };

/** Checks `done` every few milliseconds, from any thread, until it holds;
    false when the safety bound passed first. */
inline bool waitFor (const std::function<bool()>& done, std::chrono::milliseconds bound = safetyBound)
{
    const auto start = std::chrono::steady_clock::now();

    while (! done())
    {
        if (std::chrono::steady_clock::now() - start > bound)
            return done();

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}

/** Runs the message loop until `done` holds; false when the safety bound
    passed first. Message thread only. */
inline bool runMessagesUntil (const std::function<bool()>& done, std::chrono::milliseconds bound = safetyBound)
{
    const auto start = std::chrono::steady_clock::now();

    while (! done())
    {
        if (std::chrono::steady_clock::now() - start > bound)
            return done();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    return true;
}

/** Runs every message queued on the message thread before this call, then
    what those posted in turn: a marker posted now runs after everything
    already queued (the queue is first in, first out), and a second marker
    follows what the first round posted. False only when the safety bound
    passed. Message thread only. */
inline bool runQueuedMessages()
{
    for (int round = 0; round < 2; ++round)
    {
        auto reached = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([reached] { reached->store (true); });

        if (! runMessagesUntil ([&] { return reached->load(); }))
            return false;
    }

    return true;
}
} // namespace sorvane::test
