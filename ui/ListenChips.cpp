/*
 * Turns presses on three stacked audition chips into host change gestures on the "listen"
 * parameter. ListenSegmentButton reports raw mouse and keyboard events as press, release, cancel
 * and keyboard-click callbacks. ListenChips wires those callbacks to a shared ListenGesture and
 * paints all three chips itself from the value its ParameterAttachment reports. ListenGesture
 * begins a gesture and writes the chip's value on press; on finish it decides whether to revert,
 * clear, latch or toggle off, then ends the gesture. A change counter bumped by the parameter
 * listener lets finish see whether anyone else changed "listen" after its own write, and a depth
 * count defers any end requested while the gesture is inside one of its own host calls.
 */
#include "ui/ListenChips.h"

#include "ui/EditorTooltips.h"

#include "toolkit/Palette.h"
#include "toolkit/glass/GlassDrawing.h"
#include "toolkit/ui/HostModifiers.h"
#include "ui/EditorLayout.h"
#include "ui/GlassChipButton.h"
#include "ui/Theme.h"

#include <cmath>

namespace sorvane::ui
{
namespace
{
    // Converts a denormalised "listen" value to an integer chip value. NaN or infinity becomes 0
    // (off), and the result is clamped to ±1e6 before the int cast, so no float can overflow it.
    // For example, 2.4 rounds to 2 (Voice).
    int roundedListenValue (float value)
    {
        const auto rounded = std::isfinite (value) ? std::round (value) : 0.0f;
        return (int) juce::jlimit (-1.0e6f, 1.0e6f, rounded);
    }

    // Per-chip texts, indexed by chip. Chip i stands for "listen" value i + 1, so index 0 (Band)
    // is value 1.
    struct ChipText
    {
        const char* name;
        const char* tooltip;
        const char* label;
    };

    const ChipText chipTexts[ListenChips::numChips] = {
        { "Band", "Audition the detection band", "BAND" },
        { "Voice", "Audition audio outside the detection band", "VOICE" },
        { "Removed", "Audition removed audio", "REMOVED" },
    };
} // namespace

//==============================================================================
ListenGesture::ListenGesture (juce::RangedAudioParameter& listen)
    : parameter (&listen)
{
    // Registered for the gesture's whole lifetime, so every value change bumps changeCount, from
    // whichever thread it comes.
    parameter->addListener (this);
}

ListenGesture::~ListenGesture()
{
    parameter->removeListener (this);
}

// Reads the parameter through the same rounding as the chips, so comparisons with valueBefore and
// target are between integers.
int ListenGesture::currentValue() const
{
    return roundedListenValue (parameter->convertFrom0to1 (parameter->getValue()));
}

void ListenGesture::parameterValueChanged (int, float)
{
    // Only counts and never reads the value, because it may run on the audio thread and the atomic
    // is the one state shared with it. The gesture's own writes are counted too, which write
    // allows for through writtenStamp.
    changeCount.fetch_add (1);
}

void ListenGesture::parameterGestureChanged (int, bool)
{
}

void ListenGesture::press (int newTarget)
{
    // Whoever the host calls below may destroy the chips; this call keeps the
    // gesture itself alive until it returns.
    const auto keepAlive = weak_from_this().lock();

    // No press starts while the chips are going, while inside one of our own host calls (a
    // listener reacting to begin, set or end), or while a finish is running.
    if (! alive || depth != 0 || finishing)
        return;

    finish (true, false); // an earlier press still open is reverted and ended

    // The finish above calls the host, which may have marked the gesture dead or re-entered it, so
    // both are checked again before a new gesture opens.
    if (! alive || depth != 0)
        return;

    // Recorded before anything is written, so a revert, or a second click on an already latched
    // chip, is judged against the value from before this press.
    valueBefore = currentValue();
    target = newTarget;
    active = true;
    wrote = false;
    // A snapshot taken before beginChangeGesture, so a change made while the host handles the
    // begin can be detected.
    const auto countBeforeBegin = changeCount.load();

    {
        ScopedHostCall call (*this);
        parameter->beginChangeGesture();
    }

    // The target is written only if the begin went through undisturbed. If the chips died, an end
    // was requested from inside the begin, or someone changed "listen" during it, the press is
    // dropped and the gesture ended at once.
    if (alive && ! endRequested && changeCount.load() == countBeforeBegin)
        write (target);
    else
        finish (true, false);
}

void ListenGesture::write (int value)
{
    const auto keepAlive = weak_from_this().lock();
    const auto countBeforeWrite = changeCount.load();

    {
        ScopedHostCall call (*this);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    }

    // The stamp is the count after the listener has seen our own write. finish treats the write as
    // standing only while changeCount still equals it. For example, count 5 before the write gives
    // stamp 6; an automation change afterwards makes it 7, and finish then leaves the value alone.
    writtenStamp = countBeforeWrite + 1;
    wrote = true;

    // An end requested during the write, or the chips going away, is carried out here now that
    // depth is back to zero.
    if (endRequested || ! alive)
        finish (true, false);
}

void ListenGesture::finish (bool revert, bool clear)
{
    const auto keepAlive = weak_from_this().lock();

    // Nothing is open, or a finish is already running (finish calls the host, which may call back
    // here), so there is nothing to do.
    if (! active || finishing)
        return;

    if (depth != 0)
    {
        // Never nested inside our own host call: done when that call returns.
        endRequested = true;
        return;
    }

    // finishing guards the host calls below against re-entry. Clearing endRequested means a
    // deferred end is consumed by this call.
    finishing = true;
    endRequested = false;

    // Our write still stands only if nobody else changed "listen" since.
    if (wrote && changeCount.load() == writtenStamp)
    {
        // The final value is chosen in this order: revert restores valueBefore, clear (a hold)
        // turns listening off, and otherwise the target latches. If the target was already the
        // value before the press, listening turns off instead. For example, with Voice latched
        // (2), clicking Voice gives valueBefore 2 equal to target 2, so the result is 0.
        int result = target;

        if (revert)
            result = valueBefore;
        else if (clear)
            result = 0;
        else if (valueBefore == target)
            result = 0; // a click on the latched chip turns listening off

        // No write is made when the parameter already holds the result, for example when a click
        // latches the value just written on press.
        if (result != currentValue())
        {
            ScopedHostCall call (*this);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) result));
        }
    }

    // Cleared before endChangeGesture, so a finish re-entered from the host during the end returns
    // at once.
    active = false;
    wrote = false;

    {
        ScopedHostCall call (*this);
        parameter->endChangeGesture();
    }

    finishing = false;
}

