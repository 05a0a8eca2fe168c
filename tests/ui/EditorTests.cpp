// The plug-in window as a whole: its children, layout and painting, the
// gestures it ends before anything changes parameters wholesale, LEARN, and
// its keyboard. The header bar, the command column, the shortcuts and the
// tooltips have their own files beside this one.

#include "EditorTestSupport.h"

#include "talvor/presets/TempFolder.h"
#include "toolkit/Palette.h"
#include "ui/Theme.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace sorvane::test;

namespace
{
// The `juce::String` `const char*` constructor expects plain ASCII, so literals with other
// characters, such as the arrow in "A→B", are read as UTF-8 here.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

//==============================================================================
TEST_F (EditorTest, BuiltAtTheDesignSizeWithItsChildrenInZOrder)
{
    // Checks the fresh window: the 1100 x 680 size, title, keyboard focus, resize limits, child
    // order and visibility, accessibility texts, and starting chip states.
    const auto p = parts();
    EXPECT_EQ (editor->getWidth(), 1100);
    EXPECT_EQ (editor->getHeight(), 680);
    EXPECT_EQ (editor->getTitle(), "Sorvane De-Esser");
    EXPECT_EQ (editor->getDescription(), "Surgical, level-tracked de-esser");
    EXPECT_TRUE (editor->getWantsKeyboardFocus());
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 880);
    EXPECT_EQ (constrainer->getMinimumHeight(), 540);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1760);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1088);

    // Lowest first: the visible controls, then the notice, the drawer and the
    // card (hidden).
    ASSERT_TRUE (p.tooltipHost.areTooltipsShown()) << "tooltips are on in a fresh settings file";
    // Listed in child index order, lowest first.
    std::vector<juce::Component*> expected {
        &p.analyser,
        &p.strip,
        &p.amountKnob,
        &p.rangeKnob,
        &p.speedKnob,
        &p.outputKnob,
        &p.styleSwitch,
        &p.listenChips,
        &p.commands.getLearnChip(),
        &p.commands.getDrawerChip(),
        &p.commands.getBypassChip(),
        &p.commands.getOptionsChip(),
        &p.header.getPresetsChip(),
        &p.header.getSlotAChip(),
        &p.header.getSlotBChip(),
        &p.header.getSlotCopyChip(),
        &p.header.getUpdateNotice(),
        &p.drawer,
        &p.inspectCard,
    };
    // Two more children than listed: the tooltip window and the corner resizer, which are checked
    // below in either order.
    ASSERT_EQ (editor->getNumChildComponents(), (int) expected.size() + 2);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (editor->getChildComponent ((int) i), expected[i]) << "child " << i;

    // Always on top of those: the tooltip window and the corner resizer.
    auto* tooltipWindow = p.tooltipHost.getTooltipWindow();
    auto* top1 = editor->getChildComponent ((int) expected.size());
    auto* top2 = editor->getChildComponent ((int) expected.size() + 1);
    EXPECT_TRUE (top1 == tooltipWindow || top2 == tooltipWindow);
    EXPECT_TRUE (dynamic_cast<juce::ResizableCornerComponent*> (top1) != nullptr
                 || dynamic_cast<juce::ResizableCornerComponent*> (top2) != nullptr);

    // The first 16 entries run from the analyser through the slot copy chip; the notice, drawer
    // and card after them start hidden.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_TRUE (expected[i]->isVisible()) << "child " << i;
    EXPECT_FALSE (p.drawer.isVisible());
    EXPECT_FALSE (p.inspectCard.isVisible());
    EXPECT_FALSE (p.header.getUpdateNotice().isVisible()) << "no update is known";
    EXPECT_EQ (p.shortcuts.getSheet(), nullptr) << "made on first use";

    EXPECT_EQ (p.analyser.getTitle(), "Ess analyzer");
    EXPECT_EQ (p.analyser.getDescription(), "Input and output spectra; removed energy shaded; band pane and ride line");
    EXPECT_EQ (p.strip.getTitle(), "Ess strip");
    EXPECT_EQ (p.strip.getDescription(), "Timeline of detected esses; height is commanded depth, brightness is confidence");
    EXPECT_TRUE (p.analyser.isOpaque());
    EXPECT_TRUE (p.strip.isOpaque());
    EXPECT_TRUE (p.analyser.getWantsKeyboardFocus());

    EXPECT_EQ (p.header.getPresetsChip().getLabel(), "Default");
    EXPECT_EQ (p.header.getSlotCopyChip().getLabel(), utf8 ("A→B"));
    // Slot A is lit as the live slot, and bypass starts off.
    EXPECT_TRUE (p.header.getSlotAChip().lit);
    EXPECT_FALSE (p.header.getSlotBChip().lit);
    EXPECT_FALSE (p.commands.getBypassChip().lit);
}

