#include "playback/MediaPresence.h"
#include "app/ThreadStart.h"

#include <algorithm>

namespace zentrel::playback
{
    namespace
    {
        // A runner whose job has not returned within this counts as stuck (it goes on waiting,
        // and serves again once its job returns), and a job that has waited this long for a
        // runner gets one of its own unless the runners not stuck take it within the next. A
        // healthy disk answers a check within microseconds: its checks stay on one runner.
        constexpr std::chrono::milliseconds runnerStall { 15 };
        // Jobs already looked at and left to the runners at work are looked at again this often
        // while they wait.
        constexpr std::chrono::milliseconds dispatchGap { 5 };
        // A runner without work ends after this.
        constexpr std::chrono::milliseconds runnerIdleEnd { 5000 };
        // How often the refresher looks at the paths while any is kept fresh, any check runs or
        // any job waits.
        constexpr std::chrono::milliseconds refreshTick { 250 };

        // The jobs that follow one another within the stall bound at this pace.
        size_t jobsWithinStall (std::chrono::steady_clock::duration pace)
        {
            const auto stall = std::chrono::duration_cast<std::chrono::steady_clock::duration> (runnerStall);
            return pace > std::chrono::steady_clock::duration::zero() ? (size_t) (stall / pace) : 0;
        }
    }

    MediaPresence& MediaPresence::get()
    {
        // Never destroyed: at exit one of its threads may still wait for a share.
        static auto* record = new MediaPresence();
        return *record;
    }

    MediaPresence::MediaPresence() = default;

    bool MediaPresence::fileIsThere (const juce::String& path)
    {
        return takesChecks (path) && juce::File (path).existsAsFile();
    }

    bool MediaPresence::takesChecks (const juce::String& path)
    {
        return path.isNotEmpty() && juce::File::isAbsolutePath (path);
    }

    MediaPresence::Answer MediaPresence::current (const Entry& e, Clock::time_point now)
    {
        if (e.checking && now - e.checkAskedAt >= std::chrono::milliseconds (answerWaitMs))
            return Answer::silent;
        return e.answer;
    }

    //==============================================================================
    MediaPresence::Answer MediaPresence::lookUp (const juce::String& path)
    {
        if (! takesChecks (path))
            return Answer::notThere;

        const auto now = Clock::now();
        const std::lock_guard<std::mutex> l (lock);
        auto& e = entryFor (path, now);
        if (! e.checking && (e.answers == 0 || now - e.answeredAt >= std::chrono::milliseconds (refreshAfterMs)))
            startCheck (path, e, now);
        keepRefreshing();
        return current (e, now);
    }

    bool MediaPresence::checkNow (const juce::String& path, int waitMs)
    {
        if (! takesChecks (path))
            return false;

        std::unique_lock<std::mutex> l (lock);
        auto& e = entryFor (path, Clock::now());
        if (! e.checking)
            startCheck (path, e, Clock::now());
        keepRefreshing();

        if (e.checking)
        {
            // The entry stays where it is: entries are never removed.
            const auto before = e.answers;
            answeredOne.wait_until (l, e.checkAskedAt + std::chrono::milliseconds (juce::jmax (0, waitMs)),
                                    [&e, before] { return e.answers != before; });
        }
        return current (e, Clock::now()) == Answer::there;
    }

    std::vector<MediaPresence::Answer> MediaPresence::checkAll (const juce::StringArray& paths, int waitMs)
    {
        std::unique_lock<std::mutex> l (lock);
        const auto asked = Clock::now();
        struct Waited { Entry* entry; juce::uint64 before; };
        std::vector<Waited> waited;
        for (const auto& path : paths)
        {
            if (! takesChecks (path))
                continue;
            auto& e = entryFor (path, asked);
            if (! e.checking)
                startCheck (path, e, asked);
            // A check that has gone silent already is not waited for again.
            if (e.checking && current (e, asked) != Answer::silent)
                waited.push_back ({ &e, e.answers });
        }
        keepRefreshing();

        answeredOne.wait_until (l, asked + std::chrono::milliseconds (juce::jmax (0, waitMs)), [&waited]
        {
            return std::all_of (waited.begin(), waited.end(), [] (const Waited& w) { return w.entry->answers != w.before; });
        });

        std::vector<Answer> answers;
        const auto now = Clock::now();
        for (const auto& path : paths)
        {
            const auto it = takesChecks (path) ? entries.find (path) : entries.end();
            answers.push_back (it != entries.end() ? current (it->second, now) : Answer::notThere);
        }
        return answers;
    }

