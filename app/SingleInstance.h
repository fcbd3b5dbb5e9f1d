#pragma once

#include <juce_events/juce_events.h>
#include <functional>
#include <memory>

namespace zentrel::app
{
    // Keeps Zentrel to one running instance per user and settings folder, and lets a second start
    // hand its command line to the running one (which then comes to the front).
    //
    // The first instance holds an exclusive lock on a file and listens on a local (Unix domain)
    // socket, both in the user's private temporary folder (mode 0700) and named after the settings
    // folder, so separate settings folders (and separate users) never meet. A second start finds the
    // lock taken, connects, sends its command line and ends.
    class SingleInstance
    {
    public:
        // `key` tells instances apart (normally the settings folder's path); `folder` holds the
        // lock file and the socket.
        SingleInstance (const juce::String& key, const juce::File& folder);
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
        juce::File getLockFile() const   { return lockFile; }

        // The longest command line that is passed on; longer ones are cut.
        static constexpr int maxCommandLineBytes = 65536;

    private:
        class Listener;

        bool sendToRunningInstance (const juce::String& commandLine, int timeoutMs) const;

        juce::File lockFile, socketFile;
        int lockFd = -1;
        std::unique_ptr<Listener> listener;

        JUCE_DECLARE_NON_COPYABLE (SingleInstance)
    };
}
