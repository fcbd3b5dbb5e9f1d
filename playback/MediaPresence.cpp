#include "playback/MediaPresence.h"
#include "app/ThreadStart.h"

#include <algorithm>

namespace zentrel::playback
{
    namespace
    {
        // The record's threads. Two run the checks one after another; a check that waits longer
        // than the stall bound is given up on (it goes on waiting on its thread, which no longer
        // counts), so the checks of other paths go on beside it.
        constexpr int checkThreads = 2;
        constexpr int checkStallMs = 200;
        // How often the refresher looks at the paths while any is kept fresh or any check runs.
        constexpr int refreshTickMs = 250;
    }

    MediaPresence& MediaPresence::get()
    {
        // Never destroyed: at exit one of its threads may still wait for a share.
        static auto* record = new MediaPresence();
        return *record;
    }

    MediaPresence::MediaPresence()
        : worker ("Zentrel exists", checkThreads, 0, checkStallMs)
    {
    }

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
        {
            // A share that does not answer the check would not answer the open either: that open
            // would only be a second thread waiting for the same path.
            const std::lock_guard<std::mutex> l (lock);
            if (const auto it = entries.find (path); it != entries.end() && current (it->second, Clock::now()) == Answer::silent)
                return;
            if (! touching.insert (path).second)
                return;
        }

        const bool added = worker.add ([this, path, onOpened = std::move (onOpened)] (const zentrel::app::BackgroundWorker::StopFlag&) mutable
        {
            bool opened = false;
            if (fileIsThere (path))
            {
                juce::FileInputStream stream ((juce::File (path)));
                opened = stream.openedOk();
            }
            {
                const std::lock_guard<std::mutex> l (lock);
                touching.erase (path);
            }
            if (opened && onOpened != nullptr)
                juce::MessageManager::callAsync (std::move (onOpened));
        });

        if (! added)
        {
            const std::lock_guard<std::mutex> l (lock);
            touching.erase (path);
        }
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
        auto job = [this, path, given = check] (const zentrel::app::BackgroundWorker::StopFlag&)
        {
            const bool there = given != nullptr ? (*given) (path) : fileIsThere (path);
            answered (path, there);
        };
        if (! worker.add (std::move (job)))
            return;   // no thread now: the next question asks again

        e.checking = true;
        e.checkAskedAt = now;
        e.toldSilent = false;
        ++checksStarted;
        ++checksRunning;
    }

    void MediaPresence::answered (const juce::String& path, bool there)
    {
        const std::lock_guard<std::mutex> l (lock);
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

            if (! more)
            {
                refresherRuns = false;
                return;
            }
        }
    }
}
