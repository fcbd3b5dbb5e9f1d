#include "app/BackgroundWorker.h"
#include "app/ThreadStart.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace zentrel::app
{
    namespace
    {
        std::atomic<int> givenUpJobs { 0 };
    }

    // What the owner and the threads share. The threads hold it too, so a thread that still runs a
    // job given up on finds it there after the worker has gone.
    struct BackgroundWorker::Shared
    {
        struct Running
        {
            StopFlag stop { false };
            bool givenUp = false;
            std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
        };

        juce::String name;
        int maxThreads = 1;
        int stallMs = 0;
        bool supervising = false;        // a thread watches the running jobs for stalls

        mutable std::mutex lock;
        mutable std::condition_variable jobEnded;
        std::deque<Job> waiting;
        std::vector<Running*> running;   // one entry per job that runs, on its thread's stack
        int threads = 0;                 // started and not yet ended
        bool closed = false;

        int countRunning() const
        {
            return (int) std::count_if (running.begin(), running.end(), [] (const Running* r) { return ! r->givenUp; });
        }

        // Under the lock. Starts threads for the waiting jobs that no idle thread is about to take,
        // as far as the limit allows; a thread held by a job given up on does not count against
        // it. False when a thread was needed and could not be had.
        bool startThreadsForWaiting()
        {
            const int givenUp = (int) running.size() - countRunning();
            while (threads - (int) running.size() < (int) waiting.size() && threads - givenUp < maxThreads)
            {
                if (! startDetachedThread ([s = self.lock()] { threadMain (s); }))
                    return false;
                ++threads;
            }
            return true;
        }

        // Gives up on the jobs that have run longer than the stall bound, so the jobs behind
        // them get threads. Runs while any job waits or runs.
        static void supervise (std::shared_ptr<Shared> s)
        {
            nameCurrentThread (s->name, " watch");
            const auto bound = std::chrono::milliseconds (s->stallMs);
            const auto interval = std::chrono::milliseconds (juce::jlimit (10, 250, s->stallMs / 4));
            std::unique_lock<std::mutex> l (s->lock);
            while (! s->closed && (s->countRunning() > 0 || ! s->waiting.empty()))
            {
                s->jobEnded.wait_for (l, interval);
                const auto now = std::chrono::steady_clock::now();
                bool freed = false;
                for (auto* r : s->running)
                {
                    if (! r->givenUp && now - r->started >= bound)
                    {
                        r->givenUp = true;
                        r->stop = true;
                        ++givenUpJobs;
                        freed = true;
                    }
                }
                if (freed)
                {
                    s->startThreadsForWaiting();
                    // A cancel or an owner that waits for the running jobs waits no longer for these.
                    s->jobEnded.notify_all();
                }
            }
            s->supervising = false;
        }

        std::weak_ptr<Shared> self;

        static void threadMain (std::shared_ptr<Shared> s)
        {
            nameCurrentThread (s->name);
            std::unique_lock<std::mutex> l (s->lock);
            while (! s->closed && ! s->waiting.empty())
            {
                Running current;
                current.started = std::chrono::steady_clock::now();
                auto job = std::move (s->waiting.front());
                s->waiting.pop_front();
                s->running.push_back (&current);
                l.unlock();

                job (current.stop);
                job = nullptr;   // what the job holds goes here, outside the lock

                l.lock();
                s->running.erase (std::find (s->running.begin(), s->running.end(), &current));
                if (current.givenUp)
                    --givenUpJobs;
                s->jobEnded.notify_all();

                // A job given up on had its thread replaced: back from it, the thread ends rather
                // than take jobs beside its replacement beyond the limit.
                const int givenUp = (int) s->running.size() - s->countRunning();
                if (s->threads - givenUp > s->maxThreads)
                    break;
            }
            --s->threads;
            s->jobEnded.notify_all();
        }
    };

    BackgroundWorker::BackgroundWorker (const juce::String& threadName, int maxThreads, int maxWait, int stallMs)
        : shared (std::make_shared<Shared>()), maxWaitMs (maxWait)
    {
        shared->self = shared;
        shared->name = threadName;
        shared->maxThreads = juce::jmax (1, maxThreads);
        shared->stallMs = juce::jmax (0, stallMs);
    }

    BackgroundWorker::~BackgroundWorker()
    {
        cancelAll (maxWaitMs);
        const std::lock_guard<std::mutex> l (shared->lock);
        shared->closed = true;
    }

    bool BackgroundWorker::add (Job job)
    {
        const std::lock_guard<std::mutex> l (shared->lock);
        if (shared->closed || job == nullptr)
            return false;
        shared->waiting.push_back (std::move (job));

        if (shared->stallMs > 0 && ! shared->supervising)
            shared->supervising = startDetachedThread ([s = shared] { Shared::supervise (s); });

        // Threads that run no job are about to take a waiting one; another starts only when
        // there are more waiting jobs than those. A thread held by a job given up on does not
        // count against the limit, so such a job holds up no later one.
        if (shared->startThreadsForWaiting())
            return true;
        // No thread now. A thread that runs another job takes this one after it; without one, the
        // job is not taken.
        const int givenUp = (int) shared->running.size() - shared->countRunning();
        if (shared->threads - givenUp > 0)
            return true;
        shared->waiting.pop_back();
        return false;
    }

    bool BackgroundWorker::cancelAll (int timeoutMs)
    {
        std::deque<Job> dropped;
        std::unique_lock<std::mutex> l (shared->lock);
        dropped.swap (shared->waiting);
        for (auto* r : shared->running)
            r->stop = true;

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));
        const bool ended = shared->jobEnded.wait_until (l, deadline, [this] { return shared->countRunning() == 0; });
        if (! ended)
        {
            for (auto* r : shared->running)
            {
                if (! r->givenUp)
                {
                    r->givenUp = true;
                    ++givenUpJobs;
                }
            }
        }
        l.unlock();
        dropped.clear();   // outside the lock: what a job holds may take its time to go
        return ended;
    }

    bool BackgroundWorker::waitUntilIdle (int timeoutMs) const
    {
        std::unique_lock<std::mutex> l (shared->lock);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));
        return shared->jobEnded.wait_until (l, deadline, [this] { return shared->waiting.empty() && shared->countRunning() == 0; });
    }

    int BackgroundWorker::getJobCount() const
    {
        const std::lock_guard<std::mutex> l (shared->lock);
        return (int) shared->waiting.size() + shared->countRunning();
    }

    int BackgroundWorker::getGivenUpJobCount() noexcept
    {
        return givenUpJobs.load();
    }
}
