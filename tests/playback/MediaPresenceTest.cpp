#include <gtest/gtest.h>
#include "TestSupport.h"
#include "StalledShare.h"
#include "FrozenShare.h"

#include "playback/MediaPresence.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using zentrel::playback::MediaPresence;
using Answer = zentrel::playback::MediaPresence::Answer;
using zentrel::test::waitUntil;
using zentrel::test::OwnMountTable;
using zentrel::test::tableLine;

namespace
{
    // Notes the paths the record reports as changed, on the message thread.
    struct ChangeLog : MediaPresence::Listener
    {
        ChangeLog()  { MediaPresence::get().addListener (this); }
        ~ChangeLog() override { MediaPresence::get().removeListener (this); }
        void mediaPresenceChanged (const juce::String& path) override { paths.add (path); }
        int count (const juce::String& path) const
        {
            int n = 0;
            for (auto& p : paths)
                n += p == path ? 1 : 0;
            return n;
        }
        juce::StringArray paths;
    };

    juce::uint32 msSince (juce::uint32 start) { return juce::Time::getMillisecondCounter() - start; }
}

// The answers are the disk's: a file is there; a folder, a missing file, an empty path and a path
// of another system are not. A path not answered yet shows as there for its first moments.
TEST (MediaPresence, AnswersWhatTheDiskSays)
{
    zentrel::test::TempFolder temp;
    const auto file = temp.file ("a.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));
    auto& presence = MediaPresence::get();

    struct Case { juce::String path; bool there; } cases[] = {
        { file.getFullPathName(), true },
        { temp.folder.getFullPathName(), false },
        { temp.file ("missing.wav").getFullPathName(), false },
        { "", false },
        { "C:\\Show\\a.wav", false },
        { "relative/a.wav", false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (MediaPresence::fileIsThere (c.path), c.there);
        EXPECT_EQ (presence.checkNow (c.path), c.there);
        EXPECT_EQ (presence.lookUp (c.path), c.there ? Answer::there : Answer::notThere);
        EXPECT_EQ (presence.showsAsThere (c.path), c.there);
    }

    // Never asked for: no wait, and it shows as there until its first check says otherwise.
    const auto fresh = temp.file ("fresh.wav");
    ASSERT_TRUE (fresh.replaceWithText ("x"));
    const auto first = presence.lookUp (fresh.getFullPathName());
    EXPECT_TRUE (first == Answer::unknown || first == Answer::there);
    EXPECT_TRUE (waitUntil ([&] { return presence.lookUp (fresh.getFullPathName()) == Answer::there; }, 2000));

    const auto gone = temp.file ("gone.wav").getFullPathName();
    EXPECT_TRUE (presence.showsAsThere (gone) || presence.lookUp (gone) == Answer::notThere);
    EXPECT_TRUE (waitUntil ([&] { return presence.lookUp (gone) == Answer::notThere; }, 2000));
    EXPECT_FALSE (presence.showsAsThere (gone));
}

// A file that goes, or comes, is seen without anybody asking again, and the listeners hear of it
// on the message thread, once per change. (The bounds guard against a hang; the record checks the
// paths asked for lately about twice a second.)
TEST (MediaPresence, AFileThatGoesOrComesIsSeenAgainAndTheListenersHear)
{
    zentrel::test::TempFolder temp;
    const auto file = temp.file ("song.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));
    const auto path = file.getFullPathName();
    auto& presence = MediaPresence::get();
    ChangeLog changes;

    ASSERT_TRUE (presence.checkNow (path));
    ASSERT_TRUE (file.deleteFile());
    EXPECT_TRUE (waitUntil ([&] { return changes.count (path) == 1; }, 3000)) << "the record did not see the file go";
    EXPECT_EQ (presence.lookUp (path), Answer::notThere);

    ASSERT_TRUE (file.replaceWithText ("back"));
    EXPECT_TRUE (waitUntil ([&] { return changes.count (path) == 2; }, 3000)) << "the record did not see the file come back";
    EXPECT_EQ (presence.lookUp (path), Answer::there);

    // An answer that stays the same is not reported again.
    zentrel::test::pumpMessages (1200);
    EXPECT_EQ (changes.count (path), 2);
}

// However often and from however many threads a path is asked for, one check of it runs at a
// time, on a thread of the record's own: a file that does not answer holds one thread. Other
// paths are checked and answered meanwhile.
TEST (MediaPresence, OneCheckPerPathHoweverOftenAskedAndOthersGoOn)
{
    zentrel::test::TempFolder temp;
    const auto shareFolder = temp.file ("share");
    ASSERT_TRUE (shareFolder.createDirectory());
    const auto stalled = shareFolder.getChildFile ("stalled.wav");
    const auto local = temp.file ("local.wav");
    ASSERT_TRUE (stalled.replaceWithText ("x"));
    ASSERT_TRUE (local.replaceWithText ("x"));
    auto& presence = MediaPresence::get();

    zentrel::test::StalledShare share (shareFolder);
    const auto path = stalled.getFullPathName();
    presence.lookUp (path);
    ASSERT_TRUE (share.waitForWaitingCheck (path, 2000));
    const int threadsBefore = presence.getThreadCount();

    std::vector<std::thread> askers;
    std::atomic<int> thereAnswers { 0 };
    for (int t = 0; t < 4; ++t)
        askers.emplace_back ([&]
        {
            for (int k = 0; k < 500; ++k)
                if (presence.lookUp (path) == Answer::there)
                    ++thereAnswers;
            if (presence.checkNow (path))
                ++thereAnswers;
        });
    for (int k = 0; k < 500; ++k)
        presence.lookUp (path);
    for (auto& t : askers)
        t.join();

    EXPECT_EQ (share.checksOf (path), 1);
    EXPECT_EQ (share.mostWaitingAtOnce (path), 1);
    // (Other paths' checks may take a runner beside the stuck one; the questions take none.)
    EXPECT_LE (presence.getThreadCount(), threadsBefore + 2) << "the questions cost threads";
    EXPECT_EQ (thereAnswers.load(), 0) << "a path that never answered counted as there";
    EXPECT_FALSE (share.checkedOn (std::this_thread::get_id())) << "the check ran on the asking thread";

    // Another file answers while the stalled one waits.
    EXPECT_TRUE (presence.checkNow (local.getFullPathName()));

    share.release();
    EXPECT_TRUE (waitUntil ([&] { return presence.lookUp (path) == Answer::there; }, 2000));
    // Asked again later, checked again, still one at a time.
    EXPECT_TRUE (presence.checkNow (path));
    EXPECT_GE (share.checksOf (path), 2);
    EXPECT_EQ (share.mostWaitingAtOnce (path), 1);
}

namespace
{
    // The most threads a mount's checks hold at once: its workers, those added for starts, and
    // those set aside in checks that do not return.
    constexpr int mostThreadsOfAMount = MediaPresence::workersPerMount + MediaPresence::startWorkersPerMount
                                      + MediaPresence::setAsideMostPerMount;

    // Files of a share that does not answer (`silent`) and of one that answers after 20 ms each
    // (`slow`) are asked for, and then a file of a disk that answers is started: its start is
    // answered at once (the bound is far beyond what the disk takes and well inside the start's
    // own wait, after which the file would count as missing). Each silent file holds at most one
    // check, one thread, however often it is asked for meanwhile, and the share as a whole no more
    // than a mount's threads. At the end the silent checks return.
    void expectAStartAnsweredAtOnceBehind (int silent, int slow)
    {
        SCOPED_TRACE (juce::String (silent) + " silent and " + juce::String (slow) + " slow files ahead");
        auto& presence = MediaPresence::get();
        zentrel::test::TempFolder temp;
        const auto shareFolder = temp.file ("share");
        const auto slowFolder = temp.file ("slow");
        ASSERT_TRUE (shareFolder.createDirectory() && slowFolder.createDirectory());
        const auto local = temp.file ("local.wav");
        ASSERT_TRUE (local.replaceWithText ("x"));

        zentrel::test::StalledShare share (shareFolder);
        share.answerSlowlyBelow (slowFolder, 20);
        const int threadsBefore = presence.getThreadCount();

        juce::StringArray silentPaths;
        for (int k = 0; k < silent; ++k)
            silentPaths.add (shareFolder.getChildFile ("far" + juce::String (k) + ".wav").getFullPathName());
        for (auto& path : silentPaths)
            presence.lookUp (path);
        for (int k = 0; k < slow; ++k)
            presence.lookUp (slowFolder.getChildFile ("slow" + juce::String (k) + ".wav").getFullPathName());

        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_TRUE (presence.checkNow (local.getFullPathName())) << "the start was refused";
        EXPECT_LT (msSince (start), (juce::uint32) MediaPresence::answerWaitMs / 2) << "the file waited behind the others";

        // Asked for again and again while they wait: still one check each, and no more threads
        // than the share's mount holds.
        const auto waitingChecks = [&]
        {
            int n = 0;
            for (auto& path : silentPaths)
                n += share.waitForWaitingCheck (path, 0) ? 1 : 0;
            return n;
        };
        const int held = std::min (silent, MediaPresence::setAsideMostPerMount);
        EXPECT_TRUE (waitUntil ([&] { return waitingChecks() >= held; }, 4000)) << waitingChecks() << " checks wait";

        // Started again once the share's checks have long held every thread it may have (a mount
        // sets aside four threads each 0.4 s until it holds its most).
        zentrel::test::pumpMessages (2500);
        const auto later = juce::Time::getMillisecondCounter();
        EXPECT_TRUE (presence.checkNow (local.getFullPathName())) << "the later start was refused";
        EXPECT_LT (msSince (later), (juce::uint32) MediaPresence::answerWaitMs / 2) << "the later start waited behind the share";
        for (int round = 0; round < 5; ++round)
        {
            for (auto& path : silentPaths)
            {
                presence.lookUp (path);
                presence.checkNow (path, 0);
            }
            zentrel::test::pumpMessages (150);
        }
        for (auto& path : silentPaths)
        {
            EXPECT_LE (share.checksOf (path), 1) << path;
            EXPECT_LE (share.mostWaitingAtOnce (path), 1) << path;
            EXPECT_NE (presence.lookUp (path), Answer::there) << path;
        }
        EXPECT_LE (waitingChecks(), mostThreadsOfAMount);
        if (slow == 0)
        {
            // The share's threads, and the local disk's worker and the refresher.
            EXPECT_LE (presence.getThreadCount(), threadsBefore + std::min (silent + MediaPresence::startWorkersPerMount, mostThreadsOfAMount) + 2)
                << "threads beyond one per silent file";
        }

        share.release();
        EXPECT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 5000)) << "a check still waits";
    }
}

// The check of one file never waits long behind the checks of others, however many files of a
// share that does not answer were asked for first...
TEST (MediaPresence, AStartIsAnsweredAtOnceBehindTheChecksOfAShareThatDoesNotAnswer)
{
    for (int silent : { 4, 16, 28, 61 })
        expectAStartAnsweredAtOnceBehind (silent, 0);
}

// ... or of one that answers slowly.
TEST (MediaPresence, AStartIsAnsweredAtOnceBehindTheChecksOfAShareThatAnswersSlowly)
{
    expectAStartAnsweredAtOnceBehind (0, 64);
    expectAStartAnsweredAtOnceBehind (16, 64);
}

// A check that does not answer: the start's wait ends within its bound and says "not there", a
// second start does not wait for the same silent check again, the path shows as not there and the
// listeners hear so; once the disk answers, the file is back and the listeners hear that too.
TEST (MediaPresence, AStalledCheckCountsAsNotThereWithinItsBoundUntilItAnswers)
{
    zentrel::test::TempFolder temp;
    const auto shareFolder = temp.file ("share");
    ASSERT_TRUE (shareFolder.createDirectory());
    const auto known = shareFolder.getChildFile ("known.wav");
    const auto never = shareFolder.getChildFile ("never.wav");
    ASSERT_TRUE (known.replaceWithText ("x"));
    ASSERT_TRUE (never.replaceWithText ("x"));
    auto& presence = MediaPresence::get();
    ChangeLog changes;

    // Known to be there before the share stops.
    ASSERT_TRUE (presence.checkNow (known.getFullPathName()));
    const auto knownAnswered = juce::Time::getMillisecondCounter();

    zentrel::test::StalledShare share (shareFolder);

    auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (presence.checkNow (never.getFullPathName()));
    EXPECT_LT (msSince (start), 2000u) << "the start waited on the share";
    EXPECT_EQ (presence.lookUp (never.getFullPathName()), Answer::silent);

    start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (presence.checkNow (never.getFullPathName()));
    EXPECT_LT (msSince (start), (juce::uint32) MediaPresence::answerWaitMs) << "a second start waited for the same silent check";

    // The known file's next check waits too: a start counts it as missing at once, while its
    // slot goes on showing it as found until showFoundForMs after its last answer (a share that
    // answers slowly does not flicker), and only then as not there.
    EXPECT_FALSE (presence.checkNow (known.getFullPathName()));
    EXPECT_TRUE (presence.looksThere (known.getFullPathName()));
    EXPECT_FALSE (presence.showsAsThere (known.getFullPathName())) << "an edit would act on a file whose share is silent";
    EXPECT_TRUE (waitUntil ([&] { return changes.count (known.getFullPathName()) == 1; }, 4000));
    EXPECT_GE (msSince (knownAnswered), (juce::uint32) MediaPresence::showFoundForMs) << "the found file flickered to not there";
    EXPECT_FALSE (presence.looksThere (known.getFullPathName()));
    EXPECT_TRUE (waitUntil ([&] { return changes.count (never.getFullPathName()) == 1; }, 3000));

    // A page rebuilt from many of the share's files waits once for all of them, not once each.
    juce::StringArray paths { known.getFullPathName(), temp.file ("absent.wav").getFullPathName() };
    for (int k = 0; k < 10; ++k)
    {
        const auto more = shareFolder.getChildFile ("more" + juce::String (k) + ".wav");
        ASSERT_TRUE (more.replaceWithText ("x"));
        paths.add (more.getFullPathName());
    }
    std::vector<Answer> answers;
    start = juce::Time::getMillisecondCounter();
    answers = presence.checkAll (paths);
    EXPECT_LT (msSince (start), 2000u) << "the paths were waited for one after another";
    ASSERT_EQ (answers.size(), (size_t) paths.size());
    EXPECT_EQ (answers[1], Answer::notThere);
    for (size_t k = 0; k < answers.size(); ++k)
        if (k != 1)
        {
            EXPECT_TRUE (answers[k] == Answer::silent || answers[k] == Answer::unknown) << paths[(int) k];
        }

    // One check per silent path waits, however long the share is gone.
    zentrel::test::pumpMessages (1000);
    EXPECT_GE (presence.getChecksRunning(), 2);
    EXPECT_EQ (share.checksOf (known.getFullPathName()), 1);
    EXPECT_EQ (share.checksOf (never.getFullPathName()), 1);

    share.release();
    EXPECT_TRUE (waitUntil ([&] { return presence.lookUp (known.getFullPathName()) == Answer::there
                                      && presence.lookUp (never.getFullPathName()) == Answer::there; }, 2000));
    EXPECT_TRUE (waitUntil ([&] { return changes.count (known.getFullPathName()) == 2 && changes.count (never.getFullPathName()) == 2; }, 2000));
    EXPECT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 2000)) << "a check still waits";
}

