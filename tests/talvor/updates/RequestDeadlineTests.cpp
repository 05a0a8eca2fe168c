#include "UpdatesTestSupport.h"

#include "talvor/updates/RequestDeadline.h"

#include <atomic>
#include <memory>
#include <thread>

using namespace talvor::updates;
using namespace talvor::updates::test;

TEST (RequestDeadline, FiresOnceWhenNotReleasedInTime)
{
    std::atomic<int> fired { 0 };
    {
        RequestDeadline deadline (20, [&] { ++fired; });
        ASSERT_TRUE (waitFor ([&] { return fired.load() > 0; }));
        EXPECT_TRUE (deadline.hasFired());
    }
    EXPECT_EQ (fired.load(), 1);
}

TEST (RequestDeadline, ReleasedEarlyNeverFiresAndDoesNotWait)
{
    // The deadline is an hour away: a destructor that waited for it rather
    // than releasing it would outlast the safety bound. It runs on a thread of
    // its own, which is left behind should it hang.
    struct Shared
    {
        std::atomic<int> fired { 0 };
        std::atomic<bool> destroyed { false };
        std::unique_ptr<RequestDeadline> deadline;
    };

    auto shared = std::make_shared<Shared>();
    shared->deadline = std::make_unique<RequestDeadline> (hourMs, [raw = shared.get()] { ++raw->fired; });

    std::thread destroying ([shared] {
        shared->deadline.reset();
        shared->destroyed = true;
    });

    if (! waitFor ([&] { return shared->destroyed.load(); }))
    {
        destroying.detach();
        FAIL() << "destroying a deadline before it fired waits for it instead of releasing it";
    }

    destroying.join();
    EXPECT_EQ (shared->fired.load(), 0);
}
