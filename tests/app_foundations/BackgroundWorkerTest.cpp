#include <gtest/gtest.h>
#include "TestSupport.h"

#include "app/BackgroundWorker.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using zentrel::app::BackgroundWorker;

namespace
{
    // Counts the jobs that run at the same time and the most that ever did.
    struct Overlap
    {
        std::atomic<int> now { 0 }, most { 0 };

        void enter()
        {
            const int n = ++now;
            for (int seen = most.load(); n > seen && ! most.compare_exchange_weak (seen, n);) {}
        }
        void leave() { --now; }
    };

    // A job that does not end until the test lets it go. The steps that must not wait for it run
    // through `bounded`: a step still running after its bound lets the job go, so that the step
    // can end, and fails the test at once instead of waiting without end.
    struct HangingJob
    {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        bool letGo = false;

        ~HangingJob() { letItGo(); }

        void letItGo()
        {
            if (! std::exchange (letGo, true))
                release.set_value();
        }

        // The job itself: says that it runs, then waits for the test, deaf to the stop flag.
        BackgroundWorker::Job job (std::shared_ptr<std::promise<void>> running, std::shared_ptr<int> owned = {})
        {
            return [running, owned, released = released] (const std::atomic<bool>&)
            {
                running->set_value();
                released.wait();
            };
        }

        bool bounded (const char* step, std::function<void()> body)
        {
            auto done = std::async (std::launch::async, std::move (body));
            if (done.wait_for (std::chrono::seconds (5)) == std::future_status::ready)
            {
                done.get();
                return true;
            }
            ADD_FAILURE() << step << " still waits for the job that hangs after 5 s: its wait is not bounded";
            letItGo();
            done.wait();
            return false;
        }
    };

    bool startedWithin5s (std::future<void>& started)
    {
        return started.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    }
}

TEST (BackgroundWorker, RunsJobsInOrderOnAtMostItsThreads)
{
    for (const int threads : { 1, 2 })
    {
        SCOPED_TRACE (threads);
        BackgroundWorker worker ("test worker", threads);
        auto overlap = std::make_shared<Overlap>();
        auto started = std::make_shared<std::vector<int>>();
        auto lock = std::make_shared<std::mutex>();
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE (worker.add ([=] (const std::atomic<bool>&)
            {
                {
                    const std::lock_guard<std::mutex> l (*lock);
                    started->push_back (i);
                }
                overlap->enter();
                juce::Thread::sleep (2);
                overlap->leave();
            }));
        ASSERT_TRUE (worker.waitUntilIdle (20000));
        EXPECT_EQ (worker.getJobCount(), 0);

        ASSERT_EQ (started->size(), 40u);
        // One thread takes them strictly in order (two take them in order too, but may start them
        // the other way round).
        if (threads == 1)
        {
            for (int i = 0; i < 40; ++i)
                EXPECT_EQ ((*started)[(size_t) i], i) << "jobs start in the order they were added";
        }
        EXPECT_LE (overlap->most.load(), threads);
    }
}

// A cancel drops what waits and tells the running job to stop; a job that listens ends at once.
TEST (BackgroundWorker, ACancelDropsWaitingJobsAndStopsTheRunningOne)
{
    BackgroundWorker worker ("test worker");
    std::promise<void> running;
    auto ran = std::make_shared<std::atomic<int>> (0);
    worker.add ([&running, ran] (const std::atomic<bool>& shouldStop)
    {
        running.set_value();
        while (! shouldStop.load())
            juce::Thread::sleep (1);
        ++*ran;
    });
    for (int i = 0; i < 5; ++i)
        worker.add ([ran] (const std::atomic<bool>&) { *ran += 100; });
    running.get_future().wait();

    EXPECT_TRUE (worker.cancelAll (60000));
    EXPECT_EQ (ran->load(), 1);
    EXPECT_EQ (worker.getJobCount(), 0);

    // The worker goes on taking jobs.
    worker.add ([ran] (const std::atomic<bool>&) { *ran += 10; });
    ASSERT_TRUE (worker.waitUntilIdle (20000));
    EXPECT_EQ (ran->load(), 11);
}

// A job that does not end (a read stuck on a dead disk) holds up neither its owner nor later
// jobs: the owner goes (or cancels) after a bounded wait, the job finishes on its thread whenever
// it can, and what it held goes with it.
TEST (BackgroundWorker, AJobThatHangsIsGivenUpOnAndFinishesAlone)
{
    ASSERT_EQ (BackgroundWorker::getGivenUpJobCount(), 0);
    HangingJob hanging;
    std::weak_ptr<int> held;
    auto worker = std::make_unique<BackgroundWorker> ("test worker", 1, 100);
    {
        auto owned = std::make_shared<int> (7);
        held = owned;
        auto running = std::make_shared<std::promise<void>>();
        auto started = running->get_future();
        ASSERT_TRUE (worker->add (hanging.job (running, std::move (owned))));
        ASSERT_TRUE (startedWithin5s (started));
    }

    // A cancel gives up on it; a later job still runs, beside it.
    bool ended = true;
    ASSERT_TRUE (hanging.bounded ("cancelAll", [&] { ended = worker->cancelAll (100); }));
    EXPECT_FALSE (ended);
    EXPECT_EQ (BackgroundWorker::getGivenUpJobCount(), 1);
    EXPECT_EQ (worker->getJobCount(), 0);
    auto later = std::make_shared<std::promise<void>>();
    auto laterRan = later->get_future();
    worker->add ([later] (const std::atomic<bool>&) { later->set_value(); });
    ASSERT_TRUE (hanging.bounded ("a later job", [&] { laterRan.wait(); }));
    EXPECT_TRUE (worker->waitUntilIdle (20000));
    ASSERT_TRUE (hanging.bounded ("the worker's destructor", [&] { worker.reset(); }));

    // The worker is gone; the job still runs and holds what it owns.
    EXPECT_EQ (BackgroundWorker::getGivenUpJobCount(), 1);
    EXPECT_FALSE (held.expired());

    hanging.letItGo();
    EXPECT_TRUE (zentrel::test::waitUntil ([] { return BackgroundWorker::getGivenUpJobCount() == 0; }, 20000));
    EXPECT_TRUE (zentrel::test::waitUntil ([&held] { return held.expired(); }, 20000));
}

