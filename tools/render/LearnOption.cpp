/*
 * Runs LEARN's analysis over an audio file and applies what it finds to the built-in processor.
 * learnFromFile reads the file in blocks, mixes each block to mono and feeds it to the engine. A
 * recording shorter than the plug-in's history is padded with leading silence and analysed in one
 * call. Anything longer is streamed through LearnAnalysis. runLearnOption calls learnFromFile,
 * then applyLearned, then describeLearned, in that order: the description reads the parameter
 * values after the result has been written.
 */
#include "LearnOption.h"
#include "params/Parameters.h"

#include "RenderOptions.h"

#include "plugin/LearnCommand.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace sorvane::tools
{
namespace
{
    // Wraps the full path in single quotes for error messages.
    juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

    /** The mean of the channels, summed in channel order as the processor does. */
    void mixToMono (const juce::AudioBuffer<float>& block, int numSamples, float* mono)
    {
        const int channels = block.getNumChannels();
        // Requires at least one channel and numSamples within the block. Channel 0 seeds the sum,
        // so no zeroing pass is needed.
        std::copy (block.getReadPointer (0), block.getReadPointer (0) + numSamples, mono);
        for (int c = 1; c < channels; ++c)
        {
            const float* source = block.getReadPointer (c);
            for (int i = 0; i < numSamples; ++i)
                mono[i] += source[i];
        }
        // For stereo samples of 0.4 and 0.2, the sum 0.6 divided by 2 gives 0.3. Mono is left as
        // copied.
        if (channels > 1)
            for (int i = 0; i < numSamples; ++i)
                mono[i] /= (float) channels;
    }

    juce::String formatHz (float hz)
    {
        // Rounded to whole hertz for display.
        return juce::String (juce::roundToInt (hz)) + " Hz";
    }
} // namespace

bool learnFromFile (const juce::File& file, FileLearnResult& out, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    if (! file.existsAsFile())
    {
        error = "cannot read " + quoted (file) + ": no such file";
        return false;
    }
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels < 1 || reader->sampleRate <= 0.0)
    {
        error = "cannot read " + quoted (file) + ": not an audio file this tool can decode (WAV, FLAC, AIFF, Ogg Vorbis)";
        return false;
    }

    out.fileSamples = reader->lengthInSamples;
    out.sampleRate = reader->sampleRate;
    // Analysis covers at most learnCapSamples from the file's start. fileSamples keeps the full
    // length, so the message can mention the cap.
    out.analysedSamples = std::min<juce::int64> (reader->lengthInSamples, learnCapSamples);

    const int channels = (int) reader->numChannels;
    const int block = engine::learn::blockSamples;
    juce::AudioBuffer<float> buffer (channels, block);

    if (out.analysedSamples < engine::learn::historySamples)
    {
        // As the plug-in sees a short recording: silence first, the audio at the end.
        std::vector<float> history ((size_t) engine::learn::historySamples, 0.0f);
        // The audio ends exactly at the end of the history. A 100000-sample file with a history of
        // H samples starts at H − 100000.
        const auto offset = (size_t) (engine::learn::historySamples - out.analysedSamples);
        for (juce::int64 position = 0; position < out.analysedSamples; position += block)
        {
            // The last block holds only the samples that remain.
            const int n = (int) std::min<juce::int64> (block, out.analysedSamples - position);
            reader->read (&buffer, 0, n, position, true, true);
            mixToMono (buffer, n, history.data() + offset + (size_t) position);
        }
        // The analysis is given the true analysed count, so the padded silence does not count as
        // recorded audio.
        out.learned = engine::analyseForLearn (history.data(), (int) history.size(), out.sampleRate, out.analysedSamples);
        return true;
    }

    engine::LearnAnalysis analysis;
    // Must be prepared at the file's rate before the first block is processed.
    analysis.prepare (out.sampleRate);
    std::vector<float> mono ((size_t) block);
    for (juce::int64 position = 0; position < out.analysedSamples; position += block)
    {
        const int n = (int) std::min<juce::int64> (block, out.analysedSamples - position);
        reader->read (&buffer, 0, n, position, true, true);
        mixToMono (buffer, n, mono.data());
        analysis.process (mono.data(), n);
    }
    // Receives the total analysed count once every block has gone through process.
    out.learned = analysis.finish ((uint64_t) out.analysedSamples);
    return true;
}

bool applyLearned (const engine::LearnResult& learned, juce::AudioProcessorValueTreeState& parameters,
                   const std::function<void (float)>& setRefCalDb)
{
    // Passes the result of plugin::applyLearnResult straight through.
    return plugin::applyLearnResult (learned, parameters, setRefCalDb);
}

juce::String describeLearned (const FileLearnResult& result, juce::AudioProcessorValueTreeState& parameters,
                              float refCalDb)
{
    auto valueOf = [&parameters] (const char* id) {
        // A parameter that is missing reads as 0. convertFrom0to1 turns the stored normalised
        // value back into hertz or percent.
        auto* p = parameters.getParameter (id);
        return p != nullptr ? p->convertFrom0to1 (p->getValue()) : 0.0f;
    };

    namespace id = params::ids;
    juce::String line = juce::String ("learned: ") + id::bandLo + "=" + formatHz (valueOf (id::bandLo)) + ", " + id::bandHi
                        + "=" + formatHz (valueOf (id::bandHi)) + ", " + id::amount + "=" + juce::String (valueOf (id::amount), 1)
                        + " %, refCalDb="
                        + juce::String (refCalDb, 2) + " dB (from " + juce::String (result.learned.confidentFrames)
                        + " ess frames";
    // Appears only when the cap cut the file short: 28800000 samples at 44100 Hz read as "the
    // first 653 s".
    if (result.analysedSamples < result.fileSamples)
        line << " in the first " << juce::String ((double) result.analysedSamples / result.sampleRate, 0) << " s";
    return line + ")";
}

bool runLearnOption (const RenderOptions& options, const juce::File& input, sorvane::plugin::SorvaneAudioProcessor& processor,
                     FileLearnResult& result, juce::String& message, juce::String& error)
{
    if (! learnFromFile (input, result, error))
        return false;

    // The flag name, as typed, is used in every message.
    const juce::String flag = options.learnOptional ? "--learn-optional" : "--learn";
    if (! result.learned.succeeded())
    {
        // With --learn this refusal becomes the error. With --learn-optional it becomes the
        // message, and the parameters are left as they were.
        const juce::String why = flag + ": " + engine::describeLearnFailure (result.learned.failure) + " in " + quoted (input);
        if (! options.learnOptional)
        {
            error = why + "; nothing was rendered (--learn-optional renders with the settings as they are)";
            return false;
        }
        message = why + "; rendering with the settings as they are";
        return true;
    }

    applyLearned (result.learned, processor.parameterState(), [&processor] (float db) { processor.setRefCalDb (db); });
    // Must follow applyLearned, because it reports the values just stored and the processor's
    // updated calibration.
    message = describeLearned (result, processor.parameterState(), processor.getRefCalDb());
    return true;
}

} // namespace sorvane::tools
