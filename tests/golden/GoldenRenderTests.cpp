// Golden renders: a synthetic voice with esses through each render path, each
// compared with a summary checked in under tests/golden/renders.
//
// A summary holds, per 5 ms frame, the RMS level of each output channel in dB,
// and every 32nd output sample of both channels. Tolerances: 0.02 dB for a
// frame above -60 dBFS (0.5 dB below that), 1e-4 for a sample. A cut that is
// one dB shallower or deeper, a sample of extra delay or a different ride
// fails; float rounding (a different FFT kernel, a reordered sum) passes.

#include "GoldenFiles.h"

#include "plugin/ProcessorRig.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>

using namespace sorvane;

namespace
{
// Every count below is in samples at this rate: 38400 samples last 0.8 s and a 240-sample frame
// lasts 5 ms, so a summary holds 160 frame rows and 1200 sample rows.
constexpr double sampleRate = 48000.0;
constexpr int numSamples = 38400; // 0.8 s: four vowels, four esses
constexpr int blockSize = 512;
constexpr int frameSamples = 240; // 5 ms
// Keeping one output sample in every 32 keeps the sample rows at 1200 per file.
constexpr int sampleStride = 32;

constexpr double frameToleranceDb = 0.02;
constexpr double quietFrameToleranceDb = 0.5;
// A frame counts as quiet by its reference level, not this run's, so one reference row always gets
// the same tolerance.
constexpr double quietBelowDb = -60.0;
constexpr double sampleTolerance = 1e-4;

// One row of the table below: the three choice indices go to the rig's choice parameters of the
// same names, and `what` becomes the comment line of the written summary.
struct RenderCase
{
    const char* name;
    int latencyMode; // 0 Precise, 1 Live
    int style;       // 0 Smooth, 1 Split, 2 Surgical
    int listen;      // 0 Off, 3 Removed
    const char* what;
};

const RenderCase renderCases[] = {
    { "precise-surgical", 0, 2, 0, "the default: a per-bin cut that follows each ess's own spectrum, 191 samples late" },
    { "precise-smooth", 0, 0, 0, "a tilt above the lower band edge on the spectral path" },
    { "live-split", 1, 1, 0, "zero latency: the crossover and a flat cut of the whole band" },
    { "live-smooth", 1, 0, 0, "zero latency: the shelf above the lower band edge" },
    { "listen-removed", 0, 2, 3, "what the default path takes out, as the Removed audition plays it" },
};

using Stereo = std::array<std::vector<float>, 2>;

/** The voice: vowels and esses on the left, the same with quieter esses on the right. */
Stereo voice()
{
    return { test::vowelAndEsses (sampleRate, numSamples, 1.2f), test::vowelAndEsses (sampleRate, numSamples, 0.8f) };
}

Stereo render (const RenderCase& c)
{
    // Each call builds a fresh rig, so no state carries from one case into the next; the choices
    // are set before prepare.
    test::ProcessorRig rig;
    rig.setChoice ("latencyMode", c.latencyMode);
    rig.setChoice ("style", c.style);
    rig.setChoice ("listen", c.listen);
    rig.prepare (sampleRate, blockSize);
    auto [left, right] = voice();
    auto out = rig.processStereo (std::move (left), std::move (right));
    return { std::move (out[0]), std::move (out[1]) };
}

struct Summary
{
    std::vector<std::array<double, 2>> frameDb;
    std::vector<std::array<double, 2>> samples;
};

Summary summarise (const Stereo& audio)
{
    Summary s;
    // Only whole frames are kept (38400 / 240 = 160, none left over); the floor of -120 dB keeps a
    // silent frame a finite number that can be written and compared.
    for (int start = 0; start + frameSamples <= numSamples; start += frameSamples)
        s.frameDb.push_back ({ std::max (-120.0, test::rmsDb (audio[0].data() + start, frameSamples)),
                               std::max (-120.0, test::rmsDb (audio[1].data() + start, frameSamples)) });
    // Reads indices up to numSamples, so each channel must hold at least that many samples.
    for (int n = 0; n < numSamples; n += sampleStride)
        s.samples.push_back ({ audio[0][(size_t) n], audio[1][(size_t) n] });
    return s;
}

juce::String toText (const RenderCase& c, const Summary& s)
{
    juce::String text;
    // fromText requires this first line exactly, so it doubles as a version tag.
    text << "SORVANE-GOLDEN-RENDER 1\n"
         << "# " << c.name << ": " << c.what << "\n"
         << "# 48000 Hz stereo, " << numSamples << " samples in blocks of " << blockSize
         << "; RMS dB of each channel per " << frameSamples << "-sample frame, then one sample in "
         << sampleStride << " of both channels\n"
         << "frames " << (int) s.frameDb.size() << "\n";
    // Four decimals (0.0001 dB) and seven for samples stay well inside the 0.02 dB and 1e-4
    // tolerances, so writing a summary and reading it back cannot by itself fail a comparison.
    for (const auto& f : s.frameDb)
        text << juce::String (f[0], 4) << " " << juce::String (f[1], 4) << "\n";
    text << "samples " << (int) s.samples.size() << "\n";
    for (const auto& v : s.samples)
        text << juce::String (v[0], 7) << " " << juce::String (v[1], 7) << "\n";
    return text;
}

bool fromText (const juce::String& text, Summary& s, juce::String& error)
{
    juce::StringArray lines;
    // Blank and "#" lines are dropped, so the descriptive comments of a reference may be edited
    // freely; the line number reported on damage counts only the kept lines.
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.isNotEmpty() && ! line.startsWith ("#"))
            lines.add (line);

