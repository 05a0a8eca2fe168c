/*
 * Reads and writes the line-based preset text. The text is a "TALVOR-PRESET <version>" header,
 * then "product" and "name" lines, then a counted block of "p <id> <8 hex float bits>" lines and a
 * counted block of "x <key> <escaped value>" lines. It ends with "end <16 hex digits>", a checksum
 * of every byte before that line. serialize and deserialize check the same rules: valid product,
 * trimmed name, identifier and key syntax, finite values, no duplicates and the size limits. So
 * any text that serialize writes, deserialize accepts. The public entry points turn allocation
 * failure into a Result.
 */
#include "talvor/presets/PresetFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>

namespace talvor::presets
{

namespace
{
    Result fail (int code, std::string message)
    {
        return Result { code, std::move (message) };
    }

    // Every malformed body line gives this same result, whichever line was at fault.
    Result damagedResult() { return fail (codes::damaged, messages::damaged); }

    std::uint32_t floatBits (float value) noexcept
    {
        std::uint32_t bits = 0;
        // memcpy copies the exact bit pattern, which both the hex form and preset equality depend
        // on.
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    float floatFromBits (std::uint32_t bits) noexcept
    {
        float value = 0.0f;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    constexpr char hexDigits[] = "0123456789abcdef";

    // Digits are written most significant first. For example, the bits of 1.0f with 8 digits give
    // "3f800000".
    void appendHex (std::string& out, std::uint64_t value, int digits)
    {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            out.push_back (hexDigits[(value >> shift) & 0xf]);
    }

    // Lowercase only: uppercase digits are a different file, so they fail the checksum
    // comparison anyway, and refusing them here keeps one spelling per value.
    int lowerHexValue (char c) noexcept
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }

    // No length check is made here. Callers first limit the input to 8 or 16 digits, so the value
    // fits in 64 bits. An empty input gives 0.
    bool parseLowerHex (std::string_view digits, std::uint64_t& value) noexcept
    {
        value = 0;
        for (char c : digits)
        {
            const int v = lowerHexValue (c);
            if (v < 0)
                return false;
            value = (value << 4) | static_cast<std::uint64_t> (v);
        }
        return true;
    }

    bool startsWith (std::string_view text, std::string_view prefix) noexcept
    {
        return text.size() >= prefix.size() && text.compare (0, prefix.size(), prefix) == 0;
    }

    bool isAsciiAlnum (unsigned char c) noexcept
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

    /** "<keyword> " followed by 1 to 6 decimal digits. */
    bool parseCountLine (std::string_view line, std::string_view keyword, std::size_t& count) noexcept
    {
        // The keyword carries its trailing space. At most 6 digits means a count of at most
        // 999999, so the sum cannot overflow before the limit checks.
        if (! startsWith (line, keyword))
            return false;

        const auto digits = line.substr (keyword.size());
        if (digits.empty() || digits.size() > 6)
            return false;

        count = 0;
        for (char c : digits)
        {
            if (c < '0' || c > '9')
                return false;
            count = count * 10 + static_cast<std::size_t> (c - '0');
        }
        return true;
    }

    bool isNameControl (char32_t cp) noexcept
    {
        // Refuses C0 and C1 controls and DEL, plus the single code points and ranges listed here
        // by value.
        return cp <= 0x1f
               || (cp >= 0x7f && cp <= 0x9f)
               || cp == 0x061c
               || cp == 0x200e || cp == 0x200f
               || (cp >= 0x2028 && cp <= 0x202e)
               || (cp >= 0x2066 && cp <= 0x2069)
               || cp == 0xfeff;
    }

    Result serializeUnguarded (const Preset& preset, std::string& out)
    {
        // On failure, out may still hold part of the text, so callers must go by the Result alone.
        out.clear();

        if (! detail::isValidProduct (preset.product))
            return fail (codes::damaged, messages::badProduct);

        std::string cleaned;
        auto nameResult = validateName (preset.name, cleaned);
        if (! nameResult.ok())
            return nameResult;
        // The reader requires a stored name to equal its cleaned form. So " Warm" is refused here
        // rather than saved as a file that would later read as damaged.
        if (cleaned != preset.name)
            return fail (codes::badName, messages::nameUntrimmed);

        // The counts are checked before any text is built, so an oversized preset costs no
        // allocation.
        if (preset.params.size() > limits::maxParams || preset.extras.size() > limits::maxExtras)
            return fail (codes::tooLarge, messages::tooManySettings);

        out.reserve (64 + preset.name.size() + preset.params.size() * 32);
        out += "TALVOR-PRESET ";
        out += std::to_string (formatVersion);
        out += "\nproduct ";
        out += preset.product;
        out += "\nname ";
        out += preset.name;
        out += "\nparams ";
        out += std::to_string (preset.params.size());
        out += '\n';

        // A repeated identifier or key would make a file that no reader accepts,
        // so the writer refuses it rather than saving a preset that cannot be loaded.
        std::unordered_set<std::string_view> seen;
        // The seen set holds views into preset.params, which stay valid for this loop. Non-finite
        // values and invalid identifiers are refused because the reader rejects them.
        for (const auto& [identifier, value] : preset.params)
        {
            if (! detail::isValidIdentifier (identifier) || ! std::isfinite (value)
                || ! seen.insert (identifier).second)
                return fail (codes::damaged, messages::paramNotSaved + identifier);

            out += "p ";
            out += identifier;
            out += ' ';
            // A parameter "gain" set to 0.5f is written as "p gain 3f000000".
            appendHex (out, floatBits (value), 8);
            out += '\n';
        }

        out += "extras ";
        out += std::to_string (preset.extras.size());
        out += '\n';

        // Identifiers and extra keys are checked separately, so an extra key may share its
        // spelling with a parameter identifier.
        seen.clear();
        for (const auto& [key, value] : preset.extras)
        {
            if (! detail::isValidExtraKey (key) || value.size() > limits::maxExtraValueBytes
                || ! seen.insert (key).second)
                return fail (codes::tooLarge, messages::extraNotSaved + key);

            out += "x ";
            out += key;
            out += ' ';
            // The escaped value never contains a newline, so each extra stays on one line.
            out += detail::escapeText (value);
            out += '\n';
        }

        // The limit covers the body only. The end line adds 21 more bytes: "end ", 16 digits and a
        // newline.
        if (out.size() > limits::maxBodyBytes)
            return fail (codes::tooLarge, messages::presetTooLarge);

        // The checksum covers everything up to and including the last newline of the extras block,
        // which is exactly the span that the reader hashes at bodyEnd.
        const auto sum = detail::checksum (out);
        out += "end ";
        appendHex (out, sum, 16);
        out += '\n';
        return {};
    }

    Result deserializeUnguarded (std::string_view text, const std::string& product, Preset& preset)
    {
        // The store refuses such files before reading them; callers that hand over
        // text of their own get the same answer.
        if (text.size() > limits::maxFileBytes)
            return fail (codes::tooLarge, messages::fileTooLarge);

        // A file with CRLF line endings is refused here as damaged, rather than read with a stray
        // CR at the end of each line.
        if (text.find ('\0') != std::string_view::npos || text.find ('\r') != std::string_view::npos)
            return damagedResult();

        // Parsing fills a local Preset, and the caller's preset changes only after every check has
        // passed.
        Preset parsed;
        std::size_t pos = 0;
        auto header = detail::parseHeaderLines (text, pos, parsed.product, parsed.name);
        if (! header.ok())
            return header;

        // The product is compared only after the header is fully checked, so a damaged or newer
        // file never reports "other product".
        if (parsed.product != product)
            return fail (codes::otherProduct, messages::otherProduct);

        std::string_view line;
        std::size_t count = 0;

        // The count is checked against the limit before reserve, so a large stated count cannot
        // reserve memory.
        if (! detail::nextLine (text, pos, line) || ! parseCountLine (line, "params ", count)
            || count > limits::maxParams)
            return damagedResult();

        parsed.params.reserve (count);
        // The views point into text, which outlives the loop.
        std::unordered_set<std::string_view> seen;
        seen.reserve (count);

        for (std::size_t i = 0; i < count; ++i)
        {
            if (! detail::nextLine (text, pos, line) || ! startsWith (line, "p "))
                return damagedResult();

            const auto rest = line.substr (2);
            // Identifiers cannot contain a space, so the first space splits the line cleanly. A
            // second space lands in the digits and fails the 8-digit check.
            const auto space = rest.find (' ');
            if (space == std::string_view::npos)
                return damagedResult();

            const auto identifier = rest.substr (0, space);
            const auto digits = rest.substr (space + 1);
            std::uint64_t bits = 0;

            if (! detail::isValidIdentifier (identifier) || digits.size() != 8 || ! parseLowerHex (digits, bits))
                return damagedResult();

            const float value = floatFromBits (static_cast<std::uint32_t> (bits));
            // Bit patterns for infinities and NaNs are refused, in the same way as on writing.
            if (! std::isfinite (value) || ! seen.insert (identifier).second)
                return damagedResult();

            parsed.params.emplace_back (std::string (identifier), value);
        }

        if (! detail::nextLine (text, pos, line) || ! parseCountLine (line, "extras ", count)
            || count > limits::maxExtras)
            return damagedResult();

        seen.clear();
        for (std::size_t i = 0; i < count; ++i)
        {
            if (! detail::nextLine (text, pos, line) || ! startsWith (line, "x "))
                return damagedResult();

            const auto rest = line.substr (2);
            const auto space = rest.find (' ');
            if (space == std::string_view::npos)
                return damagedResult();

            // Everything after the first space is the value, so escaped values may contain spaces.
            const auto key = rest.substr (0, space);
            std::string value;
            if (! detail::isValidExtraKey (key) || ! detail::unescapeText (rest.substr (space + 1), value)
                || ! seen.insert (key).second)
                return damagedResult();

            parsed.extras.emplace_back (std::string (key), std::move (value));
        }

        // bodyEnd is the start of the end line, so the hashed span matches what serialize hashed.
        const auto bodyEnd = pos;
        std::uint64_t stored = 0;
        // The end line is 20 bytes: "end " and 16 digits.
        if (! detail::nextLine (text, pos, line) || line.size() != 20 || ! startsWith (line, "end ")
            || ! parseLowerHex (line.substr (4), stored))
            return damagedResult();

        // Nothing may follow the end line. A missing final newline already fails in nextLine.
        if (pos != text.size())
            return damagedResult();

        if (detail::checksum (text.substr (0, bodyEnd)) != stored)
            return damagedResult();

        preset = std::move (parsed);
        return {};
    }
} // namespace

// Parameters must match in order as well as in value, and extras are compared pairwise in order.
bool Preset::operator== (const Preset& other) const
{
    if (product != other.product || name != other.name || extras != other.extras
        || params.size() != other.params.size())
        return false;

    // Bit patterns, not float equality: -0 and +0 are different presets here.
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].first != other.params[i].first
            || floatBits (params[i].second) != floatBits (other.params[i].second))
            return false;

