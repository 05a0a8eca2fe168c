#include "ui/SorvaneAudioProcessorEditor.h"

#include "UiTestSupport.h"
#include "presets/FactoryPresets.h"
#include "talvor/presets/TempFolder.h"
#include "toolkit/Palette.h"
#include "toolkit/ui/SharedSettings.h"
#include "talvor/Logo.h"
#include "ui/Theme.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace sorvane::test;

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** What a host sees of several parameters, through the processor's listener
    (as the plug-in wrappers see it), in one sequence: "amount:B", "range:V",
    "amount:E" ... */
class HostLog : public juce::AudioProcessorListener
{
public:
    HostLog (sorvane::plugin::SorvaneAudioProcessor& p, std::initializer_list<const char*> ids) : processor (p)
    {
        for (const auto* id : ids)
            watched.push_back ({ parameterOf (processor, id).getParameterIndex(), id });
        processor.addListener (this);
    }

    ~HostLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { note (index, ":V"); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { note (index, ":B"); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (note (index, ":E") && onEnd != nullptr)
            onEnd();
    }

    /** Position of the first event equal to `event`, or -1. */
    int indexOf (const std::string& event) const
    {
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i] == event)
                return (int) i;
        return -1;
    }

    int count (const std::string& event) const { return (int) std::count (events.begin(), events.end(), event); }

    /** Begins and ends of every watched parameter pair up (values may come
        outside gestures: a slot switch or a state restore sends them so). */
    bool gesturesBalanced() const
    {
        for (const auto& w : watched)
        {
            int depth = 0;
            for (const auto& e : events)
            {
                if (e == w.id + ":B" && ++depth > 1)
                    return false;
                if (e == w.id + ":E" && --depth < 0)
                    return false;
            }
            if (depth != 0)
                return false;
        }
        return true;
    }

    std::string summary() const
    {
        std::string all;
        for (const auto& e : events)
            all += (all.empty() ? "" : " ") + e;
        return all;
    }

    std::vector<std::string> events;
    std::function<void()> onEnd;

private:
    struct Watched
    {
        int index;
        std::string id;
    };

    bool note (int index, const char* kind)
    {
        for (const auto& w : watched)
        {
            if (w.index == index)
            {
                events.push_back (w.id + kind);
                return true;
            }
        }
        return false;
    }

    sorvane::plugin::SorvaneAudioProcessor& processor;
    std::vector<Watched> watched;
};

class EditorTest : public ::testing::Test
{
public:
    EditorTest() { editor = std::make_unique<sorvane::ui::SorvaneAudioProcessorEditor> (processor); }

    ~EditorTest() override
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
    }

    void dragKnob (sorvane::ui::ExactKnob& knob, std::initializer_list<float> ys)
    {
        auto& slider = knob.getSlider();
        const float x = (float) slider.getWidth() * 0.5f;
        slider.mouseDown (makeMouseEvent (slider, { x, 40.0f }, leftButton(), juce::Time (nextEventMs())));
        for (auto y : ys)
            slider.mouseDrag (makeMouseEvent (slider, { x, y }, leftButton(), juce::Time (nextEventMs())));
    }

    void releaseKnob (sorvane::ui::ExactKnob& knob, float y)
    {
        auto& slider = knob.getSlider();
        slider.mouseUp (makeMouseEvent (slider, { (float) slider.getWidth() * 0.5f, y }, {}, juce::Time (nextEventMs())));
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        deliverPendingMessages();
    }

    bool bypassOn() { return parameterOf (processor, "bypass").getValue() > 0.5f; }

    juce::int64 nextEventMs() { return eventMs += 20; }

    // Public: the table cases drive the window through the fixture.
    sorvane::plugin::SorvaneAudioProcessor processor;
    std::unique_ptr<sorvane::ui::SorvaneAudioProcessorEditor> editor;
    juce::int64 eventMs = 1000000;
};

