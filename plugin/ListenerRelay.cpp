#include "ListenerRelay.h"

#include <thread>

namespace sorvane::plugin
{
/** Marks the calling thread as walking the slots, for as long as it lives.
    Registration and the slot reads are sequentially consistent, as are the
    remover's slot clearing and its reading of the walk slots: a remover either
    sees this walk registered, or this walk sees the cleared slot. */
class ListenerRelay::ScopedWalk
{
public:
    explicit ScopedWalk (ListenerRelay& relayIn) noexcept : relay (relayIn)
    {
        const auto self = juce::Thread::getCurrentThreadId();
        for (;;)
        {
            for (auto& walk : relay.walks)
            {
                juce::Thread::ThreadID expected = nullptr;
                if (walk.owner.compare_exchange_strong (expected, self))
                {
                    slot = &walk;
                    return;
                }
            }
            // Sixteen walks at once: wait for one to end (they are short).
            std::this_thread::yield();
        }
    }

    ~ScopedWalk()
    {
        slot->generation.fetch_add (1);
        slot->owner.store (nullptr);
    }

private:
    ListenerRelay& relay;
    WalkSlot* slot = nullptr;
};

bool ListenerRelay::add (juce::AudioProcessorListener* listener)
{
    if (listener == nullptr)
        return true;

    const juce::ScopedLock lock (writeLock);
    if (contains (listener))
        return true;

    const int inUse = slotsInUse.load();
    for (int i = 0; i < maxListeners; ++i)
    {
        if (slots[(size_t) i].load() == nullptr)
        {
            slots[(size_t) i].store (listener);
            if (i >= inUse)
                slotsInUse.store (i + 1);
            return true;
        }
    }
    return false;
}

void ListenerRelay::remove (juce::AudioProcessorListener* listener)
{
    if (listener == nullptr)
        return;

    {
        const juce::ScopedLock lock (writeLock);
        const int inUse = slotsInUse.load();
        for (int i = 0; i < inUse; ++i)
            if (slots[(size_t) i].load() == listener)
                slots[(size_t) i].store (nullptr);
    }
    waitForWalksOnOtherThreads();
}

bool ListenerRelay::contains (juce::AudioProcessorListener* listener) const noexcept
{
    const int inUse = slotsInUse.load();
    for (int i = 0; i < inUse; ++i)
        if (slots[(size_t) i].load() == listener)
            return true;
    return false;
}

void ListenerRelay::waitForWalksOnOtherThreads() const noexcept
{
    const auto self = juce::Thread::getCurrentThreadId();
    for (const auto& walk : walks)
    {
        const auto owner = walk.owner.load();
        if (owner == nullptr || owner == self)
            continue;
        // Done once the slot is free or has started another walk.
        const auto generation = walk.generation.load();
        while (walk.owner.load() == owner && walk.generation.load() == generation)
            std::this_thread::yield();
    }
}

template <typename Call>
void ListenerRelay::forEachListener (Call&& call) noexcept
{
    const ScopedWalk walk (*this);
    // Newest first, as JUCE calls its own list.
    for (int i = slotsInUse.load(); --i >= 0;)
        if (auto* listener = slots[(size_t) i].load())
            call (*listener);
}

void ListenerRelay::audioProcessorParameterChanged (juce::AudioProcessor* processor, int parameterIndex, float newValue)
{
    forEachListener ([&] (auto& l) { l.audioProcessorParameterChanged (processor, parameterIndex, newValue); });
}

void ListenerRelay::audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details)
{
    forEachListener ([&] (auto& l) { l.audioProcessorChanged (processor, details); });
}

void ListenerRelay::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* processor, int parameterIndex)
{
    forEachListener ([&] (auto& l) { l.audioProcessorParameterChangeGestureBegin (processor, parameterIndex); });
}

void ListenerRelay::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* processor, int parameterIndex)
{
    forEachListener ([&] (auto& l) { l.audioProcessorParameterChangeGestureEnd (processor, parameterIndex); });
}

} // namespace sorvane::plugin
