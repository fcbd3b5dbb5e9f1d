#include <gtest/gtest.h>
#include "TestSupport.h"

#include "app/BackgroundWorker.h"
#include "app/ThreadStart.h"

#include <atomic>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

using namespace zentrel::app;

// A body that only moves (it holds a promise, as the launcher's reaper does) runs on the thread,
// held or detached.
TEST (ThreadStart, RunsTheBodyOnANewThreadHeldOrDetached)
{
    std::promise<std::thread::id> ranOn;
    auto ran = ranOn.get_future();
    std::thread held;
    ASSERT_TRUE (startThread (held, [p = std::move (ranOn)]() mutable { p.set_value (std::this_thread::get_id()); }));
    ASSERT_TRUE (held.joinable());
    const auto heldId = held.get_id();
    held.join();
    EXPECT_EQ (ran.get(), heldId);

    std::promise<std::thread::id> detachedRan;
    auto detached = detachedRan.get_future();
    ASSERT_TRUE (startDetachedThread ([p = std::move (detachedRan)]() mutable { p.set_value (std::this_thread::get_id()); }));
    ASSERT_EQ (detached.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    EXPECT_NE (detached.get(), std::this_thread::get_id());
}

// At the thread limit nothing throws: the start reports its failure, the thread stays empty and
// the body never runs, and what it held is let go at once.
TEST (ThreadStart, AtTheThreadLimitTheStartFailsAndTheBodyNeverRuns)
{
    std::atomic<int> runs { 0 };
    auto owned = std::make_shared<int> (1);
    std::weak_ptr<int> watched = owned;
    {
        zentrel::test::NoNewThreads atTheLimit;
        ASSERT_TRUE (atTheLimit.active);
        std::thread held;
        EXPECT_FALSE (startThread (held, [&runs, owned] { ++runs; }));
        EXPECT_FALSE (held.joinable());
        EXPECT_FALSE (startDetachedThread ([&runs, o = std::move (owned)] { ++runs; }));
    }
    EXPECT_TRUE (watched.expired());
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (runs.load(), 0);
}

// The system keeps a thread name of 15 bytes at most and refuses a longer one, leaving the thread
// under its creator's name: a name is cut to fit, at a whole character, with its suffix kept.
TEST (ThreadStart, AThreadNameIsCutToWhatTheSystemKeeps)
{
    struct Case { juce::String name, suffix, expected; };
    const Case cases[] = {
        { "Playlist loader", "", "Playlist loader" },
        { "MQTT Lighting desk broker", "", "MQTT Lighting d" },
        // A character of two bytes that would end past the fifteenth is left out whole.
        { juce::String::fromUTF8 ("MQTT Scenbelys\xc3\xb6ning"), "", "MQTT Scenbelys" },
        { "File info", " watch", "File info watch" },
        { "Slot editor file reads", " watch", "Slot edit watch" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name + c.suffix);
        EXPECT_EQ (threadNameThatFits (c.name, c.suffix), c.expected);
        EXPECT_LE (threadNameThatFits (c.name, c.suffix).getNumBytesAsUTF8(), 15u);

        // The thread shows it.
        std::string shown;
        std::thread named ([&]
        {
            nameCurrentThread (c.name, c.suffix);
            std::ifstream comm ("/proc/thread-self/comm");
            std::getline (comm, shown);
        });
        named.join();
        EXPECT_EQ (juce::String::fromUTF8 (shown.c_str()), c.expected);
    }
}

// A worker that cannot start a thread for a job says so when no thread of its own runs; while one
// runs another job, that thread takes the new job after it.
TEST (BackgroundWorker, AtTheThreadLimitAJobIsRefusedUnlessAThreadOfTheWorkerWillTakeIt)
{
    {
        BackgroundWorker worker ("limited");
        zentrel::test::NoNewThreads atTheLimit;
        ASSERT_TRUE (atTheLimit.active);
        EXPECT_FALSE (worker.add ([] (const BackgroundWorker::StopFlag&) {}));
        EXPECT_EQ (worker.getJobCount(), 0);
    }

    BackgroundWorker worker ("limited", 2);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> done { 0 };
    ASSERT_TRUE (worker.add ([released, &done] (const BackgroundWorker::StopFlag&) { released.wait(); ++done; }));
    {
        zentrel::test::NoNewThreads atTheLimit;
        ASSERT_TRUE (atTheLimit.active);
        EXPECT_TRUE (worker.add ([&done] (const BackgroundWorker::StopFlag&) { ++done; }));
    }
    release.set_value();
    ASSERT_TRUE (worker.waitUntilIdle (10000));
    EXPECT_EQ (done.load(), 2);
}
