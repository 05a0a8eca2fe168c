// What a strict host-side validator does to a plug-in, on the built VST3 and
// LV2 through JUCE's hosting: every sample rate and block size with every
// parameter moving, bad samples, state round trips and damaged blobs, many
// instances at once, prepare/release cycles, and a bypass toggled fast.
// Every random choice comes from a fixed seed, printed.
//
// SORVANE_TORTURE_LONG=1 runs every part several times longer.

#include "HostSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace sorvane;

namespace
{
double lengthScale()
{
    return juce::SystemStats::getEnvironmentVariable ("SORVANE_TORTURE_LONG", {}) == "1" ? 6.0 : 1.0;
}

void printSeed (const char* what, uint64_t seed)
{
    std::printf ("%s: seed 0x%llx\n", what, (unsigned long long) seed);
}

/** A normalised value for a parameter: uniform, the ends, or (for a
    parameter with steps) right at a step or just either side of the point
    where it rounds to the next one. */
float randomValue (juce::AudioProcessorParameter& p, test::Noise& noise)
{
    const float u = 0.5f * (noise.next() + 1.0f);
    const float pick = 0.5f * (noise.next() + 1.0f);
    if (pick < 0.1f)
        return u < 0.5f ? 0.0f : 1.0f;
    const int steps = p.getNumSteps();
    if (p.isDiscrete() && steps > 1 && steps < 100)
    {
        const int k = std::min (steps - 1, (int) (u * (float) steps));
        const float at = (float) k / (float) (steps - 1);
        if (pick < 0.5f || k == steps - 1)
            return at;
        const float boundary = ((float) k + 0.5f) / (float) (steps - 1);
        return juce::jlimit (0.0f, 1.0f, boundary + (pick < 0.75f ? -1e-4f : 1e-4f));
    }
    return u;
}

void randomiseAll (juce::AudioProcessor& p, test::Noise& noise)
{
    for (auto* parameter : p.getParameters())
        parameter->setValue (randomValue (*parameter, noise));
}

/** Speech-like input at about -6 dBFS peak: vowels and esses, left and right different. */
struct Input
{
    Input (double fs, int length)
        : left (test::vowelAndEsses (fs, length, 1.0f)), right (test::vowelAndEsses (fs, length, 0.7f))
    {
        for (auto* channel : { &left, &right })
            for (auto& v : *channel)
                v *= 0.4f;
    }

    std::vector<float> left, right;
};

struct Verdict
{
    size_t firstNonFinite = std::numeric_limits<size_t>::max();
    float peak = 0.0f;

    void check (const float* x, int n, size_t offset)
    {
        for (int i = 0; i < n; ++i)
        {
            if (! std::isfinite (x[i]))
                firstNonFinite = std::min (firstNonFinite, offset + (size_t) i);
            else
                peak = std::max (peak, std::abs (x[i]));
        }
    }

