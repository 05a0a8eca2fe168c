#pragma once

// Drives a sorvane::plugin::SorvaneAudioProcessor the way a host does: set parameters, prepare,
// process a long signal block by block, collect the output.

#include "plugin/PluginProcessor.h"

#include <vector>

namespace sorvane::test
{
struct ProcessorRig
{
    sorvane::plugin::SorvaneAudioProcessor processor;
    double sampleRate = 48000.0;
    int blockSize = 512;

    void set (const char* id, float plainValue)
    {
        auto* p = processor.parameterState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    void setChoice (const char* id, int index) { set (id, (float) index); }

    void prepare (double rate = 48000.0, int block = 512)
    {
        sampleRate = rate;
        blockSize = block;
        processor.prepareToPlay (rate, block);
    }

    /** Processes channels (each the same length) in place, blockSize at a time. */
    void process (std::vector<std::vector<float>>& channels)
    {
        const int numChannels = (int) channels.size();
        const int length = (int) channels[0].size();
        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += blockSize)
        {
            const int n = std::min (blockSize, length - start);
            std::vector<float*> pointers;
            for (auto& c : channels)
                pointers.push_back (c.data() + start);
            juce::AudioBuffer<float> buffer (pointers.data(), numChannels, n);
            processor.processBlock (buffer, midi);
        }
    }

    std::vector<std::vector<float>> processStereo (std::vector<float> left, std::vector<float> right)
    {
        std::vector<std::vector<float>> channels { std::move (left), std::move (right) };
        process (channels);
        return channels;
    }
};

} // namespace sorvane::test
