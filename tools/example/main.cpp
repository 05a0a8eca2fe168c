// sorvane-example: writes a short synthetic vocal phrase (sung vowels with
// vibrato, sibilants of varying harshness, a plosive click) so the de-esser
// can be tried on a fresh machine without any recordings. Deterministic.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr double pi = 3.14159265358979323846;

// An xorshift generator using shifts of 13, 7 and 17, giving a repeatable noise sequence.
struct Noise
{
    // The seed is fixed and nonzero; an xorshift state of zero would stay zero forever.
    uint64_t state = 0x2545f4914f6cdd1dull;
    float next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Dropping 11 bits leaves 53, and dividing by 2^53 gives [0, 1). Doubling and subtracting
        // 1 maps that to [-1, 1).
        return (float) ((double) (state >> 11) / 9007199254740992.0 * 2.0 - 1.0);
    }
};

// A biquad band-pass with b1 = 0 and b2 = -b0, so its gain at the centre frequency is 1.
struct BandPass
{
    double b0, b2, a1, a2, z1 = 0, z2 = 0;
    BandPass (double fs, double centre, double q)
    {
        // w is the centre frequency in radians per sample. For 6500 Hz at 48 kHz with q 1.2, w ≈
        // 0.851 and alpha ≈ 0.752 / 2.4 ≈ 0.313.
        const double w = 2 * pi * centre / fs, alpha = std::sin (w) / (2 * q), a0 = 1 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2 * std::cos (w) / a0;
        a2 = (1 - alpha) / a0;
    }
    // Transposed direct form II; since b1 is zero, z1 takes no input term.
    double process (double x)
    {
        const double y = b0 * x + z1;
        z1 = -a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// A linear fade in and out, flat at 1 in between. With length 0.45 and fade 0.03, t = 0.015 gives
// 0.5.
float envelope (double t, double length, double fade)
{
    if (t < 0 || t > length)
        return 0.0f;
    return (float) std::min ({ 1.0, t / fade, (length - t) / fade });
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: sorvane-example OUT.wav\n");
        return 2;
    }
    const double fs = 48000.0;
    const int length = (int) (6.0 * fs);
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();
    Noise noise;

    // Phrase: vowel, ess, vowel, ess, ... with ess loudness rising from soft to harsh.
    struct Segment
    {
        double start, length;
        bool ess;
        float level;
        double pitch;
    };
    std::vector<Segment> phrase;
    // The eight pairs take 3.6 s of vowels and 0.86 s of ess, so the phrase ends at 4.66 s, before
    // the click at 5.1 s.
    double t = 0.2;
    const float essLevels[] = { 0.15f, 0.35f, 0.6f, 0.9f, 0.45f, 1.1f, 0.25f, 0.8f };
    for (int i = 0; i < 8; ++i)
    {
        // The vowel pitch cycles through 180, 200 and 220 Hz.
        phrase.push_back ({ t, 0.45, false, 0.25f, 180.0 + 20.0 * (i % 3) });
        t += 0.45;
        phrase.push_back ({ t, 0.09 + 0.02 * (i % 3), true, essLevels[i], 0.0 });
        t += 0.09 + 0.02 * (i % 3);
    }

    for (const auto& s : phrase)
    {
        const int first = (int) (s.start * fs), count = (int) (s.length * fs);
        if (s.ess)
        {
            // New filters for each ess keep one burst's filter state from leaking into the next.
            BandPass shape1 (fs, 6500.0, 1.2), shape2 (fs, 8000.0, 1.5);
            for (int n = 0; n < count && first + n < length; ++n)
            {
                const float v = (float) (s.level * 2.0 * shape2.process (shape1.process (noise.next())))
                                * envelope (n / fs, s.length, 0.012);
                audio.addSample (0, first + n, v);
                // The right channel takes 0.9 of the ess and the full vowel, so the two channels
                // differ slightly.
                audio.addSample (1, first + n, v * 0.9f);
            }
        }
        else
        {
            for (int n = 0; n < count && first + n < length; ++n)
            {
                const double time = n / fs;
                // Vibrato of ±1 % at 5.5 Hz.
                const double f0 = s.pitch * (1.0 + 0.01 * std::sin (2 * pi * 5.5 * time));
                double v = 0.0;
                // Harmonics stop below 3500 Hz: at 180 Hz that is h = 1..19.
                for (int h = 1; h * s.pitch < 3500.0; ++h)
                {
                    // A falling spectrum with a formant bump near 700 Hz.
                    const double f = h * s.pitch;
                    // A Gaussian gain of 3 at 700 Hz, falling to about 1.74 at 450 Hz and 950 Hz.
                    const double formant = 1.0 + 2.0 * std::exp (-std::pow ((f - 700.0) / 250.0, 2.0));
                    v += formant / h * std::sin (2 * pi * h * f0 * time + 0.3 * h);
                }
                const float sample = (float) (s.level * v * 0.5) * envelope (time, s.length, 0.03);
                audio.addSample (0, first + n, sample);
                audio.addSample (1, first + n, sample);
            }
        }
    }

    // A plosive "t": a sharp click the de-esser must leave alone.
    const int click = (int) (5.1 * fs);
    // 200 samples, about 4.2 ms, decaying by a factor of e every 30 samples.
    for (int n = 0; n < 200; ++n)
    {
        const float v = 0.6f * noise.next() * std::exp (-n / 30.0f);
        audio.addSample (0, click + n, v);
        audio.addSample (1, click + n, v);
    }

    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    // FileOutputStream writes after any existing content, so the old file is removed first.
    out.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (out);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (stream->openedOk())
        writer.reset (wav.createWriterFor (stream.get(), fs, 2, 24, {}, 0));
    if (writer == nullptr)
    {
        std::fprintf (stderr, "sorvane-example: cannot write '%s'\n", out.getFullPathName().toRawUTF8());
        return 1;
    }
    // Once the writer is created it owns the stream, so the unique_ptr gives it up to avoid a
    // second delete.
    stream.release();
    // Scales the loudest sample in either channel to 0.9, and the 0.001 floor avoids dividing by
    // zero.
    audio.applyGain (0.9f / std::max (0.001f, audio.getMagnitude (0, length)));
    writer->writeFromAudioSampleBuffer (audio, 0, length);
    return 0;
}
