#pragma once

#include "engine/EventReader.h"
#include "tools/render/Dither.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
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

    /** Adds an ess the processor still held when the input ended. */
    void addHeld (const engine::EssEvent& event) { collected.push_back (event); }

    /** The largest cut of any ess, dB (0 without esses). */
    float deepestCutDb() const noexcept;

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
    bool warmUp = false;                                            // process one silent block first (plug-in binaries pick up parameters and latency)
    std::function<void (double fraction, double seconds)> progress; // now and then: share done (0..1), input seconds done
    bool acceptShort = false;                                       // render what a cut-short input holds instead of refusing it
    Dither dither = Dither::triangular;                             // for integer outputs of 16 bits or fewer
    const std::atomic<bool>* cancel = nullptr;                      // checked between blocks; a cancelled render writes nothing
};

struct RenderReport
{
    juce::String error;              // one line; empty on success
    juce::String note;               // one line worth telling on success (a cut-short input rendered), else empty
    juce::int64 samples = 0;         // per channel, rendered
    juce::int64 promisedSamples = 0; // per channel, as the input's header says
    double sampleRate = 0.0;
    int channels = 0;
    int latencySamples = 0;
    double processSeconds = 0.0; // time spent inside processBlock
    bool cancelled = false;

    bool ok() const noexcept { return error.isEmpty(); }
};

/** Renders job.input through `processor` (parameters already set) into
    job.output, compensating the reported latency so the output lines up with
    the input.

    Refused before any audio is written: an output that is the input itself
    (after resolving links), an input that is unreadable, odd or cut short
    (unless job.acceptShort), an output name or folder that cannot take it.
    The output appears only when it is complete: it is written to a temporary
    file next to it and moved into place at the end; a failed or cancelled
    render removes the temporary file. Integer outputs of 16 bits or fewer are
    rounded to the nearest step with job.dither (see SampleQuantiser).

    `collector`, when given, is polled after every block. At the end of the
    input it also gets the esses the built-in processor still holds: silence is
    fed past the end (never written) until a running ess has ended, and the
    pending one is added when it lasted long enough to be published. */
RenderReport renderFile (juce::AudioProcessor& processor, const RenderJob& job, EventCollector* collector = nullptr);

/** Writes a text file whole or not at all (the preset store's atomic writer),
    into a folder that must exist. On failure returns false with a one-line message. */
bool writeTextFile (const juce::File& file, const juce::String& text, juce::String& error);

} // namespace sorvane::tools
