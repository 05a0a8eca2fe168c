// The window's tooltips: every control has one that starts with its caption,
// a range a tooltip names is the one the parameter table gives, and a changed
// table row changes the tooltip with it.

#include "ui/EditorTooltips.h"

#include "EditorTestSupport.h"

#include "presets/FactoryPresets.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace sorvane::test;
namespace params = sorvane::params;
namespace tooltips = sorvane::ui::tooltips;

namespace
{
const juce::String dash = juce::String::fromUTF8 (" \xe2\x80\x94 ");

/** Every range a text names, as written: "0–150%", "±12 dB", "−98 to −38 dBFS",
    also with a hyphen or a space before the unit. Single values ("100%",
    "4 ms") are no ranges. */
std::vector<juce::String> rangesNamedIn (const juce::String& text)
{
    static const std::regex range (
        "(\xc2\xb1[0-9.]+|(\xe2\x88\x92|-)?[0-9.]+ ?(\xe2\x80\x93|-| to ) ?(\xe2\x88\x92|-)?[0-9.]+)( ?(%|dBFS|dB|kHz|Hz|ms))?");
    std::vector<juce::String> found;
    const auto utf8 = text.toStdString();
    for (auto it = std::sregex_iterator (utf8.begin(), utf8.end(), range); it != std::sregex_iterator(); ++it)
        found.push_back (juce::String::fromUTF8 (it->str().c_str()));
    return found;
}

/** The window's controls of a parameter: where each shows its tooltip. */
struct ParameterControl
{
    const char* id;
    juce::SettableTooltipClient* control;
    juce::String caption; // what the control writes as its name ("" where it writes none)
};

std::vector<ParameterControl> parameterControls (sorvane::ui::SorvaneAudioProcessorEditor::Parts parts)
{
    namespace ids = params::ids;
    auto& drawer = parts.drawer;
    const auto knob = [] (const char* id, sorvane::ui::ExactKnob& k) { return ParameterControl { id, &k.getSlider(), k.getCaption() }; };
    return {
        knob (ids::amount, parts.amountKnob),
        knob (ids::range, parts.rangeKnob),
        knob (ids::speed, parts.speedKnob),
        knob (ids::output, parts.outputKnob),
        { ids::style, &parts.styleSwitch, {} },
        { ids::listen, &parts.listenChips, {} },
        { ids::bypass, &parts.commands.getBypassChip(), parts.commands.getBypassChip().getLabel() },
        { ids::thresholdMode, &drawer.getThresholdSelector(), {} },
        { ids::latencyMode, &drawer.getLatencySelector(), {} },
        { ids::stereoMode, &drawer.getDetectSelector(), {} },
        knob (ids::thresholdOffset, drawer.getOffsetKnob()),
        knob (ids::absThreshold, drawer.getAbsThresholdKnob()),
        knob (ids::channelLink, drawer.getLinkKnob()),
        knob (ids::attackTrim, drawer.getAttackKnob()),
        knob (ids::releaseTrim, drawer.getReleaseKnob()),
        knob (ids::sensitivity, drawer.getSenseKnob()),
    };
}
} // namespace

//==============================================================================
TEST (RangesNamedIn, FindsEveryWayATooltipWritesARangeAndNoSingleValue)
{
    const std::pair<const char*, std::vector<const char*>> cases[] = {
        { "AMOUNT \xe2\x80\x94 the target; 0\xe2\x80\x93"
          "150%. Shift = fine",
          { "0\xe2\x80\x93"
            "150%" } },
        { "OUTPUT \xe2\x80\x94 output trim; \xc2\xb1"
          "12 dB. Shift",
          { "\xc2\xb1"
            "12 dB" } },
        { "ABS THR \xe2\x80\x94 used; \xe2\x88\x92"
          "98 to \xe2\x88\x92"
          "38 dBFS of in-band level",
          { "\xe2\x88\x92"
            "98 to \xe2\x88\x92"
            "38 dBFS" } },
        { "hand-written: 0-24 dB, -12 to 12 dB and 1 - 2 kHz", { "0-24 dB", "-12 to 12 dB", "1 - 2 kHz" } },
        { "SPEED \xe2\x80\x94 \xc2\xb1"
          "50%",
          { "\xc2\xb1"
            "50%" } },
        { "LINK \xe2\x80\x94 100% links channel depth; Precise adds 4 ms lookahead", {} },
    };

    for (const auto& [text, expected] : cases)
    {
        const auto found = rangesNamedIn (juce::String::fromUTF8 (text));
        ASSERT_EQ (found.size(), expected.size()) << text;
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ (found[i], juce::String::fromUTF8 (expected[i])) << text;
    }
}

