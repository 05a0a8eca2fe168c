#pragma once

#include "toolkit/glass/SegmentSelector.h"
#include "ui/ExactKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace sorvane::ui
{
/** The panel of secondary controls: threshold mode, latency and detection
    selectors, and six compact knobs (offset, absolute threshold, link, attack,
    release, sense) in a three-by-three grid that scales with the panel's
    width (designed at 500 px). Knobs whose value the current modes do not use
    are marked stored. Hiding the panel ends every open knob interaction. */
class DrawerPanel : public juce::Component
{
public:
    explicit DrawerPanel (juce::AudioProcessorValueTreeState& state);
    ~DrawerPanel() override;

    /** Recomputes the three stored markers from the cached modes. */
    void updateStored();

    /** Ends every knob's interaction (drags, wheel bursts, typed edits), in
        the order offset, absolute threshold, link, attack, release, sense;
        stops at once if one of them deleted the panel. */
    void endInteraction();

    quarzel::glass::SegmentSelector& getThresholdSelector() noexcept { return thresholdSelector; }
    quarzel::glass::SegmentSelector& getLatencySelector() noexcept { return latencySelector; }
    quarzel::glass::SegmentSelector& getDetectSelector() noexcept { return detectSelector; }

    ExactKnob& getOffsetKnob() noexcept { return offsetKnob; }
    ExactKnob& getAbsThresholdKnob() noexcept { return absThresholdKnob; }
    ExactKnob& getLinkKnob() noexcept { return linkKnob; }
    ExactKnob& getAttackKnob() noexcept { return attackKnob; }
    ExactKnob& getReleaseKnob() noexcept { return releaseKnob; }
    ExactKnob& getSenseKnob() noexcept { return senseKnob; }

    /** The six knobs in the order endInteraction visits them. */
    std::array<ExactKnob*, 6> getKnobs() noexcept;

    void visibilityChanged() override;
    void resized() override;
    void paint (juce::Graphics&) override;

private:
    quarzel::glass::SegmentSelector thresholdSelector;
    quarzel::glass::SegmentSelector latencySelector;
    quarzel::glass::SegmentSelector detectSelector;
    ExactKnob offsetKnob;
    ExactKnob absThresholdKnob;
    ExactKnob linkKnob;
    ExactKnob attackKnob;
    ExactKnob releaseKnob;
    ExactKnob senseKnob;

    // The modes that decide which knobs are stored, in the parameters' units.
    float thresholdMode = 0.0f;
    float style = 0.0f;
    float latencyMode = 0.0f;
    float stereoMode = 0.0f;

    juce::ParameterAttachment thresholdModeAttachment;
    juce::ParameterAttachment styleAttachment;
    juce::ParameterAttachment latencyModeAttachment;
    juce::ParameterAttachment stereoModeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawerPanel)
};
} // namespace sorvane::ui
