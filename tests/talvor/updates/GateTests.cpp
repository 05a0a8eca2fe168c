/*
 * Tests when Checker sends a request and when it holds back: the disable variable, the stored
 * checkForUpdates setting, the age of a stored answer under the daily limit, the back-off after
 * failed checks, and a missing product or version. The fixture replaces both clocks with lambdas
 * over its own fields, so a case moves time by assignment, and it zeroes the jitter so back-off
 * edges are exact. Other tests show that a stored notice appears with checking off, that
 * SharedResourcePointer gives two windows one Checker and one request, and that a new Checker
 * takes the stored answer from the settings file.
 */
#include "UpdatesTestSupport.h"

#include "talvor/updates/UpdateNotice.h"

#include <optional>

using namespace talvor::updates;
using namespace talvor::updates::test;

namespace
{
const std::string goodAnswer = R"({"latest":"0.3.0","page":"https://talvor.audio/sorvane/0.3.0"})";
// One hour in milliseconds.
constexpr juce::int64 hour = 3600000;

class Gates : public UpdatesTest
{
protected:
    // Stored answer ages are measured on wallNow; back-off after failures is measured on
    // steadyNow.
    juce::int64 wallNow = 1700000000000;
    juce::int64 steadyNow = 10000000;

    // The lambdas capture this, so the Checker sees every later change to wallNow or steadyNow;
    // the fixture must outlive it.
    Checker::Options fakeClocks()
    {
        auto o = testOptions();
        o.wallClockMs = [this] { return wallNow; };
        o.steadyClockMs = [this] { return steadyNow; };
        o.jitter = [] (int) { return 0; };
        return o;
    }
};
} // namespace

TEST_F (Gates, EachGateStopsTheRequest)
{
    LoopbackServer server ([] (const Request&) { return Reply::json (goodAnswer); });

    struct Case
    {
        const char* why;
        const char* disable = nullptr;               // TALVOR_NO_UPDATE_CHECK; nullptr: unset
        std::optional<bool> checkForUpdates = {};    // stored setting; empty: missing
        std::optional<juce::int64> answerAgeMs = {}; // a stored good answer this old (negative: in the future)
        bool dailyLimit = true;
        int failures = 0; // failed checks just before
        juce::int64 sinceFailureMs = 0;
        const char* product = "Srvn";
        const char* version = "0.2.12";
        bool requested = false;
    };

    // Aggregate defaults fill the fields a case leaves out. Any value of the disable variable
    // turns checking off, even "" or "0". A stored answer blocks a request when it is younger than
    // 24 hours or dated in the future. One failure blocks for 60 s (59000 ms blocked, 60000
    // allowed); after four failures 7 minutes is still too soon.
    const Case cases[] = {
        { "nothing in the way", nullptr, {}, {}, true, 0, 0, "Srvn", "0.2.12", true },
        { "TALVOR_NO_UPDATE_CHECK set to the empty value", "" },
        { "TALVOR_NO_UPDATE_CHECK=1", "1" },
        { "TALVOR_NO_UPDATE_CHECK=0 is set, so still off", "0" },
        { "checkForUpdates stored false", nullptr, false },
        { "checkForUpdates stored true", nullptr, true, {}, true, 0, 0, "Srvn", "0.2.12", true },
        { "an answer 23 hours old", nullptr, {}, 23 * hour },
        { "an answer exactly 24 hours old", nullptr, {}, 24 * hour, true, 0, 0, "Srvn", "0.2.12", true },
        { "an answer dated 1 hour in the future", nullptr, {}, -1 * hour },
        { "an answer 23 hours old, asked without the daily limit", nullptr, {}, 23 * hour, false, 0, 0, "Srvn", "0.2.12", true },
        { "back-off: 59 s after the first failure", nullptr, {}, {}, true, 1, 59000 },
        { "back-off run out: 60 s after the first failure", nullptr, {}, {}, true, 1, 60000, "Srvn", "0.2.12", true },
        { "back-off: 7 minutes after the fourth failure", nullptr, {}, {}, true, 4, 7 * 60000 },
        { "back-off applies without the daily limit too", nullptr, {}, {}, false, 1, 1000 },
        { "no product code", nullptr, {}, {}, true, 0, 0, "", "0.2.12" },
        { "no running version", nullptr, {}, {}, true, 0, 0, "Srvn", "" },
    };

    for (const auto& c : cases)
    {
        // Each case starts without a settings file, so no stored value carries over from the case
        // before.
        settingsFile().deleteFile();
        ScopedEnvironment disable (Checker::disableVariable, c.disable);

        if (c.checkForUpdates.has_value())
            store ({ { "checkForUpdates", *c.checkForUpdates ? "1" : "0" } });

        if (c.answerAgeMs.has_value())
            store ({ { "updates.Srvn.latest", "0.3.0" }, { "updates.Srvn.checkedAt", juce::String (wallNow - *c.answerAgeMs) } });

        Checker checker (fakeClocks());
        checker.configure ({ c.product, c.version, juce::String (server.url ("/api/updates")) });

        // Failures are noted at the starting steadyNow; the gap is added afterwards, so it counts
        // from the last failure.
        for (int i = 0; i < c.failures; ++i)
            checker.noteResult (false);
        steadyNow += c.sinceFailureMs;

        const auto before = server.requestCount();
        ASSERT_TRUE (checkAndWait (checker, c.dailyLimit)) << c.why;
        // Compared as a difference, because the one server serves every case.
        EXPECT_EQ (server.requestCount() - before, c.requested ? 1 : 0) << c.why;

        // Reset so each case's gap starts from the same steady time; wallNow is never moved.
        steadyNow = 10000000;
    }
}

