#include <gtest/gtest.h>

#include "TestSupport.h"
#include "LoopbackHttpServer.h"

#include "app/ProgramLauncher.h"
#include "ui/exchange/MediaToolLauncher.h"

#include <fcntl.h>
#include <unistd.h>

using namespace zentrel::app;
using namespace zentrel::ui::exchange;

using namespace zentrel::test;

namespace
{
    struct Recorder
    {
        MediaToolLauncher launcher()
        {
            MediaToolLauncher l;
            l.log = [this] (const juce::String& line) { log.add (line); };
            l.showStatus = [this] (const juce::String& text, int ms) { status.add (text + " @" + juce::String (ms)); };
            l.startProgram = [this] (const juce::StringArray& arguments)
            {
                started.add (arguments.joinIntoString ("|"));
                return startResult;
            };
            return l;
        }

        juce::StringArray log, status, started;
        bool startResult = true;
    };

    void makeExecutable (const juce::File& file, const juce::String& script)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (script, false, false, nullptr));   // a script wants plain line ends
        ASSERT_TRUE (file.setExecutePermission (true));
    }
}

TEST (MediaToolLauncher, LooksAtTheReleaseBuildOfTheSourceTreeThenBesideTheProgramThenInItsParent)
{
    struct Case { const char* program; const char* root; const char* release; };
    const Case cases[] = {
        { "/home/me/zentrel src/build-test/bin", "/home/me/zentrel src", "/home/me/zentrel src/build-release/bin/Lumbrex" },
        { "/opt/zentrel app/bin", "/opt", "/opt/build-release/bin/Lumbrex" },
        { "/bin", "/", "/build-release/bin/Lumbrex" },    // the file system's root stays the root
    };
    for (auto& c : cases)
    {
        const juce::File program (c.program);
        EXPECT_EQ (MediaToolLauncher::rootFolder (program).getFullPathName(), c.root);
        const auto places = MediaToolLauncher::candidates (program);
        ASSERT_EQ (places.size(), 3u);
        EXPECT_EQ (places[0].getFullPathName(), c.release);
        EXPECT_EQ (places[1], program.getChildFile ("Lumbrex"));
        EXPECT_EQ (places[2], program.getParentDirectory().getChildFile ("Lumbrex"));
    }
}

TEST (MediaToolLauncher, TheFirstExistingCandidateIsStartedWithTheShowFile)
{
    TempFolder temp;
    const auto program = temp.file ("source tree/build-test/bin");
    program.createDirectory();
    const auto root = temp.file ("source tree");
    const auto release = root.getChildFile ("build-release/bin/Lumbrex");
    const auto beside = program.getChildFile ("Lumbrex");
    const auto above = program.getParentDirectory().getChildFile ("Lumbrex");
    const auto show = temp.file ("my shows/friday night.json");
    show.getParentDirectory().createDirectory();
    show.replaceWithText ("{}");

    {
        // Nothing there: every place is named.
        Recorder r;
        r.launcher().launch (program, show);
        EXPECT_EQ (r.log, lines ({ "App directory: " + program.getFullPathName(),
                                   "Zentrel root directory: " + root.getFullPathName(),
                                   "Checking path: " + release.getFullPathName() + " (exists: NO)",
                                   "Checking path: " + beside.getFullPathName() + " (exists: NO)",
                                   "Checking path: " + above.getFullPathName() + " (exists: NO)",
                                   "ERROR: Lumbrex not found in any expected location:",
                                   "  - " + release.getFullPathName(),
                                   "  - " + beside.getFullPathName(),
                                   "  - " + above.getFullPathName() }));
        EXPECT_EQ (r.status, lines ({ "ERROR: Lumbrex not found @3000" }));
        EXPECT_TRUE (r.started.isEmpty());
    }

    above.replaceWithText ("x");
    {
        // Only in the parent.
        Recorder r;
        r.launcher().launch (program, show);
        EXPECT_EQ (r.started, lines ({ above.getFullPathName() + "|" + show.getFullPathName() }));
        EXPECT_TRUE (r.log.contains ("Checking path: " + above.getFullPathName() + " (exists: YES)"));
        EXPECT_TRUE (r.log.contains ("Passing config file to Lumbrex: " + show.getFullPathName()));
        EXPECT_EQ (r.log[r.log.size() - 1], "Lumbrex launched successfully");
        EXPECT_EQ (r.status, lines ({ "Lumbrex opened @3000" }));
    }

    beside.replaceWithText ("x");
    {
        // Beside the program comes before the parent, which is not even looked at.
        Recorder r;
        r.launcher().launch (program, show);
        EXPECT_EQ (r.started, lines ({ beside.getFullPathName() + "|" + show.getFullPathName() }));
        EXPECT_FALSE (r.log.joinIntoString ("\n").contains (above.getFullPathName()));
    }

    release.getParentDirectory().createDirectory();
    release.replaceWithText ("x");
    {
        // The release build of the source tree wins over a tool beside the program.
        Recorder r;
        r.launcher().launch (program, show);
        EXPECT_EQ (r.started, lines ({ release.getFullPathName() + "|" + show.getFullPathName() }));
        EXPECT_TRUE (r.log.contains ("Launching Lumbrex from: " + release.getFullPathName()));
        EXPECT_FALSE (r.log.joinIntoString ("\n").contains (beside.getFullPathName()));
    }
    {
        // A failed start tries no other place.
        Recorder r;
        r.startResult = false;
        r.launcher().launch (program, show);
        EXPECT_EQ (r.started.size(), 1);
        EXPECT_EQ (r.log[r.log.size() - 1], "ERROR: Failed to launch Lumbrex at: " + release.getFullPathName());
        EXPECT_EQ (r.status, lines ({ "ERROR: Failed to open Lumbrex @3000" }));
    }
    for (auto& config : { juce::File(), temp.file ("gone.json"), show.getParentDirectory() })
    {
        // No show file, one deleted since, or a folder: the tool starts without one.
        Recorder r;
        r.launcher().launch (program, config);
        EXPECT_EQ (r.started, lines ({ release.getFullPathName() }));
        EXPECT_TRUE (r.log.contains ("No config file currently loaded"));
    }
}

