/*
 * Table-driven tests for readAnswer and isPresentableVersion. readAnswer turns an update server's
 * response bytes and a platform name into an Answer that holds latest, page and download texts or
 * a refusal reason. isPresentableVersion decides whether a version text may be shown. Each row
 * states why it exists, and the loop passes the row's body through bytesOf and compares every
 * field. Refusals print by name through nameOf, so a failing row reads plainly.
 */
#include "talvor/updates/Answer.h"

#include <gtest/gtest.h>

using namespace talvor::updates;

namespace
{
using Refusal = Answer::Refusal;

// Refusals print by name so that a failing comparison reads as words; a value outside the listed
// cases gives "?".
const char* nameOf (Refusal refusal)
{
    switch (refusal)
    {
        case Refusal::none:
            return "none";
        case Refusal::empty:
            return "empty";
        case Refusal::notUtf8:
            return "notUtf8";
        case Refusal::tooDeep:
            return "tooDeep";
        case Refusal::notAnObject:
            return "notAnObject";
        case Refusal::noVersion:
            return "noVersion";
        case Refusal::unpresentable:
            return "unpresentable";
    }
    return "?";
}

juce::MemoryBlock bytesOf (const std::string& text)
{
    // The block holds exactly the string's bytes, with no terminating zero, so bytes such as 0xff
    // reach readAnswer unchanged.
    return { text.data(), text.size() };
}

std::string repeated (const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

/** An answer with "latest" and an "x" nested `depth` levels deep in all. */
std::string nestedAnswer (int depth)
{
    // The outer object is one level and the depth - 1 arrays are the rest. For example, depth 3
    // gives {"latest":"0.3.0","x":[[]]}, which is three levels, so depth must be at least 1.
    return R"({"latest":"0.3.0","x":)" + std::string ((size_t) depth - 1, '[') + std::string ((size_t) depth - 1, ']') + "}";
}
} // namespace

// Each row expects one refusal; rows with Refusal::none also give the texts expected in latest,
// page and download.
TEST (Answers, EachBodyIsReadOrRefusedForItsReason)
{
    struct Case
    {
        const char* why;
        std::string body;
        const char* platform;
        Refusal refusal;
        // The empty defaults make every refused row expect all three texts empty, and good rows
        // without a page or download expect those empty too.
        const char* latest = "";
        const char* page = "";
        const char* download = "";
    };

    // Thirty-two characters is the longest version accepted; the row with one more '1' must be
    // refused as unpresentable.
    const std::string longestVersion (32, '1');
    // The whole answer is about 20000 bytes, and keeping only its first 16384 bytes leaves the
    // notes string and the object unclosed. The cut text is therefore not a JSON object, which is
    // why its row expects notAnObject rather than a version.
    const std::string cutShort = (R"({"latest":"9.9.9","notes":")" + std::string (20000, 'x') + R"("})").substr (0, 16384);

    // clang-format off
    const Case cases[] = {
        // What a good answer says.
        { "latest as given", R"({"latest":"1.2.3"})", "linux", Refusal::none, "1.2.3" },
        { "empty latest falls back to the platform's", R"({"latest":"","linuxVersion":"1.4","version":"1.5"})", "linux", Refusal::none, "1.4" },
        { "another platform's version is not read", R"({"macVersion":"1.4","version":"1.5"})", "linux", Refusal::none, "1.5" },
        { "on macOS, macVersion", R"({"macVersion":"1.4","version":"1.5"})", "mac", Refusal::none, "1.4" },
        { "on Windows, winVersion", R"({"latest":"","macVersion":"1.4","winVersion":"1.6"})", "win", Refusal::none, "1.6" },
        { "only the final text is trimmed", R"({"latest":"  2.0  "})", "linux", Refusal::none, "2.0" },
        { "a number is taken in its text form", R"({"latest":7})", "linux", Refusal::none, "7" },
        { "an object has no text form", R"({"latest":{"v":"9"},"version":"1.5"})", "linux", Refusal::none, "1.5" },
        { "an array has no text form", R"({"latest":["9"],"linuxVersion":"1.4"})", "linux", Refusal::none, "1.4" },
        { "page and download trimmed", R"({"latest":"1.2.3","page":" https://p.example/x ","download":{"linux":" d ","win":"w"}})",
          "linux", Refusal::none, "1.2.3", "https://p.example/x", "d" },
        { "this platform's download", R"({"latest":"1.2.3","download":{"linux":"l","mac":"m","win":"w"}})", "mac", Refusal::none, "1.2.3", "", "m" },
        { "download as text is ignored", R"({"latest":"1.2.3","download":"https://d.example/x"})", "linux", Refusal::none, "1.2.3" },
        { "download without this platform", R"({"latest":"1.2.3","download":{"mac":"m"}})", "linux", Refusal::none, "1.2.3" },
        { "markup is only text", R"({"latest":"<b>2.0</b>"})", "linux", Refusal::none, "<b>2.0</b>" },
        { "letters beyond ASCII are shown", "{\"latest\":\"2.0 \xce\xb2\"}", "linux", Refusal::none, "2.0 \xce\xb2" },
        { "a version of 32 characters is shown", R"({"latest":")" + longestVersion + R"("})", "linux", Refusal::none, longestVersion.c_str() },
        { "brackets inside strings do not nest", R"({"latest":"1.0","x":")" + std::string (100, '[') + R"("})", "linux", Refusal::none, "1.0" },
        { "as deep as the limit", nestedAnswer (maxAnswerNesting), "linux", Refusal::none, "0.3.0" },

        // No answer, and why.
        { "no bytes", "", "linux", Refusal::empty },
        { "bytes that are not UTF-8", "{\"latest\":\"9.\xff\xfe\"}", "linux", Refusal::notUtf8 },
        { "cut inside a character", "{\"latest\":\"9.0\",\"x\":\"\xce", "linux", Refusal::notUtf8 },
        { "one level too deep", nestedAnswer (maxAnswerNesting + 1), "linux", Refusal::tooDeep },
        { "17000 arrays", std::string (17000, '['), "linux", Refusal::tooDeep },
        { "3000 objects", repeated (R"({"a":)", 3000), "linux", Refusal::tooDeep },
        { "a quote inside another kind of string", R"({"latest":"1.0","x":['"',)" + std::string (100, '['), "linux", Refusal::tooDeep },
        { "an escaped quote", R"({"latest":"1.0","x":["\"",)" + std::string (100, '['), "linux", Refusal::tooDeep },
        { "not JSON", "latest=9.9.9", "linux", Refusal::notAnObject },
        { "a JSON array", R"([{"latest":"9.9.9"}])", "linux", Refusal::notAnObject },
        { "a JSON string", R"("9.9.9")", "linux", Refusal::notAnObject },
        { "JSON null", "null", "linux", Refusal::notAnObject },
        { "the first 16 KiB of a longer answer", cutShort, "linux", Refusal::notAnObject },
        { "an object without a version", R"({"page":"https://talvor.audio/"})", "linux", Refusal::noVersion },
        { "spaces in latest block the fallbacks", R"({"latest":"   ","version":"1.5"})", "linux", Refusal::noVersion },
        { "an empty object", "{}", "linux", Refusal::noVersion },
        { "a version of 33 characters", R"({"latest":")" + longestVersion + R"(1"})", "linux", Refusal::unpresentable },
        { "a control character", R"({"latest":"1.2\u00073"})", "linux", Refusal::unpresentable },
        { "a line break", R"({"latest":"1.2\n<b>3</b>"})", "linux", Refusal::unpresentable },
        { "a direction override", R"({"latest":"1.2\u202E3"})", "linux", Refusal::unpresentable },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        // The platform is passed as text such as "linux", "mac" or "win". The rows show that it
        // picks both the download entry and the platform's fallback version key.
        const auto answer = readAnswer (bytesOf (c.body), c.platform);

        EXPECT_EQ (nameOf (answer.refusal), std::string (nameOf (c.refusal))) << c.why;
        // isGood must agree with the refusal being none, for good and refused rows alike.
        EXPECT_EQ (answer.isGood(), c.refusal == Refusal::none) << c.why;
        // latest is decoded as UTF-8 because one row expects a non-ASCII letter, while every page
        // and download text in the table is ASCII.
        EXPECT_EQ (answer.latest, juce::String::fromUTF8 (c.latest)) << c.why;
        EXPECT_EQ (answer.page, juce::String (c.page)) << c.why;
        EXPECT_EQ (answer.download, juce::String (c.download)) << c.why;
    }
}

// isPresentableVersion is tested directly on texts. It counts characters rather than bytes, and it
// refuses the listed control and direction characters while passing the other spaces and joiners
// in the table.
TEST (Answers, PresentableVersionsAreShortAndPlain)
{
    struct Case
    {
        const char* why;
        juce::String text;
        bool presentable;
    };

    // Puts the character between "1." and "2", so each row tests it inside a version text rather
    // than alone.
    const auto with = [] (juce::juce_wchar c) { return juce::String ("1.") + juce::String::charToString (c) + "2"; };
    // Builds n copies of a UTF-8 piece. For example, 33 copies of a two-byte letter are 66 bytes
    // but 33 characters, which is refused.
    const auto times = [] (const char* utf8, int n) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), n); };

    // clang-format off
    const Case cases[] = {
        { "plain", "0.3.0", true },
        { "empty", "", true },
        { "32 characters", times ("1", 32), true },
        { "33 characters", times ("1", 33), false },
        { "32 characters of two bytes each", times ("\xc3\xa9", 32), true },  // characters count, not bytes
        { "33 characters of two bytes each", times ("\xc3\xa9", 33), false },
        { "a space", with (' '), true },
        { "unit separator", with (0x1F), false },
        { "tab", with ('\t'), false },
        { "delete", with (0x7F), false },
        { "the last C1 control", with (0x9F), false },
        { "no-break space", with (0xA0), true },
        { "zero-width joiner", with (0x200D), true },
        { "left-to-right mark", with (0x200E), false },
        { "right-to-left mark", with (0x200F), false },
        { "line separator", with (0x2028), false },
        { "paragraph separator", with (0x2029), false },
        { "left-to-right embedding", with (0x202A), false },
        { "right-to-left override", with (0x202E), false },
        { "narrow no-break space", with (0x202F), true },
        { "invisible operator before the isolates", with (0x2064), true },
        { "left-to-right isolate", with (0x2066), false },
        { "pop directional isolate", with (0x2069), false },
        { "after the isolates", with (0x206A), true },
    };
    // clang-format on

    for (const auto& c : cases)
        EXPECT_EQ (isPresentableVersion (c.text), c.presentable) << c.why;
}
