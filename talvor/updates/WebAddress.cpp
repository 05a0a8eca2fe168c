/*
 * Parses and vets the web addresses the update check opens or asks. parseWebAddress checks length
 * and characters, then splits scheme, authority, host and port. isSafeWebPage, downloadPageFor and
 * isAcceptableEndpoint all decide through it, and isLoopbackHost is what lets plain http through.
 * endpointFromEnvironment applies that endpoint rule to the environment variable.
 */
#include "talvor/updates/WebAddress.h"

#include <cstdlib>

namespace talvor::updates
{
namespace
{
    constexpr int maxAddressLength = 2048;

    // RFC 3986's unreserved and reserved characters and '%', less '$'.
    bool isAddressCharacter (juce::juce_wchar c)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return true;

        // The set has no '$', space, quote or back-slash, so any one of them refuses the whole
        // text in parseWebAddress's character loop.
        return c != 0 && juce::String ("-._~:/?#[]@!&'()*+,;=%").containsChar (c);
    }

    bool isDigits (const juce::String& text, int minLength, int maxLength)
    {
        return text.length() >= minLength && text.length() <= maxLength
               && text.containsOnly ("0123456789");
    }

    bool isHostName (const juce::String& host)
    {
        // A bracketed host may hold only lower-case hex digits, ':' and '.'. That is why
        // parseWebAddress lowers the host before calling this.
        if (host.startsWithChar ('['))
            return host.length() > 2 && host.endsWithChar (']')
                   && host.substring (1, host.length() - 1).containsOnly ("0123456789abcdef:.");

        return host.isNotEmpty() && host.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-.");
    }
} // namespace

juce::String makerEndpoint()
{
    return "https://talvor.audio/api/updates";
}

juce::String makerDownloadsPage()
{
    return "https://talvor.audio/downloads";
}

WebAddress parseWebAddress (const juce::String& text)
{
    if (text.isEmpty() || text.length() > maxAddressLength)
        return {};

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isAddressCharacter (*p))
            return {};

    const auto separator = text.indexOf ("://");
    // jmax keeps the substring valid when "://" is missing. separator <= 0 then refuses both that
    // case and an empty scheme such as "://host".
    const auto scheme = text.substring (0, juce::jmax (separator, 0)).toLowerCase();

    if (separator <= 0 || (scheme != "http" && scheme != "https"))
        return {};

    const auto rest = text.substring (separator + 3);
    const auto authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);

    // "https://talvor.audio@elsewhere/" names the host after the '@': refused
    // outright rather than shown to the browser as if it were the maker's.
    if (authority.containsChar ('@'))
        return {};

    juce::String host = authority;
    juce::String port;

    if (authority.startsWithChar ('['))
    {
        // An IPv6 literal is split at its ']': "[::1]:8080" gives host "[::1]" and port "8080",
        // while "[::1]x" is refused.
        const auto close = authority.indexOfChar (']');
        if (close < 0)
            return {};

        host = authority.substring (0, close + 1);
        const auto after = authority.substring (close + 1);

        if (after.isNotEmpty())
        {
            if (! after.startsWithChar (':'))
                return {};
            port = after.substring (1);
            if (! isDigits (port, 1, 5))
                return {};
        }
    }
    else if (authority.containsChar (':'))
    {
        // The split is at the first colon, so "a.b:1:2" leaves port "1:2" and "a.b:" leaves an
        // empty port; isDigits refuses both.
        host = authority.upToFirstOccurrenceOf (":", false, false);
        port = authority.fromFirstOccurrenceOf (":", false, false);
        if (! isDigits (port, 1, 5))
            return {};
    }

    host = host.toLowerCase();

    if (! isHostName (host))
        return {};

    return { scheme, host, port };
}

bool isSafeWebPage (const juce::String& page)
{
    return parseWebAddress (page).isValid();
}

juce::String downloadPageFor (const juce::String& page)
{
    return isSafeWebPage (page) ? page : makerDownloadsPage();
}

bool isLoopbackHost (const juce::String& host)
{
    const auto h = host.toLowerCase();

    if (h == "localhost" || h == "[::1]")
        return true;

    juce::StringArray parts;
    parts.addTokens (h, ".", {});

    if (parts.size() != 4 || parts[0] != "127")
        return false;

    for (const auto& part : parts)
        if (! isDigits (part, 1, 3) || part.getIntValue() > 255)
            return false;

    return true;
}

bool isAcceptableEndpoint (const juce::String& endpoint)
{
    const auto address = parseWebAddress (endpoint);
    return address.isValid() && (address.scheme == "https" || isLoopbackHost (address.host));
}

juce::String endpointFromEnvironment (const juce::String& fallback)
{
    const char* value = std::getenv (endpointVariable);

    // An unset variable and an unacceptable one both fall back silently. Surrounding spaces are
    // trimmed before the check.
    if (value == nullptr)
        return fallback;

    const auto endpoint = juce::String::fromUTF8 (value).trim();
    return isAcceptableEndpoint (endpoint) ? endpoint : fallback;
}
} // namespace talvor::updates
