/*
 * Tests the update notice: a chip that shows only while the checker reports a newer version that
 * has not been set aside, the panel the chip opens inside its window, and the panel's Later and
 * Download buttons. Each test seeds the settings with store(), builds a fresh Checker whose Info
 * comes from them through configure(), and gives the notice a launcher that records addresses
 * instead of opening a browser. Visibility, chip text, layout callbacks, panel placement and drawn
 * pixels are then checked against that stored state.
 */
#include "UpdatesTestSupport.h"

#include "talvor/updates/UpdateNotice.h"
#include "talvor/updates/WebAddress.h"

#include "toolkit/Palette.h"

using namespace talvor::updates;
using namespace talvor::updates::test;

namespace
{
// Adds a checker factory, a recording launcher and pixel counting to UpdatesTest; opened collects
// every address the notice asked to open, so a test can check that nothing opened or which address
// did.
class Notice : public UpdatesTest
{
protected:
    /** A checker whose Info comes from the settings, as a window makes it. */
    std::unique_ptr<Checker> checkerWith (const juce::String& latest, const juce::String& page = {},
                                          const juce::String& version = "0.2.12")
    {
        // The values are stored before configure() runs because the checker takes its Info from
        // the settings at that point.
        store ({ { "updates.Srvn.latest", latest }, { "updates.Srvn.page", page }, { "updates.Srvn.checkedAt", "1" } });
        auto checker = std::make_unique<Checker>();
        checker->configure ({ "Srvn", version, "https://talvor.audio/api/updates" });
        return checker;
    }

    // Returning true reports the launch as done, so the notice carries on as if the page opened;
    // addresses land in opened in call order.
    UpdateNotice::Launcher recorder()
    {
        return [this] (const juce::String& url) {
            opened.add (url);
            return true;
        };
    }

    // The chip is expected to be the notice's first child component.
    static juce::Button& chipOf (UpdateNotice& notice)
    {
        auto* chip = dynamic_cast<juce::Button*> (notice.getChildComponent (0));
        EXPECT_NE (chip, nullptr);
        return *chip;
    }

    /** Pixels drawn in (nearly) the bright text colour. */
    static int brightTextPixels (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // A pixel counts when alpha is above 0xC0 and each colour channel is above 0xD8
                // (216): an opaque pixel of (230, 230, 230) counts, while one of (200, 240, 240)
                // does not, because its red is below 216.
                count += (p.getAlpha() > 0xC0 && p.getRed() > 0xD8 && p.getGreen() > 0xD8 && p.getBlue() > 0xD8) ? 1 : 0;
            }
        return count;
    }

    juce::StringArray opened;
};
} // namespace

TEST_F (Notice, ChipShowsOnlyWhileAnUpdateIsPending)
{
    // Each case pairs the stored latest version, the running version and a dismissed version with
    // whether the chip should show; only the exact dismissed version is hidden, so 0.4.0 shows
    // again after 0.3.0 was set aside.
    struct Case
    {
        const char* why;
        const char* latest;
        const char* version;
        const char* dismissed;
        bool pending;
    };

    const Case cases[] = {
        { "newer, not set aside", "0.3.0", "0.2.12", "", true },
        { "running the announced version", "0.2.12", "0.2.12", "", false },
        { "announced version is older", "0.2.9", "0.2.12", "", false },
        { "nothing known", "", "0.2.12", "", false },
        { "set aside with Later", "0.3.0", "0.2.12", "0.3.0", false },
        { "a different newer version after Later", "0.4.0", "0.2.12", "0.3.0", true },
    };

    for (const auto& c : cases)
    {
        // Storing dismissed each round, before checkerWith, keeps one case's dismissal from
        // leaking into the next.
        store ({ { "updates.Srvn.dismissed", c.dismissed } });
        auto checker = checkerWith (c.latest, {}, c.version);

        juce::Component window;
        window.setSize (600, 400);
        UpdateNotice notice (*checker, recorder());
        // The notice is added as visible, so a false isVisible() comes from the notice hiding
        // itself.
        window.addAndMakeVisible (notice);

        EXPECT_EQ (notice.isPending(), c.pending) << c.why;
        EXPECT_EQ (notice.isVisible(), c.pending) << c.why << ": visible only while pending";
        EXPECT_EQ (notice.getChipText(), c.pending ? "UPDATE " + juce::String (c.latest) : juce::String()) << c.why;
        // A notice with nothing pending asks for no width, so a layout can leave it out.
        EXPECT_EQ (notice.getPreferredWidth() > 0, c.pending) << c.why;

        // Without a pending update, showPanel(true) must not open anything.
        notice.showPanel (true);
        EXPECT_EQ (notice.isPanelShowing(), c.pending) << c.why << ": no panel without an update";
    }
}

