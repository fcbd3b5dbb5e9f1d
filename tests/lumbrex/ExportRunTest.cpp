#include "LumbrexTestSupport.h"

#include "lumbrex/DebugLog.h"
#include "lumbrex/NewFiles.h"
#include "lumbrex/ZipArchive.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>

using namespace lumbrex;
using namespace lumbrex::test;

namespace
{
    // A show with same-named files in two folders, a file beside the show, a missing file and a
    // playlist.
    struct ShowFixture
    {
        explicit ShowFixture (const juce::File& root)
        {
            songA = root.getChildFile ("media/A/song.wav");
            songB = root.getChildFile ("media/B/song.wav");
            intro = root.getChildFile ("show/Audio/intro.wav");
            jingle = root.getChildFile ("media/jingle.wav");
            missing = root.getChildFile ("media/missing.wav");
            config = root.getChildFile ("show/Show.json");

            EXPECT_TRUE (zentrel::test::makeToneFile (songA, 0.2, 440.0));
            EXPECT_TRUE (zentrel::test::makeToneFile (songB, 0.3, 660.0));
            EXPECT_TRUE (zentrel::test::makeToneFile (intro, 0.2, 550.0));
            EXPECT_TRUE (zentrel::test::makeToneFile (jingle, 0.1, 880.0));

            EXPECT_TRUE (writeJson (config, show ({
                page ("Main", { fileSlot (songA.getFullPathName()),
                                fileSlot (songB.getFullPathName()),
                                fileSlot (intro.getFullPathName(), "Audio\\intro.wav"),
                                fileSlot (missing.getFullPathName()) }),
                page ("Lists", { playlistSlot ({ songA.getFullPathName(), jingle.getFullPathName() }), emptySlot() }) })));
        }

        // Source file of each path as the show spells it.
        juce::File sourceOf (const juce::String& spelled) const { return juce::File (spelled); }

        juce::File songA, songB, intro, jingle, missing, config;
    };

    // A show of `count` slots, each with a small file of its own beside the show ("m/f<i>.wav",
    // which holds "data <i>").
    bool writeNumberedShow (const juce::File& config, int count)
    {
        juce::Array<juce::var> slots;
        for (int i = 0; i < count; ++i)
        {
            const auto f = config.getSiblingFile ("m/f" + juce::String (i) + ".wav");
            f.getParentDirectory().createDirectory();
            f.replaceWithText ("data " + juce::String (i));
            slots.add (fileSlot (f.getFullPathName()));
        }
        return writeJson (config, object ({ { "pages", array ({ object ({ { "slots", juce::var (slots) } }) }) } }));
    }

    // Every slot and item of a rewritten show that came from an exported file must find a copy
    // with the same content beside the configuration, by its full or its relative path.
    void expectEveryExportedEntryFindsItsCopy (const juce::File& rewritten, const ShowFixture& fixture, int expectedFound)
    {
        const auto root = juce::JSON::parse (rewritten.loadFileAsString());
        ASSERT_TRUE (root.isObject());
        int found = 0;
        juce::StringArray names;
        auto check = [&] (const juce::var& entry, const juce::var& original)
        {
            const auto originalPath = original["filePath"].toString();
            if (originalPath == fixture.missing.getFullPathName())
            {
                EXPECT_EQ (entry["filePath"].toString(), originalPath);
                return;
            }
            const auto relative = entry["relativeFilePath"].toString();
            const auto copy = rewritten.getParentDirectory().getChildFile (relative);
            ASSERT_TRUE (copy.existsAsFile()) << relative;
            EXPECT_EQ (copy.getFileName(), relative);
            EXPECT_TRUE (copy.hasIdenticalContentTo (fixture.sourceOf (originalPath))) << relative;
            names.addIfNotAlreadyThere (relative);
            ++found;
        };

        const auto original = juce::JSON::parse (fixture.config.loadFileAsString());
        for (int p = 0; p < root["pages"].size(); ++p)
        {
            const auto slots = root["pages"][p]["slots"];
            const auto originalSlots = original["pages"][p]["slots"];
            for (int s = 0; s < slots.size(); ++s)
            {
                if ((int) slots[s]["slotMode"] == 1)
                    for (int i = 0; i < slots[s]["playlistItems"].size(); ++i)
                        check (slots[s]["playlistItems"][i], originalSlots[s]["playlistItems"][i]);
                else if ((bool) slots[s]["hasFile"])
                    check (slots[s], originalSlots[s]);
            }
        }
        EXPECT_EQ (found, expectedFound);
        // The two song.wav files stay apart.
        EXPECT_EQ (names.size(), 4);
    }
}

class LumbrexExport : public LumbrexTest
{
protected:
    std::unique_ptr<MainComponent> makeComponent (const juce::File& config, const juce::File& destination, bool zip)
    {
        auto component = readyToExport (config, destination, zip);
        EXPECT_TRUE (component->startExportButton.isEnabled());
        return component;
    }
};

