#include "tools/render/Dither.h"
#include "tools/render/Renderer.h"

#include "plugin/PluginProcessor.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sorvane;
using namespace sorvane::tools;

namespace
{
struct ErrorStats
{
    double mean = 0.0, variance = 0.0, largest = 0.0;
    int count = 0;
};

/** Error of `out` against `reference`, in steps of the output. */
template <typename Out>
ErrorStats measure (const std::vector<float>& reference, const Out& out, double stepsPerUnit)
{
    ErrorStats s;
    double sum = 0.0, sumSq = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        const double e = out (i) - reference[i] * stepsPerUnit;
        sum += e;
        sumSq += e * e;
        s.largest = std::max (s.largest, std::abs (e));
    }
    s.count = (int) reference.size();
    s.mean = sum / s.count;
    s.variance = sumSq / s.count - s.mean * s.mean;
    return s;
}
} // namespace

// Rounding alone leaves an error within ±0.5 step, variance 1/12 on busy
// audio. TPDF dither (two uniform draws subtracted: ±1 step, variance 1/6)
// makes the total error's mean 0 and its variance 1/12 + 1/6 = 1/4 whatever
// the signal: on a value exactly on a step, halfway between two, or on noise.
// 200000 samples: the mean's standard error is about 0.001 step, the
// variance's about 0.001; the tolerances are ten times that.
TEST (SampleQuantiser, BiasAndLevelOfTheError)
{
    const int n = 200000;
    const uint64_t noiseSeed = 11;
    struct Case
    {
        const char* signal;
        int bits;
        Dither dither;
        double expectedVariance, largestError;
    };
    const Case cases[] = {
        { "noise", 16, Dither::none, 1.0 / 12.0, 0.5 },
        { "noise", 16, Dither::triangular, 0.25, 1.5 },
        { "noise", 8, Dither::none, 1.0 / 12.0, 0.5 },
        { "noise", 8, Dither::triangular, 0.25, 1.5 },
        { "on a step", 16, Dither::none, 0.0, 0.0 },
        { "on a step", 16, Dither::triangular, 0.25, 1.0 },
        { "half a step", 16, Dither::triangular, 0.25, 1.5 },
    };
    for (const auto& c : cases)
    {
        const double steps = std::ldexp (1.0, c.bits - 1);
        std::vector<float> x;
        if (juce::String (c.signal) == "noise")
            x = test::bandNoise (48000.0, 100.0, 20000.0, 0.3f, n, noiseSeed);
        else
            x.assign ((size_t) n, (float) ((juce::String (c.signal) == "on a step" ? 100.0 : 100.5) / steps));

        SampleQuantiser quantiser (c.bits, c.dither, 0);
        std::vector<int> q ((size_t) n);
        for (int i = 0; i < n; ++i)
            q[(size_t) i] = quantiser.quantiseSample (x[(size_t) i]);
        const auto s = measure (
            x, [&] (size_t i) { return (double) q[i]; }, steps);

        const auto label = juce::String (c.signal) + ", " + juce::String (c.bits) + " bits, "
                           + (c.dither == Dither::none ? "no dither" : "TPDF") + ", noise seed " + juce::String (noiseSeed)
                           + ", dither seed " + juce::String::toHexString ((juce::int64) SampleQuantiser::seed);
        EXPECT_NEAR (s.mean, 0.0, 0.01) << label;
        EXPECT_NEAR (s.variance, c.expectedVariance, 0.01) << label;
        EXPECT_LE (s.largest, c.largestError + 1e-9) << label;
    }
}

TEST (SampleQuantiser, SameNoiseEveryRunOwnNoisePerChannelAndClipsAtFullScale)
{
    const auto x = test::bandNoise (48000.0, 100.0, 20000.0, 0.3f, 4096, 5);
    std::vector<int> a (x.size()), b (x.size()), other (x.size());
    SampleQuantiser first (16, Dither::triangular, 0), again (16, Dither::triangular, 0), right (16, Dither::triangular, 1);
    first.quantise (x.data(), a.data(), (int) x.size());
    again.quantise (x.data(), b.data(), 1000); // in two pieces: the block size does not matter
    again.quantise (x.data() + 1000, b.data() + 1000, (int) x.size() - 1000);
    right.quantise (x.data(), other.data(), (int) x.size());
    EXPECT_EQ (a, b);
    EXPECT_NE (a, other);

    // The writers keep the top 16 bits of each 32-bit value.
    EXPECT_EQ (a[0] & 0xffff, 0);

    SampleQuantiser plain (16, Dither::triangular, 0);
    EXPECT_EQ (plain.quantiseSample (1.5f), 32767);
    EXPECT_EQ (plain.quantiseSample (-1.5f), -32768);
    EXPECT_EQ (plain.quantiseSample (std::nanf ("")) / 2, 0) << "NaN reads as silence (give or take the dither)";
}

