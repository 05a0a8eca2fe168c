#pragma once

// A small HTTP server on 127.0.0.1 for the update tests: one thread, one
// connection at a time, replies chosen by a handler per request. It reads at
// most 8 KiB of any request. Nothing in it runs out by time: a held
// connection stays held until the client leaves, the test releases it or
// the server stops, so whatever ends a request is the client's doing or
// the test's, never the server's patience.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talvor::updates::test
{
struct Request
{
    std::string raw;    // the bytes received (up to the end of the headers)
    std::string method; // "GET", or empty when the bytes were not HTTP
    std::string target; // path and query, e.g. "/api/updates?product=Srvn"

    std::string header (const std::string& name) const; // value of the first matching header, or empty
};

struct Reply
{
    enum class Kind
    {
        respond, // status line, headers, body, then close
        hold,    // never answer: close once the client leaves, on release() or on stop()
        close    // close at once without a byte
    };

    Kind kind = Kind::respond;
    int status = 200;
    std::string location; // sent as "Location" when not empty
    std::string body;
    bool afterRelease = false; // respond only once the test calls release()

    static Reply json (const std::string& body) { return { Kind::respond, 200, {}, body }; }
    static Reply error (int code) { return { Kind::respond, code, {}, "nothing here" }; }
    static Reply redirect (const std::string& to) { return { Kind::respond, 302, to, {} }; }
    static Reply silent() { return { Kind::hold, 0, {}, {} }; }

    /** This answer, held back until release(). */
    Reply whenReleased() const
    {
        auto held = *this;
        held.afterRelease = true;
        return held;
    }
};

class LoopbackServer
{
public:
    using Handler = std::function<Reply (const Request&)>;

    explicit LoopbackServer (Handler handler);
    ~LoopbackServer();

    int port() const noexcept { return boundPort; }

    /** "http://127.0.0.1:<port>" + path. */
    std::string url (const std::string& path) const;

    std::vector<Request> requests() const;
    int requestCount() const;

    /** True while a connection is held (silent, or an answer waiting for release()). */
    bool isHolding() const noexcept { return holding.load(); }

    /** Ends every hold, present and future: a silent connection closes, a
        held answer is sent. */
    void release() noexcept { released = true; }

    /** Held connections that ended because the client closed them. */
    int holdsLeftByTheClient() const noexcept { return clientLeftHolds.load(); }

    /** Waits (up to the safety bound) until the server has finished with
        every connection made before the call: none is being read, held or
        answered, and none is waiting to be accepted. */
    bool waitUntilIdle() const;

    void stop();

private:
    void serve();
    void handle (int connection);

    Handler handler;
    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> stopping { false };
    std::atomic<bool> released { false };
    std::atomic<bool> holding { false };
    std::atomic<int> clientLeftHolds { 0 };
    std::atomic<unsigned> quietPolls { 0 };
    mutable std::mutex mutex;
    std::vector<Request> received;
    std::thread thread;
};
} // namespace talvor::updates::test