TEST_F (LumbrexExport, FolderExportKeepsSameNamedFilesApartAndRewritesTheShow)
{
    ShowFixture fixture (temp.folder);
    const auto destination = temp.file ("export");
    destination.createDirectory();
    destination.getChildFile ("song.wav").replaceWithText ("an older file");

    auto component = makeComponent (fixture.config, destination, false);
    component->startExport();
    ASSERT_TRUE (component->exporting());
    EXPECT_EQ (component->getMediaPaths().size(), 5);
    EXPECT_EQ (component->getTotalSteps(), 8);
    EXPECT_FALSE (component->startExportButton.isEnabled());
    EXPECT_FALSE (component->zipToggle.isEnabled());
    EXPECT_FALSE (component->selectConfigButton.isEnabled());
    EXPECT_TRUE (component->pauseExportButton.isEnabled());

    component->timerCallback();
    EXPECT_EQ (component->getCurrentStep(), 1);
    EXPECT_TRUE (debugLog().contains ("PROGRESS: Step 1/8 = 12% - Starting file 0"));
    EXPECT_TRUE (component->getStatusText().startsWith ("File exists! Copying as: song_")
                 || component->getStatusText().startsWith ("Exported: song_"));

    EXPECT_EQ (runToEnd (*component) + 1, 7);
    EXPECT_DOUBLE_EQ (component->getProgress(), 1.0);
    EXPECT_EQ (component->getExportedCount(), 4);
    EXPECT_EQ (component->getFailedCount(), 1);
    EXPECT_EQ (component->getStatusText(), "Export finished with errors! 4 files exported, 1 failed.");
    EXPECT_TRUE (component->startExportButton.isEnabled());
    EXPECT_FALSE (component->pauseExportButton.isEnabled());

    const auto log = debugLog();
    EXPECT_TRUE (log.contains ("PROGRESS: Step 7/8 = 100% (FINISHED)"));
    EXPECT_TRUE (log.contains ("  File exists! Using suffix: "));
    EXPECT_TRUE (log.contains ("  Source file does not exist!"));
    EXPECT_TRUE (log.contains ("Export complete: 4 copied, 1 failed"));

    EXPECT_EQ (destination.getChildFile ("song.wav").loadFileAsString(), "an older file");
    EXPECT_TRUE (destination.getChildFile ("intro.wav").hasIdenticalContentTo (fixture.intro));
    EXPECT_TRUE (destination.getChildFile ("jingle.wav").hasIdenticalContentTo (fixture.jingle));
    EXPECT_EQ (destination.getNumberOfChildFiles (juce::File::findFiles), 6);

    const auto rewritten = destination.getChildFile ("Show.json");
    ASSERT_TRUE (rewritten.existsAsFile());
    expectEveryExportedEntryFindsItsCopy (rewritten, fixture, 5);
    const auto written = component->getWrittenCopies();
    ASSERT_EQ (written.size(), 4u);
    EXPECT_EQ (written[0].first, fixture.songA.getFullPathName());
    EXPECT_EQ (juce::JSON::parse (rewritten.loadFileAsString())["pages"][0]["slots"][0]["filePath"].toString(),
               written[0].second.getFullPathName());

    // The copies named in the log: the wanted name first, then the one taken; the mapping in the
    // order of the media list.
    const auto lines = debugMessages();
    EXPECT_TRUE (lines.contains ("  Destination file: " + destination.getChildFile ("song.wav").getFullPathName()));
    EXPECT_FALSE (lines.contains ("  Destination file: " + written[0].second.getFullPathName()));
    juce::StringArray mapped;
    for (auto& line : lines)
        if (line.startsWith ("Path mapping: "))
            mapped.add (line.fromFirstOccurrenceOf ("Path mapping: ", false, false).upToFirstOccurrenceOf (" -> ", false, false));
    const juce::StringArray inMediaOrder { fixture.songA.getFullPathName(), fixture.songB.getFullPathName(),
                                           fixture.intro.getFullPathName(), fixture.jingle.getFullPathName() };
    EXPECT_EQ (mapped, inMediaOrder);
}

