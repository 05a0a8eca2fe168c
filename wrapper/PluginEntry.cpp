// The plug-in wrappers' entry point: the processor comes from the libraries,
// and the window is installed here, so the processor library never links the
// window's (the renderer, benchmarks and fuzzers stay free of it).

#include "plugin/PluginProcessor.h"
#include "ui/SorvaneAudioProcessorEditor.h"

#include <cstdio>

namespace
{
juce::AudioProcessorEditor* createPluginWindow (sorvane::plugin::SorvaneAudioProcessor& processor)
{
    return new sorvane::ui::SorvaneAudioProcessorEditor (processor);
}

/** The one JUCE build that the plug-ins and the tests share logs assertions
    (the tests turn each into a failure). In the plug-ins a user installs they
    stay out of the host's standard error: they go to the file named by
    SORVANE_ASSERTION_LOG when a developer (or the host tests) sets it, and
    nowhere otherwise. Anything else JUCE logs still goes to standard error. */
class AssertionLog final : public juce::Logger
{
public:
    ~AssertionLog() override
    {
        if (juce::Logger::getCurrentLogger() == this)
            juce::Logger::setCurrentLogger (nullptr);
    }

    void logMessage (const juce::String& message) override
    {
        if (! message.startsWith ("JUCE Assertion failure"))
        {
            std::fprintf (stderr, "%s\n", message.toRawUTF8());
            return;
        }
        const auto path = juce::SystemStats::getEnvironmentVariable ("SORVANE_ASSERTION_LOG", {});
        if (path.isNotEmpty())
            juce::File (path).appendText (message + "\n");
    }
};

void installAssertionLog()
{
    static AssertionLog log;
    if (juce::Logger::getCurrentLogger() == nullptr)
        juce::Logger::setCurrentLogger (&log);
}
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    installAssertionLog();
    sorvane::plugin::SorvaneAudioProcessor::setEditorFactory (&createPluginWindow);
    return new sorvane::plugin::SorvaneAudioProcessor();
}