//==============================================================================
TEST_F (EditorTest, EveryControlOfTheWindowHasATooltipThatStartsWithItsCaption)
{
    const auto p = parts();

    // A parameter's control: the table's caption, as the control writes it too.
    for (const auto& [id, control, caption] : parameterControls (p))
    {
        SCOPED_TRACE (id);
        const auto& row = params::row (id);
        const auto tip = control->getTooltip();
        EXPECT_TRUE (tip.startsWith (juce::String (row.caption) + dash)) << tip;
        if (caption.isNotEmpty())
        {
            EXPECT_EQ (caption, juce::String (row.caption));
        }
        EXPECT_GT (tip.length(), juce::String (row.caption).length() + dash.length() + 10) << "says what the control does";
    }

    // The chips that are no parameter's are named by their label.
    auto& commands = p.commands;
    for (auto* chip : { &commands.getLearnChip(), &commands.getDrawerChip(), &commands.getOptionsChip() })
        EXPECT_TRUE (chip->getTooltip().startsWith (chip->getLabel() + dash)) << chip->getTooltip();

    // The strip by its name; the PRESETS chip (which shows the preset's name) as PRESETS.
    EXPECT_TRUE (p.strip.getTooltip().startsWith (p.strip.getTitle().toUpperCase() + dash));
    EXPECT_TRUE (p.header.getPresetsChip().getTooltip().startsWith ("PRESETS" + dash));

    // The slot chips name their slot in plain words.
    auto& header = p.header;
    EXPECT_TRUE (header.getSlotAChip().getTooltip().endsWith (" A"));
    EXPECT_TRUE (header.getSlotBChip().getTooltip().endsWith (" B"));
    EXPECT_TRUE (header.getSlotCopyChip().getTooltip().isNotEmpty());

    // Every control in the window, down to the knobs' value boxes and the
    // segments inside the switches, shows a tooltip. (The analyser names what
    // the pointer is over, the band or an edge, and nothing elsewhere; its own
    // tests cover that.)
    auto* analyser = &p.analyser;
    int clients = 0;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
        if (! c.isVisible())
            return;
        if (auto* client = dynamic_cast<juce::TooltipClient*> (&c); client != nullptr && &c != analyser)
        {
            EXPECT_TRUE (client->getTooltip().isNotEmpty()) << typeid (c).name() << " " << c.getTitle();
            ++clients;
        }
        for (auto* child : c.getChildren())
            visit (*child);
    };
    editor->setVisible (true);
    editor->setDrawerVisible (true);
    visit (*editor);
    EXPECT_GE (clients, 40) << "the strip, 8 chips, the style switch and the listen chips with 3 segments each, 3 selectors, 10 knobs with their value boxes";
}

TEST_F (EditorTest, EachParameterControlShowsTheTableTooltipOfItsOwnParameter)
{
    // The wiring: no control shows another parameter's text.
    for (const auto& [id, control, caption] : parameterControls (parts()))
        EXPECT_EQ (control->getTooltip(), tooltips::forParameter (params::row (id))) << id;
}

TEST_F (EditorTest, ARangeATooltipNamesIsExactlyTheParametersRangeText)
{
    int naming = 0;
    for (const auto& [id, control, caption] : parameterControls (parts()))
    {
        const auto& row = params::row (id);
        if (row.kind != params::Kind::continuous)
            continue;

        SCOPED_TRACE (id);
        const auto ranges = rangesNamedIn (control->getTooltip());
        for (const auto& range : ranges)
            EXPECT_EQ (range, params::rangeText (row)) << control->getTooltip();
        naming += ranges.empty() ? 0 : 1;
    }

    // The main knobs tell their range.
    const auto p = parts();
    for (auto* knob : { &p.amountKnob, &p.rangeKnob, &p.speedKnob, &p.outputKnob })
        EXPECT_EQ (rangesNamedIn (knob->getSlider().getTooltip()).size(), 1u) << knob->getCaption();
    EXPECT_GE (naming, 4);
}

TEST (ParameterTooltips, FollowARangeChangedInTheTable)
{
    // Each row whose tooltip names a range, with its end moved: the tooltip
    // names the new range and no longer the old one.
    int checked = 0;
    for (const auto& row : params::table)
    {
        const auto tip = tooltips::forParameter (row);
        if (row.kind != params::Kind::continuous || rangesNamedIn (tip).empty())
            continue;

        SCOPED_TRACE (row.id);
        auto moved = row;
        moved.end += 10.0f;
        ASSERT_NE (params::rangeText (moved), params::rangeText (row));

        const auto movedTip = tooltips::forParameter (moved);
        EXPECT_EQ (rangesNamedIn (movedTip), std::vector<juce::String> { params::rangeText (moved) }) << movedTip;
        EXPECT_FALSE (movedTip.contains (params::rangeText (row))) << movedTip;
        EXPECT_TRUE (movedTip.startsWith (juce::String (row.caption) + dash));
        ++checked;
    }
    EXPECT_GE (checked, 4);
}

TEST (ParameterTooltips, ACaptionChangedInTheTableLeadsTheTooltip)
{
    for (const auto& row : params::table)
    {
        if (tooltips::forParameter (row).isEmpty())
            continue;
        auto renamed = row;
        renamed.caption = "RENAMED";
        EXPECT_TRUE (tooltips::forParameter (renamed).startsWith ("RENAMED" + dash)) << row.id;
    }
}

