#pragma once

// Reading the update endpoint's answer: the body of a GET, which comes from
// the network and is treated as hostile until it has been checked.
//
// A good answer is a JSON object such as
//
//     { "latest": "0.3.0", "page": "https://...", "download": { "linux": "https://..." } }
//
// "latest" falls back to the platform's "<platform>Version", then to
// "version"; only the final text is trimmed, so a "latest" of spaces blocks
// the fallbacks. Strings, numbers and booleans are read in their text form;
// an object or an array has none and counts as absent. "download" is read only
// when it is an object, and only its member named by the platform.

#include <juce_core/juce_core.h>

namespace talvor::updates
{
/** What one answer says, or why it was refused. */
struct Answer
{
    enum class Refusal
    {
        none,         // a good answer
        empty,        // no bytes at all
        notUtf8,      // not UTF-8, or cut inside a character
        tooDeep,      // nested deeper than maxAnswerNesting: refused before it is parsed
        notAnObject,  // not JSON, or JSON that is not an object
        noVersion,    // no text in "latest", the platform's version or "version"
        unpresentable // a version the window cannot show (isPresentableVersion)
    };

    Refusal refusal = Refusal::none;
    juce::String latest;   // trimmed; empty when refused
    juce::String page;     // trimmed; may be empty
    juce::String download; // this platform's link, trimmed; may be empty

    bool isGood() const noexcept { return refusal == Refusal::none; }
};

/** Answers nest a few levels at most. JUCE's JSON reader descends once per
    level on the worker's stack, whose size the host decides, so anything
    deeper is refused unread. */
constexpr int maxAnswerNesting = 16;

/** Reads a body as an answer for `platform` ("linux", "mac" or "win"): the
    fallback for "latest" is the property `platform` + "Version", the download
    link the member `platform` of "download". A refused answer carries only
    its refusal. */
Answer readAnswer (const juce::MemoryBlock& body, const juce::String& platform);

/** Texts from the answer that the window shows must fit it and be plain:
    at most 32 characters and no control, line-separator or direction-override
    characters. A "latest" that is not presentable counts as no answer. */
bool isPresentableVersion (const juce::String& text);
} // namespace talvor::updates
