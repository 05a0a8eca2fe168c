#include "ProcessorRig.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <functional>
#include <random>
#include <thread>

using namespace sorvane;
using test::ProcessorRig;
using test::ScopedAllocationCounter;

namespace
{
struct Settings
{
    int latencyMode, style, stereoMode, listen;
    float bypass, channelLink;
};

// Every value of every mode, visited in an order that also crosses every path switch.
const Settings sequence[] = {
    { 0, 2, 0, 0, 0, 100 },
    { 0, 1, 0, 3, 0, 50 },
    { 0, 0, 1, 1, 0, 100 },
    { 0, 2, 2, 2, 1, 100 },
    { 1, 1, 0, 0, 0, 100 },
    { 1, 2, 0, 3, 0, 30 },
    { 1, 0, 1, 0, 0, 100 },
    { 1, 0, 2, 3, 1, 100 },
    { 0, 0, 0, 0, 1, 100 },
    { 1, 1, 1, 2, 0, 100 },
    { 0, 2, 0, 0, 0, 0 },
};

void apply (ProcessorRig& rig, const Settings& s)
{
    rig.setChoice ("latencyMode", s.latencyMode);
    rig.setChoice ("style", s.style);
    rig.setChoice ("stereoMode", s.stereoMode);
    rig.setChoice ("listen", s.listen);
    rig.set ("bypass", s.bypass);
    rig.set ("channelLink", s.channelLink);
}

/** Keeps the optimiser from removing an allocation whose memory is unused. */
void escape (const void* p) { asm volatile(""
                                           :
                                           : "r"(p)
                                           : "memory"); }

bool isDenormal (float x) { return x != 0.0f && std::abs (x) < FLT_MIN; }

/** A signal with vowels, esses and a click, so the detector publishes events,
    then digital silence long enough for the transforms and the filters to
    rest (silence takes shortcuts of its own, which must not allocate either). */
std::vector<float> programme (double fs, int numSamples)
{
    auto x = test::vowelAndEsses (fs, numSamples, 1.0f, 0.05);
    x[(size_t) numSamples / 3] = 1.0f;
    std::fill (x.begin() + (ptrdiff_t) (0.6 * numSamples), x.end(), 0.0f);
    return x;
}
} // namespace

TEST (RealtimeSafety, TheCounterSeesEveryKindOfAllocation)
{
    size_t afterNew = 0, afterHeapBlock = 0, afterBuffer = 0;
    {
        ScopedAllocationCounter counter;
        auto* viaNew = new int (3);
        escape (viaNew);
        afterNew = counter.count();
        delete viaNew;
        juce::HeapBlock<float> viaMalloc (64); // JUCE's HeapBlock uses malloc directly
        escape (viaMalloc.get());
        afterHeapBlock = counter.count();
        juce::AudioBuffer<float> buffer (2, 100);
        escape (buffer.getReadPointer (0));
        afterBuffer = counter.count();
    }
    EXPECT_EQ (afterNew, 1u);
    EXPECT_EQ (afterHeapBlock, 2u);
    EXPECT_GE (afterBuffer, 3u);
}

TEST (RealtimeSafety, ProcessBlockNeverAllocatesAndOutputsOnlyFiniteNormalNumbers)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const int blockSize : { 1, 17, 48, 512, 4096 })
        {
            ProcessorRig rig;
            rig.prepare (rate, blockSize);
            const int samplesPerSetting = std::max (blockSize * 3, (int) (rate * 0.03));
            const auto input = programme (rate, samplesPerSetting);

            juce::MidiBuffer midi;
            std::vector<float> left, right;
            size_t allocations = 0;
            int badSamples = 0;
            for (const auto& settings : sequence)
            {
                apply (rig, settings);
                left = input;
                right = input;
                for (int start = 0; start < samplesPerSetting; start += blockSize)
                {
                    const int n = std::min (blockSize, samplesPerSetting - start);
                    float* channels[] = { left.data() + start, right.data() + start };
                    juce::AudioBuffer<float> buffer (channels, 2, n);
                    {
                        ScopedAllocationCounter counter;
                        rig.processor.processBlock (buffer, midi);
                        allocations += counter.count();
                    }
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < n; ++i)
                            badSamples += (! std::isfinite (channels[c][i]) || isDenormal (channels[c][i])) ? 1 : 0;
                }
            }
            EXPECT_EQ (allocations, 0u) << rate << " Hz, block " << blockSize;
            EXPECT_EQ (badSamples, 0) << rate << " Hz, block " << blockSize;
            // The programme's closing silence reached the resting path too.
            EXPECT_GT (rig.processor.restedChunksForTest(), 0u) << rate << " Hz, block " << blockSize;
        }
    }
}

TEST (RealtimeSafety, DenormalAndExtremeInputsStayFinite)
{
    struct Case
    {
        const char* what;
        float value;
    };
    for (const Case c : { Case { "denormals", 1e-39f }, Case { "full scale", 1.0f }, Case { "hot", 8.0f } })
    {
        for (const int latencyMode : { 0, 1 })
        {
            ProcessorRig rig;
            rig.setChoice ("latencyMode", latencyMode);
            rig.setChoice ("listen", params::listenVoice);
            rig.prepare (48000.0, 256);
            std::vector<float> x (24000);
            for (size_t n = 0; n < x.size(); ++n)
                x[n] = (n % 7 < 3 ? c.value : -c.value);
            const auto out = rig.processStereo (x, x);
            for (size_t n = 0; n < x.size(); ++n)
                ASSERT_TRUE (std::isfinite (out[0][n]) && ! isDenormal (out[0][n]))
                    << c.what << ", latency mode " << latencyMode << ", sample " << n << ": " << out[0][n];
        }
    }
}

