#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace sorvane::plugin
{
/** Holds the processor's AudioProcessorListeners in place of JUCE's own list.

    JUCE 7.0.5 walks a processor's listener array from whichever thread changes
    a parameter (the audio thread, when a host automates) holding only that
    parameter's lock, while AudioProcessor::addListener and removeListener
    change the same array under the processor's lock, a different one. An
    editor that adds or removes processor listeners while the host automates
    (JUCE's generic editor adds one for every parameter it shows) can therefore
    free the array, or a listener it has just removed, under the walking thread.

    The processor registers this relay once, at construction, and sends every
    later addListener and removeListener here, so JUCE's array no longer
    changes while audio runs. Callbacks walk a fixed array of atomic slots:
    no lock, no allocation. remove() clears the listener's slot and then waits
    until every walk on another thread that began before has finished, so the
    caller may destroy the listener as soon as remove() returns. A walk on the
    remover's own thread (a listener removing another from inside a callback)
    is not waited for: it reads each slot afresh and skips the cleared one.

    add() and remove() may block briefly and belong to non-real-time threads;
    the callbacks may come from any thread. */
class ListenerRelay final : public juce::AudioProcessorListener
{
public:
    static constexpr int maxListeners = 256;
    static constexpr int maxConcurrentWalks = 16;

    /** Adds a listener once (again is a no-op); false when all slots are taken. */
    bool add (juce::AudioProcessorListener* listener);
    /** Removes the listener if present; afterwards no callback reaches it. */
    void remove (juce::AudioProcessorListener* listener);
    bool contains (juce::AudioProcessorListener* listener) const noexcept;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

private:
    /** One running walk: the walking thread and a count that moves when it ends. */
    struct WalkSlot
    {
        std::atomic<juce::Thread::ThreadID> owner { nullptr };
        std::atomic<uint32_t> generation { 0 };
    };

    class ScopedWalk;

    template <typename Call>
    void forEachListener (Call&& call) noexcept;
    void waitForWalksOnOtherThreads() const noexcept;

    std::array<std::atomic<juce::AudioProcessorListener*>, maxListeners> slots {};
    std::atomic<int> slotsInUse { 0 }; // slots at and above this index are empty
    std::array<WalkSlot, maxConcurrentWalks> walks;
    juce::CriticalSection writeLock;
};

} // namespace sorvane::plugin