// At each size, every part's bounds match `EditorLayout::compute` for that size, and each knob's
// scale matches the layout's scale.
TEST_F (EditorTest, ResizingLaysOutAndScalesTheKnobs)
{
    const auto p = parts();
    // Includes the smallest size, the 1.35 cap (1100 x 1.35 = 1485, 680 x 1.35 = 918), one size
    // between, and the design size.
    for (const auto& [w, h] : { std::pair { 880, 540 }, { 1485, 918 }, { 1237, 777 }, { 1100, 680 } })
    {
        editor->setSize (w, h);
        const auto layout = sorvane::ui::EditorLayout::compute (w, h);
        EXPECT_EQ (p.analyser.getBounds(), layout.analyser) << w;
        EXPECT_EQ (p.strip.getBounds(), layout.strip) << w;
        EXPECT_EQ (p.listenChips.getBounds(), layout.listen) << w;
        EXPECT_EQ (p.header.getSlotCopyChip().getBounds(), layout.slotCopy) << w;
        EXPECT_EQ (p.commands.getOptionsChip().getBounds(), layout.options) << w;
        EXPECT_EQ (p.drawer.getBounds(), layout.drawer) << w;
        EXPECT_EQ (p.inspectCard.getBounds(), layout.card) << w;
        for (auto* knob : { &p.amountKnob, &p.rangeKnob, &p.speedKnob, &p.outputKnob })
            EXPECT_FLOAT_EQ (knob->getLayoutScale(), layout.scale) << w;
    }
}

//==============================================================================
//==============================================================================
// Gesture bookkeeping: every begin the host sees has its end, and the end
// comes before anything changes parameters wholesale.

TEST_F (EditorTest, ClickingASlotMidDragEndsTheDragBeforeTheSwitch)
{
    const auto p = parts();
    // Slot B differs from A in "range".
    click (p.header.getSlotBChip());
    // Written while B is live, so only B holds 12; A keeps 6, as the assert after the switch back
    // shows.
    setPlain (parameterOf (processor, "range"), 12.0f);
    click (p.header.getSlotAChip());
    ASSERT_FLOAT_EQ (plainValue (parameterOf (processor, "range")), 6.0f);

    // Created after the setup, so the slot clicks above are not in the log.
    HostLog log (processor, { "amount", "range" });
    // Presses at y = 40 and drags to 30, then 10, without a release, leaving one gesture open.
    dragKnob (p.amountKnob, { 30.0f, 10.0f });
    ASSERT_EQ (log.count ("amount:B"), 1);
    ASSERT_EQ (log.count ("amount:E"), 0);
    const float dragged = plainValue (parameterOf (processor, "amount"));

    click (p.header.getSlotBChip());
    EXPECT_FALSE (processor.isLiveSlotA());
    EXPECT_FLOAT_EQ (plainValue (parameterOf (processor, "range")), 12.0f);
    ASSERT_GE (log.indexOf ("amount:E"), 0) << "the drag's gesture ended";
    ASSERT_GE (log.indexOf ("range:V"), 0);
    // The host must see the drag end before the switch's value for "range" arrives.
    EXPECT_LT (log.indexOf ("amount:E"), log.indexOf ("range:V")) << "before the switch";

    // The rest of that press does nothing; the chips show the live slot.
    const auto events = log.events.size();
    // With no positions, this only presses the knob. The events it logs are then cut off, so the
    // balance check covers the log up to and after the switch.
    dragKnob (p.amountKnob, {});
    log.events.resize (events);
    EXPECT_TRUE (p.header.getSlotBChip().lit);
    EXPECT_FALSE (p.header.getSlotAChip().lit);
    // The toggle state agrees with the lit flag.
    EXPECT_TRUE (p.header.getSlotBChip().getToggleState());
    EXPECT_TRUE (log.gesturesBalanced());
    juce::ignoreUnused (dragged);
}

