/*
 * Draws tooltips as rounded glass panels and controls whether they appear at all. Both
 * getTooltipBounds and drawTooltip build the same layout through makeTooltipLayout: the bounds add
 * 24 px of width and 18 px of height to the laid-out text, and drawing lays it out again at the
 * panel width minus those 24, so the lines wrap the same way in both places. TooltipHost creates a
 * GlassTooltipWindow only while tooltips are on and keeps that choice in the shared settings. Its
 * menu actions first check that the owner and the host still exist.
 */
#include "toolkit/ui/Tooltips.h"

#include "toolkit/Palette.h"

#include <cmath>

namespace quarzel::ui
{
namespace detail
{
    juce::String tooltipTitleSeparator()
    {
        return juce::String::fromUTF8 (" \xe2\x80\x94 "); // space, em dash, space
    }

    juce::TextLayout makeTooltipLayout (const juce::String& text, float maxWidth)
    {
        juce::AttributedString attributed;
        attributed.setLineSpacing (2.0f);
        attributed.setJustification (juce::Justification::topLeft);
        attributed.setWordWrap (juce::AttributedString::byWord);
        attributed.setReadingDirection (juce::AttributedString::natural);

        // indexOf gives -1 when there is no separator. For "Gain — sets the level", n is 4, so
        // "Gain" becomes the bold title and " — sets the level" the body.
        const auto n = text.indexOf (tooltipTitleSeparator());

        // n of 0 would give an empty title, so a text that starts with the separator stays one
        // regular run, as does any title longer than 47 characters.
        if (n >= 1 && n <= 47)
        {
            attributed.append (text.substring (0, n), brandFont (13.0f, true), glass::textHi);
            attributed.append (text.substring (n), brandFont (13.0f, false), glass::textMid);
        }
        else
        {
            attributed.append (text, brandFont (13.0f, false), glass::textMid);
        }

        juce::TextLayout layout;
        layout.createLayout (attributed, maxWidth);
        return layout;
    }
} // namespace detail

namespace
{
    juce::Colour panelTop()
    {
        // The top stop of the panel gradient: the bar colour brightened slightly, with alpha 0xFB
        // so the panel is nearly opaque.
        return glass::bar.brighter (0.05f).withAlpha ((juce::uint8) 0xFB);
    }
} // namespace

//==============================================================================
juce::Rectangle<int> GlassTooltipLookAndFeel::getTooltipBounds (const juce::String& tipText,
                                                                juce::Point<int> screenPos,
                                                                juce::Rectangle<int> parentArea)
{
    // The text is at most 316 px wide, and the panel pads it by 12 px on each side and 9 px above
    // and below.
    const auto layout = detail::makeTooltipLayout (tipText, 316.0f);
    const int lw = (int) std::ceil (layout.getWidth());
    const int lh = (int) std::ceil (layout.getHeight());
    const int w = lw + 24;
    const int h = lh + 18;

    const int centreX = parentArea.getX() + parentArea.getWidth() / 2;
    const int centreY = parentArea.getY() + parentArea.getHeight() / 2;

    // Open away from the pointer, towards the middle of the area.
    int x = screenPos.x > centreX ? screenPos.x - 36 - lw : screenPos.x + 18;
    // With the pointer right of centre, the panel's right edge lands 12 px left of it (x - 36 - lw
    // + lw + 24). With the pointer below centre, the panel's bottom sits 8 px above it. Otherwise
    // the panel opens 18 px right of and 22 px below the pointer.
    int y = screenPos.y > centreY ? screenPos.y - 26 - lh : screenPos.y + 22;

    // jmax keeps the upper limit from falling below the lower one when the panel is larger than
    // the area. The return then shrinks such a panel to the area's size.
    x = juce::jlimit (parentArea.getX(), parentArea.getX() + juce::jmax (parentArea.getWidth() - w, 0), x);
    y = juce::jlimit (parentArea.getY(), parentArea.getY() + juce::jmax (parentArea.getHeight() - h, 0), y);

    return { x, y, juce::jmin (w, parentArea.getWidth()), juce::jmin (h, parentArea.getHeight()) };
}

void GlassTooltipLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // A 1 px outline inset by half a pixel strokes along pixel centres, and jmax keeps a
    // zero-sized tooltip from giving a negative size.
    const auto w = (float) juce::jmax (width - 1, 0);
    const auto h = (float) juce::jmax (height - 1, 0);
    const juce::Rectangle<float> outline (0.5f, 0.5f, w, h);

    juce::Path shape;
    shape.addRoundedRectangle (outline, 7.0f);

    g.setGradientFill (juce::ColourGradient (panelTop(), 0.5f * w + 0.5f, 0.5f,
                                             glass::glassBg.withAlpha ((juce::uint8) 0xFB), 0.5f * w + 0.5f, h + 0.5f,
                                             false));
    g.fillPath (shape);

