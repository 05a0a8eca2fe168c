// The plug-in's window opened and closed by a host, in a real (virtual) X
// display, while the host's audio thread automates every parameter: the way a
// user opens and closes the window during playback. Runs under Xvfb with a
// window manager (tests/support/with-display.sh).

#include "HostSupport.h"
#include "ui/EditorLayout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <malloc.h>
#include <map>
#include <mutex>
#include <thread>

using namespace sorvane;

namespace
{
/** Two copies of JUCE share this process's Xlib (the test host's and the
    plug-in's), and each installs and restores Xlib's process-wide error
    handler as its windows come and go; Xlib's default handler ends the
    process on the first stale-window error of a window just destroyed. A
    host owns that handler (GTK hosts trap such errors), so this one does:
    it counts them and carries on. Reinstalled after every window. */
class HostXErrorHandler
{
public:
    HostXErrorHandler()
    {
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
            setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler"));
        install();
    }

    void install() const
    {
        if (setHandler != nullptr)
            setHandler (&countError);
    }

    static int errors() noexcept { return errorCount.load(); }

private:
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    static int countError (void*, void*)
    {
        errorCount.fetch_add (1);
        return 0;
    }

    SetHandler setHandler = nullptr;
    static inline std::atomic<int> errorCount { 0 };
};

/** Runs every asynchronous call already queued on the message thread: a
    marker posted now runs after all of them (the queue is first in, first out). */
void drainAsyncCalls()
{
    for (int round = 0; round < 2; ++round)
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([done] { done->store (true); });
        for (int i = 0; i < 200 && ! done->load(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}

/** What the host hears of change gestures: begins and ends per parameter
    (from any thread). */
class GestureCounter final : public juce::AudioProcessorListener
{
public:
    explicit GestureCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { note (index, +1); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { note (index, -1); }

    int begins() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return totalBegins;
    }

    /** Parameters whose begins and ends do not pair up, by name. */
    juce::String unbalanced() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        juce::StringArray names;
        for (const auto& [index, open] : openByIndex)
            if (open != 0)
                names.add (processor.getParameters()[index]->getName (64) + " (" + juce::String (open) + ")");
        return names.joinIntoString (", ");
    }

private:
    void note (int index, int delta)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        openByIndex[index] += delta;
        totalBegins += delta > 0 ? 1 : 0;
    }

    juce::AudioProcessor& processor;
    mutable std::mutex mutex;
    std::map<int, int> openByIndex;
    int totalBegins = 0;
};

/** Bytes the C heap holds in use. */
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

/** A real pointer on the display (XTest, through xdotool): a press on the
    plug-in's window reaches it the way a user's does. */
bool pointer (const juce::String& actions)
{
    return std::system (("xdotool " + actions + " > /dev/null 2>&1").toRawUTF8()) == 0;
}

/** The host's audio thread: every parameter moved in every 32-sample block. */
class AutomatingHostThread
{
public:
    AutomatingHostThread (juce::AudioPluginInstance& p, uint64_t seed) : plugin (p), noise (seed)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AutomatingHostThread()
    {
        stop.store (true);
        thread.join();
    }

    int blocks() const noexcept { return blockCount.load(); }
    bool allFinite() const noexcept { return finite.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 32);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            for (auto* parameter : plugin.getParameters())
                parameter->setValue (0.5f + 0.5f * noise.next());
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 32; ++n)
                    buffer.setSample (c, n, 0.1f * noise.next());
            plugin.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 32; ++n)
                    if (! std::isfinite (buffer.getSample (c, n)))
                        finite.store (false);
            blockCount.fetch_add (1);
        }
    }

    juce::AudioPluginInstance& plugin;
    test::Noise noise;
    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::atomic<int> blockCount { 0 };
    std::thread thread;
};
} // namespace