    if (lines.isEmpty() || lines[0] != "SORVANE-GOLDEN-RENDER 1")
    {
        error = "not a golden render summary";
        return false;
    }
    int at = 1;
    // Reads a "name count" line, then exactly count rows of two numbers; past the end a JUCE
    // StringArray gives an empty string, so a truncated file yields a row without two values and
    // fails.
    auto section = [&] (const char* name, std::vector<std::array<double, 2>>& into) {
        const auto header = juce::StringArray::fromTokens (lines[at++], " ", {});
        if (header.size() != 2 || header[0] != name)
            return false;
        // A count that is not a number reads as 0, which leaves the rows unread and trips the end
        // check below.
        const int count = header[1].getIntValue();
        for (int i = 0; i < count; ++i, ++at)
        {
            const auto values = juce::StringArray::fromTokens (lines[at], " ", {});
            if (at >= lines.size() || values.size() != 2)
                return false;
            into.push_back ({ values[0].getDoubleValue(), values[1].getDoubleValue() });
        }
        return true;
    };
    // Frames must come before samples, and `at != lines.size()` rejects any line left over after
    // both sections.
    if (! section ("frames", s.frameDb) || ! section ("samples", s.samples) || at != lines.size())
    {
        error = "damaged golden render summary near line " + juce::String (at + 1);
        return false;
    }
    return true;
}

/** Empty when `actual` matches `reference` within the tolerances, else what differs. */
juce::String differences (const Summary& reference, const Summary& actual)
{
    // With different lengths no pair of rows lines up, so nothing else is compared.
    if (reference.frameDb.size() != actual.frameDb.size() || reference.samples.size() != actual.samples.size())
        return "different lengths";

    juce::StringArray found;
    int badFrames = 0, badSamples = 0;
    double worstDb = 0.0, worstSample = 0.0;
    for (size_t i = 0; i < reference.frameDb.size(); ++i)
        for (int c = 0; c < 2; ++c)
        {
            const double want = reference.frameDb[i][(size_t) c], got = actual.frameDb[i][(size_t) c];
            const double tolerance = want > quietBelowDb ? frameToleranceDb : quietFrameToleranceDb;
            const double error = std::abs (got - want);
            worstDb = std::max (worstDb, error);
            // Written as a negated `<=` so that a NaN also counts as differing; counting goes on
            // past five while only the first five are described.
            if (! (error <= tolerance) && ++badFrames <= 5)
                found.add ("frame " + juce::String ((int) i) + " (" + juce::String (i * frameSamples / sampleRate * 1000.0, 0)
                           + " ms) channel " + juce::String (c) + ": " + juce::String (got, 3) + " dB, reference "
                           + juce::String (want, 3) + " dB");
        }
    for (size_t i = 0; i < reference.samples.size(); ++i)
        for (int c = 0; c < 2; ++c)
        {
            const double error = std::abs (actual.samples[i][(size_t) c] - reference.samples[i][(size_t) c]);
            worstSample = std::max (worstSample, error);
            if (! (error <= sampleTolerance) && ++badSamples <= 5)
                found.add ("sample " + juce::String ((int) i * sampleStride) + " channel " + juce::String (c) + ": "
                           + juce::String (actual.samples[i][(size_t) c], 6) + ", reference "
                           + juce::String (reference.samples[i][(size_t) c], 6));
        }
    if (found.isEmpty())
        return {};
    return juce::String (badFrames) + " frames and " + juce::String (badSamples) + " samples differ (worst "
           + juce::String (worstDb, 3) + " dB, " + juce::String (worstSample, 6) + "):\n  " + found.joinIntoString ("\n  ");
}

