// The 256-point real transform against a naive DFT in double precision, and
// its kernels (portable, SSE2, AVX2) against each other, to the bit.

#include "engine/CpuFeatures.h"
#include "engine/RealFft.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace sorvane;
using engine::RealFft;

namespace
{
constexpr int size = RealFft::size;
constexpr int numBins = RealFft::numBins;

std::vector<std::complex<double>> naiveSpectrum (const std::vector<float>& x)
{
    std::vector<std::complex<double>> spectrum ((size_t) numBins);
    for (int k = 0; k < numBins; ++k)
        for (int n = 0; n < size; ++n)
            spectrum[(size_t) k] += (double) x[(size_t) n] * std::polar (1.0, -2.0 * test::pi * (double) ((n * k) % size) / size);
    return spectrum;
}

/** sum over n of X[k] e^(2 pi i n k / 256) for the Hermitian spectrum bins 0..128 define
    (the imaginary parts of bins 0 and 128 play no part). */
std::vector<double> naiveInverse (const std::vector<std::complex<double>>& spectrum)
{
    std::vector<double> x ((size_t) size);
    for (int n = 0; n < size; ++n)
    {
        double sum = spectrum[0].real() + spectrum[(size_t) numBins - 1].real() * (n % 2 == 0 ? 1.0 : -1.0);
        for (int k = 1; k < numBins - 1; ++k)
            sum += 2.0 * (spectrum[(size_t) k] * std::polar (1.0, 2.0 * test::pi * (double) ((n * k) % size) / size)).real();
        x[(size_t) n] = sum;
    }
    return x;
}

struct Signal
{
    std::string what;
    std::vector<float> samples;
};

/** The inputs the transform meets: noise, a zero-padded frame as the STFT
    makes, impulses at the edges of each quarter, tones on and between bins. */
std::vector<Signal> signals (uint64_t seed)
{
    std::vector<Signal> all;
    test::Noise noise (seed);
    std::vector<float> x ((size_t) size);
    for (auto& v : x)
        v = noise.next();
    all.push_back ({ "noise", x });
    for (int n = 192; n < size; ++n)
        x[(size_t) n] = 0.0f;
    all.push_back ({ "noise, last quarter zero", x });
    for (const int at : { 0, 1, 63, 64, 127, 128, 191, 192, 255 })
    {
        std::vector<float> impulse ((size_t) size, 0.0f);
        impulse[(size_t) at] = 1.0f;
        all.push_back ({ "impulse at " + std::to_string (at), impulse });
    }
    for (const double bin : { 0.0, 1.0, 37.0, 37.5, 64.0, 127.0, 128.0 })
    {
        std::vector<float> tone ((size_t) size);
        for (int n = 0; n < size; ++n)
            tone[(size_t) n] = (float) (0.5 * std::cos (2.0 * test::pi * bin * n / size + 0.3));
        all.push_back ({ "tone at bin " + std::to_string (bin), tone });
    }
    return all;
}

/** The frames two kernels must transform to the same bits: the signals above,
    silence, full-scale values, a full-scale sine, and many frames of noise at
    levels from 2^-30 to 2^30 (whole frames, and each sample its own level),
    down to the subnormals. The noise comes from seed + 1, apart from the
    signals' own. */
std::vector<Signal> kernelFrames (uint64_t seed)
{
    auto all = signals (seed);
    auto frameOf = [] (auto valueAt) {
        std::vector<float> x ((size_t) size);
        for (int n = 0; n < size; ++n)
            x[(size_t) n] = valueAt (n);
        return x;
    };
    all.push_back ({ "zeros", frameOf ([] (int) { return 0.0f; }) });
    all.push_back ({ "full scale +1", frameOf ([] (int) { return 1.0f; }) });
    all.push_back ({ "full scale -1", frameOf ([] (int) { return -1.0f; }) });
    all.push_back ({ "full scale, alternating sign", frameOf ([] (int n) { return n % 2 == 0 ? 1.0f : -1.0f; }) });
    all.push_back ({ "full-scale sine", frameOf ([] (int n) { return (float) std::sin (2.0 * test::pi * 10.3 * n / size); }) });
    test::Noise noise (seed + 1);
    all.push_back ({ "full scale, random signs", frameOf ([&noise] (int) { return noise.next() < 0.0f ? -1.0f : 1.0f; }) });
    all.push_back ({ "subnormal noise", frameOf ([&noise] (int) { return std::ldexp (noise.next(), -130); }) });
    for (int frame = 0; frame < 1000; ++frame)
    {
        const bool perSample = frame % 2 == 1;
        const int exponent = frame % 61 - 30;
        all.push_back ({ "random frame " + std::to_string (frame), frameOf ([&noise, perSample, exponent] (int) {
                             const int e = perSample ? (int) std::lround (30.0f * noise.next()) : exponent;
                             return std::ldexp (noise.next(), e);
                         }) });
    }
    return all;
}

/** Random spectra at levels from 2^-20 to 2^20, with values in the imaginary
    parts of bins 0 and 128 that the inverse ignores; from seed + 2. */
std::vector<std::vector<float>> kernelSpectra (uint64_t seed)
{
    test::Noise noise (seed + 2);
    std::vector<std::vector<float>> all;
    for (int round = 0; round < 200; ++round)
    {
        std::vector<float> spectrum ((size_t) (2 * numBins));
        for (auto& v : spectrum)
            v = std::ldexp (noise.next(), round % 41 - 20);
        all.push_back (spectrum);
    }
    return all;
}

uint32_t bitsOf (float v)
{
    uint32_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    return bits;
}

/** kernel against the SSE2 kernel: forward on each frame, inverse on that
    frame's spectrum and on random spectra; every value the same bits (so
    +0 and -0 differ too). */
void expectTheVectorKernelsBits (RealFft::Kernel kernel)
{
    constexpr uint64_t seed = 8484;
    SCOPED_TRACE ("seed " + std::to_string (seed));
    std::printf ("random frames and spectra from seed %llu\n", (unsigned long long) seed);
    RealFft vector (RealFft::Kernel::vector), other (kernel);
    ASSERT_EQ (other.kernelInUse(), kernel);
    ASSERT_EQ (vector.kernelInUse(), RealFft::Kernel::vector);

    auto sameInverse = [&vector, &other] (const std::string& what) {
        std::copy (vector.spectrum(), vector.spectrum() + 2 * numBins, other.spectrum());
        vector.inverseUnscaled();
        other.inverseUnscaled();
        for (int n = 0; n < size; ++n)
            if (bitsOf (other.time()[n]) != bitsOf (vector.time()[n]))
                return ::testing::AssertionFailure() << what << ", inverse, sample " << n << ": " << other.time()[n] << " against " << vector.time()[n];
        return ::testing::AssertionSuccess();
    };
    for (const auto& s : kernelFrames (seed))
    {
        std::copy (s.samples.begin(), s.samples.end(), vector.time());
        std::copy (s.samples.begin(), s.samples.end(), other.time());
        vector.forward();
        other.forward();
        for (int i = 0; i < 2 * numBins; ++i)
            ASSERT_EQ (bitsOf (other.spectrum()[i]), bitsOf (vector.spectrum()[i])) << s.what << ", forward, value " << i << ": " << other.spectrum()[i] << " against " << vector.spectrum()[i];
        ASSERT_TRUE (sameInverse (s.what));
    }
    int round = 0;
    for (const auto& spectrum : kernelSpectra (seed))
    {
        std::copy (spectrum.begin(), spectrum.end(), vector.spectrum());
        ASSERT_TRUE (sameInverse ("random spectrum " + std::to_string (round++)));
    }
}

double energyOf (const std::vector<float>& x)
{
    double sum = 0.0;
    for (const float v : x)
        sum += (double) v * v;
    return sum;
}
} // namespace