    return true;
}

Result nameTakenResult (const std::string& existingName)
{
    return fail (codes::nameTaken, "A preset called \"" + existingName + "\" already exists.");
}

Result validateName (const std::string& name, std::string& cleaned)
{
    cleaned.clear();

    std::size_t pos = 0;
    char32_t cp = 0;
    // The first pass checks the whole untrimmed name as UTF-8, including the spaces that will be
    // trimmed.
    while (pos < name.size())
        if (! detail::decodeUtf8 (name, pos, cp))
            return fail (codes::badName, messages::nameNotText);

    // Only ASCII spaces are trimmed. A tab is a control and is refused below. For example, "  Warm
    // " cleans to "Warm".
    auto first = name.find_first_not_of (' ');
    if (first == std::string::npos)
        return fail (codes::badName, messages::nameEmpty);
    auto last = name.find_last_not_of (' ');
    // last is at least first, because a character other than a space exists.
    const std::string_view trimmed (name.data() + first, last - first + 1);

    std::size_t codePoints = 0;
    bool onlyDots = true;
    pos = 0;
    while (pos < trimmed.size())
    {
        if (! detail::decodeUtf8 (trimmed, pos, cp))
            return fail (codes::badName, messages::nameNotText);
        if (isNameControl (cp))
            return fail (codes::badName, messages::nameControl);
        ++codePoints;
        onlyDots = onlyDots && cp == U'.';
    }

    // Length is counted in code points, not bytes.
    if (codePoints > limits::maxNameCodePoints)
        return fail (codes::badName, messages::nameTooLong);
    // A name such as " . " trims to "." and is refused here.
    if (onlyDots)
        return fail (codes::badName, messages::nameOnlyDots);

    cleaned.assign (trimmed);
    return {};
}

