// Editors come and go on the message thread while a host automates every
// parameter on the audio thread: nothing may crash, and no callback may reach
// a processor listener after removeListener has returned.

#include "ProcessorRig.h"
#include "support/Signals.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace sorvane;

namespace
{
/** Counts callbacks that arrive after it was removed. */
class WatchedListener final : public juce::AudioProcessorListener
{
public:
    explicit WatchedListener (std::atomic<int>& lateCallsIn) : lateCalls (lateCallsIn) {}

    void markRemoved() noexcept { removed.store (true); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { check(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { check(); }

private:
    void check() noexcept
    {
        if (removed.load())
            lateCalls.fetch_add (1);
    }

    std::atomic<int>& lateCalls;
    std::atomic<bool> removed { false };
};

/** The host's audio thread: every parameter automated in every 32-sample block,
    as a wrapper delivers it (setValueNotifyingHost on the audio thread). */
class AutomatingAudioThread
{
public:
    AutomatingAudioThread (sorvane::plugin::SorvaneAudioProcessor& p, uint64_t seed) : processor (p), noise (seed)
    {
        processor.prepareToPlay (48000.0, 32);
        thread = std::thread ([this] { run(); });
    }

    ~AutomatingAudioThread()
    {
        stop.store (true);
        thread.join();
    }

    int blocks() const noexcept { return blockCount.load(); }

    /** Waits until `count` blocks have run; false only when the safety bound
        passed first. */
    bool waitForBlocks (int count) const
    {
        const auto start = std::chrono::steady_clock::now();

        while (blocks() < count)
        {
            if (std::chrono::steady_clock::now() - start > test::safetyBound)
                return false;

            std::this_thread::yield();
        }

        return true;
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 32);
        juce::MidiBuffer midi;
        const auto parameters = processor.getParameters();
        while (! stop.load())
        {
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (0.5f + 0.5f * noise.next());
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 32; ++n)
                    buffer.setSample (c, n, 0.1f * noise.next());
            processor.processBlock (buffer, midi);
            blockCount.fetch_add (1);
        }
    }

    sorvane::plugin::SorvaneAudioProcessor& processor;
    test::Noise noise;
    std::atomic<bool> stop { false };
    std::atomic<int> blockCount { 0 };
    std::thread thread;
};
} // namespace

TEST (ProcessorListeners, GenericEditorsComeAndGoWhileEveryParameterIsAutomated)
{
    constexpr uint64_t seed = 0x5eed0011;
    std::printf ("seed 0x%llx\n", (unsigned long long) seed);

    sorvane::plugin::SorvaneAudioProcessor processor;
    AutomatingAudioThread audio (processor, seed);

    // Each editor lives through a whole block of the audio thread (the count
    // moves twice, so the second block began after the editor), however the
    // machine shares its time between the two.
    for (int cycle = 0; cycle < 150; ++cycle)
    {
        auto editor = std::make_unique<juce::GenericAudioProcessorEditor> (processor);
        const auto blocksAtOpening = audio.blocks();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        ASSERT_TRUE (audio.waitForBlocks (blocksAtOpening + 2)) << "the audio thread stalled at editor " << cycle;
        editor.reset();
    }
}

TEST (ProcessorListeners, NoCallbackReachesAListenerAfterItWasRemoved)
{
    constexpr uint64_t seed = 0x5eed0012;
    std::printf ("seed 0x%llx\n", (unsigned long long) seed);

    sorvane::plugin::SorvaneAudioProcessor processor;
    std::atomic<int> lateCalls { 0 };
    AutomatingAudioThread audio (processor, seed);

    // Forty listeners added, then removed in a scrambled order, over and over:
    // JUCE's own array would grow, shrink and move under the audio thread's
    // walk. Removed listeners stay alive (marked) until the end, so a late
    // call is counted rather than landing on freed memory. A round starts
    // only once the audio thread has finished a block since the last one
    // started, so the two keep pace however the machine shares its time
    // between them: at least 50 rounds, and as many as 1.5 s allows (up to
    // 4000) where the machine is quick.
    std::vector<std::unique_ptr<WatchedListener>> removed;
    test::Noise order (seed);
    const auto deadline = juce::Time::getMillisecondCounter() + 1500;
    int rounds = 0;
    int blocksAtRoundStart = audio.blocks();
    for (; rounds < 4000 && (rounds < 50 || juce::Time::getMillisecondCounter() < deadline); ++rounds)
    {
        ASSERT_TRUE (audio.waitForBlocks (blocksAtRoundStart + 1)) << "the audio thread stalled before round " << rounds;
        blocksAtRoundStart = audio.blocks();
        std::vector<std::unique_ptr<WatchedListener>> live;
        for (int i = 0; i < 40; ++i)
        {
            live.push_back (std::make_unique<WatchedListener> (lateCalls));
            processor.addListener (live.back().get());
        }
        while (! live.empty())
        {
            const auto index = (size_t) ((order.next() * 0.5f + 0.5f) * (float) live.size()) % live.size();
            processor.removeListener (live[index].get());
            live[index]->markRemoved();
            removed.push_back (std::move (live[index]));
            live.erase (live.begin() + (long) index);
        }
    }

    EXPECT_EQ (lateCalls.load(), 0) << "after " << rounds << " rounds of 40 listeners";
}

TEST (ProcessorListeners, AsAnLv2PlugInTheHostsEnableSwitchAndTheBypassParameterBothBypass)
{
    // JUCE's LV2 wrapper would write its enable port into the bypass parameter
    // every block, so a host setting the "Bypass" property would see it undone:
    // as an LV2 plug-in the processor has no host bypass parameter, and the
    // wrapper's bypassed call plays the same gain-matched bypass.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    sorvane::plugin::SorvaneAudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    processor.parameterState().getParameter ("output")->setValueNotifyingHost (0.0f); // -12 dB
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    auto levelDb = [&] (bool hostBypassed) {
        juce::AudioBuffer<float> buffer (2, 512);
        double sum = 0.0;
        for (int block = 0; block < 40; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 512; ++n)
                    buffer.setSample (c, n, 0.25f * std::sin (0.05f * (float) (block * 512 + n)));
            if (hostBypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
            if (block >= 30)
                sum += buffer.getRMSLevel (0, 0, 512);
        }
        return 20.0 * std::log10 (sum / 10.0 / (0.25 / std::sqrt (2.0)));
    };
    EXPECT_NEAR (levelDb (false), -12.0, 0.3) << "processing, Output -12 dB";
    EXPECT_NEAR (levelDb (true), 20.0 * std::log10 (0.7), 0.3) << "the host's enable switch off: the matched bypass";
    processor.parameterState().getParameter ("bypass")->setValueNotifyingHost (1.0f);
    EXPECT_NEAR (levelDb (false), 20.0 * std::log10 (0.7), 0.3) << "the Bypass property on: the matched bypass";
}

TEST (ProcessorListeners, AListenerMayRemoveListenersFromInsideItsCallback)
{
    // A listener that, told of a change, removes itself and another one (a
    // window closing in response): no deadlock, and the other is not called.
    sorvane::plugin::SorvaneAudioProcessor processor;
    std::atomic<int> lateCalls { 0 };
    WatchedListener other (lateCalls);

    struct Remover final : juce::AudioProcessorListener
    {
        sorvane::plugin::SorvaneAudioProcessor& p;
        WatchedListener& victim;
        int calls = 0;
        Remover (sorvane::plugin::SorvaneAudioProcessor& pIn, WatchedListener& v) : p (pIn), victim (v) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
        {
            ++calls;
            p.removeListener (this);
            p.removeListener (&victim);
            victim.markRemoved();
        }
    } remover (processor, other);

    processor.addListener (&other); // added first: called after the remover
    processor.addListener (&remover);
    processor.updateHostDisplay();
    processor.updateHostDisplay();
    EXPECT_EQ (remover.calls, 1);
    EXPECT_EQ (lateCalls.load(), 0);
}
