#pragma once

#include "plugin/PluginProcessor.h"
#include "ui/AnalyzerFeed.h"
#include "ui/AnalyzerPainter.h"
#include "ui/AnalyzerPlot.h"
#include "ui/BandEditor.h"
#include "ui/BandValueEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace sorvane::ui
{
/** The pane in the middle of the window: live input and output spectra with
    the removed energy shaded between them, the detection band with its two
    edges and the RIDE line, a glow for every new ess, and the band editor
    (drag, Shift-drag, wheel, double-click, arrow keys, typed edges).

    It owns and wires four parts: the feed (what is read from the processor
    each frame), the band editor (pointer, wheel and keys), the two value
    fields, and the painter (which draws a plain scene of it all).

    Message thread only. Every edit reaches the host as proper change
    gestures: one per drag, one per burst of wheel or key steps, one per
    typed value. */
class EssAnalyzer : public juce::Component, public juce::TooltipClient
{
public:
    using SecondsClock = std::function<double()>;

    explicit EssAnalyzer (sorvane::plugin::SorvaneAudioProcessor& processor);
    ~EssAnalyzer() override;

    //==============================================================================
    /** The per-frame update, run by the editor at most every 12.5 ms: reads
        the feed, and repaints when something shown moved or the glow of a new
        ess is fading. Returns whether it asked for a repaint. */
    bool frameUpdate();

    //==============================================================================
    /** Ends everything the analyser is doing: wheel and drag gestures, and
        open edits in the value fields. */
    void endInteraction();
    void endWheelGesturesNow();
    /** Ends the fields' gestures and cancels their edits; false when that deleted the analyser. */
    bool cancelDrafts();

    /** Places the value fields over the band, inside the plot. */
    void layoutEntries();

    float bandLoHz() const { return bandEditor.bandLoHz(); }
    float bandHiHz() const { return bandEditor.bandHiHz(); }
    AnalyzerPlot plot() const noexcept { return AnalyzerPlot::forSize (getWidth(), getHeight()); }

    //==============================================================================
    // The parts, for tests, benchmarks and the picture tool.
    BandEditor& getBandEditor() noexcept { return bandEditor; }
    const AnalyzerFeed& getFeed() const noexcept { return feed; }
    const AnalyzerPainter& getPainter() const noexcept { return painter; }
    BandValueEntry& entry (int index) noexcept { return *entries[(size_t) (index == 0 ? 0 : 1)]; }
    bool areEntriesShown() const noexcept { return entriesShown; }

    /** The scene a paint now would draw. */
    AnalyzerScene scene() const;

    /** Time sources: "now" for the event glow (seconds), and the coalescers'
        idle clock (milliseconds). Tests move both by hand. */
    void setClocks (SecondsClock seconds, quarzel::ui::MillisecondClock milliseconds);

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (juce::Component::FocusChangeType) override;
    void resized() override;
    juce::String getTooltip() override;

private:
    double now() const { return secondsClock(); }
    void setEntriesShown (bool shown);

    juce::RangedAudioParameter& lowParameter;
    juce::RangedAudioParameter& highParameter;

    BandEditor bandEditor;
    AnalyzerFeed feed;
    AnalyzerPainter painter;

    std::array<std::unique_ptr<BandValueEntry>, 2> entries;
    bool entriesShown = false;

    SecondsClock secondsClock;

    // Last, so they stop calling back before anything they touch goes.
    juce::ParameterAttachment lowAttachment, highAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EssAnalyzer)
};
} // namespace sorvane::ui
