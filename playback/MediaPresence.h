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
#include <queue>
#include <set>
#include <string>
#include <vector>

namespace zentrel::playback
{
    // Whether each media file the show names is there, kept for the whole process and refreshed
    // in the background.
    //
    // Asking whether a file exists can wait as long as the disk does: on a network share that
    // stopped answering (a hard mount) the question never returns. So nobody on the message thread
    // asks the disk: the slots paint, the clipboard, the drops and the slot editor read what this
    // record knows, and only a start (and a page made again from its slots, and a show that loads)
    // waits, a short bounded time, for a fresh answer.
    //
    // One disk's threads are held only by the files on it. The checks are grouped by the mount
    // their path really lies on: the mount its text names in the system's mount table (never asked
    // of a disk), or, where its links lead into another mount, that one. A path's links are
    // followed by a worker of the mount they lie on, never further than that mount: where a link or
    // a ".." leads out of it, the rest of the way is walked by a worker of the mount it leads into,
    // hop after hop, and where the links lead is remembered until the table changes or the file is
    // not found there (and checked there alone where the way stays on one mount; see below). Each
    // mount has workers of its own: a few (`workersPerMount`), which stay while there is work and a
    // few seconds after. A worker whose check has not returned within `answerWaitMs` is set aside
    // (it goes on waiting, holding that one file's check) and another takes its place, so a file
    // that does not answer holds one thread and its neighbours go on; a mount whose threads, set
    // aside or at work, number its workers and `setAsideMostPerMount` more gets no new one until
    // one returns (a start two more), and its waiting checks count as silent meanwhile. A start's
    // check goes ahead of the load's and the refreshes' on its own mount, and gets a worker of its
    // own when all of its mount's are busy. So the record's threads are a handful for each mount at
    // work plus at most one for each file that does not answer, up to a bound for each mount,
    // whatever the show's size and the disks' pace.
    //
    // A check counts as silent once it has run `answerWaitMs` without returning, or has waited that
    // long for a worker of a mount none of whose checks returned meanwhile; a check that waits
    // behind the others of a mount that answers is only not answered yet. A mount does not answer
    // while one of its checks has run past that bound and none has returned since. That is what a
    // share that has stopped looks like, and also, for a moment, a share one of whose files hangs
    // (another machine holds it): only the pace of its answers tells them apart. So a start whose
    // check would wait on such a mount waits as long as the mount's checks take when they answer
    // (`silentMountWait`: their smoothed time and a few of its deviations, measured as a network
    // connection measures its round trips), whether or not any check had asked about that file
    // before: a share that answers slowly still finds its other files, one that has stopped holds
    // each start only that long. A path whose links lead through other mounts on the way to
    // its file is checked the whole way each time, as an open of it goes: a mount on the way that
    // does not answer holds the check, even where the file itself lies on a disk that answers. Each
    // path has one check at a time: however often it is asked for, no second check of it starts
    // while one waits or runs. The files on screen (`showPaths`) and the paths asked for lately are
    // checked again about once a second; the listeners hear of every path whose look (`looksThere`)
    // changes.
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
            silent,     // a check has gone silent (see above): not there until it answers
            unknown     // never answered yet, and its first check has not gone silent
        };

        // The longest a start waits for a fresh answer, the time after which a check that runs
        // without returning counts as silent, and the time after which its worker is set aside. A
        // healthy disk answers within a millisecond or two; an operator does not feel the wait.
        static constexpr int answerWaitMs = 400;
        // The least a start waits for a check on a mount that does not answer, and the least it
        // waits beyond what that mount's checks take when they answer (see above): the time a check
        // takes to reach a worker and its answer the start. A mount none of whose checks has
        // answered within answerWaitMs gives no more.
        static constexpr int silentMountWaitMs = 50;
        // An answer at least this old is checked again when the path is asked for, and the files
        // kept fresh are checked again at this pace.
        static constexpr int refreshAfterMs = 1000;
        // Paths asked for (`lookUp` with keepFresh) within this time are checked again in the
        // background without anybody asking; the others when they are next asked for.
        static constexpr int keepFreshMs = 10000;
        // A file a check found still looks there while a later check has gone silent, until that
        // check has run this long (or, while it waits for a worker, its mount has not answered for
        // this long): a share that answers slowly does not make its slots flicker, however long its
        // checks wait their turn.
        static constexpr int showFoundForMs = 2000;
        // Workers of a mount, and the threads beyond those, set aside, at which it gets no more.
        static constexpr int workersPerMount = 4;
        static constexpr int setAsideMostPerMount = 16;
        // Workers a mount may add for starts while all of its own are busy.
        static constexpr int startWorkersPerMount = 2;

        // Any thread; never waits. What is known of the path now. Asks for a check when the path
        // has no answer yet or its answer is old; with `keepFresh`, the path is checked again in
        // the background for keepFreshMs.
        Answer lookUp (const juce::String& path, bool keepFresh = true);

        // What the edits of a slot act on: the file counts as there unless known otherwise (a
        // path not answered yet counts as there for the first moments, so a path just set into a
        // slot shows as a file; a silent one counts as not there).
        bool showsAsThere (const juce::String& path, bool keepFresh = true);

        // What a slot looks like: as showsAsThere, but a found file keeps looking found while a
        // later check is silent, for showFoundForMs of that check's own time (see above), so a share
        // that answers slowly does not make its slots flicker. The listeners hear of changes of this
        // look. Not kept fresh by asking: the slots on screen are, through showPaths.
        bool looksThere (const juce::String& path);

        // What a start is told of its file.
        enum class StartAnswer
        {
            there,      // a fresh check found the file
            notThere,   // a fresh check found none, or the path is one no check would take
            noAnswer    // no fresh check answered within the wait (the disk is slow or silent)
        };

        // For a start: asks for a fresh check (or joins the one that waits or runs, taking it ahead
        // of the others of its mount) and waits for its answer at most `waitMs` in all, whether the
        // check waits for a worker or runs; while it waits or runs on a mount that does not answer,
        // at most as long as that mount's checks take (`silentMountWait`, counted from when the
        // check began to run there, or from the start while it waits for a worker), and woken the
        // moment its mount is found not to answer; not at all for a check that has gone silent,
        // nor for one that no thread of its mount can take now (all held by checks that do not
        // return). A check not answered within such a wait counts as silent from then. Only a
        // fresh answer counts: a start never goes by what an earlier check found.
        StartAnswer checkForStart (const juce::String& path, int waitMs = answerWaitMs);
        // As checkForStart: true only when the file is there.
        bool checkNow (const juce::String& path, int waitMs = answerWaitMs);

        // For a show that loads and an edit that makes slots again from others (a page resized or
        // duplicated): asks a fresh check of every path, after the starts' and before the
        // refreshes' of their mounts, and waits until all have answered, each check at most
        // `waitMs` from when it runs (at most twice that in all; a check still waiting its turn
        // after `waitMs` behind the others of a mount that answers is not waited for); the answers
        // as `lookUp` gives them then, in the order of `paths`, but `unknown` for a check that has
        // not answered in this wait and is not silent (never the answer of an earlier check).
        std::vector<Answer> checkAll (const juce::StringArray& paths, int waitMs = answerWaitMs);

        // The files the slots on screen show: kept fresh (checked again about once a second) for as
        // long as they are in the latest set given, and no longer. Any thread.
        void showPaths (const juce::StringArray& paths);

        // Opens the file and closes it at once on a worker of its mount (the open that makes the
        // system fetch a cloud placeholder), one open per path at a time: an open asked for while
        // one of the same path runs, or while the path's check is silent, is dropped. Nothing is
        // read. When the file opened, `onOpened` is called on the message thread.
        void touch (const juce::String& path, std::function<void()> onOpened);

        // Told on the message thread of each path whose look changed between there (or not yet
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
        // Tests stand in for the mount table here: a folder added counts as a mount point beside
        // those of the system's table until it is removed.
        void addMountPoint (const juce::String& folder);
        void removeMountPoint (const juce::String& folder);
        // Tests give the record a mount table of their own here (a file of the system's table's
        // form; empty puts the system's back). It is read at once, and again as the system's is.
        void readMountTableFrom (const juce::String& tableFile);
        // The mount points a table of the system's form names ("device point type options 0 0"
        // a line, blanks, tabs, line ends and backslashes in the point escaped as octal), "/"
        // always among them, longest first.
        static std::vector<juce::String> parseMountTable (const std::string& tableText);
        // The mount point the path's checks are grouped under: the mount its text lies on, or,
        // once a check has followed its links, the mount they lead to. No disk is asked.
        juce::String mountOf (const juce::String& path) const;
        // A path is followed through at most this many links (as the system does).
        static constexpr int linksMost = 40;

        // Checks started since the process began, and checks not answered now (waiting, running
        // or silent).
        int getChecksStarted() const;
        int getChecksRunning() const;
        // Threads of the record alive now (workers, those set aside, and the refresher).
        int getThreadCount() const;
        // The most threads of the record alive at once since the last call.
        int takeThreadPeak();
        // Paths the refresher has looked at since the last call (to check again, or to see whether
        // their look changed): at rest, the work of the files due, whatever the show's size.
        int takeRefresherVisits();

    private:
        using Clock = std::chrono::steady_clock;
        struct Mount;

        struct Entry
        {
            Answer answer = Answer::unknown;   // of the last check that answered
            Clock::time_point answeredAt;
            bool checking = false;             // a check is asked for and has not answered
            bool running = false;              // ... and a worker is at it
            // ... for a start, on a mount none of whose threads can take it now (all are held by
            // checks that do not return), or one that a start gave up on while its mount did not
            // answer: silent until a worker takes it.
            bool stranded = false;
            Clock::time_point checkAskedAt;    // when it was asked for (or taken ahead, for a start)
            Clock::time_point runningSince;
            bool shownTold = true;             // the look the listeners last heard of
            Clock::time_point lastAskedAt;     // by a keepFresh question
            juce::uint64 answers = 0;          // checks of the path that have answered
            Mount* mount = nullptr;            // where its check waits or runs
            const juce::String* path = nullptr;              // the key it is kept under
            Clock::time_point refreshAt = Clock::time_point::max();   // queued for the refresher
            // Where the path's links lead, once a check has followed them to its file (its mount is
            // `mount`); empty until then, and again once the table changes or the check finds no file.
            juce::String located;
            // While a check's walk goes on on another mount (`mount`): the rest of the path from
            // where the walk left the last one, and the links followed so far.
            juce::String walkFrom;
            int walkLinks = 0;
            // Whether that walk has left the mount it began on, and whether the last walk that
            // ended had: then every check walks the whole way again.
            bool walkLeftMount = false, crossesMounts = false;
            int urgency = 2;                   // of the check asked for last (an Urgency)

            // No walk goes on: the next check begins at the path's start.
            void endWalk()
            {
                walkFrom.clear();
                walkLinks = 0;
                walkLeftMount = false;
            }
        };

        // The order a mount's workers take its jobs in.
        enum Urgency { forStart = 0, forBatch = 1, forRefresh = 2, urgencies = 3 };

        // Whether a job queued on a mount is taken at once (a worker is free or was started for
        // it), later (once one of the mount's threads is free or returns), or never (not queued:
        // the mount has no thread and none could be started).
        enum class Taken { now, later, never };

        struct Job
        {
            juce::String path;        // the checked path (empty for an open)
            std::function<void()> run;
        };

        struct Worker
        {
            bool busy = false;
            bool setAside = false;
            Clock::time_point busySince;
        };

        struct Mount
        {
            juce::String point;
            std::deque<Job> jobs[urgencies];
            std::list<Worker> workers;   // one per thread alive, those set aside included
            int serving = 0;             // workers not set aside
            int idle = 0;                // of those, waiting for a job
            int setAside = 0;
            Clock::time_point lastReturn;    // when a job of this mount last returned
            Clock::time_point lastOverrun;   // when a worker of it was last set aside
            // How long its checks and opens take when they answer within answerWaitMs: a smoothed
            // time and its smoothed deviation, in ms (none yet while `paced` is false).
            double paceMs = 0, paceSpreadMs = 0;
            bool paced = false;
            std::condition_variable jobWaiting;
        };

        MediaPresence();

        static bool takesChecks (const juce::String& path);
        Answer current (const Entry&, Clock::time_point now) const;
        static bool counts (Answer a) { return a == Answer::there || a == Answer::unknown; }
        bool shown (const Entry&, Clock::time_point now) const;
        static Clock::time_point graceFrom (const Entry&);
        bool keptFresh (const Entry&, Clock::time_point now) const;
        static bool answering (const Mount&);
        static Clock::duration silentMountWait (const Mount&);
        static void notePace (Mount&, Clock::duration took);

        // Under the lock.
        Entry& entryFor (const juce::String& path, Clock::time_point now, bool keepFresh);
        Entry& ask (const juce::String& path, Clock::time_point now, bool keepFresh);
        Mount& mountFor (const juce::String& path);
        Taken startCheck (const juce::String& path, Entry&, Clock::time_point now, Urgency);
        Taken hurry (const juce::String& path, Entry&, Urgency, Clock::time_point now);
        Taken enqueue (Mount&, Job, Urgency);
        bool strandStart (Entry&, Taken);
        Mount& mountAt (const juce::String& point);
        bool startWorker (Mount&);
        void setAsideOverrun (Clock::time_point now);
        void useMountTable (std::vector<juce::String> systemTable);
        void checkOnWorker (const juce::String& path, const std::shared_ptr<const Check>&);
        bool queueOpen (const juce::String& path, const juce::String& from, int links, std::function<void()> onOpened, Mount&);
        void openOnWorker (const juce::String& path, const juce::String& from, int links, const juce::String& on, std::function<void()> onOpened);
        void answeredLocked (const juce::String& path, bool there);
        void tellIfLookChanged (const juce::String& path, Entry&, Clock::time_point now);
        void tellListeners (const juce::String& path);
        void keepRefreshing();
        void refreshAt (Entry&, Clock::time_point due);
        void wakeRefresherBy (Clock::time_point);
        juce::String mountPointOf (const juce::String& path) const;

        void work (Mount&, std::list<Worker>::iterator self);
        void refresh();
        void deliverChanges();
        std::vector<juce::String> readMountTable() const;

        mutable std::mutex lock;
        std::condition_variable answeredOne, refresherWake;
        // Never removed (a show names a few hundred files; a reference to an entry stays good).
        std::map<juce::String, Entry> entries;
        // Never removed either: a worker holds its mount.
        std::map<juce::String, Mount> mounts;
        // Longest first; replaced, never changed, so a check may hold the one it walked by.
        std::shared_ptr<const std::vector<juce::String>> mountTable;
        Clock::time_point tableReadAt = Clock::now();   // by the refresher, over its lives
        mutable std::mutex tableFileLock;
        juce::String tableFile;                  // empty: the system's
        std::vector<juce::String> addedMounts;   // by tests
        std::set<juce::String> shownPaths;
        std::shared_ptr<const Check> check;      // null: fileIsThere
        bool refresherRuns = false;
        Clock::time_point refresherWakesAt;      // while it sleeps
        // The refresher's work: the entries kept fresh, by when each is due to be checked again
        // (one that is no longer due when its turn comes is dropped), and the checks not answered
        // (whose look can change with time). Nothing else is visited.
        using Due = std::pair<Clock::time_point, Entry*>;
        std::priority_queue<Due, std::vector<Due>, std::greater<Due>> refreshes;
        std::set<Entry*> checksOut;
        std::vector<juce::String> changed;
        bool changesPosted = false;
        std::set<juce::String> touching;
        int checksStarted = 0;
        int checksRunning = 0;
        int visits = 0;
        int threads = 0, threadPeak = 0;

        juce::ListenerList<Listener> listeners;   // message thread

        JUCE_DECLARE_NON_COPYABLE (MediaPresence)
    };
}
