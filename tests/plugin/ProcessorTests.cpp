/*
 * Tests the processor the way a host meets it, mostly through ProcessorRig: buses and layouts,
 * reported latency and tail, bypass alignment, crossfade and loudness match, the listen auditions,
 * de-essing of a vowel-and-esses signal, mono and mid/side handling, meters and the input tap, the
 * editor factory and the parameter list. Most tests set parameters on a fresh rig, prepare it,
 * then process whole signals in place block by block. In latency mode 0 the output trails the
 * input by `latency` samples, so reads of the output are shifted by that much. A latency change
 * shows in getLatencySamples only after pumpMessages has run the queued update.
 */
#include "ProcessorRig.h"
#include "support/Signals.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

using namespace sorvane;
using test::ProcessorRig;

namespace
{
// Expected output offsets add this only when latencyMode is 0; mode 1 is expected to report and
// add zero.
constexpr int latency = 191; // samples, Precise mode, at every sample rate

/** The latency report follows a mode change through an update posted to the
    message thread: run what is queued. */
void pumpMessages()
{
    // An ASSERT in a void helper ends only the helper: the failure is still recorded, but the
    // calling test carries on to its next check.
    ASSERT_TRUE (test::runQueuedMessages());
}

// Takes a start offset into the vector; start + length must lie inside x, since nothing here
// checks the bounds.
double rmsDb (const std::vector<float>& x, int start, int length)
{
    return test::rmsDb (x.data() + start, length);
}

} // namespace

