// The preset file format: names, writing, reading, escaping.

#include "talvor/presets/PresetFormat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

namespace
{
using namespace talvor::presets;

// The two-parameter example file. Its checksum was computed outside this code base
// (a few lines of Python with the format's offset basis), so a change of basis,
// prime or byte order shows up here rather than as unreadable presets in the field.
const std::string exampleBody = "TALVOR-PRESET 1\n"
                                "product Srvn\n"
                                "name Lead Vox\n"
                                "params 2\n"
                                "p amount 3f2aaaab\n"
                                "p range 3e800000\n"
                                "extras 0\n";
// The whole example file is the body plus an end line of the form "end " + 16 lowercase hex digits
// + LF, which is 4 + 16 + 1 = 21 bytes; the checksum covers every byte of the body before it.
const std::string exampleFile = exampleBody + "end 0c9fd1aaebbe9b03\n";

// Formats a checksum the way the end line holds it; "%016llx" zero-pads, so a value with a leading
// zero digit still takes 16 characters, and the 17-byte buffer leaves room for the terminating
// NUL.
std::string hex16 (std::uint64_t value)
{
    char digits[17];
    std::snprintf (digits, sizeof (digits), "%016llx", static_cast<unsigned long long> (value));
    return digits;
}

/** Closes a body with a correct "end" line, so a case tests its own rule and not the checksum. */
std::string seal (const std::string& body)
{
    // Because the checksum is recomputed over the edited body, a case built with seal fails only
    // on its own rule. Cases that edit exampleFile directly keep the old checksum and so must come
    // back as damaged.
    return body + "end " + hex16 (detail::checksum (body)) + "\n";
}

// Replaces only the first occurrence; for example, "p range" touches only the second parameter
// line. When the fixture lacks the text it records a failure that names the missing piece, so the
// fault points at the fixture and not at the reader.
std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    EXPECT_NE (at, std::string::npos) << "fixture text lacks '" << from << "'";
    if (at != std::string::npos)
        text.replace (at, from.size(), to);
    return text;
}

// memcpy reinterprets the bits without breaking aliasing rules; the round-trip test uses this to
// draw arbitrary float bit patterns.
float fromBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

// Matches exampleBody field for field and in the same parameter order, with no extras, so the
// writer test can compare its output with exampleFile byte for byte.
Preset examplePreset()
{
    return Preset { "Srvn", "Lead Vox", { { "amount", 2.0f / 3.0f }, { "range", 0.25f } }, {} };
}

// Both messages go with code 8 in the damage table. The message alone tells a broken file apart
// from text that never was a preset.
const std::string damaged = "The preset file is damaged.";
const std::string notAPreset = "This is not a Talvor preset.";

//==============================================================================
TEST (PresetFile, ExampleFileLoadsToItsValues)
{
    Preset preset;
    // The third argument is the product the caller expects; a file for another product is refused
    // with code 9, as the damage table shows.
    const auto result = deserialize (exampleFile, "Srvn", preset);
    // ASSERT rather than EXPECT, so the test stops before indexing params when the read failed.
    ASSERT_EQ (result.code, 0) << result.message;
    EXPECT_TRUE (result.message.empty());
    EXPECT_EQ (preset.product, "Srvn");
    EXPECT_EQ (preset.name, "Lead Vox");
    ASSERT_EQ (preset.params.size(), 2u);
    EXPECT_EQ (preset.params[0].first, "amount");
    // Exact float equality holds because values travel as their bit patterns, not as decimal text.
    EXPECT_EQ (preset.params[0].second, 2.0f / 3.0f);
    EXPECT_EQ (preset.params[1].first, "range");
    EXPECT_EQ (preset.params[1].second, 0.25f);
    EXPECT_TRUE (preset.extras.empty());
}

TEST (PresetFile, WriterProducesTheExampleFileByteForByte)
{
    std::string text;
    ASSERT_TRUE (serialize (examplePreset(), text).ok());
    EXPECT_EQ (text, exampleFile);
}

