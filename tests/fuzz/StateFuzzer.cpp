// Feeds arbitrary session states to the processor's setStateInformation.
//
// The first byte chooses the form: 0 hands the rest over as a raw blob; any
// other value wraps the rest as the XML text inside a well-formed binary
// wrapper, so the fuzzer spends its time on the XML the processor reads.
// Beyond not crashing, every restore must leave finite parameter values and a
// state that saves and restores into a second processor unchanged.

#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    sorvane::plugin::SorvaneAudioProcessor processor, mirror;
};

Fixture& fixture()
{
    static auto* f = new Fixture(); // lives for the whole run
    return *f;
}

std::vector<float> values (sorvane::plugin::SorvaneAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* parameter : p.getParameters())
        v.push_back (parameter->getValue());
    return v;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    auto& f = fixture();

    std::vector<uint8_t> blob;
    if (data[0] == 0)
    {
        blob.assign (data + 1, data + size);
    }
    else
    {
        const auto length = (uint32_t) (size - 1);
        const uint32_t magic = 0x21324356;
        blob.resize (8);
        std::memcpy (blob.data(), &magic, 4);
        std::memcpy (blob.data() + 4, &length, 4);
        blob.insert (blob.end(), data + 1, data + size);
        blob.push_back (0);
    }

    f.processor.setStateInformation (blob.data(), (int) blob.size());

    for (auto* parameter : f.processor.getParameters())
        if (! std::isfinite (parameter->getValue()))
            std::abort();
    for (const auto& row : sorvane::params::table)
        if (! std::isfinite (f.processor.parameterState().getRawParameterValue (row.id)->load()))
            std::abort();
    if (! std::isfinite (f.processor.getRefCalDb()))
        std::abort();

    juce::MemoryBlock saved;
    f.processor.getStateInformation (saved);
    const int before = f.mirror.getRestoreCount();
    f.mirror.setStateInformation (saved.getData(), (int) saved.getSize());
    if (f.mirror.getRestoreCount() != before + 1 || values (f.mirror) != values (f.processor)
        || f.mirror.isLiveSlotA() != f.processor.isLiveSlotA())
        std::abort();
    return 0;
}
