// The plug-in window on a real (virtual) display: what needs a native window
// (the renderer choice, the display's frame callback, keyboard focus in a
// preset dialog). Runs through tests/support/with-display.sh.

#include "ui/SorvaneAudioProcessorEditor.h"

#include "UiTestSupport.h"
#include "support/Waiting.h"
#include "toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace sorvane::test;

namespace
{
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            if (std::getenv ("SORVANE_REQUIRE_DISPLAY") != nullptr)
                FAIL() << "no X display although one was promised";
            GTEST_SKIP() << "the window needs an X display with a window manager (tests/support/with-display.sh)";
        }
        editor = std::make_unique<sorvane::ui::SorvaneAudioProcessorEditor> (processor);
    }

    void TearDown() override
    {
        if (editor == nullptr)
            return;
        if (editor->isOnDesktop())
            editor->removeFromDesktop();
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    void show()
    {
        // A window the window manager leaves at its size.
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        ASSERT_TRUE (runQueuedMessages());
    }

    sorvane::plugin::SorvaneAudioProcessor processor;
    std::unique_ptr<sorvane::ui::SorvaneAudioProcessorEditor> editor;
};
} // namespace

TEST_F (WindowTest, RendererPolicyIsAppliedOnceTheWindowHasAPeer)
{
    quarzel::test::ScopedEnvironment native ("QUARZEL_ENABLE_NATIVE_RENDERER", nullptr);
    EXPECT_FALSE (editor->isRendererPolicyApplied());

    show();
    ASSERT_TRUE (editor->isRendererPolicyApplied());
    EXPECT_TRUE (editor->getRendererPolicy().hadPeer);
    EXPECT_FALSE (editor->getRendererPolicy().nativeWanted);
    EXPECT_EQ (editor->getRendererPolicy().engineName, "Software Renderer");

    // Never again: a later show does not read the environment afresh.
    quarzel::test::ScopedEnvironment nowNative ("QUARZEL_ENABLE_NATIVE_RENDERER", "1");
    editor->setVisible (false);
    editor->setVisible (true);
    EXPECT_FALSE (editor->getRendererPolicy().nativeWanted);
}

TEST_F (WindowTest, TheDisplaysFrameCallbackDrivesThrottledUpdates)
{
    int frames = 0;
    double now = 100.0;
    editor->setFrameClock ([&] { ++frames; return now; });
    show();
    EXPECT_TRUE (runMessagesUntil ([&] { return frames > 3; })) << "the vertical-blank callback runs while the window shows";

    // Direct calls: the first frame runs, one 5 ms later does not, one 20 ms later does.
    now = 200.0;
    EXPECT_TRUE (editor->frameUpdate (200.0));
    EXPECT_FALSE (editor->frameUpdate (200.005));
    EXPECT_TRUE (editor->frameUpdate (200.02));

    editor->setVisible (false);
    EXPECT_FALSE (editor->frameUpdate (300.0)) << "nothing is polled while the window is hidden";
}

TEST_F (WindowTest, AFocusedPresetDialogKeepsItsKeys)
{
    show();
    auto& bypass = parameterOf (processor, "bypass");
    setPlain (bypass, 0.0f);

    editor->getParts().header.getUserPresetMenu().promptSave();
    ASSERT_TRUE (runQueuedMessages());
    auto& dialogs = editor->getParts().header.getUserPresetMenu().openDialogs;
    ASSERT_FALSE (dialogs.empty());
    auto* dialog = dialogs.back().getComponent();
    ASSERT_NE (dialog, nullptr);
    auto* name = dialog->getTextEditor ("name");
    ASSERT_NE (name, nullptr);

    // The dialog's window takes the keyboard once the display shows it; until
    // then asking for the focus does nothing, so it is asked again.
    ASSERT_TRUE (runMessagesUntil ([&] {
        if (juce::Component::getCurrentlyFocusedComponent() != name)
            name->grabKeyboardFocus();
        return juce::Component::getCurrentlyFocusedComponent() == name;
    })) << "the name field never had the keyboard";

    // Typing a preset name: the keys stay in the dialog, bypass stays off.
    for (auto* focused : { static_cast<juce::Component*> (name), static_cast<juce::Component*> (dialog) })
    {
        EXPECT_FALSE (editor->handleKey (juce::KeyPress ('b', {}, 'b'), focused));
        EXPECT_FALSE (editor->handleKey (juce::KeyPress ('d', {}, 'd'), focused));
    }
    // And through the window's own key handler, which asks JUCE who has the focus.
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), name);
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('b', {}, 'b')));
    EXPECT_FLOAT_EQ (bypass.getValue(), 0.0f);
    EXPECT_FALSE (editor->getParts().drawer.isVisible());

    dialog->exitModalState (0);
    ASSERT_TRUE (runQueuedMessages());

    // With the dialog gone the same key is a shortcut again.
    EXPECT_TRUE (editor->handleKey (juce::KeyPress ('b'), nullptr));
    EXPECT_FLOAT_EQ (bypass.getValue(), 1.0f);
}

TEST_F (WindowTest, ClosingTheWindowUnderAnOpenMenuOrDialogLeavesNothingBehind)
{
    TearDown();
    // Menus and preset dialogs are windows of their own, over the plug-in's.
    const auto othersOpen = [this] {
        int n = 0;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i); window != editor.get() && window->isVisible())
                ++n;
        return n;
    };

    const char* const cases[] = { "OPTIONS menu", "PRESETS menu", "save dialog" };
    for (int which = 0; which < 3; ++which)
    {
        SCOPED_TRACE (cases[which]);
        SetUp(); // a fresh window each time
        show();
        if (which == 0)
            editor->getParts().commands.showOptionsMenu();
        else if (which == 1)
            editor->getParts().header.showPresetsMenu();
        else
            editor->getParts().header.getUserPresetMenu().promptSave();

        ASSERT_TRUE (runMessagesUntil ([&] { return othersOpen() > 0; })) << "it opened";

        // The host closes the window: what is drawn in its look must let go
        // of that look (a look-and-feel deleted while in use is a JUCE
        // assertion, which fails this test) and close.
        TearDown();
        EXPECT_TRUE (runMessagesUntil ([&] { return othersOpen() == 0; })) << "nothing of the window is left on the screen";
    }
}
