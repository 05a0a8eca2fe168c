/*
 * Paints the toolkit gallery's pictures. Each function builds one sheet image showing a family of
 * glass controls in chosen states, and galleryPictures pairs every file name with a painter that
 * runs only when called, then appends the plug-in's own control pictures. Sheet holds the image, a
 * Graphics on it already scaled by the pixel scale, and helpers for a title, captions and placing
 * a real component into a cell. The selector and value-entry painters capture the given
 * GalleryProcessor by reference and bind to its parameters, so it must outlive the returned
 * painters.
 */
#include "tools/toolkit-gallery/GallerySheets.h"

#include "tools/toolkit-gallery/ControlsGallery.h"

#include "toolkit/Palette.h"
#include "toolkit/glass/GlassDrawing.h"
#include "toolkit/glass/GlassLookAndFeel.h"
#include "toolkit/glass/SegmentSelector.h"
#include "toolkit/ui/FeelSlider.h"
#include "toolkit/ui/ParameterValueEntry.h"
#include "toolkit/ui/ShortcutSheet.h"
#include "toolkit/ui/Tooltips.h"
#include "ui/GlassChipButton.h"
#include "ui/Theme.h"

namespace
{
using namespace quarzel;

/** A canvas with a background and captioned cells. */
struct Sheet
{
    // The image is the logical size times pixelScale, and the Graphics is scaled to match, so
    // every sheet draws in logical coordinates. For example, 980 by 420 at 2 gives 1960 by 840
    // pixels.
    Sheet (int width, int height, float pixelScale = 1.0f)
        : scale (pixelScale),
          image (juce::Image::ARGB, juce::roundToInt (width * pixelScale), juce::roundToInt (height * pixelScale), true),
          g (image)
    {
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (glass::field);
        g.fillAll();
    }

    void caption (const juce::String& text, juce::Rectangle<int> cell)
    {
        g.setColour (glass::textDim);
        g.setFont (brandFont (10.0f, false));
        // The caption takes the bottom 16 px of its cell, centred.
        g.drawText (text, cell.withTop (cell.getBottom() - 16), juce::Justification::centred, true);
    }

    void title (const juce::String& text)
    {
        g.setColour (glass::textMid);
        g.setFont (brandFont (12.0f, true).withExtraKerningFactor (0.12f));
        g.drawText (text, 12, 6, 900, 18, juce::Justification::centredLeft, true);
    }

    /** Paints a component at `area` (its size is set to the area's). */
    void place (juce::Component& component, juce::Rectangle<int> area)
    {
        // Sets only the size: the component stays at its own origin, and the translation below
        // does the placing.
        component.setSize (area.getWidth(), area.getHeight());
        juce::Graphics::ScopedSaveState save (g);
        g.addTransform (juce::AffineTransform::translation ((float) area.getX(), (float) area.getY()));
        g.reduceClipRegion (component.getLocalBounds());
        component.paintEntireComponent (g, true);
    }