// Averaging each processed sample with the untouched one keeps the signal and halves what the cut
// removed, which is what the render would be with half the cut; both inputs must have equal
// lengths.
Summary halfTheCut (const Stereo& processed, const Stereo& untouched)
{
    Stereo halved = processed;
    for (size_t c = 0; c < 2; ++c)
        for (size_t n = 0; n < halved[c].size(); ++n)
            halved[c][n] = 0.5f * (processed[c][n] + untouched[c][n]);
    return summarise (halved);
}
} // namespace

TEST (GoldenRenders, EveryPathSoundsAsItsReference)
{
    for (const auto& c : renderCases)
    {
        SCOPED_TRACE (c.name);
        const auto file = test::golden::referenceFolder().getChildFile ("renders").getChildFile (juce::String (c.name) + ".txt");
        const auto actual = summarise (render (c));

        // After regenerating, the test still reads the file back and compares it, so a fresh
        // reference also proves that toText and fromText round-trip.
        if (test::golden::regenerating())
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText (toText (c, actual), false, false, "\n")) << file.getFullPathName();
        }

        ASSERT_TRUE (file.existsAsFile()) << "missing golden reference " << file.getFullPathName()
                                          << " (SORVANE_REGENERATE_GOLDEN=1 makes it)";
        Summary reference;
        juce::String error;
        ASSERT_TRUE (fromText (file.loadFileAsString(), reference, error)) << file.getFullPathName() << ": " << error;

        const auto found = differences (reference, actual);
        if (found.isNotEmpty())
        {
            // The failing summary keeps the reference's file name, so the two files can be
            // compared side by side or copied over.
            const auto seen = test::golden::failureFolder().getChildFile ("renders").getChildFile (file.getFileName());
            seen.getParentDirectory().createDirectory();
            seen.replaceWithText (toText (c, actual), false, false, "\n");
            ADD_FAILURE() << found << "\n(this run's summary: " << seen.getFullPathName() << ")";
        }
    }
}

TEST (GoldenRenders, TheComparisonCatchesAHalvedCutAndPassesRounding)
{
    // What a render would be with half the cut, and the same render with every
    // sample nudged by a few float steps: the first must fail, the second pass.
    const auto& precise = renderCases[0];
    // The default case is the first table entry.
    const auto processed = render (precise);

    test::ProcessorRig rig;
    rig.set ("range", 0.0f);
    rig.prepare (sampleRate, blockSize);
    auto [left, right] = voice();
    // The untouched render takes the rig's defaults except Range, which is set to 0.
    const auto untouched = rig.processStereo (std::move (left), std::move (right)); // Range 0 cuts nothing

    const auto reference = summarise (processed);
    EXPECT_FALSE (differences (reference, halfTheCut (processed, { untouched[0], untouched[1] })).isEmpty());

    Stereo rounded = processed;
    for (auto& channel : rounded)
        for (size_t n = 0; n < channel.size(); ++n)
            channel[n] *= n % 2 == 0 ? 1.0f + 4.0f * FLT_EPSILON : 1.0f - 4.0f * FLT_EPSILON;
    EXPECT_EQ (differences (reference, summarise (rounded)), juce::String());

    Stereo late = processed;
    for (auto& channel : late)
        channel.insert (channel.begin(), 0.0f), channel.pop_back();
    EXPECT_FALSE (differences (reference, summarise (late)).isEmpty()) << "one sample of extra delay";
}
