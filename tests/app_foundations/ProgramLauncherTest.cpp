#include <gtest/gtest.h>
#include "TestSupport.h"

#include "app/ProgramLauncher.h"

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

using namespace zentrel::app;

namespace
{
    juce::File script (const zentrel::test::TempFolder& temp, const juce::String& name, const juce::String& body)
    {
        const auto file = temp.file (name);
        EXPECT_TRUE (file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n"));
        EXPECT_TRUE (file.setExecutePermission (true));
        return file;
    }

    // Starts the program with its output read and waits (10 s at most) until it has ended.
    std::optional<ProgramLauncher::Ending> runToEnd (ProgramLauncher::Options options)
    {
        auto ended = std::make_shared<std::promise<ProgramLauncher::Ending>>();
        auto ending = ended->get_future();
        options.streams = ProgramLauncher::Options::Streams::capture;
        options.onEnded = [ended] (const ProgramLauncher::Ending& e) { ended->set_value (e); };
        juce::String whyNot;
        if (ProgramLauncher::run (std::move (options), &whyNot) == nullptr)
        {
            ADD_FAILURE() << "not started: " << whyNot;
            return {};
        }
        if (ending.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            ADD_FAILURE() << "did not end";
            return {};
        }
        return ending.get();
    }
}

// How a program ended, as its waiter learns it: exit status or signal, and what it printed.
TEST (ProgramLauncher, TellsHowTheProgramEndedAndWhatItPrinted)
{
    struct Case { const char* body; bool exited; int status; const char* output; const char* described; };
    const Case cases[] = {
        { "echo chosen; exit 0",                true,  0,  "chosen\n", "exit status 0" },
        { "exit 1",                             true,  1,  "",         "exit status 1" },
        { "printf 'a\\nb'; echo oops >&2; exit 255", true, 255, "a\nb",   "exit status 255" },
        { "echo partial; kill -KILL $$",        false, 9,  "partial\n", "signal 9 (Killed)" },
        { "kill -TERM $$",                      false, 15, "",         "signal 15 (Terminated)" },
    };
    zentrel::test::TempFolder temp;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        ProgramLauncher::Options options;
        options.arguments = { script (temp, "program", c.body).getFullPathName() };
        const auto ending = runToEnd (std::move (options));
        ASSERT_TRUE (ending.has_value());
        EXPECT_EQ (ending->exited, c.exited);
        EXPECT_EQ (ending->status, c.status);
        EXPECT_EQ (ending->output, c.output);
        EXPECT_EQ (ending->describe(), c.described);
        EXPECT_EQ (ending->exitedCleanly(), c.exited && c.status == 0);
    }
}

