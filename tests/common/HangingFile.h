#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentrel::test
{
    // A file whose open never returns, as on a share that stopped answering: a named pipe that
    // nobody writes. `release` answers every open that waits (with an empty file) and takes the
    // name away, so no later open waits either; it runs at the latest when the object goes, so
    // no thread of the test process stays blocked on the file.
    class HangingFile
    {
    public:
        explicit HangingFile (const juce::File& fileToUse) : file (fileToUse)
        {
            // A file already at that path becomes the pipe (a playlist item that starts to hang).
            file.deleteFile();
            made = ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
        }

        ~HangingFile()
        {
            endWatchdog();
            release();
        }

        bool isMade() const { return made; }
        juce::String path() const { return file.getFullPathName(); }

        void release()
        {
            const std::lock_guard<std::mutex> l (lock);
            if (released || ! made)
                return;
            released = true;
            // A read-write open of a pipe never waits; it wakes every reader that waits to open.
            const int both = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            ::unlink (file.getFullPathName().toRawUTF8());
            if (both >= 0)
                ::close (both);
            changed.notify_all();
        }

        // Releases the file from a thread of its own after `ms` unless it was released before:
        // a step that wrongly waits for the file then ends, late, and the test can tell.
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

        // Ends the watchdog without releasing the file (it goes on hanging until `release`).
        // True when the watchdog had not had to release it.
        bool endWatchdog()
        {
            {
                const std::lock_guard<std::mutex> l (lock);
                watchdogEnded = true;
            }
            changed.notify_all();
            if (watchdog.joinable())
                watchdog.join();
            return ! wasReleasedByWatchdog();
        }

        // The watchdog had to release it.
        bool wasReleasedByWatchdog() const
        {
            const std::lock_guard<std::mutex> l (lock);
            return releasedByWatchdog;
        }

    private:
        const juce::File file;
        bool made = false;
        mutable std::mutex lock;
        std::condition_variable changed;
        bool released = false, releasedByWatchdog = false, watchdogEnded = false;
        std::thread watchdog;
    };
}