Result serialize (const Preset& preset, std::string& out)
{
    try
    {
        return serializeUnguarded (preset, out);
    }
    catch (const std::bad_alloc&)
    {
        // Allocation failure while building the text is reported as a preset too large to save.
        return fail (codes::tooLarge, messages::presetTooLarge);
    }
}

Result deserialize (std::string_view text, const std::string& product, Preset& preset)
{
    // The preset is reset first. deserializeUnguarded assigns only on success, so on any failure
    // the caller holds an empty Preset.
    preset = Preset();
    try
    {
        return deserializeUnguarded (text, product, preset);
    }
    catch (const std::bad_alloc&)
    {
        preset = Preset();
        return fail (codes::unreadable, messages::readFailed);
    }
}

namespace detail
{

    Result parseHeaderLines (std::string_view text, std::size_t& pos, std::string& product, std::string& name)
    {
        std::string_view line;

        // "TALVOR-PRESET " is 14 bytes, so a length of 15 to 20 allows 1 to 6 version digits, and
        // the version cannot overflow.
        if (! nextLine (text, pos, line) || line.size() < 15 || line.size() > 20 || ! startsWith (line, "TALVOR-PRESET "))
            return fail (codes::damaged, messages::notAPreset);

        std::uint32_t version = 0;
        for (char c : line.substr (14))
        {
            if (c < '0' || c > '9')
                return fail (codes::damaged, messages::notAPreset);
            version = version * 10 + static_cast<std::uint32_t> (c - '0');
        }
        // Version 0 counts as not a preset. A version above formatVersion gets its own code, so
        // that a newer file can be told apart from a damaged one.
        if (version < 1)
            return fail (codes::damaged, messages::notAPreset);
        if (version > static_cast<std::uint32_t> (formatVersion))
            return fail (codes::newerVersion, messages::newerVersion);

        if (! nextLine (text, pos, line) || ! startsWith (line, "product ") || ! isValidProduct (line.substr (8)))
            return damagedResult();
        const auto productText = line.substr (8);

        // A length above 5 ensures that the name part is not empty.
        if (! nextLine (text, pos, line) || line.size() <= 5 || ! startsWith (line, "name "))
            return damagedResult();

        const std::string stored (line.substr (5));
        std::string cleaned;
        if (! validateName (stored, cleaned).ok() || cleaned != stored)
            return damagedResult();

        // Both outputs are assigned only after every header check has passed.
        product.assign (productText);
        name = std::move (cleaned);
        return {};
    }

