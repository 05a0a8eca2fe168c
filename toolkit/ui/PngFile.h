#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quarzel::ui
{
/** Writes image to file as a PNG, replacing what was there. False when the
    file cannot be opened or the picture not encoded. */
inline bool writePngFile (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    const bool ok = out.openedOk() && png.writeImageToStream (image, out);
    out.flush();
    return ok;
}
} // namespace quarzel::ui
