#include "UpdatesTestSupport.h"

#include "talvor/updates/Answer.h"
#include "talvor/updates/UpdateNotice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <thread>

using namespace talvor::updates;
using namespace talvor::updates::test;

namespace
{
const std::string goodAnswer = R"({"latest":"0.3.0","page":"https://talvor.audio/sorvane/0.3.0",)"
                               R"("download":{"linux":" https://talvor.audio/get/sorvane-0.3.0-linux.tar.gz ","mac":"m"}})";

// Threads of this process, and how many of them carry the worker's and the
// deadline's names.
struct ThreadCensus
{
    int total = 0;
    int workers = 0;
    int deadlines = 0;
};

ThreadCensus takeThreadCensus()
{
    ThreadCensus census;

    if (auto* tasks = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (tasks))
        {
            if (entry->d_name[0] == '.')
                continue;

            ++census.total;
            std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline (comm, name);
            census.workers += name.rfind ("Talvor update", 0) == 0 ? 1 : 0;
            census.deadlines += name == "update deadline" ? 1 : 0;
        }

        closedir (tasks);
    }

    return census;
}

/** Sets the stack size of threads created without attributes (std::thread)
    for one test, and puts the old default back. */
struct ScopedDefaultThreadStack
{
    explicit ScopedDefaultThreadStack (size_t bytes)
    {
        if (pthread_getattr_default_np (&saved) != 0)
            return;

        pthread_attr_t small;
        pthread_attr_init (&small);
        active = pthread_attr_setstacksize (&small, bytes) == 0 && pthread_setattr_default_np (&small) == 0;
        pthread_attr_destroy (&small);
    }

    ~ScopedDefaultThreadStack()
    {
        if (active)
            pthread_setattr_default_np (&saved);
        pthread_attr_destroy (&saved);
    }

    pthread_attr_t saved {};
    bool active = false;
};

class CheckerRequest : public UpdatesTest
{
protected:
    void expectNothingStored (const Checker& checker, const std::string& why)
    {
        const auto info = checker.getInfo();
        EXPECT_TRUE (info.latest.isEmpty()) << why;
        EXPECT_EQ (info.checkedAt, 0) << why;
        EXPECT_EQ (checker.getFailureCount(), 1) << why;
        EXPECT_GT (checker.getNextAllowedTime(), 0) << why;

        for (const auto* name : { "latest", "page", "download", "checkedAt" })
            EXPECT_TRUE (storedValue (checker.key (name)).isEmpty()) << why << ": " << name;
    }
};
} // namespace

TEST_F (CheckerRequest, GoodAnswerIsStoredSharedAndShown)
{
    LoopbackServer server ([] (const Request&) { return Reply::json (goodAnswer); });

    Checker checker (testOptions());
    checker.configure (configurationFor (server));
    ChangeCounter changes (checker);
    UpdateNotice notice (checker, [] (const juce::String&) { return true; });

    const auto before = juce::Time::currentTimeMillis();
    ASSERT_TRUE (checkAndWait (checker));
    const auto after = juce::Time::currentTimeMillis();

    // The request names product, platform and running version, in that order.
    ASSERT_EQ (server.requestCount(), 1);
    const auto request = server.requests().front();
    EXPECT_EQ (request.method, "GET");
    EXPECT_EQ (request.target, "/api/updates?product=Srvn&platform=linux&version=0.2.12");
    EXPECT_NE (request.header ("Accept").find ("application/json"), std::string::npos);

    const auto info = checker.getInfo();
    EXPECT_EQ (info.product, "Srvn");
    EXPECT_EQ (info.version, "0.2.12");
    EXPECT_EQ (info.latest, "0.3.0");
    EXPECT_EQ (info.page, "https://talvor.audio/sorvane/0.3.0");
    EXPECT_EQ (info.download, "https://talvor.audio/get/sorvane-0.3.0-linux.tar.gz");
    EXPECT_GE (info.checkedAt, before);
    EXPECT_LE (info.checkedAt, after);
    EXPECT_EQ (checker.getFailureCount(), 0);
    EXPECT_EQ (checker.getNextAllowedTime(), 0);

    // In the shared settings file, under the product's keys.
    EXPECT_EQ (checker.key ("latest"), "updates.Srvn.latest");
    EXPECT_EQ (storedValue ("updates.Srvn.latest"), "0.3.0");
    EXPECT_EQ (storedValue ("updates.Srvn.page"), info.page);
    EXPECT_EQ (storedValue ("updates.Srvn.download"), info.download);
    EXPECT_EQ (storedValue ("updates.Srvn.checkedAt"), juce::String (info.checkedAt));

    // One change message, and the notice follows it without being asked.
    ASSERT_TRUE (waitUntil ([&] { return changes.count == 1; }));
    EXPECT_TRUE (checker.updateAvailable());
    EXPECT_TRUE (notice.isPending());
    EXPECT_EQ (notice.getChipText(), "UPDATE 0.3.0");
}