namespace
{
/** Processes `input` (both channels) in blocks of `blockSize`, counting the
    allocations made inside processBlock; returns them. Non-finite or denormal
    output samples are added to `badSamples`. `beforeEachBlock` runs inside
    the counted scope, on the audio thread, the way a plug-in wrapper delivers
    the host's automation at the start of its process call. */
size_t processCounted (ProcessorRig& rig, const std::vector<float>& input, int blockSize, int& badSamples,
                       const std::function<void (int block)>& beforeEachBlock = {})
{
    juce::MidiBuffer midi;
    std::vector<float> left = input, right = input;
    size_t allocations = 0;
    for (int start = 0, block = 0; start < (int) input.size(); start += blockSize, ++block)
    {
        const int n = std::min (blockSize, (int) input.size() - start);
        float* channels[] = { left.data() + start, right.data() + start };
        juce::AudioBuffer<float> buffer (channels, 2, n);
        {
            ScopedAllocationCounter counter;
            if (beforeEachBlock)
                beforeEachBlock (block);
            rig.processor.processBlock (buffer, midi);
            allocations += counter.count();
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                badSamples += (! std::isfinite (channels[c][i]) || isDenormal (channels[c][i])) ? 1 : 0;
    }
    return allocations;
}

/** A host's automation as the VST3 and LV2 wrappers deliver it: the new value
    set and announced on the audio thread, without a gesture. */
void automate (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}
} // namespace

TEST (RealtimeSafety, ReprepareAtANewRateAndBlockSizeAllocatesOnlyInPrepare)
{
    // One instance, prepared again and again as a host does when its settings
    // change, every mode visited between prepares.
    struct Setup
    {
        double rate;
        int blockSize;
    };
    ProcessorRig rig;
    int step = 0;
    for (const Setup s : { Setup { 48000.0, 512 }, Setup { 96000.0, 64 }, Setup { 44100.0, 4096 }, Setup { 192000.0, 17 },
                           Setup { 22050.0, 1 }, Setup { 48000.0, 8192 } })
    {
        apply (rig, sequence[(size_t) step++ % std::size (sequence)]);
        rig.prepare (s.rate, s.blockSize);
        const auto input = programme (s.rate, std::max (3 * s.blockSize, (int) (0.05 * s.rate)));
        int badSamples = 0;
        EXPECT_EQ (processCounted (rig, input, s.blockSize, badSamples), 0u) << s.rate << " Hz, block " << s.blockSize;
        EXPECT_EQ (badSamples, 0) << s.rate << " Hz, block " << s.blockSize;
        EXPECT_EQ (rig.processor.getLatencySamples(), rig.processor.parameterState().getRawParameterValue ("latencyMode")->load() > 0.5f ? 0 : 191);
    }
}

TEST (RealtimeSafety, AutomationArrivingInsideTheProcessCallAllocatesNothing)
{
    // Every parameter moved at the start of every block, now and then to an
    // end of its range (choice boundaries included): render paths switch and
    // fade, listen modes and bypass change mid-ramp.
    const uint32_t seed = 1234;
    SCOPED_TRACE ("automation seed " + std::to_string (seed));
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (const int blockSize : { 1, 48, 333 })
    {
        ProcessorRig rig;
        rig.prepare (48000.0, blockSize);
        std::vector<juce::RangedAudioParameter*> automated;
        for (const auto& row : params::table)
            automated.push_back (rig.processor.parameterState().getParameter (row.id));

        const auto input = programme (48000.0, 24000);
        int badSamples = 0;
        const auto allocations = processCounted (rig, input, blockSize, badSamples, [&] (int) {
            for (auto* parameter : automated)
                automate (*parameter, unit (random) < 0.1f ? (unit (random) < 0.5f ? 0.0f : 1.0f) : unit (random));
        });
        EXPECT_EQ (allocations, 0u) << "block " << blockSize;
        EXPECT_EQ (badSamples, 0) << "block " << blockSize;
    }
}

TEST (RealtimeSafety, AutomationFromAnotherThreadWhileAudioRuns)
{
    // A host's automation or control surface writes parameters from its own
    // thread while the audio thread is inside processBlock (seed printed below).
    ProcessorRig rig;
    rig.prepare (48000.0, 256);
    std::atomic<bool> done { false };
    std::thread automation ([&] {
        std::mt19937 random (99);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        while (! done.load())
            for (const auto& row : params::table)
                automate (*rig.processor.parameterState().getParameter (row.id), unit (random));
    });

    SCOPED_TRACE ("automation seed 99");
    int badSamples = 0;
    const auto allocations = processCounted (rig, programme (48000.0, 96000), 256, badSamples);
    done = true;
    automation.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (badSamples, 0);
}
