#pragma once

#include "tools/render/Dither.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace sorvane::tools
{
/** What one run of sorvane-render does, as read from its command line. */
struct RenderOptions
{
    juce::String inputPath, outputPath;
    std::vector<std::pair<juce::String, juce::String>> assignments; // --set id=value, in order
    juce::String eventsPath;                                        // --events
    juce::String pluginFormat, pluginIdentifier;                    // --plugin FORMAT:PATH-OR-URI
    juce::StringArray lv2Paths;                                     // --lv2-path DIR
    juce::String factoryPreset;                                     // --preset NAME
    juce::String presetFile;                                        // --preset-file PATH
    juce::String savePresetPath, savePresetName;                    // --save-preset PATH NAME
    bool learn = false;                                             // --learn (or --learn-optional)
    bool learnOptional = false;                                     // --learn-optional: too little material is no error
    juce::String reportPath;                                        // --report PNG
    int blockSize = 512;                                            // --block N
    bool quiet = false;                                             // --quiet: no progress, no summary
    bool reportTime = false;                                        // --report-time
    bool listParameters = false;                                    // --list-params
    bool showHelp = false;
    bool acceptShort = false;           // --accept-short: render what a cut-short input holds
    Dither dither = Dither::triangular; // --dither tpdf|none (outputs of 16 bits or fewer)

    // The batch form: IN... --out-dir DIR
    juce::StringArray inputPaths;       // files and folders, as given
    juce::String outDir;                // --out-dir DIR
    juce::String suffix { "-deessed" }; // --suffix S: DIR/<name><S>.<ext>
    juce::String format;                // --format wav|flac|aiff|ogg (empty: each input's own)
    int jobs = 0;                       // --jobs N (0: one per core)
    juce::String summaryPath;           // --summary FILE.csv
    bool eventsPerFile = false;         // --events: <name><S>.events.csv next to each output

    bool isBatch() const noexcept { return outDir.isNotEmpty(); }
};

/** Parses argv (without the program name). On failure returns nothing and sets
    `error` to a one-line message. */
std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error);

juce::String renderUsage();

} // namespace sorvane::tools
