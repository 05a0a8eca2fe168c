// The plug-in's window opened and closed by a host, in a real (virtual) X
// display, while the host's audio thread automates every parameter: the way a
// user opens and closes the window during playback. Runs under Xvfb with a
// window manager (tests/support/with-display.sh).

#include "HostSupport.h"
#include "support/Waiting.h"
#include "ui/EditorLayout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <malloc.h>
#include <map>
#include <mutex>
#include <optional>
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

/** Runs every asynchronous call already queued on the message thread. */
void drainAsyncCalls()
{
    ASSERT_TRUE (test::runQueuedMessages()) << "the message thread never reached what was queued";
}

/** The X server's own answers about windows, through a connection of this
    test's (each question is a round trip, so the answer is the server's
    present state, whatever either JUCE has yet to hear of). */
class DisplayQuery
{
public:
    using Window = unsigned long;

    DisplayQuery()
        : x11 (dlopen ("libX11.so.6", RTLD_LAZY))
    {
        if (x11 != nullptr)
        {
            openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
            closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
            defaultRoot = reinterpret_cast<DefaultRoot> (dlsym (x11, "XDefaultRootWindow"));
            translate = reinterpret_cast<Translate> (dlsym (x11, "XTranslateCoordinates"));
            geometry = reinterpret_cast<Geometry> (dlsym (x11, "XGetGeometry"));
            listProperties = reinterpret_cast<ListProperties> (dlsym (x11, "XListProperties"));
            queryTree = reinterpret_cast<QueryTree> (dlsym (x11, "XQueryTree"));
            release = reinterpret_cast<Free> (dlsym (x11, "XFree"));
        }

        if (openDisplay != nullptr && closeDisplay != nullptr && defaultRoot != nullptr && translate != nullptr
            && geometry != nullptr && listProperties != nullptr && queryTree != nullptr && release != nullptr)
            display = openDisplay (nullptr);

        if (display != nullptr)
            root = defaultRoot (display);
    }

    ~DisplayQuery()
    {
        if (display != nullptr)
            closeDisplay (display);

        if (x11 != nullptr)
            dlclose (x11);
    }

    bool isOpen() const noexcept { return display != nullptr; }

    /** The plug-in's own window inside `host`'s, or 0: the first JUCE window
        (it has properties; the host's embedding windows have none) below
        the host's that is not one of the host's own. */
    Window pluginWindowIn (const juce::Component& host) const
    {
        auto* peer = host.getPeer();
        if (peer == nullptr)
            return 0;

        std::vector<Window> below { (Window) peer->getNativeHandle() };

        for (size_t next = 0; next < below.size(); ++next)
        {
            Window windowRoot = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;

            if (! queryTree (display, below[next], &windowRoot, &parent, &children, &count))
                continue;

            below.insert (below.end(), children, children + count);

            if (children != nullptr)
                release (children);
        }

        for (size_t i = 1; i < below.size(); ++i)
            if (isPluginWindow (below[i]))
                return below[i];

        return 0;
    }

    /** The plug-in's own window under a point of the screen, or 0: the
        deepest window under the point lies inside `host`'s window and is
        the plug-in's, so a press there reaches the plug-in. */
    Window pluginWindowAt (const juce::Component& host, juce::Point<int> at) const
    {
        const auto deepest = deepestInside (host, at);
        return deepest != 0 && isPluginWindow (deepest) ? deepest : 0;
    }

    /** `host`'s window shows at a point of the screen (it, or a window
        inside it, is what a press there reaches). */
    bool showsAt (const juce::Component& host, juce::Point<int> at) const
    {
        return deepestInside (host, at) != 0;
    }

    /** Where a window is on the screen; empty when it is gone. */
    juce::Rectangle<int> screenBounds (Window w) const
    {
        Window windowRoot = 0, child = 0;
        int x = 0, y = 0, screenX = 0, screenY = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;

        if (! geometry (display, w, &windowRoot, &x, &y, &width, &height, &border, &depth)
            || ! translate (display, w, root, 0, 0, &screenX, &screenY, &child))
            return {};

        return { screenX, screenY, (int) width, (int) height };
    }

private:
    // The deepest window under a point, when it is `host`'s or inside it; else 0.
    Window deepestInside (const juce::Component& host, juce::Point<int> at) const
    {
        auto* peer = host.getPeer();
        if (peer == nullptr)
            return 0;

        const auto hostWindow = (Window) peer->getNativeHandle();
        bool insideHost = false;
        Window deepest = root;

        for (;;)
        {
            int x = 0, y = 0;
            Window child = 0;
            if (! translate (display, root, deepest, at.x, at.y, &x, &y, &child) || child == 0)
                break;

            deepest = child;
            insideHost = insideHost || child == hostWindow;
        }

        return insideHost ? deepest : 0;
    }