TEST (RealFft, ForwardMatchesANaiveDft)
{
    // Float rounding grows with log2 of the length: every bin lies within
    // 1e-6 of the signal's root-sum-square (the size of a full-scale bin).
    constexpr uint64_t seed = 5151;
    SCOPED_TRACE ("seed " + std::to_string (seed));
    RealFft fft;
    double worst = 0.0;
    for (const auto& s : signals (seed))
    {
        std::copy (s.samples.begin(), s.samples.end(), fft.time());
        fft.forward();
        const auto want = naiveSpectrum (s.samples);
        const double scale = std::sqrt (energyOf (s.samples) * size);
        for (int k = 0; k < numBins; ++k)
        {
            const std::complex<double> got (fft.spectrum()[2 * k], fft.spectrum()[2 * k + 1]);
            const double error = std::abs (got - want[(size_t) k]) / scale;
            worst = std::max (worst, error);
            ASSERT_LT (error, 1.0e-6) << s.what << ", bin " << k << ": " << got << " against " << want[(size_t) k];
        }
        EXPECT_EQ (fft.spectrum()[1], 0.0f) << s.what << ": bin 0 is real";
        EXPECT_EQ (fft.spectrum()[2 * numBins - 1], 0.0f) << s.what << ": bin 128 is real";
        for (int n = 0; n < size; ++n)
            ASSERT_EQ (fft.time()[n], s.samples[(size_t) n]) << s.what << ": the input is left as it was";
    }
    std::printf ("largest error against the DFT: %.3g of the signal's root-sum-square\n", worst);
}

