/*
 * Turns the processor's input and output display taps into two 240-point dB spectra, and also
 * tracks a ride line and the time of the newest event. update runs drainAndTransform once per tap.
 * drainAndTransform keeps a rolling 4096-sample history for that tap, windows and transforms it,
 * and averages bin power over the bin range of each display point. updateBinRanges rebuilds those
 * ranges only when the sample rate changes. Both taps share the scratch, power and area buffers,
 * so they are processed one after the other. The ride level and the telemetry counters carry over
 * from frame to frame.
 */
#include "ui/AnalyzerFeed.h"

#include "engine/DetectorChain.h"
#include "engine/Stft.h"

#include <cmath>

namespace sorvane::ui
{
namespace
{
    constexpr int numPoints = AnalyzerPlot::numPoints;
    constexpr float floorDb = AnalyzerPlot::floorDb;
    constexpr double fallbackBinScale = 0.08533333; // 4096 / 48000, before the first prepare
} // namespace

AnalyzerFeed::AnalyzerFeed (sorvane::plugin::SorvaneAudioProcessor& p)
    : processor (p)
{
    // This is a periodic Hann window: dividing by fftSize rather than fftSize - 1 is what gives
    // the 3/8 sum of squares that binNoiseGain relies on.
    for (int n = 0; n < fftSize; ++n)
        window[(size_t) n] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / fftSize));
    // The buffer is twice fftSize because the real-only JUCE transform needs a 2N-float buffer;
    // the drain reuses it, so maxDrainChunk must not exceed its size.
    scratch.assign (2 * fftSize, 0.0f);
    power.assign (fftSize / 2 + 1, 0.0);
    area.assign (fftSize / 2 + 1, 0.0);
    inHistory.assign (fftSize, 0.0f);
    outHistory.assign (fftSize, 0.0f);
    inPoints.fill (floorDb);
    outPoints.fill (floorDb);
}

void AnalyzerFeed::updateBinRanges()
{
    const double rate = processor.getSampleRate();
    // binRangesRate starts at -1, so the first call always builds the ranges; after that they are
    // rebuilt only when the rate changes.
    if (rate == binRangesRate)
        return;
    binRangesRate = rate;

    // Each point stands for the stretch of the axis halfway to its
    // neighbours (a ratio of sqrt (833.33^(1/239)) either side).
    const double binScale = rate > 1000.0 ? (double) fftSize / rate : fallbackBinScale;
    const double halfStep = std::sqrt (AnalyzerPlot::pointFrequency (1) / AnalyzerPlot::pointFrequency (0));
    // Bins are clamped to [1, 2047] so the interpolation below always has a bin above to read; DC
    // and Nyquist are never part of a range.
    auto binAt = [binScale] (double hz) { return juce::jlimit (1.0, (double) (fftSize / 2 - 1), hz * binScale); };

    for (int i = 0; i < numPoints; ++i)
    {
        const double f = AnalyzerPlot::pointFrequency (i);
        // Low points span only a fraction of a bin. At 48 kHz point 0 covers about 23.7–24.3 Hz,
        // which is bins 2.02 to 2.08, so it reads an interpolated value instead of a flat step.
        pointFromBin[(size_t) i] = binAt (f / halfStep);
        pointToBin[(size_t) i] = binAt (f * halfStep);
    }
}

