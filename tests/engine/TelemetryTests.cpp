/*
 * Tests EventTelemetry, which publishes detected ess events into a ring read by epoch and
 * sequence, and AudioHistory, a tagged ring of recent samples. runAndPublish runs a DetectorChain
 * hop by hop and publishes each chunk with a 0.5 mask, as the processor does. The telemetry tests
 * cover how long events stay readable, when spectra are measured, merged esses, torn slots and a
 * reader racing a writer. The AudioHistory tests cover reads aligned to the newest sample, writes
 * of every length, leaving out digital silence in record, and rejecting stale or non-finite
 * entries.
 */
#include "engine/AudioHistory.h"
#include "engine/EventTelemetry.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace sorvane::engine;
namespace test = sorvane::test;

namespace
{
constexpr double fs = 48000.0;

/** Runs a detector over `x` and publishes every chunk, as the processor does. */
void runAndPublish (const std::vector<float>& x, EventTelemetry& telemetry, bool live = false, bool unlinked = false)
{
    // A fresh detector per call, so runs do not share state.
    DetectorChain detector;
    detector.prepare (fs, false);
    BinGains mask;
    // The 0.5 on every bin is what the tests read back as about -6.02 dB from input to output.
    mask.fill (0.5f);
    // Only whole hops are processed; a tail shorter than hopSize is dropped.
    for (size_t i = 0; i + Stft::hopSize <= x.size(); i += Stft::hopSize)
    {
        detector.processBlock (x.data() + i, Stft::hopSize);
        // Louder esses command deeper cuts, as they do in the engine.
        const float command = detector.inEvent() ? std::max (0.0f, detector.lastFrame().bandEnvDb) : 0.0f;
        telemetry.publishChunk ({ detector, command, mask, live, unlinked, fs / 256.0 });
    }
}

/** `count` esses of 40 ms, each followed by 60 ms of vowel. */
std::vector<float> manyEsses (int count)
{
    // 1920 samples of ess and 2880 of vowel, one ess every 0.1 s; count + 1 periods leave a last
    // vowel and silence after the final ess.
    const int ess = (int) (0.04 * fs), vowel = (int) (0.06 * fs);
    std::vector<float> x ((size_t) ((count + 1) * (ess + vowel)), 0.0f);
    for (int i = 0; i < count; ++i)
    {
        // Each ess uses its own noise seed, i + 1.
        test::mixInto (x, test::bandNoise (fs, 5000, 9000, 0.8f, ess, (uint64_t) i + 1), i * (ess + vowel));
        test::mixInto (x, test::vowel (fs, 0.3f, vowel), i * (ess + vowel) + ess);
    }
    return x;
}

// Fills every field the readers check with the sequence number, so a record mixing two writes
// shows up.
PublishedEvent recordFor (uint64_t sequence)
{
    PublishedEvent r;
    r.sequence = sequence;
    r.event.startTime = (double) sequence;
    r.spectrum.id = (int64_t) sequence;
    r.spectrum.inputDb.fill ((float) sequence);
    r.spectrum.outputDb.fill ((float) sequence);
    return r;
}
} // namespace

TEST (EventTelemetry, EventsStayReadableUntil64NewerOnesArrive)
{
    EventTelemetry telemetry;
    EventTelemetry::Header header;
    // Reading the header fails until startEpoch has been called.
    EXPECT_FALSE (telemetry.readHeader (header)) << "nothing published before the first prepare";

    telemetry.startEpoch();
    // 70 esses leave 69 events published when the run ends.
    runAndPublish (manyEsses (70), telemetry);
    ASSERT_TRUE (telemetry.readHeader (header));
    EXPECT_EQ (header.epoch, telemetry.currentEpoch());
    ASSERT_EQ (header.count, 69u);

    PublishedEvent e;
    // Sequences 5 to 68, the newest 64, must still be readable, with start times 0.1 s apart.
    for (uint64_t s = header.count - 64; s < header.count; ++s)
    {
        ASSERT_TRUE (telemetry.read (header.epoch, s, e)) << "sequence " << s;
        EXPECT_EQ (e.sequence, s);
        EXPECT_EQ (e.spectrum.id, (int64_t) s);
        EXPECT_NEAR (e.event.startTime, (double) s * 0.1, 0.01);
        EXPECT_EQ (e.spectrum.kind, EventSpectrum::measuredKind);
        EXPECT_TRUE (e.spectrum.measured);
        EXPECT_NEAR (e.spectrum.outputDb[35] - e.spectrum.inputDb[35], -6.02f, 0.01f); // the 0.5 mask
    }
    // Sequence 4 is gone; 69 has not been published.
    EXPECT_FALSE (telemetry.read (header.epoch, header.count - 65, e)) << "overwritten";
    EXPECT_FALSE (telemetry.read (header.epoch, header.count, e)) << "not yet published";

    // A new epoch starts the count again at zero and rejects reads that name the earlier epoch.
    telemetry.startEpoch();
    ASSERT_TRUE (telemetry.readHeader (header));
    EXPECT_EQ (header.count, 0u);
    EXPECT_FALSE (telemetry.read (header.epoch - 1, 68, e)) << "earlier epoch";
}

