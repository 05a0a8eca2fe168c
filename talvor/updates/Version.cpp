/*
 * Decides whether one version text is newer than another for the update check. isNewerVersion
 * splits both texts at dots and walks the parts in step, and the first unequal pair decides.
 * compareDecimal ranks all-digit pairs without ever converting them, so no number of digits can
 * overflow.
 */
#include "talvor/updates/Version.h"

namespace talvor::updates
{
namespace
{
    juce::StringArray splitAtDots (const juce::String& text)
    {
        // Every '.' splits, so "1..2" has three parts and "" has one.
        juce::StringArray parts;
        int start = 0;

        for (;;)
        {
            const auto dot = text.indexOfChar (start, '.');
            parts.add (text.substring (start, dot < 0 ? text.length() : dot));

            if (dot < 0)
                return parts;

            start = dot + 1;
        }
    }

    bool isAllDigits (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789");
    }

    // Decimal integers of any length, compared without converting them.
    int compareDecimal (juce::String a, juce::String b)
    {
        // Leading zeros go first, so "010" ties with "10". After that, a longer run of digits is
        // larger, so "10" beats "9".
        a = a.trimCharactersAtStart ("0");
        b = b.trimCharactersAtStart ("0");

        if (a.length() != b.length())
            return a.length() < b.length() ? -1 : 1;

        return a.compare (b);
    }
} // namespace

bool isNewerVersion (const juce::String& latest, const juce::String& version)
{
    const auto a = splitAtDots (latest.trim());
    const auto b = splitAtDots (version.trim());

    for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
    {
        // Past the end of the shorter list a part reads empty, so "1.2.0" is newer than "1.2": the
        // empty part is not all digits and compares as text, before "0".
        const auto x = a[i].trim();
        const auto y = b[i].trim();

        const auto order = (isAllDigits (x) && isAllDigits (y)) ? compareDecimal (x, y) : x.compare (y);

        if (order != 0)
            return order > 0;
    }

    return false;
}
} // namespace talvor::updates