TEST_F (LumbrexExport, AFileThatIsNotAtItsFullPathIsNotFoundWhereverItsRelativePathPoints)
{
    // A show made on Windows: its file lies beside the show here, where "relativeFilePath" points.
    const auto config = temp.file ("show/Show.json");
    const auto beside = temp.file ("show/Audio/intro.wav");
    beside.getParentDirectory().createDirectory();
    ASSERT_TRUE (zentrel::test::makeToneFile (beside, 0.1));
    ASSERT_TRUE (writeJson (config, show ({ page ("P", { fileSlot ("C:\\Shows\\Audio\\intro.wav", "Audio\\intro.wav"),
                                                         fileSlot ("Audio/intro.wav") }) })));
    const auto destination = temp.file ("out");
    destination.createDirectory();

    auto component = makeComponent (config, destination, false);
    component->startExport();
    component->timerCallback();
    EXPECT_EQ (component->getStatusText(), "Not found: intro.wav");
    runToEnd (*component);
    EXPECT_EQ (component->getExportedCount(), 0);
    EXPECT_EQ (component->getFailedCount(), 2);
    EXPECT_EQ (destination.getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 0);
    EXPECT_TRUE (debugLog().contains ("  Source exists: false"));
}

TEST_F (LumbrexExport, CleanFolderExportCompletes)
{
    const auto a = temp.file ("m/a.wav"), b = temp.file ("m/b.wav"), c = temp.file ("m/c.wav");
    for (auto& f : { a, b, c })
        ASSERT_TRUE (zentrel::test::makeToneFile (f, 0.1));
    const auto config = temp.file ("Gala.json");
    ASSERT_TRUE (writeJson (config, show ({ page ("P", { fileSlot (a.getFullPathName()), fileSlot (b.getFullPathName()),
                                                         fileSlot (c.getFullPathName()) }) })));
    const auto destination = temp.file ("out");
    destination.createDirectory();

    auto component = makeComponent (config, destination, false);
    component->startExport();
    EXPECT_EQ (component->getTotalSteps(), 6);
    EXPECT_EQ (runToEnd (*component), 5);
    EXPECT_EQ (component->getStatusText(), "Export complete! 3 files exported.");
    EXPECT_TRUE (debugLog().contains ("PROGRESS: Step 1/6 = 16% - Starting file 0"));
    EXPECT_TRUE (debugLog().contains ("PROGRESS: Step 5/6 = 100% (FINISHED)"));
    // The completion text stays: no reset is pending.
    EXPECT_FALSE (component->isTimerActive());

    // A new destination begins a new export: the full bar of the last one goes.
    EXPECT_DOUBLE_EQ (component->getProgress(), 1.0);
    component->onDestinationChosen (destination);
    EXPECT_DOUBLE_EQ (component->getProgress(), 0.0);

    // The same show again into the same folder: nothing is overwritten.
    component->startExport();
    runToEnd (*component);
    EXPECT_EQ (destination.getNumberOfChildFiles (juce::File::findFiles, "Gala*.json"), 2);
    EXPECT_EQ (destination.getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 6);
}

