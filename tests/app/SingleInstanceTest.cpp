#include <gtest/gtest.h>
#include "TestSupport.h"
#include "app/SingleInstance.h"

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
    const juce::String key = temp.folder.getFullPathName() + "/config";

    juce::StringArray received;
    auto first = std::make_unique<SingleInstance> (key, temp.folder);
    ASSERT_EQ (first->claimOrHandOver ("", [&] (const juce::String& line) { received.add (line); }),
               SingleInstance::Result::primary);
    EXPECT_TRUE (first->getSocketFile().exists());

    const auto swedish = juce::String::fromUTF8 (u8"--show \"/home/op/Sk\u00e5despel/akt 1.json\"");
    for (const auto& commandLine : { juce::String(), swedish })
    {
        SingleInstance second (key, temp.folder);
        EXPECT_EQ (second.claimOrHandOver (commandLine, [] (const juce::String&) { FAIL() << "not the first"; }),
                   SingleInstance::Result::handedOver);
    }
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return received.size() == 2; }, 5000));
    EXPECT_EQ (received[0], "");
    EXPECT_EQ (received[1], swedish);

    // An overlong command line is cut, not refused.
    {
        SingleInstance third (key, temp.folder);
        EXPECT_EQ (third.claimOrHandOver (juce::String::repeatedString ("x", SingleInstance::maxCommandLineBytes + 500), {}),
                   SingleInstance::Result::handedOver);
        ASSERT_TRUE (zentrel::test::waitUntil ([&] { return received.size() == 3; }, 5000));
        EXPECT_EQ (received[2].length(), SingleInstance::maxCommandLineBytes);
    }

    // Once the first is gone, the next start is the first again; requests posted for the old
    // one are dropped.
    const auto socket = first->getSocketFile();
    first = nullptr;
    EXPECT_FALSE (socket.exists());
    SingleInstance next (key, temp.folder);
    EXPECT_EQ (next.claimOrHandOver ("", {}), SingleInstance::Result::primary);
}

TEST (SingleInstance, SeparateSettingsFoldersDoNotMeet)
{
    zentrel::test::TempFolder temp;
    SingleInstance a (temp.folder.getFullPathName() + "/a", temp.folder);
    SingleInstance b (temp.folder.getFullPathName() + "/b", temp.folder);
    EXPECT_EQ (a.claimOrHandOver ("", {}), SingleInstance::Result::primary);
    EXPECT_EQ (b.claimOrHandOver ("", {}), SingleInstance::Result::primary);
    EXPECT_NE (a.getSocketFile(), b.getSocketFile());
}

TEST (SingleInstance, StaleSocketOfACrashedInstanceIsReplaced)
{
    zentrel::test::TempFolder temp;
    const juce::String key = temp.folder.getFullPathName() + "/config";
    {
        SingleInstance probe (key, temp.folder);
        probe.getSocketFile().replaceWithText ("left behind");
    }
    juce::StringArray received;
    SingleInstance first (key, temp.folder);
    ASSERT_EQ (first.claimOrHandOver ("", [&] (const juce::String& line) { received.add (line); }), SingleInstance::Result::primary);
    SingleInstance second (key, temp.folder);
    EXPECT_EQ (second.claimOrHandOver ("again", {}), SingleInstance::Result::handedOver);
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return received.contains ("again"); }, 5000));
}

TEST (SingleInstance, LockHeldButNobodyListeningEndsTheSecondStart)
{
    zentrel::test::TempFolder temp;
    const juce::String key = temp.folder.getFullPathName() + "/config";
    SingleInstance layout (key, temp.folder);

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

    SingleInstance second (key, temp.folder);
    EXPECT_EQ (second.claimOrHandOver ("", {}), SingleInstance::Result::otherRunning);

    ::kill (holder, SIGKILL);
    ::waitpid (holder, nullptr, 0);
}
