/*
 * Shows one window's update notice: a chip naming the newest version, which toggles a panel with a
 * line of text and Download and Later buttons. UpdateNotice listens to the Checker and rebuilds
 * everything in refresh from one copy of Info, so the texts shown and the actions taken use the
 * same answer. The panel is a child of a host component rather than of the notice: the one given
 * to setPanelHost, or else the notice's parent. While open, the panel hears the host's mouse
 * presses so it can close on an outside click. The notice is visible only while an update is
 * pending.
 */
#include "talvor/updates/UpdateNotice.h"

#include "talvor/updates/WebAddress.h"

#include "toolkit/Palette.h"
#include "toolkit/glass/GlassDrawing.h"

namespace talvor::updates
{
namespace
{
    // The padding, heading and button heights are shared by paint, resized and getPreferredHeight,
    // so the measured size and the drawn size agree.
    constexpr int chipMaxWidth = 180;
    constexpr int panelPadding = 14;
    constexpr int headingHeight = 12;
    constexpr int buttonHeight = 24;

    juce::Font chipFont()
    {
        return quarzel::brandFont (9.0f, true).withExtraKerningFactor (0.12f);
    }

    juce::Font headingFont()
    {
        return quarzel::brandFont (9.5f, true).withExtraKerningFactor (0.2f);
    }

    juce::Font buttonFont()
    {
        return quarzel::brandFont (10.5f, true).withExtraKerningFactor (0.06f);
    }

    // The half-pixel inset puts a 1-pixel stroke on whole pixels. A component 1 px or less across
    // gets an empty face instead of a negative one.
    juce::Rectangle<float> faceOf (const juce::Component& c)
    {
        return { 0.5f, 0.5f, juce::jmax ((float) c.getWidth() - 1.0f, 0.0f),
                 juce::jmax ((float) c.getHeight() - 1.0f, 0.0f) };
    }
} // namespace

// Builds the texts with no checks. With an empty Info, as in UpdatePanel's constructor, the chip
// reads "UPDATE " and the versions in the line are blank.
NoticeTexts noticeTextsFor (const Info& info)
{
    NoticeTexts t;
    t.chip = "UPDATE " + info.latest;
    t.heading = "UPDATE AVAILABLE";
    t.line = "Version " + info.latest + " is available. You have " + info.version + ".";
    t.download = "Download " + info.latest;
    t.later = "Later";
    return t;
}

//==============================================================================
/** A glass chip with a plain text label; the primary one is drawn brighter. */
class UpdatePanel::PanelButton : public juce::Button
{
public:
    PanelButton (const juce::String& name, bool isPrimary)
        : juce::Button (name), primary (isPrimary)
    {
        setWantsKeyboardFocus (true);
    }

    int getPreferredWidth() const
    {
        return (int) std::ceil (buttonFont().getStringWidthFloat (getButtonText())) + 24;
    }

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        const auto area = faceOf (*this);
        quarzel::glass::drawGlassChip (g, area, area.getHeight() * 0.5f, highlighted, down);

        g.setColour (primary || highlighted ? quarzel::glass::textHi : quarzel::glass::textMid);
        g.setFont (buttonFont());
        g.drawText (getButtonText(), area, juce::Justification::centred, true);
    }

private:
    bool primary;
};

UpdatePanel::UpdatePanel()
    : downloadButton (std::make_unique<PanelButton> ("Download", true)),
      laterButton (std::make_unique<PanelButton> ("Later", false))
{
    setOpaque (false);
    addAndMakeVisible (*downloadButton);
    addAndMakeVisible (*laterButton);

    downloadButton->onClick = [this] { if (onDownload != nullptr) onDownload(); };
    laterButton->onClick = [this] { if (onLater != nullptr) onLater(); };

    // Starts from the texts of an empty Info, so the buttons have labels and widths before any
    // answer arrives.
    setTexts (noticeTextsFor ({}));
}

UpdatePanel::~UpdatePanel() = default;

// Titles and description mirror the visible texts for accessibility. resized runs again because
// the button widths follow their texts.
void UpdatePanel::setTexts (const NoticeTexts& newTexts)
{
    texts = newTexts;
    downloadButton->setButtonText (texts.download);
    downloadButton->setTitle (texts.download);
    laterButton->setButtonText (texts.later);
    laterButton->setTitle (texts.later);
    setTitle (texts.heading);
    setDescription (texts.line);
    resized();
    repaint();
}

juce::Button& UpdatePanel::getDownloadButton() noexcept
{
    return *downloadButton;
}

juce::Button& UpdatePanel::getLaterButton() noexcept
{
    return *laterButton;
}

juce::TextLayout UpdatePanel::lineLayout (float width) const
{
    // An attributed string is laid out as it stands: nothing in the answer's
    // text can change fonts, colours or layout.
    juce::AttributedString line;
    line.setJustification (juce::Justification::topLeft);
    line.setWordWrap (juce::AttributedString::byWord);
    line.append (texts.line, quarzel::brandFont (13.0f, false), quarzel::glass::textHi);

    juce::TextLayout layout;
    layout.createLayout (line, juce::jmax (width, 1.0f));
    return layout;
}