    bool finite() const { return firstNonFinite == std::numeric_limits<size_t>::max(); }
};

/** Processes `length` samples in blocks from nextBlockSize, calling
    beforeBlock (start, n) first; returns the output. */
template <typename NextBlockSize, typename BeforeBlock>
std::array<std::vector<float>, 2> run (juce::AudioProcessor& p, const Input& in, int length, NextBlockSize&& nextBlockSize,
                                       BeforeBlock&& beforeBlock)
{
    std::array<std::vector<float>, 2> out { std::vector<float> (in.left.begin(), in.left.begin() + length),
                                            std::vector<float> (in.right.begin(), in.right.begin() + length) };
    juce::MidiBuffer midi;
    for (int start = 0; start < length;)
    {
        const int n = std::min (nextBlockSize(), length - start);
        beforeBlock (start, n, out);
        float* channels[] = { out[0].data() + start, out[1].data() + start };
        juce::AudioBuffer<float> buffer (channels, 2, n);
        p.processBlock (buffer, midi);
        start += n;
    }
    return out;
}

/** Every parameter as the host shows it: a host keeps the value it sent, the
    plug-in snaps it to its step, and the text is what both agree on. */
juce::StringArray valuesOf (juce::AudioProcessor& p)
{
    juce::StringArray values;
    for (auto* parameter : p.getParameters())
        values.add (parameter->getCurrentValueAsText());
    return values;
}

/** An LV2 plug-in takes parameter values and restored state inside its run
    call: one short block makes them arrive. */
void deliver (juce::AudioProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

/** The plug-in's own state, as the host saves it, is the same as `expected`. */
void expectSameState (juce::AudioProcessor& p, const juce::MemoryBlock& expected, const juce::String& what)
{
    juce::MemoryBlock now;
    p.getStateInformation (now);
    EXPECT_TRUE (now == expected) << what << ": the saved state differs";
}

/** A copy of the blob with the characters of its longest base64 run (the
    plug-in's own state inside the host's wrapper) replaced by other base64
    characters from the second half of the run on: the host's format stays
    readable, and what reaches the plug-in is damaged. */
juce::MemoryBlock withDamagedPayload (const juce::MemoryBlock& blob, test::Noise& noise)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/.";
    auto isPayload = [] (char c) { return juce::CharacterFunctions::isLetterOrDigit (c) || c == '+' || c == '/' || c == '.'; };
    size_t bestStart = 0, bestLength = 0;
    for (size_t i = 0; i < blob.getSize();)
    {
        size_t j = i;
        while (j < blob.getSize() && isPayload (blob[j]))
            ++j;
        if (j - i > bestLength)
            bestStart = i, bestLength = j - i;
        i = j + 1;
    }
    juce::MemoryBlock damaged (blob);
    for (size_t i = bestStart + bestLength / 2; i < bestStart + bestLength; ++i)
        damaged[i] = alphabet[(size_t) ((noise.next() + 1.0f) * 32.0f) % 65];
    return damaged;
}

void expectSameValues (juce::AudioProcessor& p, const juce::StringArray& expected, const juce::String& what)
{
    const auto values = valuesOf (p);
    ASSERT_EQ (values.size(), expected.size()) << what;
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ (values[i], expected[i]) << what << ": " << p.getParameters()[i]->getName (100);
}
} // namespace