TEST_F (Notice, ChipIsDrawnInBrightText)
{
    auto checker = checkerWith ("0.3.0");
    UpdateNotice notice (*checker, recorder());
    notice.setSize (notice.getPreferredWidth(), UpdateNotice::preferredHeight);

    // The snapshot is taken at scale 2.0; more than 20 bright pixels shows that the chip text was
    // drawn.
    const auto image = notice.createComponentSnapshot (notice.getLocalBounds(), true, 2.0f);
    EXPECT_GT (brightTextPixels (image), 20);

    // The same chip without its text has no such pixels: the text made them.
    UpdateNotice empty (*checkerWith (""), recorder());
    // The empty notice gets the same size as the full one, so any difference in bright pixels
    // comes from the text alone.
    empty.setSize (notice.getWidth(), notice.getHeight());
    EXPECT_EQ (brightTextPixels (empty.createComponentSnapshot (empty.getLocalBounds(), true, 2.0f)), 0);
}

TEST_F (Notice, LayoutCallbackFollowsTheChip)
{
    auto checker = checkerWith ("");
    UpdateNotice notice (*checker, recorder());
    int layouts = 0;
    // The callback should fire only when the chip appears, disappears or changes width, not on
    // every refresh().
    notice.onLayoutChanged = [&] { ++layouts; };

    notice.refresh();
    EXPECT_EQ (layouts, 0) << "nothing changed";

    store ({ { "updates.Srvn.latest", "0.3.0" } });
    // The checker is configured again after each store() so its Info reflects the new settings
    // before refresh() reads it.
    checker->configure ({ "Srvn", "0.2.12", "https://talvor.audio/api/updates" });
    notice.refresh();
    EXPECT_EQ (layouts, 1) << "the chip appeared";

    notice.refresh();
    EXPECT_EQ (layouts, 1);

    // 0.10.100 makes the chip text longer than 0.3.0 did, so the width changes and the callback
    // fires although the chip was already showing.
    store ({ { "updates.Srvn.latest", "0.10.100" } });
    checker->configure ({ "Srvn", "0.2.12", "https://talvor.audio/api/updates" });
    notice.refresh();
    EXPECT_EQ (layouts, 2) << "a longer text, a wider chip";

    // storeDismissed goes through the checker itself, so refresh() sees the dismissal without
    // another configure().
    ASSERT_TRUE (checker->storeDismissed ("0.10.100"));
    notice.refresh();
    EXPECT_EQ (layouts, 3) << "the chip went away";
    EXPECT_FALSE (notice.isVisible());
}