// Adds the vertical pieces: 12 margin, 12 heading, 8 gap, the wrapped line, 14 gap, 24 buttons and
// 12 margin. At width 280 the line is laid out in 252 px; if it takes 34 px, the result is 116.
int UpdatePanel::getPreferredHeight (int width) const
{
    const auto lineHeight = (int) std::ceil (lineLayout ((float) (width - 2 * panelPadding)).getHeight());
    return 12 + headingHeight + 8 + lineHeight + 14 + buttonHeight + 12;
}

void UpdatePanel::resized()
{
    // The button row is the bottom 24 px inside the same margins getPreferredHeight counts. Later
    // goes at the right, then an 8 px gap, then Download, each cut to the space that is left.
    auto row = getLocalBounds().reduced (panelPadding, 12).removeFromBottom (buttonHeight);

    const auto laterWidth = juce::jmin (laterButton->getPreferredWidth(), row.getWidth());
    laterButton->setBounds (row.removeFromRight (laterWidth));
    row.removeFromRight (8);
    downloadButton->setBounds (row.removeFromRight (juce::jmin (downloadButton->getPreferredWidth(), row.getWidth())));
}

void UpdatePanel::paint (juce::Graphics& g)
{
    const auto face = faceOf (*this);
    if (face.isEmpty())
        return;

    juce::Path shape;
    shape.addRoundedRectangle (face, 7.0f);

    g.setGradientFill (juce::ColourGradient (quarzel::glass::bar.brighter (0.05f).withAlpha ((juce::uint8) 0xFB),
                                             face.getCentreX(), face.getY(),
                                             quarzel::glass::glassBg.withAlpha ((juce::uint8) 0xFB),
                                             face.getCentreX(), face.getBottom(), false));
    g.fillPath (shape);

    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (shape);
        g.setColour (quarzel::glass::textHi.withAlpha ((juce::uint8) 0x0E));
        g.fillRect (face.getX() + 4.2f, face.getY() + 0.8f, face.getWidth() - 8.4f, 1.0f);
    }

    g.setColour (quarzel::glass::line);
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    auto content = getLocalBounds().reduced (panelPadding, 12);

    g.setColour (quarzel::glass::textMid);
    g.setFont (headingFont());
    g.drawText (texts.heading, content.removeFromTop (headingHeight), juce::Justification::centredLeft, true);
    content.removeFromTop (8);

    // The content is the panel width less 28, the same width getPreferredHeight measured, so the
    // line fits the height that was asked for.
    lineLayout ((float) content.getWidth()).draw (g, content.toFloat());
}

//==============================================================================
/** "UPDATE x.y.z": a glass chip with bright text; a click opens the panel. */
class UpdateNotice::Chip : public juce::Button
{
public:
    Chip() : juce::Button ("Update")
    {
        setWantsKeyboardFocus (true);
        setTooltip ("A newer version is available");
    }

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        const auto area = faceOf (*this);
        quarzel::glass::drawGlassChip (g, area, area.getHeight() * 0.5f, highlighted, down);

        g.setColour (quarzel::glass::textHi);
        g.setFont (chipFont());
        // Ellipsis is on, so a text wider than the chip, whose width is capped at 180, is cut
        // short.
        g.drawText (getButtonText(), area.reduced (6.0f, 0.0f), juce::Justification::centred, true);
    }
};

bool UpdateNotice::openInDefaultBrowser (const juce::String& url)
{
    // Checked again here: the launcher hands the text to the shell on Linux.
    if (! isSafeWebPage (url))
        return false;

    return juce::URL::createWithoutParsing (url).launchInDefaultBrowser();
}

// Starts hidden and calls refresh at once, so a notice built after configure has loaded a good
// answer shows it immediately.
UpdateNotice::UpdateNotice (Checker& c, Launcher l)
    : checker (c), launcher (std::move (l)), chip (std::make_unique<Chip>())
{
    setOpaque (false);
    addAndMakeVisible (*chip);
    chip->onClick = [this] { showPanel (! panelShowing); };

    panel.onDownload = [this] { download(); };
    panel.onLater = [this] { later(); };

    checker.addChangeListener (this);
    setVisible (false);
    refresh();
}

// The panel member dies with the notice while its host may live on, so it is taken out of whatever
// component holds it, and both listeners are removed.
UpdateNotice::~UpdateNotice()
{
    checker.removeChangeListener (this);
    listenToHost (nullptr);

    if (auto* parent = panel.getParentComponent())
        parent->removeChildComponent (&panel);
}

void UpdateNotice::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