//==============================================================================
ListenSegmentButton::ListenSegmentButton (const juce::String& name, const juce::String& tooltip)
    : juce::Button (name)
{
    // The name and tooltip double as the accessible title and description. The button takes
    // keyboard focus so that Return and Space reach keyPressed.
    setTooltip (tooltip);
    setTitle (name);
    setDescription (tooltip);
    setWantsKeyboardFocus (true);
}

void ListenSegmentButton::paintButton (juce::Graphics&, bool, bool)
{
    // The chips paint themselves.
}

void ListenSegmentButton::mouseDown (const juce::MouseEvent& e)
{
    // Only an enabled chip and a plain left press start an audition. Any other press also skips
    // the base class.
    if (! isEnabled() || ! quarzel::ui::isPlainLeftPress (e.mods))
        return;

    // The base mouseDown can run listeners that delete this button, so it is checked before any
    // member is touched.
    juce::Component::SafePointer<ListenSegmentButton> alive (this);
    juce::Button::mouseDown (e);

    if (alive == nullptr)
        return;

    // pressed marks a mouse press in progress. It makes clicked() ignore the base class's click,
    // and it tells mouseUp, cancelPress and focus loss that a release is still owed.
    pressed = true;
    pressTime = e.eventTime;

    if (onPress != nullptr)
        onPress();
}

void ListenSegmentButton::mouseUp (const juce::MouseEvent& e)
{
    if (! pressed)
        return;

    // A release is cancelled when it lands outside the chip or comes with the popup-menu or right
    // button. held compares against holdMs, so a release 301 ms or more after the press counts as
    // a hold.
    const bool cancelled = ! getLocalBounds().toFloat().contains (e.position) || e.mods.isPopupMenu()
                           || e.mods.isRightButtonDown();
    const bool held = (e.eventTime - pressTime).inMilliseconds() >= holdMs;

    // pressed is cleared and releasing set before the base mouseUp, whose click would otherwise
    // reach clicked() and be taken for a keyboard activation.
    pressed = false;
    releasing = true;

    juce::Component::SafePointer<ListenSegmentButton> alive (this);
    juce::Button::mouseUp (e); // its click notification is ignored while releasing

    if (alive == nullptr)
        return;

    releasing = false;

    if (onRelease != nullptr)
        onRelease (cancelled, held);
}

