#pragma once

#include "engine/AudioHistory.h"
#include "engine/Learn.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace sorvane::plugin
{
class SorvaneAudioProcessor;
}

/*  LEARN as the plug-in runs it, on the message thread: copy the last 262144
    input samples from the processor's audio history, analyse them
    (engine::analyseForLearn) and write what was found as host parameters and
    the processor's calibration. The editor ends its control gestures first
    and shows the outcome on its LEARN chip afterwards. */

namespace sorvane::plugin
{
/** The audio LEARN analyses: 262144 samples, the recorded ones at the end
    (newest last), the beginning zeroed when less was recorded. */
struct LearnRecording
{
    std::vector<float> samples;
    uint64_t recordedSamples = 0; // since the processor's last prepare (not capped)
    double sampleRate = 0.0;
};

/** Copies the history with its sequence-checked read, at most three
    attempts; false when none gave a consistent copy. */
bool readLearnRecording (const engine::AudioHistory& history, LearnRecording& out);

/** History read and analysis; nothing is written anywhere. */
engine::LearnResult analyseLearnHistory (const engine::AudioHistory& history);

/** Writes a successful result: "bandLo", "bandHi" and "amount", each as its
    own complete host gesture in that order (an identifier the tree lacks is
    skipped), then the calibration through `setRefCalDb`. A failed result
    changes nothing. Returns whether anything was applied. */
bool applyLearnResult (const engine::LearnResult& result, juce::AudioProcessorValueTreeState& parameters,
                       const std::function<void (float)>& setRefCalDb);

/** The whole command on the processor: read, analyse, apply. */
engine::LearnResult runLearn (sorvane::plugin::SorvaneAudioProcessor& processor);

} // namespace sorvane::plugin
