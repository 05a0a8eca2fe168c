#pragma once

#include "engine/EventReader.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace sorvane::tools
{
/** Collects every published ess from the processor's event telemetry. */
class EventCollector
{
public:
    explicit EventCollector (const engine::EventTelemetry& source) : reader (source) {}

    /** Reads every event published since the last poll (call after each block). */
    void poll();

    const std::vector<engine::EssEvent>& events() const noexcept { return collected; }
    /** Events that were overwritten before a poll could read them. */
    uint64_t missed() const noexcept { return reader.missed(); }

    /** CSV with a header line; times in seconds of the input file. */
    juce::String toCsv() const;

private:
    engine::EventReader reader;
    std::vector<engine::EssEvent> collected;
};

struct RenderJob
{
    juce::File input, output;
    int blockSize = 512;
    bool warmUp = false;  // process one silent block first (plug-in binaries pick up parameters and latency)
    std::function<void (double fraction)> progress;  // called now and then, 0..1
};

struct RenderReport
{
    juce::String error;           // one line; empty on success
    juce::int64 samples = 0;      // per channel
    double sampleRate = 0.0;
    int channels = 0;
    int latencySamples = 0;
    double processSeconds = 0.0;  // time spent inside processBlock

    bool ok() const noexcept { return error.isEmpty(); }
};

/** Renders job.input through `processor` (parameters already set) into
    job.output, compensating the reported latency so the output lines up with
    the input. The output appears only when it is complete: it is written to a
    temporary file next to it and moved into place at the end. `collector`,
    when given, is polled after every block. */
RenderReport renderFile (juce::AudioProcessor& processor, const RenderJob& job, EventCollector* collector = nullptr);

/** Writes a text file whole or not at all (the preset store's atomic writer),
    into a folder that must exist. On failure returns false with a one-line message. */
bool writeTextFile (const juce::File& file, const juce::String& text, juce::String& error);

} // namespace sorvane::tools