// Covers bus names and which single-bus layouts checkBusesLayoutSupported accepts: mono to mono,
// mono to stereo and stereo to stereo pass, while stereo to mono and 5.1 are refused.
TEST (Processor, NamedBusesInTheLayoutsItSupports)
{
    sorvane::plugin::SorvaneAudioProcessor p;
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");

    using Set = juce::AudioChannelSet;
    struct Layout
    {
        Set in, out;
        bool supported;
    };
    // Each case builds a layout of exactly one input bus and one output bus; the third field is
    // the answer the processor must give.
    for (const Layout& l : { Layout { Set::mono(), Set::mono(), true }, Layout { Set::mono(), Set::stereo(), true },
                             Layout { Set::stereo(), Set::stereo(), true }, Layout { Set::stereo(), Set::mono(), false },
                             Layout { Set::create5point1(), Set::create5point1(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (l.in);
        layout.outputBuses.add (l.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), l.supported) << l.in.getDescription() << " -> " << l.out.getDescription();
    }
}

TEST (Processor, NothingSoundsAfterTheTailItReports)
{
    // A host may stop processing once the input has been silent for the
    // latency plus the reported tail: whatever still rings then is cut off.
    // Every path, audition and the bypass must be quiet (-100 dBFS) by then.
    const double fs = 48000.0;
    // Half a second of signal, then half a second of zeros, so the window after latency plus tail
    // has room to fall inside the buffer.
    const int voiced = (int) (0.5 * fs);
    auto input = test::vowelAndEsses (fs, voiced);
    input.resize ((size_t) voiced + (size_t) (fs / 2), 0.0f);
    // Only printed, never asserted: it is the maximum over all 48 combinations (2 latency modes ×
    // 3 styles × 4 listens × 2 bypass states).
    size_t slowest = 0; // samples after the input's end until the last sample above -100 dBFS

    for (const int latencyMode : { 0, 1 })
        for (const int style : { 0, 1, 2 })
            for (const int listen : { params::listenOff, params::listenBand, params::listenVoice, params::listenRemoved })
                for (const float bypass : { 0.0f, 1.0f })
                {
                    ProcessorRig rig;
                    rig.setChoice ("latencyMode", latencyMode);
                    rig.setChoice ("style", style);
                    rig.setChoice ("listen", listen);
                    rig.set ("bypass", bypass);
                    rig.set ("range", 12.0f);
                    rig.prepare (fs);
                    const auto out = rig.processStereo (input, input);

                    // Where silence must start: the end of the voice, plus the reported latency,
                    // plus the tail rounded up to whole samples (in Precise mode, 191 samples plus
                    // ceil(tail × 48000)).
                    const auto quietFrom = (size_t) voiced + (size_t) rig.processor.getLatencySamples()
                                           + (size_t) std::ceil (rig.processor.getTailLengthSeconds() * fs);
                    // If latency plus tail reached past the half second of zeros, the check window
                    // would be empty and the test would pass vacuously, so it stops here instead.
                    ASSERT_LT (quietFrom, input.size());

                    float before = 0.0f, after = 0.0f;
                    // Only the left channel's peak during the voice is taken, as proof that this
                    // path passes sound at all.
                    for (size_t n = 0; n < (size_t) voiced; ++n)
                        before = std::max (before, std::abs (out[0][n]));
                    for (size_t n = quietFrom; n < input.size(); ++n)
                        after = std::max ({ after, std::abs (out[0][n]), std::abs (out[1][n]) });
                    // 1e-5 is -100 dBFS. The count is the distance past the voice's end to the
                    // last loud sample, plus one, so a loud sample at index voiced counts as one
                    // sample.
                    for (size_t n = (size_t) voiced; n < input.size(); ++n)
                        if (std::abs (out[0][n]) >= 1.0e-5f || std::abs (out[1][n]) >= 1.0e-5f)
                            slowest = std::max (slowest, n - (size_t) voiced + 1);

                    const auto what = "latency " + std::to_string (latencyMode) + " style " + std::to_string (style)
                                      + " listen " + std::to_string (listen) + " bypass " + std::to_string ((int) bypass);
                    // The Removed audition may rightly play next to nothing, so only the other
                    // listens must show the voice.
                    if (listen != params::listenRemoved)
                    {
                        EXPECT_GT (before, 0.05f) << what << ": the voice plays";
                    }
                    EXPECT_LT (after, 1.0e-5f) << what << ": " << juce::Decibels::gainToDecibels (after) << " dBFS after the tail";
                }

    std::printf ("the slowest path falls below -100 dBFS %.1f ms after the input ends\n", 1000.0 * (double) slowest / fs);
}

TEST (Processor, ProgramAndMidiCallsFromAHostChangeNothing)
{
    // The plug-in has one program, which is the session itself, and takes no
    // MIDI: a host that selects or renames programs, or sends MIDI with the
    // audio, changes neither the sound nor what the session saves.
    const double fs = 48000.0;
    const auto input = test::vowelAndEsses (fs, (int) (0.4 * fs));

    // Two rigs with identical settings: quiet gets plain processing, while busy also receives
    // program calls and MIDI.
    ProcessorRig quiet, busy;
    for (auto* rig : { &quiet, &busy })
    {
        rig->set ("amount", 130.0f);
        rig->setChoice ("style", 2);
        rig->prepare (fs);
    }

    // Runs from -1 up to getNumPrograms inclusive, so both ends are out-of-range indices.
    for (int program = -1; program <= busy.processor.getNumPrograms(); ++program)
    {
        busy.processor.setCurrentProgram (program);
        busy.processor.changeProgramName (program, "Host's name");
    }

    // Both start as copies of the input and are processed in place, one per rig.
    std::vector<std::vector<float>> expected { input, input }, heard { input, input };
    quiet.process (expected);

    juce::MidiBuffer midi;
    // Repeats ProcessorRig::process by hand so each block can carry MIDI: a note-on at its first
    // sample, a controller at its middle and a full pitch bend at its last.
    for (int start = 0; start < (int) input.size(); start += busy.blockSize)
    {
        const int n = std::min (busy.blockSize, (int) input.size() - start);
        float* pointers[] = { heard[0].data() + start, heard[1].data() + start };
        juce::AudioBuffer<float> buffer (pointers, 2, n);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), n / 2);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), n - 1);
        busy.processor.processBlock (buffer, midi);
    }

    // Exact float equality: neither the program calls nor the MIDI may change a single sample.
    for (size_t c = 0; c < 2; ++c)
        for (size_t n = 0; n < input.size(); ++n)
            ASSERT_EQ (heard[c][n], expected[c][n]) << "channel " << c << " sample " << n;

    juce::MemoryBlock quietState, busyState;
    quiet.processor.getStateInformation (quietState);
    busy.processor.getStateInformation (busyState);
    // MemoryBlock equality compares the two saved states byte for byte.
    EXPECT_TRUE (quietState == busyState) << "the saved session";
}