    bool isPluginWindow (Window w) const
    {
        int count = 0;
        if (auto* atoms = listProperties (display, w, &count))
            release (atoms);

        if (count == 0)
            return false;

        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if ((Window) juce::ComponentPeer::getPeer (i)->getNativeHandle() == w)
                return false;

        return true;
    }

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using DefaultRoot = Window (*) (void*);
    using Translate = int (*) (void*, Window, Window, int, int, int*, int*, Window*);
    using Geometry = int (*) (void*, Window, Window*, int*, int*, unsigned int*, unsigned int*, unsigned int*, unsigned int*);
    using ListProperties = unsigned long* (*) (void*, Window, int*);
    using QueryTree = int (*) (void*, Window, Window*, Window*, Window**, unsigned int*);
    using Free = int (*) (void*);

    void* x11 = nullptr;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    DefaultRoot defaultRoot = nullptr;
    Translate translate = nullptr;
    Geometry geometry = nullptr;
    ListProperties listProperties = nullptr;
    QueryTree queryTree = nullptr;
    Free release = nullptr;
    void* display = nullptr;
    Window root = 0;
};

/** Where a press lands on AMOUNT's knob, for the plug-in's window at `area`
    of the screen. */
juce::Point<int> amountKnobIn (juce::Rectangle<int> area)
{
    const auto layout = ui::EditorLayout::compute (area.getWidth(), area.getHeight());
    const auto knob = layout.amount.withTrimmedTop (ui::EditorLayout::scaled (15.0f, layout.scale));
    return area.getPosition() + knob.getCentre().withY (knob.getY() + knob.getHeight() / 3);
}

/** Where a press lands on AMOUNT's knob in the plug-in's window, once that
    window shows under the host's editor at the editor's place and size, and
    the point lies inside it. */
std::optional<juce::Point<int>> amountKnobOnScreen (const DisplayQuery& display, const juce::Component& host,
                                                    const juce::Component& editor)
{
    if (display.pluginWindowAt (host, editor.getScreenBounds().getCentre()) == 0)
        return {};

    // The window is on the screen, so the window manager has placed and
    // sized it, and the display has sent the host word of that: the host
    // takes it in, and the plug-in's window must then follow the editor.
    drainAsyncCalls();

    const auto plugin = display.pluginWindowAt (host, editor.getScreenBounds().getCentre());
    if (plugin == 0)
        return {};

    const auto shown = display.screenBounds (plugin);
    if (shown != editor.getScreenBounds())
        return {};

    const auto at = amountKnobIn (shown);
    if (display.pluginWindowAt (host, at) != plugin)
        return {};

    return at;
}

