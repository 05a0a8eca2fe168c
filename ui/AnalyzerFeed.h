#pragma once

#include "plugin/PluginProcessor.h"
#include "ui/AnalyzerPlot.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace sorvane::ui
{
/** What the ess analyser reads from the processor each frame, turned into
    what it shows: the input and output spectra as 240 display points each,
    the ride line approaching the detector's threshold, and the time of the
    newest ess.

    The spectra are a 4096-point Hann-windowed transform of the newest audio
    on a per-bin scale: a bin's level is its power times (2 / 4096)^2 in dB,
    so a sine centred on a bin reads its amplitude in dBFS. A display point
    shows the mean power of the bins around it (the power between bin centres
    taken as a straight line, averaged over the stretch of the axis halfway to
    each neighbouring point): where points lie closer than bins the curve runs
    smoothly between bins instead of in flat steps, and where a point spans
    many bins it reads their mean, which for a flat noise band is every bin's
    level. Then instant rise, 30 % of the way down per frame, smoothed across
    neighbours.

    Message thread only. It is the only reader of the processor's two display
    taps; the meters and the telemetry header are read with their lock-free
    protocols. The transform engine and the buffers are made once. */
class AnalyzerFeed
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder; // 4096
    static constexpr int maxDrainChunk = 2048;

    using Points = AnalyzerPlot::Points;
    using DisplayTap = sorvane::plugin::SorvaneAudioProcessor::DisplayTap;

    explicit AnalyzerFeed (sorvane::plugin::SorvaneAudioProcessor& processor);

    /** One frame at `nowSeconds`: drains both taps, moves the ride line, reads
        the telemetry header. True when something shown changed: a display
        point by more than 0.1 dB, the ride line by more than 0.15 dB, or the
        header (a new ess, or a new epoch after a prepare). A failed header
        read counts as unchanged. */
    bool update (double nowSeconds);

    /** Drains one tap into its 4096-sample history and, when new audio came
        and the history is full, transforms it into the 240 display points
        (without audio the points sink by 1.1 dB per call). True when a point
        moved by more than 0.1 dB. */
    bool drainAndTransform (DisplayTap::Reader tap, std::vector<float>& history, int& fill, Points& points);

    const Points& inputPoints() const noexcept { return inPoints; }
    const Points& outputPoints() const noexcept { return outPoints; }
    /** The ride line, on the detector's level scale; starts at -120 dB and
        moves 35 % of the way to the threshold each frame. */
    float rideDisplayDb() const noexcept { return rideDb; }

    /** Where a threshold on the detector's scale sits on the curve's scale,
        for a band `bandBins` detector bins wide: the level every bin of the
        spectrum shows for a flat band whose summed power the detector reads
        as the threshold. The detector sums bandBins bins, each holding the
        detector window's energy times the signal's power per sample; each
        analyser bin holds its own window's energy times the same, shown
        times (2 / 4096)^2. So the line lies at the threshold less
        10 log10 (bandBins x 96) plus 10 log10 (1536 x 4 / 4096^2): 54.2 dB
        plus 10 log10 (bandBins) below it (69 dB for the default band at
        48 kHz). A hump drawn over the line is a band above the threshold. */
    static float rideLineLevelDb (float thresholdDb, int bandBins) noexcept;

    /** The detector's bins for a band at the processor's sample rate
        (48 kHz before the first prepare). */
    int detectorBandBins (float bandLoHz, float bandHiHz) const noexcept;

    /** The power a bin of the display's transform gets from white noise of
        unit variance, times the display's (2 / 4096)^2: 3 / 8192. */
    static double binNoiseGain() noexcept;
    /** When the newest ess arrived, on the update's clock; -10 before any and
        after a new epoch. */
    double lastEssSeconds() const noexcept { return lastEventSeconds; }

private:
    void updateBinRanges();

    sorvane::plugin::SorvaneAudioProcessor& processor;

    juce::dsp::FFT fft { fftOrder };
    std::array<float, fftSize> window {};
    std::vector<float> scratch;
    std::vector<double> power, area; // per bin, and the curve's area up to each bin
    std::vector<float> inHistory, outHistory;
    int inFill = 0, outFill = 0;
    Points inPoints {}, outPoints {};

    // Stretch of the axis each display point averages, in bins, for the
    // sample rate they were made for.
    std::array<double, AnalyzerPlot::numPoints> pointFromBin {}, pointToBin {};
    double binRangesRate = -1.0;

    float rideDb = -120.0f;

    uint64_t seenEpoch = 0, seenCount = 0;
    double lastEventSeconds = -10.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyzerFeed)
};
} // namespace sorvane::ui
