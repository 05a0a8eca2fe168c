#pragma once

// The programme the benchmarks play: a real vocal where one can be found,
// else a synthetic phrase.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <optional>

namespace sorvane::bench
{
/** Up to ten seconds of the recording SORVANE_AUDIO names, or of the shared
    vocal next to the checkout, in its own channels; nothing when neither reads. */
inline std::optional<juce::AudioBuffer<float>> readRecording()
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const juce::StringArray candidates { juce::SystemStats::getEnvironmentVariable ("SORVANE_AUDIO", {}),
                                         "../shared/audio/librivox_clare_idlehour_male_en.wav",
                                         "../../shared/audio/librivox_clare_idlehour_male_en.wav",
                                         "/work/shared/audio/librivox_clare_idlehour_male_en.wav" };
    for (const auto& path : candidates)
    {
        if (path.isEmpty() || ! cwd.getChildFile (path).existsAsFile())
            continue;
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (cwd.getChildFile (path)));
        if (reader == nullptr)
            continue;
        const int length = (int) std::min<juce::int64> (reader->lengthInSamples, (juce::int64) (10 * reader->sampleRate));
        juce::AudioBuffer<float> audio ((int) reader->numChannels, length);
        reader->read (&audio, 0, length, 0, true, true);
        return audio;
    }
    return std::nullopt;
}

/** Sample n of the synthetic phrase at 48 kHz: 100 ms of a 150 Hz vowel, then
    100 ms of noise (an ess), by turns. Call with n = 0, 1, 2, ... on one random. */
inline float syntheticPhrase (size_t n, juce::Random& random)
{
    if ((n / 4800) % 2 == 1)
        return 0.3f * (random.nextFloat() * 2.0f - 1.0f);
    float v = 0.0f;
    for (int h = 1; h < 15; ++h)
        v += 0.2f / (float) h * std::sin (2.0f * 3.14159265f * 150.0f * (float) h * (float) n / 48000.0f);
    return v;
}
} // namespace sorvane::bench
