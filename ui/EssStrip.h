#pragma once

#include "engine/EventTelemetry.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace sorvane::ui
{
/** The timeline under the analyser: every published ess as a bar scrolling
    left at 90 pixels per second (width = duration, height = commanded depth
    against "range", brightness = confidence), a live bar at the right end
    while the detector is confident, and a click on a bar to inspect it.

    Message thread only. It keeps no history of its own: every paint re-reads
    the newest 64 events from the processor's telemetry ring, so bars vanish
    when the ring overwrites them or a prepare starts a new epoch. */
class EssStrip : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr float pixelsPerSecond = 90.0f;
    static constexpr float nowInset = 14.0f; // the "now" point sits this far from the right edge

    /** What the strip reads: the event ring, the meters and "range". */
    struct Source
    {
        const engine::EventTelemetry& telemetry;
        const sorvane::plugin::SorvaneAudioProcessor::Meters& meters;
        juce::RangedAudioParameter& range;
    };

    /** A clickable area and the event drawn there. */
    struct HitRect
    {
        juce::Rectangle<float> area;
        engine::PublishedEvent event;
    };

    explicit EssStrip (sorvane::plugin::SorvaneAudioProcessor& processor);
    explicit EssStrip (Source source);
    ~EssStrip() override;

    /** Receives the clicked event and whether the ring still holds it. */
    std::function<void (engine::PublishedEvent, bool)> onEventSelected;

    /** The per-frame update, run by the editor after the analyser's. Returns
        whether it asked for a repaint (the clock moved more than 5 ms, the
        telemetry header changed, or the live values moved). */
    bool frameUpdate();

    /** Bar geometry for an ess, as drawn: x from its start to its end
        (at least 2.5 wide), height from its depth against `rangeDb` (8 % of
        the span at least, all of it at most, 3 pixels minimum). */
    static juce::Rectangle<float> barBounds (const engine::EssEvent& event, double nowSeconds, float width,
                                             float height, float rangeDb) noexcept;

    /** The caption's plate: the piece of ground copied over the bars so the
        caption reads against the ground wherever the bars are. */
    static juce::Rectangle<float> captionPlate (float width, float height, float captionTextWidth) noexcept;

    static constexpr const char* captionText = "ESSES";

    /** The live bar's area, or an empty rectangle while confidence is at most 0.3. */
    static juce::Rectangle<float> liveBarBounds (float confidence, float depthDb, float width, float height,
                                                 float rangeDb) noexcept;

    const std::vector<HitRect>& hitList() const noexcept { return hits; }
    double cachedNowSeconds() const noexcept { return nowSeconds; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    float rangeDb() const;
    void paintBackground (juce::Graphics&, float pixelScale);
    void paintCaption (juce::Graphics&) const;

    Source source;

    double nowSeconds = 0.0;
    uint64_t epoch = 0, count = 0;
    float liveConfidence = 0.0f, liveDepthDb = 0.0f;

    std::vector<HitRect> hits;
    juce::Path shape;

    juce::Image background;
    int backgroundWidth = -1, backgroundHeight = -1;
    float backgroundScale = 0.0f;
    juce::Image captionImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EssStrip)
};
} // namespace sorvane::ui