namespace
{
std::vector<float> readMono (const juce::File& file, int& bits)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    bits = (int) reader->bitsPerSample;
    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

void writeMono (const juce::File& file, const std::vector<float>& x, int bits)
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    const float* channels[] = { x.data() };
    writer->writeFromFloatArrays (channels, 1, (int) x.size());
}
} // namespace

// Through the renderer: a 16-bit input is de-essed into a 16-bit output, and
// the same audio as a float file into a float output (the exact result). The
// framework's writers truncate; rendered 16-bit samples must not.
TEST (RenderFile, SixteenBitOutputIsRoundedAndDitheredWithoutBias)
{
    const juce::File dir = juce::File::createTempFile ("sorvane-dither-test");
    dir.createDirectory();
    const juce::ScopeGuard cleanUp { [dir] { dir.deleteRecursively(); } };

    // Esses over a vowel, on the 16-bit grid so both inputs hold the same values.
    // Esses over a vowel at half scale (nothing clips on the way); the float
    // input holds exactly what the 16-bit one does.
    auto x = test::vowelAndEsses (48000.0, 96000, 1.0f);
    juce::FloatVectorOperations::multiply (x.data(), 0.5f, (int) x.size());
    writeMono (dir.getChildFile ("in16.wav"), x, 16);
    int inputBits = 0;
    x = readMono (dir.getChildFile ("in16.wav"), inputBits);
    ASSERT_EQ (inputBits, 16);
    writeMono (dir.getChildFile ("in32.wav"), x, 32);
    writeMono (dir.getChildFile ("in24.wav"), x, 24);

    auto render = [&] (const char* in, const char* out, Dither dither) {
        sorvane::plugin::SorvaneAudioProcessor processor;
        RenderJob job { dir.getChildFile (in), dir.getChildFile (out), 512, false, {} };
        job.dither = dither;
        const auto report = renderFile (processor, job);
        EXPECT_TRUE (report.ok()) << report.error;
        int bits = 0;
        return readMono (dir.getChildFile (out), bits);
    };
    const auto exact = render ("in32.wav", "out32.wav", Dither::triangular);
    const auto dithered = render ("in16.wav", "tpdf.wav", Dither::triangular);
    const auto rounded = render ("in16.wav", "none.wav", Dither::none);
    ASSERT_EQ (exact.size(), x.size());
    ASSERT_EQ (dithered.size(), x.size());
    ASSERT_EQ (rounded.size(), x.size());
    ASSERT_LT (juce::FloatVectorOperations::findMaximum (exact.data(), (int) exact.size()), 0.99f);
    ASSERT_GT (juce::FloatVectorOperations::findMinimum (exact.data(), (int) exact.size()), -0.99f);

    // Where the processing changed the audio (off the 16-bit grid).
    std::vector<float> reference;
    std::vector<double> ditheredSteps, roundedSteps;
    for (size_t i = 0; i < x.size(); ++i)
        if (exact[i] != x[i])
        {
            reference.push_back (exact[i]);
            ditheredSteps.push_back (dithered[i] * 32768.0);
            roundedSteps.push_back (rounded[i] * 32768.0);
        }
    ASSERT_GT (reference.size(), x.size() / 10) << "the de-esser must change a good part of this signal";

    const auto tpdf = measure (
        reference, [&] (size_t i) { return ditheredSteps[i]; }, 32768.0);
    EXPECT_NEAR (tpdf.mean, 0.0, 0.02) << "TPDF: no bias (" << tpdf.count << " changed samples)";
    EXPECT_NEAR (tpdf.variance, 0.25, 0.02) << "TPDF: 1/12 rounding + 1/6 dither";

    const auto none = measure (
        reference, [&] (size_t i) { return roundedSteps[i]; }, 32768.0);
    EXPECT_NEAR (none.mean, 0.0, 0.02) << "rounding to nearest: no bias";
    EXPECT_LE (none.largest, 0.5 + 1e-6) << "rounding to nearest: never more than half a step";

    // 24-bit outputs are never dithered: the setting changes nothing.
    render ("in24.wav", "24-tpdf.wav", Dither::triangular);
    render ("in24.wav", "24-none.wav", Dither::none);
    juce::MemoryBlock a, b;
    dir.getChildFile ("24-tpdf.wav").loadFileAsData (a);
    dir.getChildFile ("24-none.wav").loadFileAsData (b);
    EXPECT_GT (a.getSize(), 0u);
    EXPECT_TRUE (a == b);
}