TEST (ParameterTooltips, TheBandEdgesHaveNoneHereTheAnalyserWritesTheirs)
{
    EXPECT_TRUE (tooltips::forParameter (params::row (params::ids::bandLo)).isEmpty());
    EXPECT_TRUE (tooltips::forParameter (params::row (params::ids::bandHi)).isEmpty());
}

TEST (WindowTooltips, ThePresetsChipCountsTheFactoryPresets)
{
    EXPECT_TRUE (tooltips::presetsChip().contains (dash + juce::String ((int) sorvane::presets::factory.size()) + " factory starting points"))
        << tooltips::presetsChip();
}

namespace
{
/** How many dB louder the bypassed signal plays than the dry one once the
    match has settled, with OUTPUT at `outputDb`: the processor plays a tone
    for two seconds processed, then one second bypassed, measured over its
    second half (the crossfade long over). */
double settledBypassGainDb (float outputDb)
{
    sorvane::plugin::SorvaneAudioProcessor processor;
    auto& state = processor.parameterState();
    auto* output = state.getParameter (params::ids::output);
    auto* bypass = state.getParameter (params::ids::bypass);
    output->setValueNotifyingHost (output->convertTo0to1 (outputDb));
    processor.prepareToPlay (48000.0, 480);

    const auto tone = sine (48000.0, 440.0, 0.3f, 48000);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    double lastDrySum = 0.0, lastOutSum = 0.0;
    for (int second = 0; second < 3; ++second)
    {
        if (second == 2)
            bypass->setValueNotifyingHost (1.0f);
        lastDrySum = lastOutSum = 0.0;
        for (int start = 0; start < 48000; start += 480)
        {
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, tone.data() + start, 480);
            processor.processBlock (buffer, midi);
            for (int i = 0; i < 480 && start >= 24000; ++i)
            {
                lastDrySum += (double) tone[(size_t) (start + i)] * tone[(size_t) (start + i)];
                lastOutSum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
            }
        }
    }
    return 10.0 * std::log10 (lastOutSum / lastDrySum);
}
} // namespace

TEST (WindowTooltips, BypassNamesTheLoudnessDifferenceItsMatchReallyCovers)
{
    // OUTPUT at either end of its range sets the processed output further from
    // the dry signal than the bypass match follows: bypass then plays at the
    // match's limit. The tooltip's two figures are those limits, to a tenth of a dB.
    const auto tip = tooltips::forParameter (params::ids::bypass);
    SCOPED_TRACE (tip);
    EXPECT_FALSE (tip.contains ("honest")) << "no finer promise than the match keeps";

    static const std::regex figures ("within (\xe2\x88\x92|\\+)([0-9]+\\.[0-9]) to (\xe2\x88\x92|\\+)([0-9]+\\.[0-9]) dB");
    std::smatch match;
    const auto text = tip.toStdString();
    ASSERT_TRUE (std::regex_search (text, match, figures));
    // clang-format off
    const auto signedFigure = [&match] (int sign, int digits)
    { return (match[(size_t) sign] == "+" ? 1.0 : -1.0) * std::stod (match[(size_t) digits]); };
    // clang-format on

    const auto& output = params::row (params::ids::output);
    const double quietest = settledBypassGainDb (output.start);
    const double loudest = settledBypassGainDb (output.end);
    // Both ends reached: the match stops short of OUTPUT's ends.
    ASSERT_GT (quietest, output.start + 1.0);
    ASSERT_LT (loudest, output.end - 1.0);
    EXPECT_NEAR (signedFigure (1, 2), quietest, 0.06) << "the quietest bypass";
    EXPECT_NEAR (signedFigure (3, 4), loudest, 0.06) << "the loudest bypass";
}

TEST_F (EditorTest, ValueBoxesAndChipsRepeatTheirTooltip)
{
    // The knobs' value boxes show their slider's tooltip (the stored ABS THR knob adds its note).
    auto p = parts();
    EXPECT_EQ (p.amountKnob.getValueBox().getTooltip(), p.amountKnob.getSlider().getTooltip());
    auto& absThreshold = p.drawer.getAbsThresholdKnob();
    EXPECT_TRUE (absThreshold.getValueBox().getTooltip().startsWith (absThreshold.getSlider().getTooltip()));

    // The chips describe themselves to accessibility as their tooltip says.
    for (auto* chip : { &p.commands.getLearnChip(), &p.commands.getDrawerChip(), &p.commands.getBypassChip(),
                        &p.commands.getOptionsChip(), &p.header.getPresetsChip(), &p.header.getSlotAChip(),
                        &p.header.getSlotBChip(), &p.header.getSlotCopyChip() })
        EXPECT_EQ (chip->getDescription(), chip->getTooltip()) << chip->getLabel();
}
