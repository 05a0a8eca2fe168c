#include "talvor/updates/Answer.h"

namespace talvor::updates
{
namespace
{
    // Strings, numbers and booleans in their text form; an object or an array
    // has none (JUCE would name its address) and counts as absent.
    juce::String textOf (const juce::var& value)
    {
        if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
            return value.toString();

        return {};
    }

    // 17 KiB of '[' need more than 2 MiB of the reader's stack. Both of the
    // reader's string quotes are honoured, so no bracket is hidden from this
    // count that the reader sees.
    bool nestingWithin (const juce::String& text, int maxDepth)
    {
        int depth = 0;
        juce::juce_wchar quote = 0;
        bool escaped = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (quote != 0)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '[' || c == '{')
            {
                if (++depth > maxDepth)
                    return false;
            }
            else if (c == ']' || c == '}')
            {
                depth = juce::jmax (0, depth - 1);
            }
        }

        return true;
    }

    Answer refused (Answer::Refusal why)
    {
        Answer answer;
        answer.refusal = why;
        return answer;
    }
} // namespace

Answer readAnswer (const juce::MemoryBlock& body, const juce::String& platform)
{
    if (body.isEmpty())
        return refused (Answer::Refusal::empty);

    const auto* bytes = static_cast<const char*> (body.getData());
    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) body.getSize()))
        return refused (Answer::Refusal::notUtf8);

    const auto text = juce::String::fromUTF8 (bytes, (int) body.getSize());
    if (! nestingWithin (text, maxAnswerNesting))
        return refused (Answer::Refusal::tooDeep);

    // JUCE's var counts an array as an object too; it has no properties.
    const auto parsed = juce::JSON::parse (text);
    if (! parsed.isObject() || parsed.isArray())
        return refused (Answer::Refusal::notAnObject);

    auto latest = textOf (parsed.getProperty ("latest", {}));
    if (latest.isEmpty())
        latest = textOf (parsed.getProperty (juce::Identifier (platform + "Version"), {}));
    if (latest.isEmpty())
        latest = textOf (parsed.getProperty ("version", {}));
    latest = latest.trim();

    if (latest.isEmpty())
        return refused (Answer::Refusal::noVersion);

    if (! isPresentableVersion (latest))
        return refused (Answer::Refusal::unpresentable);

    Answer answer;
    answer.latest = latest;
    answer.page = textOf (parsed.getProperty ("page", {})).trim();

    const auto downloads = parsed.getProperty ("download", {});
    if (downloads.isObject())
        answer.download = textOf (downloads.getProperty (juce::Identifier (platform), {})).trim();

    return answer;
}

bool isPresentableVersion (const juce::String& text)
{
    if (text.length() > 32)
        return false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)                             // control characters
            || c == 0x2028 || c == 0x2029                                    // line and paragraph separators
            || c == 0x200E || c == 0x200F                                    // direction marks
            || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) // direction overrides
            return false;
    }

    return true;
}
} // namespace talvor::updates
