#include "ui/AnalyzerFeed.h"

#include <cmath>

namespace sorvane::ui
{
namespace
{
    constexpr int numPoints = AnalyzerPlot::numPoints;
    constexpr float floorDb = AnalyzerPlot::floorDb;
    constexpr double fallbackBinScale = 0.08533333;     // 4096 / 48000, before the first prepare
} // namespace

AnalyzerFeed::AnalyzerFeed (sorvane::plugin::SorvaneAudioProcessor& p)
    : processor (p)
{
    for (int n = 0; n < fftSize; ++n)
        window[(size_t) n] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / fftSize));
    scratch.assign (2 * fftSize, 0.0f);
    inHistory.assign (fftSize, 0.0f);
    outHistory.assign (fftSize, 0.0f);
    inPoints.fill (floorDb);
    outPoints.fill (floorDb);
}

void AnalyzerFeed::updateBinRanges()
{
    const double rate = processor.getSampleRate();
    if (rate == binRangesRate)
        return;
    binRangesRate = rate;

    const double binScale = rate > 1000.0 ? (double) fftSize / rate : fallbackBinScale;
    auto binAt = [binScale] (int index)
    { return juce::jlimit (1, fftSize / 2 - 1, (int) (AnalyzerPlot::pointFrequency (index) * binScale)); };

    for (int i = 0; i < numPoints; ++i)
    {
        pointLowBin[(size_t) i] = binAt (i);
        pointHighBin[(size_t) i] = juce::jmax (pointLowBin[(size_t) i], binAt (juce::jmin (i + 1, numPoints - 1)));
    }
}

bool AnalyzerFeed::drainAndTransform (DisplayTap::Reader tap, std::vector<float>& history, int& fill, Points& points)
{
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
            std::move (history.begin() + n, history.end(), history.begin());
            std::copy (scratch.begin(), scratch.begin() + n, history.end() - n);
        }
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
    std::fill (scratch.begin() + fftSize, scratch.end(), 0.0f);
    fft.performRealOnlyForwardTransform (scratch.data(), true);

    updateBinRanges();

    bool changed = false;
    Points moved;
    constexpr float magnitudeScale = 2.0f / (float) fftSize;
    for (int i = 0; i < numPoints; ++i)
    {
        float peak = 0.0f;
        for (int k = pointLowBin[(size_t) i]; k <= pointHighBin[(size_t) i]; ++k)
        {
            const float re = scratch[(size_t) (2 * k)], im = scratch[(size_t) (2 * k + 1)];
            peak = juce::jmax (peak, re * re + im * im);
        }
        const float magnitude = std::sqrt (peak) * magnitudeScale;
        const float level = magnitude > 0.0f ? juce::jmax (floorDb, 20.0f * std::log10 (magnitude)) : floorDb;

        // Instant rise, 30 % of the way down per update.
        const float v = points[(size_t) i];
        const float next = level >= v ? level : v + 0.3f * (level - v);
        changed = changed || std::abs (next - v) > 0.1f;
        moved[(size_t) i] = next;
    }

    points[0] = moved[0];
    points[numPoints - 1] = moved[numPoints - 1];
    for (int i = 1; i < numPoints - 1; ++i)
        points[(size_t) i] = 0.25f * moved[(size_t) (i - 1)] + 0.5f * moved[(size_t) i] + 0.25f * moved[(size_t) (i + 1)];

    return changed;
}

bool AnalyzerFeed::update (double nowSeconds)
{
    const bool changedIn = drainAndTransform (processor.getInputTap(), inHistory, inFill, inPoints);
    const bool changedOut = drainAndTransform (processor.getOutputTap(), outHistory, outFill, outPoints);

    bool changed = changedIn || changedOut;
    const float d = processor.getMeters().thresholdDb.load (std::memory_order_relaxed) - rideDb;
    if (std::abs (d) > 0.15f)
    {
        rideDb += 0.35f * d;
        changed = true;
    }

    engine::EventTelemetry::Header header;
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