TEST (EventTelemetry, SpectraAreNotMeasuredOnTheLivePathOrWithUnlinkedChannels)
{
    struct Case
    {
        bool live, unlinked;
        int kind;
    };
    // With both flags set, the live kind is reported.
    for (const Case c : { Case { true, false, EventSpectrum::notMeasuredLive },
                          Case { false, true, EventSpectrum::notMeasuredUnlinked },
                          Case { true, true, EventSpectrum::notMeasuredLive } })
    {
        EventTelemetry telemetry;
        telemetry.startEpoch();
        runAndPublish (manyEsses (3), telemetry, c.live, c.unlinked);
        PublishedEvent e;
        ASSERT_TRUE (telemetry.read (telemetry.currentEpoch(), 0, e));
        EXPECT_EQ (e.spectrum.kind, c.kind);
        EXPECT_FALSE (e.spectrum.measured);
    }
}

TEST (EventTelemetry, MergedEssesArePublishedOnceWithTheDeeperSnapshot)
{
    // A soft ess and, 15 ms after it, a loud one merge into one event; a
    // separate ess later pushes it out.
    auto firstPublished = [] (bool withLoudPart, PublishedEvent& e) {
        // Layout in samples: vowel 0-9600, soft ess 9600-11520, optional loud ess from 12240 (720
        // samples, 15 ms, after the soft one ends), vowel from 14400, separate ess at 24000 (0.5
        // s) and vowel from 25920.
        std::vector<float> x ((size_t) fs, 0.0f);
        test::mixInto (x, test::vowel (fs, 0.3f, 9600), 0);
        test::mixInto (x, test::bandNoise (fs, 5000, 9000, 0.3f, 1920, 1), 9600);
        if (withLoudPart)
            test::mixInto (x, test::bandNoise (fs, 5000, 9000, 1.5f, 1920, 2), 9600 + 1920 + 720);
        test::mixInto (x, test::vowel (fs, 0.3f, 9600), 14400);
        test::mixInto (x, test::bandNoise (fs, 5000, 9000, 0.6f, 1920, 3), 24000);
        test::mixInto (x, test::vowel (fs, 0.3f, 9600), 25920);

        EventTelemetry telemetry;
        telemetry.startEpoch();
        runAndPublish (x, telemetry);
        EventTelemetry::Header header;
        // True only if exactly one event has been published and it reads back.
        return telemetry.readHeader (header) && header.count == 1 && telemetry.read (header.epoch, 0, e);
    };

    PublishedEvent softOnly, merged;
    ASSERT_TRUE (firstPublished (false, softOnly));
    ASSERT_TRUE (firstPublished (true, merged)) << "exactly one event for the merged pair";
    // 0.2 s is the soft ess's start, 9600 samples.
    EXPECT_NEAR (merged.event.startTime, 0.2, 0.01);
    EXPECT_GT (merged.event.endTime, softOnly.event.endTime + 0.04) << "the merged event spans both esses";
    ASSERT_TRUE (merged.spectrum.measured);

    double softDb = 0.0, mergedDb = 0.0;
    // Mean input level over bins 27 to 48, 22 bins.
    for (int k = 27; k <= 48; ++k)
    {
        softDb += softOnly.spectrum.inputDb[(size_t) k] / 22.0;
        mergedDb += merged.spectrum.inputDb[(size_t) k] / 22.0;
    }
    EXPECT_GT (mergedDb, softDb + 10.0) << "the snapshot comes from the loud part";
}

