#pragma once

// A small HTTP server on 127.0.0.1 for the update tests: one thread, one
// connection at a time, replies chosen by a handler per request. It is
// bounded: it stops by itself after `lifetimeMs`, holds a silent connection
// for at most `holdMs`, and reads at most 8 KiB of any request.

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
    std::string raw;     // the bytes received (up to the end of the headers)
    std::string method;  // "GET", or empty when the bytes were not HTTP
    std::string target;  // path and query, e.g. "/api/updates?product=Srvn"

    std::string header (const std::string& name) const; // value of the first matching header, or empty
};

struct Reply
{
    enum class Kind
    {
        respond,    // status line, headers, body, then close
        hold,       // accept and never answer (until the client leaves or holdMs)
        close       // close at once without a byte
    };

    Kind kind = Kind::respond;
    int status = 200;
    std::string location;  // sent as "Location" when not empty
    std::string body;

    static Reply json (const std::string& body) { return { Kind::respond, 200, {}, body }; }
    static Reply error (int code) { return { Kind::respond, code, {}, "nothing here" }; }
    static Reply redirect (const std::string& to) { return { Kind::respond, 302, to, {} }; }
    static Reply silent() { return { Kind::hold, 0, {}, {} }; }
};

class LoopbackServer
{
public:
    using Handler = std::function<Reply (const Request&)>;

    explicit LoopbackServer (Handler handler, int lifetimeMs = 60000, int holdMs = 20000);
    ~LoopbackServer();

    int port() const noexcept { return boundPort; }

    /** "http://127.0.0.1:<port>" + path. */
    std::string url (const std::string& path) const;

    std::vector<Request> requests() const;
    int requestCount() const;

    /** Waits (bounded) until at least `count` requests have arrived. */
    bool waitForRequests (int count, int timeoutMs) const;

    /** True while a held connection is open. */
    bool isHolding() const noexcept { return holding.load(); }

    void stop();

private:
    void serve();
    void handle (int connection);

    Handler handler;
    int lifetimeMs, holdMs;
    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> stopping { false };
    std::atomic<bool> holding { false };
    mutable std::mutex mutex;
    std::vector<Request> received;
    std::thread thread;
};
} // namespace talvor::updates::test
