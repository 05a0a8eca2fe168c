#pragma once

#include "plugin/PluginProcessor.h"
#include "toolkit/ui/GestureCoalescer.h"
#include "toolkit/ui/GridStepping.h"
#include "toolkit/ui/ParameterValueEntry.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace sorvane::ui
{
class EssAnalyzer;

/** One of the two exact band-edge fields ("LOW EDGE", "HIGH EDGE") shown over
    the band: Hz or kHz typed, limited by the other edge, committed as one
    host gesture. It never steps by wheel or arrow keys. */
class BandValueEntry : public quarzel::ui::ParameterValueEntry
{
public:
    /** index 0 edits "bandLo", 1 edits "bandHi". */
    BandValueEntry (EssAnalyzer& owner, int index, juce::RangedAudioParameter& edgeParameter);
    ~BandValueEntry() override;

    /** Typed text to Hz: "4200", "4200 Hz", "4.2k" and "4.2 kHz" all read
        4200. Nothing for unparsable text or a value outside the parameter's
        own range; otherwise the value limited against the other edge. */
    std::optional<float> parseTyped (const juce::String& text) const;

    /** The value as shown: plain number, no trailing zeros, then " Hz". */
    static juce::String formatHz (float hz);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    juce::Component::SafePointer<EssAnalyzer> analyzer;
    const int edgeIndex;
    const juce::Range<float> ownRange;   // the parameter's own range, before the other edge limits it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandValueEntry)
};

/** The pane in the middle of the window: live input and output spectra with
    the removed energy shaded between them, the detection band with its two
    edges and the RIDE line, a glow for every new ess, and the band editor
    (drag, Shift-drag, wheel, double-click, arrow keys, typed edges).

    Message thread only. Display data comes from the processor's lock-free
    channels: the two display taps (this is their only reader), the meters
    and the event telemetry header. Every edit reaches the host as proper
    change gestures: one per drag, one per burst of wheel or key steps, one
    per typed value. */
class EssAnalyzer : public juce::Component, public juce::TooltipClient
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;   // 4096
    static constexpr int numPoints = 240;
    static constexpr int maxDrainChunk = 2048;
    static constexpr float floorDb = -90.0f;

    /** One sixth and one twelfth of an octave as frequency ratios. */
    static constexpr double sixthOctave = 1.122462048309373;
    static constexpr double semitone = 1.0594630943592953;
    static constexpr double tenthSemitone = 1.0057929410678534;

    enum Zone { noZone = -1, lowEdge = 0, highEdge = 1, body = 2 };

    using Points = std::array<float, numPoints>;
    using SecondsClock = std::function<double()>;

    explicit EssAnalyzer (sorvane::plugin::SorvaneAudioProcessor& processor);
    ~EssAnalyzer() override;

    //==============================================================================
    /** The per-frame update, run by the editor at most every 12.5 ms: drains
        both taps, moves the ride line, watches for new esses. Returns whether
        it asked for a repaint (only when something visible moved). */
    bool frameUpdate();

    /** Drains one tap into its 4096-sample history and, when new audio came,
        transforms it into the 240 display points (without audio the points
        sink by 1.1 dB per call). True when a point moved by more than 0.1 dB. */
    bool drainAndTransform (sorvane::plugin::SorvaneAudioProcessor::DisplayTap::Reader tap, std::vector<float>& history, int& fill,
                            Points& points);

    //==============================================================================
    /** Ends everything the analyser is doing: wheel and drag gestures, and
        open edits in the value fields. */
    void endInteraction();
    void endWheelGesturesNow();
    /** Ends the fields' gestures and cancels their edits; false when that deleted the analyser. */
    bool cancelDrafts();

    /** Band edits; the edges always stay a sixth of an octave apart and
        inside the parameters' ranges. Non-finite values are ignored. */
    void setEdge (int edge, float hz);
    void setPair (float lowHz, float highHz);
    /** Moves both edges by `ratio`, the width in octaves kept. */
    void moveBody (double lowHz, double highHz, double ratio);

    void anchorDrag (float x);
    int zoneAt (juce::Point<float> position) const;
    void layoutEntries();

    float bandLoHz() const;
    float bandHiHz() const;

    /** The allowed interval of an edge against the current other edge (may be empty: start > end). */
    juce::Range<double> allowedInterval (int edge) const;

    //==============================================================================
    // Geometry of the plot: a log axis from 24 Hz to 20 kHz over [0, plotWidth],
    // +6 dB at the top down to -90 dB at plotHeight.
    static float xForFrequency (double hz, float plotWidth) noexcept;
    static float yForLevel (float db, float plotHeight) noexcept;
    static double pointFrequency (int index) noexcept;
    float plotWidth() const noexcept { return (float) juce::jmax (0, getWidth() - 34); }
    float plotHeight() const noexcept { return (float) juce::jmax (0, getHeight() - 18); }

    //==============================================================================
    // Read access for tests, benchmarks and the picture tool.
    const Points& inputPoints() const noexcept { return inPoints; }
    const Points& outputPoints() const noexcept { return outPoints; }
    float rideDisplayDb() const noexcept { return rideDb; }
    int hoverZone() const noexcept { return hover; }
    int dragZone() const noexcept { return dragging; }
    int selectedZone() const noexcept { return selected; }
    bool areEntriesShown() const noexcept { return entriesShown; }
    BandValueEntry& entry (int index) noexcept { return *entries[(size_t) (index == 0 ? 0 : 1)]; }
    quarzel::ui::GestureCoalescer& coalescer (int edge) noexcept { return edge == 0 ? lowCoalescer : highCoalescer; }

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
    friend class BandValueEntry;

    juce::RangedAudioParameter& parameterFor (const char* id) const;
    double now() const { return secondsClock(); }
    void setEntriesShown (bool shown);
    void cancelEntryEdit (int index);
    void paintGrid (juce::Graphics&, float pixelScale);
    void updateBinRanges();

    sorvane::plugin::SorvaneAudioProcessor& processor;
    juce::RangedAudioParameter& lowParameter;
    juce::RangedAudioParameter& highParameter;
    juce::ParameterAttachment lowAttachment, highAttachment;

    int hover = noZone, dragging = noZone, selected = noZone;

    std::array<std::unique_ptr<BandValueEntry>, 2> entries;
    bool entriesShown = false;

    float anchorX = 0.0f, virtualX = 0.0f, lastX = 0.0f;
    double anchoredLowHz = 4500.0, anchoredHighHz = 10000.0;

    quarzel::ui::WheelStepper wheel;

    quarzel::ui::GestureCoalescer lowCoalescer, highCoalescer;

    juce::dsp::FFT fft { fftOrder };
    std::array<float, fftSize> window {};
    std::vector<float> scratch;
    std::vector<float> inHistory, outHistory;
    int inFill = 0, outFill = 0;
    Points inPoints {}, outPoints {};

    // Bin span of each display point, for the sample rate they were made for.
    std::array<int, numPoints> pointLowBin {}, pointHighBin {};
    double binRangesRate = -1.0;

    float rideDb = -120.0f;

    uint64_t seenEpoch = 0, seenCount = 0;
    double lastEventSeconds = -10.0;

    juce::Image gridImage;
    int gridWidth = -1, gridHeight = -1;
    float gridScale = 0.0f;

    SecondsClock secondsClock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EssAnalyzer)
};
} // namespace sorvane::ui
