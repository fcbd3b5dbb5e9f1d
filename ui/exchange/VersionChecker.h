#pragma once

#include <juce_events/juce_events.h>
#include <memory>

#include "app/BackgroundWorker.h"

namespace zentrel::ui::exchange
{
    // Asks an update server whether a newer version of Zentrel exists. The request runs on a
    // background thread, so the window never waits for the network; the result comes back on the
    // message thread as listener calls.
    //
    // The server is the user's "updateServerUrl" setting; "/version.json" is asked for below it.
    // Only https is used, except on this machine named as "localhost" or by an IPv4 loopback
    // address (a local mirror or a test server), where http is allowed too. Redirects are
    // followed by the checker itself (at most three), each to an address that passes the same
    // test, so a redirect cannot downgrade the request.
    //
    // A check can be cancelled at any time (the program quits, the main window goes): the request is
    // torn down, its thread ends within one network poll step and no result is delivered. Nothing on
    // the message thread waits for it: a new check starts at once (it runs once the cancelled one has
    // ended), and quitting waits at most maxStopWaitMs for a request that does not end. Results are
    // posted through a weak reference to the checker, so a result that arrives after the checker is
    // gone is dropped.
    class VersionChecker : private juce::DeletedAtShutdown
    {
    public:
        // The version of this program, as the update document's "latest_version" is compared with it.
        static constexpr const char* currentVersion = "0.5.5";
        static constexpr int timeoutMs = 5000;
        static constexpr int maxStopWaitMs = 1000;
        static constexpr int maxRedirects = 3;
        // An update document is a few hundred bytes; anything beyond this is not one.
        static constexpr int maxDocumentBytes = 1024 * 1024;

        struct VersionInfo
        {
            juce::String latestVersion;
            juce::String releaseDate;
            juce::String downloadUrl;
            juce::String releaseNotesUrl;
            bool isNewer = false;
            juce::StringArray changelog;
        };

        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void updateAvailable (const VersionInfo& info) = 0;
            virtual void updateCheckFailed (const juce::String& error) = 0;
            // true: no newer version; false: the check failed (after updateCheckFailed).
            virtual void updateCheckCompleted (bool isLatest) = 0;
        };

        // The one checker of the process (made on first use, deleted when the framework shuts down).
        // Message thread only, as are all members below.
        static VersionChecker* getInstance();

        void addListener (Listener* listener);
        void removeListener (Listener* listener);

        // Starts a check against the given server unless one runs (its result then serves both
        // callers). Returns true when a check runs after the call.
        bool startVersionCheckIfIdle (const juce::String& serverUrl);
        // Whether a check runs whose result has not been delivered yet.
        bool isChecking() const { return checkInFlight; }
        // Tears the running request down without waiting; its result is never delivered.
        void cancelCheck();

        //==============================================================================
        // The parts of a check, usable on their own.

        // What a check ends with.
        struct Outcome
        {
            enum class Kind { newer, upToDate, failed } kind = Kind::failed;
            VersionInfo info;
            juce::String error;
        };

        // True when `latest` is a higher version than `current`: both are split at ".", each field
        // read as a decimal integer (leading blanks, sign, digits; nothing readable is 0; a missing
        // field is 0) and compared from the left.
        static bool isNewerVersion (const juce::String& latest, const juce::String& current);

        // The address of the update document below the server address, or an empty URL when the
        // server address may not be used (not https, or http not to this machine as above).
        static juce::URL documentAddress (const juce::String& serverUrl);
        // Whether an address may be asked: https, or http to "localhost" or 127.x.x.x (the host
        // as the request reaches it, after any login).
        static bool isAllowedAddress (const juce::URL& address);

        // Reads an update document (the body of a successful answer).
        static Outcome readDocument (const juce::String& body);

        // One whole check, on the calling thread: fetches and reads the document. `shouldStop` is
        // asked between the steps; `onStream` is told of every request stream while it is in use
        // (and of null when it is finished with), so that another thread can cancel it.
        static Outcome performCheck (const juce::String& serverUrl,
                                     const std::function<bool()>& shouldStop,
                                     const std::function<void (juce::WebInputStream*)>& onStream);

        // The failure texts.
        static constexpr const char* errorConnect = "Failed to connect to update server";
        static constexpr const char* errorEmpty = "Empty response from update server";
        static constexpr const char* errorJson = "Invalid JSON response";
        static constexpr const char* errorStructure = "Invalid JSON structure";
        static constexpr const char* errorAddress = "Update server address not usable (https is required, http only on a loopback address)";
        static constexpr const char* errorRedirects = "Too many redirects from update server";
        static constexpr const char* errorTooLarge = "Response from update server too large";
        // Followed by the status code.
        static constexpr const char* errorStatus = "Update server answered with HTTP status ";

        ~VersionChecker() override;

    private:
        VersionChecker();

        // One check: what its job needs, shared by the checker and the job, so that a job still
        // ending after the checker has gone finds it.
        struct Request
        {
            juce::String serverAddress;
            int number = 0;
            juce::CriticalSection streamLock;
            juce::WebInputStream* activeStream = nullptr;   // guarded by streamLock
            bool cancelled = false;                         // guarded by streamLock
        };
        static void runCheck (Request& request, const std::atomic<bool>& shouldStop, juce::WeakReference<VersionChecker> checker);

        void deliver (const Outcome& outcome);
        void notifyUpdateAvailable (const VersionInfo& info);
        void notifyCheckFailed (const juce::String& error);
        void notifyUpToDate();

        // Message thread only. Called through a copy, so a listener may leave (or another join)
        // while they are told; one that left meanwhile is not called. (JUCE's ListenerList does the
        // same, but its iterator trips a false dangling-pointer warning of GCC 12 in release builds.)
        juce::Array<Listener*> listeners;
        template <typename Call>
        void callListeners (Call&& call)
        {
            const auto snapshot = listeners;
            for (auto* l : snapshot)
                if (listeners.contains (l))
                    call (*l);
        }
        bool checkInFlight = false;
        // Each check has a number; a posted result of an earlier (cancelled) check is dropped.
        int checkNumber = 0;
        std::shared_ptr<Request> request;   // the latest check's
        zentrel::app::BackgroundWorker worker { "VersionChecker", 1, maxStopWaitMs };

        static VersionChecker* instance;

        JUCE_DECLARE_WEAK_REFERENCEABLE (VersionChecker)
        juce::WeakReference<VersionChecker> self;
    };
}
