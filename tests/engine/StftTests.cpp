/*
 * Tests the STFT that delays and optionally reshapes audio through a per-frame spectrum callback.
 * runStft builds a fresh Stft, installs the callback and feeds the input in a repeating pattern of
 * chunk sizes. The tests check the latency and unit gain, that chunking changes no output bit,
 * that scaling the bins scales the output, that the callback's spectrum is the interleaved real
 * and imaginary DFT of the windowed frame, and that pass-through frames match unchanged
 * transformed ones.
 */
#include "engine/Stft.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <complex>

using sorvane::engine::Stft;
namespace test = sorvane::test;

namespace
{
// Chunk sizes repeat in order, for example 7, 48, 1, 300, 97, 7, ...; the last chunk is cut to
// what remains.
std::vector<float> runStft (const std::vector<float>& input, const std::vector<int>& chunkSizes,
                            Stft::FrameCallback callback = {})
{
    Stft stft;
    stft.prepare();
    // Installed before the first process call, so the callback sees every frame.
    stft.setFrameCallback (std::move (callback));
    std::vector<float> output (input.size());
    size_t pos = 0, chunk = 0;
    while (pos < input.size())
    {
        const size_t n = std::min ((size_t) chunkSizes[chunk++ % chunkSizes.size()], input.size() - pos);
        stft.process (input.data() + pos, output.data() + pos, (int) n);
        pos += n;
    }
    return output;
}
} // namespace

// A unit impulse must appear exactly once, at Stft::latencySamples, with gain one.
TEST (Stft, ImpulseComesOutAtSample191WithUnitGain)
{
    std::vector<float> impulse (1024, 0.0f);
    impulse[0] = 1.0f;
    const auto out = runStft (impulse, { 64 });

    for (size_t n = 0; n < out.size(); ++n)
        EXPECT_NEAR (out[n], n == Stft::latencySamples ? 1.0f : 0.0f, 1e-5f) << "sample " << n;
}

TEST (Stft, ConstantPassesAtUnitGainAfterTheLatency)
{
    const auto out = runStft (std::vector<float> (2000, 0.5f), { 48 });
    for (size_t n = 0; n < (size_t) Stft::latencySamples; ++n)
        EXPECT_NEAR (out[n], 0.0f, 1e-6f);
    // The steady level is checked only once whole frames hold the constant, from latencySamples +
    // frameLength; the ramp before that is not checked.
    for (size_t n = Stft::latencySamples + Stft::frameLength; n < out.size(); ++n)
        ASSERT_NEAR (out[n], 0.5f, 1e-5f) << "sample " << n;
}

TEST (Stft, ChunkingDoesNotChangeTheOutput)
{
    const uint64_t seed = 20261212;
    SCOPED_TRACE ("noise seed " + std::to_string (seed));
    test::Noise noise (seed);
    std::vector<float> input (5000);
    for (auto& x : input)
        x = noise.next();

    // Steps of 4 through the interleaved pairs halve the real part of bins 0, 2, 4, ..., so the
    // output depends on every frame being cut at the same place.
    auto halve = [] (float* spectrum) { for (int i = 0; i < 2 * Stft::numBins; i += 4) spectrum[i] *= 0.5f; };
    // The reference runs one sample at a time; every other pattern must match it bit for bit.
    const auto reference = runStft (input, { 1 }, halve);
    for (const auto& chunks : std::vector<std::vector<int>> { { 48 }, { 1000 }, { 7, 48, 1, 300, 97 } })
    {
        const auto out = runStft (input, chunks, halve);
        for (size_t n = 0; n < out.size(); ++n)
            ASSERT_EQ (out[n], reference[n]) << "chunk pattern starting " << chunks[0] << ", sample " << n;
    }
}