// At each rate Precise reports 191 samples. Switching to mode 1 shows as 0 only after the message
// pump, and preparing again in mode 1 must keep it at 0.
TEST (Processor, ReportsLatencyPerModeAndFollowsChanges)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        ProcessorRig rig;
        rig.prepare (rate);
        EXPECT_EQ (rig.processor.getLatencySamples(), latency) << rate;

        rig.setChoice ("latencyMode", 1);
        pumpMessages();
        EXPECT_EQ (rig.processor.getLatencySamples(), 0) << rate;
        rig.prepare (rate);
        EXPECT_EQ (rig.processor.getLatencySamples(), 0);

        rig.setChoice ("latencyMode", 0);
        pumpMessages();
        EXPECT_EQ (rig.processor.getLatencySamples(), latency);
    }
}

// With bypass on, an impulse at sample 100 must come out at unity at 100 + 191 in Precise mode and
// at 100 in Live mode, so turning bypass on or off never shifts the timing.
TEST (Processor, DryPathFollowsTheRunningPathSoBypassStaysAligned)
{
    for (const int mode : { 0, 1 })
    {
        ProcessorRig rig;
        rig.setChoice ("latencyMode", mode);
        rig.set ("bypass", 1.0f);
        rig.prepare();
        auto impulse = test::silence (4096);
        impulse[100] = 1.0f;
        const auto out = rig.processStereo (impulse, impulse);
        const int expectedAt = 100 + (mode == 0 ? latency : 0);
        EXPECT_NEAR (out[0][(size_t) expectedAt], 1.0f, 1e-4f) << "mode " << mode;
        EXPECT_NEAR (out[1][(size_t) expectedAt], 1.0f, 1e-4f) << "mode " << mode;
    }
}

TEST (Processor, BypassCrossfadesOverTenMilliseconds)
{
    ProcessorRig rig;
    rig.set ("output", -12.0f);
    // 480-sample blocks are 10 ms at 48 kHz, so the whole crossfade falls in the first block of
    // the second pass.
    rig.prepare (48000.0, 480);
    const auto tone = test::sine (48000.0, 1000.0, 0.5f, 48000);
    const auto settled = rig.processStereo (tone, tone);

    rig.set ("bypass", 1.0f);
    const auto out = rig.processStereo (tone, tone); // whole cycles: the phase carries on

    // Processed output sits 12 dB down; the bypassed dry signal plays at the
    // matched loudness, clamped at -3.1 dB, and the change takes 10 ms.
    const double processedDb = 20.0 * std::log10 (0.5 * 0.2512 / std::sqrt (2.0));
    // For an amplitude 0.5 sine the RMS is 0.5/√2; 0.2512 is the gain for -12 dB and 0.7 is the
    // bypass clamp.
    const double bypassedDb = 20.0 * std::log10 (0.5 * 0.7 / std::sqrt (2.0));
    EXPECT_NEAR (rmsDb (settled[0], 48000 - 480, 480), processedDb, 0.1);
    // Samples 480 to 1439, after the fade, must sit at the bypassed level.
    EXPECT_NEAR (rmsDb (out[0], 480, 960), bypassedDb, 0.1);
    // A 48-sample window centred on sample 240, the middle of the 480-sample fade, must lie
    // clearly between the two levels.
    const double halfWay = rmsDb (out[0], 216, 48);
    EXPECT_GT (halfWay, processedDb + 3.0) << "half way through the fade";
    EXPECT_LT (halfWay, bypassedDb - 1.0) << "half way through the fade";
}

TEST (Processor, BypassPlaysAtTheLoudnessOfTheProcessedOutput)
{
    struct Case
    {
        float outputDb;
        double expectedBypassDb;
    };
    // -2 dB trim: bypass comes out 2 dB down; +12 dB: the match saturates at 1.4 (+2.9 dB).
    for (const Case c : { Case { -2.0f, -2.0 }, Case { 12.0f, 20.0 * std::log10 (1.4) } })
    {
        ProcessorRig rig;
        rig.set ("output", c.outputDb);
        rig.prepare();
        const auto tone = test::sine (48000.0, 440.0, 0.3f, 96000);
        rig.processStereo (tone, tone); // two seconds: the 400 ms averages settle
        rig.set ("bypass", 1.0f);
        const auto tail = test::sine (48000.0, 440.0, 0.3f, 48000);
        const auto out = rig.processStereo (tail, tail);
        // The bypass gain is the output's RMS minus the input's over the last half second, once
        // the match has had two seconds to settle.
        EXPECT_NEAR (rmsDb (out[0], 24000, 24000) - rmsDb (tail, 24000, 24000), c.expectedBypassDb, 0.2) << c.outputDb;
    }
}

