#pragma once

// The web addresses the update check uses, and the rules that decide whether
// an address from outside (the update answer, the environment) may be used.
//
// The answer's "page" comes from the network and the browser is started
// through the platform's launcher, which on Linux hands the text to /bin/sh
// inside double quotes. So a page is only ever opened when it is a plain web
// address: http or https, a host, no user name, and nothing but the characters
// a URL may hold, without '$' (which the shell would expand). Anything else
// opens the maker's downloads page instead.

#include <juce_core/juce_core.h>

namespace talvor::updates
{
/** The maker's update service (HTTPS). */
juce::String makerEndpoint();

/** The maker's downloads page: where "Download" goes when the answer names no
    usable page. */
juce::String makerDownloadsPage();

/** The pieces of an absolute http or https address; empty when the text is not one. */
struct WebAddress
{
    juce::String scheme; // "http" or "https", lower case
    juce::String host;   // lower case; an IPv6 literal keeps its brackets
    juce::String port;   // digits, or empty

    bool isValid() const noexcept { return scheme.isNotEmpty(); }
};

/** Splits `text` as an absolute http or https address. Refused (invalid result):
    other schemes, no host, a user name or password before the host, a port that
    is not 1 to 5 digits, characters outside those a URL may hold (spaces,
    quotes, back-slashes, control and non-ASCII characters) or a '$', and texts
    longer than 2048 characters. */
WebAddress parseWebAddress (const juce::String& text);

/** True when `page` may be opened in the browser (see parseWebAddress). */
bool isSafeWebPage (const juce::String& page);

/** The address "Download" opens: `page` when it is safe, else makerDownloadsPage(). */
juce::String downloadPageFor (const juce::String& page);

/** True for 127.0.0.0/8 (four decimal parts), [::1] and "localhost". */
bool isLoopbackHost (const juce::String& host);

/** An endpoint override is used only when it is https, or plain http to the
    loopback address (a local mirror or a test server). */
bool isAcceptableEndpoint (const juce::String& endpoint);

/** The environment variable that overrides the update endpoint (a full URL). */
constexpr const char* endpointVariable = "TALVOR_UPDATE_ENDPOINT";

/** The endpoint to ask: TALVOR_UPDATE_ENDPOINT when it is set and acceptable,
    otherwise `fallback` (the maker's endpoint by default). */
juce::String endpointFromEnvironment (const juce::String& fallback = makerEndpoint());
} // namespace talvor::updates