// The destructor itself waits only its bound for a job that does not end.
TEST (BackgroundWorker, TheOwnerGoesWhileAJobHangs)
{
    HangingJob hanging;
    auto worker = std::make_unique<BackgroundWorker> ("test worker", 1, 100);
    auto running = std::make_shared<std::promise<void>>();
    auto started = running->get_future();
    ASSERT_TRUE (worker->add (hanging.job (running)));
    ASSERT_TRUE (startedWithin5s (started));
    ASSERT_TRUE (hanging.bounded ("the worker's destructor", [&] { worker.reset(); }));
    EXPECT_EQ (BackgroundWorker::getGivenUpJobCount(), 1);
    hanging.letItGo();
    EXPECT_TRUE (zentrel::test::waitUntil ([] { return BackgroundWorker::getGivenUpJobCount() == 0; }, 20000));
}

// A job that runs past the stall bound (a read stuck on a share that stopped answering) is given
// up on while it runs. With every thread of the limit held by such jobs a later job still runs,
// and the jobs behind it keep to the limit, also once the stalled ones return and their threads
// are free again. A stalled job returns told to stop, and counts as given up on no more.
TEST (BackgroundWorker, StalledJobsHoldNoThreadOfTheLimit)
{
    const int givenUpBefore = BackgroundWorker::getGivenUpJobCount();
    HangingJob hanging;
    BackgroundWorker worker ("test worker", 2, 60000, 300);
    auto toldToStop = std::make_shared<std::atomic<int>> (0);
    std::vector<std::future<void>> started;
    for (int i = 0; i < 2; ++i)
    {
        auto running = std::make_shared<std::promise<void>>();
        started.push_back (running->get_future());
        ASSERT_TRUE (worker.add ([running, released = hanging.released, toldToStop] (const std::atomic<bool>& shouldStop)
        {
            running->set_value();
            released.wait();
            if (shouldStop.load())
                ++*toldToStop;
        }));
    }
    for (auto& s : started)
        ASSERT_TRUE (startedWithin5s (s));

    auto later = std::make_shared<std::promise<void>>();
    auto laterRan = later->get_future();
    ASSERT_TRUE (worker.add ([later] (const std::atomic<bool>&) { later->set_value(); }));
    ASSERT_TRUE (hanging.bounded ("a job behind the stalled ones", [&] { laterRan.wait(); }));
    EXPECT_EQ (BackgroundWorker::getGivenUpJobCount() - givenUpBefore, 2);
    EXPECT_TRUE (worker.waitUntilIdle (5000)) << "the stalled jobs still count as running";
    EXPECT_EQ (worker.getJobCount(), 0);

    auto overlap = std::make_shared<Overlap>();
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE (worker.add ([overlap] (const std::atomic<bool>&)
        {
            overlap->enter();
            juce::Thread::sleep (20);
            overlap->leave();
        }));
    juce::Thread::sleep (100);
    hanging.letItGo();   // the stalled jobs return while those wait
    ASSERT_TRUE (worker.waitUntilIdle (20000));
    EXPECT_LE (overlap->most.load(), 2) << "the threads of the stalled jobs took jobs beyond the limit";

    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return BackgroundWorker::getGivenUpJobCount() == givenUpBefore; }, 20000));
    EXPECT_EQ (toldToStop->load(), 2);
}

// A cancel, or the owner's end, waits for a job that stalls no longer than the stall bound, however
// long its own bound: the job is given up on then, whether that happened before or during the wait.
TEST (BackgroundWorker, ACancelDoesNotWaitForAStalledJobBeyondTheStallBound)
{
    struct Case { const char* name; bool stalledBefore, byTheOwnersEnd; };
    const Case cases[] = {
        { "a cancel while the job runs",            false, false },
        { "a cancel after the job stalled",         true,  false },
        { "the owner's end while the job runs",     false, true  },
        { "the owner's end after the job stalled",  true,  true  },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int givenUpBefore = BackgroundWorker::getGivenUpJobCount();
        HangingJob hanging;
        auto worker = std::make_unique<BackgroundWorker> ("test worker", 1, 60000, 300);
        auto running = std::make_shared<std::promise<void>>();
        auto started = running->get_future();
        ASSERT_TRUE (worker->add (hanging.job (running)));
        ASSERT_TRUE (startedWithin5s (started));
        if (c.stalledBefore)
        {
            ASSERT_TRUE (zentrel::test::waitUntil ([&] { return BackgroundWorker::getGivenUpJobCount() > givenUpBefore; }, 5000));
        }

        if (c.byTheOwnersEnd)
        {
            ASSERT_TRUE (hanging.bounded ("the worker's destructor", [&] { worker.reset(); }));
        }
        else
        {
            bool ended = false;
            ASSERT_TRUE (hanging.bounded ("cancelAll", [&] { ended = worker->cancelAll (60000); }));
            EXPECT_TRUE (ended) << "a job given up on still counts as running";
        }
        EXPECT_EQ (BackgroundWorker::getGivenUpJobCount() - givenUpBefore, 1);

        hanging.letItGo();
        EXPECT_TRUE (zentrel::test::waitUntil ([&] { return BackgroundWorker::getGivenUpJobCount() == givenUpBefore; }, 20000));
    }
}