TEST (Processor, ListenModes)
{
    const double fs = 48000.0;
    // A tone well below the band and one at its (geometric) centre, 4500-10000 Hz.
    struct Case
    {
        int listen;
        double hz, minDb, maxDb;
    };
    // 6708 Hz is the geometric centre √(4500 × 10000) ≈ 6708. Bypass on and Output +6 dB are set
    // in every case, so a gain near 0 dB for Voice shows the auditions ignore both.
    const Case cases[] = {
        // Band: the band alone, of the unprocessed signal (Linkwitz-Riley skirts
        // take about 3 dB at the centre of a one-octave band); bypass and trim ignored.
        { params::listenBand, 500.0, -200.0, -40.0 },
        { params::listenBand, 6708.0, -3.5, -2.0 },
        // Voice: everything outside the band.
        { params::listenVoice, 500.0, -0.1, 0.1 },
        { params::listenVoice, 6708.0, -200.0, -15.0 },
        // Removed with nothing to remove: silence, whatever the trim.
        { params::listenRemoved, 500.0, -200.0, -80.0 },
        { params::listenRemoved, 6708.0, -200.0, -80.0 },
    };
    for (const auto& c : cases)
    {
        ProcessorRig rig;
        rig.setChoice ("listen", c.listen);
        rig.set ("bypass", 1.0f);
        rig.set ("output", 6.0f);
        rig.prepare();
        const auto tone = test::sine (fs, c.hz, 0.25f, 24000);
        const auto out = rig.processStereo (tone, tone);
        // Gain is measured over the second half of the tone, after the filters have settled.
        const double gainDb = rmsDb (out[0], 12000, 12000) - rmsDb (tone, 12000, 12000);
        EXPECT_GE (gainDb, c.minDb) << "listen " << c.listen << " at " << c.hz << " Hz";
        EXPECT_LE (gainDb, c.maxDb) << "listen " << c.listen << " at " << c.hz << " Hz";
    }
}

TEST (Processor, RemovedPlaysWhatTheDeEsserTakesOutWithTheTrim)
{
    const double fs = 48000.0;
    const auto input = test::vowelAndEsses (fs, (int) (0.8 * fs));
    for (const int latencyMode : { 0, 1 })
    {
        // The unprocessed reference: Range 0 cuts nothing, so this is the input
        // as the running path passes it (delayed, or through the crossover's all-pass).
        ProcessorRig normal, removed, untouched;
        // Three rigs share the mode and Range 12 dB. untouched then drops to Range 0 as the
        // reference, and removed auditions Removed with a +6 dB trim.
        for (auto* rig : { &normal, &removed, &untouched })
        {
            rig->setChoice ("latencyMode", latencyMode);
            rig->set ("range", 12.0f);
        }
        untouched.set ("range", 0.0f);
        removed.setChoice ("listen", params::listenRemoved);
        removed.set ("output", 6.0f);
        for (auto* rig : { &normal, &removed, &untouched })
            rig->prepare();
        const auto processed = normal.processStereo (input, input);
        const auto taken = removed.processStereo (input, input);
        const auto reference = untouched.processStereo (input, input);

        // processed + removed / trim == the unprocessed signal.
        const float trim = juce::Decibels::decibelsToGain (6.0f);
        double worst = 0.0, removedEnergy = 0.0;
        // The first 4800 samples (0.1 s) are skipped, leaving the filters and detectors time to
        // settle.
        for (size_t n = 4800; n < input.size(); ++n)
        {
            // Dividing by trim (about 1.995 for 6 dB) undoes the audition's output gain before the
            // sum is compared with the reference.
            worst = std::max (worst, (double) std::abs (processed[0][n] + taken[0][n] / trim - reference[0][n]));
            removedEnergy += (double) taken[0][n] * taken[0][n];
        }
        EXPECT_LT (worst, 0.02) << "latency mode " << latencyMode;
        // Without energy in the Removed audition, the identity above would hold trivially with
        // nothing cut.
        EXPECT_GT (removedEnergy, 1.0) << "the esses were cut";
    }
}

