// A mono source on a stereo track: while both channels carry the same
// samples, the spectral path renders the left channel once for both, and a
// channel fed exactly what the detector hears takes the detector's spectra.
// Shared or not, every output sample must be what rendering each channel on
// its own, with its own transforms, gives, through channels that meet, part,
// meet again and fall silent.

#include "engine/Silence.h"
#include "engine/SorvaneEngine.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace sorvane::engine;
namespace test = sorvane::test;

namespace
{
constexpr double fs = 48000.0;

struct Stretch
{
    int length;
    bool same; // the right channel is the left one, or 0.7 times it
    bool silent;
};

struct Rendered
{
    std::vector<float> left, right;
    int sharedChunks = 0, sharedChunksInStereo = 0;
};

/** The stretches one after another: speech with esses, or digital silence. */
Rendered render (const std::vector<Stretch>& stretches, Style style, float channelLink, int chunk, bool shared)
{
    SorvaneEngine engine;
    engine.prepare (fs, 512, 2);
    engine.settings().style = (int) style;
    engine.settings().channelLink = channelLink;

    Rendered r;
    std::vector<bool> sameAt;
    for (const auto& s : stretches)
    {
        const auto voice = s.silent ? test::silence (s.length) : test::vowelAndEsses (fs, s.length, 1.0f, 0.05);
        r.left.insert (r.left.end(), voice.begin(), voice.end());
        for (float v : voice)
        {
            r.right.push_back (s.same ? v : 0.7f * v);
            sameAt.push_back (s.same);
        }
    }

    std::vector<float> feed (SorvaneEngine::chunkSize);
    for (size_t i = 0; i < r.left.size(); i += (size_t) chunk)
    {
        const int n = (int) std::min ((size_t) chunk, r.left.size() - i);
        engine.beginBlock();
        engine.decidePath (false, (int) style);
        float* left = r.left.data() + i;
        float* right = r.right.data() + i;
        for (int j = 0; j < n; ++j)
            feed[(size_t) j] = 0.5f * (left[j] + right[j]);
        const bool silent = isPositiveZero (left, n) && isPositiveZero (right, n);
        if (silent)
            engine.analyseSilentChunk (n);
        else
            engine.analyseChunk (feed.data(), n);

        if (silent && engine.restsOnSilence (2))
        {
            engine.restChunk (n, 2);
        }
        else if (shared)
        {
            engine.renderStereo (left, right, n, nullptr, nullptr);
        }
        else
        {
            engine.renderPath (left, n, 0, nullptr);
            engine.renderPath (right, n, 1, nullptr);
        }
        if (engine.sharesSpectralChannels())
        {
            ++r.sharedChunks;
            r.sharedChunksInStereo += sameAt[i] ? 0 : 1;
        }
    }
    return r;
}
} // namespace

TEST (SharedChannels, SharedRenderingGivesEachChannelsOwnOutput)
{
    // clang-format off
    const std::vector<Stretch> stretches {
        { 24000, true, false },   // a mono source from the start
        { 9600, false, false },   // the channels part
        { 19200, true, false },   // and meet again (the transforms catch up first)
        { 30000, true, true },    // silence: the transforms come to rest
        { 14400, true, false },   // mono again from rest
        { 4800, false, false },   // and a last parting
    };
    // clang-format on
    struct Case
    {
        Style style;
        float channelLink; // 0: each channel its own cut
        int chunk;
    };
    // clang-format off
    const Case cases[] = {
        { Style::surgical, 100.0f, 48 }, { Style::split, 100.0f, 48 }, { Style::smooth, 100.0f, 48 },
        { Style::surgical, 0.0f, 48 },   { Style::surgical, 100.0f, 17 }, { Style::split, 30.0f, 29 },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("style " + std::to_string ((int) c.style) + ", link " + std::to_string ((int) c.channelLink) + ", chunk "
                      + std::to_string (c.chunk));
        const auto shared = render (stretches, c.style, c.channelLink, c.chunk, true);
        const auto own = render (stretches, c.style, c.channelLink, c.chunk, false);
        ASSERT_EQ (shared.left.size(), own.left.size());
        for (size_t i = 0; i < own.left.size(); ++i)
        {
            ASSERT_EQ (std::memcmp (&shared.left[i], &own.left[i], sizeof (float)), 0) << "left, sample " << i;
            ASSERT_EQ (std::memcmp (&shared.right[i], &own.right[i], sizeof (float)), 0) << "right, sample " << i;
        }
        // The check means something only if the sharing ran, and never while the channels differed.
        EXPECT_GT (shared.sharedChunks, (int) (own.left.size() / (size_t) c.chunk) / 2);
        EXPECT_EQ (shared.sharedChunksInStereo, 0);
        EXPECT_EQ (own.sharedChunks, 0);
    }
}

