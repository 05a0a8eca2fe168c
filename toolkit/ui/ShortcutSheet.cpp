/*
 * Shows a window's ShortcutSet as an overlay: a dimmed backdrop over the whole parent, a centred
 * rounded panel with a title and a footer, and a scrolling list inside a viewport. Static layout
 * functions compute list height, panel, viewport, footer and key column. They share the constants
 * below and the forEachRow section walk, so the sizes found in resized match what
 * ListComponent::paint draws. show creates the sheet on first use in the caller's holder, copies
 * the rows and lays it out again. Escape without modifiers, or a click outside the panel, hides
 * the sheet.
 */
#include "toolkit/ui/ShortcutSheet.h"

#include "toolkit/Palette.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quarzel::ui
{
namespace
{
    // These three sizes must stay equal to the steps in ListComponent::paint, or the viewport cut
    // and the scroll height drift from the drawing.
    constexpr int rowHeight = 25;
    constexpr int headerHeight = 24;
    constexpr int sectionGap = 10;

    juce::Font plainTokenFont() { return brandFont (11.5f, false); }
    juce::Font chipFont() { return brandFont (9.5f, true).withExtraKerningFactor (0.08f); }

    float tokenWidth (const juce::String& token)
    {
        if (ShortcutSheet::isPlainToken (token))
            return plainTokenFont().getStringWidthFloat (token);

        // Each chip gets 12 px more than its text for padding.
        return chipFont().getStringWidthFloat (token) + 12.0f;
    }

    /** Walks the rows and reports which ones open a section. */
    template <typename Callback>
    void forEachRow (const std::vector<ShortcutSet::Row>& rows, Callback&& callback)
    {
        juce::String current;

        for (const auto& row : rows)
        {
            // A row opens a section whenever its section differs from the previous row's; the
            // first row opens one unless its section is empty.
            const bool opensSection = row.section != current;
            if (opensSection)
                current = row.section;

            callback (row, opensSection);
        }
    }
} // namespace

juce::StringArray ShortcutSheet::tokensOf (const juce::String& keyText)
{
    juce::StringArray tokens;
    int start = 0;

    // Splits at every single space, so "SHIFT + drag" gives "SHIFT", "+", "drag", and a double
    // space gives an empty token.
    for (int i = 0; i < keyText.length(); ++i)
    {
        if (keyText[i] == ' ')
        {
            tokens.add (keyText.substring (start, i));
            start = i + 1;
        }
    }

    tokens.add (keyText.substring (start));
    return tokens;
}

bool ShortcutSheet::isPlainToken (const juce::String& token)
{
    // Separators, empty tokens and tokens holding a lower-case letter (such as "drag") are drawn
    // as text; all-caps tokens such as "CMD" become chips.
    return token.isEmpty() || token == "+" || token == "/" || token.containsAnyOf ("abcdefghijklmnopqrstuvwxyz");
}

float ShortcutSheet::keyTextAdvance (const juce::String& keyText)
{
    if (keyText.isEmpty())
        return 0.0f;

    float advance = 0.0f;
    // Each token adds a 4 px gap, matching the pen step in ListComponent::paint.
    for (const auto& token : tokensOf (keyText))
        advance += tokenWidth (token) + 4.0f;

    return advance;
}

int ShortcutSheet::listHeightFor (const std::vector<ShortcutSet::Row>& rows)
{
    int height = 0;

    forEachRow (rows, [&height] (const ShortcutSet::Row&, bool opensSection) {
        if (opensSection)
            height += height == 0 ? headerHeight : headerHeight + sectionGap;

        height += rowHeight;
    });

    return height;
}

juce::Rectangle<int> ShortcutSheet::panelBoundsFor (int width, int height, int listHeight)
{
    // The width is clamped to 340..680, then 30 px of margin comes off each side: a 1000 px parent
    // gives a 620 px panel.
    const int pw = juce::jlimit (340, 680, width) - 60;
    // List plus 76 px of chrome, capped at 80% of the parent, at least 97. Example: a 500 px
    // parent and a 158 px list give min(234, 400) = 234.
    const int ph = juce::jmax (juce::jmin (listHeight + 76, (int) ((double) height * 0.8)), 97);
    return { (width - pw) / 2, (height - ph) / 2, pw, ph };
}

std::vector<int> ShortcutSheet::rowBottomsFor (const std::vector<ShortcutSet::Row>& rows)
{
    std::vector<int> bottoms;
    bottoms.reserve (rows.size());
    int height = 0;

    forEachRow (rows, [&] (const ShortcutSet::Row&, bool opensSection) {
        if (opensSection)
            height += height == 0 ? headerHeight : headerHeight + sectionGap;

        height += rowHeight;
        bottoms.push_back (height);
    });

    return bottoms;
}

juce::Rectangle<int> ShortcutSheet::viewportBoundsFor (juce::Rectangle<int> panelBounds,
                                                       const std::vector<ShortcutSet::Row>& rows)
{
    // 40 px of title above and 32 px of footer below leave this for the list.
    const int available = panelBounds.getHeight() - 72;
    const auto bottoms = rowBottomsFor (rows);
    int height = available;

    // Example: bottoms {49, 74, 133, 158} with 120 available: upper_bound finds 133, and the row
    // ending at 74 sets the height. When even the first row is too tall, the full available height
    // is kept.
    if (! bottoms.empty() && bottoms.back() > available)
    {
        // The lowest row that fits whole ends the window; the space below it
        // stays empty above the footer.
        const auto firstCut = std::upper_bound (bottoms.begin(), bottoms.end(), available);
        if (firstCut != bottoms.begin())
            height = *std::prev (firstCut);
    }

    // The list sits 22 px in from each side and starts below the 40 px title band.
    return { panelBounds.getX() + 22, panelBounds.getY() + 40, panelBounds.getWidth() - 44, height };
}

juce::Rectangle<int> ShortcutSheet::footerBoundsFor (juce::Rectangle<int> panelBounds)
{
    const int footerHeight = juce::jmin (panelBounds.getHeight(), 32);
    // The footer text sits in the upper 18 px of the bottom 32; both sizes clamp to zero on a tiny
    // panel.
    return { panelBounds.getX() + 22, panelBounds.getBottom() - footerHeight, juce::jmax (panelBounds.getWidth() - 44, 0),
             juce::jmax (footerHeight - 14, 0) };
}

juce::Colour ShortcutSheet::dividerColour()
{
    return glass::line.brighter (0.12f);
}

int ShortcutSheet::keyColumnWidthFor (const std::vector<ShortcutSet::Row>& rows)
{
    float widest = 0.0f;
    for (const auto& row : rows)
        widest = juce::jmax (widest, keyTextAdvance (row.keyText));

    // Sized to the widest key text, kept within 110..240 px.
    return juce::jlimit (110, 240, (int) std::ceil (widest));
}

//==============================================================================
ShortcutSheet::ShortcutSheet()
{
    setTitle ("Keyboard shortcuts");
    setDescription ("The plugin's shortcut and gesture guide");
    setWantsKeyboardFocus (true);
    setTooltip (juce::String::fromUTF8 ("KEYBOARD SHORTCUTS \xe2\x80\x94 gesture and key guide; Esc or click outside closes"));

    viewport.setVisible (true);
    addAndMakeVisible (viewport);
    // The viewport does not own the list, which is a member; the destructor detaches it.
    viewport.setViewedComponent (&list, false);
    // Only the vertical bar is shown, and it is always shown.
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (8);

    auto& bar = viewport.getVerticalScrollBar();
    bar.setColour (juce::ScrollBar::thumbColourId, glass::textFaint);
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
}

ShortcutSheet::~ShortcutSheet()
{
    viewport.setViewedComponent (nullptr, false);
}

void ShortcutSheet::show (juce::Component& parent, std::unique_ptr<ShortcutSheet>& holder, const ShortcutSet& set)
{
    // The caller's holder keeps ownership; the sheet starts hidden as a child and is reused on
    // later calls.
    if (holder == nullptr)
    {
        holder = std::make_unique<ShortcutSheet>();
        parent.addChildComponent (*holder);
    }

    auto& sheet = *holder;
    sheet.setBounds (parent.getLocalBounds());
    sheet.list.rows = set.getRows();

    // Rows may change while the bounds stay the same, and then setBounds does not call resized, so
    // layout is redone here; a zero-width sheet is skipped.
    if (sheet.getWidth() > 0)
        sheet.resized();

    sheet.setVisible (true);
    sheet.toFront (true);

    // Focus is taken only when the sheet is on screen, so Escape reaches keyPressed.
    if (sheet.isShowing())
        sheet.grabKeyboardFocus();
}

bool ShortcutSheet::keyPressed (const juce::KeyPress& key)
{
    // Modified keys pass through to other key handlers.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        setVisible (false);
        return true;
    }

    return false;
}

