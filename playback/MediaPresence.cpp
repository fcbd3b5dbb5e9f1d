#include "playback/MediaPresence.h"
#include "app/ThreadStart.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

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

        // Where the path's links lead, as far as they lie on the mount its text lies on.
        struct Walk
        {
            juce::String located;   // the path with the links followed (the rest as written)
            juce::String point;     // the mount `located` lies on
            // When `point` is the walk's. `unreadable`: too many links, or one that cannot be read:
            // no check could find a file there.
            enum Found { file, noFile, unreadable, notAsked } found = notAsked;
        };

        // Follows the path's links name by name, asking (lstat, readlink) only the disk of the mount
        // its text lies on, and stops at the first name that lies on another mount: from there the
        // rest of the path is that mount's, and it is not asked here (a share that does not answer
        // would hold this mount's worker). A link's target goes in place of the link: an absolute
        // one from "/", a relative one from the link's folder; ".." after a link is the parent of
        // where the link leads, as the system takes it.
        Walk walkLinks (const juce::String& path, const std::vector<juce::String>& table)
        {
            const auto tidy = tidied (path);
            const auto point = pointIn (table, tidy);
            const auto names = namesOf (tidy.toStdString());
            // The names down to the mount point are the system's own (it mounts at a path without links).
            std::deque<std::string> rest (names.begin() + (std::ptrdiff_t) namesOf (point.toStdString()).size(), names.end());
            std::string at = point.toStdString();
            auto found = Walk::notAsked;
            int links = 0;

            const auto elsewhere = [&] (const std::string& from) -> std::optional<Walk>
            {
                const auto fromPoint = pointIn (table, juce::String (from));
                if (fromPoint == point)
                    return std::nullopt;
                return Walk { juce::String (joined (from, rest)), fromPoint, Walk::notAsked };
            };
            const auto noFile = [&] (const std::string& from) { return Walk { juce::String (joined (from, rest)), point, Walk::noFile }; };

            while (! rest.empty())
            {
                auto name = std::move (rest.front());
                rest.pop_front();
                if (name == "..")
                {
                    at = parentOf (at);
                    found = Walk::noFile;
                    if (auto w = elsewhere (at))
                        return *w;
                    continue;
                }
                const auto next = childOf (at, name);
                // A mount point is a folder, and its ".." is where it is mounted: no need to ask it.
                if (! rest.empty() && rest.front() == ".." && pointIn (table, juce::String (next)) == juce::String (next))
                {
                    rest.pop_front();
                    continue;
                }
                if (auto w = elsewhere (next))
                    return *w;

                struct stat info;
                if (::lstat (next.c_str(), &info) != 0)
                    return noFile (next);
                if (S_ISLNK (info.st_mode))
                {
                    if (++links > MediaPresence::linksMost)
                        return Walk { juce::String (joined (next, rest)), point, Walk::unreadable };
                    std::string target (4096, '\0');
                    const auto length = ::readlink (next.c_str(), target.data(), target.size());
                    if (length <= 0 || (size_t) length >= target.size())
                        return Walk { juce::String (joined (next, rest)), point, Walk::unreadable };
                    target.resize ((size_t) length);
                    const auto targetNames = namesOf (target);
                    rest.insert (rest.begin(), targetNames.begin(), targetNames.end());
                    found = Walk::noFile;   // `at` is a folder: the link's, or "/"
                    if (target.front() == '/')
                    {
                        at = "/";
                        if (auto w = elsewhere (at))
                            return *w;
                    }
                    continue;
                }
                if (S_ISDIR (info.st_mode))
                {
                    at = next;
                    found = Walk::noFile;
                    continue;
                }
                if (! rest.empty())
                    return noFile (next);   // a file taken for a folder
                at = next;
                found = Walk::file;
            }
            return Walk { juce::String (at), point, found };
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

    // Under the lock. The mount the path's text lies on.
    juce::String MediaPresence::mountPointOf (const juce::String& path) const
    {
        return pointIn (*mountTable, tidied (path));
    }

    juce::String MediaPresence::mountOf (const juce::String& path) const
    {
        const std::lock_guard<std::mutex> l (lock);
        if (const auto it = entries.find (path); it != entries.end() && it->second.located.isNotEmpty() && it->second.mount != nullptr)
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
        const auto point = mountPointOf (path);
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

    MediaPresence::Answer MediaPresence::current (const Entry& e, Clock::time_point now) const
    {
        if (! e.checking)
            return e.answer;
        if (e.running)
            return now - e.runningSince >= ms (answerWaitMs) ? Answer::silent : e.answer;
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
    // that check began to run, or, while it waits for a worker, when its mount last answered. A
    // check that only waits its turn behind others of a mount that answers loses nothing by it.
    MediaPresence::Clock::time_point MediaPresence::graceFrom (const Entry& e)
    {
        if (e.running)
            return e.runningSince;
        if (e.mount != nullptr)
            return std::max (e.checkAskedAt, e.mount->lastReturn);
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
        if (! e.checking)
            startCheck (path, e, now, forStart);
        else
            hurry (path, e, forStart);
        keepRefreshing();

        // A check that has gone silent is not waited for again: the next start of the file would
        // only hold the message thread as long once more.
        if (current (e, now) == Answer::silent)
            return StartAnswer::noAnswer;

        // The entry stays where it is: entries are never removed. The start holds the message
        // thread, so its wait is bounded from now, whatever the check waits for.
        const auto before = e.answers;
        const auto until = now + ms (juce::jmax (0, waitMs));
        answeredOne.wait_until (l, until, [&e, before] { return e.answers != before; });
        if (e.answers == before)
        {
            // Waited its whole bound for a check that ran from a moment after it asked: that check
            // counts as silent from now, so the next start (or an open) does not wait for it again.
            if (e.running && waitMs >= answerWaitMs)
                e.runningSince = std::min (e.runningSince, now);
            return StartAnswer::noAnswer;
        }
        return e.answer == Answer::there ? StartAnswer::there : StartAnswer::notThere;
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
                hurry (path, e, forBatch);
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

        // The job runs outside the lock and takes it to say it is done.
        Job job;
        job.run = [this, path, onOpened = std::move (onOpened)]() mutable
        {
            bool opened = false;
            if (fileIsThere (path))
            {
                juce::FileInputStream stream ((juce::File (path)));
                opened = stream.openedOk();
            }
            {
                const std::lock_guard<std::mutex> done (lock);
                touching.erase (path);
            }
            if (opened && onOpened != nullptr)
                juce::MessageManager::callAsync (std::move (onOpened));
        };
        // On the mount the path's links lead into, when known.
        const auto known = entries.find (path);
        auto& m = known != entries.end() && known->second.located.isNotEmpty() ? *known->second.mount : mountFor (path);
        if (! enqueue (m, std::move (job), forBatch))
            touching.erase (path);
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
    void MediaPresence::startCheck (const juce::String& path, Entry& e, Clock::time_point now, Urgency urgency)
    {
        // The job holds the path and the check it was given, nothing of the caller's: it may wait
        // on a share for as long as the share does.
        Job job;
        job.path = path;
        job.run = [this, path, given = check] { checkOnWorker (path, given); };
        // Set before the job can be taken: a worker marks it running when it takes it.
        e.checking = true;
        e.running = false;
        e.checkAskedAt = now;
        e.urgency = urgency;
        // Not known yet where its links lead: they are followed first, on the mount of its text.
        if (e.located.isEmpty())
            e.mount = &mountFor (path);
        if (! enqueue (*e.mount, std::move (job), urgency))
        {
            e.checking = false;   // no thread now: the next question asks again
            if (keptFresh (e, now))
                refreshAt (e, now + refreshTick);
            return;
        }
        // Its look may change with time from now on: the refresher looks at it.
        if (checksOut.empty())
            wakeRefresherBy (now + refreshTick);
        checksOut.insert (&e);
        ++checksStarted;
        ++checksRunning;
    }

    // On a worker of the entry's mount, outside the lock. Checks the place the path's links lead,
    // when known; otherwise follows them on this mount first, and checks the file here when they
    // stay on it, or hands the check on to the mount they lead into. The check is given the path
    // with its links followed.
    void MediaPresence::checkOnWorker (const juce::String& path, const std::shared_ptr<const Check>& given)
    {
        const auto checkAt = [&given] (const juce::String& where) { return given != nullptr ? (*given) (where) : fileIsThere (where); };
        juce::String located;
        std::shared_ptr<const std::vector<juce::String>> table;
        {
            const std::lock_guard<std::mutex> l (lock);
            located = entries[path].located;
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

        const auto walk = walkLinks (path, *table);
        if (walk.point == pointIn (*table, tidied (path)))
        {
            // A stand-in check has the last word: it stands in for this disk too.
            const bool there = walk.found != Walk::unreadable
                            && (given != nullptr ? (*given) (walk.located)
                                                 : walk.found == Walk::file || (walk.found == Walk::notAsked && fileIsThere (walk.located)));
            const std::lock_guard<std::mutex> l (lock);
            auto& e = entries[path];
            if (there && mountTable == table)
            {
                e.located = walk.located;
                auto& m = mounts[walk.point];
                m.point = walk.point;
                e.mount = &m;
            }
            answeredLocked (path, there);
            return;
        }

        // The links lead into another mount: the check waits there, among that mount's checks.
        // (By a table that has changed meanwhile they are followed again, where the path now lies.)
        const std::lock_guard<std::mutex> l (lock);
        auto& e = entries[path];
        if (mountTable == table)
        {
            e.located = walk.located;
            auto& m = mounts[walk.point];
            m.point = walk.point;
            e.mount = &m;
        }
        else
        {
            e.mount = &mountFor (path);
        }
        e.running = false;
        Job job;
        job.path = path;
        job.run = [this, path, given] { checkOnWorker (path, given); };
        if (! enqueue (*e.mount, std::move (job), (Urgency) e.urgency))
        {
            // No thread there now: the next question asks again, as when a check cannot start.
            e.checking = false;
            --checksRunning;
            checksOut.erase (&e);
            if (const auto now = Clock::now(); keptFresh (e, now))
                refreshAt (e, now + refreshTick);
            answeredOne.notify_all();
        }
    }

    // Under the lock. A check that still waits for a worker is taken ahead to `urgency`; one that
    // runs already is left to run.
    void MediaPresence::hurry (const juce::String& path, Entry& e, Urgency urgency)
    {
        // A check that runs may yet be handed on to the mount its links lead into: it goes there
        // as urgently as it was last asked for.
        if (e.checking)
            e.urgency = std::min (e.urgency, (int) urgency);
        if (! e.checking || e.running)
            return;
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
            // A start of a file whose check waited behind others is counted from now.
            if (urgency == forStart)
                e.checkAskedAt = Clock::now();
            enqueue (m, {}, urgency);
            return;
        }
    }

    // Under the lock. Queues the job (none: only makes sure the jobs waiting have a worker) and
    // wakes an idle worker of its mount or starts one: up to workersPerMount, and for a start a
    // few more, so that a start never waits behind its mount's other checks. False when the job
    // cannot run (no worker serves the mount and none could be started).
    bool MediaPresence::enqueue (Mount& m, Job job, Urgency urgency)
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
            return true;
        }
        // A mount that holds setAsideMostPerMount threads beyond its workers gets no more until
        // one returns: its checks wait, and count as silent. Its threads set aside and at work are
        // counted together, so a share that stops answering ends with that many, whatever the
        // moments its workers overran at.
        const int most = workersPerMount + (urgency == forStart ? startWorkersPerMount : 0);
        if (m.serving < most && m.serving + m.setAside < most + setAsideMostPerMount && startWorker (m))
            return true;
        if (m.idle > 0)
            m.jobWaiting.notify_one();
        if (m.serving > 0 || m.setAside > 0 || ! adding)
            return true;   // a worker takes it once it is free (or once one returns)

        m.jobs[urgency].pop_back();
        return false;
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
            // To be set aside the moment it overruns.
            wakeRefresherBy (now + ms (answerWaitMs));
            if (job.path.isNotEmpty())
                if (const auto it = entries.find (job.path); it != entries.end())
                {
                    it->second.running = true;
                    it->second.runningSince = now;
                }

            l.unlock();
            if (job.run != nullptr)
                job.run();
            job = {};   // what the job holds goes here, outside the lock
            l.lock();
            self->busy = false;
            const bool wasAnswering = answering (m);
            m.lastReturn = Clock::now();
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
        for (auto& [point, m] : mounts)
        {
            for (auto& w : m.workers)
                if (w.busy && ! w.setAside && now - w.busySince >= ms (answerWaitMs))
                {
                    w.setAside = true;
                    --m.serving;
                    ++m.setAside;
                    m.lastOverrun = now;
                }
            enqueue (m, {}, forRefresh);
        }
    }

    // Under the lock.
    void MediaPresence::answeredLocked (const juce::String& path, bool there)
    {
        auto& e = entries[path];
        const auto now = Clock::now();
        e.checking = false;
        e.running = false;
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
                    tellIfLookChanged (*e->path, *e, now);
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
