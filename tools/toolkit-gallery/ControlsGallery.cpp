// The plug-in's own controls for the toolkit gallery: one sheet per layout
// scale with the control bar as the window lays it out, two drawers (each
// mode's stored knobs), and the states a screenshot of the window rarely
// shows (Live Surgical, a hovered segment, a pressed chip, a rejected value).

#include "ControlsGallery.h"

#include "params/Parameters.h"
#include "toolkit/Palette.h"
#include "toolkit/glass/GlassLookAndFeel.h"
#include "toolkit/ui/ParameterOnlyProcessor.h"
#include "ui/DrawerPanel.h"
#include "ui/EditorLayout.h"
#include "ui/ExactKnob.h"
#include "ui/GlassChipButton.h"
#include "ui/ListenChips.h"
#include "ui/StyleSwitch.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <memory>

namespace sorvane::gallery
{
namespace
{
    /** The plug-in's eighteen parameters on a processor that does nothing else. */
    class ParameterHost : public quarzel::ui::ParameterOnlyProcessor
    {
    public:
        // A processor that holds the plug-in's parameters and nothing else, so the gallery's
        // controls can bind to real ones.
        ParameterHost() : ParameterOnlyProcessor ("Gallery") {}

        juce::RangedAudioParameter& parameter (const char* id) { return *state.getParameter (id); }
        // Takes a value in the parameter's own units and converts it through that parameter's
        // range to the 0..1 value the host path expects.
        void set (const char* id, float value) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (value)); }