// The open that fetches a cloud file reports on the message thread when the file opened; a file
// that is not there is not opened, and neither is one whose share does not answer the check (the
// open would only be one more thread waiting for it).
TEST (MediaPresence, TouchOpensTheFileButNotWhileItsShareIsSilent)
{
    zentrel::test::TempFolder temp;
    const auto file = temp.file ("cloud.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));
    const auto shareFolder = temp.file ("share");
    ASSERT_TRUE (shareFolder.createDirectory());
    const auto onShare = shareFolder.getChildFile ("far.wav");
    ASSERT_TRUE (onShare.replaceWithText ("x"));
    auto& presence = MediaPresence::get();

    int opened = 0;
    presence.touch (file.getFullPathName(), [&] { ++opened; });
    EXPECT_TRUE (waitUntil ([&] { return opened == 1; }, 2000));

    int missing = 0;
    presence.touch (temp.file ("none.wav").getFullPathName(), [&] { ++missing; });
    presence.touch ({}, [&] { ++missing; });

    int far = 0;
    {
        zentrel::test::StalledShare share (shareFolder);
        EXPECT_FALSE (presence.checkNow (onShare.getFullPathName()));
        presence.touch (onShare.getFullPathName(), [&] { ++far; });
        zentrel::test::pumpMessages (300);
    }
    EXPECT_EQ (missing, 0);
    EXPECT_EQ (far, 0);

    EXPECT_TRUE (waitUntil ([&] { return presence.lookUp (onShare.getFullPathName()) == Answer::there; }, 2000));
    presence.touch (onShare.getFullPathName(), [&] { ++far; });
    EXPECT_TRUE (waitUntil ([&] { return far == 1; }, 2000));
}

// A show of 1,280 files checked at its load and asked for again and again after: a mount's checks
// hold a handful of threads whatever the show's size and the disk's pace, a share that does not
// answer holds no more than a mount's threads, and no check comes back silent while its disk
// answers, however long the checks of a slow one wait for their turn.
TEST (MediaPresence, AMountsChecksHoldAHandfulOfThreadsAndNoneIsSilentWhileItsDiskAnswers)
{
    auto& presence = MediaPresence::get();
    struct Row { const char* what; int answerMs; bool silent; int watchMs; };
    const Row rows[] = {
        { "the local disk", -1, false, 1500 },
        { "a share that answers at once", 0, false, 1500 },
        { "a share that answers in 20 ms", 20, false, 1500 },
        // Long enough for a share's worth of workers to be set aside and more.
        { "a share that does not answer", 0, true, 3000 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        zentrel::test::TempFolder temp;
        const auto folder = temp.file ("share");
        ASSERT_TRUE (folder.createDirectory());
        std::unique_ptr<zentrel::test::StalledShare> share;
        if (row.silent)
            share = std::make_unique<zentrel::test::StalledShare> (folder);
        else if (row.answerMs >= 0)
        {
            share = std::make_unique<zentrel::test::StalledShare> (temp.file ("unused"));
            share->answerSlowlyBelow (folder, row.answerMs);
        }

        juce::StringArray paths;
        for (int k = 0; k < 1280; ++k)
            paths.add (folder.getChildFile ("cue" + juce::String (k) + ".wav").getFullPathName());
        const int threadsBefore = presence.getThreadCount();
        presence.takeThreadPeak();

        int silentAnswers = 0;
        for (auto answer : presence.checkAll (paths))
            silentAnswers += answer == Answer::silent ? 1 : 0;
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) row.watchMs;
        while (juce::Time::getMillisecondCounter() < until)
        {
            for (auto& path : paths)
                silentAnswers += presence.lookUp (path, false) == Answer::silent ? 1 : 0;
            zentrel::test::pumpMessages (100);
        }

        // Figures of their own, not the record's constants, so that a looser record fails here: a
        // handful for a mount that answers (its workers and the refresher), a couple of dozen for
        // one that does not.
        const int added = presence.takeThreadPeak() - threadsBefore;
        if (row.silent)
        {
            EXPECT_GT (silentAnswers, 0);
            EXPECT_LE (added, 24) << "threads grew with the share's files";
        }
        else
        {
            EXPECT_EQ (silentAnswers, 0) << "a check came back silent while its disk answered";
            EXPECT_LE (added, 6) << "threads grew with the show's files";
        }
        share.reset();
        EXPECT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 60000)) << "a check still waits";
    }
}

