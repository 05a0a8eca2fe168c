#pragma once

// The update notice a plug-in window shows: a small chip, "UPDATE x.y.z",
// while a newer version is known and not set aside, and a panel it opens with
// "Download x.y.z" and "Later".
//
// How a window uses it (message thread throughout):
//   - own a juce::SharedResourcePointer<Checker>, configure it, then make the
//     notice with it; the notice listens to the checker's change messages;
//   - on the window's 333 ms timer call notice.refresh(), then
//     checker->requestCheck (true);
//   - place the notice where the chip belongs (getPreferredWidth() by
//     preferredHeight) and lay out again from onLayoutChanged, which is
//     called whenever the chip appears, disappears or changes its width;
//   - the panel opens inside the panel host (setPanelHost, by default the
//     notice's parent), right-aligned under the chip and kept inside the
//     host; a click anywhere else in the host closes it.
// Texts from the answer are drawn as plain text, never as markup.

#include "talvor/updates/Checker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace talvor::updates
{
/** Everything the notice says about one answer. */
struct NoticeTexts
{
    juce::String chip;     // "UPDATE " + latest
    juce::String heading;  // "UPDATE AVAILABLE"
    juce::String line;     // "Version " + latest + " is available. You have " + version + "."
    juce::String download; // "Download " + latest
    juce::String later;    // "Later"
};

NoticeTexts noticeTextsFor (const Info&);

/** The panel the chip opens: heading, line and the two buttons. */
class UpdatePanel : public juce::Component
{
public:
    UpdatePanel();
    ~UpdatePanel() override;

    void setTexts (const NoticeTexts&);
    const NoticeTexts& getTexts() const noexcept { return texts; }

    static constexpr int preferredWidth = 300;

    /** The height the panel needs at `width` (the line wraps). */
    int getPreferredHeight (int width) const;

    juce::Button& getDownloadButton() noexcept;
    juce::Button& getLaterButton() noexcept;

    std::function<void()> onDownload;
    std::function<void()> onLater;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    class PanelButton;

    juce::TextLayout lineLayout (float width) const;

    NoticeTexts texts;
    std::unique_ptr<PanelButton> downloadButton, laterButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatePanel)
};

class UpdateNotice : public juce::Component,
                     private juce::ChangeListener
{
public:
    /** Opens a web address; returns false when it could not. Tests pass their own. */
    using Launcher = std::function<bool (const juce::String& url)>;

    /** The default launcher: the system's web browser, and only for an
        address isSafeWebPage accepts. */
    static bool openInDefaultBrowser (const juce::String& url);

    /** The checker must outlive the notice. */
    explicit UpdateNotice (Checker& checker, Launcher launcher = openInDefaultBrowser);
    ~UpdateNotice() override;

    /** Reads the checker again: the notice is pending when updateAvailable(),
        not dismissed() and latest is known. Not pending, the notice hides
        itself and closes its panel. Called on every change message too. */
    void refresh();

    bool isPending() const noexcept { return pending; }
    juce::String getChipText() const;

    /** The chip's width for its current text, and its height. */
    int getPreferredWidth() const;
    static constexpr int preferredHeight = 22;

    /** Where the panel opens (the window, so the panel can lie over it). Null
        means the notice's parent. */
    void setPanelHost (juce::Component* host);

    /** Opens or closes the panel; opening does nothing while not pending. */
    void showPanel (bool shouldShow);
    bool isPanelShowing() const noexcept { return panelShowing; }
    UpdatePanel& getPanel() noexcept { return panel; }

    /** The chip appeared, disappeared or changed its width. */
    std::function<void()> onLayoutChanged;

    void resized() override;
    void visibilityChanged() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    class Chip;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void placePanel();
    void listenToHost (juce::Component* host);
    void download();
    void later();

    Checker& checker;
    Launcher launcher;
    Info shownInfo;
    bool pending = false;
    bool panelShowing = false;
    std::unique_ptr<Chip> chip;
    UpdatePanel panel;
    juce::Component::SafePointer<juce::Component> panelHost;
    juce::Component::SafePointer<juce::Component> listenedHost;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateNotice)
};
} // namespace talvor::updates
