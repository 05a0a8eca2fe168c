#include "LoopbackServer.h"

#include "support/Waiting.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace talvor::updates::test
{
namespace
{
    std::string lower (std::string s)
    {
        // Passes each char through unsigned char, because std::tolower is undefined for negative
        // values other than EOF.
        std::transform (s.begin(), s.end(), s.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return s;
    }

    const char* reasonFor (int status)
    {
        switch (status)
        {
            case 200:
                return "OK";
            case 302:
                return "Found";
            case 404:
                return "Not Found";
            case 500:
                return "Internal Server Error";
            default:
                // Any status not listed gets the generic reason phrase.
                return "Status";
        }
    }

    // True while the bytes so far may still begin an HTTP request.
    bool mayBeHttp (const std::string& bytes)
    {
        // Compares only the bytes that have arrived, so "GE" may still begin "GET " while "GEX"
        // matches none of the three.
        for (const std::string method : { "GET ", "POST ", "HEAD " })
        {
            const auto n = std::min (bytes.size(), method.size());
            if (bytes.compare (0, n, method, 0, n) == 0)
                return true;
        }

        return false;
    }

    // Waits until the connection has bytes to read or was closed, or `over`
    // holds; true for the former.
    bool readableUnless (int connection, const std::function<bool()>& over)
    {
        while (! over())
        {
            pollfd readable { connection, POLLIN, 0 };
            // The 20 ms slices mean over() is checked at least that often. A closed peer also
            // counts as readable, and the caller's recv then returns 0.
            if (::poll (&readable, 1, 20) > 0)
                return true;
        }

        return false;
    }

    void sendAll (int fd, const std::string& data)
    {
        size_t sent = 0;

        while (sent < data.size())
        {
            // MSG_NOSIGNAL makes writing to a closed connection fail with an error instead of
            // raising SIGPIPE.
            const auto n = ::send (fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return; // the client left (a capped reader closes early)
            sent += (size_t) n;
        }
    }
} // namespace

// Matches a header name case-insensitively: "Accept" finds "accept: application/json" and returns
// "application/json" with its leading spaces removed. Search starts after the first CRLF, which
// skips the request line; an absent header gives an empty string.
std::string Request::header (const std::string& name) const
{
    const auto wanted = lower (name) + ":";
    size_t start = raw.find ("\r\n");

    while (start != std::string::npos)
    {
        start += 2;
        const auto end = raw.find ("\r\n", start);
        // A last line without CRLF is taken up to the end.
        const auto line = raw.substr (start, end == std::string::npos ? std::string::npos : end - start);

        if (lower (line).rfind (wanted, 0) == 0)
        {
            auto value = line.substr (wanted.size());
            value.erase (0, value.find_first_not_of (' '));
            return value;
        }

        start = end;
    }

    return {};
}

LoopbackServer::LoopbackServer (Handler h)
    : handler (std::move (h))
{
    listener = ::socket (AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        throw std::runtime_error ("no socket");

    const int yes = 1;
    ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname reads it back into boundPort.
    address.sin_port = 0;

    socklen_t length = sizeof (address);

    if (::bind (listener, (sockaddr*) &address, sizeof (address)) != 0
        || ::listen (listener, 8) != 0
        || ::getsockname (listener, (sockaddr*) &address, &length) != 0)
    {
        ::close (listener);
        // The listener is closed here because a throwing constructor never runs the destructor.
        throw std::runtime_error ("cannot listen on the loopback address");
    }

    boundPort = ntohs (address.sin_port);
    // Started last, once listener and boundPort are set, since serve() reads both.
    thread = std::thread ([this] { serve(); });
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

// Setting stopping ends serve() within one poll slice and ends any hold. A second call finds
// nothing to join and the listener already closed.
void LoopbackServer::stop()
{
    stopping = true;

    if (thread.joinable())
        thread.join();

    if (listener >= 0)
    {
        ::close (listener);
        listener = -1;
    }
}

std::string LoopbackServer::url (const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string (boundPort) + path;
}

std::vector<Request> LoopbackServer::requests() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return received;
}

int LoopbackServer::requestCount() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return (int) received.size();
}

bool LoopbackServer::waitUntilIdle() const
{
    // A poll that finds no connection waiting runs only between connections.
    // The second one counted from now began after the call, so everything
    // made before it has been accepted and finished with.
    const auto seen = quietPolls.load();
    return sorvane::test::waitFor ([&] { return quietPolls.load() - seen >= 2; });
}

void LoopbackServer::serve()
{
    while (! stopping.load())
    {
        pollfd waiting { listener, POLLIN, 0 };
        const auto ready = ::poll (&waiting, 1, 20);

        // Only a poll that timed out with no connection waiting counts as quiet; waitUntilIdle
        // relies on that.
        if (ready == 0)
            ++quietPolls;

        if (ready <= 0)
            continue;

        const int connection = ::accept (listener, nullptr, nullptr);
        if (connection < 0)
            continue;

        // Handled on this thread, so a held connection keeps any further connection waiting in the
        // backlog.
        handle (connection);
        ::close (connection);
    }
}

void LoopbackServer::handle (int connection)
{
    // Read up to the end of the headers, 8 KiB, the client leaving, or five
    // bytes that cannot begin an HTTP request (a TLS client sends its hello
    // and then waits for ours; its record header is five bytes).
    Request request;
    const auto stopped = [this] { return stopping.load(); };

    // 8192 is the 8 KiB cap. The HTTP test starts at five bytes, since any shorter prefix may
    // still be one.
    while (request.raw.size() < 8192 && request.raw.find ("\r\n\r\n") == std::string::npos
           && (request.raw.size() < 5 || mayBeHttp (request.raw)))
    {
        if (! readableUnless (connection, stopped))
            break;

        char buffer[1024];
        const auto n = ::recv (connection, buffer, sizeof (buffer), 0);
        if (n <= 0)
            break;

        request.raw.append (buffer, (size_t) n);
    }

    const auto firstSpace = request.raw.find (' ');
    const auto lineEnd = request.raw.find ("\r\n");

    // The method must be GET, POST or HEAD. Otherwise method stays empty and the connection is
    // closed unanswered.
    if (firstSpace != std::string::npos && lineEnd != std::string::npos && firstSpace < lineEnd)
    {
        const auto candidate = request.raw.substr (0, firstSpace);
        if (candidate == "GET" || candidate == "POST" || candidate == "HEAD")
        {
            request.method = candidate;
            const auto secondSpace = request.raw.find (' ', firstSpace + 1);
            request.target = request.raw.substr (firstSpace + 1, secondSpace - firstSpace - 1);
        }
    }

    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Recorded even when the bytes were not HTTP, so requestCount counts accepted connections.
        received.push_back (request);
    }

    const auto reply = request.method.empty() ? Reply { Reply::Kind::close } : handler (request);

    if (reply.kind == Reply::Kind::close)
        return;

    if (reply.kind == Reply::Kind::hold || reply.afterRelease)
    {
        holding = true;
        bool clientLeft = false;

        // Drains and discards whatever the client sends until the server stops or is released;
        // recv returning zero or less means the client closed.
        while (readableUnless (connection, [this] { return stopping.load() || released.load(); }))
        {
            char buffer[256];
            if (::recv (connection, buffer, sizeof (buffer), 0) <= 0)
            {
                clientLeft = true; // the client gave up
                break;
            }
        }

        if (clientLeft)
            ++clientLeftHolds;

        holding = false;

        // A hold reply is never answered. A delayed reply is sent only if the client stayed and
        // the server is not stopping.
        if (reply.kind == Reply::Kind::hold || clientLeft || stopping.load())
            return;
    }

    std::string head = "HTTP/1.1 " + std::to_string (reply.status) + " " + reasonFor (reply.status) + "\r\n";
    head += "Content-Type: application/json\r\n";
    // Content-Length tells the client where the body ends. The Content-Type is JSON for every
    // status, errors and redirects included.
    head += "Content-Length: " + std::to_string (reply.body.size()) + "\r\n";
    if (! reply.location.empty())
        head += "Location: " + reply.location + "\r\n";
    head += "Connection: close\r\n\r\n";

    sendAll (connection, head + reply.body);
}
} // namespace talvor::updates::test