// A start's check goes ahead of the load's and the refreshes' on its own mount, and gets a worker
// of its own while all of its mount's are held by files that do not answer; those are set aside
// once they overrun the answer bound, so the mount's other checks go on.
TEST (MediaPresence, AStartGoesAheadOfItsMountsOtherChecksAndNoFileHoldsItsNeighbours)
{
    auto& presence = MediaPresence::get();
    zentrel::test::TempFolder temp;

    {
        SCOPED_TRACE ("a share that answers in 20 ms, busy with 1,280 checks");
        const auto busy = temp.file ("busy");
        ASSERT_TRUE (busy.createDirectory());
        const auto cue = busy.getChildFile ("cue.wav");
        ASSERT_TRUE (cue.replaceWithText ("x"));
        zentrel::test::StalledShare share (temp.file ("unused"));
        share.answerSlowlyBelow (busy, 20);
        juce::StringArray paths;
        for (int k = 0; k < 1280; ++k)
            paths.add (busy.getChildFile ("other" + juce::String (k) + ".wav").getFullPathName());
        presence.checkAll (paths, 0);
        for (auto& path : paths)
            presence.lookUp (path);

        for (int start = 0; start < 3; ++start)
        {
            const auto asked = juce::Time::getMillisecondCounter();
            EXPECT_TRUE (presence.checkNow (cue.getFullPathName())) << "start " << start << " refused";
            EXPECT_LT (msSince (asked), (juce::uint32) MediaPresence::answerWaitMs / 2) << "start " << start << " waited behind the others";
            zentrel::test::pumpMessages (MediaPresence::refreshAfterMs + 100);
        }
        EXPECT_GT (presence.getChecksRunning(), 0) << "the other checks were all done: nothing was ahead";

        // A batch that does not wait gives no earlier answer for a check that has not answered in
        // it: a show that loads keeps such a file as one that has not answered.
        EXPECT_EQ (presence.checkAll ({ cue.getFullPathName() }, 0)[0], Answer::unknown);
    }
    EXPECT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 60000));

    {
        SCOPED_TRACE ("a disk whose workers all wait for files that do not answer");
        const auto disk = temp.file ("disk");
        const auto dead = disk.getChildFile ("dead");
        ASSERT_TRUE (dead.createDirectory());
        const auto cue = disk.getChildFile ("cue.wav");
        const auto neighbour = disk.getChildFile ("neighbour.wav");
        ASSERT_TRUE (cue.replaceWithText ("x") && neighbour.replaceWithText ("x"));
        presence.addMountPoint (disk.getFullPathName());
        {
            zentrel::test::StalledShare share (dead, false);
            for (int k = 0; k < MediaPresence::workersPerMount; ++k)
            {
                const auto path = dead.getChildFile ("hangs" + juce::String (k) + ".wav").getFullPathName();
                presence.lookUp (path);
                ASSERT_TRUE (share.waitForWaitingCheck (path, 2000));
            }

            auto asked = juce::Time::getMillisecondCounter();
            EXPECT_TRUE (presence.checkNow (cue.getFullPathName())) << "the start was refused";
            EXPECT_LT (msSince (asked), (juce::uint32) MediaPresence::answerWaitMs / 2) << "the start waited for a worker";

            asked = juce::Time::getMillisecondCounter();
            presence.lookUp (neighbour.getFullPathName());
            EXPECT_TRUE (waitUntil ([&] { return presence.lookUp (neighbour.getFullPathName()) == Answer::there; }, 3000));
            // Set aside at the answer bound (0.4 s), and looked at again within a quarter second.
            EXPECT_LT (msSince (asked), 900u) << "the neighbour waited past the answer bound";
        }
        presence.removeMountPoint (disk.getFullPathName());
    }
    EXPECT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 5000));
}

// The files on screen are checked again about once a second, as long as they are shown and no
// longer; a file only asked for once, without being kept fresh, is not checked again.
TEST (MediaPresence, TheFilesOnScreenAreCheckedAboutOnceASecondAndNoOthers)
{
    auto& presence = MediaPresence::get();
    zentrel::test::TempFolder temp;
    const auto folder = temp.file ("disk");
    ASSERT_TRUE (folder.createDirectory());
    zentrel::test::StalledShare counter (temp.file ("unused"));
    counter.answerSlowlyBelow (folder, 0);

    const auto shown = folder.getChildFile ("shown.wav").getFullPathName();
    // Asked for once each without being kept fresh: by a question, by a slot painted before it
    // went off screen, and by a load.
    const juce::StringArray notShown { folder.getChildFile ("elsewhere.wav").getFullPathName(),
                                       folder.getChildFile ("painted.wav").getFullPathName(),
                                       folder.getChildFile ("loaded.wav").getFullPathName() };
    presence.lookUp (notShown[0], false);
    presence.looksThere (notShown[1]);
    presence.checkAll ({ notShown[2] });
    presence.showPaths ({ shown });
    zentrel::test::pumpMessages (3200);
    EXPECT_GE (counter.checksOf (shown), 3) << "the file on screen was not kept fresh";
    EXPECT_LE (counter.checksOf (shown), 5) << "the file on screen was checked more than about once a second";
    for (auto& path : notShown)
        EXPECT_EQ (counter.checksOf (path), 1) << "a file not shown was checked again: " << path;

    presence.showPaths ({});
    zentrel::test::pumpMessages (200);
    const int checksWhenLeft = counter.checksOf (shown);
    zentrel::test::pumpMessages (2500);
    EXPECT_EQ (counter.checksOf (shown), checksWhenLeft) << "a file no longer shown was checked again";
}

// A share that answers each question in 300 or 600 ms: its found files keep their look, and the
// listeners hear nothing, while they are checked again and again. A page of 64 of them keeps the
// share's workers busy, so most checks wait their turn long before they run: that wait does not
// count against their look.
TEST (MediaPresence, AFoundFileOfAShareThatAnswersSlowlyDoesNotFlicker)
{
    auto& presence = MediaPresence::get();
    struct Row { int answerMs, files, watchMs; };
    for (const auto row : { Row { 300, 8, 4000 }, Row { 600, 64, 8000 } })
    {
        const int answerMs = row.answerMs;
        SCOPED_TRACE (juce::String (row.files) + " files at " + juce::String (answerMs) + " ms a question");
        zentrel::test::TempFolder temp;
        const auto folder = temp.file ("share");
        ASSERT_TRUE (folder.createDirectory());
        juce::StringArray paths;
        for (int k = 0; k < row.files; ++k)
        {
            const auto file = folder.getChildFile ("cue" + juce::String (k) + ".wav");
            ASSERT_TRUE (file.replaceWithText ("x"));
            paths.add (file.getFullPathName());
        }
        zentrel::test::StalledShare share (temp.file ("unused"));
        share.answerSlowlyBelow (folder, answerMs);
        presence.showPaths (paths);
        // Each found once (a later check that runs past the answer bound reads as silent, so all
        // at once is not to be waited for).
        std::set<juce::String> found;
        ASSERT_TRUE (waitUntil ([&]
        {
            for (const auto& p : paths)
                if (presence.lookUp (p, false) == Answer::there)
                    found.insert (p);
            return found.size() == (size_t) paths.size();
        }, 15000));

        // The news of the first answers, posted to the message thread, is heard before watching.
        zentrel::test::pumpMessages (200);
        ChangeLog changes;
        int flickers = 0;
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) row.watchMs;
        while (juce::Time::getMillisecondCounter() < until)
        {
            for (auto& path : paths)
                flickers += presence.looksThere (path) ? 0 : 1;
            zentrel::test::pumpMessages (50);
        }
        EXPECT_EQ (flickers, 0);
        EXPECT_TRUE (changes.paths.isEmpty()) << changes.paths.joinIntoString (", ");
        EXPECT_GE (share.checksOf (paths[0]), 3) << "the files were not checked again";
        presence.showPaths ({});
    }
}

namespace
{
    // A disk of the test's own, a mount of its own, standing in for the check of every path below
    // its folder: each file is there and answers after `answerMs` (or a time of its own), or, while
    // held (the whole disk, or that one file), waits until let go. It counts the checks asked and
    // those waiting now. Going, it lets every check go and puts the real check back.
    class StandInDisk
    {
    public:
        explicit StandInDisk (const juce::File& mountPoint) : folder (mountPoint), state (std::make_shared<State>())
        {
            state->prefix = folder.getFullPathName() + juce::File::getSeparatorString();
            MediaPresence::get().addMountPoint (folder.getFullPathName());
            MediaPresence::get().setCheck ([s = state] (const juce::String& path)
            {
                if (! path.startsWith (s->prefix))
                    return MediaPresence::fileIsThere (path);
                std::unique_lock<std::mutex> l (s->lock);
                ++s->checks[path];
                ++s->waiting;
                const auto own = s->answerMsOf.find (path);
                const auto answerMs = own != s->answerMsOf.end() ? own->second : s->answerMs;
                s->wake.wait_until (l, std::chrono::steady_clock::now() + std::chrono::milliseconds (answerMs), [] { return false; });
                s->wake.wait (l, [&s, &path] { return ! s->held && s->hung.count (path) == 0; });
                --s->waiting;
                return true;
            });
        }

        ~StandInDisk()
        {
            MediaPresence::get().setCheck (nullptr);
            release();
            MediaPresence::get().removeMountPoint (folder.getFullPathName());
        }

        juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }
        juce::StringArray paths (const juce::String& name, int count) const
        {
            juce::StringArray all;
            for (int k = 0; k < count; ++k)
                all.add (path (name + juce::String (k) + ".wav"));
            return all;
        }

        void answerAfter (int ms) { const std::lock_guard<std::mutex> l (state->lock); state->answerMs = ms; }
        void answerAfter (const juce::String& path, int ms) { const std::lock_guard<std::mutex> l (state->lock); state->answerMsOf[path] = ms; }
        void hold() { const std::lock_guard<std::mutex> l (state->lock); state->held = true; }
        // One file that hangs (another machine holds it) while the disk answers the others.
        void hang (const juce::String& path) { const std::lock_guard<std::mutex> l (state->lock); state->hung.insert (path); }
        void release()
        {
            const std::lock_guard<std::mutex> l (state->lock);
            state->held = false;
            state->hung.clear();
            state->wake.notify_all();
        }

        int waiting() const { const std::lock_guard<std::mutex> l (state->lock); return state->waiting; }
        int checksOf (const juce::String& path) const
        {
            const std::lock_guard<std::mutex> l (state->lock);
            const auto it = state->checks.find (path);
            return it != state->checks.end() ? it->second : 0;
        }

    private:
        struct State
        {
            std::mutex lock;
            std::condition_variable wake;
            juce::String prefix;
            int answerMs = 0, waiting = 0;
            bool held = false;
            std::set<juce::String> hung;
            std::map<juce::String, int> checks, answerMsOf;
        };
        juce::File folder;
        std::shared_ptr<State> state;
    };

    // Until the look of every path is as asked, asking for each again and again as a page does.
    bool waitForLooks (const juce::StringArray& paths, bool looks, int ms)
    {
        auto& presence = MediaPresence::get();
        return waitUntil ([&]
        {
            bool all = true;
            for (auto& path : paths)
                all = (presence.looksThere (path) == looks) && all;
            return all;
        }, ms);
    }
}

// The threads a share's checks may hold, in figures of their own (not the record's constants, so
// that a looser record fails here): four workers; two more for starts while all four are busy; and
// once its checks stop returning, others in place of those set aside up to twenty in all (two more
// for starts), however long the share is gone.
TEST (MediaPresence, AShareThatStopsAnsweringHoldsABoundedNumberOfThreads)
{
    auto& presence = MediaPresence::get();
    zentrel::test::TempFolder temp;
    const auto folder = temp.file ("share");
    ASSERT_TRUE (folder.createDirectory());
    StandInDisk disk (folder);
    disk.hold();

    // Read well before the first worker overruns the answer bound (0.4 s).
    presence.checkAll (disk.paths ("load", 40), 0);
    ASSERT_TRUE (waitUntil ([&] { return disk.waiting() >= 4; }, 1000));
    juce::Thread::sleep (50);
    EXPECT_EQ (disk.waiting(), 4) << "workers of a mount";
    for (auto& path : disk.paths ("start", 4))
        EXPECT_EQ (presence.checkForStart (path, 0), MediaPresence::StartAnswer::noAnswer);
    juce::Thread::sleep (50);
    EXPECT_EQ (disk.waiting(), 6) << "workers of a mount and those added for starts";

    EXPECT_TRUE (waitUntil ([&] { return disk.waiting() >= 20; }, 10000)) << disk.waiting() << " checks wait";
    zentrel::test::pumpMessages (1500);
    EXPECT_EQ (disk.waiting(), 20) << "threads of a share that stopped answering";
    for (auto& path : disk.paths ("late start", 4))
        presence.checkForStart (path, 0);
    zentrel::test::pumpMessages (1000);
    EXPECT_EQ (disk.waiting(), 22) << "threads of a share that stopped answering, with starts";
}

