// The RIDE line against the curve it is drawn over: flat band-limited noise
// of a known level, played through the detector and through the analyser's
// display transform. The detector reads the band's summed power, the display
// each bin's; the line must lie where the band's hump is drawn when the
// detector's band level is the threshold.

#include "ui/AnalyzerFeed.h"

#include "engine/DetectorChain.h"
#include "engine/Stft.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

using sorvane::ui::AnalyzerFeed;
using sorvane::ui::AnalyzerPlot;

namespace
{
constexpr int noiseOrder = 18; // 262144 samples: 64 display transforms, 5461 detector frames

/** White noise of `variance` per sample with everything outside loHz..hiHz
    removed in one long transform (so it also repeats seamlessly): inside the
    band every bin holds the white noise's power. */
std::vector<float> flatBandNoise (double fs, double loHz, double hiHz, double variance, uint64_t seed)
{
    const int n = 1 << noiseOrder;
    juce::dsp::FFT fft (noiseOrder);
    std::vector<float> data ((size_t) (2 * n), 0.0f);
    sorvane::test::Noise noise (seed);
    const float amplitude = (float) std::sqrt (3.0 * variance); // uniform in [-a, a) has variance a^2 / 3
    for (int i = 0; i < n; ++i)
        data[(size_t) i] = amplitude * noise.next();

    fft.performRealOnlyForwardTransform (data.data());
    for (int k = 0; k <= n / 2; ++k)
    {
        const double hz = k * fs / n;
        if (hz >= loHz && hz <= hiHz)
            continue;
        for (const int bin : { k, (n - k) % n })
            data[(size_t) (2 * bin)] = data[(size_t) (2 * bin + 1)] = 0.0f;
    }
    fft.performRealOnlyInverseTransform (data.data());
    data.resize ((size_t) n);
    return data;
}

/** The detector's band level over the whole signal: dB of its mean summed power. */
double detectorBandLevelDb (const std::vector<float>& signal, double fs, float bandLoHz, float bandHiHz, int& bins)
{
    sorvane::engine::DetectorChain chain;
    chain.prepare (fs, true);
    const auto bandBins = sorvane::engine::computeBandBins (bandLoHz, bandHiHz, chain.getBinHz());
    chain.setBandBins (bandBins);
    bins = bandBins.hi - bandBins.lo + 1;
    chain.processBlock (signal.data(), (int) signal.size());

    double sum = 0.0;
    int frames = 0;
    for (const auto& frame : chain.capturedFrames())
        if (frame.time > 0.01) // after the first frames' zeros have passed
        {
            sum += std::pow (10.0, frame.bandLevelDb / 10.0);
            ++frames;
        }
    return 10.0 * std::log10 (sum / juce::jmax (1, frames));
}

/** The band's hump as the analyser draws it: the points well inside the band
    (a sixth of an octave in from each edge), over every 4096-sample stretch
    of the signal transformed on its own, as dB of their mean power. */
double drawnHumpDb (AnalyzerFeed& feed, const std::vector<float>& signal, float bandLoHz, float bandHiHz)
{
    double sum = 0.0;
    int count = 0;
    for (size_t start = 0; start + AnalyzerFeed::fftSize <= signal.size(); start += AnalyzerFeed::fftSize)
    {
        AnalyzerFeed::DisplayTap tap;
        std::vector<float> history;
        int fill = 0;
        AnalyzerFeed::Points points;
        points.fill (AnalyzerPlot::floorDb); // each stretch on its own: no fall-back from the one before
        tap.write (signal.data() + start, AnalyzerFeed::fftSize);
        feed.drainAndTransform (tap.reader(), history, fill, points);

        for (int i = 0; i < AnalyzerPlot::numPoints; ++i)
        {
            const double hz = AnalyzerPlot::pointFrequency (i);
            if (hz > bandLoHz * 1.1225 && hz < bandHiHz / 1.1225)
            {
                sum += std::pow (10.0, points[(size_t) i] / 10.0);
                ++count;
            }
        }
    }
    return 10.0 * std::log10 (sum / juce::jmax (1, count));
}
} // namespace