TEST (Torture, EveryRateAndBlockSizeWithEveryParameterMovingEveryBlock)
{
    host::WatchPluginAssertions pluginAssertions;
    constexpr uint64_t seed = 0x70127001;
    printSeed ("rates x block sizes", seed);
    const double rates[] = { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const int blockSizes[] = { 1, 2, 7, 64, 511, 4096, 8192, 0 }; // 0: a new size every call

    for (const auto& b : host::binaries())
    {
        host::ToleratePluginMessageThread tolerance;
        for (const double fs : rates)
        {
            auto plugin = host::load (b, fs, 8192);
            ASSERT_NE (plugin, nullptr);
            const Input input (fs, (int) (0.6 * fs * lengthScale()) + 8192);
            for (const int blockSize : blockSizes)
            {
                test::Noise noise (seed ^ (uint64_t) fs ^ (uint64_t) blockSize);
                // Tiny blocks cost a call per sample: a tenth of a second is plenty.
                const int length = (int) ((blockSize > 0 && blockSize < 64 ? 0.1 : 0.6) * fs * lengthScale());
                plugin->prepareToPlay (fs, blockSize > 0 ? blockSize : 8192);
                Verdict verdict;
                const auto out = run (
                    *plugin, input, length,
                    [&] { return blockSize > 0 ? blockSize : 1 + (int) ((noise.next() + 1.0f) * 0.5f * 8191.0f); },
                    [&] (int, int, auto&) { randomiseAll (*plugin, noise); });
                verdict.check (out[0].data(), (int) out[0].size(), 0);
                verdict.check (out[1].data(), (int) out[1].size(), 0);
                const juce::String where = juce::String (b.format) + " at " + juce::String (fs) + " Hz, block "
                                           + (blockSize > 0 ? juce::String (blockSize) : juce::String ("varying"));
                EXPECT_TRUE (verdict.finite()) << where << ": non-finite output";
                // Input peaks at -8 dBFS; +12 dB of Output and a 1.4 match gain stay below +12 dBFS.
                EXPECT_LT (verdict.peak, 4.0f) << where;
                plugin->releaseResources();
            }
        }
    }
}

TEST (Torture, BadSamplesForAFewBlocksAreForgottenWithinASecond)
{
    host::WatchPluginAssertions pluginAssertions ("juce_LV2_Client.cpp:557"); // the LV2 wrapper on a NaN input
    struct Bad
    {
        const char* what;
        float value;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Setting
    {
        const char* what;
        const char* mode;
        const char* style;
        bool bypass;
    };
    const double fs = 48000.0;
    // The detector forgets a burst at its +30 dBFS ceiling in about 2.5 s:
    // the comparison with a clean run starts 3.5 s after the bad input.
    const int block = 512, length = (int) (5.0 * fs), badStart = (int) (1.0 * fs), badLength = 4 * block;
    const Input input (fs, length);

    for (const auto& b : host::binaries())
    {
        host::ToleratePluginMessageThread tolerance;
        for (const Setting s : { Setting { "Precise Surgical", "Precise", "Surgical", false },
                                 Setting { "Live Split", "Live", "Split", false },
                                 Setting { "Live Smooth", "Live", "Smooth", false },
                                 Setting { "bypassed", "Precise", "Surgical", true } })
        {
            auto render = [&] (const Bad* bad) {
                auto plugin = host::load (b, fs, block);
                host::setPlain (*host::parameterNamed (*plugin, "Latency Mode"), s.mode);
                host::setPlain (*host::parameterNamed (*plugin, "Style"), s.style);
                plugin->getBypassParameter()->setValue (s.bypass ? 1.0f : 0.0f);
                plugin->prepareToPlay (fs, block);
                return run (
                    *plugin, input, length, [&] { return block; },
                    [&] (int start, int n, auto& out) {
                        if (bad != nullptr && start + n > badStart && start < badStart + badLength)
                            for (int i = std::max (start, badStart); i < std::min (start + n, badStart + badLength); ++i)
                                out[0][(size_t) i] = out[1][(size_t) i] = (i % 2 == 0 ? bad->value : -bad->value);
                    });
            };

            const auto clean = render (nullptr);
            for (const Bad bad : { Bad { "NaN", nan }, Bad { "+Inf", inf }, Bad { "-Inf", -inf }, Bad { "1e30", 1e30f },
                                   Bad { "denormal 1e-40", 1e-40f } })
            {
                const auto out = render (&bad);
                const juce::String where = juce::String (b.format) + ", " + s.what + ", " + bad.what;

                Verdict afterwards;
                const size_t recovered = (size_t) (badStart + badLength) + (size_t) fs;
                afterwards.check (out[0].data() + recovered, length - (int) recovered, recovered);
                EXPECT_TRUE (afterwards.finite()) << where << ": non-finite one second after the bad input";

                // Meanwhile: no NaN that sticks, no endless silence, and the
                // last half second sounds like the clean run's (the detector
                // has forgotten the burst; 1e30 takes it longest).
                Verdict meanwhile;
                meanwhile.check (out[0].data(), length, 0);
                EXPECT_TRUE (meanwhile.finite()) << where << ": non-finite output from sample " << meanwhile.firstNonFinite;
                const int tail = (int) (0.5 * fs);
                const double level = test::rmsDb (out[0].data() + length - tail, tail);
                const double cleanLevel = test::rmsDb (clean[0].data() + length - tail, tail);
                EXPECT_NEAR (level, cleanLevel, 0.5) << where << ": the last half second differs from a clean run";
            }
        }
    }
}

TEST (Torture, StateRoundTripsAndDamagedBlobsChangeNothing)
{
    host::WatchPluginAssertions pluginAssertions;
    constexpr uint64_t seed = 0x70127003;
    printSeed ("state", seed);
    test::Noise noise (seed);

    host::ToleratePluginMessageThread tolerance;
    for (const auto& b : host::binaries())
    {
        for (int round = 0; round < 5; ++round)
        {
            auto fresh = [&] {
                auto instance = host::load (b);
                instance->prepareToPlay (48000.0, 512);
                return instance;
            };
            auto restore = [&] (juce::AudioPluginInstance& p, const juce::MemoryBlock& state) {
                p.setStateInformation (state.getData(), (int) state.getSize());
                deliver (p);
            };

            // Random values in a first instance. A host keeps the values it
            // sent unsnapped (JUCE's LV2 host even shows them so) until the
            // plug-in reports its own: the values a second instance shows
            // after a restore are the plug-in's, and a third instance
            // restored from the second's state must show exactly those.
            auto first = fresh();
            ASSERT_NE (first, nullptr);
            randomiseAll (*first, noise);
            deliver (*first);
            juce::MemoryBlock firstBlob;
            first->getStateInformation (firstBlob);
            ASSERT_GT (firstBlob.getSize(), 0u) << b.format;

            auto second = fresh();
            restore (*second, firstBlob);
            const auto what = juce::String (b.format) + " restored, round " + juce::String (round);
            expectSameState (*second, firstBlob, what);
            const auto values = valuesOf (*second);
            juce::MemoryBlock blob;
            second->getStateInformation (blob);

            auto third = fresh();
            restore (*third, blob);
            expectSameState (*third, blob, what + " twice");
            expectSameValues (*third, values, what + " twice");
            // The random values really arrived (not two sets of defaults).
            auto defaults = fresh();
            deliver (*defaults);
            EXPECT_NE (valuesOf (*defaults).joinIntoString ("|"), values.joinIntoString ("|")) << what;

            // Damaged blobs: cut short at several lengths, random bytes, and
            // the real blob with its second half scrambled.
            std::vector<juce::MemoryBlock> damaged;
            for (const size_t cut : { (size_t) 0, (size_t) 1, (size_t) 8, blob.getSize() / 2, blob.getSize() - 1 })
                damaged.emplace_back (blob.getData(), cut);
            juce::MemoryBlock garbage (blob.getSize());
            for (size_t i = 0; i < garbage.getSize(); ++i)
                garbage[i] = (char) (noise.next() * 127.0f);
            damaged.push_back (garbage);
            damaged.push_back (withDamagedPayload (blob, noise));

            for (size_t i = 0; i < damaged.size(); ++i)
            {
                restore (*third, damaged[i]);
                const auto damage = juce::String (b.format) + " after damaged blob " + juce::String ((int) i);
                expectSameState (*third, blob, damage);
                expectSameValues (*third, values, damage);
            }
        }
    }
}

TEST (Torture, InstancesProcessingAtOnceOnSeparateThreadsMatchTheirSoloRuns)
{
    host::WatchPluginAssertions pluginAssertions;
    constexpr uint64_t seed = 0x70127004;
    printSeed ("instances at once", seed);
    const double fs = 48000.0;
    const int length = (int) (1.0 * fs * lengthScale()), block = 256;
    const Input input (fs, length);
    host::ToleratePluginMessageThread tolerance;

    // Two of each format, each with its own parameter sequence.
    struct Job
    {
        host::Binary binary;
        uint64_t seed;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::array<std::vector<float>, 2> out;
    };
    std::vector<Job> jobs;
    for (const auto& b : host::binaries())
        for (uint64_t k = 0; k < 2; ++k)
            jobs.push_back ({ b, seed + jobs.size(), nullptr, {} });

    // Hosts prepare on the message thread (JUCE's VST3 host insists) and
    // process on their audio threads.
    auto render = [&] (Job& job) {
        test::Noise noise (job.seed);
        return run (
            *job.plugin, input, length, [&] { return block; },
            [&] (int start, int, auto&) {
                if (start % (16 * block) == 0)
                    randomiseAll (*job.plugin, noise);
            });
    };

    for (auto& job : jobs)
    {
        job.plugin = host::load (job.binary, fs, block);
        ASSERT_NE (job.plugin, nullptr);
        job.plugin->prepareToPlay (fs, block);
        job.out = render (job);
    }

    for (auto& job : jobs)
    {
        job.plugin = host::load (job.binary, fs, block);
        job.plugin->prepareToPlay (fs, block);
    }
    std::vector<std::array<std::vector<float>, 2>> together (jobs.size());
    {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < jobs.size(); ++i)
            threads.emplace_back ([&, i] { together[i] = render (jobs[i]); });
        for (auto& t : threads)
            t.join();
    }

    for (size_t i = 0; i < jobs.size(); ++i)
    {
        size_t differing = 0;
        for (int c = 0; c < 2; ++c)
            for (size_t n = 0; n < jobs[i].out[(size_t) c].size(); ++n)
                differing += jobs[i].out[(size_t) c][n] != together[i][(size_t) c][n] ? 1 : 0;
        EXPECT_EQ (differing, 0u) << jobs[i].binary.format << " instance " << i << ": samples that differ from its solo run";
    }
}

TEST (Torture, PrepareAndReleaseCyclesAtChangingRates)
{
    host::WatchPluginAssertions pluginAssertions;
    constexpr uint64_t seed = 0x70127005;
    printSeed ("prepare/release cycles", seed);
    test::Noise noise (seed);
    for (const auto& b : host::binaries())
    {
        host::ToleratePluginMessageThread tolerance;
        auto plugin = host::load (b, 48000.0, 512);
        ASSERT_NE (plugin, nullptr);
        const Input input (192000.0, 20000);
        for (int cycle = 0; cycle < 12; ++cycle)
        {
            const double rates[] = { 44100.0, 96000.0, 22050.0, 192000.0, 48000.0, 32000.0 };
            const double fs = rates[cycle % 6];
            const int block = 1 << (5 + cycle % 6);
            plugin->prepareToPlay (fs, block);
            Verdict verdict;
            auto out = run (
                *plugin, input, 20000, [&] { return block; },
                [&] (int start, int, auto&) {
                    if (start == 0)
                        randomiseAll (*plugin, noise);
                });
            verdict.check (out[0].data(), 20000, 0);
            EXPECT_TRUE (verdict.finite()) << b.format << " cycle " << cycle << " at " << fs << " Hz";
            EXPECT_LT (verdict.peak, 4.0f) << b.format << " cycle " << cycle;
            plugin->releaseResources();
        }
    }
}

TEST (Torture, BypassToggledFastOnASineNeverClicks)
{
    host::WatchPluginAssertions pluginAssertions;
    // Bypass flipped every 64 to 512 samples, faster than its 10 ms crossfade,
    // with the processed side 6 dB down so the two sides differ: no step in
    // the output may exceed the input sine's own largest step.
    const double fs = 48000.0;
    const int length = (int) (1.0 * fs);
    host::ToleratePluginMessageThread tolerance;
    for (const auto& b : host::binaries())
    {
        for (const char* mode : { "Precise", "Live" })
        {
            auto plugin = host::load (b, fs, 64);
            ASSERT_NE (plugin, nullptr);
            host::setPlain (*host::parameterNamed (*plugin, "Latency Mode"), mode);
            host::setPlain (*host::parameterNamed (*plugin, "Output"), "-6");
            plugin->prepareToPlay (fs, 64);

            Input input (fs, length);
            input.left = input.right = test::sine (fs, 440.0, 0.5f, length);
            float sineStep = 0.0f;
            for (size_t n = 1; n < input.left.size(); ++n)
                sineStep = std::max (sineStep, std::abs (input.left[n] - input.left[n - 1]));

            int blocksUntilToggle = 0;
            bool bypassed = false;
            test::Noise noise (0x70127006);
            const auto out = run (
                *plugin, input, length, [] { return 64; },
                [&] (int start, int, auto&) {
                    if (start > (int) (0.2 * fs) && --blocksUntilToggle <= 0)
                    {
                        bypassed = ! bypassed;
                        plugin->getBypassParameter()->setValue (bypassed ? 1.0f : 0.0f);
                        blocksUntilToggle = 1 + (int) ((noise.next() + 1.0f) * 3.5f);
                    }
                });
            float step = 0.0f;
            for (size_t n = (size_t) (0.2 * fs); n < out[0].size(); ++n)
                step = std::max (step, std::abs (out[0][n] - out[0][n - 1]));
            std::printf ("%s %s: largest step %.3f x the sine's own\n", b.format, mode, step / sineStep);
            EXPECT_LE (step, sineStep * 1.0001f) << b.format << " " << mode;
        }
    }
}
