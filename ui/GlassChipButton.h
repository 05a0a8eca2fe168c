#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sorvane::ui
{
/** The small pill-shaped text button of the plug-in's header and footer
    (LEARN, DRAWER, BYPASS, OPTIONS, PRESETS, A, B, A→B). Drawn as a glass
    chip; lit or pressed, as a wet pill in the plug-in's dimmed light colour. */
class GlassChipButton : public juce::Button
{
public:
    GlassChipButton (const juce::String& labelText, const juce::String& tooltipText);

    /** Replaces the label (and the button text when it differs). */
    void setText (const juce::String& newText);
    const juce::String& getLabel() const noexcept { return label; }

    /** The pill colour of a lit or pressed chip. */
    static juce::Colour litColour();

    /** One chip as this button draws itself in `bounds`: the face half a
        pixel inside them (a pill, its ends as round as it is high) and the
        label centred on it. Other controls made of chips (the listen chips)
        draw theirs with this, so every chip of the window looks alike. */
    static void paintChip (juce::Graphics&, juce::Rectangle<float> bounds, const juce::String& label, bool lit,
                           bool highlighted, bool down);

    /** The face a chip of these bounds is drawn on. */
    static juce::Rectangle<float> faceArea (juce::Rectangle<float> bounds) noexcept;

    /** The font of every chip's label. */
    static juce::Font labelFont();

    /** Drawn lit even when not pressed; the owner repaints after changing it. */
    bool lit = false;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::String label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassChipButton)
};
} // namespace sorvane::ui
