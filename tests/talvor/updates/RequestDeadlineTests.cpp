#include "UpdatesTestSupport.h"

#include "talvor/updates/RequestDeadline.h"

#include <atomic>

using namespace talvor::updates;
using namespace talvor::updates::test;

TEST (RequestDeadline, FiresOnceWhenNotReleasedInTime)
{
    std::atomic<int> fired { 0 };
    {
        RequestDeadline deadline (20, [&] { ++fired; });
        ASSERT_TRUE (waitUntil ([&] { return fired.load() > 0; }, 5000));
        EXPECT_TRUE (deadline.hasFired());
    }
    EXPECT_EQ (fired.load(), 1);
}

TEST (RequestDeadline, ReleasedEarlyNeverFiresAndDoesNotWait)
{
    std::atomic<int> fired { 0 };
    const auto start = std::chrono::steady_clock::now();
    {
        RequestDeadline deadline (60000, [&] { ++fired; });
    }
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (30));
    EXPECT_EQ (fired.load(), 0);
}