    void MediaPresence::touch (const juce::String& path, std::function<void()> onOpened)
    {
        if (! takesChecks (path))
            return;

        // A share that does not answer the check would not answer the open either: that open
        // would only be a second thread waiting for the same path.
        const std::lock_guard<std::mutex> l (lock);
        if (const auto it = entries.find (path); it != entries.end() && current (it->second, Clock::now()) == Answer::silent)
            return;
        if (! touching.insert (path).second)
            return;

        // The job runs outside the lock and takes it to say it is done.
        const bool added = enqueue ([this, path, onOpened = std::move (onOpened)]() mutable
        {
            bool opened = false;
            if (fileIsThere (path))
            {
                juce::FileInputStream stream ((juce::File (path)));
                opened = stream.openedOk();
            }
            {
                const std::lock_guard<std::mutex> done (lock);
                touching.erase (path);
            }
            if (opened && onOpened != nullptr)
                juce::MessageManager::callAsync (std::move (onOpened));
        });
        if (! added)
            touching.erase (path);
    }

    //==============================================================================
    void MediaPresence::addListener (Listener* listener)
    {
        listeners.add (listener);
    }

    void MediaPresence::removeListener (Listener* listener)
    {
        listeners.remove (listener);
    }

    void MediaPresence::setCheck (Check newCheck)
    {
        const std::lock_guard<std::mutex> l (lock);
        check = newCheck != nullptr ? std::make_shared<const Check> (std::move (newCheck)) : nullptr;
    }

