#include <gtest/gtest.h>
#include "HangingFile.h"
#include "Programs.h"
#include "TestSupport.h"
#include "app/DisplayConnection.h"
#include "model/ConfigurationFile.h"
#include "model/SettingsFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <algorithm>
#include <map>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Runs the built Zentrel program as a user would, with its settings in a folder of the test's own.
namespace
{
    const juce::File builtProgram { ZENTREL_PROGRAM_PATH };

    using Program = zentrel::test::StartedProgram;

    // A private copy of the program (a hard link where possible), so its log file, which lies
    // beside the executable, belongs to this test alone.
    juce::File privateProgram (const zentrel::test::TempFolder& temp)
    {
        const auto bin = temp.file ("bin");
        bin.createDirectory();
        const auto target = bin.getChildFile ("Zentrel");
        if (::link (builtProgram.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            builtProgram.copyFileTo (target);
            target.setExecutePermission (true);
        }
        return target;
    }

    // The name of the window that holds the keyboard focus of the display, as xdotool reads it.
    juce::String focusedWindowName()
    {
        juce::ChildProcess xdotool;
        if (! xdotool.start ("xdotool getwindowfocus getwindowname"))
            return {};
        const auto output = xdotool.readAllProcessOutput();
        xdotool.waitForProcessToFinish (5000);
        return output.trim();
    }

    // What a command prints, once it has ended.
    juce::String outputOf (const juce::String& command)
    {
        juce::ChildProcess process;
        if (! process.start (command))
            return {};
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (5000);
        return output.trim();
    }

    // Whether a thread of the process other than its message thread waits to open a named pipe.
    // A kernel that does not name where a thread waits ("0") still tells the call it waits in.
    bool waitsToOpenAPipe (pid_t pid)
    {
        for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
        {
            if (task.getFileName() == juce::String (pid))
                continue;
            const auto waitsIn = task.getChildFile ("wchan").loadFileAsString();
            if (waitsIn == "wait_for_partner")
                return true;
            if ((waitsIn.isEmpty() || waitsIn == "0")
                && task.getChildFile ("syscall").loadFileAsString().upToFirstOccurrenceOf (" ", false, false) == juce::String (SYS_openat))
                return true;
        }
        return false;
    }

    // Plays the first slot of the running program by OSC, again until its log holds `line` (the
    // receiver opens a moment after the window).
    ::testing::AssertionResult playFirstSlotUntil (int oscPort, const juce::File& log, const juce::String& line)
    {
        juce::OSCSender osc;
        if (! osc.connect ("127.0.0.1", oscPort))
            return ::testing::AssertionFailure() << "no OSC sender";
        if (zentrel::test::waitUntil ([&] { osc.send ("/zentrel/play/0/0/0"); return log.loadFileAsString().contains (line); }, 30000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << log.loadFileAsString();
    }

    std::map<std::string, std::string> userEnvironment (const zentrel::test::TempFolder& temp)
    {
        temp.file ("home").createDirectory();
        return { { "XDG_CONFIG_HOME", temp.file ("config").getFullPathName().toStdString() },
                 { "HOME", temp.file ("home").getFullPathName().toStdString() },
                 { "ASAN_OPTIONS", "detect_leaks=0" } };
    }
}

TEST (Program, ResetSettingsDeletesTheSettingsAndQuits)
{
    ASSERT_TRUE (builtProgram.existsAsFile());

    struct Case { const char* argument; bool withSettings; bool withOtherFile; };
    const Case cases[] = {
        { "--reset-settings", true,  false },
        { "--reset-settings", true,  true  },
        { "--reset-settings", false, false },
        { "/reset-settings",  true,  false },
        { "/reset-settings",  false, true  },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.argument) + (c.withSettings ? " with settings" : "") + (c.withOtherFile ? " with another file" : ""));
        zentrel::test::TempFolder temp;
        const auto folder = temp.file ("config/Zentrel");
        folder.createDirectory();
        if (c.withSettings)  folder.getChildFile ("settings.json").replaceWithText ("{ \"language\": \"sv\" }");
        if (c.withOtherFile) folder.getChildFile ("keep.txt").replaceWithText ("mine");

        Program program (builtProgram, { c.argument }, userEnvironment (temp));
        ASSERT_TRUE (program.waitForExit (60000));
        EXPECT_EQ (program.exitCode, 0);

        EXPECT_FALSE (folder.getChildFile ("settings.json").exists());
        EXPECT_EQ (folder.isDirectory(), c.withOtherFile);
        if (c.withOtherFile)
        {
            EXPECT_EQ (folder.getChildFile ("keep.txt").loadFileAsString(), "mine");
        }
    }
}

// Started where no display answers (over ssh, a stale DISPLAY), the program says which display it
// could not open and ends with a failure status, not a crash; resetting the settings needs no
// display and still works there.
TEST (Program, WithoutADisplayItSaysSoAndEndsWithAFailure)
{
    ASSERT_TRUE (builtProgram.existsAsFile());
    ZENTREL_REQUIRE_SERVICE (juce::File ("/usr/bin/xdpyinfo").existsAsFile(), "xdpyinfo");

    const auto deadDisplay = zentrel::test::displayNoServerHas();
    ASSERT_TRUE (deadDisplay.isNotEmpty());

    struct Case { juce::String display; const char* argument; int exitCode; juce::String said; };
    const Case cases[] {
        { deadDisplay, "", 1, "Zentrel: cannot open display " + deadDisplay },
        { deadDisplay + ".0", "show.json", 1, "Zentrel: cannot open display " + deadDisplay + ".0" },
        { deadDisplay, "--reset-settings", 0, "" },
        // No display is named: none is opened, also where :0 has a server.
        { "", "", 1, "Zentrel: cannot open display: DISPLAY is not set" },
        { "", "--reset-settings", 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("DISPLAY=" + c.display + " " + c.argument);
        zentrel::test::TempFolder temp;
        const auto settings = temp.file ("config/Zentrel/settings.json");
        settings.getParentDirectory().createDirectory();
        settings.replaceWithText ("{ \"language\": \"sv\" }");

        auto env = userEnvironment (temp);
        env["DISPLAY"] = c.display.toStdString();
        const auto errors = temp.file ("stderr.txt");
        const auto arguments = juce::String (c.argument).isEmpty() ? juce::StringArray() : juce::StringArray (c.argument);
        Program program (builtProgram, arguments, env, errors);
        ASSERT_TRUE (program.waitForExit (60000));
        const auto said = errors.loadFileAsString();
        EXPECT_FALSE (program.endedBySignal) << said;
        EXPECT_EQ (program.exitCode, c.exitCode) << said;
        if (c.said.isNotEmpty())
        {
            EXPECT_TRUE (juce::StringArray::fromLines (said).contains (c.said)) << said;
        }
        // Only the reset touches the settings.
        EXPECT_EQ (settings.exists(), c.exitCode != 0);
    }
}

// The start asks whether the display answers and makes the window-manager atoms on one
// connection of its own, and the framework opens one for the windows (the splash's and the main
// window's alike); the media keys, when the settings turn them on, listen on a connection of
// their own on their own thread. Nothing else opens one: not the settings reset, which ends early,
// nor a normal start up to the timed work after its window is up.
TEST (Program, OpensOneConnectionOfItsOwnToTheDisplay)
{
    ASSERT_TRUE (builtProgram.existsAsFile());
    ZENTREL_REQUIRE_SERVICE (juce::File ("/usr/bin/Xvfb").existsAsFile(), "Xvfb");

    struct Case { const char* what; const char* argument; const char* settings; int connections; };
    const Case cases[] = {
        { "a settings reset",          "--reset-settings", nullptr,                          2 },
        { "a normal start",            nullptr,            nullptr,                          2 },
        { "a start with media keys",   nullptr,            "{ \"enableMediaControls\": true }", 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        zentrel::test::TempFolder temp;
        zentrel::test::AuditedDisplay display (temp.folder);
        ASSERT_TRUE (display.started());
        if (c.settings != nullptr)
        {
            const auto settings = temp.file ("config/Zentrel/settings.json");
            settings.getParentDirectory().createDirectory();
            settings.replaceWithText (c.settings);
        }

        auto env = userEnvironment (temp);
        env["DISPLAY"] = display.name.toStdString();
        const auto program = privateProgram (temp);
        Program zentrel (program, c.argument != nullptr ? juce::StringArray (c.argument) : juce::StringArray(), env);
        const auto pid = zentrel.pid;
        if (c.argument != nullptr)
        {
            // It shows the splash on the display and ends on its own.
            ASSERT_TRUE (zentrel.waitForExit (60000));
            EXPECT_EQ (zentrel.exitCode, 0);
        }
        else
        {
            // Up, with the timed work of the start done (the messages 500 ms and the version check
            // 3 s after the window).
            const auto log = program.getSiblingFile ("ZentrelLog.txt");
            ASSERT_TRUE (zentrel::test::waitUntil ([&]
            {
                const auto text = log.loadFileAsString();
                return (text.contains ("MQTT: Startup messages") && text.contains ("Version check")) || ! zentrel.running();
            }, 90000)) << log.loadFileAsString();
            ASSERT_TRUE (zentrel.running());
            if (c.settings != nullptr)
            {
                EXPECT_TRUE (juce::StringArray::fromLines (log.loadFileAsString())
                                 .contains ("Windows Media Controls (keyboard hook) registered successfully")) << log.loadFileAsString();
            }
            zentrel.terminate (30000);
        }
        EXPECT_EQ (display.connectionsOpenedBy (pid), c.connections) << display.log.loadFileAsString();
    }
}

TEST (Program, SecondStartBringsTheRunningWindowForwardAndEnds)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    ZENTREL_REQUIRE_SERVICE (juce::File ("/usr/bin/xdotool").existsAsFile(), "xdotool");
    zentrel::test::TempFolder temp;
    const auto program = privateProgram (temp);
    const auto log = program.getSiblingFile ("ZentrelLog.txt");
    log.replaceWithText ("a previous run\r\n");
    const auto env = userEnvironment (temp);

    Program first (program, {}, env);
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return log.loadFileAsString().contains ("Constructor complete") || ! first.running(); }, 90000));
    ASSERT_TRUE (first.running());

    // A fresh log of this run, beginning with its two fixed lines.
    const auto text = log.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("=== Zentrel Started ===\r\nLog file location: " + log.getFullPathName() + "\r\n")) << text;
    EXPECT_FALSE (text.contains ("a previous run"));

    // A window of the test's own takes the keyboard focus away from the running program.
    zentrel::app::DisplayConnection::open();
    juce::DocumentWindow elsewhere ("Elsewhere", juce::Colours::darkgrey, 0);
    elsewhere.setUsingNativeTitleBar (true);
    elsewhere.setBounds (20, 20, 200, 100);
    elsewhere.setVisible (true);
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { elsewhere.toFront (true); return focusedWindowName() == "Elsewhere"; }, 10000))
        << focusedWindowName();
    // The timed work of the start (the messages 500 ms and the version check 3 s after the window)
    // has written its lines.
    ASSERT_TRUE (zentrel::test::waitUntil ([&]
    {
        const auto written = log.loadFileAsString();
        return written.contains ("MQTT: Startup messages") && written.contains ("Version check");
    }, 20000));
    const auto logBefore = log.loadFileAsString();

    Program second (program, { "--from-second" }, env);
    ASSERT_TRUE (second.waitForExit (60000));
    EXPECT_EQ (second.exitCode, 0);

    // The running window comes to the front with the keyboard focus, and writes nothing of its own
    // about it.
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return focusedWindowName() == "Zentrel"; }, 10000)) << focusedWindowName();
    EXPECT_TRUE (first.running());
    EXPECT_EQ (log.loadFileAsString().substring (logBefore.length()), "");
    // The second start never made a main component of its own.
    EXPECT_EQ (log.loadFileAsString().indexOf ("=== Zentrel Started ==="), log.loadFileAsString().lastIndexOf ("=== Zentrel Started ==="));

    // A log-off or shutdown (SIGTERM) ends the program through its normal shutdown, without a dialog.
    ::kill (first.pid, SIGTERM);
    ASSERT_TRUE (first.waitForExit (30000));
    EXPECT_EQ (first.exitCode, 0);
}

