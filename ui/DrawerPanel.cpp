/*
 * Lays out the drawer's secondary controls: three mode selectors and six exact knobs on a
 * three-by-three grid scaled from a 500-pixel-wide design. Four attachments copy the threshold,
 * style, latency and stereo modes into fields. updateStored uses those fields to mark the
 * absolute-threshold and link knobs as stored for the current modes. It runs at construction, on
 * every mode change and on every resize. endInteraction ends each knob's interaction when the
 * panel is hidden or destroyed, and stops early if a knob's callback deletes the panel.
 */
#include "ui/DrawerPanel.h"

#include "params/Parameters.h"

#include "toolkit/Palette.h"
#include "ui/Theme.h"

namespace sorvane::ui
{
namespace
{
    juce::RangedAudioParameter& parameterIn (juce::AudioProcessorValueTreeState& state, const char* id)
    {
        auto* parameter = state.getParameter (id);
        jassert (parameter != nullptr); // the drawer needs the plug-in's parameters
        return *parameter;
    }

    float currentValueOf (juce::AudioProcessorValueTreeState& state, const char* id)
    {
        const auto& parameter = parameterIn (state, id);
        // Plain values are read here because no attachment sends an initial update, so the first
        // updateStored relies on these fields.
        return parameter.convertFrom0to1 (parameter.getValue());
    }

    void lightUp (quarzel::glass::SegmentSelector& selector)
    {
        // Pills and their glow use the theme's light colour instead of the selectors' own.
        selector.pillColour = theme::light;
        selector.pillGlow = theme::light.brighter (0.3f);
    }
} // namespace

DrawerPanel::DrawerPanel (juce::AudioProcessorValueTreeState& state)
    : thresholdSelector (parameterIn (state, params::ids::thresholdMode), params::controlItems (params::row (params::ids::thresholdMode)),
                         params::row (params::ids::thresholdMode).caption),
      latencySelector (parameterIn (state, params::ids::latencyMode), params::controlItems (params::row (params::ids::latencyMode)),
                       params::row (params::ids::latencyMode).caption),
      detectSelector (parameterIn (state, params::ids::stereoMode), params::controlItems (params::row (params::ids::stereoMode)),
                      params::row (params::ids::stereoMode).caption),
      offsetKnob (state, params::ids::thresholdOffset, true),
      absThresholdKnob (state, params::ids::absThreshold, true),
      linkKnob (state, params::ids::channelLink, true),
      attackKnob (state, params::ids::attackTrim, true),
      releaseKnob (state, params::ids::releaseTrim, true),
      senseKnob (state, params::ids::sensitivity, true),
      thresholdMode (currentValueOf (state, params::ids::thresholdMode)),
      style (currentValueOf (state, params::ids::style)),
      latencyMode (currentValueOf (state, params::ids::latencyMode)),
      stereoMode (currentValueOf (state, params::ids::stereoMode)),
      thresholdModeAttachment (
          parameterIn (state, params::ids::thresholdMode), [this] (float v) { thresholdMode = v; updateStored(); }, nullptr),
      styleAttachment (
          parameterIn (state, params::ids::style), [this] (float v) { style = v; updateStored(); }, nullptr),
      latencyModeAttachment (
          parameterIn (state, params::ids::latencyMode), [this] (float v) { latencyMode = v; updateStored(); }, nullptr),
      stereoModeAttachment (
          parameterIn (state, params::ids::stereoMode), [this] (float v) { stereoMode = v; updateStored(); }, nullptr)
{
    setName ("Drawer");

    for (auto* selector : { &thresholdSelector, &latencySelector, &detectSelector })
    {
        lightUp (*selector);
        addAndMakeVisible (*selector);
    }

    for (auto* knob : getKnobs())
        addAndMakeVisible (*knob);

    // The first call uses the mode values read in the member initialisers.
    updateStored();
}

DrawerPanel::~DrawerPanel()
{
    endInteraction();
}

std::array<ExactKnob*, 6> DrawerPanel::getKnobs() noexcept
{
    return { &offsetKnob, &absThresholdKnob, &linkKnob, &attackKnob, &releaseKnob, &senseKnob };
}

void DrawerPanel::updateStored()
{
    // The offset moves the threshold in both modes, so it is never shown as
    // set aside: dimming it in Absolute mode would hide a control that still acts.
    offsetKnob.setStored (false, {});
    // Any threshold-mode value under 0.5 marks the absolute-threshold knob as stored.
    absThresholdKnob.setStored (thresholdMode < 0.5f,
                                "Used when threshold mode is Absolute; editing prepares that mode.");

    // The link only acts on the spectral path's per-channel depths.
    const bool linkInUse = latencyMode < 0.5f && style > 0.5f && stereoMode < 0.5f;
    linkKnob.setStored (! linkInUse, "Used with Precise Split or Surgical in Stereo; editing prepares that mode.");
}

void DrawerPanel::endInteraction()
{
    juce::Component::SafePointer<DrawerPanel> alive (this);

    for (auto* knob : getKnobs())
    {
        // The alive check stops the loop if ending this knob's interaction deleted the panel.
        knob->endInteraction();

        if (alive == nullptr)
            return;
    }
}

void DrawerPanel::visibilityChanged()
{
    // Hiding closes any open knob interaction, so no drag or gesture stays open on a control that
    // can't be seen.
    if (! isVisible())
        endInteraction();
}

void DrawerPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Every length scales from a 500-pixel-wide design; for example, a width of 750 gives s = 1.5,
    // a 18-pixel margin and a 12-pixel top.
    const float s = (float) w / 500.0f;
    const auto scaled = [s] (float length) { return juce::roundToInt (length * s); };

