/*
 * Drives one command-line batch. It plans the items, checks the summary's folder and makes the
 * output folder before rendering starts. It then hands runBatch a setup whose callbacks print a
 * progress line rewritten in place on a terminal, or one line per file otherwise. Afterwards it
 * counts rendered and failed results, prints the table and totals unless quiet, optionally prints
 * a timing line, writes the CSV summary and turns the outcome into the exit status.
 */
#include "BatchCommand.h"

#include "tools/render/Batch.h"

#include "plugin/PluginProcessor.h"

#include <cstdio>
#include <unistd.h>

namespace sorvane::tools
{
namespace
{
    void say (const juce::String& line)
    {
        std::fprintf (stderr, "%s\n", line.toRawUTF8());
    }

    juce::String describeProgress (const BatchProgress& p)
    {
        juce::String line;
        line << p.filesDone << "/" << p.files << " files, " << juce::String (p.audioSeconds, 1) << " s of audio";
        // The speed figure is left out for the first 50 ms, where dividing by a tiny wall time
        // would give huge numbers.
        if (p.wallSeconds > 0.05)
            line << ", " << juce::String (p.audioSeconds / p.wallSeconds, 1) << "x real time";
        if (p.filesFailed > 0)
            line << ", " << p.filesFailed << " failed";
        return line;
    }

    /** Why a folder cannot be made, naming the part of its path that is a file when one is. */
    juce::String folderProblem (const juce::File& folder, const juce::Result& result)
    {
        // This walks up until getParentDirectory returns the same folder. For out/a/b where out/a
        // is a file, it names out/a.
        for (auto f = folder; f != f.getParentDirectory(); f = f.getParentDirectory())
            if (f.existsAsFile())
                return "'" + f.getFullPathName() + "' is a file, not a folder";
        // Falls back to the creation error, or to a generic line when that error is empty.
        return result.getErrorMessage().isNotEmpty() ? result.getErrorMessage() : juce::String ("it cannot be made");
    }
} // namespace

int runBatchCommand (const RenderOptions& options, const std::atomic<bool>& cancel)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    std::vector<BatchItem> items;
    juce::String error;
    // Planning errors give exit status 2, before anything is created.
    if (! planBatch (options, cwd, items, error))
    {
        say ("sorvane-render: " + error);
        return 2;
    }

    const auto outDir = cwd.getChildFile (options.outDir);
    const auto summaryFile = options.summaryPath.isNotEmpty() ? cwd.getChildFile (options.summaryPath) : juce::File();
    // The output folder is made below when missing, so a summary may go into it.
    if (summaryFile != juce::File() && ! summaryFile.getParentDirectory().isDirectory()
        && summaryFile.getParentDirectory() != outDir)
    {
        say ("sorvane-render: cannot write the summary '" + summaryFile.getFullPathName() + "': the folder does not exist");
        return 2;
    }

    if (! outDir.isDirectory())
    {
        // A file at the output path fails without trying createDirectory. isDirectory is checked
        // again after a reported success.
        const auto made = outDir.existsAsFile() ? juce::Result::fail ("it is a file") : outDir.createDirectory();
        if (made.failed() || ! outDir.isDirectory())
        {
            say ("sorvane-render: cannot make the output folder '" + outDir.getFullPathName() + "': " + folderProblem (outDir, made));
            return 1;
        }
    }

    // On a terminal a progress line is shown. Redirected output gets one line per file, and quiet
    // gets neither.
    const bool terminal = ! options.quiet && isatty (STDERR_FILENO);
    const bool plainLines = ! options.quiet && ! terminal;
    bool progressShown = false;
    // A carriage return plus the erase-line escape, so a per-file message never mixes with the
    // half-drawn progress line.
    auto clearProgress = [&] {
        if (progressShown)
            std::fprintf (stderr, "\r\033[K");
        progressShown = false;
    };