// One settings folder runs one program, also for starts with different runtime folders (a desktop
// session and a login without one): the second cannot reach the first to hand over, says so and
// ends with a failure, without a window of its own; the first runs on and alone writes the
// settings.
TEST (Program, OneSettingsFolderRunsOnceWhateverTheRuntimeFolder)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    zentrel::test::TempFolder temp;
    const auto program = privateProgram (temp);
    const auto log = program.getSiblingFile ("ZentrelLog.txt");
    auto envFor = [&] (const char* runtime)
    {
        temp.file (runtime).createDirectory();
        auto env = userEnvironment (temp);
        env["XDG_RUNTIME_DIR"] = temp.file (runtime).getFullPathName().toStdString();
        return env;
    };

    Program first (program, {}, envFor ("runtime 1"));
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return log.loadFileAsString().contains ("Constructor complete") || ! first.running(); }, 90000));
    ASSERT_TRUE (first.running());

    const auto errors = temp.file ("stderr.txt");
    Program second (program, {}, envFor ("runtime 2"), errors);
    ASSERT_TRUE (second.waitForExit (60000));
    EXPECT_FALSE (second.endedBySignal);
    EXPECT_EQ (second.exitCode, 1);
    EXPECT_TRUE (juce::StringArray::fromLines (errors.loadFileAsString())
                     .contains ("Zentrel: already running for " + temp.file ("config/Zentrel").getFullPathName() + ", and it could not be reached"))
        << errors.loadFileAsString();
    EXPECT_TRUE (first.running());
    const auto text = log.loadFileAsString();
    EXPECT_EQ (text.indexOf ("=== Zentrel Started ==="), text.lastIndexOf ("=== Zentrel Started ==="));

    first.terminate (30000);
    EXPECT_EQ (first.exitCode, 0);
    EXPECT_TRUE (temp.file ("config/Zentrel/settings.json").existsAsFile());
}

