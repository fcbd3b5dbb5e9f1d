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
        };

        juce::String name;
        int maxThreads = 1;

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

        static void threadMain (std::shared_ptr<Shared> s)
        {
            juce::Thread::setCurrentThreadName (s->name);
            std::unique_lock<std::mutex> l (s->lock);
            while (! s->closed && ! s->waiting.empty())
            {
                Running current;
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
            }
            --s->threads;
            s->jobEnded.notify_all();
        }
    };

    BackgroundWorker::BackgroundWorker (const juce::String& threadName, int maxThreads, int maxWait)
        : shared (std::make_shared<Shared>()), maxWaitMs (maxWait)
    {
        shared->name = threadName;
        shared->maxThreads = juce::jmax (1, maxThreads);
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

        // Threads that run no job are about to take a waiting one; another starts only when
        // there are more waiting jobs than those. A thread held by a job given up on does not
        // count against the limit, so such a job holds up no later one.
        const int free = shared->threads - (int) shared->running.size();
        const int givenUp = (int) shared->running.size() - shared->countRunning();
        if (free >= (int) shared->waiting.size() || shared->threads - givenUp >= shared->maxThreads)
            return true;
        if (startDetachedThread ([s = shared] { Shared::threadMain (s); }))
        {
            ++shared->threads;
            return true;
        }
        // No thread now. A thread that runs another job takes this one after it; without one, the
        // job is not taken.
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
