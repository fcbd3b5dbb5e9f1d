#pragma once

#include "playback/MediaPresence.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace zentrel::test
{
    // A share that has stopped answering, as the record of the media files sees it: while the
    // object lives, every check of a path below `folder` waits until `release` (and then answers
    // what the disk says); other paths are checked as usual. It counts every check it is asked
    // for, and how many wait at once. Paths below the folder given to `answerSlowlyBelow` stand for
    // a share that answers, slowly. Each folder counts as a mount of its own, as a share is (unless
    // `ownMount` is false: files of a disk that answer beside some that do not). Going,
    // it releases the checks that wait and puts the real check back, so no thread of the test
    // process stays held.
    class StalledShare
    {
    public:
        explicit StalledShare (const juce::File& folder, bool ownMount = true) : state (std::make_shared<State>())
        {
            state->prefix = folder.getFullPathName() + juce::File::getSeparatorString();
            if (ownMount)
            {
                mountPoints.add (folder.getFullPathName());
                zentrel::playback::MediaPresence::get().addMountPoint (folder.getFullPathName());
            }
            zentrel::playback::MediaPresence::get().setCheck ([s = state] (const juce::String& path)
            {
                {
                    std::unique_lock<std::mutex> l (s->lock);
                    ++s->checks[path];
                    s->checkThreads.insert (std::this_thread::get_id());
                    if (path.startsWith (s->prefix))
                    {
                        const int waiting = ++s->waiting[path];
                        s->mostWaiting[path] = std::max (s->mostWaiting[path], waiting);
                        s->changed.notify_all();
                        s->released.wait (l, [&s] { return ! s->held; });
                        --s->waiting[path];
                    }
                    else if (s->slowPrefix.isNotEmpty() && path.startsWith (s->slowPrefix))
                    {
                        const auto slowFor = std::chrono::milliseconds (s->slowMs);
                        l.unlock();
                        std::this_thread::sleep_for (slowFor);
                    }
                }
                return zentrel::playback::MediaPresence::fileIsThere (path);
            });
        }

        ~StalledShare()
        {
            zentrel::playback::MediaPresence::get().setCheck (nullptr);
            release();
            for (const auto& point : mountPoints)
                zentrel::playback::MediaPresence::get().removeMountPoint (point);
            if (watchdog.joinable())
                watchdog.join();
        }

        // Every check of a path below `folder` answers after `ms`.
        void answerSlowlyBelow (const juce::File& folder, int ms)
        {
            mountPoints.add (folder.getFullPathName());
            zentrel::playback::MediaPresence::get().addMountPoint (folder.getFullPathName());
            const std::lock_guard<std::mutex> l (state->lock);
            state->slowPrefix = folder.getFullPathName() + juce::File::getSeparatorString();
            state->slowMs = ms;
        }

        void release()
        {
            const std::lock_guard<std::mutex> l (state->lock);
            state->held = false;
            state->released.notify_all();
        }

        // Releases the share from a thread of its own after `ms` unless it was released before: a
        // step that wrongly waits for the share then ends, late, and the test can tell.
        void releaseAfter (int ms)
        {
            watchdog = std::thread ([s = state, ms]
            {
                std::unique_lock<std::mutex> l (s->lock);
                if (s->released.wait_for (l, std::chrono::milliseconds (ms), [&s] { return ! s->held; }))
                    return;
                s->releasedByWatchdog = true;
                s->held = false;
                s->released.notify_all();
            });
        }

        bool wasReleasedByWatchdog() const
        {
            const std::lock_guard<std::mutex> l (state->lock);
            return state->releasedByWatchdog;
        }

        // Checks of the path asked of the disk so far, and the most that waited at once.
        int checksOf (const juce::String& path) const
        {
            const std::lock_guard<std::mutex> l (state->lock);
            const auto it = state->checks.find (path);
            return it != state->checks.end() ? it->second : 0;
        }

        int mostWaitingAtOnce (const juce::String& path) const
        {
            const std::lock_guard<std::mutex> l (state->lock);
            const auto it = state->mostWaiting.find (path);
            return it != state->mostWaiting.end() ? it->second : 0;
        }

        // Waits (without the message loop) until a check of the path waits; false after `ms`.
        bool waitForWaitingCheck (const juce::String& path, int ms) const
        {
            std::unique_lock<std::mutex> l (state->lock);
            return state->changed.wait_for (l, std::chrono::milliseconds (ms), [&]
            {
                const auto it = state->waiting.find (path);
                return it != state->waiting.end() && it->second > 0;
            });
        }

        // Whether the check ran on the thread given (the record's checks never run on the asker's).
        bool checkedOn (std::thread::id thread) const
        {
            const std::lock_guard<std::mutex> l (state->lock);
            return state->checkThreads.count (thread) > 0;
        }

    private:
        struct State
        {
            std::mutex lock;
            std::condition_variable released, changed;
            bool held = true, releasedByWatchdog = false;
            juce::String prefix, slowPrefix;
            int slowMs = 0;
            std::map<juce::String, int> checks, waiting, mostWaiting;
            std::set<std::thread::id> checkThreads;
        };
        std::shared_ptr<State> state;
        std::thread watchdog;
        juce::StringArray mountPoints;
    };

    // Points the record at a mount table of the test's own while it lives, and the system's after.
    struct OwnMountTable
    {
        explicit OwnMountTable (const juce::File& tableFile) : file (tableFile) {}
        ~OwnMountTable() { zentrel::playback::MediaPresence::get().readMountTableFrom ({}); }
        void write (const juce::String& text, bool readNow = true)
        {
            ASSERT_TRUE (file.replaceWithText (text));
            if (readNow)
                zentrel::playback::MediaPresence::get().readMountTableFrom (file.getFullPathName());
        }
        juce::File file;
    };

    // The table's line of a mount at `point` (blanks, tabs, line ends and backslashes escaped).
    inline juce::String tableLine (const juce::String& device, const juce::String& point)
    {
        const auto escaped = point.replace ("\\", "\\134").replace (" ", "\\040").replace ("\t", "\\011").replace ("\n", "\\012");
        return device + " " + escaped + " fuse.share rw,relatime 0 0\n";
    }
}
