// Run by audio-thread-races.sh under ThreadSanitizer (not part of the build): the record of which
// media files are there is asked from many threads at once, as the program asks it (the slots on
// screen, a start, a show that loads, the opens that fetch a file, the OSC and MIDI threads), while
// its own workers and refresher answer, set aside checks that overrun, and tell the listeners on
// the message thread. Every value the record keeps is shared by these threads, and the sanitizer
// reports any that one of them changes or reads without the record's lock.
//
// The main thread runs a message loop, as the program's does, so the listeners and the opens'
// callbacks are told; once it stops, the record's posts fail and it must go on without them.
#include <juce_events/juce_events.h>
#include "playback/MediaPresence.h"
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <vector>

using zentrel::playback::MediaPresence;
using namespace std::chrono_literals;

namespace
{
    // Threads of the record may outlive main (a check still sleeping in the stand-in, a refresh):
    // what they reach lives as long as the process.
    std::atomic<int> checksAnswered { 0 };
    std::atomic<int> opened { 0 };
    std::atomic<int> told { 0 };

    struct Counting : MediaPresence::Listener
    {
        void mediaPresenceChanged (const juce::String&) override { ++told; }
    };

    // A disk that answers at once most of the time, now and then after a few milliseconds, and
    // once in a while after longer than the record waits (the check is set aside and another
    // worker takes its place). Its answers change from one check to the next, so the look of the
    // files changes and the listeners hear of it.
    bool standInCheck (const juce::String& path)
    {
        const int n = ++checksAnswered;
        if (n % 97 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (MediaPresence::answerWaitMs + 50));
        else if (n % 5 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (n % 13));
        return (n / 3) % 2 == 0 && ! path.endsWith (".none");
    }

    // Runs `step` on a thread of its own, again and again until `stop`.
    template <typename Step>
    std::thread asking (const std::atomic<bool>& stop, Step step)
    {
        return std::thread ([&stop, step]() mutable
        {
            for (int round = 0; ! stop.load(); ++round)
                step (round);
        });
    }
}

int main()
{
    auto* messages = juce::MessageManager::getInstance();
    auto& record = MediaPresence::get();
    Counting listener;
    record.addListener (&listener);

    // Real files for the opens, in a folder the record is later told is a mount of its own (its
    // paths move between mounts while their checks and opens run), and paths of nothing.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zentrel-races", "");
    folder.createDirectory();
    juce::StringArray paths, files;
    for (int i = 0; i < 4; ++i)
    {
        const auto file = folder.getChildFile ("take" + juce::String (i) + ".wav");
        file.replaceWithText ("RIFF");
        files.add (file.getFullPathName());
    }
    paths.addArray (files);
    paths.add (folder.getChildFile ("gone.none").getFullPathName());
    paths.add ("/zentrel-races-nowhere/song.none");
    record.setCheck (standInCheck);

    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
    // Opens of the same few files from two threads, with and without a callback: only one open of
    // a path runs at a time, and the set that guards that is changed by askers and workers alike.
    for (int t = 0; t < 2; ++t)
        threads.push_back (asking (stop, [&files, t] (int round)
        {
            const auto& path = files[(round + t) % files.size()];
            if (round % 2 == 0)
                MediaPresence::get().touch (path, [] { ++opened; });
            else
                MediaPresence::get().touch (path, nullptr);
            std::this_thread::sleep_for (200us);
        }));
    // The slots: their looks, and the set on screen changing as pages are turned.
    threads.push_back (asking (stop, [&paths] (int round)
    {
        auto& r = MediaPresence::get();
        const auto& path = paths[round % paths.size()];
        r.lookUp (path, round % 3 == 0);
        r.showsAsThere (path, false);
        r.looksThere (path);
        if (round % 20 == 0)
        {
            juce::StringArray shown;
            for (int i = round / 20 % 2; i < paths.size(); i += 2)
                shown.add (paths[i]);
            r.showPaths (shown);
        }
        std::this_thread::sleep_for (300us);
    }));
    // Starts: short waits and the full one, so some give up while their check still runs.
    threads.push_back (asking (stop, [&paths] (int round)
    {
        MediaPresence::get().checkForStart (paths[(round * 3) % paths.size()], round % 4 == 0 ? MediaPresence::answerWaitMs : 5);
        std::this_thread::sleep_for (1ms);
    }));
    // Shows that load.
    threads.push_back (asking (stop, [&paths] (int)
    {
        MediaPresence::get().checkAll (paths, 30);
        std::this_thread::sleep_for (2ms);
    }));
    // The folder becomes a mount of its own and stops being one; the disk stand-in is given again.
    threads.push_back (asking (stop, [&folder] (int round)
    {
        auto& r = MediaPresence::get();
        if (round % 2 == 0)
            r.addMountPoint (folder.getFullPathName());
        else
            r.removeMountPoint (folder.getFullPathName());
        r.setCheck (standInCheck);
        r.getChecksRunning();
        r.getThreadCount();
        r.takeThreadPeak();
        std::this_thread::sleep_for (40ms);
    }));

    std::thread ending ([&]
    {
        std::this_thread::sleep_for (1500ms);
        stop.store (true);
        for (auto& t : threads)
            t.join();
        messages->stopDispatchLoop();
    });
    messages->runDispatchLoop();
    ending.join();

    // The loop has stopped: what the record tells from now on is dropped. Let the checks out
    // answer into that (bounded: one may sleep past the record's wait).
    for (int i = 0; i < 100 && record.getChecksRunning() > 0; ++i)
        std::this_thread::sleep_for (10ms);
    record.removeListener (&listener);
    record.showPaths ({});
    folder.deleteRecursively();

    std::printf ("checks %d, opens told %d, changes told %d\n", checksAnswered.load(), opened.load(), told.load());
    if (checksAnswered.load() == 0 || opened.load() == 0 || told.load() == 0)
    {
        std::puts ("the record was not exercised: no check, open or change reached its end");
        return 1;
    }
    std::puts ("done");
    std::fflush (stdout);
    // The record's threads live on (idle workers, a refresher keeping paths fresh): the process
    // ends without running the static destructors they might still reach. ThreadSanitizer still
    // sets the exit status from its reports.
    _exit (0);
}