    int MediaPresence::getChecksStarted() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return checksStarted;
    }

    int MediaPresence::getChecksRunning() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return checksRunning;
    }

    int MediaPresence::getThreadCount() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return (int) runners.size() + (refresherRuns ? 1 : 0);
    }

    //==============================================================================
    MediaPresence::Entry& MediaPresence::entryFor (const juce::String& path, Clock::time_point now)
    {
        auto& e = entries[path];
        e.lastAskedAt = now;
        return e;
    }

    void MediaPresence::startCheck (const juce::String& path, Entry& e, Clock::time_point now)
    {
        // The job holds the path and the check it was given, nothing of the caller's: it may wait
        // on a share for as long as the share does.
        auto job = [this, path, given = check]
        {
            const bool there = given != nullptr ? (*given) (path) : fileIsThere (path);
            const std::lock_guard<std::mutex> l (lock);
            answeredLocked (path, there);
        };
        if (! enqueue (std::move (job)))
            return;   // no thread now: the next question asks again

        e.checking = true;
        e.checkAskedAt = now;
        e.toldSilent = false;
        ++checksStarted;
        ++checksRunning;
    }

    // Under the lock. False when the job cannot run (no runner is at work and none could be
    // started for it). An idle runner takes the job at once; when every busy runner is stuck, a
    // new one is started for it; otherwise a runner at work takes it next, and the refresher looks
    // at it again once it has waited the stall bound.
    bool MediaPresence::enqueue (std::function<void()> job)
    {
        const auto now = Clock::now();
        int idle = 0, atWork = 0;
        for (const auto& r : runners)
        {
            if (! r.busy)
                ++idle;
            else if (now - r.busySince < runnerStall)
                ++atWork;
        }
        if (idle == 0 && atWork == 0 && ! startRunner())
            return false;

        jobs.push_back ({ std::move (job), now });
        if (idle > 0)
            jobWaiting.notify_one();
        keepRefreshing();
        if (refresherRuns && now + runnerStall < refresherWakesAt)
            refresherWake.notify_one();
        return true;
    }

    // Under the lock. The new runner counts as idle until it takes its first job.
    bool MediaPresence::startRunner()
    {
        auto self = runners.insert (runners.end(), Runner {});
        if (zentrel::app::startDetachedThread ([this, self] { run (self); }))
            return true;
        runners.erase (self);
        return false;
    }

    // Under the lock `l`, which it lets go while it makes threads. Wakes the idle runners for the
    // waiting jobs and, when more jobs have waited the stall bound than the runners not stuck take
    // within the next, starts runners for the waiting jobs beyond those. Within the stall bound an
    // idle runner takes at least one job, more at the pace of its last; a busy one takes none
    // until its jobs are known to go fast (its pace is that of its last job, or of the one it is at
    // when that takes longer). A new runner is counted at the slowest of these paces, unless a
    // runner is stuck or no pace is known: the jobs that wait may then be checks that do not
    // return, and each gets a runner of its own. False when a runner could not be started.
    bool MediaPresence::dispatch (std::unique_lock<std::mutex>& l, Clock::time_point now)
    {
        if (jobs.empty())
            return true;

        size_t taken = 0;
        bool anyIdle = false, anyStuck = false;
        Clock::duration slowestPace {};
        for (const auto& r : runners)
        {
            const auto busyFor = r.busy ? now - r.busySince : Clock::duration::zero();
            if (busyFor >= runnerStall)
            {
                anyStuck = true;
                continue;
            }
            anyIdle = anyIdle || ! r.busy;
            const auto pace = r.lastJobTook > Clock::duration::zero() ? std::max (r.lastJobTook, busyFor) : Clock::duration::zero();
            taken += r.busy ? jobsWithinStall (pace) : std::max<size_t> (1, jobsWithinStall (pace));
            slowestPace = std::max (slowestPace, pace);
        }
        if (anyIdle)
            jobWaiting.notify_all();

        size_t overdue = 0;
        for (const auto& job : jobs)
        {
            if (now - job.queuedAt < runnerStall)
                break;   // the jobs are in the order they came
            ++overdue;
        }
        if (overdue <= taken)
            return true;

        // The runners do not keep up: the jobs that came since wait behind the same runners, and
        // get theirs in this round too. Each new runner is given the last of the waiting jobs not
        // yet given one, and counts as busy with it from now on.
        const size_t perNewRunner = anyStuck ? 1 : std::max<size_t> (1, jobsWithinStall (slowestPace));
        std::vector<std::list<Runner>::iterator> added;
        for (auto toStart = (jobs.size() - taken + perNewRunner - 1) / perNewRunner; toStart > 0; --toStart)
        {
            auto self = runners.insert (runners.end(), Runner {});
            self->busy = true;
            self->busySince = now;
            self->firstJob = std::move (jobs.back());
            jobs.pop_back();
            added.push_back (self);
        }

        // Making a thread takes a while (most of a millisecond on a loaded machine): the runners
        // made first, and those at work, go on meanwhile.
        l.unlock();
        size_t made = 0;
        while (made < added.size())
        {
            const auto self = added[made];
            if (! zentrel::app::startDetachedThread ([this, self] { run (self); }))
                break;
            ++made;
        }
        l.lock();

        // Jobs whose runner could not be made wait again, first, in the order they came.
        for (auto k = made; k < added.size(); ++k)
        {
            jobs.push_front (std::move (added[k]->firstJob));
            runners.erase (added[k]);
        }
        return made == added.size();
    }

    // Under the lock. When the waiting jobs must be looked at next: once the first has waited the
    // stall bound, and while it waits, every dispatchGap.
    MediaPresence::Clock::time_point MediaPresence::nextDispatch (Clock::time_point now) const
    {
        if (jobs.empty())
            return Clock::time_point::max();
        return std::max (jobs.front().queuedAt + runnerStall, now + dispatchGap);
    }

    void MediaPresence::run (std::list<Runner>::iterator self)
    {
        juce::Thread::setCurrentThreadName ("Zentrel exists");
        std::unique_lock<std::mutex> l (lock);
        auto job = std::move (self->firstJob.run);
        self->firstJob.run = nullptr;
        for (;;)
        {
            if (job == nullptr)
            {
                self->busy = false;
                if (! jobWaiting.wait_for (l, runnerIdleEnd, [this] { return ! jobs.empty(); }))
                {
                    runners.erase (self);
                    return;
                }
                job = std::move (jobs.front().run);
                jobs.pop_front();
                self->busy = true;
                self->busySince = Clock::now();
            }
            const auto started = self->busySince;
            l.unlock();
            job();
            job = nullptr;   // what the job holds goes here, outside the lock
            const auto took = Clock::now() - started;
            l.lock();
            self->lastJobTook = std::max (took, Clock::duration (1));
        }
    }

    // Under the lock.
    void MediaPresence::answeredLocked (const juce::String& path, bool there)
    {
        auto& e = entries[path];
        const auto now = Clock::now();
        const bool shownBefore = shownAsThere (current (e, now));

        e.checking = false;
        e.answer = there ? Answer::there : Answer::notThere;
        e.answeredAt = now;
        ++e.answers;
        --checksRunning;

        if (shownBefore != there)
            tellListeners (path);
        answeredOne.notify_all();
    }

    // Under the lock. The listeners hear of it on the message thread, once per batch.
    void MediaPresence::tellListeners (const juce::String& path)
    {
        if (std::find (changed.begin(), changed.end(), path) == changed.end())
            changed.push_back (path);
        if (changesPosted)
            return;
        // Without a message loop (before it starts, after it has ended) nobody is there to tell.
        changesPosted = juce::MessageManager::callAsync ([this] { deliverChanges(); });
        if (! changesPosted)
            changed.clear();
    }

    void MediaPresence::deliverChanges()
    {
        std::vector<juce::String> paths;
        {
            const std::lock_guard<std::mutex> l (lock);
            paths.swap (changed);
            changesPosted = false;
        }
        for (const auto& path : paths)
            listeners.call ([&path] (Listener& listener) { listener.mediaPresenceChanged (path); });
    }

    //==============================================================================
    // Under the lock.
    void MediaPresence::keepRefreshing()
    {
        if (refresherRuns)
            return;
        refresherRuns = zentrel::app::startDetachedThread ([this] { refresh(); });
        // It works out when to wake first itself.
        refresherWakesAt = {};
    }

    // Checks the paths asked for lately again when their answer is old, tells the listeners of
    // checks that have gone silent, and gives the jobs that wait behind stuck or slow runners
    // others. Ends when no path is kept fresh, no check is about to go silent and no job waits;
    // the next question starts it again.
    void MediaPresence::refresh()
    {
        juce::Thread::setCurrentThreadName ("Zentrel recheck");
        std::unique_lock<std::mutex> l (lock);
        auto nextTick = Clock::now() + refreshTick;
        bool runnerRefused = false;
        for (;;)
        {
            refresherWakesAt = runnerRefused ? nextTick : std::min (nextTick, nextDispatch (Clock::now()));
            refresherWake.wait_until (l, refresherWakesAt);

            const auto now = Clock::now();
            const bool ticked = now >= nextTick;
            bool more = false;
            if (ticked)
            {
                nextTick = now + refreshTick;
                for (auto& [path, e] : entries)
                {
                    const bool keptFresh = now - e.lastAskedAt < std::chrono::milliseconds (keepFreshMs);
                    more = more || keptFresh;
                    if (e.checking)
                    {
                        if (e.toldSilent)
                            continue;
                        if (current (e, now) == Answer::silent)
                        {
                            e.toldSilent = true;
                            if (shownAsThere (e.answer))
                                tellListeners (path);
                        }
                        else
                        {
                            more = true;   // to tell of it should it go silent
                        }
                    }
                    else if (keptFresh && now - e.answeredAt >= std::chrono::milliseconds (refreshAfterMs))
                    {
                        startCheck (path, e, now);
                    }
                }
            }

            runnerRefused = ! dispatch (l, now);
            if (ticked && ! more && jobs.empty())
            {
                refresherRuns = false;
                return;
            }
        }
    }
}