TEST_F (Gates, CheckingOffStillShowsAStoredNotice)
{
    LoopbackServer server ([] (const Request&) { return Reply::json (goodAnswer); });
    // checkedAt "1" dates the stored answer almost at the epoch, so the notice comes from storage
    // alone while checking is off.
    store ({ { "checkForUpdates", "0" }, { "updates.Srvn.latest", "0.3.0" }, { "updates.Srvn.checkedAt", "1" } });

    Checker checker (testOptions());
    checker.configure (configurationFor (server));
    UpdateNotice notice (checker, [] (const juce::String&) { return true; });

    ASSERT_TRUE (checkAndWait (checker));
    EXPECT_EQ (server.requestCount(), 0);
    EXPECT_TRUE (notice.isPending());
    EXPECT_EQ (notice.getChipText(), "UPDATE 0.3.0");
}

TEST_F (Gates, TwoWindowsShareOneCheckerAndOneRequest)
{
    // The answer waits until the test releases it: the check is in flight
    // while the second window opens. (The shared checker keeps the product's
    // bounds, 5 s without a byte and 12 s in all; the answer is held only for
    // the few calls in between.)
    LoopbackServer server ([] (const Request&) { return Reply::json (goodAnswer).whenReleased(); });

    // Every SharedResourcePointer in the process refers to one Checker while any of them lives.
    juce::SharedResourcePointer<Checker> first;
    first->configure (configurationFor (server));
    first->requestCheck (true);
    ASSERT_TRUE (waitFor ([&] { return server.isHolding(); })) << "the first window's request never reached the server";

    juce::SharedResourcePointer<Checker> second;
    ASSERT_EQ (&first.get(), &second.get()) << "one checker per process";
    second->configure (configurationFor (server));
    // Asked while the first request is still held: the check runs on, and no second request goes
    // out.
    second->requestCheck (true);
    EXPECT_TRUE (second->isCheckRunning());

    server.release();
    ASSERT_TRUE (waitUntil ([&] { return ! second->isCheckRunning(); }));
    EXPECT_EQ (second->getInfo().latest, "0.3.0");

    // The good answer is fresh for both windows now.
    first->requestCheck (true);
    second->requestCheck (true);
    ASSERT_TRUE (waitUntil ([&] { return ! second->isCheckRunning(); }));
    EXPECT_EQ (server.requestCount(), 1);
}

TEST_F (Gates, ARestartReadsTheStoredAnswerAndDoesNotAskAgain)
{
    LoopbackServer server ([] (const Request&) { return Reply::json (goodAnswer); });

    juce::int64 checkedAt = 0;
    {
        juce::SharedResourcePointer<Checker> window;
        window->configure (configurationFor (server));
        ASSERT_TRUE (checkAndWait (*window));
        checkedAt = window->getInfo().checkedAt;
        ASSERT_GT (checkedAt, 0);
    }

    // The last holder has gone: checker and settings file are closed. A new
    // session starts from the file alone.
    juce::SharedResourcePointer<Checker> window;
    ASSERT_EQ (window.getReferenceCount(), 1) << "a new checker";
    window->configure (configurationFor (server));

    // Read after configure alone, before any check: the values come from the settings file.
    const auto info = window->getInfo();
    EXPECT_EQ (info.latest, "0.3.0");
    EXPECT_EQ (info.page, "https://talvor.audio/sorvane/0.3.0");
    EXPECT_EQ (info.checkedAt, checkedAt);
    EXPECT_TRUE (window->updateAvailable());

    // The stored answer is fresh, so this check sends nothing.
    ASSERT_TRUE (checkAndWait (*window));
    EXPECT_EQ (server.requestCount(), 1);
}
