#pragma once

#include <juce_graphics/juce_graphics.h>

/*  The toolkit's named colours and its one font function. Every window built
    on the toolkit draws with these, so a control looks the same wherever it
    is placed. Colours are ARGB, alpha in the top byte. */

namespace quarzel
{
/** The platform's default sans-serif at the given height, bold or regular.
    Every piece of text the toolkit draws goes through this function. */
juce::Font brandFont (float height, bool bold);

namespace colours
{
    inline const juce::Colour background { 0xFF060709 };
    inline const juce::Colour panel { 0xFF111317 };
    inline const juce::Colour panelRaised { 0xFF1D2229 };
    inline const juce::Colour line { 0xFF38424C };
    inline const juce::Colour text { 0xFFDDE3E8 };
    inline const juce::Colour textBright { 0xFFF8FBFF };
    inline const juce::Colour textDim { 0xFF8A9099 };
    inline const juce::Colour accent { 0xFFFF4A2B };
    inline const juce::Colour accentWarm { 0xFFFF7D57 };
    inline const juce::Colour accentAmber { 0xFFFFB06B };
    inline const juce::Colour accentDeep { 0xFFFF6D52 };
} // namespace colours

namespace theme
{
    namespace meter
    {
        inline const juce::Colour rms { 0xFF45E6A5 };
        inline const juce::Colour track { 0xFF0B0E12 };
        inline const juce::Colour tick { 0x7338424C };
    } // namespace meter

    namespace graph
    {
        inline const juce::Colour grid { 0x2E38424C };
        inline const juce::Colour gridZero { 0x5738424C };
        inline const juce::Colour curve { 0xFF55D6FF };
        inline const juce::Colour curveFill { 0x4755D6FF };
        inline const juce::Colour backdrop { 0x2E000000 };
    } // namespace graph

    namespace accentFamily
    {
        inline const juce::Colour eq { 0xFF55D6FF };
        inline const juce::Colour modulation { 0xFFB98CFF };
    } // namespace accentFamily
} // namespace theme

namespace glass
{
    inline const juce::Colour field { 0xFF050608 };
    inline const juce::Colour glassBg { 0xFF0B0D11 };
    inline const juce::Colour bar { 0xFF14161C };
    inline const juce::Colour chip { 0xFF1B1F26 };
    inline const juce::Colour chipHi { 0xFF242933 };
    inline const juce::Colour line { 0xFF272C35 };
    inline const juce::Colour lineSoft { 0xFF1A1E25 };
    inline const juce::Colour textHi { 0xFFF2F5F8 };
    inline const juce::Colour textMid { 0xFFC4CAD3 };
    inline const juce::Colour textDim { 0xFF79818C };
    inline const juce::Colour textFaint { 0xFF4E555F };
    inline const juce::Colour textOnLight { 0xFF0B0D11 };
    inline const juce::Colour meterLo { 0xFF23384F };
    inline const juce::Colour meterHi { 0xFF86D4F2 };
    inline const juce::Colour meterPeak { 0xFFC6D6E4 };
    inline const juce::Colour meterTrack { 0xFF10141A };
    inline const juce::Colour waveLo { 0xFF141C28 };
    inline const juce::Colour waveHi { 0xFF32475F };
} // namespace glass
} // namespace quarzel
