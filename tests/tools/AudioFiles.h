#pragma once

// Fixtures the renderer's tests share: a temporary folder and audio files
// written from samples the test makes.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <vector>

namespace sorvane::tools::testing
{
/** A fresh folder under the system's temporary folder, removed with everything in it. */
struct TempFolder
{
    juce::File dir = juce::File::createTempFile ("sorvane-render-test");
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
    juce::File file (const juce::String& path) const { return dir.getChildFile (path); }
};

/** Writes the channels to `file` in the format its extension names (WAV, AIFF,
    FLAC or Ogg), creating its folder. 32 bits is float WAV: the samples then
    come back bit for bit. */
inline void writeAudio (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate, int bits = 32)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    ASSERT_NE (format, nullptr) << file.getFileName();
    file.getParentDirectory().createDirectory();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk()) << file.getFullPathName();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned) channels.size(), bits, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFileName();
    stream.release();
    std::vector<const float*> pointers;
    for (auto& c : channels)
        pointers.push_back (c.data());
    writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels[0].size());
}
} // namespace sorvane::tools::testing
