/*
 * Tests Fetch::get against a LoopbackServer on the loopback address. The cases cover the layout
 * and encoding of the request URL, which answers yield a body, the body-size cap, the deadline,
 * and cancelling before or during a request. GetAside runs get on its own thread, so the test
 * thread can cancel it or wait for it while the server holds the connection. Each case builds a
 * fresh Fetch, because a cancelled one stays cancelled. The last test checks that
 * Checker::ExitListener lets a transfer go on only while its flag is clear.
 */
#include "UpdatesTestSupport.h"

#include "talvor/updates/Fetch.h"

#include <atomic>
#include <thread>

using namespace talvor::updates;
using namespace talvor::updates::test;

namespace
{
// Bounds for requests the server answers at once: the connection time-out (no byte for this long)
// and the whole-request deadline.
constexpr int connectMs = 5000;
constexpr int deadlineMs = 12000;

// Gives an empty string for an empty block, which is how the cases below spell "no answer".
std::string textOf (const juce::MemoryBlock& body)
{
    return body.toString().toStdString();
}

juce::URL urlOf (const LoopbackServer& server, const std::string& path)
{
    return juce::URL (juce::String (server.url (path)));
}

/** Fetch::get on a thread of its own, as the checker's worker runs it. */
struct GetAside
{
    // The thread starts inside the constructor and holds fetch by reference, so the Fetch must
    // outlive this object.
    GetAside (Fetch& fetch, juce::URL url, int connectTimeoutMs, int deadline)
        : thread ([this, &fetch, url, connectTimeoutMs, deadline] {
              body = fetch.get (url, connectTimeoutMs, deadline);
              // Set only after body is written; a reader that sees finished true through the
              // atomic also sees the body.
              finished = true;
          })
    {
    }

    // Joining here means leaving the scope blocks until get has returned, so a request nothing
    // ends would hang the test at this point.
    ~GetAside() { thread.join(); }

    bool waitUntilFinished()
    {
        return waitUntil ([this] { return finished.load(); });
    }

    const juce::MemoryBlock& result() const { return body; }

    juce::MemoryBlock body;
    std::atomic<bool> finished { false };
    // Declared last so body and finished are constructed before the thread that writes them
    // starts.
    std::thread thread;
};
} // namespace

TEST (Fetch, TheRequestNamesProductPlatformAndVersionInThatOrder)
{
    struct Case
    {
        const char* why;
        const char* endpoint;
        const char* product;
        const char* platform;
        const char* version;
        const char* expected;
    };

    // clang-format off
    const Case cases[] = {
        { "the maker's endpoint", "https://talvor.audio/api/updates", "Srvn", "linux", "0.2.12",
          "https://talvor.audio/api/updates?product=Srvn&platform=linux&version=0.2.12" },
        { "another platform", "https://talvor.audio/api/updates", "Srvn", "mac", "0.2.12",
          "https://talvor.audio/api/updates?product=Srvn&platform=mac&version=0.2.12" },
        { "values are URL-encoded", "http://127.0.0.1:8080/u", "S&x=1", "linux", "1.0 beta/2",
          "http://127.0.0.1:8080/u?product=S%26x%3D1&platform=linux&version=1.0%20beta%2F2" },
    };
    // clang-format on

    for (const auto& c : cases)
        EXPECT_EQ (requestUrl (c.endpoint, c.product, c.platform, c.version).toString (true), juce::String (c.expected)) << c.why;
}

TEST (Fetch, OnlyAn200AnswerWithinTwoRedirectsHasABody)
{
    const std::string good = R"({"latest":"0.3.0"})";

    // Routes on the path alone, without any query. Redirects chain /r3 to /r2 to /r1 to /ok, so
    // /r2 needs two hops and /r3 three.
    LoopbackServer server ([&] (const Request& r) {
        const auto path = r.target.substr (0, r.target.find ('?'));
        if (path == "/r3")
            return Reply::redirect ("/r2");
        if (path == "/r2")
            return Reply::redirect ("/r1");
        if (path == "/r1")
            return Reply::redirect ("/ok");
        if (path == "/ok")
            return Reply::json (good);
        if (path == "/close")
            return Reply { Reply::Kind::close };
        if (path == "/error")
        {
            // The 500 carries the same good body, so that case shows the status, not the body,
            // decides.
            auto reply = Reply::json (good);
            reply.status = 500;
            return reply;
        }
        return Reply::error (404); // with a body of its own
    });

    // The inner server is destroyed at the end of the block, so its URL names a port that no
    // longer listens.
    std::string gone;
    {
        LoopbackServer closed ([] (const Request&) { return Reply::json ("{}"); });
        gone = closed.url ("/ok");
    }

    struct Case
    {
        const char* why;
        std::string url;
        std::string body; // empty: no answer
    };

    const Case cases[] = {
        { "HTTP 200", server.url ("/ok"), good },
        { "two redirects are followed", server.url ("/r2"), good },
        { "a third is not", server.url ("/r3"), "" },
        { "HTTP 404 with a body", server.url ("/missing"), "" },
        { "HTTP 500 with a good body", server.url ("/error"), "" },
        { "closed without a byte", server.url ("/close"), "" },
        { "nobody listening", gone, "" },
    };

    for (const auto& c : cases)
    {
        // A fresh Fetch per case; the second check shows a failed answer is not reported as a
        // cancel.
        Fetch fetch;
        EXPECT_EQ (textOf (fetch.get (juce::URL (juce::String (c.url)), connectMs, deadlineMs)), c.body) << c.why;
        EXPECT_FALSE (fetch.isCancelled()) << c.why;
    }

    // Each request asked for JSON.
    for (const auto& request : server.requests())
        EXPECT_NE (request.header ("Accept").find ("application/json"), std::string::npos) << request.target;
}