// Started by name, through PATH, from another working folder: the program's folder is the folder
// of its executable file itself (for a link in a PATH folder, the real file's, where the tool and
// the embedded things lie). The log lies there; the media tool entry names the places there where
// it looked while the tool is missing, and finds the tool once it lies beside the program.
TEST (Program, StartedByNameItKeepsItsFilesInTheFolderOfItsExecutable)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    ZENTREL_REQUIRE_SERVICE (juce::File ("/usr/bin/xdotool").existsAsFile(), "xdotool");

    for (const bool throughALink : { false, true })
    {
        SCOPED_TRACE (throughALink ? "a link to it in a PATH folder" : "its folder on PATH");
        zentrel::test::TempFolder temp;
        const auto program = privateProgram (temp);
        const auto folder = program.getParentDirectory();
        const auto work = temp.file ("work");
        work.createDirectory();

        auto pathFolder = folder;
        juce::String name = "Zentrel";
        if (throughALink)
        {
            pathFolder = temp.file ("links");
            pathFolder.createDirectory();
            name = "zentrel-live";
            ASSERT_EQ (::symlink (program.getFullPathName().toRawUTF8(), pathFolder.getChildFile (name).getFullPathName().toRawUTF8()), 0);
        }

        auto env = userEnvironment (temp);
        env["PATH"] = pathFolder.getFullPathName().toStdString() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin").toStdString();
        // The shell starts it by name, as a terminal or a desktop entry does.
        Program zentrel (juce::File ("/bin/sh"), { "-c", "cd \"$1\" && exec \"$2\"", "sh", work.getFullPathName(), name }, env);

        const auto log = folder.getChildFile ("ZentrelLog.txt");
        const auto strayLog = work.getChildFile ("ZentrelLog.txt");
        auto logText = [&] { return (log.existsAsFile() ? log : strayLog).loadFileAsString(); };
        ASSERT_TRUE (zentrel::test::waitUntil ([&] { return logText().contains ("Constructor complete") || ! zentrel.running(); }, 90000));
        ASSERT_TRUE (zentrel.running());
        EXPECT_TRUE (log.loadFileAsString().startsWith ("=== Zentrel Started ===\r\nLog file location: " + log.getFullPathName() + "\r\n"))
            << logText();
        EXPECT_FALSE (strayLog.exists());
        if (throughALink)
        {
            EXPECT_FALSE (pathFolder.getChildFile ("ZentrelLog.txt").exists());
        }

        // The operator opens the main menu and takes its first entry, the media tool, until the
        // log has the line looked for.
        auto useTheMediaToolEntry = [&] (const juce::String& lookedFor)
        {
            return zentrel::test::waitUntil ([&]
            {
                juce::ChildProcess xdotool;
                if (! xdotool.start ("xdotool key Escape search --sync --name ^Zentrel$ mousemove --window %1 20 15 click 1 sleep 0.5 key Down Return"))
                    return false;
                xdotool.waitForProcessToFinish (10000);
                return zentrel::test::waitUntil ([&] { return logText().contains (lookedFor); }, 3000);
            }, 30000);
        };

        const auto tool = folder.getChildFile ("Lumbrex");
        ASSERT_TRUE (useTheMediaToolEntry ("ERROR: Lumbrex not found in any expected location:")) << logText();
        auto lines = juce::StringArray::fromLines (logText());
        EXPECT_TRUE (lines.contains ("App directory: " + folder.getFullPathName())) << logText();
        EXPECT_TRUE (lines.contains ("  - " + tool.getFullPathName())) << logText();

        // A stand-in for the media tool, beside the program, that says it was started.
        const auto started = temp.file ("tool started.txt");
        ASSERT_TRUE (tool.replaceWithText ("#!/bin/sh\necho \"$0\" > '" + started.getFullPathName() + "'\n", false, false, "\n"));
        ASSERT_TRUE (tool.setExecutePermission (true));

        ASSERT_TRUE (useTheMediaToolEntry ("Launching Lumbrex from: ")) << logText();
        lines = juce::StringArray::fromLines (logText());
        EXPECT_TRUE (lines.contains ("Launching Lumbrex from: " + tool.getFullPathName())) << logText();
        EXPECT_TRUE (zentrel::test::waitUntil ([&] { return started.loadFileAsString().trim() == tool.getFullPathName(); }, 10000))
            << started.loadFileAsString();

        zentrel.terminate (30000);
    }
}