// Each way a gesture can stay open is ended exactly once by a slot switch.
TEST_F (EditorTest, EveryKindOfOpenGestureEndsBeforeASlotSwitch)
{
    // `open` starts a gesture on `parameter` and leaves it open; `name` labels the case in failure
    // output.
    struct Case
    {
        const char* name;
        const char* parameter;
        std::function<void (EditorTest&)> open;
    };

    const Case cases[] = {
        { "wheel burst on a knob", "range", [] (EditorTest& t) {
             auto& slider = t.parts().rangeKnob.getSlider();
             for (int i = 0; i < 3; ++i)
                 slider.mouseWheelMove (makeMouseEvent (slider, { 40, 40 }, {}, juce::Time (t.nextEventMs())),
                                        wheelDetails (0.0f, 0.1f, false));
         } },
        { "wheel burst on a value box", "output", [] (EditorTest& t) {
             auto& box = t.parts().outputKnob.getValueBox();
             box.mouseWheelMove (makeMouseEvent (box, { 10, 10 }, {}, juce::Time (t.nextEventMs())),
                                 wheelDetails (0.0f, -0.1f, false));
         } },
        { "drag in the drawer", "sensitivity", [] (EditorTest& t) {
             // The drawer is shown first, so its knob is part of the visible window when the drag
             // starts.
             t.editor->setDrawerVisible (true);
             t.dragKnob (t.parts().drawer.getSenseKnob(), { 20.0f, 5.0f });
         } },
        { "listen chip held", "listen", [] (EditorTest& t) {
             auto& button = t.parts().listenChips.getButton (1);
             // Only a mouse down, so the chip stays held.
             button.mouseDown (makeMouseEvent (button, { 10, 10 }, leftButton(), juce::Time (t.nextEventMs())));
         } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The processor persists across cases, so each case resets the slot and sets listen to off
        // before its log starts.
        processor.abSwitchTo (true);
        setPlain (parameterOf (processor, "listen"), 0.0f);
        HostLog log (processor, { c.parameter });

        c.open (*this);
        // Exactly one begin and no end, so the switch is what must end the gesture.
        ASSERT_EQ (log.count (std::string (c.parameter) + ":B"), 1);
        ASSERT_EQ (log.count (std::string (c.parameter) + ":E"), 0);

        click (parts().header.getSlotBChip());
        EXPECT_EQ (log.count (std::string (c.parameter) + ":E"), 1);
        EXPECT_TRUE (log.gesturesBalanced());
        // Hides the drawer again, so the next case starts with it closed.
        editor->setDrawerVisible (false);
    }

    // A held listen chip is let go with the value from before the press.
    EXPECT_FLOAT_EQ (plainValue (parameterOf (processor, "listen")), 0.0f);
}

// A typed value still open at a switch is dropped without reaching the host, while a committed one
// reaches it as one complete gesture.
TEST_F (EditorTest, AnOpenTypedValueIsDroppedNotWrittenBeforeASwitch)
{
    HostLog log (processor, { "amount" });
    auto& box = parts().amountKnob.getValueBox();
    // Text set in an open box does not reach the parameter until it is committed.
    box.beginEdit();
    box.getEditor().setText ("40", true);

    click (parts().header.getSlotBChip());
    EXPECT_FALSE (box.isEditing());
    EXPECT_TRUE (log.events.empty()) << "nothing typed reached the host";
    // Still 100, the value before the edit, not the 40 that was typed.
    EXPECT_FLOAT_EQ (plainValue (parameterOf (processor, "amount")), 100.0f);

    // A typed value that is committed is one complete gesture.
    box.beginEdit();
    box.getEditor().setText ("40", true);
    EXPECT_TRUE (box.commitEdit());
    // A commit gives the host begin, value and end in that order.
    EXPECT_EQ (log.events, (std::vector<std::string> { "amount:B", "amount:V", "amount:E" }));
}

TEST_F (EditorTest, LearnEndsADragFirst)
{
    const auto p = parts();
    HostLog log (processor, { "amount" });
    dragKnob (p.amountKnob, { 30.0f });
    ASSERT_EQ (log.count ("amount:E"), 0);

    // LEARN ends the open drag before it runs.
    click (p.commands.getLearnChip());
    EXPECT_EQ (log.count ("amount:E"), 1);
    EXPECT_TRUE (log.gesturesBalanced());
    // The slider is released along with the gesture.
    EXPECT_FALSE (p.amountKnob.getSlider().isPressed());
    EXPECT_EQ (p.commands.getLearnChip().getLabel(), "LEARN?") << "nothing recorded yet: LEARN fails and says so";
    // Only the drag's begin is in the log; the failed LEARN opened no gesture of its own.
    EXPECT_EQ (log.count ("amount:B"), 1) << "a failed LEARN writes nothing";
}

TEST_F (EditorTest, LearnPlacesTheBandFromRecordedEsses)
{
    // Four seconds of a voice with esses through the processor, then LEARN.
    processor.setPlayConfigDetails (2, 2, 48000.0, 480);
    processor.prepareToPlay (48000.0, 480);
    // A fixed seed, so the noise repeats from run to run.
    juce::Random random (0x1ea7);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    double phase = 0.0;
    // Shapes the noise into a band around 7 kHz, which the learnt band is later expected to
    // straddle.
    sorvane::test::Biquad essBand = sorvane::test::Biquad::bandPass (48000.0, 7000.0, 2.0);
    for (int block = 0; block < 400; ++block)
    {
        for (int i = 0; i < 480; ++i)
        {
            const double t = (block * 480 + i) / 48000.0;
            // The last 0.15 s of each 0.5 s is an ess (fmod above 0.35), giving eight esses in 4
            // s.
            const bool ess = std::fmod (t, 0.5) > 0.35;
            // The phase counts cycles, so this is a 160 Hz tone at amplitude 0.2.
            phase += 160.0 / 48000.0;
            const float voice = 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * phase);
            const float noise = (float) essBand.process (random.nextFloat() * 2.0f - 1.0f);
            // During an ess, the voice drops to 5 % and the band noise at 0.8 dominates.
            const float x = ess ? 0.05f * voice + 0.8f * noise : voice;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor.processBlock (buffer, midi);
    }

    HostLog log (processor, { "bandLo", "bandHi", "amount" });
    // The 'l' key goes through the window's own dispatch, not the chip.
    EXPECT_TRUE (editor->handleKey (juce::KeyPress ('l'), nullptr));
    EXPECT_EQ (parts().commands.getLearnChip().getLabel(), "LEARN");
    // LEARN writes the band's low edge, then the high edge, then amount, each as a separate begin,
    // value and end.
    EXPECT_EQ (log.summary(), "bandLo:B bandLo:V bandLo:E bandHi:B bandHi:V bandHi:E amount:B amount:V amount:E")
        << "three complete gestures";
    const float low = plainValue (parameterOf (processor, "bandLo"));
    const float high = plainValue (parameterOf (processor, "bandHi"));
    EXPECT_LT (low, 7000.0f);
    EXPECT_GT (high, 7000.0f);
    processor.releaseResources();
}

// When a host callback deletes the window during `endControlGestures`, the call returns false, and
// every gesture is still balanced.
TEST_F (EditorTest, EndControlGesturesReportsAWindowDeletedByAHostCallback)
{
    // A listen chip held and a knob dragged; the host closes the window as
    // soon as it hears the listen gesture end (the first one ended).
    HostLog log (processor, { "listen", "amount" });
    auto& button = parts().listenChips.getButton (0);
    button.mouseDown (makeMouseEvent (button, { 10, 10 }, leftButton(), juce::Time (nextEventMs())));
    // Two gestures are open: the held listen chip and the dragged knob.
    dragKnob (parts().amountKnob, { 30.0f });
    ASSERT_EQ (log.count ("listen:B"), 1);
    ASSERT_EQ (log.count ("amount:B"), 1);

    // Runs on each watched end. The null check makes every call after the first do nothing, so the
    // window is deleted once, on the first end, which is the listen chip's.
    log.onEnd = [this] {
        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }
    };

    // The call goes through a raw pointer because `editor` is emptied during it.
    auto* raw = editor.get();
    EXPECT_FALSE (raw->endControlGestures()) << "the caller must stop: the window is gone";
    EXPECT_EQ (editor, nullptr);
    EXPECT_EQ (log.count ("listen:E"), 1) << log.summary();
    // The amount drag ended as the window was torn down, even though `endControlGestures` stopped
    // early.
    EXPECT_EQ (log.count ("amount:E"), 1) << "the knob ended its own drag as it went";
    EXPECT_TRUE (log.gesturesBalanced());
    EXPECT_FLOAT_EQ (plainValue (parameterOf (processor, "listen")), 0.0f) << "the held chip was let go";
}