// Once the work is done the threads go back down within a few seconds: after a load that answers,
// and after a share that stopped answering answers again.
TEST (MediaPresence, TheThreadsGoBackDownAtRest)
{
    auto& presence = MediaPresence::get();
    struct Row { const char* what; int answerMs; bool held; };
    for (const auto& row : { Row { "a load that answers in 20 ms", 20, false }, Row { "a share that stopped answering, and answers again", 0, true } })
    {
        SCOPED_TRACE (row.what);
        zentrel::test::TempFolder temp;
        const auto folder = temp.file ("share");
        ASSERT_TRUE (folder.createDirectory());
        StandInDisk disk (folder);
        disk.answerAfter (row.answerMs);
        const int threadsBefore = presence.getThreadCount();
        if (row.held)
            disk.hold();
        // Not kept fresh: nothing is due once they have answered.
        presence.checkAll (disk.paths ("cue", 64), 0);
        if (row.held)
        {
            EXPECT_TRUE (waitUntil ([&] { return disk.waiting() >= 16; }, 10000));
            disk.release();
        }
        ASSERT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 10000));
        EXPECT_GT (presence.takeThreadPeak(), threadsBefore);
        // Workers end after 5 s without work; the bound leaves room for a slow machine.
        EXPECT_TRUE (waitUntil ([&] { return presence.getThreadCount() <= threadsBefore; }, 9000))
            << presence.getThreadCount() << " threads at rest, " << threadsBefore << " before";
    }
}

// The look of a file whose share stops answering: a found one keeps it a while, whether its check
// runs or waits for a thread, and then looks not there; one never found looks not there as soon as
// its check goes silent.
TEST (MediaPresence, TheLookOfTheFilesOfAShareThatStopsAnswering)
{
    auto& presence = MediaPresence::get();
    struct Row { const char* what; int files; bool foundBefore; int notThereWithinMs; };
    const Row rows[] = {
        // More files than the share has threads: most wait for one, and count as silent only
        // because the share's checks overran.
        { "found before it stopped", 40, true, 8000 },
        // Silent once its check has run the answer bound (0.4 s); no grace.
        { "never found", 1, false, 1200 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        zentrel::test::TempFolder temp;
        const auto folder = temp.file ("share");
        ASSERT_TRUE (folder.createDirectory());
        StandInDisk disk (folder);
        const auto paths = disk.paths ("cue", row.files);
        if (row.foundBefore)
        {
            for (auto answer : presence.checkAll (paths))
                ASSERT_EQ (answer, Answer::there);
            zentrel::test::pumpMessages (MediaPresence::refreshAfterMs + 100);
        }

        disk.hold();
        const auto held = juce::Time::getMillisecondCounter();
        EXPECT_TRUE (waitForLooks (paths, false, row.notThereWithinMs)) << "a file of a share that stopped answering still looks there";
        if (row.foundBefore)
        {
            EXPECT_GE (msSince (held), 1500u) << "a found file lost its look before its grace";
        }
        for (auto& path : paths)
            EXPECT_EQ (presence.lookUp (path, false), Answer::silent) << path;
    }
}

// A load (a show that opens, a page made again) on a mount that is slow or busy: its checks go
// ahead of the refreshes, each is waited for from when it runs, and a mount that overran once but
// answers again does not make them count as silent.
TEST (MediaPresence, ALoadOnASlowOrBusyMount)
{
    auto& presence = MediaPresence::get();
    zentrel::test::TempFolder temp;
    const auto folder = temp.file ("share");
    ASSERT_TRUE (folder.createDirectory());
    StandInDisk disk (folder);

    {
        SCOPED_TRACE ("twelve checks of 250 ms on four workers");
        disk.answerAfter (250);
        const auto answers = presence.checkAll (disk.paths ("slow", 12));
        ASSERT_EQ (answers.size(), 12u);
        // The first two rounds run within the load's wait, and are waited for to their end; the
        // third begins after it, and is not waited for.
        for (size_t k = 0; k < 12; ++k)
            EXPECT_EQ (answers[k], k < 8 ? Answer::there : Answer::unknown) << k;
        ASSERT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 5000));
    }
    {
        SCOPED_TRACE ("behind 400 refreshes of 20 ms each");
        disk.answerAfter (0);
        const auto shown = disk.paths ("shown", 400);
        presence.checkAll (shown);
        zentrel::test::pumpMessages (MediaPresence::refreshAfterMs + 100);
        disk.answerAfter (20);
        presence.showPaths (shown);   // each due again now: all queued as refreshes
        ASSERT_GT (presence.getChecksRunning(), 300);
        for (auto answer : presence.checkAll (disk.paths ("loaded", 4)))
            EXPECT_EQ (answer, Answer::there) << "the load waited behind the refreshes";
        presence.showPaths ({});
        ASSERT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 10000));
    }
    {
        SCOPED_TRACE ("a mount that overran and answers again in 20 ms");
        disk.hold();
        presence.lookUp (disk.path ("stuck.wav"), false);
        zentrel::test::pumpMessages (MediaPresence::answerWaitMs + 300);
        ASSERT_EQ (presence.lookUp (disk.path ("stuck.wav"), false), Answer::silent);
        disk.release();
        ASSERT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 2000));

        const auto paths = disk.paths ("again", 640);
        int silentAnswers = 0;
        for (auto answer : presence.checkAll (paths, 0))
            silentAnswers += answer == Answer::silent ? 1 : 0;
        const auto until = juce::Time::getMillisecondCounter() + 1500;
        while (juce::Time::getMillisecondCounter() < until)
        {
            for (auto& path : paths)
                silentAnswers += presence.lookUp (path, false) == Answer::silent ? 1 : 0;
            zentrel::test::pumpMessages (100);
        }
        EXPECT_EQ (silentAnswers, 0) << "checks counted as silent while their mount answered";
        EXPECT_GT (presence.getChecksRunning(), 0) << "the checks were all done: none waited";
        ASSERT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 10000));
    }
}