void ListenSegmentButton::clicked()
{
    // Only keyboard and accessibility activation get here: mouse presses are
    // handled by press and release.
    if (! pressed && ! releasing && onKeyboardClick != nullptr)
        onKeyboardClick();
}

bool ListenSegmentButton::keyPressed (const juce::KeyPress& key)
{
    // Plain means no keyboard modifier is held; Return or Space with a modifier goes to the base
    // class unchanged.
    const bool plain = (key.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers) == 0;

    if (isEnabled() && plain
        && (key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::spaceKey))
    {
        // triggerClick goes through clicked() with pressed false, so it reaches onKeyboardClick.
        triggerClick();
        return true;
    }

    return juce::Button::keyPressed (key);
}

// Ends a mouse press that will get no usable release; onCancel reverts the gesture. Without a
// press in progress it does nothing, so repeated hide, disable or focus-loss events call onCancel
// at most once per press.
void ListenSegmentButton::cancelPress()
{
    if (! pressed)
        return;

    pressed = false;

    if (onCancel != nullptr)
        onCancel();
}

void ListenSegmentButton::visibilityChanged()
{
    juce::Component::SafePointer<ListenSegmentButton> alive (this);
    juce::Button::visibilityChanged();

    // Only hiding cancels a press; becoming visible again starts nothing.
    if (alive != nullptr && ! isVisible())
        cancelPress();
}

void ListenSegmentButton::enablementChanged()
{
    juce::Component::SafePointer<ListenSegmentButton> alive (this);
    juce::Button::enablementChanged();

    if (alive != nullptr && ! isEnabled())
        cancelPress();
}

void ListenSegmentButton::focusGained (juce::Component::FocusChangeType cause)
{
    juce::Button::focusGained (cause);
    // The owner draws the focus ring for each chip, so it repaints when focus arrives or leaves.
    repaintOwner();
}

void ListenSegmentButton::focusLost (juce::Component::FocusChangeType cause)
{
    juce::Component::SafePointer<ListenSegmentButton> alive (this);
    juce::Button::focusLost (cause);

    if (alive == nullptr)
        return;

    // cancelPress runs onCancel, which calls the host and may destroy this button, hence the
    // second check.
    cancelPress();

    if (alive != nullptr)
        repaintOwner();
}

void ListenSegmentButton::buttonStateChanged()
{
    repaintOwner();
}

void ListenSegmentButton::repaintOwner()
{
    // The chips' look lives in ListenChips::paint, so any state change of the button repaints the
    // parent.
    if (auto* owner = getParentComponent())
        owner->repaint();
}

//==============================================================================
ListenChips::ListenChips (juce::RangedAudioParameter& listen)
    : parameter (listen),
      gesture (std::make_shared<ListenGesture> (listen)),
      attachment (
          listen, [this] (float value) { showParameterValue (roundedListenValue (value)); }, nullptr),
      buttons { ListenSegmentButton (chipTexts[0].name, chipTexts[0].tooltip),
                ListenSegmentButton (chipTexts[1].name, chipTexts[1].tooltip),
                ListenSegmentButton (chipTexts[2].name, chipTexts[2].tooltip) }
{
    setName ("Listen");
    setTitle ("Listen");
    setTooltip (tooltips::forParameter (params::ids::listen));

    juce::Component::SafePointer<ListenChips> safeThis (this);

    // Chip i writes value i + 1, matching the order of chipTexts.
    for (int i = 0; i < numChips; ++i)
    {
        auto& button = buttons[(size_t) i];
        const int value = i + 1;
        // The callbacks hold the gesture, not the chips: a host call inside
        // them may delete the chips, never the gesture under its own feet.
        const auto g = gesture;

        button.onPress = [g, value] { g->press (value); };
        // finish reads cancelled as revert and held as clear, so a short click latches or toggles
        // and a hold turns listening off. The shown value is then re-read from the parameter,
        // since finish may have written nothing and left another writer's value.
        button.onRelease = [g, safeThis] (bool cancelled, bool held) {
            g->finish (cancelled, held);

            if (safeThis != nullptr)
                safeThis->showParameterValue (safeThis->parameterValue());
        };
        // A press cut short by hiding, disabling or focus loss puts back the value from before it.
        button.onCancel = [g] { g->finish (true, false); };
        // Keyboard and accessibility activation act as an instant click: press, then finish with
        // neither revert nor clear, so the value latches or toggles off.
        button.onKeyboardClick = [g, value] {
            g->press (value);
            g->finish (false, false);
        };

        addAndMakeVisible (button);
    }

    // Shows the parameter's current value once; later changes arrive through the attachment's
    // callback.
    attachment.sendInitialUpdate();
}