//==============================================================================
TEST_F (EditorTest, BuiltAtTheDesignSizeWithItsChildrenInZOrder)
{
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
    ASSERT_TRUE (editor->getTooltipHost().areTooltipsShown()) << "tooltips are on in a fresh settings file";
    std::vector<juce::Component*> expected {
        &editor->getAnalyser(), &editor->getStrip(),
        &editor->getAmountKnob(), &editor->getRangeKnob(), &editor->getSpeedKnob(), &editor->getOutputKnob(),
        &editor->getStyleSwitch(), &editor->getListenChips(),
        &editor->getLearnChip(), &editor->getDrawerChip(), &editor->getBypassChip(), &editor->getOptionsChip(),
        &editor->getPresetsChip(), &editor->getSlotAChip(), &editor->getSlotBChip(), &editor->getSlotCopyChip(),
        &editor->getUpdateNotice(), &editor->getDrawer(), &editor->getInspectCard(),
    };
    ASSERT_EQ (editor->getNumChildComponents(), (int) expected.size() + 2);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (editor->getChildComponent ((int) i), expected[i]) << "child " << i;

    // Always on top of those: the tooltip window and the corner resizer.
    auto* tooltipWindow = editor->getTooltipHost().getTooltipWindow();
    auto* top1 = editor->getChildComponent ((int) expected.size());
    auto* top2 = editor->getChildComponent ((int) expected.size() + 1);
    EXPECT_TRUE (top1 == tooltipWindow || top2 == tooltipWindow);
    EXPECT_TRUE (dynamic_cast<juce::ResizableCornerComponent*> (top1) != nullptr
                 || dynamic_cast<juce::ResizableCornerComponent*> (top2) != nullptr);

    for (size_t i = 0; i < 16; ++i)
        EXPECT_TRUE (expected[i]->isVisible()) << "child " << i;
    EXPECT_FALSE (editor->getDrawer().isVisible());
    EXPECT_FALSE (editor->getInspectCard().isVisible());
    EXPECT_FALSE (editor->getUpdateNotice().isVisible()) << "no update is known";
    EXPECT_EQ (editor->getShortcutSheet(), nullptr) << "made on first use";

    EXPECT_EQ (editor->getAnalyser().getTitle(), "Ess analyzer");
    EXPECT_EQ (editor->getAnalyser().getDescription(), "Input and output spectra; removed energy shaded; band pane and ride line");
    EXPECT_EQ (editor->getStrip().getTitle(), "Ess strip");
    EXPECT_EQ (editor->getStrip().getDescription(), "Timeline of detected esses; height is commanded depth, brightness is confidence");
    EXPECT_TRUE (editor->getAnalyser().isOpaque());
    EXPECT_TRUE (editor->getStrip().isOpaque());
    EXPECT_TRUE (editor->getAnalyser().getWantsKeyboardFocus());

    EXPECT_EQ (editor->getPresetsChip().getLabel(), "Default");
    EXPECT_EQ (editor->getSlotCopyChip().getLabel(), utf8 ("A→B"));
    EXPECT_TRUE (editor->getSlotAChip().lit);
    EXPECT_FALSE (editor->getSlotBChip().lit);
    EXPECT_FALSE (editor->getBypassChip().lit);
}

TEST_F (EditorTest, EveryTooltipOfTheWindow)
{
    auto& drawer = editor->getDrawer();
    const std::pair<juce::SettableTooltipClient*, const char*> cases[] = {
        { &editor->getStrip(), "ESS STRIP — every detected ess; height is commanded depth, brightness is confidence. Click one to inspect its command and available linked spectrum model" },
        { &editor->getStyleSwitch(), "STYLE — Smooth tilt, Split band or Surgical per-ess reduction; in Live mode Surgical runs as Split" },
        { &editor->getListenChips(), "LISTEN — Band solos the pane, Voice everything outside it, Removed plays the delta. Click latches, hold is momentary" },
        { &editor->getLearnChip(), "LEARN — analyses the last seconds of audio; places the band, calibrates the ride, suggests Amount" },
        { &editor->getDrawerChip(), "DRAWER — threshold mode, latency, stereo, trims, sensitivity" },
        { &editor->getBypassChip(), "BYPASS — gain-matched, click-free; honest to ±0.1 dB" },
        { &editor->getOptionsChip(), "OPTIONS — tooltips and the keyboard-shortcut guide" },
        { &editor->getPresetsChip(), "PRESETS — 24 factory starting points, named for the source they were tuned on, plus your own saved presets; save, rename and delete yours from this menu. Your settings also live in the DAW session" },
        { &editor->getSlotAChip(), "Snapshot A" },
        { &editor->getSlotBChip(), "Snapshot B" },
        { &editor->getSlotCopyChip(), "Copies the live settings onto the other slot" },
        { &editor->getAmountKnob().getSlider(), "AMOUNT — the target: how deep esses are reshaped toward the voice; 0–150%. Shift = fine, double-click resets" },
        { &editor->getRangeKnob().getSlider(), "RANGE — the hard depth cap; 0–24 dB. Nothing ever exceeds it. Shift = fine, double-click resets" },
        { &editor->getSpeedKnob().getSlider(), "SPEED — trims the auto attack and release together; ±50%. Shift = fine, double-click resets" },
        { &editor->getOutputKnob().getSlider(), "OUTPUT — output trim; ±12 dB. Shift = fine, double-click resets" },
        { &drawer.getThresholdSelector(), "THRESHOLD — Relative rides the program level (the product); Absolute is fixed dBFS" },
        { &drawer.getLatencySelector(), "LATENCY — Precise adds 4 ms lookahead; Live is zero-latency for tracking" },
        { &drawer.getDetectSelector(), "DETECT — Stereo listens to the mid; Mid processes mid only; Sides processes sides only" },
        { &drawer.getOffsetKnob().getSlider(), "OFFSET — biases the ride; ±12 dB. Double-click resets" },
        { &drawer.getAbsThresholdKnob().getSlider(), "ABS THR — the fixed threshold used in Absolute mode; −98 to −38 dBFS of in-band level" },
        { &drawer.getLinkKnob().getSlider(), "LINK — 100% links channel depth; lower lets each side follow its own esses" },
        { &drawer.getAttackKnob().getSlider(), "ATTACK — trims the engage speed; ±50%" },
        { &drawer.getReleaseKnob().getSlider(), "RELEASE — trims the release speed; ±50%" },
        { &drawer.getSenseKnob().getSlider(), "SENSE — the detector's operating point; higher hears more, lower demands stronger evidence" },
    };

    for (const auto& [client, text] : cases)
        EXPECT_EQ (client->getTooltip(), utf8 (text)) << text;

    // The knobs' value boxes show their slider's tooltip (the stored ABS THR knob adds its note).
    EXPECT_EQ (editor->getAmountKnob().getValueBox().getTooltip(), editor->getAmountKnob().getSlider().getTooltip());
    EXPECT_TRUE (drawer.getAbsThresholdKnob().getValueBox().getTooltip().startsWith (drawer.getAbsThresholdKnob().getSlider().getTooltip()));

    // The command chips describe themselves to accessibility as their tooltip says.
    EXPECT_EQ (editor->getBypassChip().getDescription(), editor->getBypassChip().getTooltip());
    EXPECT_EQ (editor->getSlotCopyChip().getDescription(), editor->getSlotCopyChip().getTooltip());
}

