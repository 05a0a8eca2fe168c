// toolkit-gallery OUT_DIR
//
// Paints each toolkit control (and the plug-in's chip button) in its states
// into PNG files in OUT_DIR. Needs no display: everything is drawn into
// images. Exit code 0 when every picture was written.

#include "tools/toolkit-gallery/GallerySheets.h"

#include "toolkit/glass/GlassLookAndFeel.h"
#include "toolkit/ui/PngFile.h"

#include <cstdio>

namespace
{
using namespace quarzel;

bool write (const juce::Image& image, const juce::File& file)
{
    const bool ok = ui::writePngFile (image, file);
    if (ok)
        std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    return ok;
}

/** Prints what a knob repaint costs with its cap cached, and what drawing a
    cap costs when the cache has to make it. Figures only: nothing checks them. */
void printKnobTimings()
{
    glass::GlassLookAndFeel lf;
    juce::Image image (juce::Image::ARGB, 110, 110, true);
    juce::Graphics g (image);
    const auto pi = juce::MathConstants<float>::pi;
    const juce::Rectangle<float> bounds (110.0f, 110.0f);

    lf.drawKnob (g, bounds, 0.5f, -0.75f * pi, 0.75f * pi, {});

    constexpr int repaints = 400;
    auto start = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < repaints; ++i)
        lf.drawKnob (g, bounds, (float) (i % 100) / 100.0f, -0.75f * pi, 0.75f * pi, {});
    const auto perRepaint = (juce::Time::getMillisecondCounterHiRes() - start) * 1000.0 / repaints;

    constexpr int caps = 24;
    start = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < caps; ++i)
        lf.capSpriteFor (60 + i, 1.0f); // each a new diameter: rendered
    const auto perCap = (juce::Time::getMillisecondCounterHiRes() - start) * 1000.0 / caps;

    std::printf ("knob 110 px: %.1f us per repaint with its cap cached; a new cap (about 64 px) costs %.1f us to render\n",
                 perRepaint, perCap);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: toolkit-gallery OUT_DIR\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    const auto outDir = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argv[1])));
    if (! outDir.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", outDir.getFullPathName().toRawUTF8());
        return 1;
    }

    sorvane::tools::GalleryProcessor processor;

    bool ok = true;
    for (const auto& picture : sorvane::tools::galleryPictures (processor))
    {
        if (! write (picture.paint(), outDir.getChildFile (picture.fileName)))
        {
            std::fprintf (stderr, "could not write %s\n", picture.fileName);
            ok = false;
        }
    }

    printKnobTimings();
    return ok ? 0 : 1;
}
