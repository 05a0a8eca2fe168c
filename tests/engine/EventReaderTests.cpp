/*
 * Checks how EventReader takes PublishedEvent records out of EventTelemetry: each test publishes
 * numbered records, then polls and compares the sequence numbers it is handed. The three tests
 * cover delivery once and in order, records overwritten before a poll, and a restart after
 * startEpoch.
 */
#include "engine/EventReader.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sorvane::engine;

namespace
{
void publish (EventTelemetry& telemetry, uint64_t sequence)
{
    PublishedEvent r;
    r.sequence = sequence;
    // Time and id are derived from the sequence so that every record differs in more than its
    // number.
    r.event.startTime = 0.1 * (double) sequence;
    r.spectrum.id = (int64_t) sequence;
    telemetry.publishRecord (r);
}

std::vector<uint64_t> pollSequences (EventReader& reader)
{
    std::vector<uint64_t> seen;
    // poll returns how many records it handed over; the check below ties that count to the
    // callbacks actually made.
    const int delivered = reader.poll ([&seen] (const PublishedEvent& e) { seen.push_back (e.sequence); });
    EXPECT_EQ (delivered, (int) seen.size());
    return seen;
}
} // namespace

TEST (EventReader, HandsOverEachEventOnceInOrder)
{
    EventTelemetry telemetry;
    EventReader reader (telemetry);
    // The reader exists before any startEpoch, so an empty first poll shows it tolerates an
    // unstarted telemetry.
    EXPECT_TRUE (pollSequences (reader).empty()) << "nothing published before the first prepare";

    telemetry.startEpoch();
    for (uint64_t s = 0; s < 3; ++s)
        publish (telemetry, s);
    EXPECT_EQ (pollSequences (reader), (std::vector<uint64_t> { 0, 1, 2 }));
    EXPECT_TRUE (pollSequences (reader).empty()) << "a second poll finds nothing new";

    publish (telemetry, 3);
    EXPECT_EQ (pollSequences (reader), (std::vector<uint64_t> { 3 }));
    EXPECT_EQ (reader.missed(), 0u);
    EXPECT_EQ (reader.epoch(), telemetry.currentEpoch());
}

TEST (EventReader, EventsOverwrittenBeforeAPollCountAsMissed)
{
    EventTelemetry telemetry;
    EventReader reader (telemetry);
    telemetry.startEpoch();
    publish (telemetry, 0);
    EXPECT_EQ (pollSequences (reader).size(), 1u);

    // 70 more before the next poll: the ring holds only the newest 64 (7 to 70).
    for (uint64_t s = 1; s <= 70; ++s)
        publish (telemetry, s);
    const auto seen = pollSequences (reader);
    ASSERT_EQ (seen.size(), (size_t) EventTelemetry::numSlots);
    EXPECT_EQ (seen.front(), 7u);
    EXPECT_EQ (seen.back(), 70u);
    // Sequences 1 to 6 were overwritten before this poll, so six are counted missed.
    EXPECT_EQ (reader.missed(), 6u);
}

TEST (EventReader, ANewEpochStartsOverAtItsFirstEvent)
{
    EventTelemetry telemetry;
    EventReader reader (telemetry);
    telemetry.startEpoch();
    for (uint64_t s = 0; s < 5; ++s)
        publish (telemetry, s);
    EXPECT_EQ (pollSequences (reader).size(), 5u);

    telemetry.startEpoch(); // the processor was prepared again
    publish (telemetry, 0);
    publish (telemetry, 1);
    // Sequences start at 0 again yet are delivered, so a reader on the new epoch does not take
    // them for records it has already seen.
    EXPECT_EQ (pollSequences (reader), (std::vector<uint64_t> { 0, 1 }));
    EXPECT_EQ (reader.epoch(), telemetry.currentEpoch());
    EXPECT_EQ (reader.missed(), 0u);
}
