/*
 * Reads sorvane-render's command line into RenderOptions and holds its usage text. Parsing is one
 * pass over the arguments: flags set fields, options taking values consume the following
 * arguments, and anything else that is not a dashed option becomes a positional file name.
 * Cross-option checks then run in a fixed order: help first, then --list-params, then options
 * needing the built-in processor, then the batch form against the one-file form. Positional names
 * are assigned to the options only after every check has passed.
 */
#include "RenderOptions.h"

namespace sorvane::tools
{
juce::String renderUsage()
{
    return "usage: sorvane-render IN.wav OUT.wav [--preset NAME] [--preset-file PATH] [--set id=value ...]\n"
           "                      [--events events.csv] [--save-preset PATH NAME]\n"
           "                      [--learn | --learn-optional] [--report report.png]\n"
           "                      [--plugin VST3:PATH | --plugin LV2:URI [--lv2-path DIR]]\n"
           "                      [--accept-short] [--dither tpdf|none] [--block N] [--quiet] [--report-time]\n"
           "       sorvane-render IN... --out-dir DIR [--suffix S] [--format wav|flac|aiff|ogg] [--jobs N]\n"
           "                      [--summary FILE.csv] [--events] [the options above but --plugin and --report]\n"
           "       sorvane-render [--preset NAME] [--set ...] --save-preset PATH NAME\n"
           "       sorvane-render --list-params [--preset NAME] [--set ...] [--plugin ...]\n"
           "\n"
           "De-esses IN into OUT (WAV, FLAC, AIFF or Ogg Vorbis, chosen by OUT's extension), keeping the\n"
           "sample rate, channel count and timing: the plug-in's latency is compensated.\n"
           "  --set id=value   a parameter in its own units (amount=80, style=Split, latencyMode=Live);\n"
           "                   choices take their item text or index; repeat as needed\n"
           "  --preset NAME    starts from a factory preset (\"Close Pop Lead\", \"Live Stage Vocal\", ...)\n"
           "  --preset-file F  starts from a user preset file (.tlpreset)\n"
           "  --save-preset F NAME  writes the settings as a user preset file\n"
           "                   (presets apply first, then every --set)\n"
           "  --events FILE    writes every ess as CSV, including those the processor still holds when\n"
           "                   the input ends\n"
           "  --learn          sets the band, Amount and the ride calibration from IN itself, as the\n"
           "                   plug-in's LEARN does from its last seconds (the first 10 minutes at\n"
           "                   48 kHz are analysed); applied after presets, before every --set;\n"
           "                   fails when IN has too little ess material (in a batch: each file its own)\n"
           "  --learn-optional as --learn, but too little ess material renders with the settings as they are\n"
           "  --report F.png   draws what happened: loudness before and after, every ess, the settings\n"
           "  --plugin F:X     renders one file through a built plug-in binary (VST3 bundle path or\n"
           "                   LV2 URI), setting parameters by id or name; refuses --learn,\n"
           "                   --learn-optional, --report, --events FILE, --preset-file, --save-preset\n"
           "                   (they need the built-in processor) and --out-dir\n"
           "  --lv2-path DIR   adds a folder holding LV2 bundles to the search path\n"
           "  --accept-short   renders what an input cut short holds (its audio ends before its header\n"
           "                   says; WAV, AIFF and FLAC are checked) instead of refusing it, and says so\n"
           "  --dither tpdf|none  outputs of 16 bits or fewer are rounded to the nearest step with\n"
           "                   triangular dither (tpdf, the default; the same noise on every run) or\n"
           "                   without (none); 24-bit and float outputs are never dithered\n"
           "  --block N        host block size in samples (default 512)\n"
           "  --quiet          no progress and no summary; errors are still shown\n"
           "  --report-time    prints the processing time (one file) or the batch's wall time\n"
           "  --list-params    lists every parameter with its range or items and its value\n"
           "  --help, -h       shows this\n"
           "\n"
           "Many files: every IN (a file, or a folder: its .wav .flac .aif .aiff .ogg files, not its\n"
           "subfolders) is rendered with the same settings into DIR/<name><suffix>.<ext>, several at once.\n"
           "  --out-dir DIR    where the outputs go (made if missing); an output never replaces an input\n"
           "  --suffix S       added to each output's name (default -deessed; may be empty)\n"
           "  --format F       writes every output as wav, flac, aiff or ogg (default: each input's own)\n"
           "  --jobs N         files rendered at once (default: one per core)\n"
           "  --summary F.csv  writes the summary table as CSV (file, output, duration, esses, deepest cut,\n"
           "                   result, message)\n"
           "  --events         writes DIR/<name><suffix>.events.csv next to each output\n"
           "A file that cannot be rendered is reported and skipped; the exit status is then 1. Ctrl-C\n"
           "stops the batch, leaving only complete outputs (exit status 130).\n";
}

std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error)
{
    RenderOptions options;
    juce::StringArray positional;

    // --events takes a file name in the one-file form and none in the batch form.
    const bool batch = args.contains ("--out-dir");

    // Consumes the next argument as the flag's value and advances `i` past it; any argument is
    // accepted, so "--preset --quiet" takes "--quiet" as the preset name.
    auto needValue = [&] (int& i, const juce::String& flag, juce::String& out) -> bool {
        if (i + 1 >= args.size())
        {
            error = flag + " needs a value";
            return false;
        }
        out = args[++i];
        return true;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        juce::String value;

        // --help only sets a flag: the loop goes on, and an unknown or malformed option later on
        // the line still fails before help is shown.
        if (arg == "--help" || arg == "-h")
            options.showHelp = true;
        else if (arg == "--quiet" || arg == "-q")
            options.quiet = true;
        else if (arg == "--report-time")
            options.reportTime = true;
        else if (arg == "--list-params")
            options.listParameters = true;
        else if (arg == "--accept-short")
            options.acceptShort = true;
        else if (arg == "--learn")
            options.learn = true;
        else if (arg == "--learn-optional")
            options.learn = options.learnOptional = true;
        else if (arg == "--report")
        {
            if (! needValue (i, arg, options.reportPath))
                return std::nullopt;
        }
        else if (arg == "--set")
        {
            if (! needValue (i, arg, value))
                return std::nullopt;
            // Rejects both a missing '=' (index -1) and an empty id ("=80"); an empty value
            // ("amount=") is kept.
            const int equals = value.indexOfChar ('=');
            if (equals <= 0)
            {
                error = "--set takes id=value, not '" + value + "'";
                return std::nullopt;
            }
            // Assignments keep command-line order, so a repeated id ends with its last value.
            options.assignments.emplace_back (value.substring (0, equals).trim(), value.substring (equals + 1).trim());
        }
        else if (arg == "--events")
        {
            // Whether this is a batch is known from the whole argument list, so --out-dir may come
            // after --events. In a batch the next argument is not consumed; one ending in .csv is
            // taken as a mistaken file name and refused.
            if (batch)
            {
                if (i + 1 < args.size() && args[i + 1].endsWithIgnoreCase (".csv"))
                {
                    error = "--events takes no file name with --out-dir: each output gets its own <name>.events.csv";
                    return std::nullopt;
                }
                options.eventsPerFile = true;
            }
            else if (! needValue (i, arg, options.eventsPath))
                return std::nullopt;
        }
        else if (arg == "--plugin")
        {
            if (! needValue (i, arg, value))
                return std::nullopt;
            // Only the first colon splits, so a URI or Windows path keeps its own colons. The
            // format is case-insensitive: "vst3:Foo.vst3" gives format "VST3" and identifier
            // "Foo.vst3". std::max keeps substring's end at 0 when there is no colon.
            const int colon = value.indexOfChar (':');
            const auto format = value.substring (0, std::max (0, colon)).toUpperCase();
            if (colon <= 0 || (format != "VST3" && format != "LV2") || value.substring (colon + 1).isEmpty())
            {
                error = "--plugin takes VST3:PATH or LV2:URI, not '" + value + "'";
                return std::nullopt;
            }
            options.pluginFormat = format;
            options.pluginIdentifier = value.substring (colon + 1);
        }
        else if (arg == "--preset")
        {
            if (! needValue (i, arg, options.factoryPreset))
                return std::nullopt;
        }
        else if (arg == "--preset-file")
        {
            if (! needValue (i, arg, options.presetFile))
                return std::nullopt;
        }
        else if (arg == "--save-preset")
        {
            // Both the path and the name must follow the flag, so two more arguments are required.
            if (i + 2 >= args.size())
            {
                error = "--save-preset needs a file and a preset name";
                return std::nullopt;
            }
            options.savePresetPath = args[++i];
            options.savePresetName = args[++i];
        }
        else if (arg == "--lv2-path")
        {
            if (! needValue (i, arg, value))
                return std::nullopt;
            options.lv2Paths.add (value);
        }
        else if (arg == "--block")
        {
            if (! needValue (i, arg, value))
                return std::nullopt;
            const int n = value.getIntValue();
            // getIntValue reads leniently ("512x" gives 512), so the digits-only test rejects such
            // text, signs and decimals; an empty value reads as 0 and fails the range.
            if (! value.containsOnly ("0123456789") || n < 1 || n > 65536)
            {
                error = "--block takes a size from 1 to 65536 samples, not '" + value + "'";
                return std::nullopt;
            }
            options.blockSize = n;
        }
        else if (arg == "--dither")
        {
            if (! needValue (i, arg, value))
                return std::nullopt;
            if (value == "none")
                options.dither = Dither::none;
            else if (value == "tpdf")
                options.dither = Dither::triangular;
            else
            {
                error = "--dither takes tpdf or none, not '" + value + "'";
                return std::nullopt;
            }
        }
        else if (arg == "--out-dir")
        {
            if (! needValue (i, arg, options.outDir))
                return std::nullopt;
            // An empty folder name is refused here, since isBatch treats an empty outDir as the
            // one-file form.
            if (options.outDir.isEmpty())
            {
                error = "--out-dir needs a folder name";
                return std::nullopt;
            }
        }
        else if (arg == "--suffix")
        {
            if (! needValue (i, arg, options.suffix))
                return std::nullopt;
            // The suffix may be empty; only folder separators are refused, since it is appended to
            // a file name.
            if (options.suffix.containsAnyOf ("/\\"))
            {
                error = "--suffix is added to a file name and cannot hold a folder separator, not '" + options.suffix + "'";
                return std::nullopt;
            }
        }
        else if (arg == "--format")
        {
            if (! needValue (i, arg, value))
                return std::nullopt;
            // Stored in lower case, so "FLAC" and "flac" are the same.
            options.format = value.toLowerCase();
            if (options.format != "wav" && options.format != "flac" && options.format != "aiff" && options.format != "ogg")
            {
                error = "--format takes wav, flac, aiff or ogg, not '" + value + "'";
                return std::nullopt;
            }
        }
        else if (arg == "--jobs")
        {
            if (! needValue (i, arg, value))
                return std::nullopt;
            const int n = value.getIntValue();
            if (! value.containsOnly ("0123456789") || n < 1 || n > 256)
            {
                error = "--jobs takes a number of files from 1 to 256, not '" + value + "'";
                return std::nullopt;
            }
            options.jobs = n;
        }
        else if (arg == "--summary")
        {
            if (! needValue (i, arg, options.summaryPath))
                return std::nullopt;
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            error = "unknown option '" + arg + "' (try --help)";
            return std::nullopt;
        }
        else
            positional.add (arg);
    }

    // Help returns before any cross-option check, so it works even without file names.
    if (options.showHelp)
        return options;

    const juce::String learnFlag = options.learnOptional ? "--learn-optional" : "--learn";
    // --list-params may be combined with presets, --set and --plugin, but with no files, no batch,
    // and neither learning nor a report.
    if (options.listParameters)
    {
        if (! positional.isEmpty() || options.isBatch() || options.learn || options.reportPath.isNotEmpty())
        {
            // With no files and no batch, the refusal can only come from --learn or --report, so
            // the message names that flag.
            error = positional.isEmpty() && ! options.isBatch()
                        ? (options.learn ? learnFlag : juce::String ("--report")) + " needs an input file, not --list-params"
                        : juce::String ("--list-params takes no files");
            return std::nullopt;
        }
        return options;
    }

    // Only the first match in this order is named, e.g. --events before --learn when both are
    // given.
    const char* builtInOnly = options.eventsPath.isNotEmpty()       ? "--events"
                              : options.presetFile.isNotEmpty()     ? "--preset-file"
                              : options.savePresetPath.isNotEmpty() ? "--save-preset"
                              : options.learn                       ? (options.learnOptional ? "--learn-optional" : "--learn")
                              : options.reportPath.isNotEmpty()     ? "--report"
                                                                    : nullptr;
    // This check runs before the batch checks, so "--plugin X --learn --out-dir D" reports --learn
    // rather than --out-dir.
    if (builtInOnly != nullptr && options.pluginFormat.isNotEmpty())
    {
        error = juce::String (builtInOnly) + " needs the built-in processor; it cannot be used with a plug-in binary";
        return std::nullopt;
    }

    if (options.isBatch())
    {
        if (options.pluginFormat.isNotEmpty())
        {
            error = "--plugin renders one file at a time; it cannot be used with --out-dir";
            return std::nullopt;
        }
        if (options.reportPath.isNotEmpty())
        {
            error = "--report draws one render; it cannot be used with --out-dir";
            return std::nullopt;
        }
        if (positional.isEmpty())
        {
            error = "--out-dir needs at least one input file or folder";
            return std::nullopt;
        }
        // Every positional name becomes a batch input; inputPath and outputPath stay empty in this
        // form.
        options.inputPaths = positional;
        return options;
    }

    // --suffix has a non-empty default, so only the raw arguments show whether it was given;
    // --jobs counts as given when above its default of 0.
    const char* batchOnly = args.contains ("--suffix")         ? "--suffix"
                            : options.format.isNotEmpty()      ? "--format"
                            : options.jobs > 0                 ? "--jobs"
                            : options.summaryPath.isNotEmpty() ? "--summary"
                                                               : nullptr;
    if (batchOnly != nullptr)
    {
        error = juce::String (batchOnly) + " belongs to the form that renders many files: give --out-dir DIR";
        return std::nullopt;
    }

    // With no file names, --save-preset alone makes a complete run that only writes the preset;
    // learning and reports need audio, so they are refused here.
    if (positional.isEmpty() && options.savePresetPath.isNotEmpty())
    {
        if (options.learn || options.reportPath.isNotEmpty())
        {
            error = (options.learn ? learnFlag : juce::String ("--report")) + " needs an input and an output file";
            return std::nullopt;
        }
        return options; // only writing a preset
    }

    // The one-file form needs exactly IN and OUT; with three or more names the error quotes the
    // third.
    if (positional.size() != 2)
    {
        error = positional.size() < 2 ? "needs an input and an output file (try --help)"
                                      : "too many file names: '" + positional[2] + "' (many inputs need --out-dir DIR)";
        return std::nullopt;
    }
    options.inputPath = positional[0];
    options.outputPath = positional[1];
    return options;
}

} // namespace sorvane::tools