TEST_F (EditorTest, APresetChosenWhileEditingEndsTheGestureFirst)
{
    const auto p = parts();
    // The temporary folder is the only user preset directory, so the user list holds just what
    // this test saves.
    talvor::presets::testing::TempFolder folder;
    auto& userPresets = p.header.getUserPresetMenu();
    userPresets.adapter.directories = { folder.path().string() };

    // A factory row chosen while AMOUNT is being dragged.
    {
        HostLog log (processor, { "amount", "range" });
        dragKnob (p.amountKnob, { 30.0f });
        // Handled as a menu result directly, without showing a menu.
        p.header.handlePresetsMenuResult (16); // "Duet Unlinked"
        ASSERT_GE (log.indexOf ("amount:E"), 0);
        ASSERT_GE (log.indexOf ("range:B"), 0);
        // The drag ends before the preset's first gesture on "range" begins.
        EXPECT_LT (log.indexOf ("amount:E"), log.indexOf ("range:B"));
        EXPECT_TRUE (log.gesturesBalanced()) << log.summary();
        EXPECT_FLOAT_EQ (plainValue (parameterOf (processor, "range")), 7.0f);
        EXPECT_EQ (p.header.getPresetsChip().getLabel(), "Duet Unlinked");
    }

    // A user preset saved, then loaded while a wheel burst and a typed edit are open.
    setPlain (parameterOf (processor, "range"), 11.0f);
    ASSERT_TRUE (userPresets.saveAs ("Lead", false).ok());
    EXPECT_EQ (p.header.getPresetsChip().getLabel(), "Lead");
    setPlain (parameterOf (processor, "range"), 3.0f);

    // The menu is built first; the user list then holds exactly the one saved preset, as asserted
    // next.
    const auto menu = p.header.makePresetsMenu();
    ASSERT_EQ (userPresets.entries.size(), 1u);
    {
        HostLog log (processor, { "range", "amount" });
        auto& slider = p.rangeKnob.getSlider();
        slider.mouseWheelMove (makeMouseEvent (slider, { 40, 40 }, {}, juce::Time (nextEventMs())), wheelDetails (0.0f, 0.1f, false));
        auto& box = p.amountKnob.getValueBox();
        box.beginEdit();
        box.getEditor().setText ("12", true);

        // The load id base with no offset, while one user entry is listed.
        p.header.handlePresetsMenuResult (talvor::presets::UserPresetMenu::loadIdBase);
        ASSERT_GE (log.indexOf ("range:E"), 0);
        EXPECT_EQ (log.count ("range:E"), 1);
        // Not the last event, so the preset's values came after the wheel burst ended.
        EXPECT_LT (log.indexOf ("range:E"), (int) log.events.size() - 1) << "ended before the preset's values came";
        // The typed "12" was dropped: the box is closed and nothing of it is written.
        EXPECT_FALSE (box.isEditing());
        EXPECT_FLOAT_EQ (plainValue (parameterOf (processor, "range")), 11.0f);
        EXPECT_TRUE (log.gesturesBalanced()) << log.summary();
        EXPECT_EQ (p.header.getPresetsChip().getLabel(), "Lead");
    }
}