TEST_F (EditorTest, ResizingLaysOutAndScalesTheKnobs)
{
    for (const auto& [w, h] : { std::pair { 880, 540 }, { 1485, 918 }, { 1237, 777 }, { 1100, 680 } })
    {
        editor->setSize (w, h);
        const auto layout = sorvane::ui::EditorLayout::compute (w, h);
        EXPECT_EQ (editor->getAnalyser().getBounds(), layout.analyser) << w;
        EXPECT_EQ (editor->getStrip().getBounds(), layout.strip) << w;
        EXPECT_EQ (editor->getListenChips().getBounds(), layout.listen) << w;
        EXPECT_EQ (editor->getSlotCopyChip().getBounds(), layout.slotCopy) << w;
        EXPECT_EQ (editor->getOptionsChip().getBounds(), layout.options) << w;
        EXPECT_EQ (editor->getDrawer().getBounds(), layout.drawer) << w;
        EXPECT_EQ (editor->getInspectCard().getBounds(), layout.card) << w;
        for (auto* knob : { &editor->getAmountKnob(), &editor->getRangeKnob(), &editor->getSpeedKnob(), &editor->getOutputKnob() })
            EXPECT_FLOAT_EQ (knob->getLayoutScale(), layout.scale) << w;
    }
}

//==============================================================================
// Gesture bookkeeping: every begin the host sees has its end, and the end
// comes before anything changes parameters wholesale.

TEST_F (EditorTest, ClickingASlotMidDragEndsTheDragBeforeTheSwitch)
{
    // Slot B differs from A in "range".
    click (editor->getSlotBChip());
    setPlain (parameterOf (processor, "range"), 12.0f);
    click (editor->getSlotAChip());
    ASSERT_FLOAT_EQ (plainValue (parameterOf (processor, "range")), 6.0f);

    HostLog log (processor, { "amount", "range" });
    dragKnob (editor->getAmountKnob(), { 30.0f, 10.0f });
    ASSERT_EQ (log.count ("amount:B"), 1);
    ASSERT_EQ (log.count ("amount:E"), 0);
    const float dragged = plainValue (parameterOf (processor, "amount"));

    click (editor->getSlotBChip());
    EXPECT_FALSE (processor.isLiveSlotA());
    EXPECT_FLOAT_EQ (plainValue (parameterOf (processor, "range")), 12.0f);
    ASSERT_GE (log.indexOf ("amount:E"), 0) << "the drag's gesture ended";
    ASSERT_GE (log.indexOf ("range:V"), 0);
    EXPECT_LT (log.indexOf ("amount:E"), log.indexOf ("range:V")) << "before the switch";

    // The rest of that press does nothing; the chips show the live slot.
    const auto events = log.events.size();
    dragKnob (editor->getAmountKnob(), {});
    log.events.resize (events);
    EXPECT_TRUE (editor->getSlotBChip().lit);
    EXPECT_FALSE (editor->getSlotAChip().lit);
    EXPECT_TRUE (editor->getSlotBChip().getToggleState());
    EXPECT_TRUE (log.gesturesBalanced());
    juce::ignoreUnused (dragged);
}