TEST (PresetFile, RandomPresetsRoundTripBitExactly)
{
    // Fixed seed, printed so that a failing round can be replayed with the same draws.
    const unsigned seed = 20240611u;
    std::printf ("preset round-trip seed %u\n", seed);
    std::mt19937 rng (seed);

    for (int round = 0; round < 200; ++round)
    {
        Preset preset;
        preset.product = "Srvn";
        // A name with multi-byte UTF-8 text, which must pass the name rules on both the write and
        // the read.
        preset.name = "Take " + std::to_string (round) + " \xc3\xa9t\xc3\xa9";

        // Between 0 and 39 parameters, so a preset with no parameters at all is covered too.
        const auto paramCount = rng() % 40;
        for (std::uint32_t i = 0; i < paramCount; ++i)
        {
            // Any finite bit pattern: subnormals, negative zero and values outside 0..1 too.
            float value;
            // Redraws until the value is finite, because the writer refuses NaN and infinities
            // (see the writer cases); every other pattern, subnormals included, must survive.
            do
                value = fromBits (static_cast<std::uint32_t> (rng()));
            while (! std::isfinite (value));
            // Identifiers p0, p1, ... are distinct; a repeated identifier would be refused by both
            // the writer and the reader.
            preset.params.emplace_back ("p" + std::to_string (i), value);
        }

        // Between 0 and 16 extras; 16 is the most the format takes, since 17 is refused on writing
        // and reading.
        const auto extraCount = rng() % 17;
        for (std::uint32_t i = 0; i < extraCount; ++i)
        {
            // Values of 0 to 299 bytes of any value, NUL, CR, LF and backslash included, so every
            // escape path gets exercised.
            std::string value (rng() % 300, '\0');
            for (auto& c : value)
                c = static_cast<char> (rng() & 0xff);
            preset.extras.emplace_back ("k." + std::to_string (i), value);
        }

        std::string text;
        ASSERT_TRUE (serialize (preset, text).ok()) << "round " << round;
        // The reader rejects any CR or NUL byte, so the writer must escape them away; this checks
        // that directly.
        EXPECT_EQ (text.find ('\r'), std::string::npos);
        EXPECT_EQ (text.find ('\0'), std::string::npos);

        Preset loaded;
        const auto result = deserialize (text, "Srvn", loaded);
        ASSERT_TRUE (result.ok()) << "round " << round << ": " << result.message;
        // Preset equality compares product, name, parameters and extras, so one check covers every
        // field.
        EXPECT_TRUE (loaded == preset) << "round " << round;
    }
}

//==============================================================================
struct DamageCase
{
    // Used as the printed label and, with non-alphanumerics turned into underscores, as the test
    // name.
    const char* what;
    // Builds the text only when the case runs, so a failure in replaced is reported inside that
    // case.
    std::function<std::string()> makeText;
    int code;
    std::string message;
};

// Makes gtest print the label instead of the raw bytes of the struct and its std::function.
void PrintTo (const DamageCase& c, std::ostream* os) { *os << c.what; }

class DamagedFile : public ::testing::TestWithParam<DamageCase>
{};

TEST_P (DamagedFile, IsRefusedWithItsMessage)
{
    const auto& c = GetParam();
    // Pre-filled on purpose: a failed read must reset the output, and the check below compares it
    // against a default Preset.
    Preset preset = examplePreset(); // must come back empty
    const auto result = deserialize (c.makeText(), "Srvn", preset);
    EXPECT_EQ (result.code, c.code);
    EXPECT_EQ (result.message, c.message);
    EXPECT_TRUE (preset == Preset()) << "a failed read left data behind";
}

// Swaps the empty extras section of the body for the given one; callers seal the result
// themselves.
std::string withExtras (const std::string& extrasSection)
{
    return replaced (exampleBody, "extras 0\n", extrasSection);
}

