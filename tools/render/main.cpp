// sorvane-render: de-esses audio files from the command line with the real
// processor, or through a built plug-in binary (ours or another vendor's).

#include "BatchCommand.h"
#include "InputCheck.h"
#include "Interrupt.h"
#include "ParameterAssignment.h"
#include "PluginHost.h"
#include "PresetOptions.h"
#include "RenderOptions.h"
#include "Renderer.h"
#include "Report.h"
#include "Settings.h"

#include "plugin/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <unistd.h>

namespace
{
// Prints the message on stderr after the tool's name and returns the code, so callers can write
// `return fail (...)`. Errors in the command itself pass 2; failures while working keep the
// default of 1. Warnings call it without returning.
int fail (const juce::String& message, int code = 1)
{
    std::fprintf (stderr, "sorvane-render: %s\n", message.toRawUTF8());
    return code;
}

/** The framework's internal consistency checks are for developers; a user of
    this tool sees only its own messages. */
class QuietLogger final : public juce::Logger
{
    // Drops only messages that begin as framework assertions; every other log line still reaches
    // stderr unchanged.
    void logMessage (const juce::String& message) override
    {
        if (! message.startsWith ("JUCE Assertion failure"))
            std::fprintf (stderr, "%s\n", message.toRawUTF8());
    }
};

class ProgressBar
{
public:
    explicit ProgressBar (bool enabled) : active (enabled) {}

    // Redraws a 40-column bar in place with a carriage return, and only when the whole percent
    // changes. For example, 0.537 gives 53 %, 53 * 40 / 100 = 21 '#' and 19 spaces. The second
    // argument (seconds) is ignored.
    void show (double fraction, double)
    {
        if (! active)
            return;
        const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        const int width = 40, filled = percent * width / 100;
        std::fprintf (stderr, "\r[%s%s] %3d%%", juce::String::repeatedString ("#", filled).toRawUTF8(),
                      juce::String::repeatedString (" ", width - filled).toRawUTF8(), percent);
        std::fflush (stderr);
    }

    void finish()
    {
        // Ends the line only if a bar was drawn, so a disabled or never-updated bar writes
        // nothing.
        if (active && lastPercent >= 0)
            std::fprintf (stderr, "\n");
    }

private:
    bool active;
    int lastPercent = -1;
};
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    QuietLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    // Declared after the logger, so the current logger is reset before the logger itself is
    // destroyed.
    const juce::ScopeGuard restoreLogger { [] { juce::Logger::setCurrentLogger (nullptr); } };

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = sorvane::tools::parseRenderOptions (args, error);
    if (! options)
        return fail (error, 2);
    if (options->showHelp)
    {
        std::printf ("%s", sorvane::tools::renderUsage().toRawUTF8());
        return 0;
    }

    // The one-file form's mistakes that cost nothing to find come first.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // An empty path gives a default File, which the checks below treat as "none given".
    const auto input = options->inputPath.isNotEmpty() ? cwd.getChildFile (options->inputPath) : juce::File();
    const auto output = options->outputPath.isNotEmpty() ? cwd.getChildFile (options->outputPath) : juce::File();
    if (input != juce::File() && sorvane::tools::isSameFile (input, output))
        return fail ("cannot write '" + output.getFullPathName() + "': it is the input file (originals are never overwritten)", 2);
    // The report's path is checked before any processor is loaded or audio rendered, so a bad name
    // costs nothing.
    const auto reportFile = options->reportPath.isNotEmpty() ? cwd.getChildFile (options->reportPath) : juce::File();
    if (reportFile != juce::File() && ! sorvane::tools::checkReportPath (reportFile, error))
        return fail (error);

    std::unique_ptr<juce::AudioProcessor> processor;
    sorvane::plugin::SorvaneAudioProcessor* ours = nullptr;
    if (options->pluginFormat.isNotEmpty())
    {
        processor = sorvane::tools::loadPluginBinary (options->pluginFormat, options->pluginIdentifier,
                                                      options->lv2Paths, 48000.0, options->blockSize, error);
        if (processor == nullptr)
            return fail (error);
    }
    else
    {
        auto own = std::make_unique<sorvane::plugin::SorvaneAudioProcessor>();
        ours = own.get();
        processor = std::move (own);
    }

