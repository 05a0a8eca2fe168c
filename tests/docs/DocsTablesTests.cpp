// The user's guide's tables against the code they describe: the parameter
// table against sorvane::params::table, the factory-preset table against
// sorvane::presets::factory, the shortcut table against the window's shortcut
// set (what its shortcut sheet draws). Each table sits between "<!-- table: NAME -->"
// and "<!-- end table -->" in docs/guide.md; the columns that restate the code
// must say what the code says, in its order, with nothing missing or extra.
// A failure prints the rows the code expects, ready to paste.

#include "params/Parameters.h"
#include "presets/FactoryPresets.h"
#include "ui/SorvaneAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace params = sorvane::params;

juce::String guide()
{
    return juce::File (SORVANE_SOURCE_DIR "/docs/guide.md").loadFileAsString();
}

/** The body rows of the table called `name` in `text` (its header and rule
    left out), each as its trimmed cells; empty when there is no such table. */
std::vector<juce::StringArray> tableRows (const juce::String& text, const juce::String& name)
{
    const auto start = text.indexOf ("<!-- table: " + name + " -->");
    if (start < 0)
        return {};
    const auto end = text.indexOf (start, "<!-- end table -->");
    if (end < 0)
        return {};

    std::vector<juce::StringArray> rows;
    int lineNumber = 0;
    for (const auto& line : juce::StringArray::fromLines (text.substring (start, end)))
    {
        if (! line.trim().startsWith ("|"))
            continue;
        if (lineNumber++ < 2) // header and rule
            continue;
        auto cells = juce::StringArray::fromTokens (line.trim().substring (1).dropLastCharacters (1), "|", "");
        cells.trim();
        rows.push_back (cells);
    }
    return rows;
}

/** Selected columns of every row, one row a line, cells joined by " | ". */
juce::String columns (const std::vector<juce::StringArray>& rows, std::initializer_list<int> which)
{
    juce::StringArray lines;
    for (const auto& row : rows)
    {
        juce::StringArray picked;
        for (int column : which)
            picked.add (row[column]);
        lines.add (picked.joinIntoString (" | "));
    }
    return lines.joinIntoString ("\n");
}

/** 150 -> "150", -0.5 -> "-0.5": as a reader writes a value. */
juce::String number (float value)
{
    if (value == std::round (value))
        return juce::String ((int) std::round (value));
    return juce::String (value, 1);
}

juce::String withUnit (const juce::String& value, const char* unit)
{
    return juce::String (unit).isEmpty() ? value : value + " " + unit;
}

/** The guide's range column: "0 to 150 %", a choice's items, "off, on". */
juce::String guideRangeText (const params::Info& info)
{
    switch (info.kind)
    {
        case params::Kind::choice:
            return info.choices->joinIntoString (", ");
        case params::Kind::toggle:
            return "off, on";
        case params::Kind::continuous:
            break;
    }
    return withUnit (number (params::toShown (info, info.start)) + " to " + number (params::toShown (info, info.end)), info.unit);
}

juce::String defaultText (const params::Info& info)
{
    switch (info.kind)
    {
        case params::Kind::choice:
            return (*info.choices)[(int) info.defaultValue];
        case params::Kind::toggle:
            return info.defaultValue > 0.5f ? "on" : "off";
        case params::Kind::continuous:
            break;
    }
    return withUnit (number (params::toShown (info, info.defaultValue)), info.unit);
}
} // namespace

TEST (GuideParameterTable, NamesEveryParameterInTheCodesOrderWithItsKeyRangeAndDefault)
{
    const auto rows = tableRows (guide(), "parameters");
    ASSERT_FALSE (rows.empty()) << "docs/guide.md has no parameter table";

    juce::StringArray expected;
    for (const auto& info : params::table)
        expected.add (juce::String (info.name) + " | `" + info.id + "` | " + guideRangeText (info) + " | " + defaultText (info));

    // Columns: control, parameter, key, range, default, what it does.
    EXPECT_EQ (columns (rows, { 1, 2, 3, 4 }), expected.joinIntoString ("\n"))
        << "the guide's parameter table differs from sorvane::params::table";
    for (const auto& row : rows)
    {
        EXPECT_EQ (row.size(), 6) << row.joinIntoString (" | ");
        EXPECT_TRUE (row[0].isNotEmpty() && row[5].isNotEmpty()) << "a row without its control or its explanation: "
                                                                 << row.joinIntoString (" | ");
    }
}

TEST (GuideFactoryPresetTable, ListsEveryFactoryPresetInMenuOrderWithItsUseAndValues)
{
    const auto rows = tableRows (guide(), "factory-presets");
    ASSERT_FALSE (rows.empty()) << "docs/guide.md has no factory-preset table";

    juce::StringArray expected;
    for (const auto& p : sorvane::presets::factory)
    {
        juce::StringArray also;
        if (p.latencyMode != 0)
            also.add (params::latencyChoices[p.latencyMode]);
        if (p.stereoMode != 0)
            also.add (params::stereoChoices[p.stereoMode]);
        if (p.channelLink != 100.0f)
            also.add ("Link " + number (p.channelLink) + " %");

        expected.add (juce::StringArray { juce::String::fromUTF8 (p.name), juce::String::fromUTF8 (p.category),
                                          juce::String::fromUTF8 (p.description),
                                          number (p.bandLo) + "-" + number (p.bandHi), params::styleChoices[p.style],
                                          number (p.amount) + " %", number (p.range) + " dB", number (p.speed) + " %",
                                          number (p.sensitivity) + " %", also.isEmpty() ? "-" : also.joinIntoString (", ") }
                          .joinIntoString (" | "));
    }

    EXPECT_EQ (columns (rows, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }), expected.joinIntoString ("\n"))
        << "the guide's factory-preset table differs from sorvane::presets::factory";
}

TEST (GuideShortcutTable, ListsEveryRowOfTheWindowsShortcutSheetInItsOrder)
{
    const auto rows = tableRows (guide(), "shortcuts");
    ASSERT_FALSE (rows.empty()) << "docs/guide.md has no shortcut table";

    // The window as a Linux host other than Pro Tools builds it: the rows the
    // sheet draws and the key handler dispatches.
    sorvane::plugin::SorvaneAudioProcessor processor;
    sorvane::ui::SorvaneAudioProcessorEditor editor (processor);
    juce::StringArray expected;
    for (const auto& row : editor.getParts().shortcuts.getSet().getRows())
        expected.add (row.section + " | " + row.keyText + " | " + row.description);
    ASSERT_GE (expected.size(), 20) << "the window's shortcut set looks empty";

    EXPECT_EQ (columns (rows, { 0, 1, 2 }), expected.joinIntoString ("\n"))
        << "the guide's shortcut table differs from the window's shortcut set";
}

TEST (GuideTables, AreFoundOnlyBetweenTheirMarkers)
{
    // The reader the checks above rely on: a table is its body rows, and a
    // missing or unterminated table reads as empty (so the checks fail).
    const juce::String text = "before\n<!-- table: t -->\n| a | b |\n|---|---|\n| 1 | x |\n|  2 |  y  |\n<!-- end table -->\n| 3 | z |\n";
    const auto rows = tableRows (text, "t");
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_EQ (columns (rows, { 0, 1 }), "1 | x\n2 | y");
    EXPECT_TRUE (tableRows (text, "other").empty());
    EXPECT_TRUE (tableRows ("<!-- table: t -->\n| a |\n|---|\n| 1 |\n", "t").empty());
}