// What the operator sees once the program is up, painted by the program's own repaint pacer: its
// window, and nothing left of the splash that stood over it.
TEST (Program, TheWindowIsPaintedAndTheSplashLeavesNothingBehind)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    zentrel::test::TempFolder temp;
    const auto program = privateProgram (temp);
    const auto log = program.getSiblingFile ("ZentrelLog.txt");
    Program zentrel (program, {}, userEnvironment (temp));
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return log.loadFileAsString().contains ("Constructor complete") || ! zentrel.running(); }, 90000));
    ASSERT_TRUE (zentrel.running());

    // The splash is 512 x 600 of mostly this colour; the main window has a few pixels of it at
    // the edges of its shapes.
    constexpr juce::uint32 splashBackground = 0xff2b2b2b;
    size_t splashPixels = 0, colours = 0;
    const bool settled = zentrel::test::waitUntil ([&]
    {
        const auto screen = zentrel::test::wholeScreen();
        splashPixels = (size_t) std::count (screen.begin(), screen.end(), splashBackground);
        colours = std::set<juce::uint32> (screen.begin(), screen.end()).size();
        return splashPixels < 1000 && colours > 20;
    }, 15000);
    EXPECT_TRUE (settled) << splashPixels << " pixels of the splash's background, " << colours << " colours on screen";
}

