#pragma once

// Reading and writing a processor's settings and session the way tests need
// to: plain values by id, saved blobs, a processor with every setting away
// from its fresh value.

#include "plugin/PluginProcessor.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace sorvane::test
{
inline juce::MemoryBlock saved (sorvane::plugin::SorvaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (sorvane::plugin::SorvaneAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

inline std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

inline float plain (sorvane::plugin::SorvaneAudioProcessor& p, const char* id)
{
    return p.parameterState().getRawParameterValue (id)->load();
}

inline void setPlain (sorvane::plugin::SorvaneAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline uint32_t bitsOf (float f)
{
    uint32_t b;
    std::memcpy (&b, &f, 4);
    return b;
}

inline std::vector<float> normalisedValues (sorvane::plugin::SorvaneAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

/** A processor with every setting away from its fresh value. */
inline void makeUnusual (sorvane::plugin::SorvaneAudioProcessor& p, uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* parameter : p.getParameters())
    {
        // A value the parameter can hold (a switch holds 0 or 1, a choice an item).
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        parameter->setValueNotifyingHost (ranged->convertTo0to1 (ranged->convertFrom0to1 (unit (random))));
    }
    p.setRefCalDb (std::uniform_real_distribution<float> (-6.0f, 6.0f) (random));
    p.shownPreset().set ((int) (random() % 24), "Vox \"night\" <take> & more");
}
} // namespace sorvane::test