TEST_F (EditorTest, EveryKindOfOpenGestureEndsBeforeASlotSwitch)
{
    struct Case
    {
        const char* name;
        const char* parameter;
        std::function<void (EditorTest&)> open;
    };

    const Case cases[] = {
        { "wheel burst on a knob", "range", [] (EditorTest& t)
          {
              auto& slider = t.editor->getRangeKnob().getSlider();
              for (int i = 0; i < 3; ++i)
                  slider.mouseWheelMove (makeMouseEvent (slider, { 40, 40 }, {}, juce::Time (t.nextEventMs())),
                                         wheelDetails (0.0f, 0.1f, false));
          } },
        { "wheel burst on a value box", "output", [] (EditorTest& t)
          {
              auto& box = t.editor->getOutputKnob().getValueBox();
              box.mouseWheelMove (makeMouseEvent (box, { 10, 10 }, {}, juce::Time (t.nextEventMs())),
                                  wheelDetails (0.0f, -0.1f, false));
          } },
        { "drag in the drawer", "sensitivity", [] (EditorTest& t)
          {
              t.editor->setDrawerVisible (true);
              t.dragKnob (t.editor->getDrawer().getSenseKnob(), { 20.0f, 5.0f });
          } },
        { "listen chip held", "listen", [] (EditorTest& t)
          {
              auto& button = t.editor->getListenChips().getButton (1);
              button.mouseDown (makeMouseEvent (button, { 10, 10 }, leftButton(), juce::Time (t.nextEventMs())));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.abSwitchTo (true);
        setPlain (parameterOf (processor, "listen"), 0.0f);
        HostLog log (processor, { c.parameter });

        c.open (*this);
        ASSERT_EQ (log.count (std::string (c.parameter) + ":B"), 1);
        ASSERT_EQ (log.count (std::string (c.parameter) + ":E"), 0);

        click (editor->getSlotBChip());
        EXPECT_EQ (log.count (std::string (c.parameter) + ":E"), 1);
        EXPECT_TRUE (log.gesturesBalanced());
        editor->setDrawerVisible (false);
    }

    // A held listen chip is let go with the value from before the press.
    EXPECT_FLOAT_EQ (plainValue (parameterOf (processor, "listen")), 0.0f);
}

TEST_F (EditorTest, AnOpenTypedValueIsDroppedNotWrittenBeforeASwitch)
{
    HostLog log (processor, { "amount" });
    auto& box = editor->getAmountKnob().getValueBox();
    box.beginEdit();
    box.getEditor().setText ("40", true);

    click (editor->getSlotBChip());
    EXPECT_FALSE (box.isEditing());
    EXPECT_TRUE (log.events.empty()) << "nothing typed reached the host";
    EXPECT_FLOAT_EQ (plainValue (parameterOf (processor, "amount")), 100.0f);

    // A typed value that is committed is one complete gesture.
    box.beginEdit();
    box.getEditor().setText ("40", true);
    EXPECT_TRUE (box.commitEdit());
    EXPECT_EQ (log.events, (std::vector<std::string> { "amount:B", "amount:V", "amount:E" }));
}

TEST_F (EditorTest, LearnEndsADragFirst)
{
    HostLog log (processor, { "amount" });
    dragKnob (editor->getAmountKnob(), { 30.0f });
    ASSERT_EQ (log.count ("amount:E"), 0);

    click (editor->getLearnChip());
    EXPECT_EQ (log.count ("amount:E"), 1);
    EXPECT_TRUE (log.gesturesBalanced());
    EXPECT_FALSE (editor->getAmountKnob().getSlider().isPressed());
    EXPECT_EQ (editor->getLearnChip().getLabel(), "LEARN?") << "nothing recorded yet: LEARN fails and says so";
    EXPECT_EQ (log.count ("amount:B"), 1) << "a failed LEARN writes nothing";
}

TEST_F (EditorTest, LearnPlacesTheBandFromRecordedEsses)
{
    // Four seconds of a voice with esses through the processor, then LEARN.
    processor.setPlayConfigDetails (2, 2, 48000.0, 480);
    processor.prepareToPlay (48000.0, 480);
    juce::Random random (0x1ea7);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    double phase = 0.0;
    sorvane::test::Biquad essBand = sorvane::test::Biquad::bandPass (48000.0, 7000.0, 2.0);
    for (int block = 0; block < 400; ++block)
    {
        for (int i = 0; i < 480; ++i)
        {
            const double t = (block * 480 + i) / 48000.0;
            const bool ess = std::fmod (t, 0.5) > 0.35;
            phase += 160.0 / 48000.0;
            const float voice = 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * phase);
            const float noise = (float) essBand.process (random.nextFloat() * 2.0f - 1.0f);
            const float x = ess ? 0.05f * voice + 0.8f * noise : voice;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor.processBlock (buffer, midi);
    }

    HostLog log (processor, { "bandLo", "bandHi", "amount" });
    EXPECT_TRUE (editor->handleKey (juce::KeyPress ('l'), nullptr));
    EXPECT_EQ (editor->getLearnChip().getLabel(), "LEARN");
    EXPECT_EQ (log.summary(), "bandLo:B bandLo:V bandLo:E bandHi:B bandHi:V bandHi:E amount:B amount:V amount:E")
        << "three complete gestures";
    const float low = plainValue (parameterOf (processor, "bandLo"));
    const float high = plainValue (parameterOf (processor, "bandHi"));
    EXPECT_LT (low, 7000.0f);
    EXPECT_GT (high, 7000.0f);
    processor.releaseResources();
}

TEST_F (EditorTest, EndControlGesturesReportsAWindowDeletedByAHostCallback)
{
    // A listen chip held and a knob dragged; the host closes the window as
    // soon as it hears the listen gesture end (the first one ended).
    HostLog log (processor, { "listen", "amount" });
    auto& button = editor->getListenChips().getButton (0);
    button.mouseDown (makeMouseEvent (button, { 10, 10 }, leftButton(), juce::Time (nextEventMs())));
    dragKnob (editor->getAmountKnob(), { 30.0f });
    ASSERT_EQ (log.count ("listen:B"), 1);
    ASSERT_EQ (log.count ("amount:B"), 1);

    log.onEnd = [this]
    {
        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }
    };

    auto* raw = editor.get();
    EXPECT_FALSE (raw->endControlGestures()) << "the caller must stop: the window is gone";
    EXPECT_EQ (editor, nullptr);
    EXPECT_EQ (log.count ("listen:E"), 1) << log.summary();
    EXPECT_EQ (log.count ("amount:E"), 1) << "the knob ended its own drag as it went";
    EXPECT_TRUE (log.gesturesBalanced());
    EXPECT_FLOAT_EQ (plainValue (parameterOf (processor, "listen")), 0.0f) << "the held chip was let go";
}

TEST_F (EditorTest, APresetChosenWhileEditingEndsTheGestureFirst)
{
    talvor::presets::testing::TempFolder folder;
    auto& userPresets = editor->getUserPresetMenu();
    userPresets.adapter.directories = { folder.path().string() };

    // A factory row chosen while AMOUNT is being dragged.
    {
        HostLog log (processor, { "amount", "range" });
        dragKnob (editor->getAmountKnob(), { 30.0f });
        editor->handlePresetsMenuResult (16);  // "Duet Unlinked"
        ASSERT_GE (log.indexOf ("amount:E"), 0);
        ASSERT_GE (log.indexOf ("range:B"), 0);
        EXPECT_LT (log.indexOf ("amount:E"), log.indexOf ("range:B"));
        EXPECT_TRUE (log.gesturesBalanced()) << log.summary();
        EXPECT_FLOAT_EQ (plainValue (parameterOf (processor, "range")), 7.0f);
        EXPECT_EQ (editor->getPresetsChip().getLabel(), "Duet Unlinked");
    }

    // A user preset saved, then loaded while a wheel burst and a typed edit are open.
    setPlain (parameterOf (processor, "range"), 11.0f);
    ASSERT_TRUE (userPresets.saveAs ("Lead", false).ok());
    EXPECT_EQ (editor->getPresetsChip().getLabel(), "Lead");
    setPlain (parameterOf (processor, "range"), 3.0f);

    const auto menu = editor->makePresetsMenu();
    ASSERT_EQ (userPresets.entries.size(), 1u);
    {
        HostLog log (processor, { "range", "amount" });
        auto& slider = editor->getRangeKnob().getSlider();
        slider.mouseWheelMove (makeMouseEvent (slider, { 40, 40 }, {}, juce::Time (nextEventMs())), wheelDetails (0.0f, 0.1f, false));
        auto& box = editor->getAmountKnob().getValueBox();
        box.beginEdit();
        box.getEditor().setText ("12", true);

        editor->handlePresetsMenuResult (talvor::presets::UserPresetMenu::loadIdBase);
        ASSERT_GE (log.indexOf ("range:E"), 0);
        EXPECT_EQ (log.count ("range:E"), 1);
        EXPECT_LT (log.indexOf ("range:E"), (int) log.events.size() - 1) << "ended before the preset's values came";
        EXPECT_FALSE (box.isEditing());
        EXPECT_FLOAT_EQ (plainValue (parameterOf (processor, "range")), 11.0f);
        EXPECT_TRUE (log.gesturesBalanced()) << log.summary();
        EXPECT_EQ (editor->getPresetsChip().getLabel(), "Lead");
    }
}

TEST_F (EditorTest, PresetsMenuHasBothSections)
{
    talvor::presets::testing::TempFolder folder;
    editor->getUserPresetMenu().adapter.directories = { folder.path().string() };
    const auto menu = editor->makePresetsMenu();

    juce::StringArray texts;
    juce::Array<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        texts.add (it.getItem().text);
        ids.add (it.getItem().itemID);
    }

    EXPECT_EQ (texts[0], "Female Vocal");
    EXPECT_EQ (texts[1], "Close Pop Lead");
    EXPECT_EQ (ids[1], 1);
    EXPECT_TRUE (texts.contains ("Tracking Monitor"));
    EXPECT_TRUE (texts.contains ("No saved presets yet"));
    EXPECT_TRUE (texts.contains ("Save preset..."));
    EXPECT_TRUE (texts.contains ("Show preset folder"));
}