TEST (EventTelemetry, ATornSlotIsNeverReadAsAnEvent)
{
    EventTelemetry telemetry;
    telemetry.startEpoch();
    telemetry.publishRecord (recordFor (0));

    PublishedEvent e;
    int readsWhileWriting = 0, successes = 0;
    // Sequence 64 falls in the same slot as sequence 0 in a ring of 64.
    auto overwrite = recordFor (64); // same slot as sequence 0
    // Gives the record the current epoch, so that afterwards sequence 0 fails only because its
    // slot holds 64.
    overwrite.epoch = (int64_t) telemetry.currentEpoch();
    // The callback runs repeatedly while the slot is being written; each read of sequence 0 during
    // the write must fail.
    telemetry.writeSlotForTest (overwrite, [&] {
        ++readsWhileWriting;
        successes += telemetry.read (telemetry.currentEpoch(), 0, e) ? 1 : 0;
    });
    EXPECT_GT (readsWhileWriting, 200);
    EXPECT_EQ (successes, 0) << "a slot being written reads as unavailable";
    EXPECT_FALSE (telemetry.read (telemetry.currentEpoch(), 0, e)) << "the slot now holds another sequence";
}

TEST (EventTelemetry, ConcurrentReadersSeeWholeRecordsOnly)
{
    EventTelemetry telemetry;
    telemetry.startEpoch();
    const uint64_t epoch = telemetry.currentEpoch();
    std::atomic<bool> done { false };
    std::atomic<uint64_t> published { 0 }, goodSoFar { 0 };

    // The writer keeps going until the reader has seen some whole records, so a
    // loaded machine that starts the reader late still tests the overlap.
    std::thread writer ([&] {
        // Writes at least 20000 records, then keeps writing until the reader has counted 200 good
        // reads or 20000000 records are written.
        for (uint64_t s = 0; s < 20000 || (goodSoFar.load() < 200 && s < 20000000); ++s)
        {
            telemetry.publishRecord (recordFor (s));
            // Release store after the record is written, paired with the reader's acquire load, so
            // the reader only asks for published sequences.
            published.store (s + 1, std::memory_order_release);
        }
        done = true;
    });

    uint64_t goodReads = 0, badRecords = 0;
    while (! done.load())
    {
        const uint64_t newest = published.load (std::memory_order_acquire);
        if (newest == 0)
            continue;
        PublishedEvent e;
        // Reads the newest 8 sequences on each pass; reads that fail are skipped, and only
        // successful ones must be whole.
        for (uint64_t s = newest > 8 ? newest - 8 : 0; s < newest; ++s)
        {
            if (! telemetry.read (epoch, s, e))
                continue;
            goodSoFar.store (++goodReads);
            // Fields from both ends of the record, including both spectrum arrays, must all carry
            // the same sequence.
            const bool whole = e.sequence == s && e.event.startTime == (double) s && e.spectrum.inputDb[0] == (float) s
                               && e.spectrum.outputDb[128] == (float) s && e.spectrum.id == (int64_t) s;
            badRecords += whole ? 0 : 1;
        }
    }
    writer.join();
    EXPECT_EQ (badRecords, 0u);
    EXPECT_GT (goodReads, 0u);
}