TEST (PluginEditors, OpenAndCloseAHundredTimesWhileEveryParameterIsAutomated)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "needs an X display: run through tests/support/with-display.sh";

    host::WatchPluginAssertions pluginAssertions;
    constexpr uint64_t seed = 0x5eed0101;
    std::printf ("seed 0x%llx\n", (unsigned long long) seed);

    for (const auto& b : host::binaries())
    {
        host::ToleratePluginMessageThread tolerance;
        auto plugin = host::load (b, 48000.0, 32);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 32);
        int opened = 0;
        HostXErrorHandler xErrors;
        GestureCounter gestures (*plugin);
        size_t heapAfterWarmUp = 0;
        {
            AutomatingHostThread audio (*plugin, seed);
            for (int cycle = 0; cycle < 100; ++cycle)
            {
                if (cycle == 10)
                    heapAfterWarmUp = heapInUse();

                std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
                ASSERT_NE (editor, nullptr) << b.format;
                bool buttonHeld = false;
                {
                    juce::DocumentWindow window ("Sorvane", juce::Colours::black, 0, true);
                    window.setContentNonOwned (editor.get(), true);
                    window.setVisible (true);
                    xErrors.install();
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (cycle % 10 == 0 ? 150 : 5);

                    // Every tenth time the user is dragging AMOUNT when the
                    // window closes: the button is still down, the drag's
                    // gesture must end with the window.
                    if (cycle % 10 == 0)
                    {
                        const auto layout = ui::EditorLayout::compute (editor->getWidth(), editor->getHeight());
                        const auto knob = layout.amount.withTrimmedTop (ui::EditorLayout::scaled (15.0f, layout.scale));
                        const auto at = editor->getScreenPosition() + knob.getCentre().withY (knob.getY() + knob.getHeight() / 3);
                        buttonHeld = pointer ("mousemove " + juce::String (at.x) + " " + juce::String (at.y) + " mousedown 1");
                        juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
                        pointer ("mousemove " + juce::String (at.x) + " " + juce::String (at.y - 30));
                        juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
                    }
                    // JUCE's host-side XEmbedComponent answers the plug-in
                    // window's ConfigureNotify with an asynchronous call on
                    // itself: let those run before the host window goes.
                    window.setVisible (false);
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (15);
                    drainAsyncCalls();
                    window.clearContentComponent();
                }
                // Off the screen the host's embedding no longer answers a
                // resize with another one, so what it has queued runs out
                // now, while the editor that it calls is still alive.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
                drainAsyncCalls();
                editor.reset();
                if (buttonHeld)
                    pointer ("mouseup 1");
                xErrors.install();
                ++opened;
            }
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            EXPECT_GT (audio.blocks(), 100) << b.format;
            EXPECT_TRUE (audio.allFinite()) << b.format;
        }
        EXPECT_EQ (opened, 100) << b.format;

        // No gesture left open, and the drags did reach the plug-in. (JUCE
        // 7.0.5's LV2 host hears gestures only for control ports, and a JUCE
        // LV2 plug-in's parameters are not ports: only the VST3 shows them.)
        EXPECT_EQ (gestures.unbalanced(), "") << b.format;
        if (juce::String (b.format) == "VST3")
        {
            EXPECT_GT (gestures.begins(), 0) << "no press reached the plug-in's window (is xdotool installed?)";
        }

        // Ninety windows later the heap holds what it held after ten: a window
        // that left anything behind (an editor is megabytes) would show here.
        const auto grown = (double) heapInUse() - (double) heapAfterWarmUp;
        std::printf ("%s: heap grew by %.0f KiB over 90 windows\n", b.format, grown / 1024.0);
        EXPECT_LT (grown, 2.0 * 1024.0 * 1024.0) << b.format;
        std::printf ("%s: %d X errors about windows already gone\n", b.format, HostXErrorHandler::errors());
        plugin->releaseResources();
    }
}

TEST (PluginEditors, OpenAtTheDesignSizeAndResizeWithinTheLimits)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "needs an X display: run through tests/support/with-display.sh";

    host::WatchPluginAssertions pluginAssertions;
    using Size = std::pair<int, int>;

    // What the host asks for, and what the window settles at.
    const std::pair<Size, Size> requests[] = {
        { { 880, 540 }, { 880, 540 } },       // the smallest
        { { 1485, 918 }, { 1485, 918 } },     // the scale's cap
        { { 1760, 1088 }, { 1760, 1088 } },   // the largest
        { { 1237, 777 }, { 1237, 777 } },     // anything in between
        { { 600, 400 }, { 880, 540 } },       // too small: held at the minimum
        { { 2400, 1500 }, { 1760, 1088 } },   // too large: held at the maximum
        { { 1100, 680 }, { 1100, 680 } },
    };

    for (const auto& b : host::binaries())
    {
        host::ToleratePluginMessageThread tolerance;
        auto plugin = host::load (b, 48000.0, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        HostXErrorHandler xErrors;
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr) << b.format;

            // A window the window manager leaves alone (it would hold an
            // ordinary one at the screen's size).
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
            xErrors.install();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
            EXPECT_EQ (editor->getWidth(), 1100) << b.format << ": the plug-in's own window at its design size";
            EXPECT_EQ (editor->getHeight(), 680) << b.format;

            // JUCE's VST3 host asks the plug-in's view for its size limits; its
            // LV2 host does not, and its windows take whatever they are given.
            const bool limitsAsked = juce::String (b.format) == "VST3";
            for (const auto& [request, settled] : requests)
            {
                editor->setSize (request.first, request.second);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
                const auto expected = limitsAsked ? settled : request;
                EXPECT_EQ (editor->getWidth(), expected.first) << b.format << " asked " << request.first << " x " << request.second;
                EXPECT_EQ (editor->getHeight(), expected.second) << b.format << " asked " << request.first << " x " << request.second;
            }

            editor->setVisible (false);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (15);
            drainAsyncCalls();
            editor->removeFromDesktop();
        }
        xErrors.install();
        plugin->releaseResources();
    }
}
