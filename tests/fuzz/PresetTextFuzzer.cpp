// Fuzzes everything that reads preset text from outside: the whole-file reader,
// the header reader used by listings, unescaping, the name rules and file stems.
//
// Besides "no crash, no hang, no leak" it checks the promises callers rely on:
// a failed read leaves the preset empty with a message; whatever reads back
// successfully can be written again and reads back identically; a file stem
// never leaves its folder. Inputs that end in an "end" line are tried a second
// time with a correct checksum, so the fuzzer gets past the checksum gate.

#include "talvor/presets/PresetFormat.h"
#include "talvor/presets/PresetStore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
using namespace talvor::presets;

void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "preset fuzzer: broken promise: %s\n", what);
        std::abort();
    }
}

void checkWholeText (std::string_view text)
{
    Preset preset;
    const auto result = deserialize (text, "Srvn", preset);

    if (! result.ok())
    {
        require (preset == Preset(), "failed read left data behind");
        require (! result.message.empty(), "failure without a message");
        require (result.code == 7 || result.code == 8 || result.code == 9 || result.code == 10, "unexpected code");
        return;
    }

    std::string cleaned;
    require (validateName (preset.name, cleaned).ok() && cleaned == preset.name, "read name breaks the rules");

    std::string written;
    const auto writeResult = serialize (preset, written);
    // Raw control bytes in an extra come back escaped, which can make the text longer.
    if (writeResult.code == 7)
        return;
    require (writeResult.ok(), "a preset that was read cannot be written");

    Preset again;
    require (deserialize (written, "Srvn", again).ok(), "written text does not read back");
    require (again == preset, "round trip changed the preset");

    std::string rewritten;
    require (serialize (again, rewritten).ok() && rewritten == written, "writer is not stable");
}

void checkHeader (std::string_view text)
{
    std::string product, name;
    std::size_t pos = 0;
    const auto prefix = text.substr (0, limits::headerPrefixBytes);
    if (detail::parseHeaderLines (prefix, pos, product, name).ok())
    {
        require (pos <= prefix.size(), "header position past the text");
        require (detail::isValidProduct (product), "header product breaks the rules");
        std::string cleaned;
        require (validateName (name, cleaned).ok() && cleaned == name, "header name breaks the rules");
    }
}

void checkEscapes (std::string_view text)
{
    std::string value;
    if (detail::unescapeText (text, value))
    {
        require (value.size() <= limits::maxExtraValueBytes, "unescaped value too long");
        std::string back;
        require (detail::unescapeText (detail::escapeText (value), back) && back == value, "escape round trip");
    }

    std::string raw (text.substr (0, limits::maxExtraValueBytes));
    std::string back;
    require (detail::unescapeText (detail::escapeText (raw), back) && back == raw, "escape of raw bytes");
}

void checkName (std::string_view text)
{
    const std::string name (text.substr (0, 1024));

    std::string cleaned;
    if (validateName (name, cleaned).ok())
    {
        std::string twice;
        require (validateName (cleaned, twice).ok() && twice == cleaned, "cleaning is not stable");
    }

    const auto stem = fileStemFor (name);
    require (! stem.empty() && stem.size() <= 96, "stem length");
    require (stem.find_first_of (std::string ("/\\\0", 3)) == std::string::npos, "stem holds a separator");
    require (stem.front() != '.', "stem starts with a dot");
}

/** The text with its last line replaced by a correct "end" line, when it has one. */
bool resealed (std::string_view text, std::string& out)
{
    if (text.size() < 2 || text.back() != '\n')
        return false;

    const auto lastLineStart = text.rfind ('\n', text.size() - 2);
    const auto bodyEnd = lastLineStart == std::string_view::npos ? 0 : lastLineStart + 1;
    if (text.substr (bodyEnd, 4) != "end ")
        return false;

    char digits[17];
    std::snprintf (digits, sizeof (digits), "%016llx",
                   static_cast<unsigned long long> (detail::checksum (text.substr (0, bodyEnd))));
    out.assign (text.substr (0, bodyEnd));
    out += "end ";
    out += digits;
    out += '\n';
    return out != text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);

    checkWholeText (text);
    checkHeader (text);
    checkEscapes (text);
    checkName (text);

    std::string sealed;
    if (resealed (text, sealed))
        checkWholeText (sealed);

    return 0;
}