//==============================================================================
TEST_F (EditorTest, BypassChipIsOneCompleteGestureAndFollowsAutomation)
{
    HostLog log (processor, { "bypass" });

    click (editor->getBypassChip());
    EXPECT_TRUE (bypassOn());
    EXPECT_TRUE (editor->getBypassChip().lit);
    EXPECT_TRUE (editor->getBypassChip().getToggleState());
    EXPECT_EQ (log.events, (std::vector<std::string> { "bypass:B", "bypass:V", "bypass:E" }));

    click (editor->getBypassChip());
    EXPECT_FALSE (bypassOn());
    EXPECT_FALSE (editor->getBypassChip().lit);
    EXPECT_EQ (log.events.size(), 6u);

    // Host automation from its own thread: the chip follows on the message thread.
    std::thread host ([this] { parameterOf (processor, "bypass").setValueNotifyingHost (1.0f); });
    host.join();
    deliverPendingMessages();
    EXPECT_TRUE (editor->getBypassChip().lit);
    EXPECT_TRUE (editor->getBypassChip().getToggleState());

    parameterOf (processor, "bypass").setValueNotifyingHost (0.0f);
    deliverPendingMessages();
    EXPECT_FALSE (editor->getBypassChip().lit);
}

TEST_F (EditorTest, SlotCopyChipCopiesWithoutSwitching)
{
    setPlain (parameterOf (processor, "amount"), 70.0f);
    click (editor->getSlotCopyChip());
    EXPECT_TRUE (processor.isLiveSlotA());
    const auto other = processor.copyOtherSlot();
    ASSERT_TRUE (other.isValid());
    EXPECT_TRUE (editor->getSlotAChip().lit);

    // Pressing the live slot's chip changes nothing and keeps it lit.
    click (editor->getSlotAChip());
    EXPECT_TRUE (processor.isLiveSlotA());
    EXPECT_TRUE (editor->getSlotAChip().lit);
    EXPECT_TRUE (editor->getSlotAChip().getToggleState());
    EXPECT_FALSE (editor->getSlotBChip().lit);
}

