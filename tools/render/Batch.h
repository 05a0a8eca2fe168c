#pragma once

#include "tools/render/RenderOptions.h"
#include "tools/render/Renderer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace sorvane::plugin
{
class SorvaneAudioProcessor;
}

namespace sorvane::tools
{
/** One file of a batch. */
struct BatchItem
{
    juce::String name; // the input as the user named it (a folder's files: folder/file)
    juce::File input, output;
    juce::File events;    // --events: <name><suffix>.events.csv next to the output; otherwise none
    juce::String refusal; // set when the plan already refuses the file (its output would replace an input,
                          // or another input's output)
};

/** The audio files a folder holds, as inputs: .wav .flac .aif .aiff .ogg in
    any case, hidden files left out, subfolders not entered, sorted by name. */
juce::Array<juce::File> audioFilesIn (const juce::File& folder);

/** Expands the inputs (a folder gives its audio files; a file named twice,
    by any path, is rendered once) and names each output
    DIR/<name><suffix>.<ext>, ext being the input's own unless --format says
    otherwise. A name that does not exist stays in the plan and fails when its
    turn comes, like any unreadable file. False with a one-line error when no
    input is left. Creates nothing. */
bool planBatch (const RenderOptions& options, const juce::File& cwd, std::vector<BatchItem>& items, juce::String& error);

struct BatchFileResult
{
    enum class Status
    {
        notRendered, // never started (the batch was interrupted first)
        rendered,
        failed,
        interrupted // stopped in the middle; nothing written
    };

    Status status = Status::notRendered;
    double seconds = 0.0; // audio rendered
    int esses = 0;
    float deepestCutDb = 0.0f;
    juce::String message; // the error, or notes on a rendered file (what --learn set, a cut-short input)
};

struct BatchProgress
{
    int files = 0, filesDone = 0, filesFailed = 0;
    double audioSeconds = 0.0; // rendered so far, files in progress included
    double wallSeconds = 0.0;
};

struct BatchSetup
{
    int jobs = 1;  // worker threads (at most one per file)
    RenderJob job; // block size, --accept-short and --dither; the files, progress and cancel are set per file

    /** Makes one processor per worker; called on the message thread. */
    std::function<std::unique_ptr<sorvane::plugin::SorvaneAudioProcessor>()> makeProcessor;

    /** Applies the settings for one file; called on the message thread before
        every file (the same settings every time, so each file renders as if
        alone; --learn learns from each file). `note`: a line worth showing
        with the file's result (what --learn set). */
    std::function<bool (sorvane::plugin::SorvaneAudioProcessor&, const BatchItem&, juce::String& note, juce::String& error)> configure;

    /** On the message thread: every file as it finishes, and the whole batch about five times a second. */
    std::function<void (size_t index, const BatchFileResult&, const BatchProgress&)> onFileDone;
    std::function<void (const BatchProgress&)> onProgress;

    /** Set from anywhere (a signal handler): no new file starts, running ones stop between blocks. */
    const std::atomic<bool>* cancel = nullptr;
};

struct BatchOutcome
{
    std::vector<BatchFileResult> results; // in the items' order
    BatchProgress totals;
    bool interrupted = false;
};

/** The settings step of a batch run from the command line: every parameter
    back to its default, then the options' presets, --learn on the file and
    every --set (the note is what --learn set, or why it set nothing). */
std::function<bool (sorvane::plugin::SorvaneAudioProcessor&, const BatchItem&, juce::String& note, juce::String& error)>
    settingsFromOptions (const RenderOptions& options);

/** Renders every item, `setup.jobs` at a time, each worker thread with its own
    processor. Call on the message thread: processors are made, configured and
    destroyed there (their parameter trees belong to it); while the workers
    render, it runs their settings steps and reports progress, and the
    framework's own messages wait until the batch is over. A file's failure is
    recorded and the rest go on. */
BatchOutcome runBatch (const std::vector<BatchItem>& items, const BatchSetup& setup);

/** The summary as a table for people: file, duration, esses, deepest cut, result. */
juce::String summaryTable (const std::vector<BatchItem>& items, const std::vector<BatchFileResult>& results);

/** The same as CSV with a header line: file, output, duration_s, esses,
    deepest_cut_db, result (ok, failed, interrupted, not rendered), message. */
juce::String summaryCsv (const std::vector<BatchItem>& items, const std::vector<BatchFileResult>& results);

} // namespace sorvane::tools
