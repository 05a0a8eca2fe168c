#pragma once

// What every host check shares: the built binaries, loading them through
// JUCE's own hosting, and the few things a host does around processing.

#include "tools/render/PluginHost.h"

#include "support/Signals.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <vector>

namespace sorvane::host
{
struct Binary
{
    const char* format;
    juce::String identifier;
    juce::StringArray lv2Paths;
};

/** Both formats, or only the one named in SORVANE_HOST_FORMAT ("VST3" or "LV2"). */
inline std::vector<Binary> binaries()
{
    std::vector<Binary> all { { "VST3", SORVANE_VST3_BUNDLE, {} }, { "LV2", SORVANE_LV2_URI, { SORVANE_LV2_FOLDER } } };
    const auto only = juce::SystemStats::getEnvironmentVariable ("SORVANE_HOST_FORMAT", {});
    if (only.isNotEmpty())
        all.erase (std::remove_if (all.begin(), all.end(), [&] (const Binary& b) { return only != b.format; }), all.end());
    return all;
}

inline std::unique_ptr<juce::AudioPluginInstance> load (const Binary& b, double sampleRate = 48000.0, int blockSize = 512)
{
    juce::String error;
    auto instance = tools::loadPluginBinary (b.format, b.identifier, b.lv2Paths, sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << b.format << ": " << error;
    return instance;
}

inline juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (100).trim() == name)
            return parameter;
    return nullptr;
}

inline void process (juce::AudioProcessor& p, std::vector<float>& left, std::vector<float>& right, int blockSize = 512)
{
    juce::MidiBuffer midi;
    for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, left.size() - start);
        float* channels[] = { left.data() + start, right.data() + start };
        juce::AudioBuffer<float> buffer (channels, 2, n);
        p.processBlock (buffer, midi);
    }
}

/** Processes silent blocks (three at least) and runs the message loop until
    the host reports `latency`; false when it never did. Parameter changes
    reach a plug-in inside its process call, and its latency report travels
    through a message thread (without an editor, the plug-in's own). Blocks
    never exceed the prepared size, as a host promises. */
inline bool settle (juce::AudioProcessor& p, int latency, int blockSize = 512)
{
    int blocks = 0;
    return test::runMessagesUntil ([&] {
        std::vector<float> l ((size_t) blockSize, 0.0f), r ((size_t) blockSize, 0.0f);
        process (p, l, r, blockSize);
        return ++blocks >= 3 && p.getLatencySamples() == latency;
    });
}

inline void setPlain (juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    parameter.setValueNotifyingHost (parameter.getValueForText (text));
}

/** Without an open editor, a JUCE plug-in on Linux runs its own message thread
    (the host has not attached its run loop yet), so its latency report reaches
    JUCE's VST3 host from that thread and the host asserts. That one assertion
    is expected here; any other still fails the test. */
class ToleratePluginMessageThread final : public juce::Logger
{
public:
    ToleratePluginMessageThread() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~ToleratePluginMessageThread() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override
    {
        if (message.contains ("juce_VST3PluginFormat.cpp:3635"))
            return;
        if (message.startsWith ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
    }

private:
    juce::Logger* previous;
};

/** The plug-ins keep JUCE's assertion messages out of the host's standard
    error and append them to the file named by SORVANE_ASSERTION_LOG instead.
    This points that variable at a file of its own and fails the test for
    every plug-in assertion logged while it lives, except those containing
    `expected` (JUCE's LV2 wrapper asserts on a NaN input, which some checks
    feed on purpose). Create it before loading the plug-ins. */
class WatchPluginAssertions
{
public:
    explicit WatchPluginAssertions (juce::String expectedIn = {})
        : expected (std::move (expectedIn)),
          log (juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("sorvane-assertions-" + juce::String (juce::Time::getHighResolutionTicks()) + ".log"))
    {
        log.deleteFile();
        setenv ("SORVANE_ASSERTION_LOG", log.getFullPathName().toRawUTF8(), 1);
    }

    ~WatchPluginAssertions()
    {
        for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
            if (line.isNotEmpty() && (expected.isEmpty() || ! line.contains (expected)))
                ADD_FAILURE() << "in the plug-in: " << line;
        log.deleteFile();
        unsetenv ("SORVANE_ASSERTION_LOG");
    }

    juce::String logged() const { return log.loadFileAsString(); }

private:
    juce::String expected;
    juce::File log;
};

} // namespace sorvane::host