TEST (AudioHistory, ReadsTheNewestSamplesAlignedToTheEnd)
{
    AudioHistory history;
    AudioHistory::ReadResult result;
    // Filled with 1.0 so the zeroing of the unfilled start can be seen.
    std::vector<float> dest ((size_t) AudioHistory::capacity, 1.0f);

    history.restart (fs);
    // Reading right after restart succeeds and reports no samples.
    ASSERT_TRUE (history.read (dest.data(), result));
    EXPECT_EQ (result.samplesSinceStart, 0u) << "right after a prepare there is nothing to learn from";

    std::vector<float> ramp (1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i;
    history.write (ramp.data(), (int) ramp.size());
    history.publish();
    ASSERT_TRUE (history.read (dest.data(), result));
    EXPECT_EQ (result.samplesSinceStart, 1000u);
    EXPECT_EQ (result.sampleRate, fs);
    EXPECT_EQ (dest[AudioHistory::capacity - 1], 999.0f);
    // The 1000-sample ramp occupies the last 1000 positions: 0 at capacity - 1000, 999 at the end.
    EXPECT_EQ (dest[AudioHistory::capacity - 1000], 0.0f);
    EXPECT_EQ (dest[0], 0.0f) << "the unfilled beginning is zeroed";

    // More than the capacity: only the newest 262144 remain, still in order.
    std::vector<float> more (300000);
    for (size_t i = 0; i < more.size(); ++i)
        more[i] = (float) (i % 1000);
    history.write (more.data(), (int) more.size());
    history.publish();
    ASSERT_TRUE (history.read (dest.data(), result));
    EXPECT_EQ (result.samplesSinceStart, 301000u);
    EXPECT_EQ (dest[AudioHistory::capacity - 1], (float) (299999 % 1000));
    // The oldest kept sample is index 37856 of `more` (300000 - 262144), value 856.
    EXPECT_EQ (dest[0], (float) ((300000 - AudioHistory::capacity) % 1000));
}

TEST (AudioHistory, WritesOfEveryLengthReadBackAsWritten)
{
    // Writes of 1 to 67 samples in turn (groups, their ends and the ring's end
    // fall everywhere), past one and a half laps of the ring: every sample and
    // its tag come back (a wrong tag fails the read).
    AudioHistory history;
    history.restart (fs);
    constexpr uint64_t seed = 77;
    SCOPED_TRACE ("seed " + std::to_string (seed));
    test::Noise noise (seed);
    std::vector<float> written;
    // 262144 * 3 / 2 + 12345 = 405561 samples, past one and a half laps.
    const size_t total = (size_t) AudioHistory::capacity * 3 / 2 + 12345;
    // Lengths run 1, 2, ..., 67, 1, 2, ...
    for (int length = 1; written.size() < total; length = length % 67 + 1)
    {
        std::vector<float> block ((size_t) length);
        for (auto& x : block)
            x = noise.next();
        history.write (block.data(), length);
        written.insert (written.end(), block.begin(), block.end());
        // Publishes only after lengths that are multiples of 5, so several writes build up between
        // publishes.
        if (length % 5 == 0)
            history.publish();
    }
    history.publish();

    std::vector<float> dest ((size_t) AudioHistory::capacity);
    AudioHistory::ReadResult result;
    ASSERT_TRUE (history.read (dest.data(), result));
    ASSERT_EQ (result.samplesSinceStart, (uint64_t) written.size());
    // Only the newest capacity samples are compared, each against its place in the written stream.
    const size_t first = written.size() - (size_t) AudioHistory::capacity;
    for (size_t i = 0; i < dest.size(); ++i)
        ASSERT_EQ (dest[i], written[first + i]) << "sample " << first + i;
}

namespace
{
/** A stretch of a stream fed to AudioHistory::record: `blocks` blocks of
    `length` samples of sound number `sound` (its own values, every fourth
    sample exactly 0, counted through the stretch), or of digital silence
    when `sound` is 0. `restart` restarts the history before the stretch. */
struct Stretch
{
    // Sound number; 0 gives digital silence.
    int sound;
    int length;
    int blocks = 1;
    // Restarts the history before this stretch is fed.
    bool restart = false;
};

float soundSample (int sound, int i)
{
    // Every fourth sample is exactly 0 so runs of the sound's own zeros exist; the others are
    // sound + (i % 97) / 128, below sound + 1, so each sound has its own values.
    return i % 4 == 0 ? 0.0f : (float) sound + (float) (i % 97) / 128.0f;
}

/** The samples of stretches, as one stream. */
std::vector<float> streamOf (const std::vector<Stretch>& stretches)
{
    // i runs through the whole stretch, length * blocks, so the pattern carries across blocks.
    std::vector<float> x;
    for (const auto& s : stretches)
        for (int i = 0; i < s.length * s.blocks; ++i)
            x.push_back (s.sound == 0 ? 0.0f : soundSample (s.sound, i));
    return x;
}
} // namespace

TEST (AudioHistory, RecordLeavesOutDigitalSilenceButKeepsShortPausesInsideSound)
{
    struct Case
    {
        const char* name;
        double rate;
        std::vector<Stretch> fed;
        std::vector<Stretch> held; // what the history holds afterwards, oldest first
    };
    // At 48 kHz a pause of 4800 samples (0.1 s) is kept and 4801 are left out; at 96 kHz the limit
    // is 9600. Trailing silence with no sound after it is never held, and a restart drops both the
    // earlier sound and the silence held back.
    const Case cases[] = {
        { "a stopped transport's zeros are left out", 48000.0, { { 1, 3000 }, { 0, 512, 40 } }, { { 1, 3000 } } },
        // clang-format off
        { "a pause of 0.1 s that sound follows is kept", 48000.0, { { 1, 3000 }, { 0, 480, 10 }, { 2, 1000 } },
          { { 1, 3000 }, { 0, 4800 }, { 2, 1000 } } },
        { "a pause one sample longer is left out: the sound either side meets", 48000.0,
          { { 1, 3000 }, { 0, 480, 10 }, { 0, 1 }, { 2, 1000 } }, { { 1, 3000 }, { 2, 1000 } } },
        { "the kept pause follows the sample rate", 96000.0, { { 1, 3000 }, { 0, 9600 }, { 2, 1000 } },
          { { 1, 3000 }, { 0, 9600 }, { 2, 1000 } } },
        { "the kept pause follows the sample rate (one sample over)", 96000.0, { { 1, 3000 }, { 0, 9601 }, { 2, 1000 } },
          { { 1, 3000 }, { 2, 1000 } } },
        { "one-sample blocks: the sound's own zeros are kept", 48000.0, { { 1, 1, 999 }, { 2, 500 } },
          { { 1, 999 }, { 2, 500 } } },
        // clang-format on
        { "a short silence before the first sound is kept", 48000.0, { { 0, 100 }, { 1, 1000 } }, { { 0, 100 }, { 1, 1000 } } },
        { "a long silence before the first sound is left out", 48000.0, { { 0, 512, 20 }, { 1, 1000 } }, { { 1, 1000 } } },
        { "a restart forgets the silence held back", 48000.0, { { 1, 1000 }, { 0, 100 }, { 2, 1000, 1, true } }, { { 2, 1000 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioHistory history;
        history.restart (c.rate);
        for (const auto& s : c.fed)
        {
            if (s.restart)
                history.restart (c.rate);
            // The stretch is built once and fed block by block through record.
            const auto x = streamOf ({ { s.sound, s.length * s.blocks } });
            for (int b = 0; b < s.blocks; ++b)
                history.record (x.data() + b * s.length, s.length);
        }
        history.publish();

        const auto expected = streamOf (c.held);
        std::vector<float> dest ((size_t) AudioHistory::capacity);
        AudioHistory::ReadResult result;
        ASSERT_TRUE (history.read (dest.data(), result));
        // samplesSinceStart counts only the kept samples, which must sit at the end of dest.
        EXPECT_EQ (result.samplesSinceStart, (uint64_t) expected.size());
        EXPECT_TRUE (std::equal (expected.begin(), expected.end(), dest.end() - (long) expected.size()));
    }
}

TEST (AudioHistory, AStaleOrNonFiniteEntryFailsTheRead)
{
    AudioHistory history;
    history.restart (fs);
    std::vector<float> samples (500, 0.25f);
    history.write (samples.data(), 500);
    history.publish();

    std::vector<float> dest ((size_t) AudioHistory::capacity);
    AudioHistory::ReadResult result;
    // Entries pack a tag in the upper 32 bits and the sample's float bits in the lower 32; tag 99
    // is from an older lap.
    history.corruptEntryForTest (100, ((uint64_t) 99 << 32)); // tag of an older lap
    EXPECT_FALSE (history.read (dest.data(), result));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t bits;
    // memcpy reads the NaN's bits without breaking aliasing rules.
    std::memcpy (&bits, &nan, 4);
    // Keeps the tag 100 and stores a NaN, so only the value fails the read.
    history.corruptEntryForTest (100, ((uint64_t) 100 << 32) | bits);
    EXPECT_FALSE (history.read (dest.data(), result));
}