void ShortcutSheet::mouseDown (const juce::MouseEvent& e)
{
    // The backdrop fills the whole parent, so any click off the panel lands here and hides the
    // sheet.
    if (! panel.contains (e.getPosition()))
        setVisible (false);
}

void ShortcutSheet::parentSizeChanged()
{
    // Keeps the backdrop covering the parent as the parent is resized.
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void ShortcutSheet::resized()
{
    const int listHeight = listHeightFor (list.rows);
    panel = panelBoundsFor (getWidth(), getHeight(), listHeight);

    viewport.setBounds (viewportBoundsFor (panel, list.rows));
    list.keyColumnWidth = keyColumnWidthFor (list.rows);
    // The width leaves 8 px for the scroll bar (at least 52) less 2; the 4 extra px of height give
    // the last row room below it.
    list.setSize (juce::jmax (viewport.getWidth() - 8, 52) - 2, listHeight + 4);
}

void ShortcutSheet::paint (juce::Graphics& g)
{
    // Dims everything behind the sheet.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x8C));

    const auto x = (float) panel.getX();
    const auto y = (float) panel.getY();
    const auto pw = (float) panel.getWidth();
    const auto ph = (float) panel.getHeight();

    juce::Path shape;
    shape.addRoundedRectangle (panel.toFloat(), 10.0f);

    // The shadow is 22 px soft and drops 8 px below the panel.
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x80), 22, { 0, 8 }).drawForPath (g, shape);

    g.setGradientFill (juce::ColourGradient (glass::bar.brighter (0.05f).withAlpha ((juce::uint8) 0xFB), x + pw / 2.0f, y,
                                             glass::glassBg.withAlpha ((juce::uint8) 0xFB), x + pw / 2.0f, y + ph, false));
    g.fillPath (shape);

    {
        // Clipped to the rounded shape, so the one-pixel top highlight stops inside the curved
        // corners.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (shape);
        g.setColour (glass::textHi.withAlpha ((juce::uint8) 0x0E));
        g.fillRect (juce::Rectangle<float> (x + 6.0f, y + 0.8f, pw - 12.0f, 1.0f));
    }

    g.setColour (glass::line);
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    const int px = panel.getX();
    const int py = panel.getY();
    const int textWidth = juce::jmax (panel.getWidth() - 44, 0);

    g.setColour (glass::textDim);
    g.setFont (brandFont (11.0f, true).withExtraKerningFactor (0.22f));
    // The title band is 26 px on a normal panel and shrinks to nothing on a very short one.
    g.drawText ("KEYBOARD SHORTCUTS", px + 22, py + 14, textWidth, juce::jlimit (14, 40, panel.getHeight()) - 14,
                juce::Justification::centredLeft, true);

    // The palette's faint text would read at about 2.5:1 on the panel; the
    // dim text keeps it readable.
    g.setColour (glass::textDim);
    g.setFont (brandFont (9.5f, true).withExtraKerningFactor (0.1f));
    g.drawText ("ESC OR CLICK OUTSIDE TO CLOSE", footerBoundsFor (panel), juce::Justification::centredLeft, true);
}