// The mount points are read from the table's lines: the second field (not the device), its octal
// escapes undone (only three octal digits make one), "/" always among them, longest first.
TEST (MediaPresence, TheMountTableIsReadFromItsLines)
{
    struct Case { const char* what; std::string text; std::vector<juce::String> points; } cases[] = {
        { "a blank", "//nas/music /mnt/my\\040share cifs rw 0 0\n", { "/mnt/my share", "/" } },
        { "an escape at the end", "//nas/music /mnt/end\\040 cifs rw 0 0\n", { "/mnt/end ", "/" } },
        { "a backslash", "//nas/music /mnt/my\\134share cifs rw 0 0\n", { "/mnt/my\\share", "/" } },
        { "a tab and a line end", "a /mnt/a\\011b nfs rw 0 0\nb /mnt/c\\012d nfs rw 0 0\n", { "/mnt/a\tb", "/mnt/c\nd", "/" } },
        { "not octal", "a /mnt/x\\089 nfs rw 0 0\nb /mnt/y\\04 nfs rw 0 0", { "/mnt/x\\089", "/mnt/y\\04", "/" } },
        { "the device is not the point", "/dev/sdb1 /media/usb vfat rw 0 0\n", { "/media/usb", "/" } },
        { "nested, longest first", "r / ext4 rw 0 0\nn /mnt nfs rw 0 0\nd /mnt/share/deep nfs rw 0 0\n", { "/mnt/share/deep", "/mnt", "/" } },
        { "named twice", "a /mnt/a nfs rw 0 0\nb /mnt/a nfs rw 0 0\n", { "/mnt/a", "/" } },
        { "nothing", "", { "/" } },
        { "lines without a point", "\nlonely\n", { "/" } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (MediaPresence::parseMountTable (c.text), c.points);
    }
}

// A path is grouped with the longest mount point it equals or lies below by whole names: a share
// at "my share" takes neither "my share2" nor "my shared"; "/" takes the rest.
TEST (MediaPresence, APathIsGroupedWithTheMountItLiesBelowByWholeNames)
{
    zentrel::test::TempFolder temp;
    const auto root = temp.folder.getFullPathName();
    OwnMountTable table (temp.file ("mounts"));
    table.write ("rootfs / ext4 rw 0 0\n" + tableLine ("//nas/a", root + "/my share") + tableLine ("//nas/b", root + "/my share2")
                 + tableLine ("//nas/c", root + "/my share2/inner") + tableLine ("//nas/d", root + "/back\\slash"));

    auto& presence = MediaPresence::get();
    struct Case { juce::String path, point; } cases[] = {
        { root + "/my share/a.wav", root + "/my share" },
        { root + "/my share", root + "/my share" },
        { root + "/my share2/a.wav", root + "/my share2" },
        { root + "/my share2/inner/a.wav", root + "/my share2/inner" },
        { root + "/my share2/innermost/a.wav", root + "/my share2" },
        { root + "/my shared/a.wav", "/" },
        { root + "/my/a.wav", "/" },
        { root + "/back\\slash/a.wav", root + "/back\\slash" },
        { root + "/./my share//a.wav", root + "/my share" },
    };
    for (auto& c : cases)
        EXPECT_EQ (presence.mountOf (c.path), c.point) << c.path;
}

// The table is read again: a path moves to the mount it now lies on, one whose links were followed
// is followed again by the new table, and a table changed on disk is seen without being asked.
TEST (MediaPresence, AChangedMountTableMovesThePathsAndForgetsWhereTheirLinksLed)
{
    zentrel::test::TempFolder temp;
    const auto disk = temp.file ("disk");
    ASSERT_TRUE (disk.createDirectory());
    ASSERT_TRUE (disk.getChildFile ("a.wav").replaceWithText ("x"));
    const auto link = temp.file ("link");
    ASSERT_TRUE (disk.createSymbolicLink (link, true));
    const auto direct = disk.getChildFile ("a.wav").getFullPathName();
    const auto linked = link.getChildFile ("a.wav").getFullPathName();
    auto& presence = MediaPresence::get();

    OwnMountTable table (temp.file ("mounts"));
    table.write ("rootfs / ext4 rw 0 0\n");
    EXPECT_TRUE (presence.checkNow (linked));
    EXPECT_EQ (presence.mountOf (direct), "/");
    EXPECT_EQ (presence.mountOf (linked), "/");

    table.write ("rootfs / ext4 rw 0 0\n" + tableLine ("//nas/disk", disk.getFullPathName()));
    EXPECT_EQ (presence.mountOf (direct), disk.getFullPathName());
    EXPECT_TRUE (presence.checkNow (linked));
    EXPECT_EQ (presence.mountOf (linked), disk.getFullPathName()) << "where the link led was kept from the old table";

    // Changed on disk only: the record reads it again by itself (every few seconds).
    table.write ("rootfs / ext4 rw 0 0\n", false);
    EXPECT_TRUE (waitUntil ([&] { return presence.mountOf (direct) == "/"; }, 6000)) << "the changed table was not read again";
    EXPECT_TRUE (presence.checkNow (linked));
    EXPECT_EQ (presence.mountOf (linked), "/");

    // The link is pointed elsewhere and the file it led to goes: the next check does not find it
    // where the link led, and the one after follows the link again.
    const auto other = temp.file ("other");
    ASSERT_TRUE (other.createDirectory());
    ASSERT_TRUE (other.getChildFile ("a.wav").replaceWithText ("x"));
    ASSERT_TRUE (disk.getChildFile ("a.wav").deleteFile());
    ASSERT_TRUE (link.deleteFile());
    ASSERT_TRUE (other.createSymbolicLink (link, true));
    EXPECT_TRUE (waitUntil ([&] { return presence.checkNow (linked); }, 3000)) << "the link was not followed again";
}

// A path's links are followed as the system follows them, and its check is grouped with, and made
// on, the mount they lead into, with the path they lead to: an absolute link and a relative one, a
// link to a link, ".." after a link (the parent of where it leads), ".." after a plain folder that
// climbs out of the share, a link to a file, a link into the same disk, a way that goes into the
// share, back out by a link there and in again, a dangling link, a loop, one across the two mounts,
// and a chain of links at the system's bound and one past it. Each answer is the system's own. The
// same whether the links lie on "/" or on a mount of their own: the record is given a table of its
// own, so the machine's mounts do not matter.
TEST (MediaPresence, APathsLinksAreFollowedToTheMountTheyLeadInto)
{
    zentrel::test::TempFolder temp;
    auto& presence = MediaPresence::get();
    struct Layout { const char* what; bool ownMount; };
    for (const auto& layout : { Layout { "the links on /", false }, Layout { "the links on a mount of their own", true } })
    {
        SCOPED_TRACE (layout.what);
        // Paths of their own: the record remembers those of the layout before.
        const auto folder = temp.file (layout.ownMount ? "own" : "root");
        const auto root = folder.getFullPathName();
        const auto share = folder.getChildFile ("share");
        ASSERT_TRUE (share.getChildFile ("sub").createDirectory());
        ASSERT_TRUE (share.getChildFile ("s.wav").replaceWithText ("x"));
        ASSERT_TRUE (share.getChildFile ("sub/t.wav").replaceWithText ("x"));
        ASSERT_TRUE (folder.getChildFile ("local").createDirectory());
        ASSERT_TRUE (folder.getChildFile ("local/a.wav").replaceWithText ("x"));
        const auto makeLink = [&] (const char* name, const std::string& target)
        {
            ASSERT_EQ (::symlink (target.c_str(), folder.getChildFile (name).getFullPathName().toRawUTF8()), 0) << name;
        };
        makeLink ("abs", share.getFullPathName().toStdString());
        makeLink ("rel", "share");
        makeLink ("chain", "rel");
        makeLink ("local/up", "../share/sub");
        makeLink ("same", "local");
        makeLink ("file", "share/s.wav");
        makeLink ("share/back", folder.getChildFile ("local").getFullPathName().toStdString());
        // A loop whose links lie on the two mounts by turns.
        makeLink ("local/cross", share.getChildFile ("cross").getFullPathName().toStdString());
        makeLink ("share/cross", folder.getChildFile ("local/cross").getFullPathName().toStdString());
        makeLink ("dangling", "nowhere");
        makeLink ("loop1", "loop2");
        makeLink ("loop2", "loop1");
        const int links = MediaPresence::linksMost;
        for (int k = 1; k <= links + 1; ++k)
            makeLink (("n" + std::to_string (k)).c_str(), k == links + 1 ? "share" : "n" + std::to_string (k + 1));

        OwnMountTable table (temp.file ("mounts"));
        table.write ("rootfs / ext4 rw 0 0\n" + (layout.ownMount ? tableLine ("tmpfs", root) : juce::String()));
        presence.addMountPoint (share.getFullPathName());
        std::mutex seenLock;
        std::vector<juce::String> seen;
        presence.setCheck ([&] (const juce::String& path)
        {
            const std::lock_guard<std::mutex> l (seenLock);
            seen.push_back (path);
            return MediaPresence::fileIsThere (path);
        });
        const auto localMount = layout.ownMount ? root : juce::String ("/");
        const auto shareMount = share.getFullPathName();
        EXPECT_EQ (presence.mountOf (root + "/local/a.wav"), localMount);

        struct Case { juce::String path; bool there; juce::String mount, checked; } cases[] = {
            { "abs/s.wav", true, shareMount, "share/s.wav" },
            { "rel/sub/t.wav", true, shareMount, "share/sub/t.wav" },
            { "chain/s.wav", true, shareMount, "share/s.wav" },
            { "local/up/t.wav", true, shareMount, "share/sub/t.wav" },
            { "local/up/../s.wav", true, shareMount, "share/s.wav" },
            { "abs/../local/a.wav", true, localMount, "local/a.wav" },
            { "share/sub/../../local/a.wav", true, localMount, "local/a.wav" },
            { "file", true, shareMount, "share/s.wav" },
            { "same/a.wav", true, localMount, "local/a.wav" },
            { "same/up/t.wav", true, shareMount, "share/sub/t.wav" },
            { "abs/back/a.wav", true, localMount, "local/a.wav" },
            { "abs/back/up/t.wav", true, shareMount, "share/sub/t.wav" },
            { "dangling/a.wav", false, localMount, {} },
            { "loop1/a.wav", false, localMount, {} },
            { "local/cross/a.wav", false, localMount, {} },
            { "n2/s.wav", true, shareMount, "share/s.wav" },
            { "n1/s.wav", false, localMount, {} },
            { "abs/missing.wav", false, localMount, {} },
            { "local/a.wav/b.wav", false, localMount, {} },
        };
        for (auto& c : cases)
        {
            const auto path = root + "/" + c.path;
            SCOPED_TRACE (path);
            ASSERT_EQ (MediaPresence::fileIsThere (path), c.there) << "the case itself is wrong";
            {
                const std::lock_guard<std::mutex> l (seenLock);
                seen.clear();
            }
            EXPECT_EQ (presence.checkForStart (path), c.there ? MediaPresence::StartAnswer::there : MediaPresence::StartAnswer::notThere);
            EXPECT_EQ (presence.mountOf (path), c.mount);
            if (c.checked.isNotEmpty())
            {
                // (The files of the cases before are checked again meanwhile.)
                const std::lock_guard<std::mutex> l (seenLock);
                EXPECT_NE (std::find (seen.begin(), seen.end(), root + "/" + c.checked), seen.end()) << "not checked where its links lead";
                EXPECT_EQ (std::find (seen.begin(), seen.end(), path), seen.end()) << "checked by the path as written";
            }
            // Asked again: where the links led is remembered.
            EXPECT_EQ (presence.checkForStart (path) == MediaPresence::StartAnswer::there, c.there);
            EXPECT_EQ (presence.mountOf (path), c.mount);
        }
        presence.setCheck (nullptr);
        presence.removeMountPoint (share.getFullPathName());
    }
}

// A page of 40 files named through a link into a share that has stopped answering, and local files
// beside the link and elsewhere: the link's checks wait among the share's, so every start of a
// local file is answered at once and finds it, right after the share stops and once the share
// holds every thread it may. The same whether the link lies on "/" or in a folder that is a mount
// of its own (~/Music, say): the record is given a table of its own.
TEST (MediaPresence, LocalStartsAreAnsweredAtOnceWhileALinkedShareDoesNotAnswer)
{
    struct Layout { const char* what; bool musicMounted; };
    for (const auto& layout : { Layout { "the link on /", false }, Layout { "the link on a mount of its own", true } })
    {
        SCOPED_TRACE (layout.what);
        zentrel::test::TempFolder temp;
        const auto shareFolder = temp.file ("share");
        ASSERT_TRUE (shareFolder.createDirectory());
        const auto music = temp.file ("Music");
        const auto nas = music.getChildFile ("nas");
        ASSERT_TRUE (music.createDirectory());
        ASSERT_TRUE (shareFolder.createSymbolicLink (nas, true));
        juce::StringArray linked, located, local;
        for (int k = 0; k < 40; ++k)
        {
            ASSERT_TRUE (shareFolder.getChildFile ("far" + juce::String (k) + ".wav").replaceWithText ("x"));
            linked.add (nas.getChildFile ("far" + juce::String (k) + ".wav").getFullPathName());
            located.add (shareFolder.getChildFile ("far" + juce::String (k) + ".wav").getFullPathName());
        }
        for (int k = 0; k < 20; ++k)
        {
            const auto file = k % 2 == 0 ? music.getChildFile ("local" + juce::String (k) + ".wav") : temp.file ("local" + juce::String (k) + ".wav");
            ASSERT_TRUE (file.replaceWithText ("x"));
            local.add (file.getFullPathName());
        }
        auto& presence = MediaPresence::get();
        OwnMountTable table (temp.file ("mounts"));
        table.write ("rootfs / ext4 rw 0 0\n" + (layout.musicMounted ? tableLine ("/dev/sdb1", music.getFullPathName()) : juce::String()));

        zentrel::test::StalledShare share (shareFolder);
        share.releaseAfter (30000);
        presence.showPaths (linked);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (presence.checkForStart (linked[k]), MediaPresence::StartAnswer::noAnswer);
        EXPECT_EQ (presence.mountOf (linked[0]), shareFolder.getFullPathName());

        const auto startAll = [&] (const char* when)
        {
            int found = 0;
            for (auto& path : local)
            {
                const auto start = juce::Time::getMillisecondCounter();
                found += presence.checkForStart (path, MediaPresence::answerWaitMs) == MediaPresence::StartAnswer::there ? 1 : 0;
                EXPECT_LT (msSince (start), 150u) << when << ": " << path;
            }
            EXPECT_EQ (found, local.size()) << when;
        };
        startAll ("right after the share stopped");

        const auto waitingChecks = [&]
        {
            int n = 0;
            for (auto& path : located)
                n += share.waitForWaitingCheck (path, 0) ? 1 : 0;
            return n;
        };
        EXPECT_TRUE (waitUntil ([&] { return waitingChecks() >= MediaPresence::setAsideMostPerMount; }, 8000))
            << waitingChecks() << " of the link's checks wait on the share";
        zentrel::test::pumpMessages (1500);
        startAll ("once the share holds its threads");
        for (auto& path : local)
        {
            EXPECT_NE (presence.lookUp (path), Answer::silent) << path;
            EXPECT_TRUE (presence.looksThere (path)) << path;
        }
        for (int k = 0; k < linked.size(); ++k)
        {
            EXPECT_EQ (presence.mountOf (linked[k]), shareFolder.getFullPathName()) << linked[k];
            EXPECT_LE (share.checksOf (located[k]), 1) << located[k];
            EXPECT_EQ (share.checksOf (linked[k]), 0) << "checked by the link's path: " << linked[k];
        }

        presence.showPaths ({});
        share.release();
        EXPECT_FALSE (share.wasReleasedByWatchdog());
        EXPECT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 5000)) << "a check still waits";
        EXPECT_TRUE (waitUntil ([&] { return presence.lookUp (linked[0]) == Answer::there; }, 3000));
    }
}

