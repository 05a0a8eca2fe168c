#pragma once

#include "toolkit/ui/SharedSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace quarzel::ui
{
namespace detail
{
    /** The separator between a tooltip's short title and its body. */
    juce::String tooltipTitleSeparator();

    /** Lays a tooltip out at `maxWidth`: a title of 1..47 characters before
        the first " — " is bold and bright, the rest (separator included)
        regular; any other text is one regular run. */
    juce::TextLayout makeTooltipLayout (const juce::String& text, float maxWidth);
} // namespace detail

/** The glass tooltip drawing: placement away from the pointer, a glass panel
    and the title/body layout. */
class GlassTooltipLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
};

/** A tooltip window that draws with its own GlassTooltipLookAndFeel. */
class GlassTooltipWindow : public juce::TooltipWindow
{
public:
    GlassTooltipWindow (juce::Component* parent, int delayMs);
    ~GlassTooltipWindow() override;

private:
    GlassTooltipLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassTooltipWindow)
};

/** Owns a window's tooltip machinery and its share of the OPTIONS menu.
    Tooltips are on exactly while the tooltip window exists; the choice is
    kept in the shared settings ("showTooltips") and read when a window opens. */
class TooltipHost
{
public:
    TooltipHost (juce::Component& owner, int delayMs);
    ~TooltipHost();

    /** Appends the "OPTIONS" header, "Show tooltips" and "Check for updates".
        With `separatorFirst`, a separator goes before the header when the
        menu already holds items. */
    void addOptionsSection (juce::PopupMenu& menu, bool separatorFirst);

    /** Appends "Keyboard shortcuts…", which runs `open` while the owner exists. */
    void addShortcutsItem (juce::PopupMenu& menu, std::function<void()> open);

    bool areTooltipsShown() const noexcept { return window != nullptr; }
    GlassTooltipWindow* getTooltipWindow() const noexcept { return window.get(); }

    static constexpr const char* showTooltipsKey = "showTooltips";
    static constexpr const char* checkForUpdatesKey = "checkForUpdates";

private:
    void toggleTooltips();

    juce::Component* owner = nullptr;
    int delayMs = 0;
    juce::SharedResourcePointer<detail::SharedSettingsFile> settings;
    std::unique_ptr<GlassTooltipWindow> window;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TooltipHost)
    JUCE_DECLARE_NON_COPYABLE (TooltipHost)
};
} // namespace quarzel::ui
