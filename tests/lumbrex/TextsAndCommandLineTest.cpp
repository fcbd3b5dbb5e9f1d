/*
 * Checks the tool's two-language texts, its argument parsing, its debug log with the private
 * folders around it, and the real program started as a child process. The window tests hand the
 * result of parseArguments to applyCommandLine and read the outcome from labels, toolLanguageFlag
 * and the log. The tests that start the program can't look inside it, so they judge it by its log,
 * its standard error, its exit or its display connections. toolLanguageFlag belongs to the whole
 * process: LumbrexTest::SetUp puts it back to 0, while a test without that fixture has to do so
 * itself.
 */
#include "LumbrexTestSupport.h"
#include "Programs.h"

#include "lumbrex/CommandLine.h"
#include "lumbrex/ConfigMedia.h"
#include "lumbrex/DebugLog.h"

#include <vector>

using namespace lumbrex;
using namespace lumbrex::test;

TEST (LumbrexTexts, EveryTextHasAnEnglishAndASwedishForm)
{
    // Takes Text::count as the number of texts, so it has to stay last in the enum, with the
    // values before it running from 0 without gaps.
    for (int i = 0; i < (int) Text::count; ++i)
    {
        const auto& pair = textPair ((Text) i);
        const auto english = juce::String (pair.english);
        // The Swedish form holds letters outside ASCII as UTF-8 bytes, which have to be decoded
        // explicitly to become the right characters.
        const auto swedish = juce::String::fromUTF8 (pair.swedish);
        EXPECT_TRUE (english.isNotEmpty()) << "text " << i;
        EXPECT_TRUE (swedish.isNotEmpty()) << "text " << i;
        // A text that reads the same in both languages fails here, even when that is the right
        // translation.
        EXPECT_NE (english, swedish) << "text " << i;
        // Looks at the raw bytes, since a decoded string no longer shows whether its source was
        // well formed. The check ends at the terminating zero or after 1000 bytes.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (pair.swedish, 1000)) << "text " << i;
    }

    // 1 selects Swedish and 0 English. The flag is read when a text is asked for, so the same
    // calls give the other language after it changes.
    toolLanguageFlag = 1;
    EXPECT_EQ (text (Text::selectConfigFile), juce::String::fromUTF8 ("V\xc3\xa4lj konfigfil"));
    EXPECT_EQ (mediaFoundText (3), "Hittade 3 mediafiler!");
    EXPECT_EQ (exportPausedText (2), "Export pausad. 2 filer exporterade.");
    EXPECT_TRUE (destinationNotEmptyText (4).startsWith ("VARNING: Destinationsmappen"));
    EXPECT_TRUE (mediaFoundZipText (5).contains (juce::String::fromUTF8 ("tillf\xc3\xa4llig")));
    // Besides preparing the English checks, this leaves the process in English for the tests that
    // follow; no fixture does it here.
    toolLanguageFlag = 0;
    EXPECT_EQ (text (Text::selectConfigFile), "Select Config File");
    EXPECT_EQ (mediaFoundText (3), "Found 3 media files!");
    EXPECT_EQ (exportPausedText (2), "Export paused. 2 files exported.");
    EXPECT_EQ (mediaFoundZipText (1), "Found 1 media files. Exporting to temp folder for ZIP...");
}