    float scale;
    juce::Image image;
    juce::Graphics g;
};

//==============================================================================
juce::Image knobs (float pixelScale)
{
    glass::GlassLookAndFeel lf;
    Sheet sheet (980, 420, pixelScale);
    sheet.title ("KNOB  value 0 / 0.004 / 0.25 / 0.5 / 1, focused, hovered, disabled, small sizes, light accent");

    // The knob's sweep runs from -0.75 pi to 0.75 pi, 270 degrees in all, centred on the top.
    const auto pi = juce::MathConstants<float>::pi;
    const float start = -0.75f * pi, end = 0.75f * pi;

    struct Cell
    {
        const char* label;
        float value;
        glass::KnobState state;
        int size;
    };

    glass::KnobState focused, hovered, disabled;
    focused.focused = true;
    hovered.hovered = true;
    disabled.enabled = false;

    const Cell row[] = {
        { "0", 0.0f, {}, 110 },
        { "0.004", 0.004f, {}, 110 },
        { "0.25", 0.25f, {}, 110 },
        { "0.5", 0.5f, {}, 110 },
        { "1.0", 1.0f, {}, 110 },
        { "focused", 0.6f, focused, 110 },
        { "hovered", 0.6f, hovered, 110 },
        { "disabled", 0.6f, disabled, 110 },
    };

    int x = 10;
    for (const auto& cell : row)
    {
        // Cells are 120 px apart. The knob gets the top 120 px of a 140 px cell, and the caption
        // gets its bottom 16.
        const juce::Rectangle<int> area (x, 30, 120, 140);
        lf.drawKnob (sheet.g, area.withHeight (120).toFloat(), cell.value, start, end, cell.state);
        sheet.caption (cell.label, area.withHeight (140));
        x += 120;
    }

    // Small knobs: the cap stays, the ticks go.
    x = 10;
    for (const int size : { 12, 18, 24, 36, 48, 64, 80 })
    {
        // Centres each small knob in an 80 px band: size 12 sits at y 200 + 34 = 234.
        const juce::Rectangle<int> area (x, 200 + (80 - size) / 2, size, size);
        lf.drawKnob (sheet.g, area.toFloat(), 0.66f, start, end, {});
        sheet.caption (juce::String (size) + " px", juce::Rectangle<int> (x - 10, 290, size + 20, 16));
        // Steps by the size, at least 40, plus 24, so captions under the smallest knobs do not
        // overlap: 12 px moves 64, 80 px moves 104.
        x += juce::jmax (size, 40) + 24;
    }

    // A real slider through the look-and-feel, and the plug-in's own accent.
    ui::FeelSlider slider;
    // The slider gets the look-and-feel only for its paint and is detached at the end of this
    // block.
    slider.setLookAndFeel (&lf);
    slider.setRange (0.0, 100.0);
    slider.setValue (35.0, juce::dontSendNotification);
    sheet.place (slider, { 560, 190, 120, 150 });
    sheet.caption ("FeelSlider + text box", { 560, 330, 120, 20 });
    slider.setLookAndFeel (nullptr);

    // A second look-and-feel, set to the plug-in's light accent pair, for comparison with the
    // default accent in the same sheet.
    glass::GlassLookAndFeel light;
    light.setAccentColours (sorvane::theme::accent, sorvane::theme::accentHot);
    light.drawKnob (sheet.g, juce::Rectangle<float> (720.0f, 200.0f, 110.0f, 110.0f), 0.7f, start, end, {});
    sheet.caption ("light accent", { 715, 300, 120, 30 });
    light.drawKnob (sheet.g, juce::Rectangle<float> (850.0f, 200.0f, 110.0f, 110.0f), 0.7f, start, end, focused);
    sheet.caption ("light, focused", { 845, 300, 120, 30 });

    return sheet.image;
}

juce::Image chips()
{
    Sheet sheet (760, 250);
    sheet.title ("CHIP BUTTON  plain / hovered / lit / pressed / lit + hovered / disabled; raw chip and wet pill");

    struct Cell
    {
        const char* label;
        bool lit;
        juce::Button::ButtonState state;
        bool enabled;
    };

    const Cell cells[] = {
        { "plain", false, juce::Button::buttonNormal, true },
        { "hovered", false, juce::Button::buttonOver, true },
        { "lit", true, juce::Button::buttonNormal, true },
        { "pressed", false, juce::Button::buttonDown, true },
        { "lit + hovered", true, juce::Button::buttonOver, true },
        { "disabled", false, juce::Button::buttonNormal, false },
    };

    int x = 14;
    for (const auto& cell : cells)
    {
        // A new chip for each cell, with its state forced directly, so no state carries over from
        // the cell before.
        sorvane::ui::GlassChipButton chip ("LEARN", "Learn");
        chip.lit = cell.lit;
        chip.setEnabled (cell.enabled);
        chip.setState (cell.state);
        sheet.place (chip, { x, 40, 96, 24 });
        sheet.caption (cell.label, { x - 10, 70, 116, 18 });
        x += 122;
    }

    // Label lengths: short, long (ellipsis) and an arrow.
    x = 14;
    // The literal is split after the escape so that "B" is not read as more hex digits of it.
    const juce::String labels[] = { "A", "B", juce::String::fromUTF8 ("A\xe2\x86\x92"
                                                                      "B"),
                                    "PRESETS",
                                    "A VERY LONG PRESET NAME" };
    for (const auto& text : labels)
    {
        sorvane::ui::GlassChipButton chip (text, {});
        chip.lit = text == "B";
        // Labels longer than three characters get 110 px, the rest 36: "A→B" counts 3 and is
        // narrow, and "PRESETS" counts 7 and is wide.
        const int width = text.length() > 3 ? 110 : 36;
        sheet.place (chip, { x, 110, width, 22 });
        x += width + 20;
    }
    sheet.caption (juce::String::fromUTF8 ("labels: A, B (lit), A\xe2\x86\x92"
                                           "B, PRESETS, a long name"),
                   { 14, 136, 500, 18 });

    // The raw drawing helpers.
    glass::drawGlassChip (sheet.g, { 14.0f, 180.0f, 120.0f, 26.0f }, 13.0f, false, false);
    glass::drawGlassChip (sheet.g, { 150.0f, 180.0f, 120.0f, 26.0f }, 13.0f, true, false);
    glass::drawGlassChip (sheet.g, { 286.0f, 180.0f, 120.0f, 26.0f }, 13.0f, false, true);
    glass::drawWetPill (sheet.g, { 422.0f, 180.0f, 120.0f, 26.0f }, colours::accent, colours::accentWarm, 13.0f, false);
    glass::drawWetPill (sheet.g, { 558.0f, 180.0f, 120.0f, 26.0f }, colours::accent, colours::accentWarm, 13.0f, true);
    sheet.caption ("chip / chip hovered / chip down / wet pill / wet pill down", { 14, 212, 664, 18 });

    return sheet.image;
}

juce::Image selectors (sorvane::tools::GalleryProcessor& processor)
{
    Sheet sheet (760, 230);
    sheet.title ("SEGMENT SELECTOR  three options, two options, hovered, no caption, light pill, 12 px high");

    // All three-option selectors share the mode parameter, so each shows its current value. Only
    // the labels, captions and sizes differ.
    glass::SegmentSelector three (*processor.mode, { "ONE", "TWO", "THREE" }, "CAPTION");
    sheet.place (three, { 14, 36, 300, 44 });
    sheet.caption ("selected TWO", { 14, 84, 300, 18 });

    glass::SegmentSelector hovered (*processor.mode, { "ONE", "TWO", "THREE" }, "HOVER ON THREE");
    // Index 2 is the third segment, drawn as hovered without a mouse.
    hovered.hovered = 2;
    sheet.place (hovered, { 340, 36, 300, 44 });
    sheet.caption ("hovered THREE", { 340, 84, 300, 18 });

    glass::SegmentSelector two (*processor.pair, { "LEFT", "RIGHT" }, {});
    two.pillColour = sorvane::theme::accent;
    two.pillGlow = sorvane::theme::accent.brighter (0.3f);
    sheet.place (two, { 14, 120, 220, 26 });
    sheet.caption ("no caption, light pill", { 14, 150, 220, 18 });

    glass::SegmentSelector narrow (*processor.mode, { "ONE", "TWO", "THREE" }, "TOO NARROW");
    // 110 px is too narrow for the three labels, which shows how the selector shortens them.
    sheet.place (narrow, { 260, 110, 110, 36 });
    sheet.caption ("110 px: ellipsis", { 260, 150, 110, 18 });

    glass::SegmentSelector flat (*processor.mode, { "ONE", "TWO", "THREE" }, "ONLY CAPTION");
    sheet.place (flat, { 400, 130, 200, 12 });
    sheet.caption ("12 px high: caption only", { 400, 150, 200, 18 });

    return sheet.image;
}

juce::Image valueEntries (sorvane::tools::GalleryProcessor& processor)
{
    Sheet sheet (760, 230);
    sheet.title ("VALUE ENTRY  caption / no caption / error with and without caption / disabled / open editor");

    // Values within 0.005 of zero print as "0.00 dB", so a tiny negative value cannot show a minus
    // sign.
    const auto dbText = [] (float v) { return juce::String (std::abs (v) < 0.005f ? 0.0f : v, 2) + " dB"; };
    const auto dbValue = [] (const juce::String& t) { return ui::parseNumberWithSuffix (t, "dB"); };

    // Every entry edits the same trim parameter, with the given caption and the dB text functions.
    auto make = [&] (const juce::String& name) {
        auto entry = std::make_unique<ui::ParameterValueEntry> (*processor.trim, name, "Exact value", nullptr);
        entry->setValueTextFunctions (dbText, dbValue);
        return entry;
    };

    auto normal = make ("Trim");
    sheet.place (*normal, { 14, 36, 130, 42 });
    sheet.caption ("normal", { 14, 82, 130, 18 });

    auto bare = make ("Trim");
    bare->setShowCaption (false);
    bare->setColours (sorvane::theme::valueField, glass::textHi, sorvane::theme::accent);
    sheet.place (*bare, { 170, 44, 110, 26 });
    sheet.caption ("no caption, knob colours", { 160, 82, 130, 18 });

    auto error = make ("Trim");
    error->setSize (130, 42);
    error->beginEdit();
    // Text that does not parse as a dB value is typed and then committed, which leaves the entry
    // in its error state; its message is drawn at the bottom of the sheet.
    error->getEditor().setText ("12 %", true);
    error->commitEdit();
    sheet.place (*error, { 310, 36, 130, 42 });
    sheet.caption ("error (caption)", { 310, 82, 130, 18 });

    auto errorBare = make ("Trim");
    errorBare->setShowCaption (false);
    errorBare->setSize (110, 26);
    errorBare->beginEdit();
    errorBare->getEditor().setText ("loud", true);
    errorBare->commitEdit();
    sheet.place (*errorBare, { 466, 44, 110, 26 });
    sheet.caption ("error (no caption)", { 456, 82, 130, 18 });

    // Disabled through a parent, as in the controls sheet, and detached again after painting.
    juce::Component disabledParent;
    auto disabled = make ("Trim");
    disabledParent.addAndMakeVisible (*disabled);
    disabledParent.setEnabled (false);
    sheet.place (*disabled, { 600, 36, 130, 42 });
    sheet.caption ("disabled", { 600, 82, 130, 18 });
    disabledParent.removeChildComponent (disabled.get());

    auto unboxed = make ("Trim");
    unboxed->setBoxed (false);
    unboxed->setSize (130, 42);
    unboxed->beginEdit();
    unboxed->getEditor().setText ("bad", true);
    unboxed->commitEdit();
    sheet.place (*unboxed, { 14, 130, 130, 42 });
    sheet.caption ("unboxed, error ring", { 14, 176, 130, 18 });

    auto scaled = make ("Trim");
    // Scale 1.5 gets a cell about 1.5 times the normal 130 by 42.
    scaled->setScale (1.5f);
    sheet.place (*scaled, { 170, 120, 190, 62 });
    sheet.caption ("scale 1.5", { 170, 186, 190, 18 });

    sheet.g.setColour (glass::textDim);
    sheet.g.setFont (brandFont (11.0f, false));
    // The message comes from the first error entry, the one given "12 %".
    sheet.g.drawText ("message: " + error->getErrorMessage(), 390, 140, 360, 20, juce::Justification::centredLeft, true);

    return sheet.image;
}

juce::Image tooltips()
{
    Sheet sheet (760, 300);
    sheet.title (juce::String::fromUTF8 ("TOOLTIPS  with a title before \" \xe2\x80\x94 \", without, with a too-long title"));

    ui::GlassTooltipLookAndFeel lf;
    const juce::String tips[] = {
        juce::String::fromUTF8 ("STYLE \xe2\x80\x94 Smooth tilt, Split band or Surgical per-ess reduction; in Live mode Surgical runs as Split"),
        "A plain tooltip without any title, wrapped at the same width.",
        juce::String::repeatedString ("LONG", 13) + juce::String::fromUTF8 (" \xe2\x80\x94 a title of 52 characters is drawn as one regular run"),
    };

    int y = 34;
    for (const auto& tip : tips)
    {
        // Only the size of the bounds is used: each tip is drawn at x 14, stacked downwards with a
        // 14 px gap.
        const auto bounds = lf.getTooltipBounds (tip, { 0, 0 }, { 0, 0, 760, 300 });
        juce::Graphics::ScopedSaveState save (sheet.g);
        sheet.g.addTransform (juce::AffineTransform::translation (14.0f, (float) y));
        lf.drawTooltip (sheet.g, tip, bounds.getWidth(), bounds.getHeight());
        y += bounds.getHeight() + 14;
    }

    return sheet.image;
}

juce::Image shortcutSheet()
{
    // The parent has the image's size, so the shortcut sheet lays itself out over the whole
    // picture.
    juce::Component parent;
    parent.setSize (900, 560);

    ui::ShortcutSet set;
    set.section = "General";
    set.add (juce::KeyPress ('?', juce::ModifierKeys(), '?'), "Show this sheet", [] {});
    set.add (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0), "Undo", [] {});
    set.add (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0), "Redo", [] {});
    set.add (juce::KeyPress (juce::KeyPress::escapeKey), "Close panels", [] {});
    set.section = "Controls";
    // Entries with an empty key press give their keys as display text and have no action.
    set.add ({}, "SHIFT + drag", "Fine adjust", nullptr);
    set.add ({}, "CTRL + click", "Reset to default", nullptr);
    set.add ({}, "double-click", "Reset to default", nullptr);
    set.add ({}, "ARROWS", "Step the focused control", nullptr);
    set.add ({}, "SHIFT ARROWS", "Fine step", nullptr);
    set.section = "Editing";
    set.add (juce::KeyPress (juce::KeyPress::returnKey), "Type an exact value", [] {});
    set.add (juce::KeyPress (juce::KeyPress::backspaceKey), "Clear", [] {});

    std::unique_ptr<ui::ShortcutSheet> sheet;
    // show creates the sheet inside the parent. `sheet` owns it and must live until the parent is
    // painted below.
    ui::ShortcutSheet::show (parent, sheet, set);

    juce::Image image (juce::Image::ARGB, 900, 560, true);
    juce::Graphics g (image);
    g.setColour (glass::glassBg);
    g.fillAll();
    g.setColour (glass::textFaint);
    g.setFont (brandFont (40.0f, true));
    // The text is drawn first, so the parent's sheet is painted over it, as over a window behind.
    g.drawText ("WINDOW BEHIND THE SHEET", 0, 0, 900, 120, juce::Justification::centred, false);
    parent.paintEntireComponent (g, true);
    return image;
}

