#include <gtest/gtest.h>
#include "TestSupport.h"

#include "app/BackgroundWorker.h"

#include <future>
#include <mutex>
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
    std::promise<void> release;
    auto released = release.get_future().share();
    std::weak_ptr<int> held;
    {
        BackgroundWorker worker ("test worker", 1, 100);
        auto owned = std::make_shared<int> (7);
        held = owned;
        std::promise<void> running;
        worker.add ([&running, released, owned] (const std::atomic<bool>&)
        {
            running.set_value();
            released.wait();   // deaf to the stop
        });
        owned.reset();
        running.get_future().wait();

        // A cancel gives up on it; a later job still runs, beside it.
        EXPECT_FALSE (worker.cancelAll (100));
        EXPECT_EQ (BackgroundWorker::getGivenUpJobCount(), 1);
        EXPECT_EQ (worker.getJobCount(), 0);
        std::promise<void> later;
        worker.add ([&later] (const std::atomic<bool>&) { later.set_value(); });
        later.get_future().wait();
        EXPECT_TRUE (worker.waitUntilIdle (20000));
    }

    // The worker is gone; the job still runs and holds what it owns.
    EXPECT_EQ (BackgroundWorker::getGivenUpJobCount(), 1);
    EXPECT_FALSE (held.expired());

    release.set_value();
    EXPECT_TRUE (zentrel::test::waitUntil ([] { return BackgroundWorker::getGivenUpJobCount() == 0; }, 20000));
    EXPECT_TRUE (zentrel::test::waitUntil ([&held] { return held.expired(); }, 20000));
}

// The destructor itself waits only its bound for a job that does not end.
TEST (BackgroundWorker, TheOwnerGoesWhileAJobHangs)
{
    std::promise<void> release;
    auto released = release.get_future().share();
    {
        BackgroundWorker worker ("test worker", 1, 100);
        std::promise<void> running;
        worker.add ([&running, released] (const std::atomic<bool>&)
        {
            running.set_value();
            released.wait();
        });
        running.get_future().wait();
    }
    EXPECT_EQ (BackgroundWorker::getGivenUpJobCount(), 1);
    release.set_value();
    EXPECT_TRUE (zentrel::test::waitUntil ([] { return BackgroundWorker::getGivenUpJobCount() == 0; }, 20000));
}
