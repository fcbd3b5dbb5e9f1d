#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <memory>

namespace zentrel::app
{
    // Runs jobs in the background, in the order they were added, on at most a few threads of its
    // own: work that may wait on a slow disk or the network neither runs on the message thread nor
    // takes a thread per request. A thread starts when a job needs one and ends when no job waits.
    //
    // Whoever owns a worker never waits long for it: `cancelAll` and the destructor drop the jobs
    // that wait, tell the running ones to stop and wait for them up to a bound only. A job still
    // running then (a read stuck on a dead disk) is given up on: it finishes on its thread, which
    // ends after it. A job therefore owns everything it touches (values and shared pointers, no
    // references into its owner) and hands its result back through a weak reference.
    //
    // A worker may also be told how long a job may take before it counts as stalled: such a job
    // is given up on while it runs, so it holds no thread of the limit and the jobs behind it
    // start on other threads. One file that never answers then holds up only itself.
    class BackgroundWorker
    {
    public:
        // Set when the job should end early: its owner cancelled it or is going.
        using StopFlag = std::atomic<bool>;
        using Job = std::function<void (const StopFlag& shouldStop)>;

        // At most `maxThreads` jobs run at once; the destructor waits at most `maxWaitMs` for the
        // running ones. A job that runs longer than `stallMs` (0: no bound) is given up on. The
        // threads take `threadName`, and the stall watch that name with " watch": keep it to 15
        // bytes, 9 with a stall bound, or the system sees it cut short.
        explicit BackgroundWorker (const juce::String& threadName, int maxThreads = 1, int maxWaitMs = 1000, int stallMs = 0);
        ~BackgroundWorker();

        // Any thread. False when the job will not run (no thread could be started for it).
        bool add (Job job);

        // Drops the waiting jobs, tells the running ones to stop and waits until they have returned
        // or `timeoutMs` has passed; those still running then are given up on (and not waited for
        // again). True when no job runs any more.
        bool cancelAll (int timeoutMs);

        // Waits until no job waits or runs (a job given up on does not count), or until the
        // time-out. True when that is so. For tests and benchmarks.
        bool waitUntilIdle (int timeoutMs) const;

        // Jobs waiting or running, not counting those given up on.
        int getJobCount() const;

        // Jobs of all workers that were given up on and still run.
        static int getGivenUpJobCount() noexcept;

    private:
        struct Shared;
        std::shared_ptr<Shared> shared;
        const int maxWaitMs;

        JUCE_DECLARE_NON_COPYABLE (BackgroundWorker)
    };
}
