#include "toolkit/Palette.h"

namespace quarzel
{
juce::Font brandFont (float height, bool bold)
{
    // Built at 14 first and then given the height, so every size shares one
    // typeface lookup and the style is always named explicitly.
    juce::Font font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
    font.setHeight (height);
    font.setTypefaceStyle (bold ? "Bold" : "Regular");
    return font;
}
} // namespace quarzel
