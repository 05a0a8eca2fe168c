// A steady noise floor (the white-ish hiss of preamps, tape, cheap interfaces
// and field recorders, or pink room tone) is never an ess: not while the voice
// pauses, not under the voice, not alone. A real ess, long ones included,
// still is. And each ess records the depth the ride actually commanded for it.

#include "engine/SorvaneEngine.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <cmath>
#include <string>

using namespace sorvane::engine;
namespace test = sorvane::test;

namespace
{
constexpr double fs = 48000.0;
constexpr uint64_t hissSeed = 20261213;

int samples (double seconds) { return (int) std::lround (seconds * fs); }

/** Speech-like phrase: per 0.8 s a vowel (0.3 s), an ess (0.1 s), a vowel
    (0.2 s) and a short gap between words (0.2 s). */
std::vector<float> phrase (double seconds, uint64_t seed, float essAmplitude = 0.8f)
{
    std::vector<float> x ((size_t) samples (seconds), 0.0f);
    for (int start = 0, word = 0; start + samples (0.6) <= (int) x.size(); start += samples (0.8), ++word)
    {
        test::mixInto (x, test::vowel (fs, 0.3f, samples (0.3)), start);
        test::mixInto (x, test::bandNoise (fs, 5000, 9000, essAmplitude, samples (0.1), seed + (uint64_t) word), start + samples (0.3));
        test::mixInto (x, test::vowel (fs, 0.3f, samples (0.2), 180.0), start + samples (0.4));
    }
    return x;
}

enum class Hiss
{
    none,
    white,
    pink
};

/** A noise of the given RMS (dBFS) from a fixed seed: white, or pink (-3 dB
    per octave, Kellet's filter). */
std::vector<float> hiss (Hiss kind, float rmsDbfs, int length)
{
    test::Noise noise (hissSeed);
    std::vector<float> x ((size_t) length);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (auto& v : x)
    {
        const double w = noise.next();
        if (kind == Hiss::pink)
        {
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            v = (float) (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
            b6 = w * 0.115926;
        }
        else
        {
            v = (float) w;
        }
    }
    const double scale = std::pow (10.0, rmsDbfs / 20.0) / std::max (1e-12, test::rms (x.data(), length));
    for (auto& v : x)
        v = (float) (v * scale);
    return x;
}

/** What the engine did with a signal: every ess it published or still held at
    the end (as the offline renderer lists them), and the commanded depth of
    every 48-sample chunk. */
struct Outcome
{
    std::vector<EssEvent> esses;
    std::vector<float> commandedDb;

    double chunkSeconds() const { return SorvaneEngine::chunkSize / fs; }

    double longestSeconds() const
    {
        double longest = 0.0;
        for (const auto& e : esses)
            longest = std::max (longest, e.endTime - e.startTime);
        return longest;
    }

    /** The deepest command between two times. */
    float deepestDb (double from, double to) const
    {
        float deepest = 0.0f;
        for (size_t c = (size_t) std::max (0.0, from / chunkSeconds()); c < commandedDb.size() && (double) c * chunkSeconds() < to; ++c)
            deepest = std::max (deepest, commandedDb[c]);
        return deepest;
    }

    /** The share of chunks between two times commanded at least minDb. */
    double shareCutAtLeast (double from, double to, float minDb) const
    {
        int cut = 0, all = 0;
        for (size_t c = (size_t) (from / chunkSeconds()); c < commandedDb.size() && (double) c * chunkSeconds() < to; ++c, ++all)
            cut += commandedDb[c] >= minDb ? 1 : 0;
        return all > 0 ? (double) cut / all : 0.0;
    }
};

Outcome run (const std::vector<float>& x, float rideFloorDb = -10.0f)
{
    SorvaneEngine engine;
    engine.prepare (fs, 480, 1);
    engine.settings().rideFloorDb = rideFloorDb;
    Outcome out;
    for (size_t block = 0; block < x.size(); block += 480)
    {
        engine.beginBlock();
        engine.decidePath (false, (int) Style::surgical);
        for (size_t i = block; i < std::min (x.size(), block + 480); i += SorvaneEngine::chunkSize)
        {
            engine.analyseChunk (x.data() + i, (int) std::min ((size_t) SorvaneEngine::chunkSize, x.size() - i));
            out.commandedDb.push_back (engine.getCommandedDepthDb());
        }
    }
    const auto& d = engine.detector();
    EXPECT_LE (d.eventCount(), (uint64_t) DetectorChain::eventRingSize) << "the test reads the whole ring";
    for (uint64_t k = 0; k < d.eventCount(); ++k)
        out.esses.push_back (d.eventRing()[(size_t) k]);
    if (d.hasPendingEvent() && EssEventTracker::lastsLongEnough (d.pendingEvent()))
        out.esses.push_back (d.pendingEvent());
    if (d.inEvent())
        out.esses.push_back (d.currentEvent());
    return out;
}

/** `voice`, then a pause, then `voice` again, with a noise under all of it. */
struct Mix
{
    std::vector<float> clean, noisy;
    double pauseFrom = 0, pauseTo = 0;
};

Mix withPause (const std::vector<float>& voice, double pauseSeconds, Hiss kind, float hissDbfs)
{
    Mix m;
    m.clean = voice;
    m.clean.resize (voice.size() + (size_t) samples (pauseSeconds), 0.0f);
    m.clean.insert (m.clean.end(), voice.begin(), voice.end());
    m.pauseFrom = (double) voice.size() / fs;
    m.pauseTo = m.pauseFrom + pauseSeconds;
    m.noisy = m.clean;
    if (kind != Hiss::none)
        test::mixInto (m.noisy, hiss (kind, hissDbfs, (int) m.clean.size()), 0);
    return m;
}
} // namespace

TEST (Hiss, NoiseUnderAVoiceWithPausesIsNeverAnEss)
{
    struct Case
    {
        const char* what;
        Hiss kind;
        float hissDbfs;
        double pauseSeconds;
    };
    const Case cases[] = {
        { "white -75 dBFS, no pause", Hiss::white, -75.0f, 0.0 },
        { "white -65 dBFS, 4 s pause", Hiss::white, -65.0f, 4.0 },
        { "white -55 dBFS, 4 s pause", Hiss::white, -55.0f, 4.0 },
        { "white -50 dBFS, 1 s pause", Hiss::white, -50.0f, 1.0 },
        { "white -60 dBFS, 10 s pause", Hiss::white, -60.0f, 10.0 },
        { "pink -50 dBFS, 4 s pause", Hiss::pink, -50.0f, 4.0 },
        { "pink -75 dBFS, 2 s pause", Hiss::pink, -75.0f, 2.0 },
    };
    SCOPED_TRACE ("hiss seed " + std::to_string (hissSeed));
    const auto voice = phrase (3.2, 7);
    for (const auto& c : cases)
    {
        const auto m = withPause (voice, c.pauseSeconds, c.kind, c.hissDbfs);
        const auto clean = run (m.clean), noisy = run (m.noisy);
        ASSERT_GE (clean.esses.size(), 6u) << "the phrase's esses are found at all";

        EXPECT_LE (noisy.longestSeconds(), 1.0) << c.what;
        const double ratio = (double) noisy.esses.size() / (double) clean.esses.size();
        EXPECT_LE (ratio, 1.5) << c.what << ": " << noisy.esses.size() << " esses against " << clean.esses.size();
        EXPECT_GE (ratio, 1.0 / 1.5) << c.what << ": " << noisy.esses.size() << " esses against " << clean.esses.size();
        if (c.pauseSeconds > 0.0)
        {
            EXPECT_LT (noisy.deepestDb (m.pauseFrom + 0.25, m.pauseTo - 0.25), 0.5f) << c.what << ": the pause was cut";
        }
    }
}

TEST (Hiss, AQuietBrightSoundOverHissIsNoEss)
{
    // Words whose vowels end in a few fading partials in the band, every
    // other word with an ess. With a hiss under them the fading partials
    // sound as flat and bright as an ess while they sink into the hiss: only
    // a sound standing well clear of the noise may start an ess.
    auto words = [] (float partialAmplitude) {
        std::vector<float> x ((size_t) samples (8.0), 0.0f);
        for (int start = samples (0.7), word = 0; start + samples (0.8) <= (int) x.size(); start += samples (0.8), ++word)
        {
            test::mixInto (x, test::vowel (fs, 0.1f, samples (0.3)), start);
            std::vector<float> tail ((size_t) samples (0.15));
            for (size_t n = 0; n < tail.size(); ++n)
            {
                const double t = (double) n / fs, fade = 1.0 - (double) n / (double) tail.size();
                tail[n] = (float) (partialAmplitude * fade
                                   * (std::sin (2 * test::pi * 5100 * t) + 0.7 * std::sin (2 * test::pi * 5550 * t)
                                      + 0.5 * std::sin (2 * test::pi * 6050 * t)));
            }
            test::mixInto (x, tail, start + samples (0.2));
            if (word % 2 == 0)
                test::mixInto (x, test::bandNoise (fs, 5000, 9000, 0.3f, samples (0.1), 3 + (uint64_t) word), start + samples (0.45));
        }
        return x;
    };
    SCOPED_TRACE ("hiss seed " + std::to_string (hissSeed));
    struct Case
    {
        float partialAmplitude, hissDbfs;
    };
    for (const auto& c : { Case { 0.003f, -65.0f }, Case { 0.01f, -55.0f }, Case { 0.03f, -70.0f }, Case { 0.1f, -50.0f } })
    {
        const auto clean = words (c.partialAmplitude);
        auto noisy = clean;
        test::mixInto (noisy, hiss (Hiss::white, c.hissDbfs, (int) noisy.size()), 0);
        const auto heardClean = run (clean), heardNoisy = run (noisy);
        ASSERT_GE (heardClean.esses.size(), 4u) << "the words' esses are found";
        EXPECT_LE ((double) heardNoisy.esses.size(), 1.5 * (double) heardClean.esses.size())
            << "partials at " << c.partialAmplitude << ", hiss at " << c.hissDbfs << " dBFS: " << heardNoisy.esses.size()
            << " esses against " << heardClean.esses.size();
    }
}

TEST (Hiss, NoiseThatHasJustBegunIsOneEssAtMost)
{
    // Hiss with a room's rumble under it, from the start: until the floor is
    // known it may be the start of an "sss", but one, not a new ess each time
    // the rumble makes the evidence waver.
    struct Case
    {
        float rumbleAmplitude, hissDbfs;
    };
    SCOPED_TRACE ("hiss seed " + std::to_string (hissSeed));
    for (const auto& c : { Case { 0.001f, -70.0f }, Case { 0.003f, -60.0f }, Case { 0.01f, -50.0f } })
    {
        std::vector<float> x ((size_t) samples (0.6), 0.0f);
        test::mixInto (x, test::bandNoise (fs, 100, 1500, c.rumbleAmplitude, (int) x.size(), 9), 0);
        test::mixInto (x, hiss (Hiss::white, c.hissDbfs, (int) x.size()), 0);
        EXPECT_LE (run (x).esses.size(), 1u) << "rumble " << c.rumbleAmplitude << ", hiss at " << c.hissDbfs << " dBFS";

        // Nor after a click: the hiss the band falls back to is no new sound.
        test::mixInto (x, test::bandNoise (fs, 2000, 16000, 0.1f, samples (0.002), 4), samples (0.3));
        EXPECT_LE (run (x).esses.size(), 1u) << "with a click: rumble " << c.rumbleAmplitude << ", hiss at " << c.hissDbfs << " dBFS";
    }
}

TEST (Hiss, WhereTheRideCutsAnEssIsShown)
{
    // Every stretch the ride cuts lies in a published ess: where the rules
    // above hold an ess back, a cut still starts one. Among the cases, a
    // held "sss" from silence, interrupted by a vowel: its second half is
    // no new sound (the band never moved), but it is cut.
    std::vector<float> interrupted ((size_t) samples (1.5), 0.0f);
    test::mixInto (interrupted, test::bandNoise (fs, 5000, 9000, 0.5f, samples (0.4), 5), samples (0.05));
    test::mixInto (interrupted, test::vowel (fs, 0.8f, samples (0.04)), samples (0.2));
    auto voiceInHiss = phrase (4.0, 13);
    test::mixInto (voiceInHiss, hiss (Hiss::white, -55.0f, (int) voiceInHiss.size()), 0);
    const std::pair<const char*, std::vector<float>> cases[] = { { "an interrupted sss", interrupted },
                                                                 { "a phrase in hiss", voiceInHiss } };
    for (const auto& [what, signal] : cases)
    {
        const auto o = run (signal);
        int cuts = 0;
        for (size_t c = 0; c < o.commandedDb.size(); ++c)
        {
            if (o.commandedDb[c] < 0.5f || (c > 0 && o.commandedDb[c - 1] >= 0.5f))
                continue;
            ++cuts;
            const double t = (double) c * o.chunkSeconds();
            const bool shown = std::any_of (o.esses.begin(), o.esses.end(), [t] (const EssEvent& e) {
                return e.startTime <= t + 0.001 && t <= e.endTime + 0.014;
            });
            EXPECT_TRUE (shown) << what << ": a cut from " << t << " s is in no ess";
        }
        EXPECT_GE (cuts, 2) << what << ": the check means something only if cuts begin";
    }
}

TEST (Hiss, NoiseAloneIsCutAtMostUntilItsFloorIsKnown)
{
    // With nothing before it, steady hiss might be the start of an "sss" for
    // as long as an ess can last; after that it is the floor, and costs nothing.
    for (const float level : { -80.0f, -70.0f, -50.0f, -30.0f })
    {
        const auto alone = run (hiss (Hiss::white, level, samples (10.0)));
        EXPECT_LE (alone.esses.size(), 1u) << level << " dBFS";
        EXPECT_LE (alone.longestSeconds(), 1.0) << level << " dBFS";
        EXPECT_LT (alone.deepestDb (1.0, 10.0), 0.01f) << level << " dBFS";
    }
}

TEST (Hiss, NoiseUnderTheDetectorsFloorIsNeverAnEss)
{
    // Noise at 24-bit dither's level, where the band's envelope reads nothing:
    // never an ess, not even while the floor is learnt, and never cut, alone
    // or in a voice's pause.
    const auto voice = phrase (3.0, 7);
    const auto clean = run (withPause (voice, 4.0, Hiss::none, 0.0f).clean);
    for (const float level : { -140.0f, -150.0f })
    {
        const auto alone = run (hiss (Hiss::white, level, samples (10.0)));
        EXPECT_EQ (alone.esses.size(), 0u) << level << " dBFS alone";
        EXPECT_EQ (alone.deepestDb (0.0, 10.0), 0.0f) << level << " dBFS alone";

        const auto m = withPause (voice, 4.0, Hiss::white, level);
        const auto noisy = run (m.noisy);
        EXPECT_LE (noisy.longestSeconds(), 1.0) << level << " dBFS under a voice";
        EXPECT_EQ (noisy.esses.size(), clean.esses.size()) << level << " dBFS under a voice";
        EXPECT_LT (noisy.deepestDb (m.pauseFrom + 0.25, m.pauseTo - 0.25), 0.01f) << level << " dBFS: the pause was cut";
    }
}

TEST (Hiss, UnderTheDetectorsFloorANoiseIsHeardAsSilence)
{
    // A second of noise from the start, hop by hop: at or under -140 dBFS RMS
    // (24-bit dither, a white noise just under) the detector hears digital
    // silence (every frame the same, to the bit) and skips the transform; a
    // noise a few dB over it is heard (its shape moves the frames) and
    // transformed.
    struct Case
    {
        const char* what;
        std::vector<float> noise;
        bool heardAsSilence;
    };
    const int length = samples (1.0);
    const Case cases[] = { { "24-bit dither", test::dither24 (length, hissSeed), true },
                           { "white -141 dBFS", hiss (Hiss::white, -141.0f, length), true },
                           { "white -137 dBFS", hiss (Hiss::white, -137.0f, length), false } };

    struct Heard
    {
        std::vector<DetectorFrame> frames;
        int transformed = 0;
    };
    auto hear = [] (const std::vector<float>& x) {
        DetectorChain detector;
        detector.prepare (fs, false);
        Heard h;
        for (size_t i = 0; i + Stft::hopSize <= x.size(); i += Stft::hopSize)
        {
            detector.processBlock (x.data() + i, Stft::hopSize);
            h.frames.push_back (detector.lastFrame());
            h.transformed += detector.transform().lastFrameTransformed() ? 1 : 0;
        }
        return h;
    };
    const auto silence = hear (test::silence (length));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.what) + ", hiss seed " + std::to_string (hissSeed));
        const auto noise = hear (c.noise);
        ASSERT_EQ (noise.frames.size(), silence.frames.size());
        int sameFrames = 0;
        for (size_t f = 0; f < noise.frames.size(); ++f)
            sameFrames += std::memcmp (&noise.frames[f], &silence.frames[f], sizeof (DetectorFrame)) == 0 ? 1 : 0;
        if (c.heardAsSilence)
        {
            EXPECT_EQ (sameFrames, (int) silence.frames.size());
            EXPECT_EQ (noise.transformed, 0);
        }
        else
        {
            EXPECT_LT (sameFrames, 10);
            // All but the first frames, mostly the zeros before the start.
            EXPECT_GE (noise.transformed, (int) noise.frames.size() - 3);
        }
    }
}

