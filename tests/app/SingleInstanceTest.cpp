#include <gtest/gtest.h>
#include "TestSupport.h"
#include "app/SingleInstance.h"
#include "PrivateMounts.h"

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zentrel::app;

extern char** environ;

// In one process, two SingleInstance objects behave as two programs would: the lock is held
// per open file, and the hand-over runs over the real socket.
TEST (SingleInstance, SecondStartHandsItsCommandLineToTheFirst)
{
    zentrel::test::TempFolder temp;
    const auto settings = temp.file ("config");
    const auto runtime = temp.file ("runtime");

    juce::StringArray received;
    auto first = std::make_unique<SingleInstance> (settings, runtime);
    ASSERT_EQ (first->claimOrHandOver ("", [&] (const juce::String& line) { received.add (line); }),
               SingleInstance::Result::primary);
    EXPECT_TRUE (first->getSocketFile().exists());
    EXPECT_EQ (first->getSocketFile().getParentDirectory(), runtime);
    EXPECT_EQ (first->getLockFile().getParentDirectory(), settings);
    EXPECT_TRUE (first->getLockFile().existsAsFile());

    const auto swedish = juce::String::fromUTF8 (u8"--show \"/home/op/Sk\u00e5despel/akt 1.json\"");
    for (const auto& commandLine : { juce::String(), swedish })
    {
        SingleInstance second (settings, runtime);
        EXPECT_EQ (second.claimOrHandOver (commandLine, [] (const juce::String&) { FAIL() << "not the first"; }),
                   SingleInstance::Result::handedOver);
    }
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return received.size() == 2; }, 5000));
    EXPECT_EQ (received[0], "");
    EXPECT_EQ (received[1], swedish);

    // An overlong command line is cut, not refused.
    {
        SingleInstance third (settings, runtime);
        EXPECT_EQ (third.claimOrHandOver (juce::String::repeatedString ("x", SingleInstance::maxCommandLineBytes + 500), {}),
                   SingleInstance::Result::handedOver);
        ASSERT_TRUE (zentrel::test::waitUntil ([&] { return received.size() == 3; }, 5000));
        EXPECT_EQ (received[2].length(), SingleInstance::maxCommandLineBytes);
    }

    // Once the first is gone, the settings folder is as it was and the next start is the first
    // again; requests posted for the old one are dropped.
    const auto socket = first->getSocketFile();
    first = nullptr;
    EXPECT_FALSE (socket.exists());
    EXPECT_EQ (settings.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    SingleInstance next (settings, runtime);
    EXPECT_EQ (next.claimOrHandOver ("", {}), SingleInstance::Result::primary);
}