ListenChips::~ListenChips()
{
    // A held audition never outlives the control.
    gesture->markDead();
    // markDead comes first, so nothing re-entered from the host during this finish can start a new
    // press.
    gesture->finish (true, false);
}

int ListenChips::parameterValue() const
{
    return roundedListenValue (parameter.convertFrom0to1 (parameter.getValue()));
}

void ListenChips::showParameterValue (int value)
{
    // currentValue is what paint draws. Toggle states are set without notification, so no button
    // callbacks fire.
    currentValue = value;

    for (int i = 0; i < numChips; ++i)
        buttons[(size_t) i].setToggleState (value == i + 1, juce::dontSendNotification);

    repaint();
}

void ListenChips::visibilityChanged()
{
    // Hiding the control reverts and ends any open press, because a hidden chip can no longer be
    // released.
    if (! isVisible())
        gesture->finish (true, false);
}

void ListenChips::setLayoutScale (float newScale)
{
    // Layout and repaint happen only when the scale really changes, not on every editor resize.
    if (newScale == layoutScale)
        return;
    layoutScale = newScale;
    resized();
    repaint();
}

std::array<juce::Rectangle<int>, ListenChips::numChips> ListenChips::chipAreasFor (int width, int height,
                                                                                   float scale) noexcept
{
    // Negative sizes are treated as zero.
    const int w = juce::jmax (0, width), h = juce::jmax (0, height);
    int chip = EditorLayout::scaled ((float) EditorLayout::chipHeight, scale);
    int gap = EditorLayout::scaled ((float) EditorLayout::chipGap, scale);

    // When the full-size stack is taller than the control, the chips shrink in proportion and the
    // leftover height is split between the gaps. For example, with chip 24, gap 8 and height 60,
    // wanted is 88; chip becomes 60*24/88 = 16 and gap (60-48)/2 = 6. The check wanted > 0 keeps
    // the division defined.
    if (const int wanted = numChips * chip + (numChips - 1) * gap; wanted > h && wanted > 0)
    {
        chip = h * chip / wanted;
        gap = (h - numChips * chip) / (numChips - 1);
    }

    std::array<juce::Rectangle<int>, numChips> areas;
    // Centres the stack; with an odd remainder, integer division leaves the extra pixel below the
    // stack.
    int y = (h - (numChips * chip + (numChips - 1) * gap)) / 2;
    for (auto& area : areas)
    {
        area = { 0, y, w, chip };
        y += chip + gap;
    }
    return areas;
}

void ListenChips::resized()
{
    const auto areas = chipAreasFor (getWidth(), getHeight(), layoutScale);
    for (int i = 0; i < numChips; ++i)
        buttons[(size_t) i].setBounds (areas[(size_t) i]);
}

void ListenChips::paint (juce::Graphics& g)
{
    for (int i = 0; i < numChips; ++i)
    {
        const auto& button = buttons[(size_t) i];
        const auto bounds = button.getBounds().toFloat();

        // The lit face follows currentValue rather than the button's own state, while hover and
        // down come from the invisible button.
        GlassChipButton::paintChip (g, bounds, chipTexts[i].label, currentValue == i + 1, button.isOver(),
                                    button.isDown());

        if (button.hasKeyboardFocus (false))
        {
            // The focus ring sits just inside the chip's face, with a pill radius of half its
            // height.
            const auto face = GlassChipButton::faceArea (bounds).reduced (1.0f);
            g.setColour (theme::light.withAlpha ((juce::uint8) 0xB2));
            g.drawRoundedRectangle (face, face.getHeight() * 0.5f, 1.0f);
        }
    }
}
} // namespace sorvane::ui