juce::Image widgets()
{
    glass::GlassLookAndFeel lf;
    Sheet sheet (760, 200);
    sheet.title ("STOCK WIDGETS THROUGH THE LOOK-AND-FEEL  text buttons, toggled button, combo box, linear sliders");

    juce::TextButton button ("BUTTON");
    button.setLookAndFeel (&lf);
    sheet.place (button, { 14, 40, 110, 28 });

    juce::TextButton toggled ("ON");
    toggled.setLookAndFeel (&lf);
    toggled.setToggleState (true, juce::dontSendNotification);
    sheet.place (toggled, { 140, 40, 80, 28 });

    juce::TextButton disabledButton ("DISABLED");
    disabledButton.setLookAndFeel (&lf);
    disabledButton.setEnabled (false);
    sheet.place (disabledButton, { 236, 40, 110, 28 });

    juce::ComboBox combo;
    combo.setLookAndFeel (&lf);
    combo.addItem ("COMBO CHOICE", 1);
    combo.setSelectedId (1, juce::dontSendNotification);
    sheet.place (combo, { 370, 40, 160, 28 });

    juce::Slider horizontal (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    horizontal.setLookAndFeel (&lf);
    horizontal.setRange (0.0, 10.0);
    horizontal.setValue (4.0, juce::dontSendNotification);
    sheet.place (horizontal, { 14, 100, 300, 30 });

    juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    vertical.setLookAndFeel (&lf);
    vertical.setRange (0.0, 10.0);
    vertical.setValue (7.0, juce::dontSendNotification);
    sheet.place (vertical, { 560, 30, 30, 150 });

    // All six widgets are detached from the look-and-feel after painting.
    for (auto* c : { (juce::Component*) &button, (juce::Component*) &toggled, (juce::Component*) &disabledButton,
                     (juce::Component*) &combo, (juce::Component*) &horizontal, (juce::Component*) &vertical })
        c->setLookAndFeel (nullptr);

    return sheet.image;
}
} // namespace

namespace sorvane::tools
{
std::vector<GalleryPicture> galleryPictures (GalleryProcessor& processor)
{
    // knobs is painted twice, at pixel scales 1 and 2.
    std::vector<GalleryPicture> pictures {
        { "knobs.png", [] { return knobs (1.0f); } },
        { "knobs@2x.png", [] { return knobs (2.0f); } },
        { "chips.png", [] { return chips(); } },
        { "selector.png", [&processor] { return selectors (processor); } },
        { "value-entry.png", [&processor] { return valueEntries (processor); } },
        { "tooltips.png", [] { return tooltips(); } },
        { "shortcut-sheet.png", [] { return shortcutSheet(); } },
        { "widgets.png", [] { return widgets(); } },
    };

    // The plug-in's own controls, on real parameters.
    for (auto& [name, paint] : sorvane::gallery::controlPictures())
        pictures.push_back ({ name, std::move (paint) });
    return pictures;
}

} // namespace sorvane::tools
