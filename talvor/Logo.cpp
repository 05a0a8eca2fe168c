#include "talvor/Logo.h"

#include <atomic>

namespace talvor
{
namespace
{
    std::atomic<int> decodeCount { 0 };
}

juce::Image logo()
{
    // Decoded on first use; every window of the process then shares the pixels.
    static const juce::Image image = [] {
        decodeCount.fetch_add (1);
        return juce::ImageFileFormat::loadFrom (detail::logoPng, detail::logoPngSize);
    }();

    return image;
}

int detail::logoDecodeCount() noexcept
{
    return decodeCount.load();
}
} // namespace talvor
