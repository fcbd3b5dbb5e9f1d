#pragma once

#include <juce_events/juce_events.h>
#include <functional>
#include <memory>

namespace zentrel::app
{
    // Keeps Zentrel to one running instance per settings folder, and lets a second start hand its
    // command line to the running one (which then comes to the front).
    //
    // The first instance holds an exclusive lock on a file in the settings folder itself, so every
    // start on that folder meets it, whatever its runtime folder; it listens on a local (Unix
    // domain) socket in the user's private runtime folder (mode 0700), named after the settings
    // folder. A second start finds the lock taken, connects, sends its command line and ends; when
    // it cannot reach the socket (another runtime folder, or the first instance hangs), it still
    // ends. Separate settings folders never meet. Where the settings folder cannot hold the lock
    // file (read-only, full), the lock is taken in the runtime folder instead, and the program
    // still starts.
    class SingleInstance
    {
    public:
        SingleInstance (const juce::File& settingsFolder, const juce::File& runtimeFolder);
        ~SingleInstance();

        enum class Result
        {
            primary,        // no other instance runs: this one holds the lock and listens
            handedOver,     // another instance runs and took the command line
            otherRunning    // another instance holds the lock but did not answer in time
        };

        // Takes the lock or hands the command line over. `onRequest` is called on the message
        // thread with the command line of every later start, as long as this object lives.
        Result claimOrHandOver (const juce::String& commandLine,
                                std::function<void (const juce::String&)> onRequest);

        juce::File getSocketFile() const { return socketFile; }
        // The lock file in the settings folder, and the one in the runtime folder taken when the
        // settings folder cannot hold it. It exists while an instance holds it.
        juce::File getLockFile() const         { return lockFile; }
        juce::File getFallbackLockFile() const { return fallbackLockFile; }

        // The longest command line that is passed on; longer ones are cut.
        static constexpr int maxCommandLineBytes = 65536;

    private:
        class Listener;

        bool sendToRunningInstance (const juce::String& commandLine, int timeoutMs) const;
        enum class Lock { held, taken, unavailable };
        // Opens the lock file (made when missing) and locks it without waiting: `held` (and kept
        // in `lockFd`), `taken` by another instance, or `unavailable` when no lock file can be had
        // there.
        Lock tryLock (const juce::File& file);

        juce::File lockFile, fallbackLockFile, socketFile;
        juce::File lockedFile;   // the lock file held, if any
        int lockFd = -1;
        std::unique_ptr<Listener> listener;

        JUCE_DECLARE_NON_COPYABLE (SingleInstance)
    };
}
