#pragma once

// The toolkit gallery's pictures: every toolkit control (and the plug-in's
// chip button) in its states, painted into images without a display. The
// gallery tool writes them as PNG files; the golden tests compare them with
// the pictures checked in under tests/golden/gallery.

#include "toolkit/ui/ParameterOnlyProcessor.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace sorvane::tools
{
/** Owns the gallery's parameters (JUCE runs gestures only on attached ones). */
class GalleryProcessor : public quarzel::ui::ParameterOnlyProcessor
{
public:
    GalleryProcessor() : ParameterOnlyProcessor ("Gallery")
    {
        addParameter (amount = new juce::AudioParameterFloat (juce::ParameterID { "amount", 1 }, "Amount",
                                                              juce::NormalisableRange<float> (0.0f, 100.0f, 0.01f), 72.0f));
        addParameter (trim = new juce::AudioParameterFloat (juce::ParameterID { "trim", 1 }, "Trim",
                                                            juce::NormalisableRange<float> (-12.0f, 12.0f, 0.01f), -3.5f));
        addParameter (mode = new juce::AudioParameterChoice (juce::ParameterID { "mode", 1 }, "Mode",
                                                             juce::StringArray { "One", "Two", "Three" }, 1));
        addParameter (pair = new juce::AudioParameterChoice (juce::ParameterID { "pair", 1 }, "Pair",
                                                             juce::StringArray { "Left", "Right" }, 0));
    }

    juce::AudioParameterFloat* amount = nullptr;
    juce::AudioParameterFloat* trim = nullptr;
    juce::AudioParameterChoice* mode = nullptr;
    juce::AudioParameterChoice* pair = nullptr;
};

struct GalleryPicture
{
    const char* fileName; // e.g. "knobs.png"
    std::function<juce::Image()> paint;
};

/** Every picture, in the order the gallery writes them. */
std::vector<GalleryPicture> galleryPictures (GalleryProcessor& processor);

} // namespace sorvane::tools