TEST_F (LumbrexExport, ZipExportBuildsAnArchiveThatUnzipAccepts)
{
    ShowFixture fixture (temp.folder);
    const auto destination = temp.file ("export");
    destination.createDirectory();
    destination.getChildFile ("Show.zip").replaceWithText ("leftover, not an archive");

    auto component = makeComponent (fixture.config, destination, true);
    component->startExport();
    ASSERT_TRUE (component->exporting());
    EXPECT_EQ (component->getTotalSteps(), 9);

    const juce::File work (component->getTempExportPath());
    ASSERT_TRUE (work.isDirectory());
    EXPECT_EQ (work.getParentDirectory(), cacheFolder());
    struct stat info {};
    ASSERT_EQ (::stat (work.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    EXPECT_EQ (runToEnd (*component), 9);
    EXPECT_TRUE (debugLog().contains ("PROGRESS: Step 9/9 = 100% (FINISHED)"));
    EXPECT_FALSE (work.exists());

    const juce::File zip (component->getZipFilePath());
    EXPECT_TRUE (zip.getFileName().matchesWildcard ("Show_??????.zip", false));
    EXPECT_EQ (destination.getChildFile ("Show.zip").loadFileAsString(), "leftover, not an archive");
    EXPECT_EQ (component->getStatusText(), "Export finished with errors! ZIP: " + zip.getFileName() + ", 4 files exported, 1 failed.");

    juce::String output;
    ASSERT_EQ (runProgram ({ "unzip", "-t", zip.getFullPathName() }, &output), 0) << output;
    ASSERT_EQ (runProgram ({ "unzip", "-Z1", zip.getFullPathName() }, &output), 0);
    auto entries = juce::StringArray::fromLines (output.trim());
    EXPECT_EQ (entries.size(), 5) << output;
    for (const auto& entry : entries)
        EXPECT_FALSE (entry.containsChar ('/')) << entry;

    const auto unpacked = temp.file ("unpacked");
    ASSERT_EQ (runProgram ({ "unzip", "-q", zip.getFullPathName(), "-d", unpacked.getFullPathName() }, &output), 0) << output;
    expectEveryExportedEntryFindsItsCopy (unpacked.getChildFile ("Show.json"), fixture, 5);
}

TEST_F (LumbrexExport, UnwritableDestinationEndsWithAFailureAndKeepsCopies)
{
    ShowFixture fixture (temp.folder);

    // Folder mode: the chosen folder is replaced by a plain file before the run.
    {
        const auto destination = temp.file ("gone");
        destination.createDirectory();
        auto component = makeComponent (fixture.config, destination, false);
        destination.deleteRecursively();
        destination.replaceWithText ("in the way");
        component->startExport();
        runToEnd (*component);
        EXPECT_EQ (component->getExportedCount(), 0);
        EXPECT_EQ (component->getStatusText(), "Export failed: config file update failed! 0 files exported, 5 failed.");
        EXPECT_TRUE (debugLog().contains ("Config file update failed!"));
    }

    // ZIP mode: the copies land in the work folder, the archive cannot be written: the copies stay.
    {
        const auto destination = temp.file ("gone2");
        destination.createDirectory();
        auto component = makeComponent (fixture.config, destination, true);
        destination.deleteRecursively();
        destination.replaceWithText ("in the way");
        component->startExport();
        const juce::File work (component->getTempExportPath());
        runToEnd (*component);
        EXPECT_EQ (component->getExportedCount(), 4);
        EXPECT_TRUE (component->getStatusText().startsWith ("Export failed: ZIP creation failed! 4 files exported, 1 failed."));
        EXPECT_TRUE (component->getStatusText().endsWith ("Copied files kept in: " + work.getFullPathName()));
        EXPECT_TRUE (work.getChildFile ("Show.json").existsAsFile());
        EXPECT_EQ (work.getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 4);
        EXPECT_EQ (destination.loadFileAsString(), "in the way");
    }
}

// The archive is written, and gone before the run ends (another program moved it away): the run
// fails, and the copies it names as kept are there.
TEST_F (LumbrexExport, AnArchiveGoneBeforeTheRunEndsKeepsTheCopies)
{
    ShowFixture fixture (temp.folder);
    const auto destination = temp.file ("export");
    destination.createDirectory();
    auto component = makeComponent (fixture.config, destination, true);
    component->startExport();
    const juce::File work (component->getTempExportPath());
    for (int step = 0; step < 20 && ! juce::File (component->getZipFilePath()).existsAsFile(); ++step)
        component->timerCallback();
    ASSERT_TRUE (juce::File (component->getZipFilePath()).deleteFile());
    runToEnd (*component);
    EXPECT_EQ (component->getStatusText(), "Export failed: ZIP creation failed! 4 files exported, 1 failed. Copied files kept in: "
                                           + work.getFullPathName());
    EXPECT_TRUE (work.getChildFile ("Show.json").existsAsFile());
    EXPECT_EQ (work.getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 4);
}

TEST_F (LumbrexExport, SourceVanishingMidRunIsAFailureAndEarlierCopiesStay)
{
    ShowFixture fixture (temp.folder);
    const auto destination = temp.file ("export");
    destination.createDirectory();

    auto component = makeComponent (fixture.config, destination, false);
    component->startExport();
    component->timerCallback(); // song A copied
    ASSERT_TRUE (fixture.songB.deleteFile());
    runToEnd (*component);

    EXPECT_EQ (component->getExportedCount(), 3);
    EXPECT_EQ (component->getFailedCount(), 2);
    EXPECT_EQ (component->getStatusText(), "Export finished with errors! 3 files exported, 2 failed.");
    EXPECT_TRUE (destination.getChildFile ("song.wav").hasIdenticalContentTo (fixture.songA));

    const auto root = juce::JSON::parse (destination.getChildFile ("Show.json").loadFileAsString());
    EXPECT_EQ (root["pages"][0]["slots"][1]["filePath"].toString(), fixture.songB.getFullPathName());
    EXPECT_EQ (root["pages"][0]["slots"][0]["relativeFilePath"].toString(), "song.wav");
}

TEST_F (LumbrexExport, PauseStopsTheRunAndStartBeginsAgain)
{
    const auto config = temp.file ("Five.json");
    ASSERT_TRUE (writeNumberedShow (config, 5));
    const auto destination = temp.file ("out");
    destination.createDirectory();

    auto component = makeComponent (config, destination, false);
    component->startExport();
    component->timerCallback();
    component->timerCallback();
    component->pauseExport();
    EXPECT_FALSE (component->exporting());
    EXPECT_EQ (component->getStatusText(), "Export paused. 2 files exported.");
    EXPECT_TRUE (component->startExportButton.isEnabled());
    EXPECT_TRUE (component->zipToggle.isEnabled());
    EXPECT_FALSE (component->pauseExportButton.isEnabled());
    EXPECT_TRUE (component->isTimerActive());

    component->timerCallback(); // the three-second reset
    EXPECT_EQ (component->getStatusText(), "Ready to export media files.");
    EXPECT_FALSE (component->isTimerActive());

    component->startExport();
    component->timerCallback();
    EXPECT_EQ (component->getExportedCount(), 1);
    EXPECT_EQ (component->getCurrentStep(), 1);
    runToEnd (*component);
    // The paused run's copies are met by the clash rule, never overwritten.
    EXPECT_EQ (destination.getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 7);
}

// Pausing a ZIP run writes nothing to the debug log: the status says what happened.
TEST_F (LumbrexExport, APausedZipRunAddsNoLogLine)
{
    ShowFixture fixture (temp.folder);
    const auto destination = temp.file ("export");
    destination.createDirectory();
    auto component = makeComponent (fixture.config, destination, true);
    component->startExport();
    ASSERT_TRUE (component->exporting());
    component->timerCallback();
    const auto before = debugMessages();
    component->pauseExport();
    EXPECT_EQ (component->getStatusText(), "Export paused. " + juce::String (component->getExportedCount()) + " files exported.");
    EXPECT_EQ (debugMessages(), before);
}

// An exception while the media list is read ends the start as any failed read of the list does.
TEST_F (LumbrexExport, AnExceptionWhileReadingTheMediaListEndsAsAFailedRead)
{
    ShowFixture fixture (temp.folder);
    auto component = makeComponent (fixture.config, temp.folder, false);
    component->readMediaList = [] (const juce::File&, juce::StringArray&) { return MediaListResult::exception; };
    component->startExport();
    EXPECT_FALSE (component->exporting());
    EXPECT_EQ (component->getStatusText(), "Failed to extract media files from config!");
    EXPECT_TRUE (component->startExportButton.isEnabled());
}

TEST_F (LumbrexExport, StartRefusesWithoutChoicesOrMedia)
{
    {
        MainComponent component (std::make_unique<ScriptedChoosers>());
        component.startExport();
        EXPECT_EQ (component.getStatusText(), "Please select a config file first!");
    }

    const auto config = temp.file ("Empty.json");
    ASSERT_TRUE (writeJson (config, show ({ page ("P", { emptySlot() }) })));
    auto choosers = std::make_unique<ScriptedChoosers>();
    choosers->configAnswer = config;
    MainComponent component (std::move (choosers));
    component.openConfigChooser();
    component.startExport();
    EXPECT_EQ (component.getStatusText(), "Please select a destination folder first!");

    component.onDestinationChosen (temp.folder);
    component.startExport();
    EXPECT_FALSE (component.exporting());
    EXPECT_EQ (component.getStatusText(), "No media files found in config!");

    // A show file that broke after it was chosen.
    config.replaceWithText ("{\"pages\": 3}");
    component.startExport();
    EXPECT_EQ (component.getStatusText(), "Failed to extract media files from config!");
}

TEST_F (LumbrexExport, LinksInTheDestinationAreTakenNamesAndNeverWrittenThrough)
{
    const auto song = temp.file ("m/song.wav"), intro = temp.file ("m/intro.wav");
    for (const auto& f : { song, intro })
        ASSERT_TRUE (zentrel::test::makeToneFile (f, 0.1));
    const auto config = temp.file ("Show.json");
    ASSERT_TRUE (writeJson (config, show ({ page ("P", { fileSlot (song.getFullPathName()), fileSlot (intro.getFullPathName()) }) })));

    // Outside the destination: one file that a link points at, and room for the files that the
    // other links point at but that do not exist yet.
    const auto outside = temp.file ("outside");
    outside.createDirectory();
    outside.getChildFile ("intro.wav").replaceWithText ("not the export's");

    for (bool zip : { false, true })
    {
        SCOPED_TRACE (zip ? "ZIP" : "folder");
        const auto destination = temp.file (zip ? "dest-zip" : "dest-folder");
        destination.createDirectory();
        const juce::StringArray linkNames { "song.wav", "intro.wav", "Show.json", "Show.zip" };
        for (const auto& name : linkNames)
            ASSERT_EQ (::symlink (outside.getChildFile (name).getFullPathName().toRawUTF8(),
                                  destination.getChildFile (name).getFullPathName().toRawUTF8()), 0);

        auto component = makeComponent (config, destination, zip);
        component->startExport();
        runToEnd (*component);

        // Nothing was written outside, and every link is still the link it was.
        EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
        EXPECT_EQ (outside.getChildFile ("intro.wav").loadFileAsString(), "not the export's");
        for (const auto& name : linkNames)
        {
            const auto link = destination.getChildFile (name);
            EXPECT_TRUE (link.isSymbolicLink()) << name;
            EXPECT_EQ (link.getNativeLinkedTarget(), outside.getChildFile (name).getFullPathName()) << name;
        }

        // The links are names that exist: the export took clash names, and what it reports is
        // what lies in the destination.
        struct stat info {};
        if (zip)
        {
            const juce::File archive (component->getZipFilePath());
            EXPECT_EQ (archive.getParentDirectory(), destination);
            EXPECT_TRUE (archive.getFileName().matchesWildcard ("Show_??????.zip", false)) << archive.getFileName();
            ASSERT_EQ (::lstat (archive.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_TRUE (S_ISREG (info.st_mode));
            EXPECT_EQ (component->getStatusText(), "Export complete! ZIP: " + archive.getFileName());
            juce::String output;
            EXPECT_EQ (runProgram ({ "unzip", "-t", archive.getFullPathName() }, &output), 0) << output;
        }
        else
        {
            EXPECT_EQ (component->getStatusText(), "Export complete! 2 files exported.");
            for (const auto& [source, copy] : component->getWrittenCopies())
            {
                EXPECT_EQ (copy.getParentDirectory(), destination);
                ASSERT_EQ (::lstat (copy.getFullPathName().toRawUTF8(), &info), 0) << copy.getFullPathName();
                EXPECT_TRUE (S_ISREG (info.st_mode)) << copy.getFileName();
                EXPECT_TRUE (copy.hasIdenticalContentTo (juce::File (source))) << copy.getFileName();
                EXPECT_FALSE (linkNames.contains (copy.getFileName())) << copy.getFileName();
            }
            const auto shows = destination.findChildFiles (juce::File::findFiles, false, "Show_??????.json");
            ASSERT_EQ (shows.size(), 1);
            EXPECT_TRUE (juce::JSON::parse (shows[0].loadFileAsString())["pages"].isArray());
        }
        // No temporary file was left behind.
        EXPECT_EQ (destination.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);
    }
}

namespace
{
    // The system's file chooser, stood in for by a program of the same name first on PATH. It
    // answers late, as a user who picks a file long after opening the dialog: with the path handed
    // to answer(), once that is called.
    class LateChooser
    {
    public:
        explicit LateChooser (const juce::File& folder)
            : go (folder.getChildFile ("go")), chosen (folder.getChildFile ("chosen")),
              standIn (folder, "#!/bin/sh\n"
                               "i=0\n"
                               "while [ ! -e '" + go.getFullPathName() + "' ]; do\n"
                               "  i=$((i + 1)); [ $i -gt 1200 ] && exit 1; sleep 0.05\n"
                               "done\n"
                               "cat '" + chosen.getFullPathName() + "'\n")
        {
        }

        // Ready for the next dialog, which then waits for its answer.
        void reset() const
        {
            go.deleteFile();
            chosen.deleteFile();
        }

        void answer (const juce::File& file) const
        {
            chosen.replaceWithText (file.getFullPathName());
            go.create();
        }

    private:
        juce::File go, chosen;
        zentrel::test::StandInChooser standIn;   // PATH, session and working folder put back when it goes
    };
}

// A chooser opened before Start that answers while the run goes on: the run finishes with the
// show and the folder it started with, and the choice is not taken.
TEST_F (LumbrexExport, AChooserAnsweringDuringARunChangesNothingOfTheRun)
{
    LateChooser chooser (temp.file ("chooser"));

    // A show long enough for many ticks of the run, and another show to answer with.
    const auto config = temp.file ("shows/Long.json");
    ASSERT_TRUE (writeNumberedShow (config, 40));
    const auto otherMedia = temp.file ("m/other.wav");
    otherMedia.replaceWithText ("other");
    const auto otherShow = temp.file ("shows/Other.json");
    ASSERT_TRUE (writeJson (otherShow, show ({ page ("P", { fileSlot (otherMedia.getFullPathName()) }) })));

    for (const bool askedForShow : { true, false })
    {
        SCOPED_TRACE (askedForShow ? "config chooser" : "destination chooser");
        const auto root = temp.file (askedForShow ? "run-config" : "run-destination");
        const auto destination = root.getChildFile ("out");
        const auto otherFolder = root.getChildFile ("elsewhere");
        ASSERT_TRUE (destination.createDirectory());
        ASSERT_TRUE (otherFolder.createDirectory());
        const auto answer = askedForShow ? otherShow : otherFolder;

        MainComponent component;   // the system's choosers
        component.loadConfigFromCommandLine (config.getFullPathName());
        component.onDestinationChosen (destination);
        ASSERT_TRUE (component.startExportButton.isEnabled());

        chooser.reset();
        if (askedForShow)
            component.openConfigChooser();
        else
            component.openDestinationChooser();
        component.startExport();
        ASSERT_TRUE (component.exporting());

        // The run goes on by its timer; the user answers once it has copied a file.
        ASSERT_TRUE (zentrel::test::waitUntil ([&] { return component.getExportedCount() >= 1; }, 20000));
        chooser.answer (answer);
        const auto refusal = "Choice made during the export not taken: " + answer.getFullPathName();
        ASSERT_TRUE (zentrel::test::waitUntil ([&]
        {
            return debugMessages().contains (refusal) || component.getConfigFilePath() != config.getFullPathName()
                || component.getDestinationPath() != destination.getFullPathName();
        }, 20000)) << "the chooser never answered";
        EXPECT_TRUE (component.exporting()) << "the answer came after the run";

        ASSERT_TRUE (zentrel::test::waitUntil ([&] { return ! component.exporting(); }, 60000));
        EXPECT_EQ (component.getStatusText(), "Export complete! 40 files exported.");
        EXPECT_EQ (component.getConfigFilePath(), config.getFullPathName());
        EXPECT_EQ (component.getDestinationPath(), destination.getFullPathName());
        EXPECT_EQ (component.configLabel.getText(), "Selected: Long.json");
        EXPECT_EQ (component.destinationLabel.getText(), "Selected: out");
        EXPECT_TRUE (debugMessages().contains (refusal));

        // Every copy and the rewritten show in the folder the run started with, nothing elsewhere.
        EXPECT_EQ (destination.getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 40);
        EXPECT_EQ (otherFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_FALSE (destination.getChildFile ("Other.json").exists());
        ASSERT_TRUE (destination.getChildFile ("Long.json").existsAsFile());
        const auto rewritten = juce::JSON::parse (destination.getChildFile ("Long.json").loadFileAsString());
        const auto written = rewritten["pages"][0]["slots"];
        ASSERT_TRUE (written.isArray());
        ASSERT_EQ (written.size(), 40);
        for (int i = 0; i < written.size(); ++i)
            EXPECT_EQ (destination.getChildFile (written[i]["relativeFilePath"].toString()).loadFileAsString(),
                       "data " + juce::String (i)) << i;
    }
}

namespace
{
    // Another process that does `work` and is killed, however far it got, when this goes.
    class KilledChild
    {
    public:
        explicit KilledChild (const std::function<void()>& work) : pid (::fork())
        {
            if (pid == 0)
            {
                work();
                ::_exit (0);
            }
        }

        ~KilledChild() { kill(); }

        bool started() const { return pid > 0; }

        // Stops it where it is, as a machine that hangs or loses power does.
        void stop() const { ::kill (pid, SIGSTOP); }

        void kill()
        {
            if (pid <= 0)
                return;
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
            pid = -1;
        }

    private:
        pid_t pid;
    };

    // A pipe with a name, fed by this process: who reads it waits for more until it is closed.
    class Feed
    {
    public:
        explicit Feed (const juce::File& path) : file (path) { EXPECT_EQ (::mkfifo (path.getFullPathName().toRawUTF8(), 0600), 0); }
        ~Feed() { if (fd >= 0) ::close (fd); }

        // Opens the pipe once its reader has, and gives it some data. False when no reader came.
        bool start()
        {
            return zentrel::test::waitUntil ([this]
            {
                fd = fd >= 0 ? fd : ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                return fd >= 0;
            }, 20000) && ::write (fd, "RIFF....WAVE", 12) == 12;
        }

    private:
        juce::File file;
        int fd = -1;
    };

    // The hidden entries of a folder: what a write in progress, or a killed one, keeps there.
    juce::Array<juce::File> hiddenEntries (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*", juce::File::FollowSymlinks::no);
    }

    // Whether a process holds a lock on the file, as a write does from just after it made it.
    bool isHeld (const juce::File& file)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        const bool held = fd >= 0 && ::flock (fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0)
            ::close (fd);
        return held;
    }
}

// A write killed half-way, in another process, leaves its partial file; the next run to that
// folder removes it, but not while that write is still going.
TEST_F (LumbrexExport, AWriteKilledHalfWayLeavesNothingAfterTheNextRun)
{
    const auto media = temp.file ("m/intro.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (media, 0.1));
    const auto config = temp.file ("Show.json");
    ASSERT_TRUE (writeJson (config, show ({ page ("P", { fileSlot (media.getFullPathName()) }) })));

    for (const bool archive : { false, true })
    {
        SCOPED_TRACE (archive ? "archive" : "media copy");
        const auto root = temp.file (archive ? "archive" : "copy");
        const auto destination = root.getChildFile ("dest");
        const auto source = root.getChildFile ("source");
        ASSERT_TRUE (destination.createDirectory());
        ASSERT_TRUE (source.createDirectory());

        // The copy reads a source that never runs dry; the archive packs a large file, and its
        // writer is stopped once its partial file is there.
        std::unique_ptr<Feed> feed;
        if (archive)
        {
            juce::MemoryBlock noise (48 << 20);
            juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());
            ASSERT_TRUE (source.getChildFile ("long.wav").replaceWithData (noise.getData(), noise.getSize()));
        }
        else
        {
            feed = std::make_unique<Feed> (source.getChildFile ("long.wav"));
        }

        KilledChild child ([&]
        {
            if (archive)
                createZipFile (source, destination.getChildFile ("Show.zip"));
            else
                copyToNewFile (source.getChildFile ("long.wav"), destination.getChildFile ("song.wav"));
        });
        ASSERT_TRUE (child.started());
        if (feed != nullptr)
        {
            ASSERT_TRUE (feed->start());
        }
        ASSERT_TRUE (zentrel::test::waitUntil ([&]
        {
            const auto found = hiddenEntries (destination);
            return found.size() == 1 && isHeld (found[0]);
        }, 20000)) << "no partial file while the other process writes";
        child.stop();
        const auto partial = hiddenEntries (destination)[0];
        ASSERT_TRUE (partial.existsAsFile()) << "the write ended before it was stopped";
        ASSERT_EQ (destination.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "the write ended before it was stopped";

        // While it writes, its file is its own.
        {
            auto component = makeComponent (config, destination, false);
            component->startExport();
            runToEnd (*component);
            EXPECT_EQ (component->getStatusText(), "Export complete! 1 files exported.");
            EXPECT_TRUE (partial.existsAsFile());
        }

        child.kill();
        ASSERT_TRUE (partial.existsAsFile());

        auto component = makeComponent (config, destination, archive);
        component->startExport();
        runToEnd (*component);
        EXPECT_FALSE (partial.exists());
        EXPECT_TRUE (debugMessages().contains ("Removed a partial file left by an interrupted export: " + partial.getFullPathName()));
        EXPECT_TRUE (hiddenEntries (destination).isEmpty());
        EXPECT_TRUE (component->getStatusText().startsWith ("Export complete!")) << component->getStatusText();
        EXPECT_FALSE (destination.getChildFile ("song.wav").exists());
    }
}

// A ZIP run's work folder goes with the run: the next run removes the one of a run that was
// killed, and closing the window during a run removes its own. Folders that runs left on
// purpose stay.
TEST_F (LumbrexExport, WorkFoldersOfKilledOrClosedZipRunsAreRemoved)
{
    ShowFixture fixture (temp.folder);
    const auto destination = temp.file ("export");
    destination.createDirectory();
    auto workFolders = [this]
    {
        return cacheFolder().findChildFiles (juce::File::findDirectories, false, "Lumbrex_Export_*");
    };

    // Left on purpose: the copies of a run whose archive failed, and a paused run's folder.
    juce::File kept;
    {
        ExportWorkFolder folder;
        kept = folder.getFolder();
        ASSERT_TRUE (kept.isDirectory());
        folder.keep();
    }
    {
        auto component = makeComponent (fixture.config, destination, true);
        component->startExport();
        component->timerCallback();
        component->pauseExport();
    }
    ASSERT_EQ (workFolders().size(), 2);

    // A run killed half-way; while it lives, its folder is its own.
    KilledChild child ([]
    {
        ExportWorkFolder folder;
        folder.getFolder().getChildFile ("half.wav").replaceWithText ("half a show");
        for (;;)
            ::pause();
    });
    ASSERT_TRUE (child.started());
    juce::File killed;
    ASSERT_TRUE (zentrel::test::waitUntil ([&]
    {
        for (const auto& f : workFolders())
            if (f.getChildFile ("half.wav").existsAsFile())
                killed = f;
        return killed != juce::File();
    }, 20000));
    ASSERT_EQ (workFolders().size(), 3);

    auto runOnce = [&]
    {
        auto component = makeComponent (fixture.config, destination, true);
        component->startExport();
        runToEnd (*component);
        EXPECT_TRUE (component->getStatusText().startsWith ("Export finished with errors! ZIP: ")) << component->getStatusText();
    };
    runOnce();
    EXPECT_TRUE (killed.isDirectory());

    child.kill();
    runOnce();
    EXPECT_FALSE (killed.exists());
    EXPECT_TRUE (debugMessages().contains ("Removed a temp directory left by an interrupted export: " + killed.getFullPathName()));
    EXPECT_EQ (workFolders().size(), 2);
    EXPECT_TRUE (kept.isDirectory());

    // Closed during a run.
    juce::File closed;
    {
        auto component = makeComponent (fixture.config, destination, true);
        component->startExport();
        component->timerCallback();
        closed = juce::File (component->getTempExportPath());
        ASSERT_TRUE (closed.getChildFile ("song.wav").existsAsFile());
    }
    EXPECT_FALSE (closed.exists());
    EXPECT_TRUE (debugMessages().contains ("Export closed before it finished. Temp directory removed: " + closed.getFullPathName()));
    EXPECT_EQ (workFolders().size(), 2);
}