    bool nextLine (std::string_view text, std::size_t& pos, std::string_view& line)
    {
        // Each line must end in '\n'. Trailing text without one is never returned, and pos is left
        // unchanged.
        if (pos >= text.size())
            return false;

        const auto lf = text.find ('\n', pos);
        if (lf == std::string_view::npos)
            return false;

        line = text.substr (pos, lf - pos);
        pos = lf + 1;
        return true;
    }

    bool isValidProduct (std::string_view code)
    {
        // 1 to 16 ASCII letters, digits, '_' or '-'.
        if (code.empty() || code.size() > 16)
            return false;

        for (unsigned char c : code)
            if (! isAsciiAlnum (c) && c != '_' && c != '-')
                return false;

        return true;
    }

    bool isValidIdentifier (std::string_view identifier)
    {
        if (identifier.empty() || identifier.size() > limits::maxIdentifierBytes)
            return false;

        // Printable ASCII from '!' to '~', so a space is never part of an identifier.
        for (unsigned char c : identifier)
            if (c < 0x21 || c > 0x7e)
                return false;

        return true;
    }

    bool isValidExtraKey (std::string_view key)
    {
        // Letters, digits, '-', '.' and '_', up to limits::maxExtraKeyBytes.
        if (key.empty() || key.size() > limits::maxExtraKeyBytes)
            return false;

        for (unsigned char c : key)
            if (! isAsciiAlnum (c) && c != '-' && c != '.' && c != '_')
                return false;

        return true;
    }