//==============================================================================
TEST_F (EditorTest, KeyboardDispatchTable)
{
    // What is shown before the key arrives.
    enum class Open
    {
        nothing,
        drawer,
        card,
        cardAndDrawer,
        sheet
    };
    enum class Focus
    {
        none,
        textField
    };
    // The one observable change each case expects; `none` means the state set up for the case is
    // unchanged.
    enum class Effect
    {
        none,
        bypassOn,
        drawerShown,
        drawerHidden,
        cardHidden,
        sheetShown,
        sheetHidden,
        listenBand,
        learn
    };

    struct Case
    {
        const char* name;
        juce::KeyPress key;
        Open open;
        Focus focus;
        // The value `handleKey` must return.
        bool used;
        Effect effect;
    };

    using K = juce::KeyPress;
    const K escape (K::escapeKey);
    const K question ('/', juce::ModifierKeys::shiftModifier, '?');
    const Case cases[] = {
        { "b toggles bypass", K ('b'), Open::nothing, Focus::none, true, Effect::bypassOn },
        { "B typed with Shift is another key", K ('b', juce::ModifierKeys::shiftModifier, 'B'), Open::nothing, Focus::none, false, Effect::none },
        { "Ctrl+B is another key", K ('b', juce::ModifierKeys::ctrlModifier, 0), Open::nothing, Focus::none, false, Effect::none },
        { "b typed into a text field (a preset name, a value box)", K ('b', {}, 'b'), Open::nothing, Focus::textField, false, Effect::none },
        { "d typed into a text field", K ('d', {}, 'd'), Open::drawer, Focus::textField, false, Effect::none },
        { "Escape in a value box", escape, Open::drawer, Focus::textField, false, Effect::none },
        { "d shows the drawer", K ('d'), Open::nothing, Focus::none, true, Effect::drawerShown },
        { "d hides the drawer", K ('d'), Open::drawer, Focus::none, true, Effect::drawerHidden },
        { "1 latches Band", K ('1'), Open::nothing, Focus::none, true, Effect::listenBand },
        { "l runs LEARN", K ('l'), Open::nothing, Focus::none, true, Effect::learn },
        { "Escape closes the card first", escape, Open::cardAndDrawer, Focus::none, true, Effect::cardHidden },
        { "Escape then closes the drawer", escape, Open::drawer, Focus::none, true, Effect::drawerHidden },
        { "Escape with nothing open", escape, Open::nothing, Focus::none, true, Effect::none },
        { "? opens the sheet", question, Open::nothing, Focus::none, true, Effect::sheetShown },
        { "Escape closes only the sheet", escape, Open::sheet, Focus::none, true, Effect::sheetHidden },
        { "b with the sheet shown", K ('b'), Open::sheet, Focus::none, false, Effect::none },
        { "? with the sheet shown", question, Open::sheet, Focus::none, false, Effect::none },
        { "an unknown key", K ('x'), Open::nothing, Focus::none, false, Effect::none },
    };

    // (A focused preset dialog needs a display: the window tests check it.)
    juce::TextEditor field;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case rebuilds the window, telling the processor the old one is going first, so no
        // shown drawer, card or sheet carries over between cases.
        processor.editorBeingDeleted (editor.get());
        editor = std::make_unique<sorvane::ui::SorvaneAudioProcessorEditor> (processor);
        const auto p = parts();
        // The processor persists across cases, so bypass and listen are reset to off.
        setPlain (parameterOf (processor, "bypass"), 0.0f);
        setPlain (parameterOf (processor, "listen"), 0.0f);

        if (c.open == Open::drawer || c.open == Open::cardAndDrawer)
            editor->setDrawerVisible (true);
        if (c.open == Open::card || c.open == Open::cardAndDrawer)
            p.inspectCard.setVisible (true);
        if (c.open == Open::sheet)
            p.shortcuts.showSheet();

        // The field is never shown; passing it as the focus is enough to hand the key to the text
        // field.
        juce::Component* focused = c.focus == Focus::textField ? &field : nullptr;

        EXPECT_EQ (editor->handleKey (c.key, focused), c.used);

        auto* sheet = p.shortcuts.getSheet();
        const bool sheetShown = sheet != nullptr && sheet->isVisible();
        // Checked in every case: bypass is on only for the bypass case, and listen is 1 only for
        // the listen case.
        EXPECT_EQ (bypassOn(), c.effect == Effect::bypassOn);
        EXPECT_EQ (plainValue (parameterOf (processor, "listen")), c.effect == Effect::listenBand ? 1.0f : 0.0f);
        // LEARN on an empty history fails and says so on its chip.
        EXPECT_EQ (p.commands.getLearnChip().getLabel(), c.effect == Effect::learn ? "LEARN?" : "LEARN");

        switch (c.effect)
        {
            case Effect::drawerShown:
                EXPECT_TRUE (p.drawer.isVisible());
                EXPECT_TRUE (p.commands.getDrawerChip().lit);
                break;
            case Effect::drawerHidden:
                EXPECT_FALSE (p.drawer.isVisible());
                EXPECT_FALSE (p.commands.getDrawerChip().lit);
                break;
            case Effect::cardHidden:
                EXPECT_FALSE (p.inspectCard.isVisible());
                // Escape closes one layer at a time: the card goes, and the drawer stays.
                EXPECT_TRUE (p.drawer.isVisible());
                break;
            case Effect::sheetShown:
                EXPECT_TRUE (sheetShown);
                break;
            case Effect::sheetHidden:
                EXPECT_FALSE (sheetShown);
                EXPECT_FALSE (p.drawer.isVisible());
                break;
            case Effect::none:
                // Nothing changed: the drawer and sheet are as the case set them up.
                EXPECT_EQ (p.drawer.isVisible(), c.open == Open::drawer || c.open == Open::cardAndDrawer);
                EXPECT_EQ (sheetShown, c.open == Open::sheet);
                break;
            case Effect::bypassOn:
            case Effect::listenBand:
            case Effect::learn:
                break;
        }
    }
}