namespace
{
enum class Layout
{
    mono,     // one channel, the detector fed that channel
    dualMono, // two equal channels, rendered together
    mid,      // the mid signal of a stereo pair, which the detector hears too
    stereo    // two different channels: the detector hears neither alone
};

struct Reused
{
    std::vector<float> out;
    int reusingChunks = 0;
};

/** Renders `x` (and 0.6 x - 0.2 x delayed, where the layout has a second
    channel that differs) with the given chunk size, switching to Live and
    back once, as the processor feeds the detector for each layout. */
Reused renderReusing (const std::vector<float>& x, Layout layout, Style style, int chunk, bool reuse)
{
    SorvaneEngine engine;
    engine.prepare (fs, 512, 2);
    engine.setReusesDetectorSpectra (reuse);
    engine.settings().style = (int) style;

    Reused r;
    std::vector<float> left = x, right (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        right[i] = layout == Layout::dualMono ? x[i] : 0.6f * x[i] - 0.2f * (i >= 7 ? x[i - 7] : 0.0f);
    std::vector<float> feed (SorvaneEngine::chunkSize), mid (SorvaneEngine::chunkSize);
    for (size_t i = 0; i < x.size(); i += (size_t) chunk)
    {
        const int n = (int) std::min ((size_t) chunk, x.size() - i);
        const bool live = i >= x.size() / 3 && i < x.size() / 2;
        engine.beginBlock();
        engine.decidePath (live, (int) style);
        float* l = left.data() + i;
        float* rr = right.data() + i;
        for (int j = 0; j < n; ++j)
            feed[(size_t) j] = layout == Layout::mono ? l[j] : 0.5f * (l[j] + rr[j]);
        engine.analyseChunk (feed.data(), n);
        switch (layout)
        {
            case Layout::mono:
                engine.renderPath (l, n, 0, nullptr);
                break;
            case Layout::dualMono:
            case Layout::stereo:
                engine.renderStereo (l, rr, n, nullptr, nullptr);
                break;
            case Layout::mid:
                for (int j = 0; j < n; ++j)
                    mid[(size_t) j] = 0.5f * (l[j] + rr[j]);
                engine.renderPath (mid.data(), n, 0, nullptr);
                std::copy (mid.begin(), mid.begin() + n, l);
                break;
        }
        float* channels[2] = { l, rr };
        engine.applyPathFade (channels, layout == Layout::mono || layout == Layout::mid ? 1 : 2, n);
        r.reusingChunks += engine.reusesDetectorSpectra() ? 1 : 0;
    }
    r.out = left;
    if (layout != Layout::mono && layout != Layout::mid)
        r.out.insert (r.out.end(), right.begin(), right.end());
    return r;
}
} // namespace

TEST (SharedChannels, TheDetectorsSpectraServeTheChannelThatHearsTheSame)
{
    std::vector<float> x;
    for (const int length : { 24000, 9000, 20000 })
    {
        const auto voice = test::vowelAndEsses (fs, length, 1.0f, 0.05);
        x.insert (x.end(), voice.begin(), voice.end());
        x.insert (x.end(), 3000, 0.0f); // a pause the transforms rest in
    }
    // A voice that stops dead into 24-bit dither while its last ess is cut: the
    // detector hears the dither as silence and leaves no spectrum to take.
    const auto last = test::vowelAndEsses (fs, 9000, 1.0f, 0.05);
    const auto dither = test::dither24 (4000, 11);
    x.insert (x.end(), last.begin(), last.end());
    x.insert (x.end(), dither.begin(), dither.end());
    struct Case
    {
        Layout layout;
        Style style;
        int chunk;
        bool reuses;
    };
    // clang-format off
    const Case cases[] = {
        { Layout::mono, Style::surgical, 48, true },     { Layout::mono, Style::smooth, 17, true },
        { Layout::dualMono, Style::surgical, 48, true }, { Layout::dualMono, Style::split, 31, true },
        { Layout::mid, Style::surgical, 48, true },      { Layout::stereo, Style::surgical, 48, false },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("layout " + std::to_string ((int) c.layout) + ", style " + std::to_string ((int) c.style) + ", chunk "
                      + std::to_string (c.chunk));
        const auto reusing = renderReusing (x, c.layout, c.style, c.chunk, true);
        const auto own = renderReusing (x, c.layout, c.style, c.chunk, false);
        ASSERT_EQ (reusing.out.size(), own.out.size());
        for (size_t i = 0; i < own.out.size(); ++i)
            ASSERT_EQ (std::memcmp (&reusing.out[i], &own.out[i], sizeof (float)), 0) << "sample " << i;
        EXPECT_EQ (own.reusingChunks, 0);
        if (c.reuses)
            // At least the third before the switch to Live: a transform restarted
            // mid-hop may never line up with the detector's again.
            EXPECT_GT (reusing.reusingChunks, (int) (x.size() / (size_t) c.chunk) / 4) << "the check means something only if the spectra were reused";
        else
            EXPECT_EQ (reusing.reusingChunks, 0);
    }
}