/** The plug-in's window inside the editor's has `size`. */
bool pluginWindowHasSize (const DisplayQuery& display, const juce::Component& editor, std::pair<int, int> size)
{
    const auto plugin = display.pluginWindowIn (editor);
    const auto shown = plugin != 0 ? display.screenBounds (plugin) : juce::Rectangle<int>();
    return plugin != 0 && shown.getWidth() == size.first && shown.getHeight() == size.second;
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

    /** Waits until `count` blocks have run; false only when the safety bound
        passed first. */
    bool waitForBlocks (int count) const
    {
        return test::waitFor ([&] { return blocks() >= count; });
    }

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
    DisplayQuery display;
    ASSERT_TRUE (display.isOpen()) << "no connection of its own to the X display";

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

        // JUCE 7.0.5's LV2 host hears gestures only for control ports, and a
        // JUCE LV2 plug-in's parameters are not ports: only the VST3 shows
        // the drag's gesture. Its LV2 host's embedding, besides, at times
        // leaves the plug-in's window inside a window of 1 x 1, where no
        // press reaches it: the LV2 drag is made once the host's window
        // shows, but nothing rests on it.
        const bool gesturesHeard = juce::String (b.format) == "VST3";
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
                    const auto blocksAtOpening = audio.blocks();
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

                    // In the first window the user is dragging AMOUNT when it
                    // closes: the button is still down, the drag's gesture
                    // must end with the window. The press goes out once the
                    // plug-in's window shows, settled, under the knob, and
                    // the window closes once the drag's gesture has begun.
                    // (Only once: the plug-in's JUCE then keeps the button
                    // down, as the release reached no window of its, so a
                    // press in a later window would begin no drag.)
                    if (cycle == 0)
                    {
                        std::optional<juce::Point<int>> knob;

                        if (gesturesHeard)
                        {
                            ASSERT_TRUE (test::runMessagesUntil ([&] {
                                knob = amountKnobOnScreen (display, window, *editor);
                                return knob.has_value();
                            })) << b.format
                                << ": the plug-in's window never showed under AMOUNT";
                        }
                        else
                        {
                            knob = amountKnobIn (editor->getScreenBounds());
                            ASSERT_TRUE (test::runMessagesUntil ([&] { return display.showsAt (window, *knob); }))
                                << b.format << ": the host's window never showed";
                        }

                        const auto at = *knob;
                        const auto beginsBefore = gestures.begins();
                        buttonHeld = pointer ("mousemove " + juce::String (at.x) + " " + juce::String (at.y) + " mousedown 1");
                        ASSERT_TRUE (buttonHeld) << "xdotool did not press (is it installed?)";
                        ASSERT_TRUE (pointer ("mousemove " + juce::String (at.x) + " " + juce::String (at.y - 30)));

                        if (gesturesHeard)
                            ASSERT_TRUE (test::runMessagesUntil ([&] { return gestures.begins() > beginsBefore; }))
                                << b.format << ": the press on AMOUNT never began a gesture in the plug-in";
                        else
                            drainAsyncCalls();
                    }

                    ASSERT_TRUE (audio.waitForBlocks (blocksAtOpening + 2))
                        << b.format << ": the host's audio thread ran no whole block while window " << cycle << " was open";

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
            drainAsyncCalls();
            EXPECT_TRUE (audio.allFinite()) << b.format;
        }
        EXPECT_EQ (opened, 100) << b.format;

        // No gesture left open: the drag's ended with its window.
        EXPECT_EQ (gestures.unbalanced(), "") << b.format;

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
    DisplayQuery display;
    ASSERT_TRUE (display.isOpen()) << "no connection of its own to the X display";

    // What the host asks for, and what the window settles at.
    const std::pair<Size, Size> requests[] = {
        { { 880, 540 }, { 880, 540 } },     // the smallest
        { { 1485, 918 }, { 1485, 918 } },   // the scale's cap
        { { 1760, 1088 }, { 1760, 1088 } }, // the largest
        { { 1237, 777 }, { 1237, 777 } },   // anything in between
        { { 600, 400 }, { 880, 540 } },     // too small: held at the minimum
        { { 2400, 1500 }, { 1760, 1088 } }, // too large: held at the maximum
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

            // Each size has settled once the plug-in's own window has taken
            // it on the screen (every row changes the size, so that is the
            // plug-in answering this request) and what that queued on the
            // host's message thread has run.
            const auto settlesAt = [&] (Size size) {
                const auto reached = test::runMessagesUntil ([&] { return pluginWindowHasSize (display, *editor, size); });
                drainAsyncCalls();
                return reached;
            };

            const auto shown = settlesAt ({ 1100, 680 });
            EXPECT_EQ (editor->getWidth(), 1100) << b.format << ": the plug-in's own window at its design size";
            EXPECT_EQ (editor->getHeight(), 680) << b.format;
            ASSERT_TRUE (shown) << b.format << ": the plug-in's window never showed at 1100 x 680";

            // JUCE's VST3 host asks the plug-in's view for its size limits; its
            // LV2 host does not, and its windows take whatever they are given.
            const bool limitsAsked = juce::String (b.format) == "VST3";
            for (const auto& [request, settled] : requests)
            {
                editor->setSize (request.first, request.second);
                const auto expected = limitsAsked ? settled : request;
                const auto reached = settlesAt (expected);
                EXPECT_EQ (editor->getWidth(), expected.first) << b.format << " asked " << request.first << " x " << request.second;
                EXPECT_EQ (editor->getHeight(), expected.second) << b.format << " asked " << request.first << " x " << request.second;
                ASSERT_TRUE (reached) << b.format << " asked " << request.first << " x " << request.second
                                      << ": the plug-in's window never reached " << expected.first << " x " << expected.second;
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
