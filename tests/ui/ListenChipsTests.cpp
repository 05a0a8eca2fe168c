/*
 * Tests ListenChips, three toggle chips that audition the processor's "listen" parameter with
 * press-and-release gestures. The fixture builds a processor, binds a GestureRecorder and the
 * chips to its listen parameter, and drives the chips with synthetic mouse events at fixed times.
 * The recorder's summary string logs the host calls of each gesture. A case with no written value
 * reads "B E", one with a single write "B V E", and one that also writes back "B V V E". The cases
 * cover layout, the click-versus-hold table, other writers, keys, losing or destroying a chip
 * mid-press, re-entrant ends and painting.
 */
#include "ui/EditorTooltips.h"
#include "ui/ListenChips.h"

#include "UiTestSupport.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

using namespace sorvane::test;
using sorvane::ui::ListenChips;

namespace
{
// Plain values of the listen parameter: 0 is off, and chip i writes i + 1, as expectShown checks.
constexpr float off = 0.0f, band = 1.0f, voice = 2.0f, removed = 3.0f;

class ListenChipsTest : public ::testing::Test
{
protected:
    ListenChipsTest()
    {
        chips.setBounds (0, 0, 86, 88); // as in the window at its design size
        chips.setVisible (true);
    }

    // The recorder is cleared after the setup write, so each case's summary holds only the gesture
    // under test.
    void start (float value)
    {
        setPlain (listen, value);
        recorder.clear();
    }

    void press (int chip)
    {
        auto& button = chips.getButton (chip);
        // Every press is stamped at the fixed pressMs and each release at pressMs + afterMs, so
        // the hold length is exact and does not depend on the wall clock. The point (40, 20) lies
        // inside a chip at the design size.
        button.mouseDown (makeMouseEvent (button, { 40, 20 }, leftButton(), juce::Time (pressMs)));
    }

    void release (int chip, juce::int64 afterMs, juce::Point<float> at = { 40, 20 }, juce::ModifierKeys mods = {})
    {
        auto& button = chips.getButton (chip);
        button.mouseUp (makeMouseEvent (button, at, mods, juce::Time (pressMs + afterMs)));
    }

    void expectShown (float value)
    {
        // The shown value must match, and only chip value - 1 may be toggled on. Off leaves all
        // three chips untoggled.
        EXPECT_EQ (chips.getCurrentValue(), (int) value);
        for (int i = 0; i < ListenChips::numChips; ++i)
            EXPECT_EQ (chips.getButton (i).getToggleState(), (int) value == i + 1) << "chip " << i;
    }

    const juce::int64 pressMs = 5000000;
    sorvane::plugin::SorvaneAudioProcessor processor;
    // Members initialise in declaration order, so the processor exists before its parameter is
    // looked up, and the recorder and chips bind to a valid parameter.
    juce::RangedAudioParameter& listen = parameterOf (processor, "listen");
    GestureRecorder recorder { listen };
    ListenChips chips { listen };
};
} // namespace

TEST_F (ListenChipsTest, Construction)
{
    EXPECT_EQ (chips.getName(), "Listen");
    // On its own (the gallery) as in the window: the window's LISTEN tooltip.
    EXPECT_EQ (chips.getTooltip(), sorvane::ui::tooltips::forParameter (sorvane::params::ids::listen));
    EXPECT_TRUE (chips.getTooltip().startsWith ("LISTEN"));

    const char* names[] = { "Band", "Voice", "Removed" };
    const char* tooltips[] = { "Audition the detection band", "Audition audio outside the detection band",
                               "Audition removed audio" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (chips.getButton (i).getName(), names[i]);
        EXPECT_EQ (chips.getButton (i).getTooltip(), tooltips[i]);
    }
    expectShown (off);
}

TEST_F (ListenChipsTest, ChipsStackTopToBottomAtTheCommandChipsHeightAndGap)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        int width, height;
        float scale;
        R band, voice, removed;
        const char* why;
    };
    // Scale 1 gives three 24-pixel chips with 8-pixel gaps, 3*24 + 2*8 = 88. At 1.35 these become
    // 32 and 11, 3*32 + 2*11 = 118. At 108 high the 88-pixel stack is centred, (108 - 88) / 2 =
    // 10. At 30 high each chip is squeezed to 8 with gaps of 3.
    const Case cases[] = {
        { 86, 88, 1.0f, { 0, 0, 86, 24 }, { 0, 32, 86, 24 }, { 0, 64, 86, 24 }, "the window's design size: 24 high, 8 apart" },
        { 116, 118, 1.35f, { 0, 0, 116, 32 }, { 0, 43, 116, 32 }, { 0, 86, 116, 32 }, "at 1.35: 32 high, 11 apart" },
        { 86, 108, 1.0f, { 0, 10, 86, 24 }, { 0, 42, 86, 24 }, { 0, 74, 86, 24 }, "taller: the stack is centred" },
        { 100, 30, 1.0f, { 0, 0, 100, 8 }, { 0, 11, 100, 8 }, { 0, 22, 100, 8 }, "too short: squeezed evenly" },
        { 0, 0, 1.0f, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, "nothing" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // Setting the scale before the bounds means the bounds change lays the chips out at that
        // scale.
        chips.setLayoutScale (c.scale);
        chips.setBounds (0, 0, c.width, c.height);
        EXPECT_EQ (chips.getButton (0).getBounds(), c.band);
        EXPECT_EQ (chips.getButton (1).getBounds(), c.voice);
        EXPECT_EQ (chips.getButton (2).getBounds(), c.removed);
    }
}

