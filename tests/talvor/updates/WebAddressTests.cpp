/*
 * Tests the address rules: which pages the Download button may open, which endpoint overrides are
 * accepted, and how the endpoint is read from the environment. Each table pairs an input with the
 * expected verdict and reports the case in any failure message.
 */
#include "UpdatesTestSupport.h"

#include "talvor/updates/WebAddress.h"

using namespace talvor::updates;
using quarzel::test::ScopedEnvironment;

TEST (WebAddress, DownloadOpensOnlyPlainWebPages)
{
    struct Case
    {
        const char* why;
        juce::String page;
        bool opened; // false: the maker's downloads page instead
    };

    // The accepted cases show that capital letters in the scheme, ports, bracketed IPv6 hosts and
    // percent escapes pass; the rejected ones cover other schemes, missing hosts, an '@' before
    // the host, a port with non-digits, whitespace, quotes, back-quotes, back-slashes, "$(",
    // non-ASCII hosts, an unclosed bracket and more than 2048 characters.
    const Case cases[] = {
        { "https", "https://talvor.audio/sorvane/0.3.0", true },
        { "http", "http://talvor.audio/sorvane", true },
        { "scheme and host in capitals", "HTTPS://Talvor.Audio/x?y=1#z", true },
        { "a port", "https://talvor.audio:8443/x", true },
        { "an IPv6 host", "https://[2001:db8::1]/x", true },
        { "percent-encoded", "https://talvor.audio/a%20b", true },
        { "javascript:", "javascript:alert(1)", false },
        { "file:", "file:///etc/passwd", false },
        { "data:", "data:text/html,<script>x</script>", false },
        { "another scheme", "ftp://talvor.audio/sorvane.tar.gz", false },
        { "a bare path", "/downloads", false },
        { "no scheme", "talvor.audio/downloads", false },
        { "empty", "", false },
        { "no host", "https://", false },
        { "no host before the path", "https:///downloads", false },
        { "only a port", "https://:443/", false },
        { "a user name before the host", "https://talvor.audio@evil.example/", false },
        { "a port out of digits", "https://talvor.audio:99999x/", false },
        { "a space", "https://talvor.audio/a b", false },
        { "a line break", "https://talvor.audio/a\nb", false },
        { "shell expansion", "https://talvor.audio/$(touch /tmp/owned)", false },
        { "a double quote", "https://talvor.audio/\"; rm -rf ~; \"", false },
        { "a back-quote", "https://talvor.audio/`id`", false },
        { "a back-slash", "https://talvor.audio\\@evil.example/", false },
        { "non-ASCII host", juce::String::fromUTF8 ("https://t\xc3\xa4lvor.audio/"), false },
        { "an unclosed IPv6 host", "https://[::1/x", false },
        { "longer than 2048 characters", "https://talvor.audio/" + juce::String::repeatedString ("a", 2100), false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isSafeWebPage (c.page), c.opened) << c.why;
        // An accepted page comes back exactly as given, capitals included; a rejected one is
        // replaced by makerDownloadsPage().
        EXPECT_EQ (downloadPageFor (c.page), c.opened ? c.page : makerDownloadsPage()) << c.why;
    }

    // Both built-in addresses must pass the same check as stored pages, so a fallback never fails
    // it.
    EXPECT_TRUE (isSafeWebPage (makerDownloadsPage()));
    EXPECT_TRUE (isSafeWebPage (makerEndpoint()));
}

TEST (WebAddress, EndpointOverrideMustBeHttpsOrLoopback)
{
    struct Case
    {
        const char* endpoint;
        bool accepted;
    };

    // Plain http is accepted only for loopback hosts: localhost in any letter case, [::1], or four
    // decimal parts starting with 127, each part at most 255. https is accepted for any host, and
    // other schemes or a missing scheme never are.
    const Case cases[] = {
        { "https://mirror.example.org/api/updates", true },
        { "http://127.0.0.1:8080/api/updates", true },
        { "http://127.1.2.3/api/updates", true },
        { "http://localhost:9000/api/updates", true },
        { "http://LOCALHOST/api/updates", true },
        { "http://[::1]:9000/api/updates", true },
        { "http://mirror.example.org/api/updates", false }, // plain http elsewhere
        { "http://127.0.0.1.evil.example/api/updates", false },
        { "http://127.0.0.1@evil.example/api/updates", false },
        { "http://localhost.evil.example/", false },
        { "http://127.0.0.256/", false },
        { "http://127.1/", false }, // only four decimal parts count
        { "http://0x7f.0.0.1/", false },
        { "http://[::2]/", false },
        { "http://10.0.0.1/", false },
        { "ftp://127.0.0.1/", false },
        { "file:///tmp/answer.json", false },
        { "127.0.0.1:8080/api/updates", false },
        { "", false },
    };

    // A host that only begins with a loopback name, or that comes after an '@', is rejected, so
    // the check covers the whole host.
    for (const auto& c : cases)
        EXPECT_EQ (isAcceptableEndpoint (c.endpoint), c.accepted) << c.endpoint;
}

TEST (WebAddress, EndpointComesFromTheEnvironmentOnlyWhenAcceptable)
{
    {
        ScopedEnvironment unset (endpointVariable, nullptr);
        // With the variable unset, the default endpoint is used.
        EXPECT_EQ (endpointFromEnvironment(), "https://talvor.audio/api/updates");
    }
    {
        // Surrounding spaces are trimmed before the value is checked and returned.
        ScopedEnvironment mirror (endpointVariable, " https://mirror.example.org/api/updates ");
        EXPECT_EQ (endpointFromEnvironment(), "https://mirror.example.org/api/updates");
    }
    {
        ScopedEnvironment local (endpointVariable, "http://127.0.0.1:8080/api/updates");
        EXPECT_EQ (endpointFromEnvironment(), "http://127.0.0.1:8080/api/updates");
    }
    // An empty value, plain http to a host that is not loopback, and text that is not an address
    // all fall back to makerEndpoint().
    for (const char* ignored : { "", "http://mirror.example.org/api/updates", "not a url" })
    {
        ScopedEnvironment bad (endpointVariable, ignored);
        EXPECT_EQ (endpointFromEnvironment(), makerEndpoint()) << ignored;
    }
}