    const int m = scaled (12.0f);
    const int t = scaled (8.0f);
    // d is the height inside the top and bottom insets; e is the title strip, at most 18 scaled
    // pixels.
    const int d = juce::jmax (h - 2 * t, 0);
    const int e = juce::jmin (d, scaled (18.0f));
    const int y = t + e;
    const int a = juce::jmax (w - 2 * m, 0);

    // The selectors' column is wide enough for "STEREO", "MID" and "SIDES"
    // to keep clear of their pills' ends; the knobs' columns for their
    // widest value ("-98.00 dBFS") and caption ("ABS THR · STORED").
    const int c1 = juce::jmin (a, scaled (184.0f));
    // Each column and gap takes at most its design width from what is left, so later columns
    // shrink first and c3 takes the rest. At width 500 this gives a = 476, then 184, 14, 124 and
    // 14, leaving c3 = 140.
    const int g1 = juce::jmin (a - c1, scaled (14.0f));
    const int c2 = juce::jmin (a - c1 - g1, scaled (124.0f));
    const int g2 = juce::jmin (a - c1 - g1 - c2, scaled (14.0f));
    const int c3 = a - c1 - g1 - c2 - g2;
    const int columnX[] = { m, m + c1 + g1, m + c1 + g1 + c2 + g2 };
    const int columnWidth[] = { c1, c2, c3 };

    // Rows a little apart, and each selector ends a little above its row's
    // end: a caption never touches the selector above it.
    const int rowGap = scaled (3.0f);
    // Rows fill top-down the same way. At height 180 and s = 1, d = 164 and e = 18, so the rows
    // are 44, 44 and 44 with 3-pixel gaps, leaving 8 pixels unused.
    const int r1 = juce::jmin (d - e, scaled (44.0f));
    const int gap1 = juce::jmin (d - e - r1, rowGap);
    const int r2 = juce::jmin (d - e - r1 - gap1, scaled (44.0f));
    const int gap2 = juce::jmin (d - e - r1 - gap1 - r2, rowGap);
    const int r3 = juce::jmin (d - e - r1 - gap1 - r2 - gap2, scaled (44.0f));
    const int rowY[] = { y, y + r1 + gap1, y + r1 + gap1 + r2 + gap2 };
    const int rowHeight[] = { r1, r2, r3 };
    // Only column 0, the selectors, is shortened by this foot.
    const int selectorFoot = scaled (4.0f);

    juce::Component* const grid[3][3] = {
        { &thresholdSelector, &offsetKnob, &absThresholdKnob },
        { &latencySelector, &senseKnob, &attackKnob },
        { &detectSelector, &linkKnob, &releaseKnob },
    };

    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            grid[row][column]->setBounds (columnX[column], rowY[row], columnWidth[column],
                                          column == 0 ? juce::jmax (0, rowHeight[row] - selectorFoot) : rowHeight[row]);

    // The knobs take the same scale so their text grows with the grid.
    for (auto* knob : getKnobs())
        knob->setLayoutScale (s);

    updateStored();
}

void DrawerPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // The fill and the outline share an 8-pixel corner radius; the outline is inset half a pixel
    // so its one-pixel line falls on whole pixels.
    g.setColour (juce::Colour (0xFC0D1116));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);

    g.setColour (quarzel::glass::lineSoft);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 8.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0F));
    // A faint highlight across the top, inset 8 pixels at each end to clear the rounded corners.
    g.drawLine (8.0f, 1.0f, w - 8.0f, 1.0f);

    g.setColour (quarzel::glass::textDim);
    // The title sits in the top strip: 4 pixels down, at most 14 pixels tall, and shorter on short
    // panels.
    g.setFont (quarzel::brandFont (9.5f, true).withExtraKerningFactor (0.18f));
    // clang-format off
    g.drawText ("DRAWER", juce::Rectangle<float> (12.0f, 4.0f, juce::jmax (w - 24.0f, 0.0f),
                                                  juce::jmax (juce::jmin (h, 22.0f) - 8.0f, 0.0f)),
                // clang-format on
                juce::Justification::centredLeft, true);
}
} // namespace sorvane::ui