// The thread that waits for the program shows a name of its own (top, gdb and a crash report tell
// it from the program's other threads).
TEST (ProgramLauncher, TheThreadThatWaitsForTheProgramHasANameOfItsOwn)
{
    zentrel::test::TempFolder temp;
    auto named = std::make_shared<std::promise<std::string>>();
    auto name = named->get_future();
    ProgramLauncher::Options options;
    options.arguments = { script (temp, "program", "exit 0").getFullPathName() };
    options.onEnded = [named] (const ProgramLauncher::Ending&)
    {
        std::ifstream comm ("/proc/thread-self/comm");
        std::string shown;
        std::getline (comm, shown);
        named->set_value (shown);
    };
    ASSERT_NE (ProgramLauncher::run (std::move (options)), nullptr);
    ASSERT_EQ (name.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    EXPECT_EQ (name.get(), "Program waiter");
}

// The program starts in the folder asked for, with the environment changes made, nothing on its
// input and no descriptor of Zentrel's beyond its three streams.
TEST (ProgramLauncher, StartsInItsFolderWithTheEnvironmentChangedAndNothingInherited)
{
    zentrel::test::TempFolder temp;
    const auto folder = temp.file ("start here");
    ASSERT_TRUE (folder.createDirectory());
    const auto program = script (temp, "program",
                                 "pwd; echo \"set=$ZENTREL_TEST_SET\"; echo \"removed=${ZENTREL_TEST_REMOVED-unset}\"\n"
                                 "echo \"kept=$ZENTREL_TEST_KEPT\"; read line && echo \"read=$line\"\n"
                                 "[ -e /proc/$$/fd/200 ] && echo leaked; exit 0");
    ::setenv ("ZENTREL_TEST_SET", "old", 1);
    ::setenv ("ZENTREL_TEST_REMOVED", "here", 1);
    ::setenv ("ZENTREL_TEST_KEPT", "kept", 1);
    // A descriptor of ours without close-on-exec must not reach the program.
    const int leaked = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (leaked, 0);
    ASSERT_EQ (::dup2 (leaked, 200), 200);

    ProgramLauncher::Options options;
    options.arguments = { program.getFullPathName() };
    options.workingFolder = folder;
    options.environment = { { "ZENTREL_TEST_SET", "new" }, { "ZENTREL_TEST_REMOVED", "" } };
    const auto ending = runToEnd (std::move (options));
    ::close (200);
    ::close (leaked);
    for (auto* name : { "ZENTREL_TEST_SET", "ZENTREL_TEST_REMOVED", "ZENTREL_TEST_KEPT" })
        ::unsetenv (name);

    ASSERT_TRUE (ending.has_value());
    EXPECT_EQ (juce::String (ending->output),
               folder.getFullPathName() + "\nset=new\nremoved=unset\nkept=kept\n");
}

// A program that cannot be executed is not started and says why, with the system's words; nothing
// is later reported as its end.
TEST (ProgramLauncher, AProgramThatCannotBeExecutedIsNotStartedAndTheReasonIsGiven)
{
    zentrel::test::TempFolder temp;
    const auto notAProgram = temp.file ("text");
    ASSERT_TRUE (notAProgram.replaceWithText ("just some text\n"));
    ASSERT_TRUE (notAProgram.setExecutePermission (true));
    const auto notExecutable = temp.file ("plain");
    ASSERT_TRUE (notExecutable.replaceWithText ("#!/bin/sh\nexit 0\n"));
    const auto badInterpreter = temp.file ("bad interpreter");
    ASSERT_TRUE (badInterpreter.replaceWithText ("#!/no/such/shell\nexit 0\n"));
    ASSERT_TRUE (badInterpreter.setExecutePermission (true));

    struct Case { juce::String what, program, reason; };
    const Case cases[] = {
        { "missing",             temp.file ("missing").getFullPathName(), "No such file or directory" },
        { "a folder",            temp.folder.getFullPathName(),           "Permission denied" },
        { "not a program",       notAProgram.getFullPathName(),           "Exec format error" },
        { "no permission",       notExecutable.getFullPathName(),         "Permission denied" },
        { "a missing interpreter", badInterpreter.getFullPathName(),      "No such file or directory" },
        { "none named",          {},                                      "no program named" },
    };
    // Root may run any file with an execute bit, but none without one.
    for (auto& c : cases)
    {
        ProgramLauncher::Options options;
        options.arguments = { c.program, "argument" };
        options.streams = ProgramLauncher::Options::Streams::capture;
        std::atomic<bool> ended { false };
        options.onEnded = [&ended] (const ProgramLauncher::Ending&) { ended = true; };
        juce::String whyNot;
        EXPECT_EQ (ProgramLauncher::run (std::move (options), &whyNot), nullptr) << c.what;
        EXPECT_EQ (whyNot, c.reason) << c.what;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        EXPECT_FALSE (ended.load()) << c.what;
    }
}

// At the thread limit nothing could collect the program: it is not started at all.
TEST (ProgramLauncher, AtTheThreadLimitNothingIsStarted)
{
    zentrel::test::TempFolder temp;
    const auto ran = temp.file ("ran");
    ProgramLauncher::Options options;
    options.arguments = { script (temp, "program", "touch '" + ran.getFullPathName() + "'").getFullPathName() };
    options.streams = ProgramLauncher::Options::Streams::capture;
    juce::String whyNot;
    {
        zentrel::test::NoNewThreads atTheLimit;
        ASSERT_TRUE (atTheLimit.active);
        EXPECT_EQ (ProgramLauncher::run (options, &whyNot), nullptr);
    }
    EXPECT_EQ (whyNot, "no thread to wait for it");
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_FALSE (ran.exists());
}

// A running program can be asked to end; once it has been collected, asking again signals nothing
// (its number may belong to another process by then).
TEST (ProgramLauncher, ARunningProgramCanBeEndedAndIsLeftAloneOnceCollected)
{
    zentrel::test::TempFolder temp;
    auto ended = std::make_shared<std::promise<ProgramLauncher::Ending>>();
    auto ending = ended->get_future();
    ProgramLauncher::Options options;
    options.arguments = { script (temp, "program", "echo waiting; exec sleep 60").getFullPathName() };
    options.streams = ProgramLauncher::Options::Streams::capture;
    options.onEnded = [ended] (const ProgramLauncher::Ending& e) { ended->set_value (e); };
    const auto child = ProgramLauncher::run (std::move (options));
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (ending.wait_for (std::chrono::milliseconds (300)), std::future_status::timeout);

    child->terminate();
    ASSERT_EQ (ending.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    const auto result = ending.get();
    EXPECT_FALSE (result.exited);
    EXPECT_EQ (result.status, 15);
    EXPECT_EQ (result.output, "waiting\n");
    child->terminate();
}