// Codes seen here: 7 for size, 8 for damaged or not a preset, 9 for another product, 10 for a
// newer version. The version field takes at most six digits and must be nonzero: "0" and "0000001"
// are not a preset, while "2" and "999999" are newer. CR LF line ends count as damaged in a full
// read, while parseHeaderLines alone reports not a preset.
const DamageCase damageCases[] = {
    // Bytes and line ends
    { "one letter of the name changed", [] { return replaced (exampleFile, "Lead", "Leed"); }, 8, damaged },
    { "one digit of a value changed", [] { return replaced (exampleFile, "3e800000", "3e800001"); }, 8, damaged },
    { "checksum in capitals", [] { auto t = exampleFile; for (auto i = t.rfind ("end ") + 4; i < t.size(); ++i) t[i] = (char) std::toupper ((unsigned char) t[i]); return t; }, 8, damaged },
    { "CR LF line ends", [] { std::string t; for (char c : exampleFile) { if (c == '\n') t += '\r'; t += c; } return t; }, 8, damaged },
    { "CR inside a line", [] { return seal (replaced (exampleBody, "Lead Vox", "Lead\rVox")); }, 8, damaged },
    { "NUL inside the name", [] { return seal (replaced (exampleBody, "Lead Vox", std::string ("Lead\0Vox", 8))); }, 8, damaged },
    { "NUL after the end line", [] { return exampleFile + std::string (1, '\0'); }, 8, damaged },
    { "empty text", [] { return std::string(); }, 8, notAPreset },
    { "no line end at all", [] { return std::string ("TALVOR-PRESET 1"); }, 8, notAPreset },
    { "last line without LF", [] { return exampleFile.substr (0, exampleFile.size() - 1); }, 8, damaged },
    { "a line after the end line", [] { return exampleFile + "extra\n"; }, 8, damaged },
    { "a blank line after the end line", [] { return exampleFile + "\n"; }, 8, damaged },
    { "no end line", [] { return exampleBody; }, 8, damaged },
    { "end line with 15 digits", [] { return exampleBody + "end 0c9fd1aaebbe9b0\n"; }, 8, damaged },
    { "end line with 17 digits", [] { return exampleBody + "end 0c9fd1aaebbe9b030\n"; }, 8, damaged },
    { "end line spelled END", [] { return replaced (exampleFile, "end ", "END "); }, 8, damaged },

    // First line
    { "version 2", [] { return seal (replaced (exampleBody, "PRESET 1", "PRESET 2")); }, 10, "This preset was saved by a newer version of the plugin." },
    { "version 999999", [] { return seal (replaced (exampleBody, "PRESET 1", "PRESET 999999")); }, 10, "This preset was saved by a newer version of the plugin." },
    { "version 0", [] { return seal (replaced (exampleBody, "PRESET 1", "PRESET 0")); }, 8, notAPreset },
    { "version of seven digits", [] { return seal (replaced (exampleBody, "PRESET 1", "PRESET 0000001")); }, 8, notAPreset },
    { "version missing", [] { return seal (replaced (exampleBody, "PRESET 1", "PRESET ")); }, 8, notAPreset },
    { "version with a sign", [] { return seal (replaced (exampleBody, "PRESET 1", "PRESET +1")); }, 8, notAPreset },
    { "two spaces before the version", [] { return seal (replaced (exampleBody, "PRESET 1", "PRESET  1")); }, 8, notAPreset },
    { "magic in lower case", [] { return seal (replaced (exampleBody, "TALVOR-PRESET", "talvor-preset")); }, 8, notAPreset },

    // Product and name
    { "another product", [] { return seal (replaced (exampleBody, "product Srvn", "product Othr")); }, 9, "This preset belongs to a different plugin." },
    { "product with a space", [] { return seal (replaced (exampleBody, "product Srvn", "product Sr vn")); }, 8, damaged },
    { "product of 17 characters", [] { return seal (replaced (exampleBody, "product Srvn", "product ABCDEFGHIJKLMNOPQ")); }, 8, damaged },
    { "product empty", [] { return seal (replaced (exampleBody, "product Srvn", "product ")); }, 8, damaged },
    { "name with two spaces after the keyword", [] { return seal (replaced (exampleBody, "name Lead", "name  Lead")); }, 8, damaged },
    { "name with a trailing space", [] { return seal (replaced (exampleBody, "Lead Vox", "Lead Vox ")); }, 8, damaged },
    { "name empty", [] { return seal (replaced (exampleBody, "name Lead Vox", "name ")); }, 8, damaged },
    { "name keyword alone", [] { return seal (replaced (exampleBody, "name Lead Vox", "name")); }, 8, damaged },
    { "name with a tab", [] { return seal (replaced (exampleBody, "Lead Vox", "Lead\tVox")); }, 8, damaged },
    { "name of only dots", [] { return seal (replaced (exampleBody, "Lead Vox", "..")); }, 8, damaged },
    { "name not UTF-8", [] { return seal (replaced (exampleBody, "Lead Vox", "Lead \xff")); }, 8, damaged },
    { "name of 65 characters", [] { return seal (replaced (exampleBody, "Lead Vox", std::string (65, 'a'))); }, 8, damaged },

    // Parameters
    { "value digits in capitals", [] { return seal (replaced (exampleBody, "3f2aaaab", "3F2AAAAB")); }, 8, damaged },
    { "value is infinity", [] { return seal (replaced (exampleBody, "3e800000", "7f800000")); }, 8, damaged },
    { "value is minus infinity", [] { return seal (replaced (exampleBody, "3e800000", "ff800000")); }, 8, damaged },
    { "value is NaN", [] { return seal (replaced (exampleBody, "3e800000", "7fc00000")); }, 8, damaged },
    { "value of 7 digits", [] { return seal (replaced (exampleBody, "3e800000", "3e80000")); }, 8, damaged },
    { "value of 9 digits", [] { return seal (replaced (exampleBody, "3e800000", "3e8000000")); }, 8, damaged },
    { "same identifier twice", [] { return seal (replaced (exampleBody, "p range", "p amount")); }, 8, damaged },
    { "identifier empty", [] { return seal (replaced (exampleBody, "p range ", "p  ")); }, 8, damaged },
    { "identifier with a byte above 0x7e", [] { return seal (replaced (exampleBody, "p range", "p r\xc3\xa4nge")); }, 8, damaged },
    { "identifier of 129 bytes", [] { return seal (replaced (exampleBody, "p range", "p " + std::string (129, 'r'))); }, 8, damaged },
    { "value missing", [] { return seal (replaced (exampleBody, "p range 3e800000", "p range")); }, 8, damaged },
    { "params line of wrong kind", [] { return seal (replaced (exampleBody, "p range", "q range")); }, 8, damaged },
    { "params count above 4096", [] { return seal (replaced (exampleBody, "params 2", "params 4097")); }, 8, damaged },
    { "params count of seven digits", [] { return seal (replaced (exampleBody, "params 2", "params 0000002")); }, 8, damaged },
    { "params count larger than the lines", [] { return seal (replaced (exampleBody, "params 2", "params 3")); }, 8, damaged },
    { "params count smaller than the lines", [] { return seal (replaced (exampleBody, "params 2", "params 1")); }, 8, damaged },
    { "params count negative", [] { return seal (replaced (exampleBody, "params 2", "params -2")); }, 8, damaged },

    // Extras
    { "extras count above 16", [] { return seal (replaced (exampleBody, "extras 0", "extras 17")); }, 8, damaged },
    { "extras count larger than the lines", [] { return seal (withExtras ("extras 1\n")); }, 8, damaged },
    { "extra key twice", [] { return seal (withExtras ("extras 2\nx k a\nx k b\n")); }, 8, damaged },
    { "extra key with a slash", [] { return seal (withExtras ("extras 1\nx a/b v\n")); }, 8, damaged },
    { "extra key of 65 characters", [] { return seal (withExtras ("extras 1\nx " + std::string (65, 'k') + " v\n")); }, 8, damaged },
    { "extra without a value separator", [] { return seal (withExtras ("extras 1\nx key\n")); }, 8, damaged },
    { "extra with an unknown escape", [] { return seal (withExtras ("extras 1\nx k a\\tb\n")); }, 8, damaged },
    { "extra with an escape in capitals", [] { return seal (withExtras ("extras 1\nx k \\x0A\n")); }, 8, damaged },
    { "extra with a cut-off escape", [] { return seal (withExtras ("extras 1\nx k \\x0\n")); }, 8, damaged },
    { "extra ending in a backslash", [] { return seal (withExtras ("extras 1\nx k abc\\\n")); }, 8, damaged },
    { "extra longer than 524288 bytes", [] { return seal (withExtras ("extras 1\nx k " + std::string (524289, 'v') + "\n")); }, 8, damaged },

    // Size
    { "text over 1 MiB", [] { return seal (withExtras ("extras 1\nx k " + std::string (1048576, 'v') + "\n")); }, 7, "That file is too large to be a preset." },
};