namespace
{
    // A stand-in disk mounted at "share" and a link to it, "local/nas", on "/" by a mount table of
    // the test's own.
    struct LinkedStandInDisk
    {
        LinkedStandInDisk()
        {
            EXPECT_TRUE (folder.createDirectory());
            EXPECT_TRUE (link.getParentDirectory().createDirectory());
            EXPECT_TRUE (folder.createSymbolicLink (link, true));
            table.write ("rootfs / ext4 rw 0 0\n");
            disk = std::make_unique<StandInDisk> (folder);
        }

        zentrel::test::TempFolder temp;
        juce::File folder = temp.file ("share"), link = temp.file ("local/nas");
        OwnMountTable table { temp.file ("mounts") };
        std::unique_ptr<StandInDisk> disk;
    };
}

// A share silent for seconds: a start of one of its files whose check has gone silent waiting its
// turn is answered "no answer" at once, as a start of a missing file is, and the file keeps the look
// of one that does not answer, whether a thread added for starts takes the check then or, once all
// of the share's threads (those for starts too) wait on it, none can. So is a start whose check is
// asked for now, or handed over to the share by the walk of a link into it, with no thread to take
// it. So is a start of a file found before, whose way goes through the share and back out by a link
// there to a disk that answers: an open of it would wait on the share.
TEST (MediaPresence, AStartOfAShareSilentForSecondsIsAnsweredAtOnce)
{
    auto& presence = MediaPresence::get();
    LinkedStandInDisk share;
    const auto& link = share.link;
    auto& disk = *share.disk;
    const auto elsewhere = share.temp.file ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.getChildFile ("b.wav").replaceWithText ("x"));
    ASSERT_TRUE (elsewhere.createSymbolicLink (share.folder.getChildFile ("back"), true));
    const auto crossing = link.getChildFile ("back/b.wav").getFullPathName();

    const auto shown = disk.paths ("cue", 40);
    const auto waited = disk.paths ("waited", 2);
    auto before = shown;
    before.addArray (waited);
    before.add (crossing);
    for (auto answer : presence.checkAll (before))
        ASSERT_EQ (answer, Answer::there);
    presence.showPaths (shown);
    zentrel::test::pumpMessages (MediaPresence::refreshAfterMs + 100);

    disk.hold();
    ASSERT_TRUE (waitUntil ([&] { return disk.waiting() >= 20; }, 10000)) << disk.waiting() << " checks wait";
    // Found files whose checks wait their turn, not kept fresh, until they have long lost the look
    // of found files.
    for (auto& path : waited)
        presence.lookUp (path, false);
    zentrel::test::pumpMessages (MediaPresence::showFoundForMs + 1000);
    for (auto& path : waited)
        ASSERT_FALSE (presence.looksThere (path));

    const auto expectAnsweredAtOnce = [&] (const juce::String& path)
    {
        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_EQ (presence.checkForStart (path), MediaPresence::StartAnswer::noAnswer);
        EXPECT_LT (msSince (start), (juce::uint32) MediaPresence::answerWaitMs / 2) << "the start waited for a check of a silent share";
        EXPECT_EQ (presence.lookUp (path, false), Answer::silent);
        EXPECT_FALSE (presence.looksThere (path));
    };
    {
        SCOPED_TRACE ("a check that waited its turn, taken by a thread added for starts");
        expectAnsweredAtOnce (waited[0]);
        EXPECT_TRUE (waitUntil ([&] { return disk.waiting() >= 21; }, 1000)) << "no thread took the start's check";
    }
    // This start's check takes the other thread a mount adds for starts, and waits on the share.
    EXPECT_EQ (presence.checkForStart (disk.path ("first.wav")), MediaPresence::StartAnswer::noAnswer);
    ASSERT_TRUE (waitUntil ([&] { return disk.waiting() >= 22; }, 3000)) << disk.waiting() << " checks wait";
    zentrel::test::pumpMessages (MediaPresence::answerWaitMs + 100);

    struct Case { const char* what; juce::String path; } cases[] = {
        { "a check that waited its turn, no thread to take it", waited[1] },
        { "a check asked for now", disk.path ("new.wav") },
        { "a check handed over by a link's walk", link.getChildFile ("linked.wav").getFullPathName() },
        { "a file found before, whose way crosses the share", crossing },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectAnsweredAtOnce (c.path);
    }
    zentrel::test::pumpMessages (300);
    for (const auto& c : cases)
        EXPECT_FALSE (presence.looksThere (c.path)) << c.what;
    EXPECT_FALSE (presence.looksThere (waited[0]));

    presence.showPaths ({});
    disk.release();
    EXPECT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 5000)) << "a check still waits";
    for (const auto& c : cases)
        EXPECT_EQ (presence.lookUp (c.path, false), Answer::there) << c.what;
}

// A start of a file reached through a link into a share that answers slowly goes ahead of the
// share's refreshes there, as a start of the share's own file does: the walk hands it over as
// urgently as it was asked for.
TEST (MediaPresence, AStartThroughALinkGoesAheadOfItsSharesRefreshes)
{
    auto& presence = MediaPresence::get();
    LinkedStandInDisk share;
    const auto& folder = share.folder;
    const auto& link = share.link;
    auto& disk = *share.disk;
    disk.answerAfter (100);

    // About a second and a half of refreshes queued at each turn.
    const auto shown = disk.paths ("cue", 64);
    presence.showPaths (shown);
    presence.checkAll (shown, 0);
    for (int k = 0; k < 4; ++k)
    {
        zentrel::test::pumpMessages (300);
        const auto path = link.getChildFile ("start" + juce::String (k) + ".wav").getFullPathName();
        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_EQ (presence.checkForStart (path), MediaPresence::StartAnswer::there) << path;
        EXPECT_LT (msSince (start), (juce::uint32) MediaPresence::answerWaitMs) << path;
        EXPECT_EQ (presence.mountOf (path), folder.getFullPathName());
    }
    presence.showPaths ({});
    disk.answerAfter (0);
    EXPECT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 10000)) << "a check still waits";
}

// At rest the refresher looks at the files due and the checks out, not at every file the record
// knows: a show of thousands of files, four of them on screen.
TEST (MediaPresence, TheRefreshersWorkAtRestFollowsWhatIsDueNotTheShowsSize)
{
    auto& presence = MediaPresence::get();
    zentrel::test::TempFolder temp;
    juce::StringArray show, onScreen;
    for (int k = 0; k < 5000; ++k)
        show.add (temp.file ("cue" + juce::String (k) + ".wav").getFullPathName());
    for (int k = 0; k < 4; ++k)
    {
        ASSERT_TRUE (juce::File (show[k]).replaceWithText ("x"));
        onScreen.add (show[k]);
    }
    presence.checkAll (show);
    ASSERT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 10000));
    presence.showPaths (onScreen);
    zentrel::test::pumpMessages (500);

    presence.takeRefresherVisits();
    zentrel::test::pumpMessages (3000);
    const auto visits = presence.takeRefresherVisits();
    // Each file on screen about once a second, its check while it is out, and whatever files the
    // tests before asked for lately: a few dozen; every file on each tick would be tens of thousands.
    EXPECT_GE (visits, 4);
    EXPECT_LT (visits, 1000);
    presence.showPaths ({});
}

// A real share that never answers (a file system mounted over a folder), reached through a link:
// the opens that fetch its files and the checks of its files, asked for before anything is known
// of where their links lead, walk the link on the local disk's threads and wait on the share's,
// so the local disk's starts are answered at once throughout.
TEST (MediaPresence, OpensAndChecksThroughALinkIntoAFrozenShareHoldNoThreadOfTheLocalDisk)
{
    zentrel::test::TempFolder temp;
    const auto shareFolder = temp.file ("share");
    ASSERT_TRUE (shareFolder.createDirectory());
    const auto nas = temp.file ("local/nas");
    ASSERT_TRUE (nas.getParentDirectory().createDirectory());
    ASSERT_TRUE (shareFolder.createSymbolicLink (nas, true));
    const auto local = temp.file ("local/a.wav");
    ASSERT_TRUE (local.replaceWithText ("x"));
    auto& presence = MediaPresence::get();

    zentrel::test::FrozenShare frozen (shareFolder);
    if (! frozen.isFrozen())
        GTEST_SKIP() << "a frozen share needs /dev/fuse and the right to mount, and this run has not both";
    frozen.releaseAfter (30000);
    // The system's table, now with the frozen share in it.
    presence.readMountTableFrom ({});
    ASSERT_EQ (presence.mountOf (shareFolder.getChildFile ("x.wav").getFullPathName()), shareFolder.getFullPathName());

    std::atomic<int> opened { 0 };
    for (int k = 0; k < 30; ++k)
    {
        presence.touch (nas.getChildFile ("touched" + juce::String (k) + ".wav").getFullPathName(), [&] { ++opened; });
        presence.lookUp (nas.getChildFile ("asked" + juce::String (k) + ".wav").getFullPathName(), false);
    }
    // Long enough for the waits to hold every thread a mount may have.
    zentrel::test::pumpMessages (2500);
    for (int k = 0; k < 10; ++k)
    {
        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_EQ (presence.checkForStart (local.getFullPathName()), MediaPresence::StartAnswer::there) << "start " << k;
        EXPECT_LT (msSince (start), 150u) << "start " << k;
        zentrel::test::pumpMessages (50);
    }
    EXPECT_EQ (presence.mountOf (nas.getChildFile ("asked0.wav").getFullPathName()), shareFolder.getFullPathName());
    EXPECT_FALSE (frozen.wasReleasedByWatchdog());
    frozen.release();
    EXPECT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 5000)) << "a check still waits";
    EXPECT_EQ (opened.load(), 0);
}

