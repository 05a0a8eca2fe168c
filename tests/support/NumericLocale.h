#pragma once

// Switches the process's LC_NUMERIC to a locale that writes decimals with a
// comma (as many hosts run), and puts the previous one back. Not every machine
// has such a locale installed: check isActive() and skip when it is not.

#include <clocale>
#include <string>

namespace sorvane::test
{
class ScopedCommaDecimalLocale
{
public:
    ScopedCommaDecimalLocale()
    {
        if (const char* current = std::setlocale (LC_NUMERIC, nullptr))
            previous = current;

        for (const char* candidate : { "de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8" })
        {
            if (std::setlocale (LC_NUMERIC, candidate) == nullptr)
                continue;

            const auto* conventions = std::localeconv();
            if (conventions != nullptr && conventions->decimal_point != nullptr
                && std::string (conventions->decimal_point) == ",")
            {
                active = candidate;
                return;
            }
        }

        std::setlocale (LC_NUMERIC, previous.c_str());
    }

    ~ScopedCommaDecimalLocale()
    {
        std::setlocale (LC_NUMERIC, previous.c_str());
    }

    bool isActive() const noexcept { return ! active.empty(); }
    const std::string& name() const noexcept { return active; }

    static constexpr const char* skipMessage =
        "no comma-decimal locale installed (locale -a lists none of de_DE, fr_FR, nl_NL); "
        "scripts/setup.sh generates de_DE.UTF-8";

private:
    std::string previous { "C" };
    std::string active;

    ScopedCommaDecimalLocale (const ScopedCommaDecimalLocale&) = delete;
    ScopedCommaDecimalLocale& operator= (const ScopedCommaDecimalLocale&) = delete;
};
} // namespace sorvane::test