TEST (LumbrexCommandLine, ReadsEachArgumentWhole)
{
    // config is the argument as parsing leaves it, with its surrounding quotes still on; unquoting
    // is a later step. For language, 0 is English and 1 Swedish.
    struct Case { juce::StringArray arguments; const char* config; int language; }; // language -1: no option
    // The option name must match in case, its value need not: SV gives 1, --LANGUAGE=sv is no
    // option. The last option wins, and an unknown value such as de gives 0. When there are only
    // options, the first one becomes the path and a later one still counts: --language=sv followed
    // by --language=en gives that first text as path and language 0. A single argument is split
    // only around a quoted path with options beside it; "/shows/a b.json" live stays whole.
    const Case cases[] = {
        { { "/shows/my \"best show.json" }, "/shows/my \"best show.json", -1 },
        { { "/shows/my \"best show.json", "--language=sv" }, "/shows/my \"best show.json", 1 },
        { { "\"/x y/show.json\"", "--language=sv", "--language=en" }, "\"/x y/show.json\"", 0 },
        { { "/a b/it's \"a\" $HOME.json", "--language=Swedish" }, "/a b/it's \"a\" $HOME.json", 1 },
        { { "show.json", "--language=sv x" }, "show.json", 0 },
        { { "show.json", "--language=SV" }, "show.json", 1 },
        { { "show.json", "--language=de" }, "show.json", 0 },
        { { "show.json", "--LANGUAGE=sv" }, "show.json", -1 },
        { { "show.json", "\"--language=sv\"" }, "show.json", -1 },
        { { "/my show.json" }, "/my show.json", -1 },
        { { "--language=sv" }, "--language=sv", -1 },
        { { "--language=sv", "--language=en" }, "--language=sv", 0 },
        { {}, "", -1 },
        // Options before the path.
        { { "--language=sv", "/x y/show.json" }, "/x y/show.json", 1 },
        { { "--language=", "--language=sv", "show.json", "--language=de" }, "show.json", 0 },
        // The Windows form: the whole command line in one argument, the path in quotes.
        { { "\"/x y/show.json\" --language=sv" }, "\"/x y/show.json\"", 1 },
        { { "--language=sv \"/x y/show.json\"" }, "\"/x y/show.json\"", 1 },
        { { "--language=de  \"/x y/show.json\"\t--language=Swedish " }, "\"/x y/show.json\"", 1 },
        { { "\"/x y/a -- b.json\" --language=sv" }, "\"/x y/a -- b.json\"", 1 },
        { { "\"/x y/show.json\" --verbose" }, "\"/x y/show.json\"", -1 },
        { { "\"/x y/show.json\" --LANGUAGE=sv" }, "\"/x y/show.json\"", -1 },
        { { "\"/x y/show.json\" \"--language=sv\"" }, "\"/x y/show.json\"", -1 },
        { { "\"/x y/show.json\" " }, "\"/x y/show.json\"", -1 },
        { { "\"/x y/show.json\" --language=sv", "--language=de" }, "\"/x y/show.json\"", 0 },
        { { "--language=de", "\"/x y/show.json\" --language=sv" }, "\"/x y/show.json\"", 1 },
        // File names that only look like it stay whole.
        { { "show.json --language=sv" }, "show.json --language=sv", -1 },
        { { "/shows/a -- b.json", "--language=sv" }, "/shows/a -- b.json", 1 },
        { { "/shows/\"x\" --language=sv.json" }, "/shows/\"x\" --language=sv.json", -1 },
        { { "\"/shows/a b.json\" live" }, "\"/shows/a b.json\" live", -1 },
        { { "\"/shows/my \"best\" show.json\" --language=sv" }, "\"/shows/my \"best\" show.json\" --language=sv", -1 },
        { { "--language=sv x" }, "--language=sv x", -1 },
    };
    for (const auto& c : cases)
    {
        const auto request = parseArguments (c.arguments);
        // The bar between the arguments shows in a failure message where one ends and the next
        // begins, which blanks inside paths would hide.
        EXPECT_EQ (request.configArgument, juce::String (c.config)) << c.arguments.joinIntoString ("|");
        EXPECT_EQ (request.languageFlag.value_or (-1), c.language) << c.arguments.joinIntoString ("|");
    }
    // A quote inside the path is part of the name; only a pair around the whole text is taken off.
    EXPECT_EQ (configFileFromArgument ("/shows/my \"best show.json"), juce::File ("/shows/my \"best show.json"));

    // An option without a value follows the system's language.
    ::setenv ("LANG", "sv_SE.UTF-8", 1);
    ::unsetenv ("LC_ALL");
    ::unsetenv ("LC_MESSAGES");
    // With LC_ALL and LC_MESSAGES removed, LANG alone decides, as those two would take precedence
    // over it. sv_SE.UTF-8 gives 1.
    EXPECT_EQ (parseArguments ({ "show.json", "--language=" }).languageFlag.value_or (-1), 1);
    EXPECT_EQ (parseArguments ({ "\"/x y/show.json\" --language=" }).languageFlag.value_or (-1), 1);
    ::setenv ("LANG", "de_DE.UTF-8", 1);
    // A system language that is neither Swedish nor English falls back to English, so de_DE.UTF-8
    // gives 0, not an absent flag.
    EXPECT_EQ (parseArguments ({ "show.json", "--language=" }).languageFlag.value_or (-1), 0);
    EXPECT_EQ (parseArguments ({ "\"/x y/show.json\" --language=" }).languageFlag.value_or (-1), 0);

    EXPECT_EQ (unquoteArgument ("\"a b\""), "a b");
    // A lone quote is opening and closing mark at once, so the length matters when the ends are
    // cut off; the result is empty.
    EXPECT_EQ (unquoteArgument ("\""), "");
    EXPECT_EQ (unquoteArgument ("\"\""), "");
    // An empty name gives the empty File and isn't resolved to the current folder.
    EXPECT_EQ (configFileFromArgument ("\"\""), juce::File());
}

