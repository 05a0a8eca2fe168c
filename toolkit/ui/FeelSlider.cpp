/*
 * Turns a rotary slider into a control with two kinds of host gesture. Wheel and arrow-key steps
 * share one open ScopedDragNotification in steppingGesture, which the timer closes after
 * idleCloseMs of quiet or which is closed before any other gesture begins. prepareGesture() runs
 * the owner's onPrepare hook at the start of a gesture. PreparedGestureCall sets `suppress` so
 * that startedDragging(), which otherwise does the same work for gestures the base slider starts,
 * does not repeat it. Drags follow a virtual pointer scaled by fineDragFactor, and snapValue()
 * pulls drags onto the detent and grid. Synchronous notifications may delete the slider, hence the
 * SafePointer checks.
 */
#include "toolkit/ui/FeelSlider.h"

#include "toolkit/ui/HostModifiers.h"

#include <cmath>

namespace quarzel::ui
{
namespace
{
    bool isPlainOrShiftOnly (const juce::ModifierKeys& mods)
    {
        // Only keyboard modifiers count here; mouse-button flags are masked out.
        const auto flags = mods.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;
        return flags == 0 || flags == juce::ModifierKeys::shiftModifier;
    }

    /** Opens a drag notification on the slider. If a listener deletes the
        slider while the start is being sent, the notification is abandoned:
        destroying it would touch the dead slider. */
    std::unique_ptr<juce::Slider::ScopedDragNotification> openDragNotification (juce::Slider& slider)
    {
        juce::Component::SafePointer<juce::Slider> alive (&slider);
        auto notification = std::make_unique<juce::Slider::ScopedDragNotification> (slider);

        if (alive == nullptr)
        {
            (void) notification.release();
            return nullptr;
        }

        return notification;
    }
} // namespace

// The previous flag is saved so that nested calls restore the outer state instead of clearing it.
FeelSlider::PreparedGestureCall::PreparedGestureCall (FeelSlider& s)
    : slider (&s), previousSuppress (s.suppress)
{
    s.suppress = true;
}

FeelSlider::PreparedGestureCall::~PreparedGestureCall()
{
    if (slider != nullptr)
        slider->suppress = previousSuppress;
}

//==============================================================================
FeelSlider::FeelSlider (FeelSpec initialSpec)
    : spec (initialSpec)
{
    applyBaseConfiguration();
}

FeelSlider::~FeelSlider()
{
    // The host must never keep a gesture open after the control is gone.
    closeSteppingGesture();
}

void FeelSlider::applyBaseConfiguration()
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 22);
    setVelocityBasedMode (true);
    // No modifier swaps velocity and absolute mode: every modifier means something else here.
    setVelocityModeParameters (0.85, 1, 0.05, false, juce::ModifierKeys::noModifiers);
    setNumDecimalPlacesToDisplay (1);
    setWantsKeyboardFocus (true);
    applyResetSetting();
}

void FeelSlider::applyResetSetting()
{
    // The reset value is passed either way, so it is kept even while double-click reset is off.
    if (spec.resetEnabled)
        setDoubleClickReturnValue (true, spec.resetValue);
    else
        setDoubleClickReturnValue (false, spec.resetValue);
}

void FeelSlider::setFeelSpec (FeelSpec newSpec)
{
    spec = newSpec;
    applyResetSetting();
}

void FeelSlider::setClock (MillisecondClock newClock)
{
    // An empty function is replaced by the system clock.
    clock = newClock != nullptr ? std::move (newClock) : systemMillisecondClock();
}

void FeelSlider::closeSteppingGesture()
{
    // The timer is stopped first so an idle tick cannot act on a gesture that is being closed.
    stopTimer();
    // reset() detaches before deleting, so a drag-end listener that deletes
    // this slider finds the member already empty.
    steppingGesture.reset();
}