TEST (Hiss, LongRealEssInHissIsStillCut)
{
    // A vowel, then a held "sss" of 0.5 s standing well above a -65 dBFS hiss,
    // then the hiss alone: the whole "sss" is an ess and is turned down.
    std::vector<float> x ((size_t) samples (3.0), 0.0f);
    test::mixInto (x, test::vowel (fs, 0.3f, samples (0.5)), samples (0.5));
    test::mixInto (x, test::bandNoise (fs, 4500, 10000, 0.5f, samples (0.5), 3), samples (1.0));
    test::mixInto (x, hiss (Hiss::white, -65.0f, (int) x.size()), 0);

    const auto o = run (x);
    const auto held = std::find_if (o.esses.begin(), o.esses.end(), [] (const EssEvent& e) { return e.startTime > 0.95 && e.startTime < 1.05; });
    ASSERT_NE (held, o.esses.end()) << "the held sss is an ess";
    EXPECT_GT (held->endTime - held->startTime, 0.45);
    // Past the detector's usual onset ramp, the whole held sss is cut to Range.
    EXPECT_GT (o.shareCutAtLeast (1.10, 1.48, 5.0f), 0.95) << "cut throughout";
    EXPECT_LT (o.deepestDb (1.7, 3.0), 0.01f) << "the hiss after it is left alone";
}

