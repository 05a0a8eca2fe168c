#pragma once

#include "engine/Stft.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace sorvane::plugin
{
/** The last step of the audio callback, per sample: output trim, the listen
    auditions and the gain-matched bypass crossfade against the dry signal.

    In Precise mode the dry signal first waits out the spectral path's
    191-sample latency, so bypass and the auditions stay time-aligned with the
    processed signal; in Live mode it passes undelayed. Bypass plays the dry
    signal at the loudness of the processed, trimmed output (a match gain
    between 0.7 and 1.4, following over 400 ms, ramping over 100 ms); trim and
    bypass ramp over 10 ms.

    Audio thread: everything but prepare is noexcept, allocates nothing and
    takes no lock. prepare runs on whichever thread prepares the processor. */
class OutputStage
{
public:
    static constexpr int delayLength = engine::Stft::latencySamples;

    /** The match gain's limits: bypass matches the processed output's
        loudness only while the two differ by -3.1 to +2.9 dB. */
    static constexpr double minMatchGain = 0.7, maxMatchGain = 1.4;

    OutputStage();

    /** Sizes the listen filters, clears the dry delay lines and the loudness
        averages, and jumps the ramps to `outputGain` (linear) and to fully
        processed, or fully bypassed when `bypassed`. */
    void prepare (double sampleRate, int maxBlockSize, float outputGain, bool bypassed);

    /** Once per block: where the trim and bypass ramps head. */
    void setTargets (float outputGain, bool bypassed) noexcept;

    /** Once per block while a Band or Voice audition plays: the band edges in Hz,
        kept inside the audio band at low sample rates. */
    void setListenCorners (float lowHz, float highHz) noexcept;

    /** Starts a block's loudness sums. */
    void beginBlock() noexcept;

    /** Runs numSamples samples of numChannels (at most 2) channels in place:
        buffer[start..] holds the processed signal and receives the output.
        `dry` and `correction` (the removed-signal correction, read only for the
        Removed audition) start at the sub-block's first sample. `alignedDryMono`
        receives the mean of the dry channels after the latency delay: the input
        as the analyser and the audio history see it. */
    void process (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels,
                  const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& correction, int listen,
                  bool precise, float* alignedDryMono) noexcept;

    /** Whether a block of digital silence (+0 in every sample, in and
        processed) with the listen mode Off would come out as +0 everywhere
        and change nothing but the ramps and the delay's position: in Precise
        mode the dry delay lines of the first numChannels channels must hold
        only +0 (Live mode has none to wait out). */
    bool restsOnSilence (bool precise, int numChannels) const noexcept;

    /** Instead of process for such a block: the ramps and the delay's
        position move on exactly as process would move them; the buffer is
        left as it is (+0, what process would write) and so is everything
        else (the loudness sums of silence are 0, the listen filters do not
        run with the listen mode Off). The aligned dry signal is +0. */
    void rest (int numSamples, bool precise) noexcept;

    /** After a block of numSamples: the loudness averages follow the block, and
        the match gain heads for their ratio. An empty block changes nothing. */
    void endBlock (int numSamples, int numChannels) noexcept;

    /** Linear ramp: a new target restarts from the current value over the full
        length. Each value is computed from the ramp's start (origin + step * k),
        not by adding the step sample by sample, so a block of values has no
        chain of additions to wait on; the last step lands exactly on the target. */
    struct Ramp
    {
        float current = 0.0f, target = 0.0f, step = 0.0f, origin = 0.0f;
        int remaining = 0, length = 0, taken = 0;

        void jumpTo (float value) noexcept;
        void setTarget (float value) noexcept;
        /** The next n values of the ramp, one per sample. */
        void fill (float* dest, int n) noexcept;
        /** Moves on by n values without writing them. */
        void advance (int n) noexcept;
    };

private:
    Ramp outputGain, wetAmount, matchGain;

    std::array<std::array<float, delayLength>, 2> dryDelay {};
    int dryDelayIndex = 0;
    // The delay lines were found to hold only +0 and have only taken silence
    // since: no need to look again until process() writes something else.
    mutable bool dryDelayKnownZero = false;

    // Listen filters, each instance running both channels: low-pass and high-pass
    // at the lower band edge, low-pass and high-pass at the upper one.
    enum ListenFilter
    {
        lowEdgeLowPass,
        lowEdgeHighPass,
        highEdgeLowPass,
        highEdgeHighPass,
        numListenFilters
    };
    std::array<juce::dsp::LinkwitzRileyFilter<float>, numListenFilters> listenFilters;

    double dryMeanSquare = 1e-12, outputMeanSquare = 1e-12, loudnessCoefficient = 0.0;
    int blockDecayLength = -1; // the block length blockDecay was made for
    double blockDecay = 1.0;   // loudnessCoefficient ^ blockDecayLength
    double blockDrySum = 0.0, blockOutputSum = 0.0;
    double sampleRate = 48000.0;
};

} // namespace sorvane::plugin
