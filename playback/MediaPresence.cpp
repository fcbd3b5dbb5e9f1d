#include "playback/MediaPresence.h"
#include "app/ThreadStart.h"

#include <algorithm>

namespace zentrel::playback
{
    namespace
    {
        // Runners at work at once, not counting the stuck ones; a runner whose job has not
        // returned within the stall bound is stuck (it goes on waiting, and serves again once
        // its job returns). One: a healthy disk answers a check within microseconds, so a
        // second runner beside a working one would only be one more thread.
        constexpr int runnersAtWork = 1;
        constexpr int runnerStallMs = 100;
        // A runner without work ends after this.
        constexpr int runnerIdleEndMs = 5000;
        // How often the refresher looks at the paths while any is kept fresh, any check runs or
        // any job waits.
        constexpr int refreshTickMs = 250;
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

    // Under the lock. False when the job cannot run (no runner could be started for it).
    bool MediaPresence::enqueue (std::function<void()> job)
    {
        jobs.push_back (std::move (job));
        if (keepRunnersGoing (Clock::now()))
        {
            // Should the runners get stuck, the refresher gives the jobs behind them another.
            keepRefreshing();
            return true;
        }
        jobs.pop_back();
        return false;
    }

    // Under the lock. Wakes an idle runner for the waiting jobs, or starts one when none is idle
    // and fewer than runnersAtWork are at work (those stuck on a job that does not return do not
    // count). False when the jobs have no runner and none could be started.
    bool MediaPresence::keepRunnersGoing (Clock::time_point now)
    {
        if (jobs.empty())
            return true;
        int idle = 0, atWork = 0;
        for (const auto& r : runners)
        {
            if (! r.busy)
                ++idle;
            else if (now - r.busySince < std::chrono::milliseconds (runnerStallMs))
                ++atWork;
        }
        if (idle > 0)
        {
            jobWaiting.notify_one();
            return true;
        }
        if (atWork >= runnersAtWork)
            return true;   // one of them takes the jobs next

        auto self = runners.insert (runners.end(), Runner {});
        if (zentrel::app::startDetachedThread ([this, self] { run (self); }))
            return true;
        runners.erase (self);
        return atWork > 0;
    }

    void MediaPresence::run (std::list<Runner>::iterator self)
    {
        juce::Thread::setCurrentThreadName ("Zentrel exists");
        std::unique_lock<std::mutex> l (lock);
        for (;;)
        {
            self->busy = false;
            if (! jobWaiting.wait_for (l, std::chrono::milliseconds (runnerIdleEndMs), [this] { return ! jobs.empty(); }))
            {
                runners.erase (self);
                return;
            }
            auto job = std::move (jobs.front());
            jobs.pop_front();
            self->busy = true;
            self->busySince = Clock::now();
            l.unlock();
            job();
            job = nullptr;   // what the job holds goes here, outside the lock
            l.lock();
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
    }

    // Checks the paths asked for lately again when their answer is old, and tells the listeners
    // of checks that have gone silent. Ends when no path is kept fresh and no check is about to go
    // silent; the next question starts it again.
    void MediaPresence::refresh()
    {
        juce::Thread::setCurrentThreadName ("Zentrel recheck");
        std::unique_lock<std::mutex> l (lock);
        for (;;)
        {
            refresherWake.wait_for (l, std::chrono::milliseconds (refreshTickMs));

            const auto now = Clock::now();
            bool more = false;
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

            // Jobs that wait behind stuck runners get another.
            keepRunnersGoing (now);
            if (! more && jobs.empty())
            {
                refresherRuns = false;
                return;
            }
        }
    }
}