TEST (Processor, EssesComeOutQuieterAndVowelsDoNot)
{
    const double fs = 48000.0;
    const auto input = test::vowelAndEsses (fs, (int) (1.0 * fs));
    const int segment = (int) (0.1 * fs);
    for (const int latencyMode : { 0, 1 })
    {
        for (const int style : { 0, 1, 2 })
        {
            ProcessorRig rig;
            rig.setChoice ("latencyMode", latencyMode);
            rig.setChoice ("style", style);
            rig.prepare();
            const auto out = rig.processStereo (input, input);
            const int delay = latencyMode == 0 ? latency : 0;
            // Reads 0.1 s segments 9 (treated as ess) and 8 (treated as vowel), trimmed by 1000
            // samples at each edge; the output reads are shifted by the mode's delay.
            const int ess = 9 * segment + 1000, vowel = 8 * segment + 1000, length = segment - 2000;
            const double essCut = rmsDb (input, ess, length) - rmsDb (out[0], ess + delay, length);
            const double vowelCut = rmsDb (input, vowel, length) - rmsDb (out[0], vowel + delay, length);
            EXPECT_GT (essCut, 1.5) << "latency " << latencyMode << " style " << style;
            EXPECT_LT (essCut, 6.5) << "Range 6 dB caps the cut";
            EXPECT_NEAR (vowelCut, 0.0, 0.25) << "latency " << latencyMode << " style " << style;
        }
    }
}

// Mono in and stereo out, in Live mode so no delay applies: both outputs must match sample for
// sample and follow the 300 Hz tone.
TEST (Processor, MonoInputFillsBothOutputs)
{
    ProcessorRig rig;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (rig.processor.setBusesLayout (layout));
    rig.setChoice ("latencyMode", 1);
    rig.setChoice ("style", 0);
    rig.prepare();
    const auto tone = test::sine (48000.0, 300.0, 0.5f, 4800);
    // The right buffer's 3000 Hz tone lies on a channel the mono layout does not read, and it must
    // not reach either output.
    const auto out = rig.processStereo (tone, test::sine (48000.0, 3000.0, 0.9f, 4800));
    for (size_t n = 0; n < tone.size(); ++n)
        ASSERT_NEAR (out[1][n], out[0][n], 1e-6f) << "sample " << n;
    EXPECT_NEAR (out[0][1000], tone[1000], 1e-4f);
}

// With right = -left the mid signal is zero, so stereoMode 1 should find nothing to cut, and both
// channels must pass exactly, only delayed in mode 0.
TEST (Processor, MidFocusPassesAPureSideSignalUntouched)
{
    const double fs = 48000.0;
    const auto side = test::vowelAndEsses (fs, (int) (0.6 * fs));
    std::vector<float> negated (side.size());
    for (size_t n = 0; n < side.size(); ++n)
        negated[n] = -side[n];

    for (const int latencyMode : { 0, 1 })
    {
        ProcessorRig rig;
        rig.setChoice ("stereoMode", 1);
        rig.setChoice ("latencyMode", latencyMode);
        rig.prepare();
        const auto out = rig.processStereo (side, negated);
        const size_t delay = latencyMode == 0 ? (size_t) latency : 0;
        for (size_t n = delay; n < side.size(); ++n)
        {
            ASSERT_NEAR (out[0][n], side[n - delay], 1e-5f) << "sample " << n;
            ASSERT_NEAR (out[1][n], -side[n - delay], 1e-5f) << "sample " << n;
        }
    }
}

// A mono track has no side signal, so stereoMode 2 must return the input delayed by the Precise
// latency, with no gain reduction commanded.
TEST (Processor, SidesOnAMonoTrackReducesNothing)
{
    const double fs = 48000.0;
    ProcessorRig rig;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (rig.processor.setBusesLayout (layout));
    rig.setChoice ("stereoMode", 2);
    rig.prepare();
    std::vector<std::vector<float>> channels { test::vowelAndEsses (fs, (int) (0.6 * fs)) };
    const auto input = channels[0];
    rig.process (channels);
    for (size_t n = latency; n < input.size(); ++n)
        ASSERT_NEAR (channels[0][n], input[n - latency], 1e-5f) << "sample " << n;
    EXPECT_EQ (rig.processor.getMeters().commandedDb.load(), 0.0f);
}

