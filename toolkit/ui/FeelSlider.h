#pragma once

#include "toolkit/ui/Clock.h"
#include "toolkit/ui/FeelSpec.h"
#include "toolkit/ui/GridStepping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace quarzel::ui
{
/** A rotary slider with the toolkit's feel: fine dragging with the host's fine
    modifier, reset with the host's reset modifier or a double-click, snapping
    and a detent while dragging, and wheel / arrow-key stepping on the FeelSpec's
    grid. A burst of wheel or key steps is one drag gesture for the slider's
    listeners (so one host gesture through a parameter attachment), closed
    400 to 460 ms after the last step. */
class FeelSlider : public juce::Slider, public juce::Timer
{
public:
    explicit FeelSlider (FeelSpec spec = {});
    ~FeelSlider() override;

    /** Runs before every user gesture on this control (the owner closes a
        sibling's gesture here). May delete the slider. */
    std::function<void()> onPrepare;

    void setFeelSpec (FeelSpec newSpec);
    const FeelSpec& getFeelSpec() const noexcept { return spec; }

    /** Runs the preparation for a new user gesture, optionally closing an open
        stepping gesture first; false when the gesture must not go on (slider
        deleted, disabled, or already preparing). */
    bool prepareGesture (bool closeOpenSteppingGesture);

    /** Moves the value by `steps` grid steps inside the (possibly already
        open) stepping gesture. */
    void applyGridSteps (int steps, bool fine);

    /** Ends the wheel/key gesture now (sends drag-end if one was open). */
    void closeSteppingGesture();

    bool isSteppingGestureOpen() const noexcept { return steppingGesture != nullptr; }
    bool isFineDragging() const noexcept { return fineDrag; }

    /** The time source of the idle close; tests drive it by hand. */
    void setClock (MillisecondClock newClock);

    static constexpr juce::uint32 idleCheckIntervalMs = 60;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void startedDragging() override;
    double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;
    void timerCallback() override;

protected:
    /** Marks the slider as raising drag notifications on its own behalf for
        the guard's lifetime, so startedDragging does not run the hook twice. */
    class PreparedGestureCall
    {
    public:
        explicit PreparedGestureCall (FeelSlider& s);
        ~PreparedGestureCall();

    private:
        juce::Component::SafePointer<FeelSlider> slider;
        bool previousSuppress;

        JUCE_DECLARE_NON_COPYABLE (PreparedGestureCall)
    };

private:
    void applyBaseConfiguration();
    void applyResetSetting();
    juce::uint32 now() const { return clock(); }

    FeelSpec spec;
    WheelStepper wheel;

    juce::Point<float> virtualPosition, lastRealPosition;
    bool fineDrag = false;

    std::unique_ptr<juce::Slider::ScopedDragNotification> steppingGesture;
    bool opening = false;
    bool preparing = false;
    bool suppress = false;

    juce::uint32 lastStepMs = 0;
    juce::uint32 idleCloseMs = 400;
    juce::Time lastWheelEventTime {};

    MillisecondClock clock = systemMillisecondClock();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeelSlider)
};
} // namespace quarzel::ui
