#pragma once

#include "toolkit/ui/Clock.h"
#include "toolkit/ui/FeelSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quarzel::ui
{
/** Turns a burst of wheel, key or custom-drag changes on one parameter into
    one host change gesture: the first change begins it, later ones extend
    it, and it ends 400 to 460 ms after the last change or at once on
    request. Safe against the host or a parameter listener calling back into
    the coalescer (or deleting its owner) during begin, set and end. */
class GestureCoalescer
{
public:
    class State : public juce::Timer, public std::enable_shared_from_this<State>
    {
    public:
        /** Sets the bound parameter to `value` (in its own units) inside a
            coalesced gesture. Non-finite values and calls made from inside
            the coalescer's own host calls are dropped. */
        void stepTo (float value);

        /** The idle check: ends the gesture once it has been quiet long enough. */
        void timerCallback() override;

        /** Performs an end that was asked for during a host call. */
        void drainEnd();

        bool isGestureOpen() const noexcept { return gestureOpen; }
        juce::RangedAudioParameter* getBoundParameter() const noexcept { return bound; }

        static constexpr int idleCheckIntervalMs = 60;

    private:
        friend class GestureCoalescer;

        struct ScopedHostCall
        {
            explicit ScopedHostCall (State& s) : state (s) { ++state.depth; }
            ~ScopedHostCall() { --state.depth; }
            State& state;
        };

        void requestEnd();
        void performEnd();
        void noteActivity();
        juce::uint32 now() const { return clock(); }

        juce::RangedAudioParameter* bound = nullptr;
        juce::AudioProcessorParameter* gestureParameter = nullptr;
        juce::uint32 idleCloseMs = 400;
        int depth = 0;
        bool alive = true;
        bool gestureOpen = false;
        bool endRequested = false;
        juce::uint32 lastActivityMs = 0;
        MillisecondClock clock = systemMillisecondClock();
    };

    GestureCoalescer();
    ~GestureCoalescer();

    /** Binds the parameter to step; binding another one ends an open gesture first. */
    void bind (juce::RangedAudioParameter* parameter);

    /** Steps the bound parameter `steps` grid steps on the feel's grid. */
    void stepBy (int steps, const FeelSpec& spec, bool fine);

    /** Same as getState().stepTo (value). */
    void stepTo (float value);

    /** Keeps an open gesture alive without changing the value. */
    void touch();

    /** Ends the gesture now (or right after a host call in progress returns). */
    void endNow();

    State& getState() noexcept { return *state; }
    bool isGestureOpen() const noexcept { return state->gestureOpen; }

    /** Quiet time after which the gesture closes; owners that hold a gesture
        open for a whole drag raise it and put it back to 400 afterwards. */
    void setIdleCloseMs (juce::uint32 ms) noexcept { state->idleCloseMs = ms; }
    juce::uint32 getIdleCloseMs() const noexcept { return state->idleCloseMs; }

    /** The time source of the idle close; tests drive it by hand. */
    void setClock (MillisecondClock clock);

private:
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GestureCoalescer)
};
} // namespace quarzel::ui
