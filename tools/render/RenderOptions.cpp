#include "RenderOptions.h"

namespace sorvane::tools
{
juce::String renderUsage()
{
    return "usage: sorvane-render IN.wav OUT.wav [--preset NAME] [--preset-file PATH] [--set id=value ...]\n"
           "                      [--events events.csv] [--save-preset PATH NAME]\n"
           "                      [--learn | --learn-optional] [--report report.png]\n"
           "                      [--plugin VST3:PATH | --plugin LV2:URI [--lv2-path DIR]]\n"
           "                      [--block N] [--quiet] [--report-time]\n"
           "       sorvane-render [--preset NAME] [--set ...] --save-preset PATH NAME\n"
           "       sorvane-render --list-params [--preset NAME] [--set ...] [--plugin ...]\n"
           "\n"
           "De-esses IN into OUT (WAV, FLAC or AIFF, chosen by OUT's extension), keeping the sample\n"
           "rate, channel count and timing: the plug-in's latency is compensated.\n"
           "  --set id=value   a parameter in its own units (amount=80, style=Split, latencyMode=Live);\n"
           "                   choices take their item text or index; repeat as needed\n"
           "  --preset NAME    starts from a factory preset (\"Close Pop Lead\", \"Live Stage Vocal\", ...)\n"
           "  --preset-file F  starts from a user preset file (.tlpreset)\n"
           "  --save-preset F NAME  writes the settings as a user preset file\n"
           "                   (presets apply first, then every --set)\n"
           "  --events FILE    writes every published ess as CSV\n"
           "  --learn          sets the band, Amount and the ride calibration from IN itself, as the\n"
           "                   plug-in's LEARN does from its last seconds (the first 10 minutes at\n"
           "                   48 kHz are analysed); applied after presets, before every --set;\n"
           "                   fails when IN has too little ess material\n"
           "  --learn-optional as --learn, but too little ess material renders with the settings as they are\n"
           "  --report F.png   draws what happened: loudness before and after, every ess, the settings\n"
           "  --plugin F:X     renders through a built plug-in binary (VST3 bundle path or LV2 URI),\n"
           "                   setting parameters by name\n"
           "  --lv2-path DIR   adds a folder holding LV2 bundles to the search path\n"
           "  --block N        host block size in samples (default 512)\n";
}

std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error)
{
    RenderOptions options;
    juce::StringArray positional;

    auto needValue = [&] (int& i, const juce::String& flag, juce::String& out) -> bool
    {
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

        if (arg == "--help" || arg == "-h")
            options.showHelp = true;
        else if (arg == "--quiet" || arg == "-q")
            options.quiet = true;
        else if (arg == "--report-time")
            options.reportTime = true;
        else if (arg == "--list-params")
            options.listParameters = true;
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
            const int equals = value.indexOfChar ('=');
            if (equals <= 0)
            {
                error = "--set takes id=value, not '" + value + "'";
                return std::nullopt;
            }
            options.assignments.emplace_back (value.substring (0, equals).trim(), value.substring (equals + 1).trim());
        }
        else if (arg == "--events")
        {
            if (! needValue (i, arg, options.eventsPath))
                return std::nullopt;
        }
        else if (arg == "--plugin")
        {
            if (! needValue (i, arg, value))
                return std::nullopt;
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
            if (! value.containsOnly ("0123456789") || n < 1 || n > 65536)
            {
                error = "--block takes a size from 1 to 65536 samples, not '" + value + "'";
                return std::nullopt;
            }
            options.blockSize = n;
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            error = "unknown option '" + arg + "' (try --help)";
            return std::nullopt;
        }
        else
            positional.add (arg);
    }

    if (options.showHelp)
        return options;

    const juce::String learnFlag = options.learnOptional ? "--learn-optional" : "--learn";
    if (options.listParameters)
    {
        if (! positional.isEmpty() || options.learn || options.reportPath.isNotEmpty())
        {
            error = positional.isEmpty() ? (options.learn ? learnFlag : juce::String ("--report")) + " needs an input file, not --list-params"
                                         : juce::String ("--list-params takes no files");
            return std::nullopt;
        }
        return options;
    }

    const char* builtInOnly = options.eventsPath.isNotEmpty()       ? "--events"
                              : options.presetFile.isNotEmpty()     ? "--preset-file"
                              : options.savePresetPath.isNotEmpty() ? "--save-preset"
                              : options.learn                       ? (options.learnOptional ? "--learn-optional" : "--learn")
                              : options.reportPath.isNotEmpty()     ? "--report"
                                                                    : nullptr;
    if (builtInOnly != nullptr && options.pluginFormat.isNotEmpty())
    {
        error = juce::String (builtInOnly) + " needs the built-in processor; it cannot be used with a plug-in binary";
        return std::nullopt;
    }

    if (positional.isEmpty() && options.savePresetPath.isNotEmpty())
    {
        if (options.learn || options.reportPath.isNotEmpty())
        {
            error = (options.learn ? learnFlag : juce::String ("--report")) + " needs an input and an output file";
            return std::nullopt;
        }
        return options;  // only writing a preset
    }

    if (positional.size() != 2)
    {
        error = positional.size() < 2 ? "needs an input and an output file (try --help)"
                                      : "too many file names: '" + positional[2] + "'";
        return std::nullopt;
    }
    options.inputPath = positional[0];
    options.outputPath = positional[1];
    return options;
}

} // namespace sorvane::tools