// gtest test names allow only letters, digits and underscores, so each other character becomes
// '_'; for example, "CR LF line ends" becomes "CR_LF_line_ends". Labels must stay distinct after
// this mapping, because gtest refuses duplicate parameter names.
INSTANTIATE_TEST_SUITE_P (PresetFile, DamagedFile, ::testing::ValuesIn (damageCases),
                          [] (const auto& testParam) {
                              std::string name;
                              for (const char* c = testParam.param.what; *c != 0; ++c)
                                  name += std::isalnum ((unsigned char) *c) ? *c : '_';
                              return name;
                          });

// Six-digit zero-padded numbers, an extra with an empty value after its separating space, a raw
// tab inside an extra, and a 128-byte identifier (129 is refused) all read successfully.
TEST (PresetFile, AcceptedVariantsThatAreNotTheWritersSpelling)
{
    // Readers accept what the rules allow even where the writer never produces it.
    const std::string variants[] = {
        seal (replaced (exampleBody, "PRESET 1", "PRESET 000001")),
        seal (replaced (exampleBody, "params 2", "params 000002")),
        seal (withExtras ("extras 1\nx empty \n")),
        seal (withExtras ("extras 1\nx raw a\tb\n")), // an unescaped tab still reads
        seal (replaced (exampleBody, "p range", "p " + std::string (128, 'r'))),
    };

    for (const auto& text : variants)
    {
        Preset preset;
        const auto result = deserialize (text, "Srvn", preset);
        // The first 200 characters identify which variant failed without dumping a whole file.
        EXPECT_TRUE (result.ok()) << result.message << "\n"
                                  << text.substr (0, 200);
    }
}