TEST_F (ListenChipsTest, PressAndReleaseTable)
{
    struct Case
    {
        const char* name;
        float before;
        int chip;
        juce::int64 heldMs;
        juce::Point<float> releaseAt;
        juce::ModifierKeys releaseMods;
        float after;
        const char* host;
    };

    const juce::Point<float> inside { 40, 20 }, outside { 200, 20 };
    const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

    // A release inside with the left button after 300 ms or less latches the chip, or turns it off
    // if it was already current. A longer hold ends at off, whatever was on before. A release
    // outside restores the value from before the press.
    const Case cases[] = {
        { "Off, click Band: Band latches", off, 0, 100, inside, {}, band, "B V E" },
        { "Band, click Band again: off", band, 0, 100, inside, {}, off, "B V V E" },
        { "Voice, click Band: Band", voice, 0, 100, inside, {}, band, "B V E" },
        { "Voice, hold Band for a second: off, not Voice", voice, 0, 1000, inside, {}, off, "B V V E" },
        { "300 ms is still a click", off, 2, 300, inside, {}, removed, "B V E" },
        { "301 ms is a hold", off, 2, 301, inside, {}, off, "B V V E" },
        { "Voice, release outside Band: Voice", voice, 0, 100, outside, {}, voice, "B V V E" },
        { "Voice, hold Band and release outside: Voice", voice, 0, 1000, outside, {}, voice, "B V V E" },
        { "Off, release with the right button: off", off, 1, 100, inside, rightButton, off, "B V V E" },
    };

    for (const auto& c : cases)
    {
        start (c.before);
        press (c.chip);
        // The audition starts on the press itself, before the release decides the outcome.
        EXPECT_EQ (plainValue (listen), (float) (c.chip + 1)) << c.name << ": the audition starts on the press";

        release (c.chip, c.heldMs, c.releaseAt, c.releaseMods);
        EXPECT_EQ (plainValue (listen), c.after) << c.name;
        EXPECT_EQ (recorder.summary(), c.host) << c.name;
        expectShown (c.after);
        // Every release ends the gesture, whatever the outcome.
        EXPECT_FALSE (chips.getGesture().isActive()) << c.name;
    }
}

TEST_F (ListenChipsTest, AnotherWriterDuringThePressWins)
{
    start (off);
    press (2);

    // Host automation arrives on another thread while Removed is held.
    std::thread automation ([this] { setPlain (listen, voice); });
    automation.join();

    // A 1000 ms hold would normally end at off, but the other thread's write wins: the release
    // writes nothing and Voice stays.
    release (2, 1000);
    EXPECT_EQ (plainValue (listen), voice) << "the release writes nothing";
    EXPECT_EQ (recorder.summary(), "B V V E");
    expectShown (voice);
}