// Adds nothing to the fixture; it gives these tests their own suite name, with fresh folders and
// English at the start of each.
class LumbrexCommandLineWindow : public LumbrexTest {};

TEST_F (LumbrexCommandLineWindow, SelectsTheQuotedConfigurationAndTheLanguage)
{
    const auto config = temp.file ("my shows/Gala night.json");
    // One page with an empty slot is enough for a valid show; media files aren't needed to load
    // it.
    ASSERT_TRUE (writeJson (config, show ({ page ("One", { emptySlot() }) })));

    {
        MainComponent component (std::make_unique<ScriptedChoosers>());
        // One call both sets the language and loads the show. The label, button and status checked
        // below are Swedish, so the language has to reach them whichever is handled first.
        component.applyCommandLine (parseArguments ({ config.getFullPathName().quoted(), "--language=sv" }));
        EXPECT_EQ (toolLanguageFlag, 1);
        EXPECT_EQ (component.getConfigFilePath(), config.getFullPathName());
        EXPECT_EQ (component.configLabel.getText(), "Vald: Gala night.json");
        EXPECT_EQ (component.selectConfigButton.getButtonText(), "Byt konfigfil");
        EXPECT_EQ (component.getStatusText(), "Konfigfil laddad: Gala night.json");
        // A loaded show isn't enough to export: no destination has been chosen in this window.
        EXPECT_FALSE (component.startExportButton.isEnabled());
    }

    // The flag outlives the window that set it; without this reset the next window would still
    // answer in Swedish.
    toolLanguageFlag = 0;
    {
        // Without quotes the path is one argument all the same.
        MainComponent component (std::make_unique<ScriptedChoosers>());
        component.applyCommandLine (parseArguments ({ config.getFullPathName() }));
        EXPECT_EQ (component.getConfigFilePath(), config.getFullPathName());
        EXPECT_EQ (component.getStatusText(), "Config file loaded: Gala night.json");
    }
    {
        // The option alone is taken as the path and leaves the language alone.
        MainComponent component (std::make_unique<ScriptedChoosers>());
        component.applyCommandLine (parseArguments ({ "--language=sv" }));
        EXPECT_EQ (toolLanguageFlag, 0);
        EXPECT_EQ (component.getStatusText(), "Config file not found!");
    }
    {
        // A file that is not a show, and a command-like text, are only ever file names.
        const auto notAShow = temp.file ("notes.json");
        // Valid JSON, but without a page: this reaches validation and is refused there, unlike a
        // missing file, which gets a different status.
        notAShow.replaceWithText ("{\"pages\": []}");
        MainComponent component (std::make_unique<ScriptedChoosers>());
        component.applyCommandLine (parseArguments ({ notAShow.getFullPathName() }));
        EXPECT_EQ (component.getStatusText(), "Invalid config file!");
        // The outer quotes come off and the rest is looked up as a file name. Had a shell run it,
        // pwned would appear in the current folder, which the last check looks at.
        component.applyCommandLine (parseArguments ({ "\"$(touch pwned); `touch pwned`\"" }));
        EXPECT_EQ (component.getStatusText(), "Config file not found!");
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    }

    // The windows above share one log, so these checks show that each message was written at some
    // point, not by which window.
    const auto log = debugLog();
    EXPECT_TRUE (log.contains ("Loading config file from command line: "));
    EXPECT_TRUE (log.contains ("Config file validated and loaded successfully!"));
    EXPECT_TRUE (log.contains ("Config file validation failed!"));
}

