#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace sorvane::tools
{
/** An input file opened for rendering, with what its header promises and what
    it holds. */
struct OpenedInput
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 promisedSamples = 0; // per channel, as the header says
    juce::int64 presentSamples = 0;  // per channel, as far as the audio really goes

    bool isShort() const noexcept { return presentSamples < promisedSamples; }
};

/** Opens an input for rendering: an existing, non-empty file in a format this
    tool decodes, mono or stereo, at a sample rate from 8 to 384 kHz. Then
    measures how much audio it holds:

    - WAV and AIFF: the last sample the header promises is read through a
      watching stream; when the file ends before it, the data's start (where
      that read began, less the frames before it) and the file's length give
      the frames that are there. The framework's own reading finds the data,
      so every header variant it accepts is measured the same way.
    - FLAC: the decoder seeks to the last sample STREAMINFO promises; when it
      cannot, a decoding pass counts the frames that are there.
    - Ogg Vorbis: no header states a length (the decoder takes it from the last
      complete page), so a cut-short file reads as a shorter one.

    On failure returns false with a one-line message naming the file. */
bool openInput (juce::AudioFormatManager& formats, const juce::File& file, OpenedInput& out, juce::String& error);

/** The one-line refusal of a cut-short input: how much the header promises
    and how much is there, in seconds and samples. */
juce::String describeShortInput (const juce::File& file, const OpenedInput& input);

/** The path with every symbolic link and "." or ".." resolved; for a file
    that does not exist yet, its folder resolved and its name appended. */
juce::String resolvedPath (const juce::File& file);

/** True when both names reach the same file: equal after resolving links, or
    the same file through a hard link. */
bool isSameFile (const juce::File& a, const juce::File& b);

} // namespace sorvane::tools