// Each listen key latches its mode, and the same key again returns listen to 0.
TEST_F (EditorTest, ListenKeysLatchAndTheSameKeyAgainReturnsToOff)
{
    HostLog log (processor, { "listen" });
    // Pairs each key with the listen value after it: '2' gives 2, '2' again gives 0, '3' gives 3,
    // '1' gives 1, and '1' again gives 0.
    const std::pair<int, float> presses[] = { { '2', 2.0f }, { '2', 0.0f }, { '3', 3.0f }, { '1', 1.0f }, { '1', 0.0f } };
    for (const auto& [key, expected] : presses)
    {
        EXPECT_TRUE (editor->handleKey (juce::KeyPress (key), nullptr));
        EXPECT_FLOAT_EQ (plainValue (parameterOf (processor, "listen")), expected) << (char) key;
    }
    EXPECT_TRUE (log.gesturesBalanced());
    // Five presses give five begins, including the presses that return to off.
    EXPECT_EQ (log.count ("listen:B"), 5) << "one gesture per key";
}

//==============================================================================
TEST_F (EditorTest, DrawerChipAndHidingEndsADrawerDrag)
{
    // Clicking the drawer chip shows the drawer in front; hiding it ends a drag on one of its
    // knobs.
    const auto p = parts();
    click (p.commands.getDrawerChip());
    EXPECT_TRUE (p.drawer.isVisible());
    EXPECT_TRUE (p.commands.getDrawerChip().lit);
    // Third from the top, because the tooltip window and the resizer are the last two children.
    EXPECT_EQ (editor->getChildComponent (editor->getNumChildComponents() - 3), &p.drawer)
        << "the drawer comes to the front, under the tooltip window and the resizer only";

    HostLog log (processor, { "thresholdOffset" });
    dragKnob (p.drawer.getOffsetKnob(), { 20.0f });
    ASSERT_EQ (log.count ("thresholdOffset:B"), 1);

    click (p.commands.getDrawerChip());
    EXPECT_FALSE (p.drawer.isVisible());
    EXPECT_FALSE (p.commands.getDrawerChip().lit);
    EXPECT_FALSE (p.commands.getDrawerChip().getToggleState());
    EXPECT_EQ (log.count ("thresholdOffset:E"), 1);
}