// The Windows form as it reaches the program on Linux: one argument holding the quoted path and
// the option. A file whose own name reads like that form is still that file.
TEST_F (LumbrexCommandLineWindow, TheWholeWindowsCommandLineInOneArgumentSelectsTheShowAndTheLanguage)
{
    // The two dashes between blanks resemble the start of an option, so a split at the first such
    // place would cut the name in half.
    const auto config = temp.file ("my shows/Gala -- night.json");
    ASSERT_TRUE (writeJson (config, show ({ page ("One", { emptySlot() }) })));

    const juce::String forms[] = { config.getFullPathName().quoted() + " --language=sv",
                                   "--language=sv " + config.getFullPathName().quoted() };
    for (const auto& form : forms)
    {
        // Each form has to set Swedish by itself; otherwise the 1 left by the first would hide a
        // failure of the second.
        toolLanguageFlag = 0;
        MainComponent component (std::make_unique<ScriptedChoosers>());
        component.applyCommandLine (parseArguments ({ form }));
        EXPECT_EQ (toolLanguageFlag, 1) << form;
        EXPECT_EQ (component.getConfigFilePath(), config.getFullPathName()) << form;
        EXPECT_EQ (component.getStatusText(), "Konfigfil laddad: Gala -- night.json") << form;
    }

    toolLanguageFlag = 0;
    // The file name itself has the shape of a quoted path followed by an option. Such a text is
    // split when no file has that name, as the table of cases above shows, so here the file has to
    // exist.
    const auto oddName = temp.file ("\"Gala night.json\" --language=sv");
    ASSERT_TRUE (writeJson (oddName, show ({ page ("One", { emptySlot() }) })));
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // The argument is a bare file name, so it is found only while the current folder is the one
    // holding the file.
    ASSERT_TRUE (temp.folder.setAsCurrentWorkingDirectory());
    const auto request = parseArguments ({ oddName.getFileName() });
    // Restored before the checks, because the current folder is shared by the whole process and is
    // needed only during the parsing.
    previous.setAsCurrentWorkingDirectory();
    EXPECT_EQ (request.configArgument, oddName.getFileName());
    EXPECT_FALSE (request.languageFlag.has_value());
}

// Gives the log and folder tests their own suite name on the same fixture.
class LumbrexDebugLog : public LumbrexTest {};

TEST_F (LumbrexDebugLog, AppendsStampedCrLfLinesInAPrivateFolder)
{
    // juce::Time counts months from 0, so 11 is December and 0 January. The hour has no leading
    // zero, minutes and seconds do: 9, 5, 7 becomes 9:05:07.
    EXPECT_EQ (formatLogTime (juce::Time (2026, 11, 5, 9, 5, 7)), "5 Dec 2026 9:05:07");
    EXPECT_EQ (formatLogTime (juce::Time (2027, 0, 25, 23, 59, 0)), "25 Jan 2027 23:59:00");

    writeDebugLog ("first");
    writeDebugLog ("two\nlines");
    const auto log = debugLog();
    const auto lines = juce::StringArray::fromTokens (log, "\n", "");
    // Splitting at the line feed leaves the carriage return on each piece. The two calls give
    // "first", "two" and "lines", plus the empty rest, which makes 4. Only the first line of a
    // message is stamped. The test stops here on another count, as the indexes below rely on it.
    ASSERT_EQ (lines.size(), 4); // the last one is empty after the final line end
    EXPECT_TRUE (lines[0].startsWith ("[") && lines[0].endsWith ("] first\r"));
    EXPECT_TRUE (lines[1].endsWith ("] two\r"));
    EXPECT_EQ (lines[2], "lines\r");
    // With the CR LF pairs removed, a remaining line feed would be one written without its
    // carriage return.
    EXPECT_FALSE (log.replace ("\r\n", "").containsChar ('\n'));

    struct stat info {};
    ASSERT_EQ (::stat (cacheFolder().getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits from st_mode; what is left must give access to the owner
    // alone.
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    // The log may vanish between two writes; the next one has to create it again, not write on to
    // a deleted file.
    cacheFolder().getChildFile ("Lumbrex_Debug.log").deleteFile();
    writeDebugLog ("again");
    EXPECT_TRUE (debugLog().contains ("] again\r\n"));

    // A folder that is not ours (here: a link to elsewhere) is refused, and the line is lost.
    cacheFolder().deleteRecursively();
    const auto elsewhere = temp.file ("elsewhere");
    elsewhere.createDirectory();
    // The link can be made only once the real folder is gone, since symlink fails on an existing
    // name.
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), cacheFolder().getFullPathName().toRawUTF8()), 0);
    writeDebugLog ("lost");
    EXPECT_FALSE (elsewhere.getChildFile ("Lumbrex_Debug.log").exists());
    // Both functions report the refusal as an empty File and don't fall back to another place, so
    // callers have to check for it.
    EXPECT_EQ (userTemporaryFolder(), juce::File());
    EXPECT_EQ (createExportWorkFolder(), juce::File());
}

