// The plug-in's window opened and closed by a host, in a real (virtual) X
// display, while the host's audio thread automates every parameter: the way a
// user opens and closes the window during playback. Runs under Xvfb with a
// window manager (tests/support/with-display.sh).

#include "HostSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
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
        {
            AutomatingHostThread audio (*plugin, seed);
            for (int cycle = 0; cycle < 100; ++cycle)
            {
                std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
                ASSERT_NE (editor, nullptr) << b.format;
                {
                    juce::DocumentWindow window ("Sorvane", juce::Colours::black, 0, true);
                    window.setContentNonOwned (editor.get(), true);
                    window.setVisible (true);
                    xErrors.install();
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (cycle % 10 == 0 ? 40 : 5);
                    // JUCE's host-side XEmbedComponent answers the plug-in
                    // window's ConfigureNotify with an asynchronous call on
                    // itself: let those run before the host window goes.
                    window.setVisible (false);
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (15);
                    drainAsyncCalls();
                    window.clearContentComponent();
                }
                editor.reset();
                xErrors.install();
                ++opened;
            }
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            EXPECT_GT (audio.blocks(), 100) << b.format;
            EXPECT_TRUE (audio.allFinite()) << b.format;
        }
        EXPECT_EQ (opened, 100) << b.format;
        std::printf ("%s: %d X errors about windows already gone\n", b.format, HostXErrorHandler::errors());
        plugin->releaseResources();
    }
}