bool AnalyzerFeed::drainAndTransform (DisplayTap::Reader tap, std::vector<float>& history, int& fill, Points& points)
{
    // A history of any other size is replaced by fftSize zeros, so the shifts below can assume
    // exactly fftSize samples.
    if ((int) history.size() != fftSize)
        history.assign (fftSize, 0.0f);

    // Drain everything, at most 2048 samples at a time; the history keeps the newest 4096.
    bool anyArrived = false;
    for (;;)
    {
        const int n = tap.read (scratch.data(), maxDrainChunk);
        if (n <= 0)
            break;
        anyArrived = true;
        if (n >= fftSize)
        {
            std::copy (scratch.begin() + (n - fftSize), scratch.begin() + n, history.begin());
        }
        else
        {
            // The history shifts left by n and the chunk is appended, which keeps the samples in
            // oldest-to-newest order under the window.
            std::move (history.begin() + n, history.end(), history.begin());
            std::copy (scratch.begin(), scratch.begin() + n, history.end() - n);
        }
        // fill counts the samples seen, capped at fftSize. Until it reaches fftSize the history
        // still has leading zeros, so the check after the drain skips the transform.
        fill = juce::jmin (fftSize, fill + n);
    }

    if (! anyArrived)
    {
        // Playback stopped: the spectra sink to the floor.
        bool lowered = false;
        for (auto& p : points)
        {
            if (p > floorDb + 0.5f)
            {
                // From -20 dB a point needs 64 calls to drop to within 0.5 dB of the floor.
                // Returning false once nothing moves lets the caller stop repainting.
                p -= 1.1f;
                lowered = true;
            }
        }
        return lowered;
    }

    if (fill < fftSize)
        return false;

    for (int n = 0; n < fftSize; ++n)
        scratch[(size_t) n] = history[(size_t) n] * window[(size_t) n];
    // Only the first fftSize floats are input; the upper half still holds drained samples and is
    // cleared before the transform.
    std::fill (scratch.begin() + fftSize, scratch.end(), 0.0f);
    // Passing true skips the negative frequencies, leaving bin k's real and imaginary parts at 2k
    // and 2k + 1.
    fft.performRealOnlyForwardTransform (scratch.data(), true);

    updateBinRanges();

    // The power between bin centres is a straight line; area[k] is its
    // integral from bin 0 to bin k, so a point's mean over any stretch of
    // bins is two lookups.
    constexpr int numBins = fftSize / 2 + 1;
    for (int k = 0; k < numBins; ++k)
    {
        const double re = scratch[(size_t) (2 * k)], im = scratch[(size_t) (2 * k + 1)];
        power[(size_t) k] = re * re + im * im;
    }
    area[0] = 0.0;
    // Trapezoid rule: each step adds the area under the straight line between two neighbouring bin
    // centres.
    for (int k = 1; k < numBins; ++k)
        area[(size_t) k] = area[(size_t) (k - 1)] + 0.5 * (power[(size_t) (k - 1)] + power[(size_t) k]);

    const auto areaUpTo = [this] (double bin) {
        // k is clamped to numBins - 2 so that k + 1 stays in range. The quadratic term integrates
        // the slope; for example bin 10.5 with p0 = 2 and p1 = 4 adds 1 + 0.25 = 1.25 to area[10].
        const int k = juce::jlimit (0, numBins - 2, (int) bin);
        const double t = bin - k, p0 = power[(size_t) k], p1 = power[(size_t) (k + 1)];
        return area[(size_t) k] + t * p0 + 0.5 * t * t * (p1 - p0);
    };

    bool changed = false;
    Points moved;
    constexpr double displayScale = (2.0 / fftSize) * (2.0 / fftSize);
    for (int i = 0; i < numPoints; ++i)
    {
        const double from = pointFromBin[(size_t) i], to = pointToBin[(size_t) i];
        double mean = 0.0;
        // A zero-width range happens when both ends clamp to the same limit; the point then takes
        // the linearly interpolated power at from.
        if (to - from > 1.0e-9)
        {
            mean = (areaUpTo (to) - areaUpTo (from)) / (to - from);
        }
        else
        {
            const int k = juce::jlimit (0, numBins - 2, (int) from);
            mean = power[(size_t) k] + (from - k) * (power[(size_t) (k + 1)] - power[(size_t) k]);
        }
        const double shown = mean * displayScale;
        // Zero power and anything below -90 dB both land on floorDb, so log10 never sees zero.
        const float level = shown > 0.0 ? juce::jmax (floorDb, (float) (10.0 * std::log10 (shown))) : floorDb;

        // Instant rise, 30 % of the way down per update.
        const float v = points[(size_t) i];
        // For example, falling from -20 towards -60 dB moves the point to -32 dB on this update.
        const float next = level >= v ? level : v + 0.3f * (level - v);
        changed = changed || std::abs (next - v) > 0.1f;
        moved[(size_t) i] = next;
    }

    // The blend reads from moved, so every inner point is a 1-2-1 mix of this update's values. The
    // change test above uses the values before this smoothing.
    points[0] = moved[0];
    points[numPoints - 1] = moved[numPoints - 1];
    for (int i = 1; i < numPoints - 1; ++i)
        points[(size_t) i] = 0.25f * moved[(size_t) (i - 1)] + 0.5f * moved[(size_t) i] + 0.25f * moved[(size_t) (i + 1)];

    return changed;
}

double AnalyzerFeed::binNoiseGain() noexcept
{
    // The periodic Hann window's squares sum to 3/8 of its length.
    return 0.375 * fftSize * (2.0 / fftSize) * (2.0 / fftSize);
}

float AnalyzerFeed::rideLineLevelDb (float thresholdDb, int bandBins) noexcept
{
    // Widths of zero or less count as one bin, which keeps the logarithm finite.
    const double bins = juce::jmax (1, bandBins);
    return thresholdDb - (float) (10.0 * std::log10 (bins * engine::Stft::windowEnergy()))
           + (float) (10.0 * std::log10 (binNoiseGain()));
}

int AnalyzerFeed::detectorBandBins (float bandLoHz, float bandHiHz) const noexcept
{
    // Before the first prepare this falls back to 48 kHz, matching the fallback scale used by
    // updateBinRanges.
    const double rate = processor.getSampleRate() > 1000.0 ? processor.getSampleRate() : 48000.0;
    const auto bins = engine::computeBandBins (bandLoHz, bandHiHz, rate / engine::Stft::fftSize);
    // The band's bins are inclusive at both ends, hence the + 1.
    return bins.hi - bins.lo + 1;
}

bool AnalyzerFeed::update (double nowSeconds)
{
    const bool changedIn = drainAndTransform (processor.getInputTap(), inHistory, inFill, inPoints);
    const bool changedOut = drainAndTransform (processor.getOutputTap(), outHistory, outFill, outPoints);

    bool changed = changedIn || changedOut;
    // The ride line moves 35 % of the remaining distance each frame and stops within 0.15 dB of
    // the threshold. From -120 towards -40 the first step reaches -92.
    const float d = processor.getMeters().thresholdDb.load (std::memory_order_relaxed) - rideDb;
    if (std::abs (d) > 0.15f)
    {
        rideDb += 0.35f * d;
        changed = true;
    }

    engine::EventTelemetry::Header header;
    // A new epoch or a new count marks a change. A count of zero sets the time to -10, which shows
    // no glow.
    if (processor.getEventTelemetry().readHeader (header) && (header.epoch != seenEpoch || header.count != seenCount))
    {
        seenEpoch = header.epoch;
        seenCount = header.count;
        lastEventSeconds = header.count != 0 ? nowSeconds : -10.0;
        return true;
    }
    return changed;
}
} // namespace sorvane::ui