TEST_F (LumbrexDebugLog, WorkFoldersAreFreshAndPrivate)
{
    const auto a = createExportWorkFolder();
    const auto b = createExportWorkFolder();
    ASSERT_TRUE (a.isDirectory());
    ASSERT_TRUE (b.isDirectory());
    // Two exports in the same process must not share a folder, so the name can't depend on the
    // process alone.
    EXPECT_NE (a, b);
    EXPECT_TRUE (a.getFileName().startsWith ("Lumbrex_Export_"));
    EXPECT_EQ (a.getParentDirectory(), cacheFolder());
    struct stat info {};
    ASSERT_EQ (::stat (a.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

TEST_F (LumbrexCommandLineWindow, TheProgramPreselectsTheShowItIsStartedWithWhateverItsNameHolds)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    // Covers an unpaired quote, an apostrophe with paired quotes and a variable name, blanks in a
    // row and before the dot, and a plain name.
    const juce::String names[] = { "my \"best show.json", "it's a \"show\" $HOME.json", "two  blanks .json", "plain.json" };
    for (const auto& name : names)
    {
        const auto config = temp.file ("shows/" + name);
        ASSERT_TRUE (writeJson (config, show ({ page ("One", { emptySlot() }) })));
        // As Zentrel starts it, and with the path in quotes and a language option.
        std::vector<juce::StringArray> forms { { LUMBREX_PROGRAM_PATH, config.getFullPathName() },
                                               { LUMBREX_PROGRAM_PATH, config.getFullPathName().quoted(), "--language=sv" } };
        // And as one text, the Windows form, for the names that Windows allows (no quote in them).
        if (! name.containsChar ('"'))
            forms.push_back ({ LUMBREX_PROGRAM_PATH, config.getFullPathName().quoted() + " --language=sv" });
        for (const auto& arguments : forms)
        {
            const auto what = arguments.joinIntoString (" | ");
            // The runs share one log file; an old success message would end the wait before this
            // program had said anything.
            cacheFolder().getChildFile ("Lumbrex_Debug.log").deleteFile();
            juce::ChildProcess lumbrex;
            // The list form passes each argument on unchanged, with no shell to split or expand
            // it. The child inherits HOME and the XDG folders from SetUp, so its log lands where
            // debugMessages reads.
            ASSERT_TRUE (lumbrex.start (arguments, 0)) << what;
            auto finished = [this]
            {
                // Failures count as an answer too, so a refused show ends the wait at once and the
                // checks below print the log.
                for (const auto& message : debugMessages())
                    if (message == "Config file validated and loaded successfully!" || message == "Config file validation failed!"
                        || message.startsWith ("Config file does not exist"))
                        return true;
                return false;
            };
            const bool answered = zentrel::test::waitUntil (finished, 20000);
            // The program stays open with its window after loading. It is ended before the
            // assertion, which would leave the test and keep it running.
            lumbrex.kill();
            lumbrex.waitForProcessToFinish (5000);
            ASSERT_TRUE (answered) << what << ": the program said nothing about its show";
            const auto log = debugMessages();
            // Compares with the bare path, so the quotes of the other forms must be gone and the
            // characters inside the name untouched.
            EXPECT_TRUE (log.contains ("Cleaned path: " + config.getFullPathName())) << what << "\n" << log.joinIntoString ("\n");
            EXPECT_TRUE (log.contains ("Config file validated and loaded successfully!")) << what << "\n" << log.joinIntoString ("\n");
        }
    }
}

// Started where no display answers (over ssh, a stale DISPLAY), the tool says which display it
// could not open and ends with a failure status, not a crash.
TEST_F (LumbrexCommandLineWindow, WithoutADisplayTheProgramSaysSoAndEndsWithAFailure)
{
    ZENTREL_REQUIRE_SERVICE (juce::File ("/usr/bin/xdpyinfo").existsAsFile(), "xdpyinfo");
    const auto deadDisplay = zentrel::test::displayNoServerHas();
    ASSERT_TRUE (deadDisplay.isNotEmpty());

    // Pairs the value of DISPLAY with the line expected on standard error. The name is repeated as
    // given, including the screen suffix .0, and an empty value is reported like an unset one.
    const std::pair<juce::String, juce::String> cases[] {
        { deadDisplay, "Lumbrex: cannot open display " + deadDisplay },
        { deadDisplay + ".0", "Lumbrex: cannot open display " + deadDisplay + ".0" },
        // No display is named: none is opened, also where :0 has a server.
        { "", "Lumbrex: cannot open display: DISPLAY is not set" },
    };

    for (const auto& [display, said] : cases)
    {
        SCOPED_TRACE ("DISPLAY=" + display);
        const auto errors = temp.file ("stderr.txt");
        zentrel::test::StartedProgram lumbrex (juce::File (LUMBREX_PROGRAM_PATH), {}, { { "DISPLAY", display.toStdString() } }, errors);
        ASSERT_TRUE (lumbrex.waitForExit (60000));
        const auto errorText = errors.loadFileAsString();
        // Tells a crash from an orderly end: a process stopped by a signal has no exit status of
        // its own.
        EXPECT_FALSE (lumbrex.endedBySignal) << errorText;
        EXPECT_EQ (lumbrex.exitCode, 1) << errorText;
        // The line has to match as a whole, since the message for the plain name is also the
        // beginning of the one with .0. Other lines on standard error are allowed.
        EXPECT_TRUE (juce::StringArray::fromLines (errorText).contains (said)) << errorText;
    }
}

// The start asks whether the display answers and makes the window-manager atoms on one connection
// of its own; the framework's connection for the window is the only other one.
TEST_F (LumbrexCommandLineWindow, OpensOneConnectionOfItsOwnToTheDisplay)
{
    ZENTREL_REQUIRE_SERVICE (juce::File ("/usr/bin/Xvfb").existsAsFile(), "Xvfb");
    // A display server of its own keeps the programs of other tests out of the connection log.
    zentrel::test::AuditedDisplay display (temp.folder);
    ASSERT_TRUE (display.started());
    const auto config = temp.file ("shows/plain.json");
    ASSERT_TRUE (writeJson (config, show ({ page ("One", { emptySlot() }) })));

    zentrel::test::StartedProgram lumbrex (juce::File (LUMBREX_PROGRAM_PATH), { config.getFullPathName() },
                                           { { "DISPLAY", display.name.toStdString() } });
    // Kept for the count at the end, which looks up the connections by process after the program
    // has ended.
    const auto pid = lumbrex.pid;
    // The window is up once the tool has read the show it was started with.
    ASSERT_TRUE (zentrel::test::waitUntil ([&]
    {
        // An early exit also ends the wait, so it doesn't use up the full minute; the check after
        // it tells the two outcomes apart.
        return debugMessages().contains ("Config file validated and loaded successfully!") || ! lumbrex.running();
    }, 60000));
    EXPECT_TRUE (lumbrex.running());
    lumbrex.terminate (10000);
    // Counted after the program has ended, so connections opened after the show was read are
    // included.
    EXPECT_EQ (display.connectionsOpenedBy (pid), 2) << display.log.loadFileAsString();
}
