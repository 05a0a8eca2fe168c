/*
 * Turns a preset name into a file name stem. Each valid UTF-8 character is copied unless it is a
 * control or a character that file names refuse, and such characters become '_'. Each byte that
 * does not start valid UTF-8 also becomes '_'. The result then has a leading dot replaced,
 * trailing spaces and dots trimmed, an empty result replaced by "preset", a reserved device name
 * prefixed with '_', and a long result shortened and tagged with a hash of the whole name.
 */
#include "talvor/presets/FileStem.h"

#include "talvor/presets/PresetFormat.h"

#include <cstdint>

namespace talvor::presets
{
namespace
{
    void trimTrailingSpacesAndDots (std::string& stem)
    {
        while (! stem.empty() && (stem.back() == ' ' || stem.back() == '.'))
            stem.pop_back();
    }

    // Only the part before the first dot counts, compared in lower case, so "Com1.old" has the
    // base "com1" and becomes "_Com1.old".
    bool isReservedDeviceName (const std::string& stem)
    {
        const auto base = detail::asciiLower (std::string_view (stem).substr (0, stem.find ('.')));

        if (base == "con" || base == "prn" || base == "aux" || base == "nul")
            return true;

        if (base.size() < 4 || (base.compare (0, 3, "com") != 0 && base.compare (0, 3, "lpt") != 0))
            return false;

        const auto rest = std::string_view (base).substr (3);
        return (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9')
               || rest == "\xc2\xb9" || rest == "\xc2\xb2" || rest == "\xc2\xb3";
    }
} // namespace

std::string fileStemFor (const std::string& name)
{
    std::string stem;
    stem.reserve (name.size());

    std::size_t pos = 0;
    while (pos < name.size())
    {
        const auto start = pos;
        char32_t cp = 0;
        if (! detail::decodeUtf8 (name, pos, cp))
        {
            // An undecodable byte gives one '_', and reading starts again at the very next byte,
            // so each bad byte in a run gives its own underscore.
            stem.push_back ('_');
            pos = start + 1;
            continue;
        }

        const bool forbidden = cp <= 0x1f || cp == U'"' || cp == U'*' || cp == U'/' || cp == U':' || cp == U'<'
                               || cp == U'>' || cp == U'?' || cp == U'\\' || cp == U'|' || (cp >= 0x7f && cp <= 0x9f);
        if (forbidden)
            stem.push_back ('_');
        else
            stem.append (name, start, pos - start);
    }

    // A leading dot would hide the file on POSIX systems.
    if (! stem.empty() && stem.front() == '.')
        stem.front() = '_';

    trimTrailingSpacesAndDots (stem);
    if (stem.empty())
        return "preset";

    if (isReservedDeviceName (stem))
        stem.insert (stem.begin(), '_');

    // Keep the whole file name (with extension and temporary suffix) well inside
    // the usual 255-byte limit; the hash keeps long names that share a start apart.
    if (stem.size() >= 97)
    {
        // A 120-byte ASCII stem is cut to 87 bytes, trimmed, and given '-' and eight hex digits,
        // for 96 bytes in all. The cut steps back over continuation bytes so that no character is
        // split.
        std::size_t cut = 87;
        while (cut > 0 && (static_cast<unsigned char> (stem[cut]) & 0xc0) == 0x80)
            --cut;
        stem.resize (cut);
        trimTrailingSpacesAndDots (stem);

        // The hash is taken over the original name, so two long names that clean to the same start
        // still get different stems.
        const auto hash = static_cast<std::uint32_t> (detail::checksum (name));
        static constexpr char hexDigits[] = "0123456789abcdef";
        stem += '-';
        for (int shift = 28; shift >= 0; shift -= 4)
            stem.push_back (hexDigits[(hash >> shift) & 0xf]);
    }

    return stem;
}

} // namespace talvor::presets
