#pragma once

#include "engine/DetectorChain.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace sorvane::plugin
{
class SorvaneAudioProcessor;
}

namespace sorvane::tools
{
struct FileLearnResult;
}

namespace sorvane::tools
{
/** --report: a picture of one render for someone who never opened a DAW.
    A plain sentence says how many esses were turned down and by how much;
    below it the loudness before and after over time, with what was taken
    away shaded between them; every ess as a bar hanging from its time as
    deep as it was cut; and the settings in a caption. */
struct ReportData
{
    juce::String inputName, outputName;
    double seconds = 0.0;                 // length of the audio
    double windowSeconds = 0.01;          // one level value per window
    std::vector<float> inputDb, outputDb; // RMS level per window, dBFS (floor -90)
    std::vector<engine::EssEvent> events;
    float rangeDb = 6.0f;       // the depth cap, for the bars' scale
    juce::StringArray settings; // caption lines
};

/** The picture's first line: how many esses, how many turned down and by how much. */
juce::String reportHeadline (const std::vector<engine::EssEvent>& events);

/** RMS level of the file's channels per window, in dBFS (floored at -90).
    False with a one-line error when the file cannot be read. */
bool measureLevels (const juce::File& file, double windowSeconds, std::vector<float>& levelsDb, double& seconds,
                    juce::String& error);

/** The caption: the settings that shaped the render, in the parameters' own words. */
juce::StringArray describeSettings (juce::AudioProcessorValueTreeState& parameters);

/** Checked before anything is rendered: a .png name in an existing folder. */
bool checkReportPath (const juce::File& file, juce::String& error);

juce::Image drawReport (const ReportData& data, int width = 1400, int height = 780);

/** Draws and writes the PNG; it appears only complete (a temporary file
    moved into place). */
bool writeReport (const ReportData& data, const juce::File& file, juce::String& error);

/** --report after a render of the built-in processor: measures both files,
    takes the esses and the settings, and writes the picture. `learned`, when
    given, is what --learn found and applied; the caption says so. */
bool writeRenderReport (const juce::File& input, const juce::File& output, const juce::File& png,
                        sorvane::plugin::SorvaneAudioProcessor& processor, const std::vector<engine::EssEvent>& events,
                        const FileLearnResult* learned, juce::String& error);

} // namespace sorvane::tools
