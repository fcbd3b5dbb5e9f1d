#pragma once

#include <juce_events/juce_events.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace zentrel::playback
{
    // Whether each media file the show names is there, kept for the whole process and refreshed
    // in the background.
    //
    // Asking whether a file exists can wait as long as the disk does: on a network share that
    // stopped answering (a hard mount) the question never returns. So nobody on the message thread
    // asks the disk: the slots paint, the clipboard, the drops and the slot editor read what this
    // record knows, and only a start (and a page made again from its slots) waits, a short
    // bounded time, for a fresh answer.
    //
    // Each path is checked on a thread of the record, one check per path at a time: however often
    // a path is asked for, no second check of it starts while one runs, so a file that does not
    // answer holds one thread, never more. A check that has not answered `answerWaitMs` after it
    // was asked for counts the path as not there until it answers. Paths asked for lately are
    // checked again every `refreshAfterMs` or so, so a file that appears or goes shows within
    // about a second; the listeners hear of every path whose answer changes.
    //
    // The checks run one after another on a runner thread that stays while there is work (and a
    // few seconds after), so checking twice a second starts no thread each time, and a healthy
    // disk's checks all run on one. The check of one file never waits for the check of another
    // for long: a runner whose check has not returned within a short stall bound counts as stuck,
    // and a check that has waited that bound for a runner gets one of its own unless the runners
    // at work, at the pace they go, take it within the next. So a file whose disk answers is
    // answered in about its own disk's time however many files elsewhere do not answer or answer
    // slowly. A refresher thread, which never asks the disk itself, keeps the time: it asks for
    // the checks again, tells of checks gone silent and starts the runners for checks that wait.
    //
    // The record lives as long as the process (a check that never returns may outlive everything
    // else): its threads hold nothing but the path and the record itself.
    class MediaPresence
    {
    public:
        static MediaPresence& get();

        enum class Answer
        {
            there,      // the last check found a file (not a folder)
            notThere,   // the last check found none, or the path is one no check would take
            silent,     // a check has been waiting longer than answerWaitMs: not there until it answers
            unknown     // never answered yet, and its first check is still within answerWaitMs
        };

        // The longest a start waits for a fresh answer, and the time after which a check that has
        // not answered counts its path as not there. A healthy disk answers within a millisecond
        // or two; an operator does not feel the wait.
        static constexpr int answerWaitMs = 400;
        // An answer at least this old is checked again when the path is asked for.
        static constexpr int refreshAfterMs = 500;
        // Paths asked for within this time are checked again in the background (every
        // refreshAfterMs or so) without anybody asking; the others when they are next asked for.
        static constexpr int keepFreshMs = 10000;

        // Any thread; never waits. What is known of the path now. Asks for a check when the path
        // has no answer yet or its answer is old.
        Answer lookUp (const juce::String& path);

        // What a slot shows and what the edits of a slot act on: the file counts as there unless
        // known otherwise (a path not answered yet counts as there for the first moments, so a
        // path just set into a slot shows as a file; a silent one counts as not there).
        bool showsAsThere (const juce::String& path)   { const auto a = lookUp (path); return a == Answer::there || a == Answer::unknown; }

        // For a start: asks for a fresh check (or joins the one that runs) and waits for its
        // answer at most `waitMs` after that check was asked for, so a check already waiting
        // longer is not waited for again. True only when the file is there; a path whose check
        // has not answered counts as missing.
        bool checkNow (const juce::String& path, int waitMs = answerWaitMs);

        // For an edit that makes slots again from others (a page resized or duplicated): asks a
        // fresh check of every path, as a start does, and waits until all have answered, at most
        // `waitMs` in all; the answers as `lookUp` gives them then, in the order of `paths`.
        std::vector<Answer> checkAll (const juce::StringArray& paths, int waitMs = answerWaitMs);

        // Opens the file and closes it at once on a thread of the record (the open that makes the
        // system fetch a cloud placeholder), one open per path at a time: an open asked for while
        // one of the same path runs, or while the path's check is silent, is dropped. Nothing is
        // read. When the file opened, `onOpened` is called on the message thread.
        void touch (const juce::String& path, std::function<void()> onOpened);

        // Told on the message thread of each path whose answer changed between there (or not yet
        // known) and not there (or silent). Message thread only.
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void mediaPresenceChanged (const juce::String& path) = 0;
        };
        void addListener (Listener*);
        void removeListener (Listener*);

        // The check itself: true when the path is absolute and names a file that is not a folder.
        using Check = std::function<bool (const juce::String& path)>;
        static bool fileIsThere (const juce::String& path);

        // Tests stand in for the disk here: the check given replaces `fileIsThere` for the checks
        // asked for from now on (null puts it back). A check that waits is a disk that does not
        // answer.
        void setCheck (Check);

        // Checks started since the process began, and checks running now (a silent one included).
        int getChecksStarted() const;
        int getChecksRunning() const;
        // Threads of the record alive now (runners and the refresher).
        int getThreadCount() const;

    private:
        using Clock = std::chrono::steady_clock;

        struct Entry
        {
            Answer answer = Answer::unknown;   // of the last check that answered
            Clock::time_point answeredAt;
            bool checking = false;
            Clock::time_point checkAskedAt;
            bool toldSilent = false;           // the listeners heard that the running check is silent
            Clock::time_point lastAskedAt;
            juce::uint64 answers = 0;          // checks of the path that have answered
        };

        MediaPresence();

        static bool takesChecks (const juce::String& path);
        static bool shownAsThere (Answer a) { return a == Answer::there || a == Answer::unknown; }
        static Answer current (const Entry&, Clock::time_point now);

        struct Job
        {
            std::function<void()> run;
            Clock::time_point queuedAt;
        };

        struct Runner
        {
            bool busy = false;
            Clock::time_point busySince;
            Clock::duration lastJobTook {};   // zero until its first job has returned
            Job firstJob;                     // given when it was started for a job that waits
        };

        // Under the lock.
        Entry& entryFor (const juce::String& path, Clock::time_point now);
        void startCheck (const juce::String& path, Entry&, Clock::time_point now);
        bool enqueue (std::function<void()> job);
        bool startRunner();
        bool dispatch (std::unique_lock<std::mutex>&, Clock::time_point now);
        Clock::time_point nextDispatch (Clock::time_point now) const;
        void answeredLocked (const juce::String& path, bool there);
        void tellListeners (const juce::String& path);
        void keepRefreshing();

        void run (std::list<Runner>::iterator self);
        void refresh();
        void deliverChanges();

        mutable std::mutex lock;
        std::condition_variable answeredOne, refresherWake;
        // Never removed (a show names a few hundred files; a reference to an entry stays good).
        std::map<juce::String, Entry> entries;
        std::shared_ptr<const Check> check;   // null: fileIsThere
        bool refresherRuns = false;
        std::vector<juce::String> changed;
        bool changesPosted = false;
        std::set<juce::String> touching;
        int checksStarted = 0;
        int checksRunning = 0;

        std::deque<Job> jobs;          // run by the runners, in order
        std::list<Runner> runners;     // one per runner thread alive
        std::condition_variable jobWaiting;
        // When the refresher wakes next; a job that must be looked at earlier wakes it.
        Clock::time_point refresherWakesAt;

        juce::ListenerList<Listener> listeners;   // message thread

        JUCE_DECLARE_NON_COPYABLE (MediaPresence)
    };
}