// A quit while a media file does not answer (a playlist item on a share that stopped, here a named
// pipe nobody writes): the program ends at once through its normal shutdown, with its normal
// status, and nothing that waits for the file is left to be reported as leaked.
TEST (Program, AQuitWhileAMediaFileDoesNotAnswerEndsPromptlyAndCleanly)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    zentrel::test::TempFolder temp;
    const auto program = privateProgram (temp);
    const auto log = program.getSiblingFile ("ZentrelLog.txt");
    const auto errors = temp.file ("stderr.txt");
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 30.0));
    const auto pipe = temp.file ("hangs.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    struct Release
    {
        juce::File file;
        ~Release()
        {
            const int writer = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            file.deleteFile();
            if (writer >= 0)
                ::close (writer);
        }
    } release { pipe };

    zentrel::model::ShowDocument show;
    auto page = zentrel::model::PageData::make (1, 1, "Page 1", 0xff1e3a8a);
    auto& slot = page.slots[0];
    slot.setFilePath (tone.getFullPathName());   // a remote play asks for a slot that holds a file
    slot.slotMode = zentrel::model::SlotMode::Playlist;
    slot.useFadeIn = slot.useFadeOut = false;
    for (const auto& file : { tone, pipe })
    {
        zentrel::model::PlaylistItem item;
        item.title = file.getFileNameWithoutExtension();
        item.filePath = file.getFullPathName();
        slot.playlistItems.push_back (item);
    }
    show.pages.push_back (std::move (page));
    const auto showFile = temp.file ("show.json");
    ASSERT_TRUE (zentrel::model::ConfigurationWriter::saveConfiguration (showFile, show, {}, {}, {}).wasOk());

    const int oscPort = 20000 + (int) (::getpid() % 20000);
    zentrel::model::SettingsValues settings;
    settings.audioDevice = "system";
    settings.oscEnabled = true;
    settings.oscReceivePort = oscPort;
    settings.autoloadConfig = showFile.getFullPathName();
    settings.recentConfigs.add (showFile.getFullPathName());
    ASSERT_TRUE (zentrel::model::SettingsFile::saveSettings (temp.file ("config/Zentrel/settings.json"), settings).wasOk());

    Program zentrel (program, {}, userEnvironment (temp), errors);
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return log.loadFileAsString().contains ("Constructor complete") || ! zentrel.running(); }, 90000));
    ASSERT_TRUE (zentrel.running());

    ASSERT_TRUE (playFirstSlotUntil (oscPort, log, "Caching playlist item durations (2 items)..."));

    ::kill (zentrel.pid, SIGTERM);
    ASSERT_TRUE (zentrel.waitForExit (10000)) << "the quit waited for the file";
    EXPECT_EQ (zentrel.exitCode, 0);
    EXPECT_FALSE (errors.loadFileAsString().contains ("Leaked objects detected")) << errors.loadFileAsString();
}