TEST (PresetFile, ExtraValueRoundTripsThroughItsEscapes)
{
    Preset preset = examplePreset();
    // The value mixes LF, CR, backslash and tab, so each kind of escape appears once, next to an
    // empty value.
    preset.extras = { { "state", "a\nb\rc\\d\te" }, { "empty", "" } };

    std::string text;
    ASSERT_TRUE (serialize (preset, text).ok());
    // LF, CR and backslash take their named two-character forms, while tab takes the hex form
    // \x09.
    EXPECT_NE (text.find ("x state a\\nb\\rc\\\\d\\x09e\n"), std::string::npos) << text;
    // An empty value still keeps the space that separates it from the key.
    EXPECT_NE (text.find ("x empty \n"), std::string::npos) << text;

    Preset loaded;
    ASSERT_TRUE (deserialize (text, "Srvn", loaded).ok());
    EXPECT_TRUE (loaded == preset);
}

//==============================================================================
TEST (PresetHeader, ReadsTheFirstThreeLinesOnly)
{
    std::string product, name;
    std::size_t pos = 0;
    // A listing sees only a prefix: the rest of the file does not matter here.
    const auto prefix = exampleBody.substr (0, exampleBody.find ("params") + 3);
    ASSERT_TRUE (detail::parseHeaderLines (prefix, pos, product, name).ok());
    EXPECT_EQ (product, "Srvn");
    EXPECT_EQ (name, "Lead Vox");
    // On success, pos is left at the start of the fourth line, where a full reader would carry on.
    EXPECT_EQ (pos, exampleBody.find ("params"));
}

TEST (PresetHeader, WindowsLineEndsAreNotAPreset)
{
    std::string crlf;
    for (char c : exampleFile)
    {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }

    std::string product, name;
    std::size_t pos = 0;
    const auto result = detail::parseHeaderLines (crlf, pos, product, name);
    EXPECT_EQ (result.code, 8);
    EXPECT_EQ (result.message, notAPreset);
}

TEST (PresetHeader, HeaderCutShortFails)
{
    // Every strict prefix of the header, from empty to one byte short of the name line's LF, must
    // fail: the last line is then always missing its LF or absent.
    for (std::size_t length = 0; length < exampleBody.find ("params"); ++length)
    {
        std::string product, name;
        std::size_t pos = 0;
        EXPECT_FALSE (detail::parseHeaderLines (exampleBody.substr (0, length), pos, product, name).ok()) << length;
    }
}

TEST (PresetLines, NextLineKeepsCrAndNeedsLf)
{
    // The text holds a CR-LF line, a plain line, an empty line and a last line without LF.
    const std::string text = "one\r\ntwo\n\nthree";
    std::size_t pos = 0;
    std::string_view line;

    ASSERT_TRUE (detail::nextLine (text, pos, line));
    // nextLine splits only on LF and returns the CR as part of the line; rejecting CR is left to
    // the callers.
    EXPECT_EQ (line, "one\r");
    ASSERT_TRUE (detail::nextLine (text, pos, line));
    EXPECT_EQ (line, "two");
    ASSERT_TRUE (detail::nextLine (text, pos, line));
    EXPECT_EQ (line, "");
    // Text after the last LF does not count as a line.
    EXPECT_FALSE (detail::nextLine (text, pos, line)); // "three" has no LF
    pos = text.size();
    // A position at or past the end returns false instead of reading out of range.
    EXPECT_FALSE (detail::nextLine (text, pos, line));
    pos = text.size() + 5;
    EXPECT_FALSE (detail::nextLine (text, pos, line));
}

TEST (PresetProduct, CodeRules)
{
    // These cases show 1 to 16 characters, with letters, digits, underscore and hyphen accepted,
    // and space, dot and non-ASCII bytes refused.
    EXPECT_TRUE (detail::isValidProduct ("Srvn"));
    EXPECT_TRUE (detail::isValidProduct ("a"));
    EXPECT_TRUE (detail::isValidProduct ("A_b-9"));
    EXPECT_TRUE (detail::isValidProduct (std::string (16, 'x')));
    EXPECT_FALSE (detail::isValidProduct (""));
    EXPECT_FALSE (detail::isValidProduct (std::string (17, 'x')));
    EXPECT_FALSE (detail::isValidProduct ("Sr vn"));
    EXPECT_FALSE (detail::isValidProduct ("Srvn."));
    EXPECT_FALSE (detail::isValidProduct ("Sr\xc3\xa9"));
}

//==============================================================================
struct NameCase
{
    const char* what;
    std::string name;
    int code;
    std::string message;
    // The expected cleaned name; it is empty whenever validation fails.
    std::string cleaned;
};

const std::string notText = "That name is not valid text.";
const std::string needsName = "A preset needs a name.";
const std::string control = "Preset names cannot contain control characters.";
const std::string tooLong = "Preset names can be up to 64 characters.";
const std::string onlyDots = "Please use letters or numbers in the name.";