TEST_F (EditorTest, PresetsChipFollowsTheRecordedPresetAfterARestore)
{
    const auto stateWith = [] (const std::function<void (sorvane::plugin::SorvaneAudioProcessor&)>& prepare)
    {
        sorvane::plugin::SorvaneAudioProcessor source;
        prepare (source);
        juce::MemoryBlock block;
        source.getStateInformation (block);
        return block;
    };

    const auto duet = stateWith ([] (sorvane::plugin::SorvaneAudioProcessor& p) { sorvane::presets::applyFactoryPreset (p, 15); });
    const auto user = stateWith ([] (sorvane::plugin::SorvaneAudioProcessor& p) { p.shownPreset().set (3, "My Vocal"); });
    const auto none = stateWith ([] (sorvane::plugin::SorvaneAudioProcessor&) {});

    const std::pair<const juce::MemoryBlock*, const char*> cases[] = {
        { &duet, "Duet Unlinked" },
        { &user, "My Vocal" },        // a user preset wins over a factory row
        { &none, "Default" },
    };

    for (const auto& [state, caption] : cases)
    {
        const int before = editor->getSeenRestoreCount();
        processor.setStateInformation (state->getData(), (int) state->getSize());
        EXPECT_NE (editor->getPresetsChip().getLabel(), juce::String (caption)) << "not before the poll";
        editor->timerCallback();
        EXPECT_EQ (editor->getPresetsChip().getLabel(), juce::String (caption));
        EXPECT_EQ (editor->getSeenRestoreCount(), before + 1);
    }

    // The poll compares only the restore count: a record changed without a
    // restore shows at the next restore, not before.
    processor.shownPreset().set (0, {});
    editor->timerCallback();
    EXPECT_EQ (editor->getPresetsChip().getLabel(), "Default");

    // A new window shows the recorded preset from the start.
    processor.setStateInformation (duet.getData(), (int) duet.getSize());
    sorvane::ui::SorvaneAudioProcessorEditor second (processor);
    EXPECT_EQ (second.getPresetsChip().getLabel(), "Duet Unlinked");
    processor.editorBeingDeleted (&second);
}

TEST_F (EditorTest, OptionsMenuItems)
{
    auto menu = editor->makeOptionsMenu();

    struct Item
    {
        juce::String text;
        bool header, ticked, enabled;
    };
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.text, item.isSectionHeader, item.isTicked, item.isEnabled });
    }

    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].text, "OPTIONS");
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[1].text, "Show tooltips");
    EXPECT_EQ (items[1].ticked, editor->getTooltipHost().areTooltipsShown());
    EXPECT_EQ (items[2].text, "Check for updates");
    EXPECT_EQ (items[3].text, utf8 ("Keyboard shortcuts…"));
    EXPECT_FALSE (items[3].ticked);
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_TRUE (items[i].enabled) << i;

    // The last item opens the shortcut sheet over the whole window.
    juce::PopupMenu::MenuItemIterator it (menu);
    for (int i = 0; i < 4; ++i)
        it.next();
    ASSERT_NE (it.getItem().action, nullptr);
    it.getItem().action();
    ASSERT_NE (editor->getShortcutSheet(), nullptr);
    EXPECT_TRUE (editor->getShortcutSheet()->isVisible());
    EXPECT_EQ (editor->getShortcutSheet()->getBounds(), editor->getLocalBounds());
}

//==============================================================================
TEST_F (EditorTest, ShortcutRowsInOrder)
{
    const auto& rows = editor->getShortcuts().getRows();
    const std::tuple<const char*, const char*, bool> expected[] = {
        { "CONTROLS", "Drag", false },
        { "CONTROLS", "SHIFT + drag", false },
        { "CONTROLS", "Wheel", false },
        { "CONTROLS", "SHIFT + wheel", false },
        { "CONTROLS", "Double-click", false },
        { "CONTROLS", "CTRL + click", false },
        { "CONTROLS", "ARROWS", false },
        { "SORVANE", "Drag band", false },
        { "SORVANE", "Drag edge", false },
        { "SORVANE", "Click band", false },
        { "SORVANE", "Band Left / Right", false },
        { "SORVANE", "Band Enter / Escape", false },
        { "SORVANE", "SHIFT + drag band", false },
        { "SORVANE", "Wheel over band", false },
        { "SORVANE", "Double-click band", false },
        { "SORVANE", "Click an ess", false },
        { "SORVANE", "1", true },
        { "SORVANE", "2", true },
        { "SORVANE", "3", true },
        { "SORVANE", "D", true },
        { "SORVANE", "L", true },
        { "SORVANE", "B", true },
        { "SORVANE", "ESC", true },
        { "SORVANE", "?", false },
    };

    ASSERT_EQ (rows.size(), std::size (expected));
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& [section, keyText, keyed] = expected[i];
        EXPECT_EQ (rows[i].section, section) << i;
        EXPECT_EQ (rows[i].keyText, keyText) << i;
        EXPECT_EQ (rows[i].action != nullptr, keyed) << i;
        EXPECT_EQ (rows[i].keys.size(), keyed ? 1 : 0) << i;
    }

    EXPECT_EQ (rows[16].description, "Listen Band (the same key again returns to off)");
    EXPECT_EQ (rows[17].description, "Listen Voice (the same key again returns to off)");
    EXPECT_EQ (rows[18].description, "Listen Removed (the same key again returns to off)");
    EXPECT_EQ (rows[22].description, "Close the inspect card, the drawer or this sheet");
    EXPECT_EQ (rows[23].description, "Open this shortcut sheet");
    EXPECT_EQ (rows[1].description, "Fine adjust, 10x finer");
    EXPECT_EQ (rows[5].description, "Reset to default");

    // Pro Tools swaps fine and reset; there is no Command key to name here.
    EXPECT_EQ (sorvane::ui::SorvaneAudioProcessorEditor::fineDragKeyText (false), "SHIFT + drag");
    EXPECT_EQ (sorvane::ui::SorvaneAudioProcessorEditor::resetClickKeyText (false), "CTRL + click");
    EXPECT_EQ (sorvane::ui::SorvaneAudioProcessorEditor::fineDragKeyText (true), "CTRL + drag");
    EXPECT_EQ (sorvane::ui::SorvaneAudioProcessorEditor::resetClickKeyText (true), "ALT + click");
    for (const auto& row : rows)
        EXPECT_FALSE (row.keyText.contains ("CMD")) << row.keyText;
}