// pending needs a newer latest that the user has not set aside. oldWidth is measured before
// pending and the chip text change. onLayoutChanged therefore fires only when the notice appears
// or disappears, or when the chip width changes, for example from "UPDATE 0.3.0" to "UPDATE
// 0.10.0".
void UpdateNotice::refresh()
{
    shownInfo = checker.getInfo();
    const bool nowPending = checker.updateAvailable() && ! checker.dismissed() && shownInfo.latest.isNotEmpty();
    const auto texts = noticeTextsFor (shownInfo);

    const auto oldWidth = getPreferredWidth();
    const bool wasPending = pending;

    pending = nowPending;
    chip->setButtonText (pending ? texts.chip : juce::String());
    chip->setTitle (chip->getButtonText());
    panel.setTexts (texts);

    // An open panel closes once nothing is pending; otherwise it is placed again, since new texts
    // can change its height.
    if (! pending)
        showPanel (false);
    else if (panelShowing)
        placePanel();

    setVisible (pending);

    if ((wasPending != pending || oldWidth != getPreferredWidth()) && onLayoutChanged != nullptr)
        onLayoutChanged();
}

juce::String UpdateNotice::getChipText() const
{
    return chip->getButtonText();
}

// The text width is rounded up, 24 px is added and the result is capped at 180. A chip text 200 px
// wide still gives 180, and the ellipsis in paintButton covers the rest.
int UpdateNotice::getPreferredWidth() const
{
    if (! pending)
        return 0;

    const auto textWidth = (int) std::ceil (chipFont().getStringWidthFloat (chip->getButtonText()));
    return juce::jmin (textWidth + 24, chipMaxWidth);
}

void UpdateNotice::visibilityChanged()
{
    // Shown only while pending, however the window adds it.
    if (isVisible() && ! pending)
        setVisible (false);
}

void UpdateNotice::resized()
{
    chip->setBounds (getLocalBounds());

    if (panelShowing)
        placePanel();
}

// Closing before the switch removes the panel and the mouse listener from the old host; reopening
// places both on the new one.
void UpdateNotice::setPanelHost (juce::Component* host)
{
    const bool wasShowing = panelShowing;
    showPanel (false);
    panelHost = host;

    if (wasShowing)
        showPanel (true);
}

void UpdateNotice::showPanel (bool shouldShow)
{
    shouldShow = shouldShow && pending;

    if (shouldShow == panelShowing)
        return;

    panelShowing = shouldShow;

    if (! shouldShow)
    {
        listenToHost (nullptr);
        panel.setVisible (false);

        if (auto* parent = panel.getParentComponent())
            parent->removeChildComponent (&panel);

        return;
    }

    placePanel();
}

void UpdateNotice::placePanel()
{
    auto* host = panelHost != nullptr ? panelHost.getComponent() : getParentComponent();

    if (host == nullptr)
    {
        // Not in a window yet: the panel keeps its size so it can still be
        // drawn, and goes into the window once there is one.
        panel.setSize (UpdatePanel::preferredWidth, panel.getPreferredHeight (UpdatePanel::preferredWidth));
        panel.setVisible (true);
        return;
    }

    if (panel.getParentComponent() != host)
        host->addChildComponent (panel);

    // The panel is at least 16 px narrower than the host and never below 1 px. Its right edge
    // lines up with the chip's and its top sits 6 px below the chip, clamped into the host. For
    // example, width 280 with the chip's right edge at 120 gives x = -160, clamped to 0.
    const auto width = juce::jmax (1, juce::jmin (UpdatePanel::preferredWidth, host->getWidth() - 16));
    const auto height = panel.getPreferredHeight (width);
    const auto chipArea = host->getLocalArea (this, getLocalBounds());

    const auto x = juce::jlimit (0, juce::jmax (0, host->getWidth() - width), chipArea.getRight() - width);
    const auto y = juce::jlimit (0, juce::jmax (0, host->getHeight() - height), chipArea.getBottom() + 6);

    panel.setBounds (x, y, width, height);
    panel.setVisible (true);
    panel.toFront (false);
    listenToHost (host);
}

// Does nothing for the host already heard. Listening with nested children included lets presses on
// any descendant reach mouseDown.
void UpdateNotice::listenToHost (juce::Component* host)
{
    if (listenedHost.getComponent() == host)
        return;

    if (auto* old = listenedHost.getComponent())
        old->removeMouseListener (this);

    listenedHost = host;

    if (host != nullptr)
        host->addMouseListener (this, true);
}

void UpdateNotice::mouseDown (const juce::MouseEvent& e)
{
    // Heard from the whole host while the panel is open: a press outside the
    // panel and the chip closes it (the chip's own click toggles it).
    auto* clicked = e.originalComponent;

    if (! panelShowing || clicked == nullptr)
        return;

    // isParentOf covers nested children, so presses on the panel's own buttons do not close it
    // before their click runs.
    const bool onPanel = clicked == &panel || panel.isParentOf (clicked);
    const bool onChip = clicked == this || isParentOf (clicked);

    if (! onPanel && ! onChip)
        showPanel (false);
}

// The target is worked out before the panel closes. The link opens only through the launcher;
// without one, the panel just closes.
void UpdateNotice::download()
{
    const auto target = downloadPageFor (shownInfo.page);
    showPanel (false);

    if (launcher != nullptr)
        launcher (target);
}

// After storeDismissed, refresh finds dismissed() true, clears pending and hides the chip and
// panel.
void UpdateNotice::later()
{
    checker.storeDismissed (shownInfo.latest);
    showPanel (false);
    refresh();
}
} // namespace talvor::updates