    {
        // The clip keeps the 1 px highlight near the top inside the rounded corners. The saved
        // state then lifts the clip again, so the outline is drawn unclipped.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (shape);
        g.setColour (glass::textHi.withAlpha ((juce::uint8) 0x0E));
        g.fillRect (juce::Rectangle<float> (4.7f, 1.3f, w - 8.4f, 1.0f));
    }

    // The outline is drawn last so that it stays on top of the fill and the highlight.
    g.setColour (glass::line);
    g.drawRoundedRectangle (outline, 7.0f, 1.0f);

    // Laid out at the full inner width the bounds were made for (the panel
    // outline takes the last pixel): one pixel less would wrap a line that
    // exactly fitted and spill it below the panel.
    const auto layout = detail::makeTooltipLayout (text, (float) width - 24.0f);
    // The text box starts at the 12 px and 9 px padding, shifted by the same half pixel as the
    // outline.
    layout.draw (g, { 12.5f, 9.5f, juce::jmax (w - 24.0f, 0.0f), juce::jmax (h - 18.0f, 0.0f) });
}

//==============================================================================
GlassTooltipWindow::GlassTooltipWindow (juce::Component* parent, int delayMs)
    : juce::TooltipWindow (parent, delayMs)
{
    // The look and feel is a member, so the destructor detaches it again before the member is
    // destroyed. Otherwise the base component would keep pointing at a destroyed object.
    setLookAndFeel (&lookAndFeel);
    // The rounded corners leave transparent pixels, so the window must not claim to be opaque.
    setOpaque (false);
}

GlassTooltipWindow::~GlassTooltipWindow()
{
    setLookAndFeel (nullptr);
}

//==============================================================================
TooltipHost::TooltipHost (juce::Component& ownerComponent, int tooltipDelayMs)
    : owner (&ownerComponent), delayMs (tooltipDelayMs)
{
    // Without a user settings file tooltips start on; otherwise the stored flag decides.
    const bool available = settings->getUserSettings() != nullptr;

    if (! available || settings->readFlag (showTooltipsKey))
        window = std::make_unique<GlassTooltipWindow> (owner, delayMs);
}

TooltipHost::~TooltipHost() = default;

void TooltipHost::toggleTooltips()
{
    // Whether the window exists is the whole on/off state, so a toggle flips it.
    const bool showNow = window == nullptr;

    // Without a settings file only this window's tooltips change.
    settings->writeFlag (showTooltipsKey, showNow);

    if (showNow)
        window = std::make_unique<GlassTooltipWindow> (owner, delayMs);
    else
        window.reset();
}

void TooltipHost::addOptionsSection (juce::PopupMenu& menu, bool separatorFirst)
{
    // The check skips the separator on an empty menu, so a menu never opens with a bare line.
    if (separatorFirst && menu.getNumItems() > 0)
        menu.addSeparator();

    menu.addSectionHeader ("OPTIONS");

    // The menu can run an action after the owner or the host has been destroyed. These references
    // then read null, and the actions do nothing.
    const juce::Component::SafePointer<juce::Component> ownerRef (owner);
    const juce::WeakReference<TooltipHost> hostRef (this);

    juce::PopupMenu::Item tooltipsItem ("Show tooltips");
    // The tick shows the state at the time the menu was built.
    tooltipsItem.setTicked (window != nullptr);
    tooltipsItem.setEnabled (true);
    tooltipsItem.setAction ([ownerRef, hostRef] {
        if (ownerRef == nullptr || hostRef == nullptr)
            return;

        hostRef->toggleTooltips();
    });
    menu.addItem (std::move (tooltipsItem));

    // The action writes the opposite of the value read here, not a value read again later.
    const bool checkTicked = settings->readFlag (checkForUpdatesKey);

    juce::PopupMenu::Item updatesItem ("Check for updates");
    updatesItem.setTicked (checkTicked);
    updatesItem.setEnabled (true);
    updatesItem.setAction ([ownerRef, hostRef, checkTicked] {
        if (ownerRef == nullptr || hostRef == nullptr)
            return;

        // Only the stored choice changes; the update check reads it when it next runs.
        hostRef->settings->writeFlag (checkForUpdatesKey, ! checkTicked);
    });
    menu.addItem (std::move (updatesItem));
}

void TooltipHost::addShortcutsItem (juce::PopupMenu& menu, std::function<void()> open)
{
    const juce::Component::SafePointer<juce::Component> ownerRef (owner);

    juce::PopupMenu::Item item (juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6"));
    item.setEnabled (true);
    item.setTicked (false);
    // open is moved into the action, which calls it only while the owner is alive and open is
    // non-empty.
    item.setAction ([ownerRef, open = std::move (open)] {
        if (ownerRef != nullptr && open != nullptr)
            open();
    });
    menu.addItem (std::move (item));
}
} // namespace quarzel::ui
