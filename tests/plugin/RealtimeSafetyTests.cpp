#include "ProcessorRig.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cfloat>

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
    { 0, 2, 0, 0, 0, 100 }, { 0, 1, 0, 3, 0, 50 }, { 0, 0, 1, 1, 0, 100 }, { 0, 2, 2, 2, 1, 100 },
    { 1, 1, 0, 0, 0, 100 }, { 1, 2, 0, 3, 0, 30 }, { 1, 0, 1, 0, 0, 100 }, { 1, 0, 2, 3, 1, 100 },
    { 0, 0, 0, 0, 1, 100 }, { 1, 1, 1, 2, 0, 100 }, { 0, 2, 0, 0, 0, 0 },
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
void escape (const void* p) { asm volatile ("" : : "r"(p) : "memory"); }

bool isDenormal (float x) { return x != 0.0f && std::abs (x) < FLT_MIN; }

/** A signal with vowels, esses and a click, so the detector publishes events. */
std::vector<float> programme (double fs, int numSamples)
{
    auto x = test::vowelAndEsses (fs, numSamples, 1.0f, 0.05);
    x[(size_t) numSamples / 3] = 1.0f;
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
        juce::HeapBlock<float> viaMalloc (64);  // JUCE's HeapBlock uses malloc directly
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
        }
    }
}

TEST (RealtimeSafety, DenormalAndExtremeInputsStayFinite)
{
    struct Case { const char* what; float value; };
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