    // Presets first, then --learn on the input, then every --set on top;
    // everything is checked before any audio is written. (A batch learns from
    // each of its files in turn; here its settings are only checked.)
    auto settings = *options;
    // A batch learns from each of its own files, so here the learn step is switched off and only
    // the other settings are checked.
    settings.learn = options->learn && ! options->isBatch();
    sorvane::tools::LearnOutcome learned;
    if (! sorvane::tools::applySettings (settings, *processor, ours, input, learned, error))
        return fail (error, learned.failed ? 1 : 2);
    if (settings.learn)
    {
        // A learn that set nothing but did not fail above is shown as a warning on stderr, and the
        // render goes on.
        if (! learned.result.learned.succeeded())
            fail (learned.message); // --learn-optional: why nothing was set
        else if (! options->quiet)
            std::printf ("%s\n", learned.message.toRawUTF8());
        // Flushed so the learn line appears before the progress bar that stderr shows next.
        std::fflush (stdout);
    }

    // After the settings, so a listing shows what a render would use.
    if (options->listParameters)
    {
        for (const auto& line : sorvane::tools::describeParameters (*processor))
            std::printf ("%s\n", line.toRawUTF8());
        return 0;
    }

    if (options->savePresetPath.isNotEmpty())
    {
        if (! sorvane::tools::savePresetFile (*ours, options->savePresetPath, options->savePresetName, error))
            return fail (error);
        // Saving a preset with no input and no batch is a command of its own and ends here.
        if (options->inputPath.isEmpty() && ! options->isBatch())
            return 0;
    }

    // Ctrl-C and SIGTERM stop a render between blocks; its temporary file goes.
    sorvane::tools::InterruptSignals signals;

    if (options->isBatch())
    {
        // The single processor is released before the batch starts its workers.
        processor.reset(); // each worker makes its own
        const int status = sorvane::tools::runBatchCommand (*options, signals.flag());
        // A signal overrides the batch's own status.
        return signals.signalNumber() != 0 ? signals.exitStatus() : status;
    }

    sorvane::tools::RenderJob job;
    job.input = input;
    job.output = output;

    std::unique_ptr<sorvane::tools::EventCollector> collector;
    // Esses are collected only from the built-in processor, and only when an events file or a
    // report needs them.
    if (ours != nullptr && (options->eventsPath.isNotEmpty() || reportFile != juce::File()))
        collector = std::make_unique<sorvane::tools::EventCollector> (ours->getEventTelemetry());

    ProgressBar progress (! options->quiet && isatty (STDERR_FILENO));
    job.blockSize = options->blockSize;
    // Only a plug-in binary gets a warm-up; the built-in processor does not.
    job.warmUp = ours == nullptr;
    job.acceptShort = options->acceptShort;
    job.dither = options->dither;
    job.cancel = &signals.flag();
    job.progress = [&progress] (double fraction, double seconds) { progress.show (fraction, seconds); };

    const auto report = sorvane::tools::renderFile (*processor, job, collector.get());
    progress.finish();
    // A cancelled render has already removed its temporary file; the exit status comes from the
    // signal that stopped it.
    if (report.cancelled)
    {
        fail (report.error);
        return signals.exitStatus();
    }
    if (! report.ok())
        return fail (report.error);
    // A note is a warning: it is printed, but the render still counts as a success.
    if (report.note.isNotEmpty())
        fail (report.note);

    if (collector != nullptr && options->eventsPath.isNotEmpty())
    {
        if (! sorvane::tools::writeTextFile (cwd.getChildFile (options->eventsPath), collector->toCsv(), error))
            return fail (error);
    }

    if (reportFile != juce::File())
    {
        // The caption mentions learned settings only when this render both learned and applied
        // them.
        const bool applied = settings.learn && learned.result.learned.succeeded();
        if (! sorvane::tools::writeRenderReport (job.input, job.output, reportFile, *ours, collector->events(),
                                                 applied ? &learned.result : nullptr, error))
            return fail (error);
    }

    const double seconds = (double) report.samples / report.sampleRate;
    if (options->reportTime)
        std::printf ("process_seconds=%.6f audio_seconds=%.6f latency_samples=%d\n", report.processSeconds, seconds,
                     report.latencySamples);
    if (! options->quiet)
    {
        // The real-time factor divides audio length by processing time, guarded against zero: 10 s
        // of audio processed in 0.5 s prints 20.0x.
        std::fprintf (stderr, "%s: %.2f s of %s audio at %.0f Hz, latency %d samples compensated, %.1fx real time%s\n",
                      job.output.getFileName().toRawUTF8(), seconds, report.channels == 1 ? "mono" : "stereo",
                      report.sampleRate, report.latencySamples, seconds / std::max (1e-9, report.processSeconds),
                      collector != nullptr ? juce::String (", " + juce::String ((int) collector->events().size()) + " esses").toRawUTF8() : "");
    }
    return 0;
}
