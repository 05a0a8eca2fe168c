#pragma once

#include "engine/Learn.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace sorvane::plugin
{
class SorvaneAudioProcessor;
}

namespace sorvane::tools
{
/** --learn: LEARN's analysis over an audio file instead of the plug-in's
    last seconds.

    The file's channels are mixed to mono (their mean, as the plug-in's audio
    history holds them) and fed to the analysis in 1024-sample blocks from its
    first sample up to a cap of `learnCapSamples` (10 minutes at 48 kHz).
    Shorter than the plug-in's 262144-sample history, the file is preceded by
    silence to that length, exactly as the plug-in's history is after a short
    recording, so the same audio gives the same figures in both. */
constexpr juce::int64 learnCapSamples = 28800000;

struct FileLearnResult
{
    engine::LearnResult learned;
    juce::int64 analysedSamples = 0; // of the file, after the cap
    juce::int64 fileSamples = 0;
    double sampleRate = 0.0;
};

/** False with a one-line `error` when the file cannot be read; a file read
    but with too little ess material is a result whose `learned` failed. */
bool learnFromFile (const juce::File& file, FileLearnResult& out, juce::String& error);

/** Writes "bandLo", "bandHi" and "amount" and the processor's calibration,
    as the plug-in's LEARN does. */
bool applyLearned (const engine::LearnResult& learned, juce::AudioProcessorValueTreeState& parameters,
                   const std::function<void (float)>& setRefCalDb);

/** One line saying what LEARN set, from the stored parameter values. */
juce::String describeLearned (const FileLearnResult& result, juce::AudioProcessorValueTreeState& parameters,
                              float refCalDb);

} // namespace sorvane::tools

namespace sorvane::tools
{
struct RenderOptions;

/** --learn and --learn-optional on the built-in processor: learns from the
    input file and applies the result. `message` gets the line to show: what
    was set, or (with --learn-optional) why nothing was; `result` what the
    analysis found (result.learned.succeeded() tells whether it was applied).
    False with `error`
    when the file cannot be read, or it has too little ess material and the
    option is --learn. */
bool runLearnOption (const RenderOptions& options, const juce::File& input, sorvane::plugin::SorvaneAudioProcessor& processor,
                     FileLearnResult& result, juce::String& message, juce::String& error);
} // namespace sorvane::tools
