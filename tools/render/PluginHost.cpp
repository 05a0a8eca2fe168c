/*
 * Loads a built plug-in binary for rendering. It builds a format manager holding a single format,
 * VST3 or LV2, collects the plug-in descriptions that format finds for the identifier, and creates
 * an instance of the first one at the given sample rate and block size. Every failure returns null
 * and leaves a one-line message in `error`.
 */
#include "PluginHost.h"

namespace sorvane::tools
{
std::unique_ptr<juce::AudioPluginInstance> loadPluginBinary (const juce::String& format, const juce::String& identifier,
                                                             const juce::StringArray& lv2Paths, double sampleRate,
                                                             int blockSize, juce::String& error)
{
    juce::AudioPluginFormatManager manager;
    juce::AudioPluginFormat* pluginFormat = nullptr;
    juce::OwnedArray<juce::PluginDescription> found;

    if (format == "VST3")
    {
        auto vst3 = std::make_unique<juce::VST3PluginFormat>();
        // The raw pointer is taken before ownership passes to the manager, which keeps the format
        // alive while `pluginFormat` is used below.
        pluginFormat = vst3.get();
        manager.addFormat (vst3.release());
        // A relative bundle path is resolved against the working directory.
        const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (identifier));
        if (! bundle.exists())
        {
            error = "cannot load VST3 plug-in '" + identifier + "': no such file or bundle";
            return nullptr;
        }
        pluginFormat->findAllTypesForFile (found, bundle.getFullPathName());
    }
    else if (format == "LV2")
    {
        auto lv2 = std::make_unique<juce::LV2PluginFormat>();
        pluginFormat = lv2.get();
        manager.addFormat (lv2.release());
        // The search path lists each --lv2-path folder first, then each non-empty entry of the
        // colon-separated LV2_PATH; the search only runs when at least one folder was given, and
        // it recurses into subfolders.
        juce::FileSearchPath paths;
        for (const auto& p : lv2Paths)
            paths.add (juce::File::getCurrentWorkingDirectory().getChildFile (p));
        for (const auto& p : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("LV2_PATH", {}), ":", {}))
            if (p.isNotEmpty())
                paths.add (juce::File (p));
        if (paths.getNumPaths() > 0)
            pluginFormat->searchPathsForPlugins (paths, true, false);
        // For LV2 the identifier is the plug-in's URI, matched against what the search registered.
        pluginFormat->findAllTypesForFile (found, identifier);
    }
    else
    {
        error = "unknown plug-in format '" + format + "' (VST3 or LV2)";
        return nullptr;
    }

    if (found.isEmpty())
    {
        error = "cannot load " + format + " plug-in '" + identifier + "': not found"
                + (format == "LV2" ? " (is its bundle on --lv2-path or LV2_PATH?)" : "");
        return nullptr;
    }

    juce::String message;
    // When a bundle holds several plug-in types, only the first description found is instantiated.
    auto instance = manager.createPluginInstance (*found[0], sampleRate, blockSize, message);
    if (instance == nullptr)
        error = "cannot load " + format + " plug-in '" + identifier + "': " + (message.isNotEmpty() ? message : "it failed to start");
    return instance;
}

} // namespace sorvane::tools
