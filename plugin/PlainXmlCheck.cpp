/*
 * Walks one cursor `p` forward through the text toward `end` and answers only yes or no. Every
 * read first checks `end`, so the text needs no terminator. wellFormed accepts whitespace and
 * comments, an optional declaration, exactly one root element and then whitespace and comments
 * again, and it requires the cursor to stop exactly on `end`. element calls itself for each child
 * and carries a depth, so deep nesting fails rather than growing the stack. entity and
 * attributeValue check the escapes in text and in quoted values, and any unexpected byte ends the
 * walk with false.
 */
#include "plugin/PlainXmlCheck.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

namespace sorvane::plugin
{
namespace
{
    class PlainXmlCheck
    {
    public:
        PlainXmlCheck (const char* text, size_t length) : p (text), end (text + length) {}

        bool wellFormed()
        {
            skipMisc();
            // Only the declaration's end is checked; its contents pass unread.
            if (startsWith ("<?xml"))
            {
                if (! skipPast ("?>"))
                    return false;
                skipMisc();
            }
            if (! element (0))
                return false;
            skipMisc();
            // Anything after the root other than whitespace and comments fails the check.
            return p == end;
        }

    private:
        // The cast to unsigned char keeps std::isalpha defined for bytes above 127. A name may not
        // begin with a digit, '-' or '.'.
        static bool isNameStart (char c) { return std::isalpha ((unsigned char) c) || c == '_' || c == ':'; }
        static bool isNameChar (char c) { return isNameStart (c) || std::isdigit ((unsigned char) c) || c == '-' || c == '.'; }
        static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

        bool startsWith (const char* s) const
        {
            const size_t n = std::strlen (s);
            // The length test comes first, so memcmp never reads past `end`.
            return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
        }

        bool skipPast (const char* s)
        {
            const size_t n = std::strlen (s);
            // When nothing matches, `p` is left a few bytes short of `end` and false is returned;
            // every caller then gives up.
            for (; (size_t) (end - p) >= n; ++p)
                if (std::memcmp (p, s, n) == 0)
                {
                    p += n;
                    return true;
                }
            return false;
        }

        void skipSpace()
        {
            while (p < end && isSpace (*p))
                ++p;
        }

        /** Whitespace and comments; false on an unterminated comment. */
        bool skipMisc()
        {
            for (;;)
            {
                skipSpace();
                if (! startsWith ("<!--"))
                    return true;
                // Stepping past the opener first stops "<!-->" from counting as a closed comment,
                // since its "-->" overlaps the "<!--".
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
        }

        bool name (const char*& start, size_t& length)
        {
            start = p;
            // `start` is set before the test so the caller always has it; `length` is written only
            // on success.
            if (p >= end || ! isNameStart (*p))
                return false;
            while (p < end && isNameChar (*p))
                ++p;
            length = (size_t) (p - start);
            return true;
        }

        bool entity()
        {
            for (const char* e : { "&lt;", "&gt;", "&amp;", "&quot;", "&apos;" })
                if (startsWith (e))
                {
                    p += std::strlen (e);
                    return true;
                }
            if (! startsWith ("&#"))
                return false;
            p += 2;
            const bool hex = p < end && (*p == 'x' || *p == 'X');
            p += hex ? 1 : 0;
            const char* digits = p;
            while (p < end && (hex ? std::isxdigit ((unsigned char) *p) : std::isdigit ((unsigned char) *p)))
                ++p;
            // A numeric reference needs 1 to 8 digits and then ';'. "&#x41;" passes, while "&#;",
            // "&#x;" and a nine-digit reference fail; the value itself is not checked.
            if (p == digits || p - digits > 8 || p >= end || *p != ';')
                return false;
            ++p;
            return true;
        }

        bool attributeValue()
        {
            // Either quote character may open a value, and the other one may then appear inside
            // it.
            if (p >= end || (*p != '"' && *p != '\''))
                return false;
            const char quote = *p++;
            while (p < end && *p != quote)
            {
                // A raw '<' inside a value fails, and each '&' must begin a valid entity.
                if (*p == '<')
                    return false;
                if (*p == '&')
                {
                    if (! entity())
                        return false;
                }
                else
                    ++p;
            }
            if (p >= end)
                return false;
            ++p;
            return true;
        }

        bool element (int depth)
        {
            // The root comes in at depth 0, so an element at depth 33 is refused.
            if (depth > 32 || p >= end || *p != '<')
                return false;
            ++p;
            const char* tag;
            size_t tagLength;
            if (! name (tag, tagLength))
                return false;

            for (;;)
            {
                // `before` makes sure whitespace separates the attributes: in `<a b="1"c="2">`
                // nothing is skipped before `c`, so the check fails.
                const char* before = p;
                skipSpace();
                if (startsWith ("/>"))
                {
                    p += 2;
                    return true;
                }
                if (p < end && *p == '>')
                {
                    ++p;
                    break;
                }
                const char* attribute;
                size_t attributeLength;
                if (p == before || ! name (attribute, attributeLength))
                    return false;
                skipSpace();
                if (p >= end || *p != '=')
                    return false;
                ++p;
                skipSpace();
                if (! attributeValue())
                    return false;
            }

            for (;;) // content
            {
                // Reaching the end before the closing tag fails, which also covers an unclosed
                // root.
                if (p >= end)
                    return false;
                if (startsWith ("</"))
                {
                    p += 2;
                    const char* closing;
                    size_t closingLength;
                    // The closing name must match the opening one byte for byte: `<a></b>` and
                    // `<a></ab>` fail.
                    if (! name (closing, closingLength) || closingLength != tagLength || std::memcmp (closing, tag, tagLength) != 0)
                        return false;
                    skipSpace();
                    if (p >= end || *p != '>')
                        return false;
                    ++p;
                    return true;
                }
                if (startsWith ("<!--"))
                {
                    // skipMisc also passes over any whitespace and further comments that follow
                    // this comment.
                    if (! skipMisc())
                        return false;
                    continue;
                }
                if (*p == '<')
                {
                    if (! element (depth + 1))
                        return false;
                    continue;
                }
                if (*p == '&')
                {
                    if (! entity())
                        return false;
                    continue;
                }
                // Any other byte is taken as text, '>' and quotes included.
                ++p;
            }
        }

        const char* p;
        const char* end;
    };
} // namespace

bool isPlainWellFormedXml (const char* text, std::size_t length)
{
    return PlainXmlCheck (text, length).wellFormed();
}

} // namespace sorvane::plugin
