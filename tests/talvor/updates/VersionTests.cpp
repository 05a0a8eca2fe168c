#include "talvor/updates/Version.h"

#include <gtest/gtest.h>

using namespace talvor::updates;

TEST (Versions, NewerIsDecidedPartByPart)
{
    struct Case
    {
        const char* latest;
        const char* running;
        bool newer;
    };

    // clang-format off
    const Case cases[] = {
        { "1.10", "1.9", true },                  // numbers, not text
        { "1.9", "1.10", false },
        { "0.2.12", "0.2.9", true },
        { "2", "1.99", true },                    // the first part decides
        { "1.0.0", "1.0", true },                 // the missing part is empty text, which sorts first
        { "1.0", "1.0.0", false },
        { "1.0.0.1", "1.0.0", true },
        { "1.0", "1.0", false },                  // equal
        { "0.2.12", "0.2.12", false },
        { "", "", false },
        { " 0.3.0 ", "0.2.12", true },            // trimmed as a whole
        { "1. 10", "1.9", true },                 // and part by part
        { "01.2", "1.2", false },                 // leading zeros: the same number
        { "1.00", "1.0", false },                 // zero written twice is still zero
        { "1.010", "1.9", true },
        { "1.2.3", "1.2.10", false },
        { "99999999999999999999.0", "9.0", true }, // any length
        { "1.18446744073709551616", "1.18446744073709551615", true }, // past 64 bits
        { "1..2", "1.0.2", false },               // an empty part is text, and sorts first
        { "2.0-beta", "2.0", true },              // "0" is a prefix of "0-beta"
        { "1.-1", "1.0", false },                 // not all digits: text, '-' before '0'
        { "1.b", "1.a", true },
        { "1.B", "1.a", false },                  // by character code
        { "1.a", "1.10", true },                  // text against digits: 'a' after '1'
        { "", "1.0", false },
    };
    // clang-format on

    for (const auto& c : cases)
        EXPECT_EQ (isNewerVersion (c.latest, c.running), c.newer) << c.latest << " vs " << c.running;
}

TEST (Versions, AListInReleaseOrderIsStrictlyOrdered)
{
    // Every later entry is newer than every earlier one and never the other
    // way round: the comparison is a strict order on released versions.
    const char* released[] = { "0.1", "0.2", "0.2.9", "0.2.12", "0.10", "1", "1.0.0", "1.0.1", "1.2", "1.10", "10.0" };

    for (size_t i = 0; i < std::size (released); ++i)
    {
        EXPECT_FALSE (isNewerVersion (released[i], released[i])) << released[i];

        for (size_t j = i + 1; j < std::size (released); ++j)
        {
            EXPECT_TRUE (isNewerVersion (released[j], released[i])) << released[j] << " after " << released[i];
            EXPECT_FALSE (isNewerVersion (released[i], released[j])) << released[i] << " before " << released[j];
        }
    }
}