TEST_F (Notice, ChipOpensThePanelUnderItInsideTheWindow)
{
    auto checker = checkerWith ("0.3.0", "https://talvor.audio/sorvane/0.3.0");

    juce::Component window;
    window.setSize (600, 400);
    UpdateNotice notice (*checker, recorder());
    window.addChildComponent (notice);
    // The chip sits 8 pixels from the window's right edge and 10 from its top; the panel must end
    // up below it and right-aligned with it.
    notice.setBounds (600 - 8 - notice.getPreferredWidth(), 10, notice.getPreferredWidth(), UpdateNotice::preferredHeight);

    // Calling onClick runs the chip's click handler directly, without synthesised mouse events.
    chipOf (notice).onClick();
    ASSERT_TRUE (notice.isPanelShowing());

    auto& panel = notice.getPanel();
    // The panel is a child of the window, not of the notice, so it can extend past the chip's
    // small bounds.
    EXPECT_EQ (panel.getParentComponent(), &window);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_TRUE (window.getLocalBounds().contains (panel.getBounds()));
    EXPECT_GE (panel.getY(), notice.getBottom());
    EXPECT_EQ (panel.getRight(), notice.getRight()) << "right-aligned under the chip";

    EXPECT_EQ (panel.getTexts().heading, "UPDATE AVAILABLE");
    EXPECT_EQ (panel.getTexts().line, "Version 0.3.0 is available. You have 0.2.12.");
    EXPECT_EQ (panel.getDownloadButton().getButtonText(), "Download 0.3.0");
    EXPECT_EQ (panel.getLaterButton().getButtonText(), "Later");
    // The button's bounds are relative to the panel, so adding the panel's position gives window
    // coordinates.
    EXPECT_TRUE (window.getLocalBounds().contains (panel.getDownloadButton().getBoundsInParent() + panel.getPosition()));

    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    EXPECT_GT (brightTextPixels (image), 20) << "the line is drawn in bright text";

    // A press on the panel keeps it; a press elsewhere in the window closes it.
    notice.mouseDown (quarzel::test::makeMouseEvent (panel, { 5.0f, 5.0f }, quarzel::test::leftButton()));
    EXPECT_TRUE (notice.isPanelShowing());
    notice.mouseDown (quarzel::test::makeMouseEvent (window, { 20.0f, 300.0f }, quarzel::test::leftButton()));
    EXPECT_FALSE (notice.isPanelShowing());
    EXPECT_EQ (panel.getParentComponent(), nullptr);

    // The chip toggles.
    chipOf (notice).onClick();
    chipOf (notice).onClick();
    EXPECT_FALSE (notice.isPanelShowing());
    // Opening and closing the panel never launches an address by itself.
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (Notice, PanelStaysInsideASmallWindow)
{
    auto checker = checkerWith ("0.3.0");

    juce::Component window;
    window.setSize (200, 120);
    UpdateNotice notice (*checker, recorder());
    window.addChildComponent (notice);
    // The chip sits near the left and bottom edges of a 200x120 window; the panel's left, top and
    // right edges must still stay inside it.
    notice.setBounds (2, 100, notice.getPreferredWidth(), UpdateNotice::preferredHeight);

    notice.showPanel (true);
    const auto panel = notice.getPanel().getBounds();
    EXPECT_LE (panel.getWidth(), window.getWidth());
    EXPECT_GE (panel.getX(), 0);
    EXPECT_GE (panel.getY(), 0);
    EXPECT_LE (panel.getRight(), window.getWidth());
}

TEST_F (Notice, LaterStoresTheVersionAndHidesTheNoticeEverywhere)
{
    auto checker = checkerWith ("0.3.0");
    UpdateNotice notice (*checker, recorder());
    // Two notices share one checker, as two windows of one session would.
    UpdateNotice otherWindow (*checker, recorder());
    ASSERT_TRUE (notice.isPending());

    notice.showPanel (true);
    // Later writes the chip's version as dismissed; storedValue reads it back from the file on
    // disk, not from memory.
    notice.getPanel().getLaterButton().onClick();

    EXPECT_EQ (storedValue ("updates.Srvn.dismissed"), "0.3.0");
    EXPECT_TRUE (checker->dismissed());
    EXPECT_FALSE (notice.isPending());
    EXPECT_FALSE (notice.isVisible());
    EXPECT_FALSE (notice.isPanelShowing());
    EXPECT_TRUE (opened.isEmpty());

    // The second notice re-evaluates only on refresh(); until then it keeps its earlier state.
    otherWindow.refresh();
    EXPECT_FALSE (otherWindow.isPending()) << "the other window's next tick hides it too";

    // The endpoint names another, newer version: the notice comes back.
    store ({ { "updates.Srvn.latest", "0.3.1" } });
    // dismissed still holds 0.3.0, so 0.3.1 counts as a different version and is pending again.
    checker->configure ({ "Srvn", "0.2.12", "https://talvor.audio/api/updates" });
    notice.refresh();
    EXPECT_TRUE (notice.isPending());
    EXPECT_EQ (notice.getChipText(), "UPDATE 0.3.1");
}

TEST_F (Notice, DownloadOpensThePageOrTheMakersDownloads)
{
    // opens is what the launcher should receive: the stored page when the address check accepts
    // it, makerDownloadsPage() otherwise.
    struct Case
    {
        const char* page;
        juce::String opens;
    };

    const Case cases[] = {
        { "https://talvor.audio/sorvane/0.3.0", "https://talvor.audio/sorvane/0.3.0" },
        { "http://mirror.example.org/sorvane", "http://mirror.example.org/sorvane" },
        { "", makerDownloadsPage() },
        { "javascript:alert(1)", makerDownloadsPage() },
        { "file:///home/user/run.sh", makerDownloadsPage() },
        { "https://talvor.audio/$(touch /tmp/owned)", makerDownloadsPage() },
    };

    for (const auto& c : cases)
    {
        opened.clear();
        auto checker = checkerWith ("0.3.0", c.page);
        UpdateNotice notice (*checker, recorder());

        notice.showPanel (true);
        // Download closes the panel and opens exactly one address but, unlike Later, leaves the
        // version pending.
        notice.getPanel().getDownloadButton().onClick();

        ASSERT_EQ (opened.size(), 1) << c.page;
        EXPECT_EQ (opened[0], c.opens) << c.page;
        EXPECT_FALSE (notice.isPanelShowing()) << c.page;
        EXPECT_TRUE (notice.isPending()) << "Download does not set the version aside";
    }
}

// Only rejected inputs are passed, so openInDefaultBrowser must return false before anything is
// launched.
TEST (DefaultLauncher, RefusesAnythingButAPlainWebAddress)
{
    // Never given a safe address here: that would start a browser.
    for (const char* url : { "javascript:alert(1)", "/usr/bin/xterm", "", "https://x.example/\"; rm -rf ~; \"" })
        EXPECT_FALSE (UpdateNotice::openInDefaultBrowser (url)) << url;
}