// A share known not to answer (the checks of its files on screen have run past their bound), far
// from holding every thread it may: a start of any other of its files, one that no check had asked
// about, named on the share or through a link into it, is answered "no answer" at once, and the
// file then looks like one that does not answer. Its check is still asked: once the share answers,
// the file is found. A disk whose one file hangs is no such share: a start of another of its files,
// asked about by nobody before, finds it.
TEST (MediaPresence, AStartOfAFileNoCheckHadAskedAboutIsAnsweredAtOnceOnAShareThatDoesNotAnswer)
{
    auto& presence = MediaPresence::get();
    {
        LinkedStandInDisk share;
        auto& disk = *share.disk;
        const auto shown = disk.paths ("cue", 8);
        for (auto answer : presence.checkAll (shown))
            ASSERT_EQ (answer, Answer::there);
        presence.showPaths (shown);
        disk.hold();
        ASSERT_TRUE (waitUntil ([&] { return disk.waiting() >= shown.size(); }, 5000)) << disk.waiting() << " checks wait";
        zentrel::test::pumpMessages (MediaPresence::answerWaitMs + 300);

        juce::StringArray started;
        for (int k = 0; k < 24; ++k)
        {
            const auto name = "new" + juce::String (k) + ".wav";
            const auto path = k % 2 == 0 ? disk.path (name) : share.link.getChildFile (name).getFullPathName();
            SCOPED_TRACE (path);
            // The share answered at once: a start waits a moment on it, far below its whole bound
            // (a thread started for its check on a loaded machine may take a good part of that).
            const auto start = juce::Time::getMillisecondCounter();
            EXPECT_EQ (presence.checkForStart (path), MediaPresence::StartAnswer::noAnswer);
            EXPECT_LT (msSince (start), (juce::uint32) MediaPresence::answerWaitMs * 3 / 4) << "the start waited on the share";
            EXPECT_EQ (presence.lookUp (path, false), Answer::silent);
            started.add (path);
        }

        presence.showPaths ({});
        disk.release();
        EXPECT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 5000)) << "a check still waits";
        for (auto& path : started)
            EXPECT_EQ (presence.lookUp (path, false), Answer::there) << path;
    }
    {
        SCOPED_TRACE ("a disk whose one file hangs");
        zentrel::test::TempFolder temp;
        const auto disk = temp.file ("disk");
        const auto dead = disk.getChildFile ("dead");
        ASSERT_TRUE (dead.createDirectory());
        const auto cue = disk.getChildFile ("cue.wav");
        ASSERT_TRUE (cue.replaceWithText ("x"));
        presence.addMountPoint (disk.getFullPathName());
        {
            zentrel::test::StalledShare hangs (dead, false);
            const auto hung = dead.getChildFile ("hangs.wav").getFullPathName();
            presence.lookUp (hung, false);
            ASSERT_TRUE (hangs.waitForWaitingCheck (hung, 2000));
            // Past its bound, and nothing else of the disk asked since.
            zentrel::test::pumpMessages (MediaPresence::answerWaitMs + 300);
            EXPECT_EQ (presence.checkForStart (cue.getFullPathName()), MediaPresence::StartAnswer::there);
        }
        presence.removeMountPoint (disk.getFullPathName());
        EXPECT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 5000)) << "a check still waits";
    }
}

// A real share that stops answering (a file system mounted over its folder), and files whose way
// goes through it and back out by a link there to a disk that answers: a link "nas" to the share,
// and in the share a link "back" to a folder beside it. Checked where its links lead alone, such a
// file would count as there while an open of it waits on the share. The first start through the
// share after it stops waits its bound and finds that out; from then on a start of such a file,
// asked about before or never, is answered at once, the one found before loses its look and a load
// gives it as silent, while a file of that other disk named as itself starts as ever. Once the
// share answers, they are found again. The same with the link on "/" and in a folder that is a
// mount of its own (~/Music, say).
TEST (MediaPresence, AFileWhoseWayCrossesAShareThatDoesNotAnswerCountsAsOneThatDoesNotAnswer)
{
    auto& presence = MediaPresence::get();
    struct Layout { const char* what; bool musicMounted; };
    for (const auto& layout : { Layout { "the link on /", false }, Layout { "the link on a mount of its own", true } })
    {
        SCOPED_TRACE (layout.what);
        zentrel::test::TempFolder temp;
        const auto shareFolder = temp.file ("share");
        const auto elsewhere = temp.file ("elsewhere");
        const auto music = temp.file ("Music");
        ASSERT_TRUE (shareFolder.createDirectory() && elsewhere.createDirectory() && music.createDirectory());
        ASSERT_TRUE (shareFolder.createSymbolicLink (music.getChildFile ("nas"), true));
        ASSERT_TRUE (elsewhere.createSymbolicLink (shareFolder.getChildFile ("back"), true));
        const auto plain = elsewhere.getChildFile ("plain.wav").getFullPathName();
        ASSERT_TRUE (juce::File (plain).replaceWithText ("x"));
        juce::StringArray crossing;
        for (int k = 0; k < 8; ++k)
        {
            ASSERT_TRUE (elsewhere.getChildFile ("b" + juce::String (k) + ".wav").replaceWithText ("x"));
            crossing.add (music.getChildFile ("nas/back/b" + juce::String (k) + ".wav").getFullPathName());
        }
        OwnMountTable table (temp.file ("mounts"));
        table.write ("rootfs / ext4 rw 0 0\n" + tableLine ("nas:/media", shareFolder.getFullPathName())
                     + (layout.musicMounted ? tableLine ("/dev/sdb1", music.getFullPathName()) : juce::String()));
        ASSERT_EQ (presence.checkForStart (crossing[0]), MediaPresence::StartAnswer::there);
        EXPECT_EQ (presence.mountOf (crossing[0]), "/");

        zentrel::test::FrozenShare frozen (shareFolder);
        if (! frozen.isFrozen())
            GTEST_SKIP() << "a frozen share needs /dev/fuse and the right to mount, and this run has not both";
        frozen.releaseAfter (30000);
        EXPECT_EQ (presence.checkForStart (crossing[0]), MediaPresence::StartAnswer::noAnswer) << "the first start through the stopped share";
        // Its check is set aside when it overruns, about as the start's wait ends.
        zentrel::test::pumpMessages (200);

        for (int k = 0; k < crossing.size(); ++k)
        {
            SCOPED_TRACE (crossing[k]);
            auto start = juce::Time::getMillisecondCounter();
            EXPECT_EQ (presence.checkForStart (crossing[k]), MediaPresence::StartAnswer::noAnswer);
            EXPECT_LT (msSince (start), (juce::uint32) MediaPresence::answerWaitMs / 2) << "the start waited on the share";
            start = juce::Time::getMillisecondCounter();
            EXPECT_EQ (presence.checkForStart (plain), MediaPresence::StartAnswer::there);
            EXPECT_LT (msSince (start), 150u);
        }
        const auto loaded = juce::Time::getMillisecondCounter();
        EXPECT_EQ (presence.checkAll ({ crossing[0] })[0], Answer::silent);
        EXPECT_LT (msSince (loaded), (juce::uint32) MediaPresence::answerWaitMs / 2) << "the load waited on the share";
        EXPECT_TRUE (waitUntil ([&] { return ! presence.looksThere (crossing[0]); }, MediaPresence::showFoundForMs + 1000));

        frozen.release();
        EXPECT_FALSE (frozen.wasReleasedByWatchdog());
        for (const auto* path : { &crossing[0], &crossing[1] })
            EXPECT_TRUE (waitUntil ([&] { return presence.checkForStart (*path) == MediaPresence::StartAnswer::there; }, 5000)) << *path;
        EXPECT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 5000)) << "a check still waits";
    }
}

// A start that joins the check of a file reached through a link while that check still waits its
// turn on the disk the link lies on: the walk hands the check over to the share as a start's, ahead
// of the load that keeps the share busy, as a start asked for there would be.
TEST (MediaPresence, AStartThatJoinsACheckOnTheLinksDiskGoesAheadOnTheShare)
{
    auto& presence = MediaPresence::get();
    zentrel::test::TempFolder temp;
    OwnMountTable table (temp.file ("mounts"));
    table.write ("rootfs / ext4 rw 0 0\n");
    const auto diskFolder = temp.file ("disk");
    const auto shareFolder = diskFolder.getChildFile ("share");
    ASSERT_TRUE (shareFolder.createDirectory());
    ASSERT_TRUE (shareFolder.createSymbolicLink (diskFolder.getChildFile ("nas"), true));
    // Both mounts' checks answer after 100 ms: the disk's four workers are busy for a fifth of a
    // second, the share's for a second and a half.
    StandInDisk disk (diskFolder);
    presence.addMountPoint (shareFolder.getFullPathName());
    disk.answerAfter (100);
    juce::StringArray load;
    for (int k = 0; k < 64; ++k)
        load.add (shareFolder.getChildFile ("load" + juce::String (k) + ".wav").getFullPathName());
    presence.checkAll (disk.paths ("busy", 8), 0);
    presence.checkAll (load, 0);

    const auto path = diskFolder.getChildFile ("nas/cue.wav").getFullPathName();
    presence.lookUp (path, false);
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_EQ (presence.checkForStart (path), MediaPresence::StartAnswer::there);
    EXPECT_LT (msSince (start), (juce::uint32) MediaPresence::answerWaitMs);
    EXPECT_EQ (presence.mountOf (path), shareFolder.getFullPathName());

    disk.answerAfter (0);
    EXPECT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 10000)) << "a check still waits";
    presence.removeMountPoint (shareFolder.getFullPathName());
}