    BatchSetup setup;
    // Jobs of 0 or less mean one per CPU.
    setup.jobs = options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus();
    setup.job.blockSize = options.blockSize;
    setup.job.acceptShort = options.acceptShort;
    setup.job.dither = options.dither;
    setup.cancel = &cancel;
    setup.makeProcessor = [] { return std::make_unique<sorvane::plugin::SorvaneAudioProcessor>(); };
    setup.configure = settingsFromOptions (options);
    setup.onFileDone = [&] (size_t index, const BatchFileResult& result, const BatchProgress& progress) {
        const auto& item = items[index];
        const bool rendered = result.status == BatchFileResult::Status::rendered;
        // Interrupted files print nothing; the closing message reports the interruption.
        if (result.status == BatchFileResult::Status::interrupted)
            return;
        clearProgress();
        const juce::String counter = "[" + juce::String (progress.filesDone) + "/" + juce::String (progress.files) + "] ";
        // On a terminal, a rendered file with no note prints nothing, since the progress line
        // already counts it.
        if (plainLines && rendered)
            say (counter + "ok      " + item.name + " -> " + item.output.getFullPathName() + " (" + juce::String (result.seconds, 2)
                 + " s, " + juce::String (result.esses) + " esses, deepest cut " + juce::String (result.deepestCutDb, 1) + " dB)"
                 + (result.message.isNotEmpty() ? "; " + result.message : juce::String()));
        else if (rendered && result.message.isNotEmpty())
            say ("sorvane-render: " + result.message);
        else if (! rendered)
            say ((plainLines ? counter + "failed  " : juce::String ("sorvane-render: ")) + item.name + ": " + result.message);
    };
    if (terminal)
    {
        setup.onProgress = [&] (const BatchProgress& progress) {
            std::fprintf (stderr, "\r%s\033[K", describeProgress (progress).toRawUTF8());
            std::fflush (stderr);
            progressShown = true;
        };
    }

    const auto outcome = runBatch (items, setup);
    // The progress line is erased before the table is printed.
    clearProgress();

    int rendered = 0, failed = 0;
    for (const auto& r : outcome.results)
    {
        rendered += r.status == BatchFileResult::Status::rendered ? 1 : 0;
        failed += r.status == BatchFileResult::Status::failed ? 1 : 0;
    }

    if (! options.quiet)
    {
        std::printf ("%s", summaryTable (items, outcome.results).toRawUTF8());
        // Only when interrupted, the count not finished is items minus rendered minus failed: 10,
        // 6 and 1 give ", 3 not finished". The temporary string lives until the end of the
        // statement, so its UTF-8 pointer stays valid for printf. The job count is capped at the
        // item count, like runBatch's.
        std::printf ("%d file%s: %d rendered, %d failed%s; %.2f s of audio in %.2f s (%.1fx real time, %d job%s)\n",
                     (int) items.size(), items.size() == 1 ? "" : "s", rendered, failed,
                     outcome.interrupted ? juce::String (", " + juce::String ((int) items.size() - rendered - failed) + " not finished").toRawUTF8() : "",
                     outcome.totals.audioSeconds, outcome.totals.wallSeconds,
                     outcome.totals.audioSeconds / std::max (1e-9, outcome.totals.wallSeconds),
                     std::min (setup.jobs, (int) items.size()), std::min (setup.jobs, (int) items.size()) == 1 ? "" : "s");
        std::fflush (stdout);
    }
    if (options.reportTime)
        std::printf ("audio_seconds=%.6f wall_seconds=%.6f files=%d failed=%d jobs=%d\n", outcome.totals.audioSeconds,
                     outcome.totals.wallSeconds, (int) items.size(), failed, std::min (setup.jobs, (int) items.size()));

    // Failed files or a failed summary give 1. An interruption alone leaves the status as it is.
    int status = failed > 0 ? 1 : 0;
    if (summaryFile != juce::File() && ! writeTextFile (summaryFile, summaryCsv (items, outcome.results), error))
    {
        say ("sorvane-render: " + error);
        status = 1;
    }
    if (outcome.interrupted)
        say ("sorvane-render: interrupted: " + juce::String (rendered) + " of " + juce::String ((int) items.size())
             + " files rendered; no partial output left");
    return status;
}

} // namespace sorvane::tools