TEST_F (EditorTest, KeyboardDispatchTable)
{
    enum class Open { nothing, drawer, card, cardAndDrawer, sheet };
    enum class Focus { none, textField };
    enum class Effect { none, bypassOn, drawerShown, drawerHidden, cardHidden, sheetShown, sheetHidden, listenBand, learn };

    struct Case
    {
        const char* name;
        juce::KeyPress key;
        Open open;
        Focus focus;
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
        processor.editorBeingDeleted (editor.get());
        editor = std::make_unique<sorvane::ui::SorvaneAudioProcessorEditor> (processor);
        setPlain (parameterOf (processor, "bypass"), 0.0f);
        setPlain (parameterOf (processor, "listen"), 0.0f);

        if (c.open == Open::drawer || c.open == Open::cardAndDrawer)
            editor->setDrawerVisible (true);
        if (c.open == Open::card || c.open == Open::cardAndDrawer)
            editor->getInspectCard().setVisible (true);
        if (c.open == Open::sheet)
            editor->showShortcutSheet();

        juce::Component* focused = c.focus == Focus::textField ? &field : nullptr;

        EXPECT_EQ (editor->handleKey (c.key, focused), c.used);

        auto* sheet = editor->getShortcutSheet();
        const bool sheetShown = sheet != nullptr && sheet->isVisible();
        EXPECT_EQ (bypassOn(), c.effect == Effect::bypassOn);
        EXPECT_EQ (plainValue (parameterOf (processor, "listen")), c.effect == Effect::listenBand ? 1.0f : 0.0f);
        // LEARN on an empty history fails and says so on its chip.
        EXPECT_EQ (editor->getLearnChip().getLabel(), c.effect == Effect::learn ? "LEARN?" : "LEARN");

        switch (c.effect)
        {
            case Effect::drawerShown:  EXPECT_TRUE (editor->getDrawer().isVisible()); EXPECT_TRUE (editor->getDrawerChip().lit); break;
            case Effect::drawerHidden: EXPECT_FALSE (editor->getDrawer().isVisible()); EXPECT_FALSE (editor->getDrawerChip().lit); break;
            case Effect::cardHidden:   EXPECT_FALSE (editor->getInspectCard().isVisible()); EXPECT_TRUE (editor->getDrawer().isVisible()); break;
            case Effect::sheetShown:   EXPECT_TRUE (sheetShown); break;
            case Effect::sheetHidden:  EXPECT_FALSE (sheetShown); EXPECT_FALSE (editor->getDrawer().isVisible()); break;
            case Effect::none:
                EXPECT_EQ (editor->getDrawer().isVisible(), c.open == Open::drawer || c.open == Open::cardAndDrawer);
                EXPECT_EQ (sheetShown, c.open == Open::sheet);
                break;
            case Effect::bypassOn:
            case Effect::listenBand:
            case Effect::learn:
                break;
        }
    }
}

TEST_F (EditorTest, ListenKeysLatchAndTheSameKeyAgainReturnsToOff)
{
    HostLog log (processor, { "listen" });
    const std::pair<int, float> presses[] = { { '2', 2.0f }, { '2', 0.0f }, { '3', 3.0f }, { '1', 1.0f }, { '1', 0.0f } };
    for (const auto& [key, expected] : presses)
    {
        EXPECT_TRUE (editor->handleKey (juce::KeyPress (key), nullptr));
        EXPECT_FLOAT_EQ (plainValue (parameterOf (processor, "listen")), expected) << (char) key;
    }
    EXPECT_TRUE (log.gesturesBalanced());
    EXPECT_EQ (log.count ("listen:B"), 5) << "one gesture per key";
}