TEST (MediaToolLauncher, AFolderOrANonProgramOfThatNameFailsToStart)
{
    TempFolder temp;
    const auto program = temp.file ("bin");
    program.getChildFile ("Lumbrex").createDirectory();
    MediaToolLauncher launcher;
    juce::StringArray log, status;
    launcher.log = [&] (const juce::String& l) { log.add (l); };
    launcher.showStatus = [&] (const juce::String& s, int) { status.add (s); };
    launcher.startProgram = [] (const juce::StringArray& a) { return ProgramLauncher::start (a); };
    launcher.launch (program, {});
    EXPECT_EQ (status, lines ({ "ERROR: Failed to open Lumbrex" }));

    program.getChildFile ("Lumbrex").deleteRecursively();
    program.getChildFile ("Lumbrex").replaceWithText ("just some text\n");
    status.clear();
    launcher.launch (program, {});
    EXPECT_EQ (status, lines ({ "ERROR: Failed to open Lumbrex" }));
}

TEST (ProgramLauncher, ArgumentsArriveWholeInASessionOfItsOwnWithNothingInherited)
{
    TempFolder temp;
    const auto program = temp.file ("zentrel 'n' \"co\"/bin");
    const auto tool = program.getChildFile ("Lumbrex");
    const auto report = temp.file ("report.txt");
    const auto show = temp.file ("shows with blanks/it's a \"show\" $HOME.json");
    show.getParentDirectory().createDirectory();
    show.replaceWithText ("{}");
    makeExecutable (tool, "#!/bin/sh\n"
                          "out=$(readlink /proc/$$/fd/1)\n"
                          "{\n"
                          "  for a in \"$@\"; do echo \"arg:$a\"; done\n"
                          "  echo \"stdout:$out\"\n"
                          "  echo \"session:$(cut -d' ' -f6 /proc/$$/stat) pid:$$\"\n"
                          "  ls /proc/$$/fd | tr '\\n' ' ' | sed 's/^/fds: /'; echo\n"
                          "} > \"" + report.getFullPathName() + ".part\"\n"
                          "mv \"" + report.getFullPathName() + ".part\" \"" + report.getFullPathName() + "\"\n");

    // A descriptor of ours without close-on-exec must not reach the tool.
    const int leaked = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (leaked, 0);
    ASSERT_EQ (::dup2 (leaked, 200), 200);

    MediaToolLauncher launcher;
    juce::StringArray log;
    launcher.log = [&log] (const juce::String& line) { log.add (line); };
    launcher.startProgram = [] (const juce::StringArray& a) { return ProgramLauncher::start (a); };
    launcher.launch (program, show);
    ::close (200);
    ::close (leaked);

    ASSERT_TRUE (waitUntil ([&] { return report.existsAsFile(); }, 10000)) << log.joinIntoString ("\n");
    juce::StringArray lines;
    lines.addLines (report.loadFileAsString());
    EXPECT_EQ (lines[0], "arg:" + show.getFullPathName());
    EXPECT_EQ (lines[1], "stdout:/dev/null");
    const auto session = lines[2].fromFirstOccurrenceOf ("session:", false, false).upToFirstOccurrenceOf (" ", false, false);
    const auto pid = lines[2].fromFirstOccurrenceOf ("pid:", false, false);
    EXPECT_EQ (session, pid);
    EXPECT_FALSE (lines[3].contains (" 200 ")) << lines[3];
}

// A process at its thread limit cannot start the thread that collects the tool when it ends: the
// launch then fails as any launch that fails, starts nothing, and Zentrel goes on.
TEST (ProgramLauncher, AtTheThreadLimitTheToolIsNotStartedAndTheLaunchReportsAFailure)
{
    TempFolder temp;
    const auto program = temp.file ("bin");
    const auto tool = program.getChildFile ("Lumbrex");
    const auto ran = temp.file ("ran.txt");
    makeExecutable (tool, "#!/bin/sh\necho ran >> \"" + ran.getFullPathName() + "\"\n");

    MediaToolLauncher launcher;
    juce::StringArray log, status;
    launcher.log = [&] (const juce::String& l) { log.add (l); };
    launcher.showStatus = [&] (const juce::String& s, int) { status.add (s); };
    launcher.startProgram = [] (const juce::StringArray& a) { return ProgramLauncher::start (a); };
    {
        NoNewThreads atTheLimit;
        ASSERT_TRUE (atTheLimit.active);
        launcher.launch (program, {});
    }
    EXPECT_EQ (status, juce::StringArray ({ "ERROR: Failed to open Lumbrex" }));
    EXPECT_TRUE (log.contains ("ERROR: Failed to launch Lumbrex at: " + tool.getFullPathName())) << log.joinIntoString ("\n");

    // With threads to spare it starts, once: the failed launch had started nothing.
    status.clear();
    launcher.launch (program, {});
    EXPECT_EQ (status, juce::StringArray ({ "Lumbrex opened" }));
    // The shell makes the file before it writes the line into it.
    ASSERT_TRUE (waitUntil ([&] { return ran.loadFileAsString().endsWith ("\n"); }, 10000));
    EXPECT_EQ (ran.loadFileAsString(), "ran\n");
}
