#include "plugin/LearnCommand.h"

#include "params/Parameters.h"
#include "plugin/PluginProcessor.h"

namespace sorvane::plugin
{
bool readLearnRecording (const engine::AudioHistory& history, LearnRecording& out)
{
    // The history's own read zeroes the buffer and retries a torn copy up to
    // three times; LEARN never waits for the audio thread.
    out.samples.assign ((size_t) engine::AudioHistory::capacity, 0.0f);
    engine::AudioHistory::ReadResult read;
    if (! history.read (out.samples.data(), read))
        return false;

    out.recordedSamples = read.samplesSinceStart;
    out.sampleRate = read.sampleRate;
    return true;
}

engine::LearnResult analyseLearnHistory (const engine::AudioHistory& history)
{
    LearnRecording recording;
    if (! readLearnRecording (history, recording))
    {
        engine::LearnResult failed;
        failed.failure = engine::LearnFailure::historyUnreadable;
        return failed;
    }

    return engine::analyseForLearn (recording.samples.data(), (int) recording.samples.size(), recording.sampleRate,
                                    (int64_t) recording.recordedSamples);
}

bool applyLearnResult (const engine::LearnResult& result, juce::AudioProcessorValueTreeState& parameters,
                       const std::function<void (float)>& setRefCalDb)
{
    if (! result.succeeded())
        return false;

    // One complete gesture per parameter: hosts record three separate changes.
    // The parameter stores the value as it stores any: limited and snapped.
    const std::pair<const char*, float> writes[] = { { params::ids::bandLo, result.bandLoHz },
                                                     { params::ids::bandHi, result.bandHiHz },
                                                     { params::ids::amount, result.amountPct } };
    for (const auto& [id, value] : writes)
    {
        if (auto* parameter = parameters.getParameter (id))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            parameter->endChangeGesture();
        }
    }

    if (setRefCalDb != nullptr)
        setRefCalDb (result.refCalDb);
    return true;
}

engine::LearnResult runLearn (sorvane::plugin::SorvaneAudioProcessor& processor)
{
    // The working buffer and the analysis detector live only inside this call.
    const auto result = analyseLearnHistory (processor.getAudioHistory());
    applyLearnResult (result, processor.parameterState(), [&processor] (float db) { processor.setRefCalDb (db); });
    return result;
}

} // namespace sorvane::plugin
