#pragma once

// The maker's user preset file: one small UTF-8 text file per preset.
//
//     TALVOR-PRESET 1
//     product Srvn
//     name Lead Vox
//     params 2
//     p amount 3f2aaaab
//     p range 3e800000
//     extras 0
//     end 0123456789abcdef
//
// Every line ends with LF; there is no CR or NUL anywhere. Parameter values are
// the hexadecimal image of their 32-bit float so they come back bit for bit.
// The first three lines are the header, which the store reads on its own when
// listing a folder. The last line is a 64-bit FNV-1a checksum of everything
// before it.
//
// Nothing here throws; every outcome is a Result whose message is a complete
// sentence that can be shown to the user as it stands.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvor::presets
{

struct Preset
{
    std::string product;                                     // e.g. "Srvn"
    std::string name;                                        // UTF-8, already validated
    std::vector<std::pair<std::string, float>> params;       // normalised 0..1, capture order
    std::vector<std::pair<std::string, std::string>> extras; // opaque bytes

    bool operator== (const Preset& other) const;
    bool operator!= (const Preset& other) const { return ! (*this == other); }
};

/** The outcome of every preset operation: code 0 and an empty message on success. */
struct Result
{
    int code = 0;
    std::string message;

    bool ok() const noexcept { return code == 0; }
};

namespace codes
{
    constexpr int success = 0;
    constexpr int badName = 1;
    constexpr int noFolder = 2;
    constexpr int fileSystem = 3;
    constexpr int unreadable = 4;
    constexpr int missing = 5;
    constexpr int notOwned = 6;
    constexpr int tooLarge = 7;
    constexpr int damaged = 8;
    constexpr int otherProduct = 9;
    constexpr int newerVersion = 10;
    constexpr int nameTaken = 11;
    constexpr int wrongThread = 13;
} // namespace codes

/** The user-facing texts, exactly as they are shown. */
namespace messages
{
    constexpr const char* nameNotText = "That name is not valid text.";
    constexpr const char* nameEmpty = "A preset needs a name.";
    constexpr const char* nameControl = "Preset names cannot contain control characters.";
    constexpr const char* nameTooLong = "Preset names can be up to 64 characters.";
    constexpr const char* nameOnlyDots = "Please use letters or numbers in the name.";
    constexpr const char* nameUntrimmed = "The name must be trimmed before saving.";
    constexpr const char* nameNotFileName = "That name cannot be used as a file name.";
    constexpr const char* noFolder = "Could not find a place to keep presets.";
    constexpr const char* writeFailed = "Could not write the preset. Check the presets folder and free space.";
    constexpr const char* renameFailed = "Could not rename the preset.";
    constexpr const char* deleteFailed = "Could not delete the preset.";
    constexpr const char* readFailed = "Could not read the preset.";
    constexpr const char* missing = "The preset file is missing.";
    constexpr const char* notOwned = "That is not one of this plugin's presets.";
    constexpr const char* tooManySettings = "Too many settings to save.";
    constexpr const char* extraNotSaved = "An extra could not be saved: "; // followed by the key
    constexpr const char* presetTooLarge = "The preset is too large to save.";
    constexpr const char* fileTooLarge = "That file is too large to be a preset.";
    constexpr const char* notAPreset = "This is not a Talvor preset.";
    constexpr const char* damaged = "The preset file is damaged.";
    constexpr const char* badProduct = "Bad product code.";
    constexpr const char* paramNotSaved = "A parameter could not be saved: "; // followed by the identifier
    constexpr const char* otherProduct = "This preset belongs to a different plugin.";
    constexpr const char* newerVersion = "This preset was saved by a newer version of the plugin.";
    constexpr const char* wrongThread = "Presets must be loaded from the plugin window.";
} // namespace messages

/** Code 11's message: A preset called "<name>" already exists. */
Result nameTakenResult (const std::string& existingName);

/** Limits of the format. */
namespace limits
{
    constexpr std::size_t maxFileBytes = 1048576; // whole file
    constexpr std::size_t maxBodyBytes = 1048544; // everything before the "end" line, when writing
    constexpr std::size_t maxParams = 4096;
    constexpr std::size_t maxExtras = 16;
    constexpr std::size_t maxExtraValueBytes = 524288; // unescaped
    constexpr std::size_t maxIdentifierBytes = 128;
    constexpr std::size_t maxExtraKeyBytes = 64;
    constexpr std::size_t maxNameCodePoints = 64;
    constexpr std::size_t headerPrefixBytes = 4096; // what a listing reads of each file
} // namespace limits

constexpr int formatVersion = 1;

/** The name rules. On success `cleaned` holds the name without surrounding ASCII spaces. */
Result validateName (const std::string& name, std::string& cleaned);

/** Writes the whole file text into `out` (emptied first). On failure `out` holds partial text. */
Result serialize (const Preset& preset, std::string& out);

/** Reads a whole file text. `product` is the code this caller's presets carry;
    a file of any other product is refused with code 9. On failure `preset` is left empty. */
Result deserialize (std::string_view text, const std::string& product, Preset& preset);

namespace detail
{
    /** Reads lines 1 to 3 from `pos`, advancing past them. Used on a 4096-byte prefix
        when listing and on the whole text when loading. */
    Result parseHeaderLines (std::string_view text, std::size_t& pos, std::string& product, std::string& name);

    /** The line from `pos` up to the next LF (a CR before it stays in the line);
        advances `pos` past the LF. False when no LF follows `pos`. */
    bool nextLine (std::string_view text, std::size_t& pos, std::string_view& line);

    /** 1 to 16 ASCII letters, digits, '_' or '-'. */
    bool isValidProduct (std::string_view code);

    /** 1 to 128 bytes of printable ASCII without space. */
    bool isValidIdentifier (std::string_view identifier);

    /** 1 to 64 ASCII letters, digits, '-', '.' or '_'. */
    bool isValidExtraKey (std::string_view key);

    /** Escapes LF, CR, backslash, the other control bytes and DEL; leaves bytes 0x80 and up as they are. */
    std::string escapeText (std::string_view value);

    /** The inverse of escapeText. False for a malformed escape or a result over 524288 bytes. */
    bool unescapeText (std::string_view text, std::string& out);

    /** 64-bit FNV-1a with this format's own offset basis and the published FNV prime. */
    std::uint64_t checksum (std::string_view bytes) noexcept;

    /** The format's FNV offset basis: the FNV-1a hash, with the published basis
        0xcbf29ce484222325, of the 13 ASCII bytes "TALVOR-PRESET". Fixed forever:
        every file ever written is checked against it. */
    constexpr std::uint64_t checksumOffsetBasis = 0xded396a1e11ba307ULL;
    constexpr std::uint64_t checksumPrime = 0x100000001b3ULL;

    /** Decodes one UTF-8 code point at `pos`, strictly (no overlongs, surrogates or
        values above U+10FFFF). On success advances `pos` and fills `codePoint`. */
    bool decodeUtf8 (std::string_view text, std::size_t& pos, char32_t& codePoint) noexcept;

    /** ASCII-only lower-casing; other bytes are kept. */
    std::string asciiLower (std::string_view text);
} // namespace detail

} // namespace talvor::presets