bool FeelSlider::prepareGesture (bool closeOpenSteppingGesture)
{
    // This re-entry guard stops an onPrepare hook that triggers input from starting another
    // preparation.
    if (preparing)
        return false;

    juce::Component::SafePointer<FeelSlider> alive (this);
    preparing = true;

    if (closeOpenSteppingGesture)
        closeSteppingGesture();

    if (alive != nullptr && onPrepare != nullptr)
        onPrepare();

    // If the slider was deleted during closing or onPrepare, return at once without touching
    // members.
    if (alive == nullptr)
        return false;

    preparing = false;
    // A disabled slider makes the caller abort, even though the hook has already run.
    return isEnabled();
}

void FeelSlider::applyGridSteps (int steps, bool fine)
{
    if (preparing || ! isEnabled())
        return;

    // onPrepare runs only when a stepping gesture opens; steps inside an open gesture skip it.
    if (steppingGesture == nullptr && ! prepareGesture (false))
        return;

    juce::Component::SafePointer<FeelSlider> alive (this);
    PreparedGestureCall call (*this);

    // Quiet time is measured from this step, so steps that keep coming hold the gesture open.
    lastStepMs = now();

    if (steppingGesture == nullptr)
    {
        // `opening` tells startedDragging() that the start notification belongs to this gesture
        // and must not close it.
        opening = true;
        auto notification = openDragNotification (*this);
        if (alive == nullptr)
            return;

        opening = false;
        steppingGesture = std::move (notification);
    }

    // The timer polls at idleCheckIntervalMs, so the gesture closes on the first tick after the
    // quiet time has passed.
    if (! isTimerRunning())
        startTimer ((int) idleCheckIntervalMs);

    if (alive == nullptr)
        return;

    // The normalised grid lies on the slider's own (possibly skewed) travel.
    const NormalisedTravel travel { [this] (double value) { return valueToProportionOfLength (value); },
                                    [this] (double proportion) { return proportionOfLengthToValue (proportion); } };
    const auto v = stepOnGridBy (getValue(), steps, spec, fine, getMinimum(), getMaximum(), travel);

    // The value is sent synchronously so listeners see it inside the open gesture.
    setValue (v, juce::sendNotificationSync);
}

void FeelSlider::timerCallback()
{
    // The gesture closes once the time since the last step reaches idleCloseMs.
    if (now() - lastStepMs >= idleCloseMs)
        closeSteppingGesture();
}

//==============================================================================
void FeelSlider::mouseDown (const juce::MouseEvent& e)
{
    if (preparing)
        return;

    // Presses that isPlainLeftPress rejects end any stepping gesture and go to the base slider
    // unchanged.
    if (! isPlainLeftPress (e.mods))
    {
        juce::Component::SafePointer<FeelSlider> alive (this);
        closeSteppingGesture();
        if (alive != nullptr)
            juce::Slider::mouseDown (e);
        return;
    }

    if (! prepareGesture (true))
        return;

    juce::Component::SafePointer<FeelSlider> alive (this);
    PreparedGestureCall call (*this);
    const auto host = hostModifiers();

    // A click with exactly the host's reset modifiers jumps to the reset value as its own complete
    // gesture.
    if (isDoubleClickReturnEnabled() && meaningfulModifiers (e.mods) == (int) host.reset)
    {
        auto gesture = openDragNotification (*this);
        if (alive == nullptr)
            return;

        setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);

        // If a value listener deleted the slider, the notification is released rather than
        // destroyed, as in openDragNotification.
        if (alive == nullptr)
        {
            (void) gesture.release();
            return;
        }

        // Ending the notification straight away makes the reset a one-click gesture.
        gesture.reset();
        return;
    }

    // The virtual and real pointer positions both start at the press point.
    virtualPosition = lastRealPosition = e.position;
    fineDrag = e.mods.testFlags (host.fine);
    juce::Slider::mouseDown (e);
}

void FeelSlider::mouseDrag (const juce::MouseEvent& e)
{
    fineDrag = e.mods.testFlags (hostModifiers().fine);

    const auto delta = e.position - lastRealPosition;
    lastRealPosition = e.position;
    // With a fineDragFactor of 0.25, an 8 px pointer move shifts the virtual point 2 px. The fine
    // flag is read on every drag event, so it can change mid-drag.
    virtualPosition += delta * (fineDrag ? (float) spec.fineDragFactor : 1.0f);

    if (isEnabled())
        juce::Slider::mouseDrag (e.withNewPosition (virtualPosition.roundToInt()));
}

void FeelSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<FeelSlider> alive (this);
    juce::Slider::mouseUp (e);
    // fineDrag is cleared only if a mouse-up listener did not delete the slider.
    if (alive != nullptr)
        fineDrag = false;
}

void FeelSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (preparing)
        return;

    if (! isPlainLeftPress (e.mods))
    {
        // Modified double-clicks reach the base slider only while reset is enabled.
        if (isDoubleClickReturnEnabled())
            juce::Slider::mouseDoubleClick (e);
        return;
    }

    if (! prepareGesture (true))
        return;

    PreparedGestureCall call (*this);
    // The base double-click reset runs under `suppress`, since prepareGesture() has already closed
    // stepping and run onPrepare.
    juce::Slider::mouseDoubleClick (e);
}

void FeelSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    // Disabled sliders, a disabled wheel and multi-value sliders keep the base wheel behaviour.
    if (! isEnabled() || ! isScrollWheelEnabled() || isTwoValue() || isThreeValue())
    {
        juce::Slider::mouseWheelMove (e, details);
        return;
    }

    // Some hosts deliver one wheel event twice.
    if (e.eventTime == lastWheelEventTime)
        return;

    lastWheelEventTime = e.eventTime;

    // Wheel input is ignored while a button is held or when the range is empty or not ordered.
    if (e.mods.isAnyMouseButtonDown() || ! (getMinimum() < getMaximum()))
        return;

    const auto steps = wheel.step (details, e.eventTime);

    if (steps == 0)
    {
        // Slow scrolling still counts as activity of the open gesture.
        if (steppingGesture != nullptr)
            lastStepMs = now();
        return;
    }

    juce::Component::SafePointer<FeelSlider> alive (this);
    // An open text editor is closed with its text kept before stepping begins.
    hideTextBox (false);

    if (alive != nullptr)
        applyGridSteps (steps, e.mods.isShiftDown());
}

bool FeelSlider::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    // Only plain or shift-only arrows step, with shift selecting fine steps; every other
    // combination goes to the base slider.
    if (isPlainOrShiftOnly (key.getModifiers()))
    {
        const bool fine = key.getModifiers().isShiftDown();
        const auto code = key.getKeyCode();

        if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        {
            applyGridSteps (1, fine);
            return true;
        }

        if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        {
            applyGridSteps (-1, fine);
            return true;
        }
    }

    return juce::Slider::keyPressed (key);
}

void FeelSlider::startedDragging()
{
    if (suppress)
        return;

    // A change gesture started by the base slider itself (its own modifier
    // reset, its text box): the wheel gesture ends before it begins.
    juce::Component::SafePointer<FeelSlider> alive (this);

    // Any other start closes the stepping gesture first, so the two host gestures never overlap.
    if (! opening)
        closeSteppingGesture();

    if (alive != nullptr && onPrepare != nullptr)
        onPrepare();
}

double FeelSlider::snapValue (double attemptedValue, juce::Slider::DragMode dragMode)
{
    // Snapping applies only to drags that are not fine and only when a positive step is set.
    if (dragMode == juce::Slider::notDragging || fineDrag || spec.snapStep <= 0.0)
        return attemptedValue;

    // The detent wins over the grid: with a detent at 0 and a radius of 0.02, an attempt of 0.015
    // gives 0.
    if (spec.detentRadius > 0.0 && std::abs (attemptedValue - spec.detentValue) <= spec.detentRadius)
        return spec.detentValue;

    const auto snapped = std::round (attemptedValue / spec.snapStep) * spec.snapStep;
    // With a step of 0.5 and a tolerance of 0.05, 1.46 snaps to 1.5. For 1.3 the nearest grid
    // value is 1.5, which is 0.2 away, so the value stays 1.3.
    return std::abs (attemptedValue - snapped) <= spec.snapTolerance ? snapped : attemptedValue;
}
} // namespace quarzel::ui