void ShortcutSheet::ListComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    float y = 0.0f;

    const auto headerFont = brandFont (9.5f, true).withExtraKerningFactor (0.18f);
    const auto descriptionFont = brandFont (13.0f, false);

    forEachRow (rows, [&] (const ShortcutSet::Row& row, bool opensSection) {
        if (opensSection)
        {
            // The section gap comes only before sections after the first, as in listHeightFor.
            if (y > 0.0f)
                y += (float) sectionGap;

            const auto header = row.section.toUpperCase();
            const auto tw = headerFont.getStringWidthFloat (header) + 2.0f;
            // The header is cut to the list width when it is wider.
            const auto shown = juce::jmin (w, tw);

            g.setColour (glass::textDim);
            g.setFont (headerFont);
            g.drawText (header, juce::Rectangle<float> (0.0f, y, shown, (float) headerHeight),
                        juce::Justification::centredLeft, true);

            const auto rest = w - shown;
            const auto gap = juce::jmin (rest, 8.0f);
            const auto lineWidth = rest - gap;
            // The divider starts 8 px after the header and sits in the middle of the 24 px header
            // band; it is drawn only when more than one pixel of it remains.
            if (lineWidth > 1.0f)
            {
                g.setColour (dividerColour());
                g.fillRect (juce::Rectangle<float> (shown + gap, y + 11.5f, lineWidth, 1.0f));
            }

            y += (float) headerHeight;
        }

        // Rows with no key text still take a full row height, keeping the heights from
        // listHeightFor true.
        if (row.keyText.isNotEmpty())
        {
            float penX = 0.0f;

            for (const auto& token : tokensOf (row.keyText))
            {
                const auto width = tokenWidth (token);

                if (isPlainToken (token))
                {
                    g.setColour (glass::textDim);
                    g.setFont (plainTokenFont());
                    g.drawText (token, juce::Rectangle<float> (penX, y, width + 2.0f, (float) rowHeight),
                                juce::Justification::centredLeft, true);
                }
                else
                {
                    g.setColour (glass::chip);
                    // A 17 px chip is centred in the 25 px row; its border is inset half a pixel
                    // so the one-pixel stroke stays inside the fill.
                    g.fillRoundedRectangle (penX, y + 3.5f, width, 17.0f, 4.0f);
                    g.setColour (glass::line);
                    g.drawRoundedRectangle (penX + 0.5f, y + 4.0f, juce::jmax (width - 1.0f, 0.0f), 16.0f, 4.0f, 1.0f);
                    g.setColour (glass::textMid);
                    g.setFont (chipFont());
                    g.drawText (token, juce::Rectangle<float> (penX, y + 3.5f, width, 17.0f),
                                juce::Justification::centred, false);
                }

                penX += width + 4.0f;
            }
        }

        g.setColour (glass::textMid);
        g.setFont (descriptionFont);
        // Descriptions start 14 px after the key column and are cut to the remaining width.
        g.drawText (row.description,
                    juce::Rectangle<float> ((float) keyColumnWidth + 14.0f, y,
                                            juce::jmax (w - (float) keyColumnWidth - 14.0f, 0.0f), (float) rowHeight),
                    juce::Justification::centredLeft, true);

        y += (float) rowHeight;
    });
}
} // namespace quarzel::ui