TEST_F (CheckerRequest, EachBadAnswerIsOneFailureAndStoresNothing)
{
    const std::string oversized = R"({"latest":"9.9.9","notes":")" + std::string (20000, 'x') + R"("})";

    struct Case
    {
        const char* why;
        std::string path;
    };

    const Case cases[] = {
        { "HTTP 404", "/missing" },
        { "a redirect chain of 3 (2 are followed)", "/r3" },
        { "a JSON array", "/array" },
        { "a body over 16 KiB (reading stops, the cut text is no JSON)", "/oversized" },
        { "not JSON", "/text" },
        { "an empty body", "/empty" },
        { "an object without a version", "/noversion" },
        { "bytes that are not UTF-8", "/binary" },
        { "a version the window cannot show", "/unpresentable" },
        { "HTTP 500 with a good body", "/error" },
    };

    LoopbackServer server ([&] (const Request& r) {
        const auto path = r.target.substr (0, r.target.find ('?'));
        if (path == "/r3")
            return Reply::redirect ("/r2");
        if (path == "/r2")
            return Reply::redirect ("/r1");
        if (path == "/r1")
            return Reply::redirect ("/api/updates");
        if (path == "/api/updates")
            return Reply::json (goodAnswer);
        if (path == "/array")
            return Reply::json (R"([{"latest":"9.9.9"}])");
        if (path == "/oversized")
            return Reply::json (oversized);
        if (path == "/text")
            return Reply::json ("latest=9.9.9");
        if (path == "/empty")
            return Reply::json ("");
        if (path == "/noversion")
            return Reply::json (R"({"page":"https://talvor.audio/"})");
        if (path == "/binary")
            return Reply::json ("{\"latest\":\"9.\xff\xfe\"}");
        if (path == "/unpresentable")
            return Reply::json (R"({"latest":"9.9\n<b>9</b>"})");
        if (path == "/error")
        {
            auto reply = Reply::json (goodAnswer);
            reply.status = 500;
            return reply;
        }
        return Reply::error (404);
    });

    for (const auto& c : cases)
    {
        settingsFile().deleteFile(); // each row starts with no stored answer

        Checker checker (testOptions());
        checker.configure (configurationFor (server, c.path));
        ChangeCounter changes (checker);

        ASSERT_TRUE (checkAndWait (checker)) << c.why;
        expectNothingStored (checker, c.why);

        // A change message would have been posted before the worker finished.
        ASSERT_TRUE (runQueuedMessages());
        EXPECT_EQ (changes.count, 0) << c.why;
    }

    // The positive control for the chain: two redirects are followed.
    Checker checker (testOptions());
    checker.configure (configurationFor (server, "/r2"));
    ASSERT_TRUE (checkAndWait (checker));
    EXPECT_EQ (checker.getInfo().latest, "0.3.0");
}

TEST_F (CheckerRequest, DeeplyNestedAnswersAreRefusedUnreadOnASmallStack)
{
    // Threads made from here on get 512 KiB of stack, as in a frugal host:
    // reading 17000 nested arrays recursively would overflow it.
    ScopedDefaultThreadStack smallStacks (512 * 1024);
    ASSERT_TRUE (smallStacks.active);

    std::string objects;
    for (int i = 0; i < 3000; ++i)
        objects += R"({"a":)";

    const std::string bodies[] = {
        std::string (17000, '['),
        objects,
        R"({"latest":"1.0","x":['"',)" + std::string (16000, '['),  // a quote inside another kind of string
        R"({"latest":"1.0","x":["\"",)" + std::string (16000, '['), // an escaped quote
    };

    std::atomic<int> index { 0 };
    LoopbackServer server ([&] (const Request&) { return Reply::json (bodies[index.load()]); });

    for (int i = 0; i < (int) std::size (bodies); ++i)
    {
        index = i;
        Checker checker (testOptions());
        checker.configure (configurationFor (server));
        ASSERT_TRUE (checkAndWait (checker)) << i;
        expectNothingStored (checker, "nesting " + std::to_string (i));
    }

    // Answers as deep as the limit are still read.
    std::string deepest = R"({"latest":"0.3.0","x":)";
    for (int i = 1; i < maxAnswerNesting; ++i)
        deepest += "[";
    deepest += std::string (maxAnswerNesting - 1, ']') + "}";
    LoopbackServer allowed ([&] (const Request&) { return Reply::json (deepest); });
    Checker checker (testOptions());
    checker.configure (configurationFor (allowed));
    ASSERT_TRUE (checkAndWait (checker));
    EXPECT_EQ (checker.getInfo().latest, "0.3.0");
}

TEST_F (CheckerRequest, NobodyListeningIsOneFailure)
{
    std::string address;
    {
        LoopbackServer gone ([] (const Request&) { return Reply::json (goodAnswer); });
        address = gone.url ("/api/updates");
    }

    Checker checker (testOptions());
    checker.configure ({ "Srvn", "0.2.12", juce::String (address) });
    ASSERT_TRUE (checkAndWait (checker));
    expectNothingStored (checker, "connection refused");
}

TEST_F (CheckerRequest, SilentServerIsCutByTheDeadline)
{
    // The server holds every request until the test ends, and curl's own
    // cut-offs (tied to the connection time-out) are an hour away: only the
    // deadline can end a check. A deadline that fires before the request has
    // reached the server (a loaded machine may take that long to connect)
    // shows nothing about cutting a request in flight, so the check is made
    // again with twice the deadline until the server held one and the client
    // left it.
    LoopbackServer server ([] (const Request&) { return Reply::silent(); });

    for (int deadlineMs = 400;; deadlineMs *= 2)
    {
        ASSERT_LE (deadlineMs, 51200) << "no request reached the server before its deadline";

        Checker checker (testOptions (deadlineMs, hourMs));
        checker.configure (configurationFor (server));
        const auto leftBefore = server.holdsLeftByTheClient();
        const auto requestsBefore = server.requestCount();

        const auto start = std::chrono::steady_clock::now();
        checker.requestCheck (true);
        ASSERT_TRUE (waitUntil ([&] { return ! checker.isCheckRunning(); })) << "nothing ended the request";
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();

        EXPECT_GE (ms, deadlineMs) << "the check ended before its deadline, so something else ended it";
        expectNothingStored (checker, "deadline");

        ASSERT_TRUE (server.waitUntilIdle());
        EXPECT_LE (server.requestCount() - requestsBefore, 1) << "one connection per check";

        if (server.holdsLeftByTheClient() > leftBefore)
        {
            std::printf ("silent server: the check ended after %lld ms (deadline %d ms)\n", (long long) ms, deadlineMs);
            break;
        }

        std::printf ("the deadline of %d ms fired before the request reached the server; once more with twice that\n", deadlineMs);
    }
}

TEST_F (CheckerRequest, HttpsGoesThroughTls)
{
    // The loopback server speaks no TLS; it records the first bytes the
    // client sends and closes. A TLS client starts with a handshake record
    // (0x16, version 3.x); a build without TLS support would never connect.
    LoopbackServer server ([] (const Request&) { return Reply::json (goodAnswer); });

    Checker checker (testOptions());
    checker.configure ({ "Srvn", "0.2.12", "https://127.0.0.1:" + juce::String (server.port()) + "/api/updates" });
    ASSERT_TRUE (checkAndWait (checker));

    ASSERT_EQ (server.requestCount(), 1) << "the https request was never attempted";
    const auto raw = server.requests().front().raw;
    ASSERT_GE (raw.size(), 3u);
    EXPECT_EQ ((unsigned char) raw[0], 0x16) << "a TLS handshake record";
    EXPECT_EQ ((unsigned char) raw[1], 0x03);
    EXPECT_TRUE (server.requests().front().method.empty()) << "no plain HTTP on an https address";
    expectNothingStored (checker, "TLS handshake refused");
}

TEST_F (CheckerRequest, DestructionCancelsARequestInFlight)
{
    // The server holds the request until the test releases it, and neither
    // the deadline nor curl's cut-offs come within the hour: while the
    // request is held, only cancelling can end the worker.
    LoopbackServer server ([] (const Request&) { return Reply::silent(); });
    const auto baseline = takeThreadCensus();

    auto checker = std::make_unique<Checker> (testOptions (hourMs, hourMs));
    checker->configure (configurationFor (server));

    checker->requestCheck (true);
    ASSERT_TRUE (waitUntil ([&] { return server.isHolding(); })) << "the request never reached the server";
    const auto during = takeThreadCensus();
    EXPECT_EQ (during.workers, 1) << "the worker runs under its name";
    EXPECT_EQ (during.deadlines, 1);

    // Should destruction wait for the request instead, a watchdog releases
    // the server after the safety bound so that the test can report it.
    std::mutex mutex;
    std::condition_variable destroyed;
    bool done = false, releasedByWatchdog = false;
    std::thread watchdog ([&] {
        std::unique_lock<std::mutex> lock (mutex);
        if (! destroyed.wait_for (lock, sorvane::test::safetyBound, [&] { return done; }))
        {
            releasedByWatchdog = true;
            server.release();
        }
    });

    checker.reset();
    {
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }
    destroyed.notify_all();
    watchdog.join();

    ASSERT_FALSE (releasedByWatchdog) << "destruction waited for the server: the request in flight was not cancelled";
    EXPECT_TRUE (waitFor ([&] { return server.holdsLeftByTheClient() == 1; })) << "the client never closed the held connection";

    const auto after = takeThreadCensus();
    EXPECT_EQ (after.workers, 0);
    EXPECT_EQ (after.deadlines, 0);
    EXPECT_EQ (after.total, baseline.total) << "no worker or deadline thread left behind";
    EXPECT_TRUE (storedValue ("updates.Srvn.latest").isEmpty());
}

//==============================================================================
TEST (Backoff, DelaysDoubleFromOneMinuteToSixHoursWithAQuarterOfJitter)
{
    // Clock and jitter driven by hand: the jitter source reports the largest
    // value it was allowed, or zero.
    juce::int64 steadyNow = 5000000;
    int askedMax = -1;
    bool jitterAtMax = false;

    Checker::Options options;
    options.steadyClockMs = [&] { return steadyNow; };
    options.jitter = [&] (int maxInclusive) {
        askedMax = maxInclusive;
        return jitterAtMax ? maxInclusive : 0;
    };

    Checker checker (options);
    constexpr juce::int64 minute = 60000;

    const juce::int64 expectedDelay[] = { 1 * minute, 2 * minute, 4 * minute, 8 * minute, 16 * minute, 32 * minute,
                                          64 * minute, 128 * minute, 256 * minute, 360 * minute, 360 * minute, 360 * minute };

    for (int failuresBefore = 0; failuresBefore < (int) std::size (expectedDelay); ++failuresBefore)
    {
        const auto delay = expectedDelay[failuresBefore];
        EXPECT_EQ (Checker::backoffDelayMs (failuresBefore), delay) << failuresBefore;

        jitterAtMax = (failuresBefore % 2) == 1;
        steadyNow += 1000;
        checker.noteResult (false);

        EXPECT_EQ (askedMax, (int) (delay / 4)) << failuresBefore;
        EXPECT_EQ (checker.getNextAllowedTime() - steadyNow, delay + (jitterAtMax ? delay / 4 : 0)) << failuresBefore;
        EXPECT_EQ (checker.getFailureCount(), failuresBefore + 1);
    }

    // After the fourth failure in a row: 8 to 10 minutes.
    EXPECT_EQ (Checker::backoffDelayMs (3), 8 * minute);
    EXPECT_EQ (Checker::backoffDelayMs (3) + Checker::backoffDelayMs (3) / 4, 10 * minute);

    for (int i = 0; i < 10; ++i)
        checker.noteResult (false);
    EXPECT_EQ (checker.getFailureCount(), 16) << "the count stops at 16";

    checker.noteResult (true);
    EXPECT_EQ (checker.getFailureCount(), 0);
    EXPECT_EQ (checker.getNextAllowedTime(), 0);
}

TEST (Backoff, DefaultJitterCoversZeroToTheQuarterInclusive)
{
    // The system's source is randomly seeded by design; 4000 draws from 0..3
    // miss a value with a probability far below 1e-200.
    auto jitter = Checker::systemOptions().jitter;
    int seen[4] {};

    for (int i = 0; i < 4000; ++i)
    {
        const auto value = jitter (3);
        ASSERT_GE (value, 0);
        ASSERT_LE (value, 3);
        ++seen[value];
    }

    for (int value = 0; value < 4; ++value)
        EXPECT_GT (seen[value], 0) << value;
}

//==============================================================================
TEST_F (CheckerRequest, UpdateAvailableNeedsBothVersions)
{
    struct Case
    {
        const char* stored;
        const char* running;
        bool available;
    };

    const Case cases[] = {
        { "0.3.0", "0.2.12", true },
        { "0.2.12", "0.2.12", false }, // after updating to the announced version
        { "", "0.2.12", false },       // nothing known
        { "0.3.0", "", false },        // no running version
    };

    for (const auto& c : cases)
    {
        store ({ { "updates.Srvn.latest", c.stored } });
        Checker checker;
        checker.configure ({ "Srvn", c.running, "https://talvor.audio/api/updates" });
        EXPECT_EQ (checker.updateAvailable(), c.available) << c.stored << " vs " << c.running;
    }
}