// A quit while the slot editor waits for a file that never opens (a share that stopped answering)
// ends the program at once with its normal status, and leaves nothing behind that the program's
// end reports as leaked.
TEST (Program, AQuitWhileTheSlotEditorWaitsForAFileEndsPromptlyAndCleanly)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    ZENTREL_REQUIRE_SERVICE (juce::File ("/usr/bin/xdotool").existsAsFile(), "xdotool");
    zentrel::test::TempFolder temp;
    const auto program = privateProgram (temp);
    const auto log = program.getSiblingFile ("ZentrelLog.txt");
    const auto env = userEnvironment (temp);
    zentrel::test::HangingFile hung (temp.file ("hung.wav"));
    ASSERT_TRUE (hung.isMade());

    // A show of one page with one slot, whose file is the hung one, loaded at the start.
    zentrel::model::ShowDocument show;
    show.pages.push_back (zentrel::model::PageData::make (1, 1, "Act", 0xff336699));
    show.pages[0].slots[0].setFilePath (hung.path());
    const auto showFile = temp.file ("show.json");
    ASSERT_TRUE (zentrel::model::ConfigurationWriter::saveConfiguration (showFile, show, {}, {}, {}).wasOk());
    zentrel::model::SettingsValues values;
    values.autoloadConfig = showFile.getFullPathName();
    ASSERT_TRUE (temp.file ("config/Zentrel").createDirectory());
    ASSERT_TRUE (zentrel::model::SettingsFile::saveSettings (temp.file ("config/Zentrel/settings.json"), values).wasOk());

    const auto errors = temp.file ("errors.txt");
    Program zentrel (program, {}, env, errors);
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return log.loadFileAsString().contains ("Constructor complete") || ! zentrel.running(); }, 90000));
    ASSERT_TRUE (zentrel.running());
    ASSERT_TRUE (log.loadFileAsString().contains ("Autoload successful"));

    // The one slot fills the page, which lies in the middle of the window: the first item of its
    // menu (a window of its own) opens its editor, which starts reading the file.
    auto visibleWindows = [] { return juce::StringArray::fromLines (outputOf ("xdotool search --onlyvisible --name .*")); };
    auto geometryOf = [] (const juce::String& window)
    {
        juce::StringPairArray geometry;
        for (auto& line : juce::StringArray::fromLines (outputOf ("xdotool getwindowgeometry --shell " + window)))
            geometry.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
        return geometry;
    };
    // The window may still be mapping (or lie under the closing splash) when the start-up ends:
    // the right click is made again until its menu shows.
    juce::String menu;
    for (int attempt = 0; attempt < 3 && menu.isEmpty(); ++attempt)
    {
        juce::String mainWindow;
        ASSERT_TRUE (zentrel::test::waitUntil ([&]
        {
            mainWindow = outputOf ("xdotool search --onlyvisible --name ^Zentrel$").upToFirstOccurrenceOf ("\n", false, false).trim();
            return mainWindow.isNotEmpty();
        }, 10000)) << "no main window";
        zentrel::test::pumpMessages (500);
        const auto before = visibleWindows();
        const auto main = geometryOf (mainWindow);
        const int x = main["X"].getIntValue() + main["WIDTH"].getIntValue() / 2;
        const int y = main["Y"].getIntValue() + main["HEIGHT"].getIntValue() / 2;
        outputOf ("xdotool mousemove " + juce::String (x) + " " + juce::String (y));
        zentrel::test::pumpMessages (300);
        outputOf ("xdotool mousedown 3");
        zentrel::test::pumpMessages (100);
        outputOf ("xdotool mouseup 3");
        zentrel::test::waitUntil ([&]
        {
            for (auto& w : visibleWindows())
                if (! before.contains (w))
                    menu = w;
            return menu.isNotEmpty();
        }, 5000);
    }
    ASSERT_TRUE (menu.isNotEmpty()) << "no menu";
    // A menu takes no click in its first quarter second (a press that opened it may end on it):
    // the pointer rests on the item a moment, then clicks.
    const auto items = geometryOf (menu);
    outputOf ("xdotool mousemove " + juce::String (items["X"].getIntValue() + items["WIDTH"].getIntValue() / 2) + " "
              + juce::String (items["Y"].getIntValue() + 16));
    zentrel::test::pumpMessages (500);
    outputOf ("xdotool mousedown 1");
    zentrel::test::pumpMessages (100);
    outputOf ("xdotool mouseup 1");
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return waitsToOpenAPipe (zentrel.pid); }, 10000)) << "the slot's editor did not open";

    ::kill (zentrel.pid, SIGTERM);
    ASSERT_TRUE (zentrel.waitForExit (15000)) << "the quit waits for the file";
    EXPECT_EQ (zentrel.exitCode, 0);
    EXPECT_FALSE (errors.loadFileAsString().contains ("Leaked objects detected")) << errors.loadFileAsString();
}