// Starts on one settings folder meet whatever their runtime folders: a start that finds the lock
// taken but cannot reach the running instance's socket (it listens in another runtime folder, or
// under the name of another spelling of the settings folder, such as a link to it) ends all the
// same. Its settings would otherwise be written by whichever quits last.
TEST (SingleInstance, OneSettingsFolderRunsOnceWhateverTheRuntimeFolder)
{
    struct Case { const char* what; const char* secondSettings; const char* secondRuntime; };
    const Case cases[] = {
        { "another runtime folder", "config", "runtime 2" },
        { "a link to the settings folder", "link", "runtime 1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        zentrel::test::TempFolder temp;
        const auto settings = temp.file ("config");
        ASSERT_TRUE (settings.createDirectory());
        ASSERT_TRUE (settings.createSymbolicLink (temp.file ("link"), false));
        auto first = std::make_unique<SingleInstance> (settings, temp.file ("runtime 1"));
        ASSERT_EQ (first->claimOrHandOver ("", [] (const juce::String&) {}), SingleInstance::Result::primary);
        {
            SingleInstance second (temp.file (c.secondSettings), temp.file (c.secondRuntime));
            EXPECT_EQ (second.claimOrHandOver ("", {}), SingleInstance::Result::otherRunning);
        }
        first = nullptr;
        SingleInstance next (temp.file (c.secondSettings), temp.file (c.secondRuntime));
        EXPECT_EQ (next.claimOrHandOver ("", {}), SingleInstance::Result::primary);
    }
}

// A settings folder that cannot hold the lock file (read-only, or full) never keeps the program
// from starting: the lock is taken in the runtime folder instead, which still keeps a second start
// on that settings folder with the same runtime folder out (one with another runtime folder runs).
TEST (SingleInstance, ASettingsFolderThatCannotBeWrittenStillStartsOneInstance)
{
    struct Case { const char* what; const char* options; bool readOnly; };
    const Case cases[] = {
        { "read-only", "size=1m", true },
        { "full", "size=1m,nr_inodes=1", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        zentrel::test::TempFolder temp;
        const auto settings = temp.file ("config");
        const auto runtime = temp.file ("runtime");
        ASSERT_TRUE (settings.createDirectory());
        const auto keep = [&] { return settings.getChildFile ("settings.json").replaceWithText ("{}"); };
        const auto fill = [&] { return c.readOnly ? keep() : true; };
        const bool ran = zentrel::test::runWithPrivateFolder (settings, c.options, c.readOnly, fill, [&]
        {
            ASSERT_FALSE (settings.getChildFile ("probe").create().wasOk());
            juce::StringArray received;
            SingleInstance first (settings, runtime);
            ASSERT_EQ (first.claimOrHandOver ("", [&] (const juce::String& line) { received.add (line); }),
                       SingleInstance::Result::primary);
            EXPECT_TRUE (first.getFallbackLockFile().existsAsFile());
            SingleInstance second (settings, runtime);
            EXPECT_EQ (second.claimOrHandOver ("again", {}), SingleInstance::Result::handedOver);
            EXPECT_TRUE (zentrel::test::waitUntil ([&] { return received.contains ("again"); }, 5000));
            // The lock lies in the runtime folder now: a start with another one does not meet it.
            SingleInstance elsewhere (settings, temp.file ("runtime 2"));
            EXPECT_EQ (elsewhere.claimOrHandOver ("", {}), SingleInstance::Result::primary);
        });
        if (! ran)
            GTEST_SKIP() << "no private mount namespace for a read-only or full folder, and root ignores a folder's mode";
    }
}

TEST (SingleInstance, SeparateSettingsFoldersDoNotMeet)
{
    zentrel::test::TempFolder temp;
    SingleInstance a (temp.file ("a"), temp.folder);
    SingleInstance b (temp.file ("b"), temp.folder);
    EXPECT_EQ (a.claimOrHandOver ("", {}), SingleInstance::Result::primary);
    EXPECT_EQ (b.claimOrHandOver ("", {}), SingleInstance::Result::primary);
    EXPECT_NE (a.getSocketFile(), b.getSocketFile());
}

TEST (SingleInstance, StaleFilesOfACrashedInstanceAreReplaced)
{
    zentrel::test::TempFolder temp;
    const auto settings = temp.file ("config");
    {
        SingleInstance probe (settings, temp.folder);
        probe.getSocketFile().replaceWithText ("left behind");
        // And the lock file of an instance that crashed: no process holds its lock.
        settings.createDirectory();
        probe.getLockFile().replaceWithText ("");
    }
    juce::StringArray received;
    SingleInstance first (settings, temp.folder);
    ASSERT_EQ (first.claimOrHandOver ("", [&] (const juce::String& line) { received.add (line); }), SingleInstance::Result::primary);
    SingleInstance second (settings, temp.folder);
    EXPECT_EQ (second.claimOrHandOver ("again", {}), SingleInstance::Result::handedOver);
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return received.contains ("again"); }, 5000));
}

TEST (SingleInstance, LockHeldButNobodyListeningEndsTheSecondStart)
{
    zentrel::test::TempFolder temp;
    const auto settings = temp.file ("config");
    settings.createDirectory();
    SingleInstance layout (settings, temp.folder);

    // Another process holds the lock but never answers (for example one that hangs while starting).
    const auto lockPath = layout.getLockFile().getFullPathName().toStdString();
    const std::string script = "exec 9>'" + lockPath + "'; flock -n 9 && exec sleep 30";
    const char* const args[] = { "/bin/sh", "-c", script.c_str(), nullptr };
    pid_t holder = 0;
    ASSERT_EQ (::posix_spawn (&holder, "/bin/sh", nullptr, nullptr, const_cast<char* const*> (args), environ), 0);
    ASSERT_TRUE (zentrel::test::waitUntil ([&]
    {
        const int fd = ::open (lockPath.c_str(), O_RDWR);
        if (fd < 0) return false;
        const bool taken = ::flock (fd, LOCK_EX | LOCK_NB) != 0;
        ::close (fd);
        return taken;
    }, 5000));

    SingleInstance second (settings, temp.folder);
    EXPECT_EQ (second.claimOrHandOver ("", {}), SingleInstance::Result::otherRunning);

    ::kill (holder, SIGKILL);
    ::waitpid (holder, nullptr, 0);
}