std::string repeat (const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Only spaces are trimmed, not tabs. Length is counted in code points, not bytes: 64 four-byte
// emoji (256 bytes) pass, while 65 two-byte letters do not. A control character is reported before
// an over-long length, and invalid UTF-8 is reported even when surrounded by spaces. Per the
// labels, direction marks, isolates, separators and the byte order mark all count as control
// characters.
const NameCase nameCases[] = {
    { "plain", "Lead Vox", 0, "", "Lead Vox" },
    { "spaces around are trimmed", "  Lead Vox  ", 0, "", "Lead Vox" },
    { "tabs are not trimmed", "\tVox", 1, control, "" },
    { "empty", "", 1, needsName, "" },
    { "only spaces", "    ", 1, needsName, "" },
    { "one dot", ".", 1, onlyDots, "" },
    { "two dots", "..", 1, onlyDots, "" },
    { "dots inside spaces", "  ...  ", 1, onlyDots, "" },
    { "dots with a letter", "..a", 0, "", "..a" },
    { "tab inside", "Lead\tVox", 1, control, "" },
    { "line feed", "Lead\nVox", 1, control, "" },
    { "DEL", "Lead\x7fVox", 1, control, "" },
    { "C1 control U+0085", "Lead\xc2\x85Vox", 1, control, "" },
    { "right-to-left override U+202E", "Lead\xe2\x80\xaeVox", 1, control, "" },
    { "Arabic letter mark U+061C", "\xd8\x9cVox", 1, control, "" },
    { "left-to-right mark U+200E", "Vox\xe2\x80\x8e", 1, control, "" },
    { "line separator U+2028", "Vox\xe2\x80\xa8", 1, control, "" },
    { "isolate U+2066", "Vox\xe2\x81\xa6", 1, control, "" },
    { "byte order mark U+FEFF", "\xef\xbb\xbfVox", 1, control, "" },
    { "U+2029 paragraph separator", "a\xe2\x80\xa9", 1, control, "" },
    { "U+2030 per mille is fine", "a\xe2\x80\xb0", 0, "", "a\xe2\x80\xb0" },
    { "64 accented letters", repeat ("\xc3\xa9", 64), 0, "", repeat ("\xc3\xa9", 64) },
    { "65 accented letters", repeat ("\xc3\xa9", 65), 1, tooLong, "" },
    { "64 emoji", repeat ("\xf0\x9f\x8e\xa4", 64), 0, "", repeat ("\xf0\x9f\x8e\xa4", 64) },
    { "65 letters with a tab: control wins", repeat ("a", 64) + "\t", 1, control, "" },
    { "bad lead byte", "Vox\xff", 1, notText, "" },
    { "lone continuation byte", "\x80Vox", 1, notText, "" },
    { "missing continuation byte", "Vox\xc3", 1, notText, "" },
    { "wrong continuation byte", "\xc3(", 1, notText, "" },
    { "overlong slash", "\xc0\xaf", 1, notText, "" },
    { "overlong three-byte form", "\xe0\x80\xaf", 1, notText, "" },
    { "surrogate", "\xed\xa0\x80", 1, notText, "" },
    { "above U+10FFFF", "\xf4\x90\x80\x80", 1, notText, "" },
    { "invalid text inside spaces", "  \xff  ", 1, notText, "" },
    { "largest code point", "\xf4\x8f\xbf\xbf", 0, "", "\xf4\x8f\xbf\xbf" },
};

void PrintTo (const NameCase& c, std::ostream* os) { *os << c.what; }

class NameRules : public ::testing::TestWithParam<NameCase>
{};

TEST_P (NameRules, GiveTheirResult)
{
    const auto& c = GetParam();
    // Starts as "stale" so the test sees validateName overwrite the output, clearing it on
    // failure.
    std::string cleaned = "stale";
    const auto result = validateName (c.name, cleaned);
    EXPECT_EQ (result.code, c.code);
    EXPECT_EQ (result.message, c.message);
    EXPECT_EQ (cleaned, c.cleaned);
}

INSTANTIATE_TEST_SUITE_P (PresetName, NameRules, ::testing::ValuesIn (nameCases),
                          [] (const auto& testParam) {
                              std::string name;
                              for (const char* c = testParam.param.what; *c != 0; ++c)
                                  name += std::isalnum ((unsigned char) *c) ? *c : '_';
                              return name;
                          });

//==============================================================================
struct WriteCase
{
    const char* what;
    // Breaks one rule of a valid example preset before it is written.
    std::function<void (Preset&)> change;
    int code;
    std::string message;
};

TEST (PresetWriter, RefusesWhatCouldNotBeReadBack)
{
    // Checks run product first, then name, then counts and entries. Parameter faults give code 8
    // and extra faults give code 7. Escapes count toward the total size: two values of 524288 line
    // feeds are each at the 512 KiB cap, yet escaped they take 2 × 1048576 bytes and are refused.
    const WriteCase cases[] = {
        { "bad product", [] (Preset& p) { p.product = "Sr vn"; }, 8, "Bad product code." },
        { "empty product", [] (Preset& p) { p.product = ""; }, 8, "Bad product code." },
        { "bad product checked before the name", [] (Preset& p) { p.product = ""; p.name = ""; }, 8, "Bad product code." },
        { "empty name", [] (Preset& p) { p.name = ""; }, 1, needsName },
        { "untrimmed name", [] (Preset& p) { p.name = " Lead Vox"; }, 1, "The name must be trimmed before saving." },
        { "4097 params", [] (Preset& p) { p.params.assign (4097, { "x", 0.5f }); }, 7, "Too many settings to save." },
        { "17 extras", [] (Preset& p) { p.extras.assign (17, { "x", "" }); }, 7, "Too many settings to save." },
        { "identifier with a space", [] (Preset& p) { p.params.push_back ({ "a b", 0.5f }); }, 8, "A parameter could not be saved: a b" },
        { "empty identifier", [] (Preset& p) { p.params.push_back ({ "", 0.5f }); }, 8, "A parameter could not be saved: " },
        { "NaN value", [] (Preset& p) { p.params[1].second = std::nanf (""); }, 8, "A parameter could not be saved: range" },
        { "infinite value", [] (Preset& p) { p.params[0].second = INFINITY; }, 8, "A parameter could not be saved: amount" },
        { "identifier twice", [] (Preset& p) { p.params.push_back ({ "range", 0.5f }); }, 8, "A parameter could not be saved: range" },
        { "bad extra key", [] (Preset& p) { p.extras.push_back ({ "bad key", "" }); }, 7, "An extra could not be saved: bad key" },
        { "extra key twice", [] (Preset& p) { p.extras = { { "k", "" }, { "k", "" } }; }, 7, "An extra could not be saved: k" },
        { "extra value over 512 KiB", [] (Preset& p) { p.extras.push_back ({ "big", std::string (524289, 'v') }); }, 7, "An extra could not be saved: big" },
        { "whole text over the limit", [] (Preset& p) { for (int i = 0; i < 3; ++i) p.extras.push_back ({ "e" + std::to_string (i), std::string (524288, 'v') }); }, 7, "The preset is too large to save." },
        { "escapes push it over the limit", [] (Preset& p) { for (int i = 0; i < 2; ++i) p.extras.push_back ({ "e" + std::to_string (i), std::string (524288, '\n') }); }, 7, "The preset is too large to save." },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a fresh valid preset, so only the rules it breaks can fail it.
        Preset preset = examplePreset();
        c.change (preset);
        std::string text;
        const auto result = serialize (preset, text);
        EXPECT_EQ (result.code, c.code) << c.what;
        EXPECT_EQ (result.message, c.message) << c.what;
    }
}

TEST (PresetWriter, SizeLimitIsExactAndTheLargestFileReadsBack)
{
    Preset preset = examplePreset();
    // Extra "a" sits exactly at the 524288-byte value cap; "b" starts empty so its size can be
    // tuned.
    preset.extras = { { "a", std::string (524288, 'v') }, { "b", "" } };

    std::string text;
    ASSERT_TRUE (serialize (preset, text).ok());
    // Subtracting the 21-byte end line leaves the size of the body alone.
    const auto bodyWithEmptyB = text.size() - 21; // the end line is 21 bytes
    ASSERT_LT (bodyWithEmptyB, 1048544u);

    // 'w' needs no escape, so each byte added to "b" adds exactly one byte to the body, bringing
    // it to exactly 1048544.
    preset.extras[1].second.assign (1048544 - bodyWithEmptyB, 'w');
    ASSERT_TRUE (serialize (preset, text).ok());
    // 1048544 + 21 = 1048565 bytes is the largest file the writer accepts, and it must still read
    // back unchanged.
    EXPECT_EQ (text.size(), 1048544u + 21u);

    Preset loaded;
    EXPECT_TRUE (deserialize (text, "Srvn", loaded).ok());
    EXPECT_TRUE (loaded == preset);

    // One more byte puts the body at 1048545, which the writer refuses with code 7.
    preset.extras[1].second += 'w';
    const auto result = serialize (preset, text);
    EXPECT_EQ (result.code, 7);
    EXPECT_EQ (result.message, "The preset is too large to save.");
}

//==============================================================================
std::string expectedEscape (unsigned char byte)
{
    // Written out independently of the implementation's own table.
    if (byte == 0x0a)
        return "\\n";
    // LF and CR are tested before the general control range, so they get their short forms and not
    // \x0a or \x0d.
    if (byte == 0x0d)
        return "\\r";
    if (byte == 0x5c)
        return "\\\\";
    // Other bytes below 0x20, and 0x7f, get a backslash, x and two lowercase hex digits.
    if (byte < 0x20 || byte == 0x7f)
    {
        // Room for the backslash, the x, two hex digits and the NUL.
        char buffer[5];
        std::snprintf (buffer, sizeof (buffer), "\\x%02x", byte);
        return buffer;
    }
    // Every other byte, including all bytes from 0x80 up, is written unchanged.
    return std::string (1, static_cast<char> (byte));
}

TEST (PresetEscaping, EveryByteValueHasItsFormAndComesBack)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
    {
        const std::string single (1, static_cast<char> (b));
        const auto escaped = detail::escapeText (single);
        EXPECT_EQ (escaped, expectedEscape (static_cast<unsigned char> (b))) << "byte " << b;
        // No escaped form contains LF, CR or NUL, so an escaped value always stays on one line of
        // the file.
        EXPECT_EQ (escaped.find ('\n'), std::string::npos);
        EXPECT_EQ (escaped.find ('\r'), std::string::npos);
        EXPECT_EQ (escaped.find ('\0'), std::string::npos);

        std::string back;
        ASSERT_TRUE (detail::unescapeText (escaped, back)) << "byte " << b;
        EXPECT_EQ (back, single) << "byte " << b;
        all += single;
    }

    // All byte pairs, so an escape followed by any byte is covered as well.
    std::string pairs;
    // 65536 pairs make 131072 bytes, well under the 512 KiB cap on unescaped output.
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
        {
            pairs += static_cast<char> (a);
            pairs += static_cast<char> (b);
        }

    for (const auto* text : { &all, &pairs })
    {
        std::string back;
        ASSERT_TRUE (detail::unescapeText (detail::escapeText (*text), back));
        EXPECT_EQ (back, *text);
    }
}

