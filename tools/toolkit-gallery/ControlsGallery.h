#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <utility>
#include <vector>

namespace sorvane::gallery
{
/** The plug-in's own controls (knobs, style switch, listen chips, drawer) on
    real parameters, laid out as the window's control bar and drawer place
    them, at layout scale 1 and 1.35: file name and painter of each picture. */
std::vector<std::pair<const char*, std::function<juce::Image()>>> controlPictures();
} // namespace sorvane::gallery
