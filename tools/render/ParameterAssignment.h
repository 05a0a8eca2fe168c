#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace sorvane::tools
{
struct ResolvedAssignment
{
    juce::AudioProcessorParameter* parameter = nullptr;
    float normalisedValue = 0.0f;
};

/** Finds the parameter `key` names (an identifier or a display name, any case;
    our identifiers also find our parameters by display name inside a plug-in
    binary) and reads `text` in the parameter's own units: numbers for ranges,
    item text or index for choices, on/off for switches. On failure returns
    nothing and sets `error` to a one-line message. */
std::optional<ResolvedAssignment> resolveAssignment (juce::AudioProcessor& processor, const juce::String& key,
                                                     const juce::String& text, juce::String& error);

/** One line per parameter: identifier or name, range or items, default. */
juce::StringArray describeParameters (juce::AudioProcessor& processor);

} // namespace sorvane::tools
