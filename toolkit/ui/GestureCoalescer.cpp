/*
 * Gathers a stream of value changes on one bound parameter into a single begin/set/end host
 * gesture. The public GestureCoalescer forwards to a shared State, and each entry point holds a
 * shared_ptr copy, so the State outlives the call even if a host callback destroys the owner.
 * State counts nested host calls in depth. An end asked for while depth is above zero is only
 * flagged in endRequested, and drainEnd carries it out once the call returns. A 60 ms timer ends
 * the gesture once the clock shows idleCloseMs without activity.
 */
#include "toolkit/ui/GestureCoalescer.h"

#include "toolkit/ui/GridStepping.h"

#include <cmath>

namespace quarzel::ui
{
void GestureCoalescer::State::requestEnd()
{
    // The timer is stopped first so an idle tick cannot ask for a second end; inside a host call
    // only the flag is set.
    stopTimer();
    endRequested = true;

    if (depth == 0)
        performEnd();
}

void GestureCoalescer::State::performEnd()
{
    endRequested = false;

    if (! gestureOpen)
        return;

    gestureOpen = false;
    // The gesture is marked closed and its parameter taken before calling out, so a nested
    // requestEnd or timer tick during endChangeGesture finds nothing left to end.
    auto* parameter = gestureParameter;
    gestureParameter = nullptr;

    {
        // Raising depth makes nested stepTo calls drop their value and nested end requests only
        // set the flag.
        ScopedHostCall call (*this);
        parameter->endChangeGesture();
    }

    // An end asked for from inside that call is already done.
    endRequested = false;
}

void GestureCoalescer::State::drainEnd()
{
    if (endRequested && depth == 0)
        performEnd();
}

void GestureCoalescer::State::noteActivity()
{
    // The timer is only started when stopped, so steps restart the idle window without moving the
    // 60 ms poll phase.
    lastActivityMs = now();
    if (! isTimerRunning())
        startTimer (idleCheckIntervalMs);
}

void GestureCoalescer::State::stepTo (float value)
{
    // The owner may be destroyed by a listener during any call below; this copy keeps the State
    // valid until return.
    const auto keepAlive = shared_from_this();
    auto* target = bound;

    if (target == nullptr || ! std::isfinite (value))
        return;

    const auto normalised = target->convertTo0to1 (value);

    // Checked after the conversion because the parameter's code ran in between: drop the value if
    // the owner is gone, another parameter was bound meanwhile, this is a nested host call, or an
    // end is pending.
    if (! alive || bound != target || depth != 0 || endRequested)
        return;

    if (! gestureOpen)
    {
        // Marked open before beginChangeGesture so an end requested from inside that call has a
        // gesture to close.
        gestureParameter = target;
        gestureOpen = true;

        {
            ScopedHostCall call (*this);
            target->beginChangeGesture();
        }

        drainEnd();

        // A listener that reacted to the begin by ending or rebinding wins:
        // no value is ever sent outside a gesture.
        if (! alive || ! gestureOpen || gestureParameter != target || bound != target)
            return;
    }

    if (gestureOpen && ! endRequested)
        noteActivity();

    // The value is only sent while the open gesture still belongs to the bound parameter.
    if (gestureParameter == bound)
    {
        {
            ScopedHostCall call (*this);
            bound->setValueNotifyingHost (normalised);
        }

        drainEnd();
    }
}

void GestureCoalescer::State::timerCallback()
{
    const auto keepAlive = shared_from_this();

    // Unsigned subtraction stays correct across a clock wrap. Example: last activity 1000,
    // idleCloseMs 400: ticks up to 1360 pass, the tick at 1420 ends, so the end arrives up to one
    // interval late.
    if (now() - lastActivityMs >= idleCloseMs)
        requestEnd();
}

//==============================================================================
GestureCoalescer::GestureCoalescer()
    : state (std::make_shared<State>())
{
}

GestureCoalescer::~GestureCoalescer()
{
    const auto keepAlive = state;
    // Cleared before the end so nothing started from inside the end's host call can open a new
    // gesture.
    state->alive = false;
    state->requestEnd();
}

void GestureCoalescer::setClock (MillisecondClock clock)
{
    // A null clock falls back to the system clock.
    state->clock = clock != nullptr ? std::move (clock) : systemMillisecondClock();
}

void GestureCoalescer::bind (juce::RangedAudioParameter* parameter)
{
    const auto keepAlive = state;

    // Rebinding the same parameter keeps an open gesture running.
    if (parameter == state->bound)
        return;

    // The end goes to the gesture's own parameter, not the newly bound one.
    state->requestEnd();
    state->bound = parameter;
}

void GestureCoalescer::stepTo (float value)
{
    const auto keepAlive = state;
    state->stepTo (value);
}

void GestureCoalescer::touch()
{
    const auto keepAlive = state;

    // Only extends a gesture that is open and not already ending; it never opens one.
    if (state->alive && state->gestureOpen && ! state->endRequested)
        state->noteActivity();
}

void GestureCoalescer::endNow()
{
    const auto keepAlive = state;
    state->requestEnd();
}

void GestureCoalescer::stepBy (int steps, const FeelSpec& spec, bool fine)
{
    const auto keepAlive = state;
    auto* parameter = state->bound;

    // Zero steps, no parameter, a dead owner or a nested host call do nothing.
    if (parameter == nullptr || steps == 0 || ! state->alive || state->depth != 0)
        return;

    // The normalised grid lies on the parameter's own 0..1 scale (its skew included).
    const NormalisedTravel travel { [parameter] (double value) { return (double) parameter->convertTo0to1 ((float) value); },
                                    [parameter] (double proportion) { return (double) parameter->convertFrom0to1 ((float) proportion); } };
    const auto& range = parameter->getNormalisableRange();
    // Starts from the parameter's current value in its own units; linear and ratio grids are then
    // measured in value units between the range's ends.
    const auto v = stepOnGridBy (parameter->convertFrom0to1 (parameter->getValue()), steps, spec, fine, range.start,
                                 range.end, travel);

    state->stepTo ((float) v);
}
} // namespace quarzel::ui