    std::string escapeText (std::string_view value)
    {
        // For example, "a<TAB>b" becomes "a\x09b". Bytes from 0x80 up pass unchanged, so UTF-8
        // survives. The hex digits are lowercase, which is the only form that unescapeText
        // accepts.
        std::string out;
        out.reserve (value.size() + value.size() / 8);

        for (unsigned char c : value)
        {
            if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\\')
                out += "\\\\";
            else if (c < 0x20 || c == 0x7f)
            {
                out += "\\x";
                appendHex (out, c, 2);
            }
            else
                out.push_back (static_cast<char> (c));
        }

        return out;
    }

    bool unescapeText (std::string_view text, std::string& out)
    {
        // This reverses escapeText. It accepts only \\, \n, \r and \x followed by two lowercase
        // hex digits. A lone trailing backslash or any other escape fails, as does "\X41".
        out.clear();
        out.reserve (std::min (text.size(), limits::maxExtraValueBytes));

        for (std::size_t i = 0; i < text.size(); ++i)
        {
            char c = text[i];

            if (c == '\\')
            {
                if (++i >= text.size())
                    return false;

                switch (text[i])
                {
                    case '\\':
                        c = '\\';
                        break;
                    case 'n':
                        c = '\n';
                        break;
                    case 'r':
                        c = '\r';
                        break;
                    case 'x':
                    {
                        // i is at 'x', and the two hex digits at i+1 and i+2 must both be inside
                        // the text.
                        if (text.size() - i < 3)
                            return false;
                        const int high = lowerHexValue (text[i + 1]);
                        const int low = lowerHexValue (text[i + 2]);
                        if (high < 0 || low < 0)
                            return false;
                        c = static_cast<char> ((high << 4) | low);
                        i += 2;
                        break;
                    }
                    default:
                        return false;
                }
            }

            // The limit is checked for each output byte, so an oversized value fails instead of
            // being cut short.
            if (out.size() >= limits::maxExtraValueBytes)
                return false;
            out.push_back (c);
        }

        return true;
    }

    std::uint64_t checksum (std::string_view bytes) noexcept
    {
        // For each byte, the hash is XORed with the byte and then multiplied, with 64-bit
        // wraparound. An empty input returns the offset basis.
        std::uint64_t hash = checksumOffsetBasis;
        for (unsigned char c : bytes)
        {
            hash ^= c;
            hash *= checksumPrime;
        }
        return hash;
    }

    bool decodeUtf8 (std::string_view text, std::size_t& pos, char32_t& codePoint) noexcept
    {
        // On any failure pos is left unchanged, so callers decide how far to skip.
        if (pos >= text.size())
            return false;

        const auto lead = static_cast<unsigned char> (text[pos]);
        std::size_t length = 0;
        char32_t cp = 0;
        char32_t minimum = 0;

        if (lead < 0x80)
        {
            codePoint = lead;
            ++pos;
            return true;
        }
        // For example, the bytes C3 A9 give a length of 2 and cp 0x03, then (0x03 << 6) | 0x29,
        // which is 0xE9.
        if (lead >= 0xc2 && lead <= 0xdf)
        {
            length = 2;
            cp = lead & 0x1f;
            minimum = 0x80;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            cp = lead & 0x0f;
            minimum = 0x800;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            cp = lead & 0x07;
            minimum = 0x10000;
        }
        else
            return false; // continuation byte, overlong lead 0xc0/0xc1, or 0xf5 and above

        // A sequence cut short by the end of the text fails rather than reading past it.
        if (text.size() - pos < length)
            return false;

        for (std::size_t i = 1; i < length; ++i)
        {
            const auto next = static_cast<unsigned char> (text[pos + i]);
            if ((next & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3f);
        }

        // This refuses overlong forms, values above 0x10FFFF (possible after an F4 lead byte) and
        // surrogates.
        if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;

        codePoint = cp;
        pos += length;
        return true;
    }

    std::string asciiLower (std::string_view text)
    {
        // Only 'A' to 'Z' change. All other bytes, including bytes of UTF-8 characters, are copied
        // as they are.
        std::string out (text);
        for (auto& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char> (c - 'A' + 'a');
        return out;
    }

} // namespace detail

} // namespace talvor::presets