//==============================================================================
TEST (RideLine, AFlatBandsHumpSitsOnTheLineWhenItsBandLevelIsTheThreshold)
{
    struct Case
    {
        double fs;
        float bandLoHz, bandHiHz;
        double noiseLoHz, noiseHiHz; // wider than the band: the detector's bins all see flat noise
        double variance;
        const char* why;
    };
    const Case cases[] = {
        { 48000.0, 4500.0f, 10000.0f, 3000.0, 13000.0, 1.0e-4, "the default band (30 detector bins)" },
        { 48000.0, 6000.0f, 8000.0f, 4500.0, 9500.0, 1.0e-4, "a narrow band (12 bins): the line rises by 4 dB" },
        { 48000.0, 2000.0f, 16000.0f, 1200.0, 18000.0, 1.0e-2, "the widest band (75 bins), 20 dB louder" },
        { 44100.0, 4500.0f, 10000.0f, 3000.0, 13000.0, 1.0e-4, "another rate: wider bins, fewer of them" },
        { 96000.0, 4500.0f, 10000.0f, 3000.0, 13000.0, 1.0e-4, "a high rate: 15 bins" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        sorvane::plugin::SorvaneAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (c.fs, 512); // as a host does before preparing
        processor.prepareToPlay (c.fs, 512);
        AnalyzerFeed feed (processor);

        const auto noise = flatBandNoise (c.fs, c.noiseLoHz, c.noiseHiHz, c.variance, 0x5eed);
        int bins = 0;
        const double bandLevel = detectorBandLevelDb (noise, c.fs, c.bandLoHz, c.bandHiHz, bins);
        const double hump = drawnHumpDb (feed, noise, c.bandLoHz, c.bandHiHz);
        ASSERT_EQ (bins, feed.detectorBandBins (c.bandLoHz, c.bandHiHz));

        // Each half on its own: the detector sums bins of 96 times the power
        // per sample, the display shows 3/8192 of it per bin. (The display
        // smooths neighbouring points in dB, which reads noise a little low
        // where a point spans few bins: 0.1 dB at 48 kHz, 0.3 dB at 96 kHz.)
        const double perSampleDb = 10.0 * std::log10 (c.variance);
        EXPECT_NEAR (bandLevel, perSampleDb + 10.0 * std::log10 (bins * 96.0), 0.1);
        EXPECT_NEAR (hump, perSampleDb + 10.0 * std::log10 (3.0 / 8192.0), 0.35);

        // With the threshold at the band's level, the line is where the hump is drawn.
        EXPECT_NEAR (AnalyzerFeed::rideLineLevelDb ((float) bandLevel, bins), hump, 0.35);
    }
}

TEST (RideLine, LiesBelowTheThresholdByTheBandsWidth)
{
    // Threshold -> line for bands of 1, 10, 30 and 100 detector bins: 54.2 dB
    // (10 log10 (96 x 8192 / 3)) plus 10 log10 (bins) below the threshold.
    struct Case
    {
        float thresholdDb;
        int bins;
        float lineDb;
    };
    const Case cases[] = {
        { 0.0f, 1, -54.185f },
        { 0.0f, 10, -64.185f },
        { -10.0f, 30, -78.956f },
        { 20.0f, 100, -54.185f },
        { 0.0f, 0, -54.185f }, // no band is read as one bin
    };
    for (const auto& c : cases)
        EXPECT_NEAR (AnalyzerFeed::rideLineLevelDb (c.thresholdDb, c.bins), c.lineDb, 0.002f) << c.bins << " bins";

    EXPECT_NEAR (sorvane::engine::Stft::windowEnergy(), 96.0, 1.0e-9);
    EXPECT_NEAR (AnalyzerFeed::binNoiseGain(), 3.0 / 8192.0, 1.0e-15);
}

TEST (RideLine, WhilePlayingTheDrawnHumpSitsOnTheLineOfItsOwnBandLevel)
{
    // The picture a user sees: the processor plays the noise, the feed takes
    // a frame every 12.5 ms with its rise and fall. Its quick rise holds the
    // hump a little above the noise's mean (0.3 to 0.5 dB), never below it.
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        sorvane::plugin::SorvaneAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (fs, 512);
        processor.prepareToPlay (fs, 512);
        AnalyzerFeed feed (processor);

        const auto noise = flatBandNoise (fs, 3000.0, 13000.0, 1.0e-4, 0x5eed);
        int bins = 0;
        const double bandLevel = detectorBandLevelDb (noise, fs, 4500.0f, 10000.0f, bins);
        const double line = AnalyzerFeed::rideLineLevelDb ((float) bandLevel, bins);

        const int block = (int) std::round (fs * 0.0125);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        double sum = 0.0;
        int count = 0;
        for (size_t start = 0; start + (size_t) block <= noise.size(); start += (size_t) block)
        {
            buffer.copyFrom (0, 0, noise.data() + start, block);
            buffer.copyFrom (1, 0, noise.data() + start, block);
            processor.processBlock (buffer, midi);
            feed.update (1.0);
            if (start < (size_t) fs / 2)
                continue; // the analyser's first half second fills its history
            for (int i = 0; i < AnalyzerPlot::numPoints; ++i)
                if (const double hz = AnalyzerPlot::pointFrequency (i); hz > 4500.0 * 1.1225 && hz < 10000.0 / 1.1225)
                {
                    sum += feed.inputPoints()[(size_t) i];
                    ++count;
                }
        }
        const double drawn = sum / juce::jmax (1, count);
        EXPECT_GE (drawn, line - 0.1);
        EXPECT_LE (drawn, line + 0.75);
    }
}
