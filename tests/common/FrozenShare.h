#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace zentrel::test
{
    // A folder that stops answering as a network share does when its server goes away under a
    // hard mount: a file system mounted over the folder that never answers, so every look at a
    // path below it (whether a file is there, an open) waits in the system, on whatever thread
    // looks, until `release`. Then the file system goes: the looks that wait return (finding
    // nothing), and the folder beneath answers again with what was put in it before. It runs at
    // the latest when the object goes, so no thread of the test process stays held.
    //
    // The mount is seen by the whole mount namespace, so a test run gives itself one of its own.
    // Needs the right to mount and "/dev/fuse"; `isFrozen` says whether it could.
    class FrozenShare
    {
    public:
        explicit FrozenShare (const juce::File& folderToFreeze) : folder (folderToFreeze)
        {
            device = ::open ("/dev/fuse", O_RDWR | O_CLOEXEC);
            if (device < 0)
                return;
            // Nobody reads the device: the file system's first request is never answered, and
            // every later one waits behind it.
            const auto options = "fd=" + std::to_string (device) + ",rootmode=40000,user_id=0,group_id=0";
            frozen = ::mount ("zentrel-frozen-share", folder.getFullPathName().toRawUTF8(), "fuse",
                              MS_NOSUID | MS_NODEV, options.c_str()) == 0;
            if (! frozen)
            {
                ::close (device);
                device = -1;
            }
        }

        ~FrozenShare()
        {
            {
                const std::lock_guard<std::mutex> l (lock);
                watchdogEnded = true;
            }
            changed.notify_all();
            if (watchdog.joinable())
                watchdog.join();
            release();
        }

        bool isFrozen() const { return frozen; }

        void release()
        {
            const std::lock_guard<std::mutex> l (lock);
            if (released || ! frozen)
                return;
            released = true;
            // Closing the device ends the file system: what waits on it returns at once.
            ::close (device);
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
            changed.notify_all();
        }

        // Releases the share from a thread of its own after `ms` unless it was released before: a
        // step that wrongly waits for the share then ends, late, and the test can tell.
        void releaseAfter (int ms)
        {
            watchdog = std::thread ([this, ms]
            {
                {
                    std::unique_lock<std::mutex> l (lock);
                    if (changed.wait_for (l, std::chrono::milliseconds (ms), [this] { return released || watchdogEnded; }))
                        return;
                    releasedByWatchdog = true;
                }
                release();
            });
        }

        bool wasReleasedByWatchdog() const
        {
            const std::lock_guard<std::mutex> l (lock);
            return releasedByWatchdog;
        }

    private:
        const juce::File folder;
        int device = -1;
        bool frozen = false;
        mutable std::mutex lock;
        std::condition_variable changed;
        bool released = false, releasedByWatchdog = false, watchdogEnded = false;
        std::thread watchdog;
    };
}