namespace
{
    // The name each thread of the process shows (as top, gdb and crash reports see it), by thread.
    std::map<juce::String, juce::String> threadNamesOf (pid_t pid)
    {
        std::map<juce::String, juce::String> names;
        for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
        {
            const auto name = task.getChildFile ("comm").loadFileAsString().trimEnd();
            if (name.isNotEmpty())
                names[task.getFileName()] = name;
        }
        return names;
    }
}

// Every thread the program starts shows the name it gives itself: the system refuses a name over
// 15 bytes, and the thread then shows under its creator's ("Zentrel" for the message thread's),
// so no tool tells it apart. A broker's name (the user's) is cut to fit. The program runs with
// every part that has a thread of its own: JACK, OSC, MIDI to a network peer, an MQTT broker, the
// media keys, and a playlist whose next items do not answer.
TEST (Program, EveryThreadItStartsShowsItsOwnName)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    ZENTREL_REQUIRE_SERVICE (zentrel::test::mqttPort() > 0, "MQTT broker");
    zentrel::test::TempFolder temp;
    const auto program = privateProgram (temp);
    const auto log = program.getSiblingFile ("ZentrelLog.txt");

    // A playlist of a tone and items that never answer, so its next item is looked for a while.
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 30.0));
    zentrel::test::HangingFile firstHung (temp.file ("hung1.wav")), secondHung (temp.file ("hung2.wav"));
    ASSERT_TRUE (firstHung.isMade() && secondHung.isMade());
    zentrel::model::ShowDocument show;
    auto page = zentrel::model::PageData::make (1, 1, "Page 1", 0xff1e3a8a);
    auto& slot = page.slots[0];
    slot.setFilePath (tone.getFullPathName());
    slot.slotMode = zentrel::model::SlotMode::Playlist;
    slot.useFadeIn = slot.useFadeOut = false;
    for (const auto& path : { tone.getFullPathName(), firstHung.path(), secondHung.path(), tone.getFullPathName() })
    {
        zentrel::model::PlaylistItem item;
        item.title = juce::File (path).getFileNameWithoutExtension();
        item.filePath = path;
        slot.playlistItems.push_back (item);
    }
    show.pages.push_back (std::move (page));
    const auto showFile = temp.file ("show.json");
    ASSERT_TRUE (zentrel::model::ConfigurationWriter::saveConfiguration (showFile, show, {}, {}, {}).wasOk());

    // A network MIDI peer that takes the connection (the system accepts it on the listener's behalf).
    juce::StreamingSocket midiPeer;
    ASSERT_TRUE (midiPeer.createListener (0, "127.0.0.1"));
    int oscPort = 0;
    {
        juce::DatagramSocket probe;
        ASSERT_TRUE (probe.bindToPort (0, "127.0.0.1"));
        oscPort = probe.getBoundPort();
    }

    zentrel::model::SettingsValues settings;
    settings.audioDevice = "system";
    settings.oscEnabled = true;
    settings.oscReceivePort = oscPort;
    settings.enableMediaControls = true;
    settings.midiEnabled = true;
    zentrel::model::MIDIDevice peer;
    peer.name = "Desk";
    peer.connectionType = 1;
    peer.networkHost = "127.0.0.1";
    peer.networkPort = midiPeer.getBoundPort();
    peer.messages.add ({});   // a Note On at the start
    settings.midiDevices.push_back (peer);
    settings.mqttEnabled = true;
    zentrel::model::MQTTBroker broker;
    broker.name = "Lighting desk broker";
    broker.hostname = "127.0.0.1";
    broker.port = zentrel::test::mqttPort();
    settings.mqttBrokers.push_back (broker);
    settings.autoloadConfig = showFile.getFullPathName();
    ASSERT_TRUE (zentrel::model::SettingsFile::saveSettings (temp.file ("config/Zentrel/settings.json"), settings).wasOk());

    Program zentrel (program, {}, userEnvironment (temp));
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return log.loadFileAsString().contains ("Constructor complete") || ! zentrel.running(); }, 90000));
    ASSERT_TRUE (zentrel.running());
    ASSERT_TRUE (playFirstSlotUntil (oscPort, log, "Caching playlist item durations (4 items)..."));

    // Some threads live only while they work: the names are gathered as they come. A thread shows
    // its creator's name until it names itself: one counts as unnamed once it has kept the
    // program's name for a while.
    const std::set<juce::String> expected { "Single instance", "Zentrel signals", "JACK calls", "zentrel-keys", "OSC receive",
                                            "Network MIDI", "MQTT Lighting d", "Playlist loader", "Item durations", "File opens",
                                            "Read-ahead" };
    std::set<juce::String> seen;
    std::map<juce::String, juce::uint32> showingTheProgramsName;   // thread, since when
    std::set<juce::String> unnamed;
    const auto mainThread = juce::String (zentrel.pid);
    const auto sampling = juce::Time::getMillisecondCounter();
    zentrel::test::waitUntil ([&]
    {
        const auto now = juce::Time::getMillisecondCounter();
        for (const auto& [thread, name] : threadNamesOf (zentrel.pid))
        {
            seen.insert (name);
            if (thread == mainThread || name != "Zentrel")
                continue;
            const auto since = showingTheProgramsName.emplace (thread, now).first->second;
            if (now - since >= 300)
                unnamed.insert (thread);
        }
        return std::includes (seen.begin(), seen.end(), expected.begin(), expected.end()) && now - sampling >= 2000;
    }, 20000);

    juce::StringArray shown;
    for (const auto& name : seen)
        shown.add (name);
    for (const auto& name : expected)
        EXPECT_EQ (seen.count (name), 1u) << "no thread showed \"" << name << "\"; seen: " << shown.joinIntoString (", ");
    EXPECT_TRUE (unnamed.empty()) << unnamed.size() << " thread(s) show the program's name instead of their own";

    zentrel.terminate (30000);
}
