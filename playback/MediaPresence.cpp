#include "playback/MediaPresence.h"
#include "app/ThreadStart.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace zentrel::playback
{
    namespace
    {
        using namespace std::chrono_literals;

        // A worker without work ends after this.
        constexpr auto workerIdleEnd = 5000ms;
        // How often the refresher looks at the checks not answered (whose look changes with
        // time), while there are any; and how soon it tries again a check that got no thread.
        constexpr auto refreshTick = 250ms;
        // How often the refresher reads the mount table again (a share mounted or gone).
        constexpr auto mountTableAge = 2000ms;

        constexpr auto ms (int n) { return std::chrono::milliseconds (n); }

        // The table's fields escape blanks, tabs, line ends and backslashes as three octal digits.
        juce::String unescapeMountField (const std::string& field)
        {
            const auto octal = [] (char c) { return c >= '0' && c <= '7'; };
            std::string out;
            for (size_t k = 0; k < field.size(); ++k)
            {
                if (field[k] == '\\' && k + 3 < field.size() && octal (field[k + 1]) && octal (field[k + 2]) && octal (field[k + 3]))
                {
                    out += (char) ((field[k + 1] - '0') * 64 + (field[k + 2] - '0') * 8 + (field[k + 3] - '0'));
                    k += 3;
                }
                else
                {
                    out += field[k];
                }
            }
            return juce::String::fromUTF8 (out.data(), (int) out.size());
        }

        bool longerFirst (const juce::String& a, const juce::String& b)
        {
            return a.length() != b.length() ? a.length() > b.length() : a < b;
        }

        // The names of a path's folders and file in order; "." and empty names (of "//") dropped,
        // ".." kept: what it means depends on the links before it.
        std::vector<std::string> namesOf (const std::string& path)
        {
            std::vector<std::string> names;
            size_t from = 0;
            while (from <= path.size())
            {
                auto to = path.find ('/', from);
                if (to == std::string::npos)
                    to = path.size();
                auto name = path.substr (from, to - from);
                if (! name.empty() && name != ".")
                    names.push_back (std::move (name));
                from = to + 1;
            }
            return names;
        }

        std::string childOf (const std::string& folder, const std::string& name)
        {
            return folder == "/" ? "/" + name : folder + "/" + name;
        }

        std::string parentOf (const std::string& path)
        {
            const auto slash = path.rfind ('/');
            return slash == std::string::npos || slash == 0 ? std::string ("/") : path.substr (0, slash);
        }

        template <typename Names>
        std::string joined (std::string path, const Names& names)
        {
            for (const auto& name : names)
                path = childOf (path, name);
            return path;
        }

        // The path without "." and empty names: the text the table's points are matched against.
        juce::String tidied (const juce::String& path)
        {
            const auto text = path.toStdString();
            return juce::String (joined ("/", namesOf (text)));
        }

        // The point the path's text lies on: the longest it equals or lies below, by whole names.
        juce::String pointIn (const std::vector<juce::String>& table, const juce::String& tidiedPath)
        {
            for (const auto& point : table)
                if (point == "/" || tidiedPath == point || tidiedPath.startsWith (point + "/"))
                    return point;
            return "/";
        }

        // Where the path's links lead, as far as they lie on the mount the walk is on.
        struct Walk
        {
            juce::String located;   // the path with the links followed (the rest as written)
            juce::String point;     // the mount `located` lies on
            // The rest is another mount's: `located` goes on from where the walk left this one, and
            // the walk is to go on there.
            bool handedOver = false;
            int links = 0;          // followed so far, on this mount and those before it
            // When not handed over. `unreadable`: too many links, or one that cannot be read: no
            // check could find a file there.
            enum Found { file, noFile, unreadable, notAsked } found = notAsked;
        };

        // Moves `at` (a folder without links) down to the mount point that it and the names after
        // it lie on by their text, taking the names down to it off `rest`, and takes a ".." there
        // as the folder above: the system mounts at a path without links, so none of these names
        // need asking. Returns the mount point the next name to ask lies on.
        juce::String settle (const std::vector<juce::String>& table, std::string& at, std::deque<std::string>& rest)
        {
            for (;;)
            {
                // Down to the first "..": what comes after it depends on where the names lead.
                std::vector<std::string> plain;
                for (const auto& name : rest)
                {
                    if (name == "..")
                        break;
                    plain.push_back (name);
                }
                const auto point = pointIn (table, juce::String (joined (at, plain)));
                const auto pointNames = namesOf (point.toStdString()).size();
                const auto atNames = namesOf (at).size();
                if (pointNames > atNames)
                {
                    rest.erase (rest.begin(), rest.begin() + (std::ptrdiff_t) (pointNames - atNames));
                    at = point.toStdString();
                }
                if (rest.empty() || rest.front() != "..")
                    return point;
                rest.pop_front();
                at = parentOf (at);
            }
        }

        // Follows the path's links name by name, asking (lstat, readlink) only the disk of the mount
        // its text lies on. Where a link or a ".." leads out of that mount, the rest is handed over
        // to the mount that its text lies on, to be walked on there: a share that does not answer
        // would hold this mount's worker. A link's target goes in place of the link: an absolute
        // one from "/", a relative one from the link's folder; ".." after a link is the parent of
        // where the link leads, as the system takes it.
        //
        // It runs on a worker of the mount `on`: where the path does not begin there (the table has
        // changed since the walk was queued), nothing is asked and the whole path is handed over.
        Walk walkLinks (const juce::String& path, const std::vector<juce::String>& table, int linksBefore, const juce::String& on)
        {
            const auto names = namesOf (tidied (path).toStdString());
            std::deque<std::string> rest (names.begin(), names.end());
            std::string at = "/";
            const auto point = settle (table, at, rest);
            int links = linksBefore;
            if (point != on)
                return Walk { juce::String (joined (at, rest)), point, true, links };
            auto found = Walk::notAsked;

            // After a jump (a link, a ".."): the rest goes on here, or on the mount its text lies on.
            const auto resettle = [&]() -> std::optional<Walk>
            {
                const auto next = settle (table, at, rest);
                if (next == point)
                    return std::nullopt;
                return Walk { juce::String (joined (at, rest)), next, true, links };
            };
            const auto ended = [&] (const std::string& from, Walk::Found how) { return Walk { juce::String (joined (from, rest)), point, false, links, how }; };

            while (! rest.empty())
            {
                auto name = std::move (rest.front());
                rest.pop_front();
                if (name == "..")
                {
                    at = parentOf (at);
                    found = Walk::noFile;
                    if (auto w = resettle())
                        return *w;
                    continue;
                }
                // On this mount: settle has gone down to the deepest mount point that the names up
                // to the next link or ".." lie on.
                const auto next = childOf (at, name);

                struct stat info;
                if (::lstat (next.c_str(), &info) != 0)
                    return ended (next, Walk::noFile);
                if (S_ISLNK (info.st_mode))
                {
                    if (++links > MediaPresence::linksMost)
                        return ended (next, Walk::unreadable);
                    std::string target (4096, '\0');
                    const auto length = ::readlink (next.c_str(), target.data(), target.size());
                    if (length <= 0 || (size_t) length >= target.size())
                        return ended (next, Walk::unreadable);
                    target.resize ((size_t) length);
                    const auto targetNames = namesOf (target);
                    rest.insert (rest.begin(), targetNames.begin(), targetNames.end());
                    found = Walk::noFile;   // `at` is a folder: the link's, or "/"
                    if (target.front() == '/')
                        at = "/";
                    if (auto w = resettle())
                        return *w;
                    continue;
                }
                if (S_ISDIR (info.st_mode))
                {
                    at = next;
                    found = Walk::noFile;
                    continue;
                }
                if (! rest.empty())
                    return ended (next, Walk::noFile);   // a file taken for a folder
                at = next;
                found = Walk::file;
            }
            return Walk { juce::String (at), point, false, links, found };
        }
    }

    MediaPresence& MediaPresence::get()
    {
        // Never destroyed: at exit one of its threads may still wait for a share.
        static auto* record = new MediaPresence();
        return *record;
    }

    MediaPresence::MediaPresence()
    {
        mountTable = std::make_shared<const std::vector<juce::String>> (readMountTable());
    }

    bool MediaPresence::fileIsThere (const juce::String& path)
    {
        // The path as written: ".." after a link is the parent of where the link leads, which a
        // path tidied by its text would miss.
        struct stat info;
        return takesChecks (path) && ::stat (path.toRawUTF8(), &info) == 0 && ! S_ISDIR (info.st_mode);
    }

    bool MediaPresence::takesChecks (const juce::String& path)
    {
        return path.isNotEmpty() && juce::File::isAbsolutePath (path);
    }

    std::vector<juce::String> MediaPresence::parseMountTable (const std::string& tableText)
    {
        std::vector<juce::String> points;
        std::istringstream lines (tableText);
        std::string line;
        while (std::getline (lines, line))
        {
            std::istringstream fields (line);
            std::string device, point;
            if (fields >> device >> point)
                points.push_back (unescapeMountField (point));
        }
        points.push_back ("/");
        std::sort (points.begin(), points.end(), longerFirst);
        points.erase (std::unique (points.begin(), points.end()), points.end());
        return points;
    }

    // The system's own table of what is mounted where, a file of the kernel's that no disk
    // answers for (or the one a test gave). Longest mount point first.
    std::vector<juce::String> MediaPresence::readMountTable() const
    {
        juce::String file;
        {
            const std::lock_guard<std::mutex> l (tableFileLock);
            file = tableFile.isNotEmpty() ? tableFile : juce::String ("/proc/self/mounts");
        }
        std::ifstream table (file.toStdString());
        std::ostringstream text;
        text << table.rdbuf();
        return parseMountTable (text.str());
    }

    void MediaPresence::readMountTableFrom (const juce::String& file)
    {
        {
            const std::lock_guard<std::mutex> l (tableFileLock);
            tableFile = file;
        }
        auto table = readMountTable();
        const std::lock_guard<std::mutex> l (lock);
        useMountTable (std::move (table));
    }

    // Under the lock. The mount the path's text lies on, where a walk of its links begins.
    juce::String MediaPresence::mountPointOf (const juce::String& path) const
    {
        const auto names = namesOf (tidied (path).toStdString());
        std::deque<std::string> rest (names.begin(), names.end());
        std::string at = "/";
        return settle (*mountTable, at, rest);
    }

    juce::String MediaPresence::mountOf (const juce::String& path) const
    {
        const std::lock_guard<std::mutex> l (lock);
        if (const auto it = entries.find (path); it != entries.end() && it->second.mount != nullptr
                                                 && (it->second.located.isNotEmpty() || it->second.walkFrom.isNotEmpty()))
            return it->second.mount->point;
        return mountPointOf (path);
    }

    void MediaPresence::addMountPoint (const juce::String& folder)
    {
        auto table = readMountTable();
        const std::lock_guard<std::mutex> l (lock);
        addedMounts.push_back (folder);
        useMountTable (std::move (table));
    }

    void MediaPresence::removeMountPoint (const juce::String& folder)
    {
        auto table = readMountTable();
        const std::lock_guard<std::mutex> l (lock);
        if (const auto it = std::find (addedMounts.begin(), addedMounts.end(), folder); it != addedMounts.end())
            addedMounts.erase (it);
        useMountTable (std::move (table));
    }

    // Under the lock: the system's table with the tests' mount points. Where the paths' links lead
    // is found again, by the new table; a check already queued runs where it waits, the next one
    // where its path now lies.
    void MediaPresence::useMountTable (std::vector<juce::String> table)
    {
        table.insert (table.end(), addedMounts.begin(), addedMounts.end());
        std::sort (table.begin(), table.end(), longerFirst);
        table.erase (std::unique (table.begin(), table.end()), table.end());
        if (mountTable != nullptr && table == *mountTable)
            return;
        mountTable = std::make_shared<const std::vector<juce::String>> (std::move (table));
        for (auto& [path, e] : entries)
        {
            e.located.clear();
            if (! e.checking)
                e.mount = &mountFor (path);
        }
    }

    // Under the lock.
    MediaPresence::Mount& MediaPresence::mountFor (const juce::String& path)
    {
        return mountAt (mountPointOf (path));
    }

    // Under the lock.
    MediaPresence::Mount& MediaPresence::mountAt (const juce::String& point)
    {
        auto& m = mounts[point];
        m.point = point;
        return m;
    }

    // Whether the mount answers: none of its checks has overrun the answer bound, or one has
    // returned since the last did.
    bool MediaPresence::answering (const Mount& m)
    {
        return m.lastOverrun == Clock::time_point() || m.lastReturn > m.lastOverrun;
    }

    // How long a start waits for a check on a mount that does not answer: as long as the mount's
    // checks take when they answer, as a network connection bounds its wait for an answer by its
    // measured round trips: their smoothed time and four of their smoothed deviations, and at
    // least silentMountWaitMs beyond that time (the start's own bound, answerWaitMs, caps it). A
    // mount none of whose jobs has returned within answerWaitMs has no pace: nothing tells that it
    // is only slow, and a start waits silentMountWaitMs.
    MediaPresence::Clock::duration MediaPresence::silentMountWait (const Mount& m)
    {
        if (! m.paced)
            return ms (silentMountWaitMs);
        return ms ((int) std::ceil (m.paceMs + std::max ((double) silentMountWaitMs, 4.0 * m.paceSpreadMs)));
    }

    // Under the lock. A job of the mount (a check, an open) returned after `took`. One that
    // overran the answer bound tells of its own file (it hung, or was fetched), not of how fast the
    // mount answers: not counted.
    void MediaPresence::notePace (Mount& m, Clock::duration took)
    {
        const auto sample = std::chrono::duration<double, std::milli> (took).count();
        if (sample >= answerWaitMs)
            return;
        if (! m.paced)
        {
            m.paceMs = sample;
            m.paceSpreadMs = sample / 2;
            m.paced = true;
            return;
        }
        m.paceSpreadMs += (std::abs (m.paceMs - sample) - m.paceSpreadMs) / 4;
        m.paceMs += (sample - m.paceMs) / 8;
    }

    MediaPresence::Answer MediaPresence::current (const Entry& e, Clock::time_point now) const
    {
        if (! e.checking)
            return e.answer;
        if (e.running)
            return now - e.runningSince >= ms (answerWaitMs) ? Answer::silent : e.answer;
        if (e.stranded)
            return Answer::silent;
        // Waiting for a worker: only silent when its mount does not answer.
        if (now - e.checkAskedAt >= ms (answerWaitMs) && e.mount != nullptr && ! answering (*e.mount))
            return Answer::silent;
        return e.answer;
    }

    bool MediaPresence::shown (const Entry& e, Clock::time_point now) const
    {
        const auto a = current (e, now);
        if (counts (a))
            return true;
        return a == Answer::silent && e.answer == Answer::there && now - graceFrom (e) < ms (showFoundForMs);
    }

    // Under the lock. Where the grace of a found file whose later check is silent counts from: when
    // that check began to run, or, while it waits for a worker, when it was asked for or its mount
    // last answered, whichever is later. A check that only waits its turn behind others of a mount
    // that answers loses nothing by it; one that no thread of its mount can take gains nothing by
    // having been asked for lately.
    MediaPresence::Clock::time_point MediaPresence::graceFrom (const Entry& e)
    {
        if (e.running)
            return e.runningSince;
        if (e.mount != nullptr)
            return e.stranded ? e.mount->lastReturn : std::max (e.checkAskedAt, e.mount->lastReturn);
        return e.checkAskedAt;
    }

    // Under the lock.
    bool MediaPresence::keptFresh (const Entry& e, Clock::time_point now) const
    {
        return now - e.lastAskedAt < ms (keepFreshMs) || (e.path != nullptr && shownPaths.count (*e.path) > 0);
    }

    //==============================================================================
    MediaPresence::Entry& MediaPresence::ask (const juce::String& path, Clock::time_point now, bool keepFresh)
    {
        auto& e = entryFor (path, now, keepFresh);
        if (! e.checking && (e.answers == 0 || now - e.answeredAt >= ms (refreshAfterMs)))
            startCheck (path, e, now, e.answers == 0 ? forBatch : forRefresh);
        keepRefreshing();
        return e;
    }

    MediaPresence::Answer MediaPresence::lookUp (const juce::String& path, bool keepFresh)
    {
        if (! takesChecks (path))
            return Answer::notThere;

        const auto now = Clock::now();
        const std::lock_guard<std::mutex> l (lock);
        return current (ask (path, now, keepFresh), now);
    }

    bool MediaPresence::showsAsThere (const juce::String& path, bool keepFresh)
    {
        if (! takesChecks (path))
            return false;

        const auto now = Clock::now();
        const std::lock_guard<std::mutex> l (lock);
        return counts (current (ask (path, now, keepFresh), now));
    }

    bool MediaPresence::looksThere (const juce::String& path)
    {
        if (! takesChecks (path))
            return false;

        const auto now = Clock::now();
        const std::lock_guard<std::mutex> l (lock);
        return shown (ask (path, now, false), now);
    }

    MediaPresence::StartAnswer MediaPresence::checkForStart (const juce::String& path, int waitMs)
    {
        if (! takesChecks (path))
            return StartAnswer::notThere;

        std::unique_lock<std::mutex> l (lock);
        const auto now = Clock::now();
        auto& e = entryFor (path, now, true);
        const auto taken = e.checking ? hurry (path, e, forStart, now) : startCheck (path, e, now, forStart);
        keepRefreshing();

        // A check that has gone silent is not waited for again: the next start of the file would
        // only hold the message thread as long once more. Nor is one that no thread can take now.
        if (strandStart (e, taken) || current (e, now) == Answer::silent)
            return StartAnswer::noAnswer;

        // The entry stays where it is: entries are never removed. The start holds the message
        // thread, so its wait is bounded from now, whatever the check waits for; while the check
        // waits or runs on a mount that does not answer, only as long as that mount's checks take
        // when they answer: every start of a share that has stopped would otherwise hold the
        // window its whole bound, and one of a share that is only slow must not give up before its
        // answer can come. The mount found not to answer wakes the wait, and so does a check
        // handed over to another mount, after which the wait goes by that mount; one handed over
        // to a mount that cannot take it, or none, ends it.
        const auto before = e.answers;
        const auto bound = now + ms (juce::jmax (0, waitMs));
        for (;;)
        {
            if (e.answers != before)
                return e.answer == Answer::there ? StartAnswer::there : StartAnswer::notThere;
            if (! e.checking || e.stranded)
                return StartAnswer::noAnswer;
            const bool mountAnswers = answering (*e.mount);
            const auto until = mountAnswers ? bound : std::min (bound, (e.running ? e.runningSince : now) + silentMountWait (*e.mount));
            if (Clock::now() < until)
            {
                answeredOne.wait_until (l, until);
                continue;
            }
            // Waited its whole bound: the check counts as silent from now, so the next start (or
            // an open) does not wait for it again. One that waited its turn behind the others of
            // a mount that answers is only not answered yet.
            if (waitMs >= answerWaitMs)
            {
                if (e.running)
                    e.runningSince = std::min (e.runningSince, Clock::now() - ms (answerWaitMs));
                else if (! mountAnswers)
                    e.stranded = true;
            }
            return StartAnswer::noAnswer;
        }
    }

    bool MediaPresence::checkNow (const juce::String& path, int waitMs)
    {
        return checkForStart (path, waitMs) == StartAnswer::there;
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
            // Not kept fresh for it: a show's files are kept fresh while their slots are shown.
            auto& e = entryFor (path, asked, false);
            if (! e.checking)
                startCheck (path, e, asked, forBatch);
            else
                hurry (path, e, forBatch, asked);
            // A check that has gone silent already is not waited for again.
            if (e.checking && current (e, asked) != Answer::silent)
                waited.push_back ({ &e, e.answers });
        }
        keepRefreshing();

        // Each check is waited for `waitMs` from when a worker took it, as a start waits, if a
        // worker took it within `waitMs`; one still waiting its turn then is not waited for (its
        // disk is busy with the others). So no check is cut short before its bound, and the wait
        // is never longer than twice that in all.
        const auto wait = ms (juce::jmax (0, waitMs));
        for (;;)
        {
            const auto now = Clock::now();
            auto until = Clock::time_point::max();
            for (const auto& w : waited)
            {
                const auto& e = *w.entry;
                if (e.answers != w.before || current (e, now) == Answer::silent)
                    continue;
                const auto bound = e.running && e.runningSince < asked + wait ? e.runningSince + wait : asked + wait;
                if (now < bound)
                    until = std::min (until, bound);
            }
            if (until == Clock::time_point::max())
                break;
            answeredOne.wait_until (l, until);
        }

        // A check that has not answered in this wait gives no answer of an earlier one: the caller
        // acts on what the disk says now, or keeps the file as one that has not answered.
        std::set<const Entry*> unanswered;
        for (const auto& w : waited)
            if (w.entry->answers == w.before)
                unanswered.insert (w.entry);
        std::vector<Answer> answers;
        const auto now = Clock::now();
        for (const auto& path : paths)
        {
            const auto it = takesChecks (path) ? entries.find (path) : entries.end();
            if (it == entries.end())
            {
                answers.push_back (Answer::notThere);
                continue;
            }
            const auto a = current (it->second, now);
            answers.push_back (unanswered.count (&it->second) > 0 && a != Answer::silent ? Answer::unknown : a);
        }
        return answers;
    }

    void MediaPresence::showPaths (const juce::StringArray& paths)
    {
        const auto now = Clock::now();
        const std::lock_guard<std::mutex> l (lock);
        shownPaths.clear();
        for (const auto& path : paths)
        {
            if (! takesChecks (path))
                continue;
            shownPaths.insert (path);
            auto& e = entryFor (path, now, false);
            if (! e.checking && (e.answers == 0 || now - e.answeredAt >= ms (refreshAfterMs)))
                startCheck (path, e, now, e.answers == 0 ? forBatch : forRefresh);
            // One whose check is out is due again once it answers.
            if (! e.checking)
                refreshAt (e, e.answeredAt + ms (refreshAfterMs));
        }
        if (! shownPaths.empty())
            keepRefreshing();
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

        // Where the path's links lead, when a check has followed them; otherwise they are followed
        // first, as a check's are, on the mount of each part of the way.
        const auto known = entries.find (path);
        const bool located = known != entries.end() && known->second.located.isNotEmpty();
        if (! queueOpen (path, located ? known->second.located : path, 0, std::move (onOpened), located ? *known->second.mount : mountFor (path)))
            touching.erase (path);
    }

    // Under the lock. The open of `path`, whose walk goes on from `from` on the mount `m`. False
    // when it cannot run (no thread for it there).
    bool MediaPresence::queueOpen (const juce::String& path, const juce::String& from, int links, std::function<void()> onOpened, Mount& m)
    {
        Job job;
        job.run = [this, path, from, links, on = m.point, onOpened = std::move (onOpened)]() mutable
        {
            openOnWorker (path, from, links, on, std::move (onOpened));
        };
        return enqueue (m, std::move (job), forBatch) != Taken::never;
    }

    // On a worker of the mount `on`, outside the lock; takes it to say it is done.
    void MediaPresence::openOnWorker (const juce::String& path, const juce::String& from, int links, const juce::String& on,
                                      std::function<void()> onOpened)
    {
        std::shared_ptr<const std::vector<juce::String>> table;
        {
            const std::lock_guard<std::mutex> l (lock);
            table = mountTable;
        }
        const auto walk = walkLinks (from, *table, links, on);
        if (walk.handedOver)
        {
            const std::lock_guard<std::mutex> l (lock);
            if (! queueOpen (path, walk.located, walk.links, std::move (onOpened), mountAt (walk.point)))
                touching.erase (path);
            return;
        }

        bool opened = false;
        if (walk.found == Walk::file || (walk.found == Walk::notAsked && fileIsThere (walk.located)))
        {
            juce::FileInputStream stream ((juce::File (walk.located)));
            opened = stream.openedOk();
        }
        {
            const std::lock_guard<std::mutex> done (lock);
            touching.erase (path);
        }
        if (opened && onOpened != nullptr)
            juce::MessageManager::callAsync (std::move (onOpened));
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
        return threads;
    }

    int MediaPresence::takeThreadPeak()
    {
        const std::lock_guard<std::mutex> l (lock);
        const auto peak = threadPeak;
        threadPeak = threads;
        return peak;
    }

    int MediaPresence::takeRefresherVisits()
    {
        const std::lock_guard<std::mutex> l (lock);
        return std::exchange (visits, 0);
    }

    //==============================================================================
    // Under the lock.
    MediaPresence::Entry& MediaPresence::entryFor (const juce::String& path, Clock::time_point now, bool keepFresh)
    {
        const auto it = entries.try_emplace (path).first;
        auto& e = it->second;
        if (e.mount == nullptr)
        {
            e.path = &it->first;
            e.mount = &mountFor (path);
        }
        if (keepFresh)
        {
            e.lastAskedAt = now;
            // One whose check is out is due again once it answers.
            if (! e.checking && e.answers > 0)
                refreshAt (e, e.answeredAt + ms (refreshAfterMs));
        }
        return e;
    }

    // Under the lock.
    MediaPresence::Taken MediaPresence::startCheck (const juce::String& path, Entry& e, Clock::time_point now, Urgency urgency)
    {
        // The job holds the path and the check it was given, nothing of the caller's: it may wait
        // on a share for as long as the share does.
        Job job;
        job.path = path;
        job.run = [this, path, given = check] { checkOnWorker (path, given); };
        // Set before the job can be taken: a worker marks it running when it takes it.
        e.checking = true;
        e.running = false;
        e.stranded = false;
        e.checkAskedAt = now;
        e.urgency = urgency;
        // Not known yet where its links lead: they are followed first, on the mount of its text.
        // Nor where they lead through other mounts: the whole way is walked again, as an open of
        // the path goes, so a mount of it that stops answering holds the check as it would hold
        // the open.
        if (e.located.isEmpty() || e.crossesMounts)
        {
            e.located.clear();
            e.endWalk();
            e.mount = &mountFor (path);
        }
        const auto taken = enqueue (*e.mount, std::move (job), urgency);
        if (taken == Taken::never)
        {
            e.checking = false;   // no thread now: the next question asks again
            if (keptFresh (e, now))
                refreshAt (e, now + refreshTick);
            return taken;
        }
        // Its look may change with time from now on: the refresher looks at it.
        if (checksOut.empty())
            wakeRefresherBy (now + refreshTick);
        checksOut.insert (&e);
        ++checksStarted;
        ++checksRunning;
        return taken;
    }

    // Under the lock. Whether a start's check, queued as `taken` says, has no thread that could take
    // it now: its mount's threads are all held by checks that have not returned, and it could get
    // no other. Such a check counts as silent until a worker takes it, and no start waits for it.
    bool MediaPresence::strandStart (Entry& e, Taken taken)
    {
        if (taken == Taken::now || (taken == Taken::later && e.mount->serving > 0))
            return false;
        if (e.checking && ! e.running)
            e.stranded = true;
        return true;
    }

    // On a worker of the entry's mount, outside the lock. Checks the place the path's links lead,
    // when known; otherwise follows them as far as this mount goes, and checks the file here when
    // they end on it, or hands the rest of the walk on to the mount they lead into. The check is
    // given the path with its links followed.
    void MediaPresence::checkOnWorker (const juce::String& path, const std::shared_ptr<const Check>& given)
    {
        const auto checkAt = [&given] (const juce::String& where) { return given != nullptr ? (*given) (where) : fileIsThere (where); };
        juce::String located, from, on;
        int links = 0;
        std::shared_ptr<const std::vector<juce::String>> table;
        {
            const std::lock_guard<std::mutex> l (lock);
            const auto& e = entries[path];
            located = e.located;
            from = e.walkFrom.isNotEmpty() ? e.walkFrom : path;
            links = e.walkLinks;
            on = e.mount->point;
            table = mountTable;
        }

        if (located.isNotEmpty())
        {
            const bool there = checkAt (located);
            const std::lock_guard<std::mutex> l (lock);
            auto& e = entries[path];
            if (! there)
                e.located.clear();   // a link may have been changed: followed again next time
            answeredLocked (path, there);
            return;
        }

        const auto walk = walkLinks (from, *table, links, on);
        if (! walk.handedOver)
        {
            // A stand-in check has the last word: it stands in for this disk too.
            const bool there = walk.found != Walk::unreadable
                            && (given != nullptr ? (*given) (walk.located)
                                                 : walk.found == Walk::file || (walk.found == Walk::notAsked && fileIsThere (walk.located)));
            const std::lock_guard<std::mutex> l (lock);
            auto& e = entries[path];
            e.crossesMounts = e.walkLeftMount;
            e.endWalk();
            if (there && mountTable == table)
                e.located = walk.located;   // on this mount, `e.mount`
            answeredLocked (path, there);
            return;
        }

        // The rest of the way lies on another mount: the check waits there, among that mount's
        // checks, as urgently as it was last asked for, and its walk goes on there. (Where the table
        // has changed meanwhile, the worker there hands it on again, asking nothing.)
        const std::lock_guard<std::mutex> l (lock);
        auto& e = entries[path];
        e.walkFrom = walk.located;
        e.walkLinks = walk.links;
        e.walkLeftMount = true;
        e.mount = &mountAt (walk.point);
        e.running = false;
        Job job;
        job.path = path;
        job.run = [this, path, given] { checkOnWorker (path, given); };
        const auto taken = enqueue (*e.mount, std::move (job), (Urgency) e.urgency);
        if (taken == Taken::never)
        {
            // No thread there now: the next question asks again, as when a check cannot start.
            e.checking = false;
            e.endWalk();
            --checksRunning;
            checksOut.erase (&e);
            if (const auto now = Clock::now(); keptFresh (e, now))
                refreshAt (e, now + refreshTick);
        }
        else if (e.urgency == forStart)
        {
            strandStart (e, taken);
        }
        // A start that waits for the check hears whether it can still be answered.
        answeredOne.notify_all();
    }

    // Under the lock. A check that still waits for a worker is taken ahead to `urgency`; one that
    // runs already is left to run.
    MediaPresence::Taken MediaPresence::hurry (const juce::String& path, Entry& e, Urgency urgency, Clock::time_point now)
    {
        // A check that runs may yet be handed on to the mount its links lead into: it goes there
        // as urgently as it was last asked for.
        if (e.checking)
            e.urgency = std::min (e.urgency, (int) urgency);
        if (! e.checking)
            return Taken::never;
        if (e.running)
            return Taken::now;
        auto& m = *e.mount;
        for (int u = urgency + 1; u < urgencies; ++u)
        {
            auto& queue = m.jobs[u];
            const auto it = std::find_if (queue.begin(), queue.end(), [&path] (const Job& j) { return j.path == path; });
            if (it == queue.end())
                continue;
            auto job = std::move (*it);
            queue.erase (it);
            m.jobs[urgency].push_back (std::move (job));
            // A start of a file whose check waited behind others is counted from now; one that has
            // gone silent meanwhile stays silent (its mount has not answered for that long).
            if (urgency == forStart && current (e, now) != Answer::silent)
                e.checkAskedAt = now;
            break;
        }
        // Makes sure a worker is there for it, as for a check asked for now.
        return enqueue (m, {}, urgency);
    }

    // Under the lock. Queues the job (none: only makes sure the jobs waiting have a worker) and
    // wakes an idle worker of its mount or starts one: up to workersPerMount, and for a start a
    // few more, so that a start never waits behind its mount's other checks. Never taken when no
    // thread serves the mount or is set aside there and none could be started: it is not queued.
    MediaPresence::Taken MediaPresence::enqueue (Mount& m, Job job, Urgency urgency)
    {
        const bool adding = job.run != nullptr;
        if (adding)
            m.jobs[urgency].push_back (std::move (job));

        size_t waiting = 0;
        for (const auto& queue : m.jobs)
            waiting += queue.size();

        keepRefreshing();
        if ((size_t) m.idle >= waiting)
        {
            m.jobWaiting.notify_one();
            return Taken::now;
        }
        // A mount that holds setAsideMostPerMount threads beyond its workers gets no more until
        // one returns: its checks wait, and count as silent. Its threads set aside and at work are
        // counted together, so a share that stops answering ends with that many, whatever the
        // moments its workers overran at.
        const int most = workersPerMount + (urgency == forStart ? startWorkersPerMount : 0);
        if (m.serving < most && m.serving + m.setAside < most + setAsideMostPerMount && startWorker (m))
            return Taken::now;
        if (m.idle > 0)
        {
            m.jobWaiting.notify_one();
            return Taken::now;
        }
        if (m.serving > 0 || m.setAside > 0 || ! adding)
            return Taken::later;   // a worker takes it once it is free (or once one returns)

        m.jobs[urgency].pop_back();
        return Taken::never;
    }

    // Under the lock. The new worker serves from the start.
    bool MediaPresence::startWorker (Mount& m)
    {
        auto self = m.workers.insert (m.workers.end(), Worker {});
        ++m.serving;
        if (zentrel::app::startDetachedThread ([this, &m, self] { work (m, self); }))
        {
            ++threads;
            threadPeak = std::max (threadPeak, threads);
            return true;
        }
        --m.serving;
        m.workers.erase (self);
        return false;
    }

    void MediaPresence::work (Mount& m, std::list<Worker>::iterator self)
    {
        juce::Thread::setCurrentThreadName ("Zentrel exists");
        std::unique_lock<std::mutex> l (lock);
        const auto leave = [&]
        {
            --m.serving;
            m.workers.erase (self);
            --threads;
        };
        for (;;)
        {
            const auto anyWaiting = [&m] { return std::any_of (std::begin (m.jobs), std::end (m.jobs), [] (const auto& q) { return ! q.empty(); }); };
            if (self->setAside)
            {
                // Back from a check that overran: it serves again if its mount is short of workers.
                self->setAside = false;
                --m.setAside;
                ++m.serving;
                if (m.serving > workersPerMount || ! anyWaiting())
                    return leave();
            }
            if (! anyWaiting())
            {
                // Workers started for starts beyond the mount's own end once there is no work.
                if (m.serving > workersPerMount)
                    return leave();
                ++m.idle;
                const bool woken = m.jobWaiting.wait_for (l, workerIdleEnd, anyWaiting);
                --m.idle;
                if (! woken)
                    return leave();
            }

            Job job;
            for (auto& queue : m.jobs)
                if (! queue.empty())
                {
                    job = std::move (queue.front());
                    queue.pop_front();
                    break;
                }
            const auto now = Clock::now();
            self->busy = true;
            self->busySince = now;
            // To be set aside the moment it overruns: the refresher may have ended between
            // starting this worker and its taking the job (it stays only for workers at work).
            keepRefreshing();
            wakeRefresherBy (now + ms (answerWaitMs));
            if (job.path.isNotEmpty())
                if (const auto it = entries.find (job.path); it != entries.end())
                {
                    // A check that has gone silent while it waited stays silent now that it runs,
                    // and its file gets no new time with the look of a found one: its mount has
                    // not answered for that long (a start that takes it ahead included).
                    auto& e = it->second;
                    const bool silent = current (e, now) == Answer::silent;
                    e.runningSince = silent ? std::min (graceFrom (e), now - ms (answerWaitMs)) : now;
                    e.running = true;
                    e.stranded = false;
                }

            l.unlock();
            if (job.run != nullptr)
                job.run();
            job = {};   // what the job holds goes here, outside the lock
            l.lock();
            self->busy = false;
            const bool wasAnswering = answering (m);
            m.lastReturn = Clock::now();
            notePace (m, m.lastReturn - self->busySince);
            // Its checks that waited for a worker no longer count as silent: the refresher tells.
            if (! wasAnswering)
                keepRefreshing();
        }
    }

    // Under the lock `l`. Sets aside the workers whose check has overrun the answer bound and
    // starts others in their place for the jobs that wait, as long as the mount holds fewer
    // threads than its bound.
    void MediaPresence::setAsideOverrun (Clock::time_point now)
    {
        bool overran = false;
        for (auto& [point, m] : mounts)
        {
            for (auto& w : m.workers)
                if (w.busy && ! w.setAside && now - w.busySince >= ms (answerWaitMs))
                {
                    w.setAside = true;
                    --m.serving;
                    ++m.setAside;
                    m.lastOverrun = now;
                    overran = true;
                }
            enqueue (m, {}, forRefresh);
        }
        // A start that waits on such a mount now waits only as long as the mount's answers take.
        if (overran)
            answeredOne.notify_all();
    }

    // Under the lock.
    void MediaPresence::answeredLocked (const juce::String& path, bool there)
    {
        auto& e = entries[path];
        const auto now = Clock::now();
        e.checking = false;
        e.running = false;
        e.stranded = false;
        e.answer = there ? Answer::there : Answer::notThere;
        e.answeredAt = now;
        ++e.answers;
        --checksRunning;
        checksOut.erase (&e);
        if (keptFresh (e, now))
            refreshAt (e, now + ms (refreshAfterMs));

        tellIfLookChanged (path, e, now);
        answeredOne.notify_all();
    }

    // Under the lock.
    void MediaPresence::tellIfLookChanged (const juce::String& path, Entry& e, Clock::time_point now)
    {
        const bool looks = shown (e, now);
        if (looks == e.shownTold)
            return;
        e.shownTold = looks;
        tellListeners (path);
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
        if (refresherRuns)
        {
            ++threads;
            threadPeak = std::max (threadPeak, threads);
        }
    }

    // Under the lock. The entry is checked again at `due` if it is still kept fresh then (an
    // earlier turn it has already stands). Turns fall on the refresher's ticks, so that the files
    // due about together are checked together: the refresher and the workers wake a few times a
    // second for a whole page, not once for every file.
    void MediaPresence::refreshAt (Entry& e, Clock::time_point due)
    {
        const auto tick = std::chrono::duration_cast<Clock::duration> (refreshTick);
        due = Clock::time_point (((due.time_since_epoch() + tick - Clock::duration (1)) / tick) * tick);
        if (e.refreshAt <= due)
            return;
        e.refreshAt = due;
        refreshes.push ({ due, &e });
        keepRefreshing();
        wakeRefresherBy (due);
    }

    // Under the lock. Wakes the refresher when it sleeps past `when`.
    void MediaPresence::wakeRefresherBy (Clock::time_point when)
    {
        if (refresherRuns && when < refresherWakesAt)
            refresherWake.notify_one();
    }

    // Checks again the paths kept fresh whose turn has come, tells the listeners of looks that
    // change with time (a check gone silent, a found file shown past its grace), sets aside the
    // workers whose check overran, and reads the mount table again now and then. It visits only
    // what is due and sleeps until the next thing is: a show's files at rest cost nothing but
    // their own refreshes. Ends when no path is kept fresh, no look can change and no worker is
    // busy; the next question starts it again.
    void MediaPresence::refresh()
    {
        juce::Thread::setCurrentThreadName ("Zentrel recheck");
        std::unique_lock<std::mutex> l (lock);
        auto nextVisit = Clock::now();
        for (;;)
        {
            auto wakeAt = tableReadAt + mountTableAge;
            if (! checksOut.empty())
                wakeAt = std::min (wakeAt, nextVisit);
            if (! refreshes.empty())
                wakeAt = std::min (wakeAt, refreshes.top().first);
            // Woken in time to set aside a worker the moment its check overruns.
            for (const auto& [point, m] : mounts)
                for (const auto& w : m.workers)
                    if (w.busy && ! w.setAside)
                        wakeAt = std::min (wakeAt, w.busySince + ms (answerWaitMs));
            refresherWakesAt = wakeAt;
            refresherWake.wait_until (l, wakeAt);
            refresherWakesAt = Clock::time_point::min();   // awake: nobody need wake it

            auto now = Clock::now();
            if (now - tableReadAt >= mountTableAge)
            {
                tableReadAt = now;
                l.unlock();
                auto table = readMountTable();
                l.lock();
                useMountTable (std::move (table));
                now = Clock::now();
            }

            setAsideOverrun (now);

            bool more = false;
            if (now >= nextVisit)
            {
                nextVisit = now + refreshTick;
                for (auto* e : checksOut)
                {
                    ++visits;
                    tellIfLookChanged (*e->path, *e, now);
                }
            }
            // A look that may still change with time: a check that may yet go silent, or a found
            // file shown while its check is silent.
            for (const auto* e : checksOut)
                if (e->shownTold)
                {
                    more = true;
                    break;
                }

            while (! refreshes.empty() && refreshes.top().first <= now)
            {
                const auto [due, e] = refreshes.top();
                refreshes.pop();
                ++visits;
                if (e->refreshAt != due)
                    continue;   // it has an earlier turn, taken already
                e->refreshAt = Clock::time_point::max();
                // One whose check is out is due again once it answers; one no longer kept fresh
                // is checked when it is next asked for.
                if (e->checking || ! keptFresh (*e, now))
                    continue;
                if (now - e->answeredAt < ms (refreshAfterMs))
                {
                    refreshAt (*e, e->answeredAt + ms (refreshAfterMs));
                    continue;
                }
                startCheck (*e->path, *e, now, forRefresh);
                // Its answer queues its next turn: the refresher stays for it rather than ending
                // and being started again every turn.
                more = true;
            }
            more = more || ! refreshes.empty();

            for (const auto& [point, m] : mounts)
                for (const auto& w : m.workers)
                    more = more || (w.busy && ! w.setAside);
            if (! more)
            {
                refresherRuns = false;
                --threads;
                return;
            }
        }
    }
}