// Without a window on screen, `frameUpdate` reports false at any time value.
TEST_F (EditorTest, FramesWaitForAWindowOnScreen)
{
    // Off screen (no display here) nothing is polled, whatever the time.
    EXPECT_FALSE (editor->frameUpdate (1.0));
    EXPECT_FALSE (editor->frameUpdate (2.0));
    EXPECT_FALSE (editor->isRendererPolicyApplied()) << "no native window yet";
}

TEST_F (EditorTest, PaintsBackgroundBandsAndTheMakersMark)
{
    // Painted over magenta, so any pixel left magenta marks an area the window did not paint; the
    // count below must be zero.
    const auto image = paintOver (*editor, juce::Colours::magenta);
    // Pixels are sampled inside the header band, on its line, inside the control band and on its
    // line.
    EXPECT_EQ (image.getPixelAt (300, 5), juce::Colour (0xFF0D1116)) << "header band";
    EXPECT_EQ (image.getPixelAt (300, 43), quarzel::glass::lineSoft) << "header line";
    EXPECT_EQ (image.getPixelAt (5, 600), juce::Colour (0xFF0D1116)) << "control band";
    EXPECT_EQ (image.getPixelAt (5, 536), quarzel::glass::lineSoft) << "control band line";
    EXPECT_EQ (countPixels (image, image.getBounds(), [] (juce::Colour c) { return c == juce::Colours::magenta; }), 0);

    // The mark: light pixels inside the logo box and none right of it.
    const auto lightHued = [] (juce::Colour c) { return isLightHued (c, sorvane::theme::light); };
    // Light pixels fill the logo box at 14, 10 (more than 20 of them), and the 20-wide box just to
    // its right has none.
    EXPECT_GT (countPixels (image, { 14, 10, 24, 24 }, lightHued), 20);
    EXPECT_EQ (countPixels (image, { 40, 10, 20, 24 }, lightHued), 0);

    // The title reads in the header, the maker line at the bottom.
    EXPECT_GT (meanBrightness (image, { 64, 12, 80, 20 }), meanBrightness (image, { 200, 12, 80, 20 }));
    EXPECT_GT (meanBrightness (image, { 1040, 665, 46, 12 }), meanBrightness (image, { 900, 665, 46, 12 }));
}