        // Initialised in the class body, so it is built after the base processor it attaches to.
        juce::AudioProcessorValueTreeState state { *this, nullptr, "PARAMETERS", sorvane::params::createLayout() };
    };

    /** The look-and-feel as the window sets it up: the light as the accent pair. */
    struct WindowLook : quarzel::glass::GlassLookAndFeel
    {
        // The window's look-and-feel, with the theme's light colours as the accent pair.
        WindowLook() { setAccentColours (theme::accent, theme::accentHot); }
    };

    /** The control bar of a window `width` pixels wide, laid out as the window
        does it (knobs, style switch, listen chips and the chip column). */
    class ControlBar : public juce::Component
    {
    public:
        // Each knob binds to the shared state by parameter id. The style switch reads both the
        // style and the latency mode, so it can show Surgical as it runs in Live.
        explicit ControlBar (ParameterHost& host)
            : amount (host.state, sorvane::params::ids::amount, false),
              range (host.state, sorvane::params::ids::range, false),
              speed (host.state, sorvane::params::ids::speed, false),
              output (host.state, sorvane::params::ids::output, false),
              style (host.parameter (sorvane::params::ids::style), host.parameter (sorvane::params::ids::latencyMode)),
              listen (host.parameter (sorvane::params::ids::listen))
        {
            for (auto* c : std::initializer_list<juce::Component*> { &amount, &range, &speed, &output, &style, &listen })
                addAndMakeVisible (c);

            for (auto& chip : chips)
                addAndMakeVisible (*chip);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xFF0D1116));
            g.setColour (quarzel::glass::lineSoft);
            // A one-pixel line across the top edge, above the dark fill.
            g.fillRect (0, 0, getWidth(), 1);
        }

        void resized() override
        {
            // The window's own layout for a window this wide (at its design
            // proportions), moved up so its control bar starts at the top.
            const int w = getWidth();
            // Computes the whole window layout for this width, with the height in the window's
            // 1100 by 680 proportion. For example, width 1485 at scale 1.35 gives a height of 1485
            // * 680 / 1100 = 918.
            const auto l = ui::EditorLayout::compute (w, juce::roundToInt (w * 680.0 / 1100.0));
            // Moves each rectangle up by the bar's top, so the bar's contents start at this
            // component's y of 0.
            const auto inBar = [&l] (juce::Rectangle<int> r) { return r.translated (0, -l.barTop); };

            amount.setBounds (inBar (l.amount));
            range.setBounds (inBar (l.range));
            style.setBounds (inBar (l.style));
            speed.setBounds (inBar (l.speed));
            listen.setLayoutScale (l.scale);
            listen.setBounds (inBar (l.listen));
            output.setBounds (inBar (l.output));

            // The areas are listed in the order of `chips`: LEARN, DRAWER, BYPASS, OPTIONS.
            const juce::Rectangle<int> chipAreas[] = { l.learn, l.drawerChip, l.bypass, l.options };
            for (size_t i = 0; i < chips.size(); ++i)
                chips[i]->setBounds (inBar (chipAreas[i]));

            for (auto* knob : { &amount, &range, &speed, &output })
                knob->setLayoutScale (l.scale);
        }

        ui::ExactKnob amount, range, speed, output;
        ui::StyleSwitch style;
        ui::ListenChips listen;
        std::array<std::unique_ptr<ui::GlassChipButton>, 4> chips {
            std::make_unique<ui::GlassChipButton> ("LEARN", ""), std::make_unique<ui::GlassChipButton> ("DRAWER", ""),
            std::make_unique<ui::GlassChipButton> ("BYPASS", ""), std::make_unique<ui::GlassChipButton> ("OPTIONS", "")
        };
    };

    struct Canvas
    {
        Canvas (int width, int height)
            : image (juce::Image::ARGB, width, height, true), g (image)
        {
            // A vertical gradient down the centre line, from a dark top to the theme's low ground
            // colour at the bottom.
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF10141A), (float) width / 2.0f, 0.0f,
                                                     theme::groundLow, (float) width / 2.0f, (float) height, false));
            g.fillAll();
        }

        // Positions the component at the area, then paints it and its children into the image,
        // translated to the area and clipped to the component's size so nothing spills into its
        // neighbours.
        void place (juce::Component& component, juce::Rectangle<int> area)
        {
            component.setBounds (area);
            juce::Graphics::ScopedSaveState save (g);
            g.addTransform (juce::AffineTransform::translation ((float) area.getX(), (float) area.getY()));
            g.reduceClipRegion (component.getLocalBounds());
            component.paintEntireComponent (g, true);
        }

        // One line of dim text, 16 px high, cut off if it is wider than `width`.
        void label (const juce::String& text, int x, int y, int width)
        {
            g.setColour (quarzel::glass::textDim);
            g.setFont (quarzel::brandFont (11.0f, false));
            g.drawText (text, x, y, width, 16, juce::Justification::centredLeft, true);
        }

        juce::Image image;
        juce::Graphics g;
    };

    // Paints one whole controls sheet at layout scale `s`. It has a title, the control bar, two
    // drawers side by side, and a row of forced states, each on its own ParameterHost so its
    // settings cannot leak into the others.
    juce::Image controlsSheet (float s)
    {
        // Rounds design pixels to the scale: at 1.35, R (1100) = 1485 and R (128) = 173.
        const auto R = [s] (float v) { return juce::roundToInt (v * s); };
        const int windowWidth = R (1100.0f);
        const int drawerWidth = R (500.0f), drawerHeight = R (172.0f);
        // The state row is never shorter than 150 px, so the rejected knob's message still fits
        // under it at scale 1.
        const int stateRowHeight = juce::jmax (R (128.0f), 150);
        // Wide enough for the window or for two drawers plus 60 px of margins: at scale 1 that is
        // max (1100, 1060) = 1100.
        const int width = juce::jmax (windowWidth, 2 * drawerWidth + 60);
        // The vertical stack of title, bar, gap, drawer, gap, state row and bottom margin. At
        // scale 1 this is 30 + 128 + 40 + 172 + 40 + 150 + 30 = 590.
        const int height = 30 + R (128.0f) + 40 + drawerHeight + 40 + stateRowHeight + 30;

        WindowLook look;
        Canvas canvas (width, height);
        canvas.g.setColour (quarzel::glass::textMid);
        canvas.g.setFont (quarzel::brandFont (12.0f, true).withExtraKerningFactor (0.12f));
        canvas.g.drawText ("SORVANE CONTROLS  layout scale " + juce::String (s, 2) + " (window " + juce::String (windowWidth)
                               + " px wide)",
                           12, 6, width - 24, 18, juce::Justification::centredLeft, true);

        // The control bar: AMOUNT 100 %, RANGE 6 dB, SPEED 0 %, OUTPUT -1.5 dB,
        // Surgical in Precise, listening to Band.
        ParameterHost barHost;
        barHost.set (sorvane::params::ids::output, -1.5f);
        barHost.set (sorvane::params::ids::listen, 1.0f);
        ControlBar bar (barHost);
        bar.setLookAndFeel (&look);
        // Index 1 is the DRAWER chip, drawn lit as if the drawer were open.
        bar.chips[1]->lit = true;
        int y = 30;
        canvas.place (bar, { 0, y, windowWidth, R (128.0f) });
        // Each component has the look-and-feel only while it paints, and is detached straight
        // after.
        bar.setLookAndFeel (nullptr);
        y += R (128.0f) + 10;

        // Two drawers: the defaults (ABS THR stored) and Absolute + Live + Smooth
        // (OFFSET and LINK stored).
        canvas.label ("drawer: Relative, Precise, Surgical, Stereo", 20, y, drawerWidth);
        canvas.label ("drawer: Absolute, Live, Smooth, Mid; a value box being typed into", 40 + drawerWidth, y, drawerWidth);
        y += 22;

        ParameterHost defaults;
        // A drawer on a fresh host, which shows every parameter at its default.
        ui::DrawerPanel first (defaults.state);
        first.setLookAndFeel (&look);
        canvas.place (first, { 20, y, drawerWidth, drawerHeight });
        first.setLookAndFeel (nullptr);

        ParameterHost absolute;
        absolute.set (sorvane::params::ids::thresholdMode, 1.0f);
        absolute.set (sorvane::params::ids::latencyMode, 1.0f);
        absolute.set (sorvane::params::ids::style, 0.0f);
        absolute.set (sorvane::params::ids::stereoMode, 1.0f);
        absolute.set (sorvane::params::ids::absThreshold, -12.0f);
        absolute.set (sorvane::params::ids::sensitivity, 72.5f);
        ui::DrawerPanel second (absolute.state);
        second.setLookAndFeel (&look);
        // Positioned before the edit begins; place below reuses these same bounds.
        second.setBounds (40 + drawerWidth, y, drawerWidth, drawerHeight);
        auto& typed = second.getReleaseKnob().getValueBox();
        // The edit is left open with text typed but not committed, so the picture shows a value
        // box mid-typing.
        typed.beginEdit();
        typed.getEditor().setText ("-20", false);
        canvas.place (second, second.getBounds());
        second.setLookAndFeel (nullptr);
        y += drawerHeight + 18;

        // States: Live Surgical ("SPLIT*"), a hovered segment, a pressed chip, a
        // rejected typed value, a disabled knob.
        canvas.label ("Surgical in Live; hover on Smooth; Removed on, Voice pressed, Band hovered; rejected value; disabled", 20, y, width - 40);
        y += 22;

        // Shared by the live switch, the listen chips and both knobs of the state row.
        ParameterHost states;
        states.set (sorvane::params::ids::latencyMode, 1.0f);
        states.set (sorvane::params::ids::listen, 3.0f);
        int x = 20;

        ui::StyleSwitch live (states.parameter (sorvane::params::ids::style), states.parameter (sorvane::params::ids::latencyMode));
        canvas.place (live, { x, y + R (14.0f), R (170.0f), R (80.0f) });
        x += R (170.0f) + 20;

        ParameterHost hoverHost;
        hoverHost.set (sorvane::params::ids::style, 1.0f);
        ui::StyleSwitch hovered (hoverHost.parameter (sorvane::params::ids::style), hoverHost.parameter (sorvane::params::ids::latencyMode));
        hovered.setBounds (x, y + R (14.0f), R (170.0f), R (80.0f));
        // Forcing the button's state draws the hover look with no mouse involved.
        hovered.getButton (0).setState (juce::Button::buttonOver);
        canvas.place (hovered, hovered.getBounds());
        x += R (170.0f) + 20;

        ui::ListenChips chips (states.parameter (sorvane::params::ids::listen));
        using ui::EditorLayout;
        // Height of three chips stacked with two gaps between them, each scaled.
        const int chipsHeight = 3 * R ((float) EditorLayout::chipHeight) + 2 * R ((float) EditorLayout::chipGap);
        chips.setLayoutScale (s);
        // Centres the chip column vertically within the scaled bar height.
        chips.setBounds (x, y + (R ((float) EditorLayout::barHeight) - chipsHeight) / 2, R ((float) EditorLayout::chipWidth),
                         chipsHeight);
        chips.getButton (1).setState (juce::Button::buttonDown);
        chips.getButton (0).setState (juce::Button::buttonOver);
        canvas.place (chips, chips.getBounds());
        x += chips.getWidth() + 20;

        ui::ExactKnob rejected (states.state, sorvane::params::ids::absThreshold, false);
        rejected.setLookAndFeel (&look);
        rejected.setBounds (x, y, R (150.0f), R (108.0f));
        rejected.setLayoutScale (s);
        auto& box = rejected.getValueBox();
        box.beginEdit();
        box.getEditor().setText ("-30 dBFS", false);
        // Committing makes the box judge the typed text. The message it leaves is drawn under the
        // knob two lines below.
        box.commitEdit();
        canvas.place (rejected, rejected.getBounds());
        canvas.label (box.getErrorMessage(), x - 10, y + R (108.0f) + 4, 320);
        rejected.setLookAndFeel (nullptr);
        x += R (150.0f) + 20;

        // The knob is disabled through its parent, so its own enabled flag stays set while it
        // still paints as disabled. It is detached again once painted.
        juce::Component disabledParent;
        ui::ExactKnob disabled (states.state, sorvane::params::ids::speed, false);
        disabledParent.addAndMakeVisible (disabled);
        disabledParent.setEnabled (false);
        disabled.setLookAndFeel (&look);
        disabled.setBounds (x, y, R (150.0f), R (108.0f));
        disabled.setLayoutScale (s);
        canvas.place (disabled, disabled.getBounds());
        disabled.setLookAndFeel (nullptr);
        disabledParent.removeChildComponent (&disabled);

        return canvas.image;
    }
} // namespace

// Two sheets, at layout scales 1 and 1.35. Each painter builds its image only when it is called.
std::vector<std::pair<const char*, std::function<juce::Image()>>> controlPictures()
{
    return {
        { "controls.png", [] { return controlsSheet (1.0f); } },
        { "controls@1.35.png", [] { return controlsSheet (1.35f); } },
    };
}
} // namespace sorvane::gallery