TEST (Hiss, EachEssRecordsTheDepthTheRideCommanded)
{
    // On real esses, on hiss alone, and with a ride floor that holds the cut
    // below the detector's wish (0 dB: the band never goes under the voice
    // level; softer esses stand less than Range above it), each ess's
    // peakCommandedDb is the deepest command within it.
    struct Case
    {
        const char* what;
        std::vector<float> signal;
        float rideFloorDb;
        bool rideHoldsBack; // the wish and the command must differ somewhere
    };
    const auto voice = phrase (4.0, 11);
    const Case cases[] = {
        { "esses in a phrase", voice, -10.0f, false },
        { "white hiss alone", hiss (Hiss::white, -70.0f, samples (4.0)), -10.0f, false },
        { "softer esses, the ride floor at the voice level", phrase (4.0, 11, 0.5f), 0.0f, true },
    };
    for (const auto& c : cases)
    {
        const auto o = run (c.signal, c.rideFloorDb);
        ASSERT_FALSE (o.esses.empty()) << c.what;
        bool heldBack = false;
        for (const auto& e : o.esses)
        {
            // The ess spans its frames up to its release, 12 ms past its last active frame.
            const float within = o.deepestDb (e.startTime, e.endTime + 0.001);
            const float withRelease = o.deepestDb (e.startTime, e.endTime + 0.014);
            EXPECT_GE (e.peakCommandedDb, within) << c.what << ", ess at " << e.startTime << " s";
            EXPECT_LE (e.peakCommandedDb, withRelease) << c.what << ", ess at " << e.startTime << " s";
            EXPECT_LE (e.peakCommandedDb, e.peakDepthDb) << c.what << ": the ride never commands more than the wish";
            heldBack = heldBack || e.peakCommandedDb < e.peakDepthDb - 0.5f;
        }
        EXPECT_EQ (heldBack, c.rideHoldsBack) << c.what;
    }
}