// A zero-length block must leave the meters at their -100 dB floor and elapsed time at 0. After
// one second of a 0.5 sine, both peaks read 20·log10(0.5) ≈ -6.02 dB and elapsed reads exactly
// 1.0.
TEST (Processor, MetersAfterAnEmptyBlockAndAfterAudio)
{
    ProcessorRig rig;
    rig.prepare();
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    rig.processor.processBlock (empty, midi);
    const auto& m = rig.processor.getMeters();
    EXPECT_EQ (m.inputPeakDb.load(), -100.0f);
    EXPECT_EQ (m.outputPeakDb.load(), -100.0f);
    EXPECT_EQ (m.elapsedSeconds.load(), 0.0);

    const auto tone = test::sine (48000.0, 1000.0, 0.5f, 48000);
    rig.processStereo (tone, tone);
    EXPECT_NEAR (m.inputPeakDb.load(), -6.02f, 0.05f);
    EXPECT_NEAR (m.outputPeakDb.load(), -6.02f, 0.05f);
    EXPECT_DOUBLE_EQ (m.elapsedSeconds.load(), 1.0);
    EXPECT_GT (m.thresholdDb.load(), -120.0f);
    auto tap = rig.processor.getInputTap();
    EXPECT_EQ (tap.getNumReady(), 16383) << "a full tap (16384 floats, one kept free) drops new samples";

    // The reader gets the oldest samples first (the aligned input: 191 zeros, then the tone).
    std::vector<float> drained (2048);
    EXPECT_EQ (tap.read (drained.data(), 2048), 2048);
    EXPECT_EQ (drained[0], 0.0f);
    // The tap holds the input delayed by the Precise latency, so tap index 191 + 100 holds tone
    // sample 100.
    EXPECT_NEAR (drained[191 + 100], tone[100], 1e-6f);
    EXPECT_EQ (tap.getNumReady(), 16383 - 2048);
}

// With no factory installed, createEditor yields JUCE's generic editor; once a factory is set, it
// yields what the factory builds, bound to this processor.
TEST (Processor, ThePlugInEntryChoosesTheWindow)
{
    sorvane::plugin::SorvaneAudioProcessor p;
    {
        const std::unique_ptr<juce::AudioProcessorEditor> generic (p.createEditor());
        EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (generic.get()), nullptr)
            << "with no window installed, JUCE's generic editor";
    }

    struct Window final : juce::AudioProcessorEditor
    {
        explicit Window (juce::AudioProcessor& owner) : juce::AudioProcessorEditor (owner) {}
    };
    // clang-format off
    sorvane::plugin::SorvaneAudioProcessor::setEditorFactory ([] (sorvane::plugin::SorvaneAudioProcessor& owner) -> juce::AudioProcessorEditor*
                                             { return new Window (owner); });
    // clang-format on
    const std::unique_ptr<juce::AudioProcessorEditor> window (p.createEditor());
    // The factory is static state, so it is cleared before the assertions: a failed ASSERT below
    // then cannot leave it installed for later tests.
    sorvane::plugin::SorvaneAudioProcessor::setEditorFactory (nullptr);
    ASSERT_NE (dynamic_cast<Window*> (window.get()), nullptr);
    EXPECT_EQ (&window->processor, &p);
}

// The host-facing list must hold exactly these 18 ranged parameters in this order, each with
// version hint 1, and index 8 must be the one returned as the host bypass parameter.
TEST (Processor, HostsSeeEighteenParametersInTableOrder)
{
    sorvane::plugin::SorvaneAudioProcessor processor;
    const auto& list = processor.getParameters();
    const char* ids[] = { "amount", "range", "bandLo", "bandHi", "style", "speed", "listen", "output", "bypass",
                          "thresholdMode", "thresholdOffset", "absThreshold", "latencyMode", "stereoMode",
                          "channelLink", "attackTrim", "releaseTrim", "sensitivity" };
    const char* names[] = { "Amount", "Range", "Band Low", "Band High", "Style", "Speed", "Listen", "Output", "Bypass",
                            "Threshold Mode", "Threshold Offset", "Absolute Threshold", "Latency Mode", "Stereo Mode",
                            "Channel Link", "Attack Trim", "Release Trim", "Sensitivity" };
    ASSERT_EQ (list.size(), 18);
    for (int i = 0; i < list.size(); ++i)
    {
        // If any entry is not a RangedAudioParameter, the ASSERT below stops the test before
        // paramID is read through a null pointer.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, ids[i]);
        EXPECT_EQ (p->getName (64), names[i]);
        EXPECT_EQ (p->getVersionHint(), 1);
    }
    EXPECT_EQ (processor.getBypassParameter(), list[8]);
    EXPECT_EQ (processor.getBypassParameter()->getName (64), "Bypass");
}
