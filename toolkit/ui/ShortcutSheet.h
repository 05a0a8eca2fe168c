#pragma once

#include "toolkit/ui/ShortcutSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace quarzel::ui
{
/** A dimming overlay with a glass panel that lists every shortcut and mouse
    gesture of a ShortcutSet as key chips and descriptions, grouped under
    section headers. Escape or a click outside the panel hides it. */
class ShortcutSheet : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** The line under a section's header: lighter than the panel all the way
        down its gradient, so it shows at the top as well as lower down. */
    static juce::Colour dividerColour();

    /** The scrolled list inside the panel. */
    class ListComponent : public juce::Component
    {
    public:
        std::vector<ShortcutSet::Row> rows;
        int keyColumnWidth = 150;

        void paint (juce::Graphics&) override;
    };

    ShortcutSheet();
    ~ShortcutSheet() override;

    /** Creates the sheet in `holder` on first use (as a hidden child of
        `parent`), fills it with a copy of the set's rows, and shows it over
        the whole parent with keyboard focus. */
    static void show (juce::Component& parent, std::unique_ptr<ShortcutSheet>& holder, const ShortcutSet& set);

    juce::Rectangle<int> getPanelBounds() const noexcept { return panel; }
    ListComponent& getList() noexcept { return list; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    //==============================================================================
    // Layout arithmetic, shared by layout and painting.

    /** Height of the list: 25 per row, 24 for the first section header and 34
        (header plus gap) for each later one. */
    static int listHeightFor (const std::vector<ShortcutSet::Row>& rows);

    /** The panel rectangle for a sheet of `width` x `height` and a list `listHeight` high. */
    static juce::Rectangle<int> panelBoundsFor (int width, int height, int listHeight);

    /** Where each row ends in the list, top to bottom (the last is the list's height). */
    static std::vector<int> rowBottomsFor (const std::vector<ShortcutSet::Row>& rows);

    /** The list's window in a panel: from under the title to above the
        footer, and when the list is taller, only as high as its rows that
        fit whole, so no row is shown cut off above the footer. */
    static juce::Rectangle<int> viewportBoundsFor (juce::Rectangle<int> panel, const std::vector<ShortcutSet::Row>& rows);

    /** The footer line's box in a panel. */
    static juce::Rectangle<int> footerBoundsFor (juce::Rectangle<int> panel);

    /** Summed token advances of one key text (0 for an empty text). */
    static float keyTextAdvance (const juce::String& keyText);

    /** The key column width for the rows, 110..240. */
    static int keyColumnWidthFor (const std::vector<ShortcutSet::Row>& rows);

    /** Key text tokens, split at every single space. */
    static juce::StringArray tokensOf (const juce::String& keyText);

    /** Plain text tokens ("+", "/", "drag", empty) are drawn as text, the
        rest as key chips: "+" joins keys pressed together, "/" separates
        alternatives, and neither is a key to press. */
    static bool isPlainToken (const juce::String& token);

    //==============================================================================
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void parentSizeChanged() override;
    void resized() override;
    void paint (juce::Graphics&) override;

private:
    juce::Rectangle<int> panel;
    juce::Viewport viewport;
    ListComponent list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShortcutSheet)
};
} // namespace quarzel::ui
