#pragma once

#include "toolkit/ui/ParameterValueEntry.h"

#include <functional>
#include <optional>

namespace sorvane::ui
{
/** One of the two exact band-edge fields ("LOW EDGE" on "bandLo", "HIGH EDGE"
    on "bandHi") shown over the band: Hz or kHz typed, limited by the other
    edge, committed as one host gesture. It never steps by wheel or arrow keys. */
class BandValueEntry : public quarzel::ui::ParameterValueEntry
{
public:
    /** Where the edge may go against the current other edge; nothing when it leaves no room. */
    using AllowedInterval = std::function<std::optional<juce::Range<double>>()>;

    /** `edgeParameter` is "bandLo" or "bandHi"; its caption names the field. */
    BandValueEntry (juce::RangedAudioParameter& edgeParameter, AllowedInterval allowedInterval);
    ~BandValueEntry() override;

    /** Typed text to Hz: "4200", "4200 Hz", "4.2k" and "4.2 kHz" all read
        4200. Nothing for unparsable text or a value outside the parameter's
        own range; otherwise the value limited against the other edge. */
    std::optional<float> parseTyped (const juce::String& text) const;

    /** The value as shown: plain number, no trailing zeros, then " Hz". */
    static juce::String formatHz (float hz);

    /** Ends the field's own gesture now and cancels an open edit. */
    void cancelDraft();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    const AllowedInterval allowed;
    const juce::Range<float> ownRange; // the parameter's own range, before the other edge limits it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandValueEntry)
};
} // namespace sorvane::ui
