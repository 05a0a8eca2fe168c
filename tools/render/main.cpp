// sorvane-render: de-esses audio files from the command line with the real
// processor, or through a built plug-in binary (ours or another vendor's).

#include "LearnOption.h"
#include "ParameterAssignment.h"
#include "PluginHost.h"
#include "PresetOptions.h"
#include "RenderOptions.h"
#include "Renderer.h"
#include "Report.h"

#include "plugin/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <unistd.h>

namespace
{
int fail (const juce::String& message, int code = 1)
{
    std::fprintf (stderr, "sorvane-render: %s\n", message.toRawUTF8());
    return code;
}

/** The framework's internal consistency checks are for developers; a user of
    this tool sees only its own messages. */
class QuietLogger final : public juce::Logger
{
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

    void show (double fraction)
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

    std::unique_ptr<juce::AudioProcessor> processor;
    SorvaneAudioProcessor* ours = nullptr;
    if (options->pluginFormat.isNotEmpty())
    {
        processor = sorvane::tools::loadPluginBinary (options->pluginFormat, options->pluginIdentifier,
                                                      options->lv2Paths, 48000.0, options->blockSize, error);
        if (processor == nullptr)
            return fail (error);
    }
    else
    {
        auto own = std::make_unique<SorvaneAudioProcessor>();
        ours = own.get();
        processor = std::move (own);
    }

    // Presets first, then every --set on top; everything is checked before
    // any audio is read or any file written.
    if (! sorvane::tools::applyPresetOptions (*options, *processor, ours, error))
        return fail (error, 2);

    // --learn: what the input itself says, after the presets and before every --set.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    sorvane::tools::FileLearnResult learned;
    if (options->learn)
    {
        juce::String message;
        if (! sorvane::tools::runLearnOption (*options, cwd.getChildFile (options->inputPath), *ours, learned, message, error))
            return fail (error);
        if (! learned.learned.succeeded())
            fail (message);
        else if (! options->quiet)
            std::printf ("%s\n", message.toRawUTF8());
        std::fflush (stdout);
    }

    std::vector<sorvane::tools::ResolvedAssignment> resolved;
    for (const auto& [key, value] : options->assignments)
    {
        const auto assignment = sorvane::tools::resolveAssignment (*processor, key, value, error);
        if (! assignment)
            return fail (error, 2);
        resolved.push_back (*assignment);
    }
    for (const auto& a : resolved)
        a.parameter->setValueNotifyingHost (a.normalisedValue);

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
        if (options->inputPath.isEmpty())
            return 0;
    }

    const auto reportFile = options->reportPath.isNotEmpty() ? cwd.getChildFile (options->reportPath) : juce::File();
    if (options->reportPath.isNotEmpty() && ! sorvane::tools::checkReportPath (reportFile, error))
        return fail (error);

    std::unique_ptr<sorvane::tools::EventCollector> collector;
    if (ours != nullptr && (options->eventsPath.isNotEmpty() || options->reportPath.isNotEmpty()))
        collector = std::make_unique<sorvane::tools::EventCollector> (ours->getEventTelemetry());

    ProgressBar progress (! options->quiet && isatty (STDERR_FILENO));
    sorvane::tools::RenderJob job;
    job.input = cwd.getChildFile (options->inputPath);
    job.output = cwd.getChildFile (options->outputPath);
    job.blockSize = options->blockSize;
    job.warmUp = ours == nullptr;
    job.progress = [&progress] (double f) { progress.show (f); };

    const auto report = sorvane::tools::renderFile (*processor, job, collector.get());
    progress.finish();
    if (! report.ok())
        return fail (report.error);

    if (collector != nullptr && options->eventsPath.isNotEmpty())
    {
        if (! sorvane::tools::writeTextFile (cwd.getChildFile (options->eventsPath), collector->toCsv(), error))
            return fail (error);
    }

    if (options->reportPath.isNotEmpty())
    {
        const bool applied = options->learn && learned.learned.succeeded();
        if (! sorvane::tools::writeRenderReport (job.input, job.output, reportFile, *ours, collector->events(),
                                                 applied ? &learned : nullptr, error))
            return fail (error);
    }

    const double seconds = (double) report.samples / report.sampleRate;
    if (options->reportTime)
        std::printf ("process_seconds=%.6f audio_seconds=%.6f latency_samples=%d\n", report.processSeconds, seconds,
                     report.latencySamples);
    if (! options->quiet)
    {
        std::fprintf (stderr, "%s: %.2f s of %s audio at %.0f Hz, latency %d samples compensated, %.1fx real time%s\n",
                      job.output.getFileName().toRawUTF8(), seconds, report.channels == 1 ? "mono" : "stereo",
                      report.sampleRate, report.latencySamples, seconds / std::max (1e-9, report.processSeconds),
                      collector != nullptr ? juce::String (", " + juce::String ((int) collector->events().size()) + " esses").toRawUTF8() : "");
    }
    return 0;
}
