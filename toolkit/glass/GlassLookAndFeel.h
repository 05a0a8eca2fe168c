#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

namespace quarzel::glass
{
/** What the knob drawing needs to know about the control it draws. */
struct KnobState
{
    bool enabled = true;
    bool focused = false;
    bool hovered = false; // pointer over it, or being dragged
};

/** The toolkit's look-and-feel for a whole plug-in window: glass chips, the
    tactile knob and the palette's colours on the stock JUCE widgets.

    The knob cap is the one expensive drawing; it is rendered once per
    (diameter, pixel scale, accent) into a small cache and then only blitted. */
class GlassLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr size_t numCapSlots = 24;

    struct CapSprite
    {
        int diameter = 0;
        juce::uint32 colourKey = 0; // ARGB of the quantised accent
        float scale = 0.0f;
        std::uint64_t lastUse = 0;
        juce::Image image;
    };

    GlassLookAndFeel();

    /** The accent paints the knob's value arc; the hot accent its bright end
        and the end dot. Lit buttons use both. Changing the accent re-renders
        the caps lazily (their rim is tinted by it). */
    void setAccentColours (juce::Colour accent, juce::Colour hotAccent);
    juce::Colour getAccent() const noexcept { return accent; }
    juce::Colour getHotAccent() const noexcept { return hotAccent; }

    /** Slider value-label font height: 10.5 with the component property
        "qzTightValue" set to true, else 13.5. */
    static float valueTypeFor (const juce::Component& component);

    /** The cached cap image for a cap of `diameter` logical pixels at the
        given physical pixel scale; rendered on first use or when the scale or
        the accent changed, least recently used slot replaced. */
    juce::Image capSpriteFor (int diameter, float pixelScale);

    /** The whole knob inside `bounds`; drawRotarySlider calls this with the
        slider's own state. `proportion` is 0..1, the angles are JUCE's
        (0 at twelve o'clock, clockwise). */
    void drawKnob (juce::Graphics& g, juce::Rectangle<float> bounds, float proportion,
                   float startAngle, float endAngle, KnobState state);

    /** Slots in use, for tests and diagnostics. */
    const std::array<CapSprite, numCapSlots>& getCapSlots() const noexcept { return caps; }

    /** The colour key the cap cache uses for an accent (hue in 1/24 steps,
        saturation and brightness in 1/16 steps, opaque). */
    static juce::Colour capColourKey (juce::Colour accent);

    /** Menus are glass panels: the tooltip's gradient from `menuTop` to
        `menuBottom`, a `line` outline, section headers in dim bold text,
        items in mid text (dim when unavailable) and the highlighted item on a
        rounded pill of PopupMenu::highlightedBackgroundColourId. */
    static juce::Colour menuTop();
    static juce::Colour menuBottom();
    static juce::Font menuHeaderFont();

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName,
                                                const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;
    void drawCornerResizer (juce::Graphics&, int width, int height, bool isMouseOver, bool isMouseDragging) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

private:
    void drawKnobLayers (juce::Graphics& g, juce::Rectangle<float> bounds, float proportion,
                         float startAngle, float endAngle, KnobState state);
    void renderCap (CapSprite& slot) const;

    std::array<CapSprite, numCapSlots> caps;
    std::uint64_t useCounter = 0;
    juce::Colour accent { 0xFFFF4A2B };
    juce::Colour hotAccent { 0xFFFF7861 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassLookAndFeel)
};
} // namespace quarzel::glass