// A check for which no thread can be had (the process at its thread limit) is not left counting as
// out: a load does not wait for it, a start is answered at once, and once threads can be had again
// the file is found when it is next asked for.
TEST (MediaPresence, ACheckNoThreadCouldBeHadForIsNotLeftOut)
{
    auto& presence = MediaPresence::get();
    zentrel::test::TempFolder temp;
    // A mount of its own, which has no worker yet.
    const auto folder = temp.file ("disk");
    const auto file = folder.getChildFile ("a.wav");
    ASSERT_TRUE (folder.createDirectory() && file.replaceWithText ("x"));
    const auto path = file.getFullPathName();
    presence.addMountPoint (folder.getFullPathName());
    ASSERT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 10000));
    {
        zentrel::test::NoNewThreads atTheLimit;
        ASSERT_TRUE (atTheLimit.active);
        presence.lookUp (path, false);
        EXPECT_EQ (presence.getChecksRunning(), 0);
        auto start = juce::Time::getMillisecondCounter();
        EXPECT_EQ (presence.checkAll ({ path })[0], Answer::unknown);
        EXPECT_LT (msSince (start), (juce::uint32) MediaPresence::answerWaitMs / 2) << "the load waited for a check no thread will take";
        start = juce::Time::getMillisecondCounter();
        EXPECT_EQ (presence.checkForStart (path), MediaPresence::StartAnswer::noAnswer);
        EXPECT_LT (msSince (start), (juce::uint32) MediaPresence::answerWaitMs / 2);
        EXPECT_EQ (presence.getChecksRunning(), 0);
    }
    EXPECT_TRUE (waitUntil ([&] { return presence.lookUp (path, false) == Answer::there; }, 3000));
    presence.removeMountPoint (folder.getFullPathName());
}

// The same for a check whose first steps ran: a link on a disk that has a worker leads into a mount
// that has none, and no thread can be had to walk on there. Once threads can be had again, the file
// is found through the link, asked or started.
TEST (MediaPresence, ACheckHandedOverToAMountNoThreadCouldBeHadForIsNotLeftOut)
{
    auto& presence = MediaPresence::get();
    zentrel::test::TempFolder temp;
    const auto disk = temp.file ("disk"), other = temp.file ("other");
    ASSERT_TRUE (disk.createDirectory() && other.createDirectory());
    ASSERT_TRUE (disk.getChildFile ("a.wav").replaceWithText ("x") && other.getChildFile ("b.wav").replaceWithText ("x"));
    ASSERT_TRUE (other.createSymbolicLink (disk.getChildFile ("link"), true));
    presence.addMountPoint (disk.getFullPathName());
    presence.addMountPoint (other.getFullPathName());
    const auto path = disk.getChildFile ("link/b.wav").getFullPathName();
    // The disk's worker, idle for a few seconds after this.
    ASSERT_EQ (presence.checkAll ({ disk.getChildFile ("a.wav").getFullPathName() })[0], Answer::there);
    {
        zentrel::test::NoNewThreads atTheLimit;
        ASSERT_TRUE (atTheLimit.active);
        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_EQ (presence.checkForStart (path), MediaPresence::StartAnswer::noAnswer);
        EXPECT_LT (msSince (start), (juce::uint32) MediaPresence::answerWaitMs / 2) << "the start waited for a check no thread will take";
        EXPECT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 1000)) << "the handed-over check is left out";
    }
    EXPECT_TRUE (waitUntil ([&] { return presence.lookUp (path, false) == Answer::there; }, 3000));
    EXPECT_EQ (presence.checkForStart (path), MediaPresence::StartAnswer::there);
    EXPECT_EQ (presence.mountOf (path), other.getFullPathName());
    presence.removeMountPoint (disk.getFullPathName());
    presence.removeMountPoint (other.getFullPathName());
}

// A share that answers slowly (a VPN, a weak wireless link), one of whose files hangs (another
// machine holds it, a cloud mount still fetches it): the start of that file waits its bound and is
// refused, and its check, run past its bound with none returned since, makes the share look like
// one that has stopped. A start of another of its files, 100 ms or 600 ms after that refusal, asked
// about before (as a show's load asks) or never, waits as long as the share's answers take and
// finds its file; so do the starts after it, on the share and through a link into it. At every
// pace; and where the file started answers slower than the load's files did, within what the load
// told of the share: its answers came at 20 ms and at 140 ms by turns (a weak wireless link); they
// came at 15 ms, and the time a check takes to reach its worker and its answer the start is more
// than they took; only one came. Each row is a share of its own, whose pace the record learns from
// its load.
TEST (MediaPresence, AShareThatAnswersSlowlyFindsItsOtherFilesWhileOneOfThemHangs)
{
    auto& presence = MediaPresence::get();
    struct Row { int answerMs, afterMs; bool askedFirst; std::vector<int> loadMs; int startedMs; };
    const Row rows[] = { { 15, 100, false, {}, 0 }, { 35, 600, true, {}, 0 }, { 60, 100, false, {}, 0 }, { 60, 100, true, {}, 0 },
                         { 60, 600, false, {}, 0 }, { 80, 100, false, {}, 0 }, { 80, 600, true, {}, 0 },
                         { 20, 100, false, { 20, 20, 140, 140 }, 140 }, { 15, 100, false, {}, 40 }, { 60, 100, false, { 60 }, 150 } };
    for (const auto& row : rows)
    {
        const auto loadMs = row.loadMs.empty() ? std::vector<int> (4, row.answerMs) : row.loadMs;
        juce::String load;
        for (auto ms : loadMs)
            load << (load.isEmpty() ? "" : ", ") << ms;
        SCOPED_TRACE ("a share at " + juce::String (row.answerMs) + " ms a question (its load's answers: " + load + " ms), a start "
                      + juce::String (row.afterMs) + " ms after the hanging file's, of a file " + (row.askedFirst ? "asked about before" : "never asked about")
                      + (row.startedMs > 0 ? " that answers at " + juce::String (row.startedMs) + " ms" : juce::String()));
        LinkedStandInDisk share;
        auto& disk = *share.disk;
        disk.answerAfter (row.answerMs);
        const auto asked = disk.paths ("asked", (int) loadMs.size());
        for (int k = 0; k < asked.size(); ++k)
            disk.answerAfter (asked[k], loadMs[(size_t) k]);
        const auto never = disk.path ("never.wav");
        if (row.startedMs > 0)
            disk.answerAfter (never, row.startedMs);
        for (auto answer : presence.checkAll (asked))
            ASSERT_EQ (answer, Answer::there);

        const auto hung = disk.path ("hangs.wav");
        disk.hang (hung);
        EXPECT_EQ (presence.checkForStart (hung), MediaPresence::StartAnswer::noAnswer);
        zentrel::test::pumpMessages (row.afterMs);

        const juce::String others[] = { row.askedFirst ? asked[asked.size() - 1] : never, row.askedFirst ? never : asked[asked.size() - 1],
                                        share.link.getChildFile ("linked.wav").getFullPathName() };
        for (const auto& path : others)
        {
            const auto start = juce::Time::getMillisecondCounter();
            EXPECT_EQ (presence.checkForStart (path), MediaPresence::StartAnswer::there) << path << " after " << msSince (start) << " ms";
        }
        EXPECT_EQ (presence.lookUp (hung, false), Answer::silent);

        disk.release();
        EXPECT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 5000)) << "a check still waits";
    }
}

// A share that stops answering, having answered at once or at 60 ms a question (one of its files
// hung for a second before and came back: that says nothing of its pace), or having never answered
// at all: a start that waits for its check when a check under way is found to have run past its
// bound (the first start after the stop) is woken then and answered; each start after it, of a file
// asked about before, never asked, or reached through a link, waits as long as the share's answers
// took, no less and not much more (a moment where nothing tells how fast it answers), and its file
// then counts as one that does not answer; one that joins a check under way longer than that is
// answered at once. Once the share answers, they are found.
TEST (MediaPresence, AStartOnAShareThatStoppedWaitsAsLongAsItsAnswersTook)
{
    auto& presence = MediaPresence::get();
    struct Row { int answerMs; bool answered; juce::uint32 mostMs; };
    for (const auto& row : { Row { 0, true, 150 }, Row { 60, true, 250 }, Row { 0, false, 150 } })
    {
        SCOPED_TRACE ("a share that answered at " + juce::String (row.answerMs) + " ms a question" + (row.answered ? "" : ", never yet"));
        LinkedStandInDisk share;
        auto& disk = *share.disk;
        disk.answerAfter (row.answerMs);
        const auto asked = disk.paths ("asked", 4);
        if (row.answered)
        {
            for (auto answer : presence.checkAll (asked))
                ASSERT_EQ (answer, Answer::there);
            const auto slow = disk.path ("back after a second.wav");
            disk.hang (slow);
            presence.lookUp (slow, false);
            zentrel::test::pumpMessages (1000);
            disk.release();
            ASSERT_TRUE (waitUntil ([&] { return presence.lookUp (slow, false) == Answer::there; }, 1000));
        }

        // A check under way when the share stops (a slot's file asked about), and the first start
        // a quarter second into it: nothing tells yet that the share stopped, until that check
        // overruns.
        disk.hold();
        presence.lookUp (disk.path ("underway.wav"), false);
        ASSERT_TRUE (waitUntil ([&] { return disk.waiting() >= 1; }, 1000));
        zentrel::test::pumpMessages (250);
        juce::StringArray started { disk.path ("first.wav") };
        auto start = juce::Time::getMillisecondCounter();
        EXPECT_EQ (presence.checkForStart (started[0]), MediaPresence::StartAnswer::noAnswer);
        EXPECT_LT (msSince (start), (juce::uint32) MediaPresence::answerWaitMs - 100) << "the first start was not woken when the share was found stopped";

        for (int k = 0; k < 6; ++k)
        {
            const auto path = k % 3 == 0 ? disk.path ("new" + juce::String (k) + ".wav")
                            : k % 3 == 1 ? asked[1 + k / 3]
                                         : share.link.getChildFile ("linked" + juce::String (k) + ".wav").getFullPathName();
            SCOPED_TRACE (path);
            start = juce::Time::getMillisecondCounter();
            EXPECT_EQ (presence.checkForStart (path), MediaPresence::StartAnswer::noAnswer);
            const auto waited = msSince (start);
            EXPECT_GE (waited, (juce::uint32) row.answerMs) << "the start gave up before the share's answers could come";
            EXPECT_LT (waited, row.mostMs) << "the start waited on the share";
            EXPECT_EQ (presence.lookUp (path, false), Answer::silent);
            started.add (path);
        }

        started.add (disk.path ("asked about.wav"));
        presence.lookUp (started.strings.getLast(), false);
        ASSERT_TRUE (waitUntil ([&] { return disk.checksOf (started.strings.getLast()) > 0; }, 2000));
        zentrel::test::pumpMessages (200);
        start = juce::Time::getMillisecondCounter();
        EXPECT_EQ (presence.checkForStart (started.strings.getLast()), MediaPresence::StartAnswer::noAnswer);
        EXPECT_LT (msSince (start), 50u) << "the start waited again for a check that had run longer than the share's answers take";

        disk.release();
        EXPECT_TRUE (waitUntil ([&] { return presence.getChecksRunning() == 0; }, 5000)) << "a check still waits";
        for (auto& path : started)
            EXPECT_EQ (presence.lookUp (path, false), Answer::there) << path;
    }
}
