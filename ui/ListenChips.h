#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace sorvane::ui
{
/** One press on a listen chip as one host change gesture on "listen".

    press (v) begins the gesture and writes v at once (the audition starts on
    the press). finish (revert, clear) decides what stays, then ends it:
    revert puts back the value from before the press, clear turns listening
    off (a hold was momentary), and otherwise the press latches v, or turns
    listening off when v was already on. If anyone else changed "listen"
    while the press was open (automation, a preset, another control) that
    change wins: finish writes nothing and only ends the gesture.

    Calls that arrive while the gesture is itself calling the host (a listener
    reacting to begin, set or end) are not nested: an end asked for then is
    performed when the running call returns.

    Threads: parameterValueChanged may come from any thread (automation on the
    audio thread) and only bumps an atomic counter; everything else runs on
    the message thread. */
class ListenGesture : public juce::AudioProcessorParameter::Listener,
                      public std::enable_shared_from_this<ListenGesture>
{
public:
    /** Registers itself as a listener of `listen`, unregisters when destroyed. */
    explicit ListenGesture (juce::RangedAudioParameter& listen);
    ~ListenGesture() override;

    void press (int target);
    void finish (bool revert, bool clear);
    void write (int value);

    /** Once false (the chips are going), no new press starts. */
    void markDead() noexcept { alive = false; }

    bool isActive() const noexcept { return active; }
    std::uint64_t getChangeCount() const noexcept { return changeCount.load(); }

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

private:
    struct ScopedHostCall
    {
        explicit ScopedHostCall (ListenGesture& g) : gesture (g) { ++gesture.depth; }
        ~ScopedHostCall() { --gesture.depth; }
        ListenGesture& gesture;
    };

    int currentValue() const;

    juce::RangedAudioParameter* parameter;
    std::atomic<std::uint64_t> changeCount { 0 };
    std::uint64_t writtenStamp = 0;
    std::uint64_t countAtPress = 0;
    int depth = 0;
    int valueBefore = 0;
    int target = 0;
    bool active = false;
    bool wrote = false;
    bool alive = true;
    bool endRequested = false;
    bool finishing = false;

    JUCE_DECLARE_NON_COPYABLE (ListenGesture)
};

//==============================================================================
/** One listen chip's hit area: a button that draws nothing (the chips paint)
    and tells its owner how a mouse press went: pressed, released (outside the
    chip or with the context button it is cancelled; after more than 300 ms it
    was held), or cancelled because the chip was hidden, disabled or lost the
    keyboard focus while pressed. Return or Space on a focused chip, and
    accessibility activation, arrive as a keyboard click. */
class ListenSegmentButton : public juce::Button
{
public:
    ListenSegmentButton (const juce::String& name, const juce::String& tooltip);

    std::function<void()> onPress;
    std::function<void()> onCancel;
    std::function<void()> onKeyboardClick;
    std::function<void (bool cancelled, bool held)> onRelease;

    /** A press is a hold when released at least this long after it began. */
    static constexpr juce::int64 holdMs = 301;

    bool isPressed() const noexcept { return pressed; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;
    void enablementChanged() override;
    void focusGained (juce::Component::FocusChangeType) override;
    void focusLost (juce::Component::FocusChangeType) override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void clicked() override;
    void buttonStateChanged() override;

private:
    void cancelPress();
    void repaintOwner();

    juce::Time pressTime;
    bool pressed = false;
    bool releasing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListenSegmentButton)
};

//==============================================================================
/** The audition control: Band, Voice and Removed chips on "listen" (0 Off,
    1 Band, 2 Voice, 3 Removed), stacked top to bottom and drawn as the
    window's other chips are (GlassChipButton::paintChip), as high and as far
    apart as the command column's chips at the same layout scale. A click
    latches a chip, a second click on the
    latched chip turns listening off, a hold longer than 300 ms auditions only
    while held, and releasing outside the chip cancels. Each press is one host
    gesture. Hiding or destroying the chips while one is held restores the
    value from before the press. */
class ListenChips : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit ListenChips (juce::RangedAudioParameter& listen);
    ~ListenChips() override;

    static constexpr int numChips = 3;

    /** The press logic; the editor finishes it (revert) before changing
        parameters wholesale and drives it from the 1, 2, 3 keys. */
    ListenGesture& getGesture() noexcept { return *gesture; }

    ListenSegmentButton& getButton (int index) noexcept { return buttons[(size_t) juce::jlimit (0, numChips - 1, index)]; }

    /** The "listen" value shown (0 Off .. 3 Removed). */
    int getCurrentValue() const noexcept { return currentValue; }

    /** The window's layout scale: the chips' height and gaps follow it. */
    void setLayoutScale (float newScale);

    /** Where each chip goes in a control of this size at this layout scale:
        the full width, the command chips' height, their gap between chips,
        the stack centred vertically (squeezed evenly when the height is short). */
    static std::array<juce::Rectangle<int>, numChips> chipAreasFor (int width, int height, float scale) noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

private:
    void showParameterValue (int value);
    int parameterValue() const;

    juce::RangedAudioParameter& parameter;
    std::shared_ptr<ListenGesture> gesture;
    juce::ParameterAttachment attachment;
    std::array<ListenSegmentButton, numChips> buttons;
    int currentValue = 0;
    float layoutScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListenChips)
};
} // namespace sorvane::ui