//==============================================================================
TEST_F (EditorTest, DrawerChipAndHidingEndsADrawerDrag)
{
    click (editor->getDrawerChip());
    EXPECT_TRUE (editor->getDrawer().isVisible());
    EXPECT_TRUE (editor->getDrawerChip().lit);
    EXPECT_EQ (editor->getChildComponent (editor->getNumChildComponents() - 3), &editor->getDrawer())
        << "the drawer comes to the front, under the tooltip window and the resizer only";

    HostLog log (processor, { "thresholdOffset" });
    dragKnob (editor->getDrawer().getOffsetKnob(), { 20.0f });
    ASSERT_EQ (log.count ("thresholdOffset:B"), 1);

    click (editor->getDrawerChip());
    EXPECT_FALSE (editor->getDrawer().isVisible());
    EXPECT_FALSE (editor->getDrawerChip().lit);
    EXPECT_FALSE (editor->getDrawerChip().getToggleState());
    EXPECT_EQ (log.count ("thresholdOffset:E"), 1);
}

TEST_F (EditorTest, FramesWaitForAWindowOnScreen)
{
    // Off screen (no display here) nothing is polled, whatever the time.
    EXPECT_FALSE (editor->frameUpdate (1.0));
    EXPECT_FALSE (editor->frameUpdate (2.0));
    EXPECT_FALSE (editor->isRendererPolicyApplied()) << "no native window yet";
}

TEST_F (EditorTest, PaintsBackgroundBandsAndTheMakersMark)
{
    const auto image = paintOver (*editor, juce::Colours::magenta);
    EXPECT_EQ (image.getPixelAt (300, 5), juce::Colour (0xFF0D1116)) << "header band";
    EXPECT_EQ (image.getPixelAt (300, 43), quarzel::glass::lineSoft) << "header line";
    EXPECT_EQ (image.getPixelAt (5, 600), juce::Colour (0xFF0D1116)) << "control band";
    EXPECT_EQ (image.getPixelAt (5, 536), quarzel::glass::lineSoft) << "control band line";
    EXPECT_EQ (countPixels (image, image.getBounds(), [] (juce::Colour c) { return c == juce::Colours::magenta; }), 0);

    // The mark: light pixels inside the logo box and none right of it.
    const auto lightHued = [] (juce::Colour c) { return isLightHued (c, sorvane::theme::light); };
    EXPECT_GT (countPixels (image, { 14, 10, 24, 24 }, lightHued), 20);
    EXPECT_EQ (countPixels (image, { 40, 10, 20, 24 }, lightHued), 0);

    // The title reads in the header, the maker line at the bottom.
    EXPECT_GT (meanBrightness (image, { 64, 12, 80, 20 }), meanBrightness (image, { 200, 12, 80, 20 }));
    EXPECT_GT (meanBrightness (image, { 1040, 665, 46, 12 }), meanBrightness (image, { 900, 665, 46, 12 }));
}

TEST (UpdateNoticeInTheHeader, SitsBetweenPresetsAndTheSlotChipsWhileAnUpdateIsKnown)
{
    // A newer version already known from an earlier answer, kept in the shared settings.
    juce::SharedResourcePointer<quarzel::ui::detail::SharedSettingsFile> settings;
    auto* user = settings->getUserSettings();
    ASSERT_NE (user, nullptr);
    user->setValue ("updates.Srvn.latest", "99.0.0");

    sorvane::plugin::SorvaneAudioProcessor processor;
    {
        sorvane::ui::SorvaneAudioProcessorEditor editor (processor);
        editor.timerCallback();
        auto& notice = editor.getUpdateNotice();
        EXPECT_TRUE (notice.isVisible());
        EXPECT_EQ (notice.getChipText(), "UPDATE 99.0.0");

        for (const auto& [w, h] : { std::pair { 880, 540 }, { 1100, 680 }, { 1760, 1088 } })
        {
            editor.setSize (w, h);
            const auto layout = sorvane::ui::EditorLayout::compute (w, h);
            const auto gap = sorvane::ui::EditorLayout::scaled (8.0f, layout.scale);
            EXPECT_EQ (notice.getRight(), layout.slotA.getX() - gap) << w;
            EXPECT_GE (notice.getX(), layout.presets.getRight() + gap) << w;
            EXPECT_EQ (notice.getWidth(), notice.getPreferredWidth()) << w << ": room enough for the whole chip";
            EXPECT_GE (notice.getY(), 0);
            EXPECT_LE (notice.getBottom(), layout.headerBottom) << w;
        }
        processor.editorBeingDeleted (&editor);
    }

    user->removeValue ("updates.Srvn.latest");
    settings->saveIfNeeded();
}

TEST (Logo, DecodedOnceAndShared)
{
    sorvane::plugin::SorvaneAudioProcessor processor;
    for (int i = 0; i < 3; ++i)
    {
        sorvane::ui::SorvaneAudioProcessorEditor editor (processor);
        juce::Image image (juce::Image::ARGB, 1100, 680, true);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        processor.editorBeingDeleted (&editor);
    }

    EXPECT_EQ (talvor::detail::logoDecodeCount(), 1);
    const auto logo = talvor::logo();
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 96);
    EXPECT_EQ (logo.getHeight(), 96);
    EXPECT_TRUE (logo.getPixelData() == talvor::logo().getPixelData()) << "the same pixels every time";
    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0) << "transparent around the mark";
}
} // namespace