TEST (PresetEscaping, MalformedEscapesAreRefused)
{
    // Refused inputs include a trailing backslash, short or non-hex digits, uppercase X or
    // uppercase hex digits, and unknown escape letters.
    const char* bad[] = { "\\", "abc\\", "\\x", "\\x0", "\\xg0", "\\x0g", "\\X41", "\\x4A", "\\t", "\\0", "\\ ", "\\N" };
    for (const char* text : bad)
    {
        std::string out;
        EXPECT_FALSE (detail::unescapeText (text, out)) << text;
    }

    std::string out;
    EXPECT_TRUE (detail::unescapeText ("", out));
    EXPECT_TRUE (out.empty());
    // An escaped backslash followed by a literal n is two bytes, not a line feed; the result is
    // NUL, one high byte, a backslash and n: 4 bytes.
    EXPECT_TRUE (detail::unescapeText ("\\x00\\xff\\\\n", out));
    EXPECT_EQ (out, std::string ("\0\xff\\n", 4));
}

TEST (PresetEscaping, UnescapedLengthIsCappedAt512KiB)
{
    std::string out;
    // The cap applies to the output: exactly 524288 plain bytes pass and 524289 fail.
    EXPECT_TRUE (detail::unescapeText (std::string (524288, 'a'), out));
    EXPECT_EQ (out.size(), 524288u);
    EXPECT_FALSE (detail::unescapeText (std::string (524289, 'a'), out));
    // Escapes count once unescaped: 524288 escaped line feeds are allowed.
    EXPECT_TRUE (detail::unescapeText (repeat ("\\n", 524288), out));
    EXPECT_FALSE (detail::unescapeText (repeat ("\\n", 524289), out));
}

TEST (PresetChecksum, UsesTheFormatsOwnBasis)
{
    // The empty-text value is the basis itself, since no bytes have been mixed in.
    EXPECT_EQ (detail::checksum (""), 0xded396a1e11ba307ULL);
    EXPECT_EQ (detail::checksum (exampleBody), 0x0c9fd1aaebbe9b03ULL);
    // Not the published FNV-1a basis: a stray standard implementation cannot produce our files.
    EXPECT_NE (detail::checksum (""), 0xcbf29ce484222325ULL);
}

TEST (PresetResult, NameTakenMessage)
{
    // Code 11 is used only for a taken name, and the message quotes the name as given.
    const auto result = nameTakenResult ("Vox");
    EXPECT_EQ (result.code, 11);
    EXPECT_EQ (result.message, "A preset called \"Vox\" already exists.");
}

} // namespace