TEST (Stft, ScalingEveryBinScalesTheSteadyStateOutput)
{
    const auto input = test::sine (48000.0, 1000.0, 0.5f, 4800);
    for (const float g : { 0.0f, 0.25f, 2.0f })
    {
        // g = 0 must give silence, 0.25 and 2 the delayed sine scaled; the first 1000 samples are
        // skipped.
        const auto out = runStft (input, { 48 }, [g] (float* spectrum) {
            for (int i = 0; i < 2 * Stft::numBins; ++i)
                spectrum[i] *= g;
        });
        for (size_t n = 1000; n < out.size(); ++n)
            ASSERT_NEAR (out[n], g * input[n - Stft::latencySamples], 1e-4f) << "gain " << g << ", sample " << n;
    }
}

TEST (Stft, SpectrumIsTheUnnormalisedDftOfTheWindowedFrame)
{
    const uint64_t seed = 77;
    SCOPED_TRACE ("noise seed " + std::to_string (seed));
    test::Noise noise (seed);
    std::vector<float> input (Stft::hopSize * 6);
    for (auto& x : input)
        x = noise.next();

    std::vector<float> lastSpectrum;
    // Each frame overwrites this, so only the last frame's spectrum is left.
    runStft (input, { 48 }, [&] (float* spectrum) { lastSpectrum.assign (spectrum, spectrum + 2 * Stft::numBins); });
    ASSERT_EQ (lastSpectrum.size(), (size_t) (2 * Stft::numBins));

    // The last frame holds the newest 192 input samples.
    Stft windowSource;
    windowSource.prepare();
    const auto& w = windowSource.getWindow();
    const size_t first = input.size() - Stft::frameLength;
    for (int k = 0; k < Stft::numBins; ++k)
    {
        std::complex<double> sum;
        for (int n = 0; n < Stft::frameLength; ++n)
            sum += (double) w[(size_t) n] * input[first + (size_t) n] * std::polar (1.0, -2.0 * test::pi * k * n / Stft::fftSize);
        EXPECT_NEAR (lastSpectrum[(size_t) (2 * k)], sum.real(), 1e-3) << "bin " << k;
        EXPECT_NEAR (lastSpectrum[(size_t) (2 * k + 1)], sum.imag(), 1e-3) << "bin " << k;
    }
}

// Sums the power of bins 24 to 40 around a 6 kHz full-scale sine; each frame resets the sum, so
// the last frame is the one tested.
TEST (Stft, FullScaleSineReadsAbout38DbOfBandPower)
{
    const auto input = test::sine (48000.0, 6000.0, 1.0f, 1920);
    double bandPower = 0.0;
    runStft (input, { 48 }, [&] (float* spectrum) {
        bandPower = 0.0;
        for (int k = 24; k <= 40; ++k)
            bandPower += (double) spectrum[2 * k] * spectrum[2 * k] + (double) spectrum[2 * k + 1] * spectrum[2 * k + 1];
    });
    EXPECT_NEAR (10.0 * std::log10 (bandPower), 37.9, 0.1);
}

TEST (Stft, PassThroughFramesEqualTransformedUnchangedFrames)
{
    // Skipping the transforms for frames the owner would leave unchanged must
    // not change the stream, including across switches in either direction.
    const uint64_t seed = 99;
    SCOPED_TRACE ("noise seed " + std::to_string (seed));
    test::Noise noise (seed);
    std::vector<float> input (4800);
    for (auto& x : input)
        x = noise.next();

    Stft transformed, mixed;
    transformed.prepare();
    mixed.prepare();
    std::vector<float> a (input.size()), b (input.size());
    for (size_t start = 0; start < input.size(); start += 48)
    {
        // Pass-through turns on and off every 480 samples (ten chunks), starting off, so switches
        // go both ways.
        mixed.setPassThrough ((start / 480) % 2 == 1);
        transformed.process (input.data() + start, a.data() + start, 48);
        mixed.process (input.data() + start, b.data() + start, 48);
    }
    for (size_t n = 0; n < a.size(); ++n)
        ASSERT_NEAR (a[n], b[n], 2e-6f) << "sample " << n;
}