TEST_F (ListenChipsTest, ReturnOrSpaceOnAFocusedChipIsAClick)
{
    start (off);
    EXPECT_TRUE (chips.getButton (0).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // Pending messages are delivered before each check, so a click posted from the key handler has
    // landed. The second key press on the same chip accumulates in the summary because start is
    // not called again.
    deliverPendingMessages();
    EXPECT_EQ (plainValue (listen), band);
    EXPECT_EQ (recorder.summary(), "B V E");

    EXPECT_TRUE (chips.getButton (0).keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    deliverPendingMessages();
    EXPECT_EQ (plainValue (listen), off) << "the same chip again returns to off";
    EXPECT_EQ (recorder.summary(), "B V E B V V E");
    expectShown (off);
}

TEST_F (ListenChipsTest, KeyboardPathOfTheEditor)
{
    // The 1, 2, 3 keys: press and finish at once.
    auto& gesture = chips.getGesture();
    start (off);
    // gesture.press takes the parameter value, not a chip index: 2 writes Voice. An immediate
    // finish acts as a click, so a second press(2) toggles back to off.
    gesture.press (2);
    gesture.finish (false, false);
    EXPECT_EQ (plainValue (listen), voice);
    gesture.press (2);
    gesture.finish (false, false);
    EXPECT_EQ (plainValue (listen), off);
    // An empty fault string means the recorder found the host calls correctly paired and ordered.
    EXPECT_EQ (gestureFault (recorder), "");
}

TEST_F (ListenChipsTest, LosingTheChipWhileHeldRestoresTheValueBefore)
{
    struct Case
    {
        const char* name;
        std::function<void (ListenChips&)> loseIt;
    };

    const Case cases[] = {
        { "chips hidden", [] (ListenChips& c) { c.setVisible (false); } },
        { "chips disabled", [] (ListenChips& c) { c.setEnabled (false); } },
        { "chip lost the focus", [] (ListenChips& c) { c.getButton (0).focusLost (juce::Component::focusChangedDirectly); } },
        { "editor ended the gestures", [] (ListenChips& c) { c.getGesture().finish (true, false); } },
    };

    for (const auto& c : cases)
    {
        // Visibility and enablement are restored for each case, because earlier cases hid or
        // disabled the chips.
        chips.setVisible (true);
        chips.setEnabled (true);
        start (voice);
        press (0);
        ASSERT_EQ (plainValue (listen), band) << c.name;

        c.loseIt (chips);
        EXPECT_EQ (plainValue (listen), voice) << c.name;
        EXPECT_EQ (recorder.summary(), "B V V E") << c.name;

        release (0, 50);
        // After the chip is lost, the mouse-up is ignored: no host call and no write.
        EXPECT_EQ (recorder.summary(), "B V V E") << c.name << ": a late release changes nothing";
        EXPECT_EQ (plainValue (listen), voice) << c.name;
    }
}

TEST_F (ListenChipsTest, DestroyingTheChipsWhileHeldRestoresTheValueBefore)
{
    start (removed);
    // A separate instance is used so it can be destroyed mid-press. Its destructor writes back
    // Removed, the value from before the press.
    auto owned = std::make_unique<ListenChips> (listen);
    owned->setBounds (0, 0, 86, 88);
    auto& button = owned->getButton (1);
    button.mouseDown (makeMouseEvent (button, { 40, 20 }, leftButton()));
    ASSERT_EQ (plainValue (listen), voice);

    owned.reset();
    EXPECT_EQ (plainValue (listen), removed);
    EXPECT_EQ (recorder.summary(), "B V V E");
}

TEST_F (ListenChipsTest, EndsAskedForDuringHostCallsAreDeferredNotNested)
{
    // A listener that ends the press while the begin is being sent: the end
    // comes after the begin returns, and nothing is written.
    start (off);
    bool once = true;
    recorder.onBegin = [&] {
        if (std::exchange (once, false))
        {
            chips.getGesture().finish (false, false);
            chips.getGesture().press (3); // refused: a host call is running
        }
    };
    press (0);
    // The begin and the deferred end reach the host, and no value is written in between.
    EXPECT_EQ (recorder.summary(), "B E");
    EXPECT_EQ (plainValue (listen), off);
    release (0, 100);
    EXPECT_EQ (recorder.summary(), "B E");

    // Ended while the target is being written: reverted right after.
    start (off);
    recorder.onBegin = nullptr;
    once = true;
    recorder.onValue = [&] (float) {
        if (std::exchange (once, false))
            chips.getGesture().finish (false, false);
    };
    // The finish asked for during the first write takes effect right after it: the Voice write is
    // followed by a write back to off, giving two values.
    press (1);
    EXPECT_EQ (recorder.summary(), "B V V E");
    EXPECT_EQ (plainValue (listen), off);
    EXPECT_EQ (gestureFault (recorder), "");
}

TEST_F (ListenChipsTest, TheCurrentChipIsALitPill)
{
    // The inner 78 x 16 area of each chip, inset 4 pixels at its 32-pixel pitch. A pixel counts as
    // lit when it has the hue of lightDim.
    const auto chipArea = [] (int i) { return juce::Rectangle<int> (4, i * 32 + 4, 78, 16); };
    const auto lit = [] (juce::Colour c) { return isLightHued (c, sorvane::theme::lightDim); };

    for (const float value : { off, band, voice, removed })
    {
        setPlain (listen, value);
        const auto image = paintOver (chips, sorvane::theme::ground);

        for (int i = 0; i < 3; ++i)
        {
            const auto litPixels = countPixels (image, chipArea (i), lit);
            // Only the current chip is a lit pill, covering more than half its area (over 624
            // pixels). Other chips show no lit pixel at all, and off shows none anywhere.
            if ((int) value == i + 1)
                EXPECT_GT (litPixels, 78 * 16 / 2) << "value " << value << " chip " << i;
            else
                EXPECT_EQ (litPixels, 0) << "value " << value << " chip " << i;
        }
    }

    // Paints at empty, tiny and very large bounds with no check beyond finishing the paint.
    for (const auto& size : { juce::Point<int> (0, 0), { 3, 5 }, { 30, 12 }, { 2000, 300 } })
    {
        chips.setBounds (0, 0, size.x, size.y);
        paintOver (chips, sorvane::theme::ground);
    }
}