TEST (RealFft, InverseMatchesANaiveInverseDft)
{
    // Random spectra, with values in the imaginary parts of bins 0 and 128
    // that a real inverse must ignore.
    constexpr uint64_t seed = 6262;
    SCOPED_TRACE ("seed " + std::to_string (seed));
    test::Noise noise (seed);
    RealFft fft;
    for (int round = 0; round < 8; ++round)
    {
        std::vector<std::complex<double>> spectrum ((size_t) numBins);
        double energy = 0.0;
        for (int k = 0; k < numBins; ++k)
        {
            const float re = 10.0f * noise.next(), im = 10.0f * noise.next();
            spectrum[(size_t) k] = { re, im };
            fft.spectrum()[2 * k] = re;
            fft.spectrum()[2 * k + 1] = im;
            energy += (double) re * re + (double) im * im;
        }
        const std::vector<float> before (fft.spectrum(), fft.spectrum() + 2 * numBins);
        fft.inverseUnscaled();
        const auto want = naiveInverse (spectrum);
        const double scale = std::sqrt (2.0 * energy * size);
        for (int n = 0; n < size; ++n)
            ASSERT_LT (std::abs (fft.time()[n] - want[(size_t) n]) / scale, 1.0e-6) << "round " << round << ", sample " << n;
        for (int i = 0; i < 2 * numBins; ++i)
            ASSERT_EQ (fft.spectrum()[i], before[(size_t) i]) << "the spectrum is left as it was";
    }
}

TEST (RealFft, InverseOfForwardIsTheSignalTimes256)
{
    constexpr uint64_t seed = 7373;
    SCOPED_TRACE ("seed " + std::to_string (seed));
    RealFft fft;
    for (const auto& s : signals (seed))
    {
        std::copy (s.samples.begin(), s.samples.end(), fft.time());
        fft.forward();
        fft.inverseUnscaled();
        const double scale = std::sqrt (energyOf (s.samples) / size);
        for (int n = 0; n < size; ++n)
            ASSERT_NEAR (fft.time()[n] / size, s.samples[(size_t) n], 1.0e-6 * scale + 1.0e-12) << s.what << ", sample " << n;
    }
}

TEST (RealFft, VectorAndPortableKernelsGiveTheSameNumbers)
{
    // The portable kernel is what a build without SSE2 runs: the same
    // operations lane by lane, so the same bits.
    expectTheVectorKernelsBits (RealFft::Kernel::portable);
}

TEST (RealFft, WideAndVectorKernelsGiveTheSameNumbers)
{
    // The AVX2 kernel runs eight transforms side by side where the SSE2
    // kernel runs four, each by the same operations: the same bits, so a
    // session sounds the same on any processor.
    if (! engine::cpuHasAvx2())
        GTEST_SKIP() << "this processor has no AVX2, so the wide kernel cannot run here";
    expectTheVectorKernelsBits (RealFft::Kernel::wide);
}

TEST (RealFft, RunsTheFastestKernelTheProcessorHas)
{
    const auto fastest = engine::cpuHasAvx2() ? RealFft::Kernel::wide : RealFft::Kernel::vector;
    EXPECT_EQ (RealFft::fastestKernel(), fastest);
    EXPECT_EQ (RealFft().kernelInUse(), fastest);
    // Asked for, each runs where it can; wide without AVX2 runs the SSE2 kernel.
    EXPECT_EQ (RealFft (RealFft::Kernel::wide).kernelInUse(), fastest);
    EXPECT_EQ (RealFft (RealFft::Kernel::vector).kernelInUse(), RealFft::Kernel::vector);
    EXPECT_EQ (RealFft (RealFft::Kernel::portable).kernelInUse(), RealFft::Kernel::portable);
}