TEST (Fetch, ReadingStopsOncePastTheBodyLimit)
{
    // Far longer than the limit, so the read must stop early.
    const std::string huge = R"({"latest":"9.9.9","notes":")" + std::string (200000, 'x') + R"("})";
    // Exactly the limit: it must arrive whole, so only going past the limit stops reading.
    const std::string longest (Fetch::bodyLimitBytes, 'y');

    LoopbackServer server ([&] (const Request& r) {
        return Reply::json (r.target == "/huge" ? huge : longest);
    });

    Fetch fetch;
    const auto cut = fetch.get (urlOf (server, "/huge"), connectMs, deadlineMs);
    // Reading stops after the piece that carries the total past bodyLimitBytes, so the result
    // exceeds the limit by at most one readPieceBytes.
    EXPECT_GT (cut.getSize(), (size_t) Fetch::bodyLimitBytes);
    EXPECT_LE (cut.getSize(), (size_t) (Fetch::bodyLimitBytes + Fetch::readPieceBytes));
    // What is kept is the first bytes of the body, in order.
    EXPECT_EQ (textOf (cut), huge.substr (0, cut.getSize())) << "the body's beginning, as sent";

    // A body as long as the limit arrives whole.
    Fetch another;
    EXPECT_EQ (textOf (another.get (urlOf (server, "/longest"), connectMs, deadlineMs)), longest);
}

TEST (Fetch, TheDeadlineEndsARequestTheServerHolds)
{
    // The server holds until it is stopped and the connection time-out (to
    // which curl ties its own slow-transfer cut-off) is an hour: only the
    // deadline can end this request. A deadline that fires before the request
    // has reached the server (a loaded machine may take that long to connect)
    // shows nothing about a request in flight, so the fetch is made again with
    // twice the deadline until the server held one and the client left it.
    LoopbackServer server ([] (const Request&) { return Reply::silent(); });

    // Deadlines 400, 800, … 51200 ms: at most eight attempts before the assertion gives up.
    for (int deadline = 400;; deadline *= 2)
    {
        ASSERT_LE (deadline, 51200) << "no request reached the server before its deadline";
        const auto leftBefore = server.holdsLeftByTheClient();

        Fetch fetch;
        {
            GetAside get (fetch, urlOf (server, "/api/updates"), hourMs, deadline);
            ASSERT_TRUE (get.waitUntilFinished()) << "nothing ended the request";
            EXPECT_TRUE (get.result().isEmpty());
        }
        // An expired deadline leaves the Fetch marked cancelled.
        EXPECT_TRUE (fetch.isCancelled());

        // Lets the server finish with the connection and count whether the client hung up before
        // the counter is compared.
        ASSERT_TRUE (server.waitUntilIdle());
        // A rise means the server held this request and the client left it, so the deadline ended
        // a request in flight; otherwise retry with a doubled deadline.
        if (server.holdsLeftByTheClient() > leftBefore)
            break;
    }
}

TEST (Fetch, CancelFromAnotherThreadEndsTheRequestInFlight)
{
    LoopbackServer server ([] (const Request&) { return Reply::silent(); });

    Fetch fetch;
    // Both bounds are an hour, so only cancel can end this request.
    GetAside get (fetch, urlOf (server, "/api/updates"), hourMs, hourMs);
    // Cancel only once the server holds the request, so it hits one in flight, not one not yet
    // sent.
    const bool held = waitUntil ([&] { return server.isHolding(); });
    fetch.cancel();
    const bool ended = get.waitUntilFinished();
    // Stopping the server ends its hold and closes the connection, so the GetAside destructor can
    // join even if cancel failed.
    server.stop();

    ASSERT_TRUE (held) << "the request reached the server";
    EXPECT_TRUE (ended) << "cancel ended the request in flight";
    EXPECT_TRUE (get.result().isEmpty());
    EXPECT_TRUE (fetch.isCancelled());

    fetch.cancel(); // a second cancel changes nothing
    EXPECT_TRUE (fetch.isCancelled());
}

TEST (Fetch, ACancelledFetchNeverConnects)
{
    LoopbackServer server ([] (const Request&) { return Reply::json (R"({"latest":"0.3.0"})"); });

    Fetch fetch;
    fetch.cancel();
    // A Fetch cancelled beforehand returns an empty body, and the server records no connection at
    // all.
    EXPECT_TRUE (fetch.get (urlOf (server, "/api/updates"), connectMs, deadlineMs).isEmpty());
    EXPECT_EQ (server.requestCount(), 0);
}

TEST (ExitListener, LetsTheTransferGoOnWhileNotCancelled)
{
    std::atomic<bool> cancelled { false };
    // The listener reads the flag it was given, so setting the flag later changes its answer.
    Checker::ExitListener listener (cancelled);
    // Never opened; it only fills the stream argument.
    juce::WebInputStream stream (juce::URL ("http://127.0.0.1:9/"), false); // never connected

    EXPECT_TRUE (listener.postDataSendProgress (stream, 0, 10));
    cancelled = true;
    EXPECT_FALSE (listener.postDataSendProgress (stream, 5, 10));
}
