#pragma once

#include "engine/EventTelemetry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sorvane::ui
{
class EssStrip;

/** The frozen summary of one clicked ess, floating over the analyser's lower
    left corner: its time, commanded depth, confidence and centroid and, when
    the processor measured them, its input and output spectra with the energy
    the engine removed shaded between them. It does not follow later events;
    a click anywhere on it closes it. Message thread only. */
class InspectCard : public juce::Component
{
public:
    InspectCard();
    ~InspectCard() override;

    /** Set by the editor to hide the card. */
    std::function<void()> onClose;

    /** Copies the event in (`found`: the ring still held it at the click),
        picks the message shown in place of missing spectra, shows the card
        in front without taking focus and repaints it. */
    void showEvent (const engine::PublishedEvent& event, bool found);

    /** What the card says instead of spectra. */
    static juce::String messageFor (bool found, int32_t kind);

    const engine::EssEvent& shownEvent() const noexcept { return event; }
    const engine::EventSpectrum& shownSpectrum() const noexcept { return spectrum; }
    bool hasSpectrum() const noexcept { return spectrumShown; }
    const juce::String& message() const noexcept { return messageText; }

    /** The header and figures lines as painted. */
    juce::String headerText() const;
    juce::String figuresText() const;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void paintSpectrum (juce::Graphics&, juce::Rectangle<float> panel) const;

    engine::EssEvent event {};
    engine::EventSpectrum spectrum {};
    bool spectrumShown = false;
    juce::String messageText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InspectCard)
};

/** The editor's wiring of the strip and the card: a clicked ess opens the
    card with that ess, a click on the card hides it. Both callbacks do
    nothing once the card is gone. */
void connectStripToCard (EssStrip& strip, InspectCard& card);

} // namespace sorvane::ui
