/*
 * Exercises ConfigurationFlows, the logic that saves, loads, replaces and closes a show, against a
 * fake host. TestHost keeps the show and settings as plain data, answers questions and choosers
 * from replies queued in advance, and records calls, statuses and menus. It runs the callbacks
 * before its methods return, so a test queues its replies, calls one flow and can check the result
 * on the next line. The Flows fixture joins a host, the flows and a private temporary folder in
 * which real show files are written and read back. Three tests also point the application log at a
 * file there and compare its lines.
 */
#include "model/ConfigurationFlows.h"
#include "ModelTestSupport.h"
#include "app/Log.h"
#include "app/Texts.h"
#include "app/Theme.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>

using namespace zentrel::app;

using namespace zentrel::model;
using TempFolder = zentrel::test::PrivateTempFolder;

namespace
{
    // Stands in for the main component: keeps the show as data and answers questions and
    // choosers from queued replies.
    struct TestHost : ConfigurationHost
    {
        // currentShow() returns a copy of this, so the flows can change the show only through the
        // page methods below, while settings() hands out a reference and lets them write into
        // values directly.
        ShowDocument show;
        SettingsValues values;
        bool playing = false;
        // The counters tell how often a call came, events tells in what order. Methods without an
        // event, such as selectPage and recreateTabs, must be checked by their effect or not at
        // all.
        int stops = 0, unloadSent = 0, loadSent = 0, settingsSaves = 0, resets = 0, midiRefreshes = 0;
        juce::StringArray statuses, events;

        // Each reply is used once, from the front. A question with an empty queue fails the test,
        // and a reply left over shows that a question was not asked, so tests check for both.
        std::vector<UnsavedChoice> unsavedReplies;
        std::vector<bool> overwriteReplies;
        std::vector<juce::File> chooserReplies;
        std::vector<Chooser> choosersOpened;
        // Replaced at every showMenu, unlike the reply queues, and menuReply stays set until a
        // test changes it, so the same answer serves later menus too.
        std::vector<std::pair<int, juce::String>> lastMenu;
        int menuReply = 0;

        bool isPlaybackActive() override { return playing; }
        ShowDocument currentShow() override { return show; }
        void stopAllSongs() override { ++stops; events.add ("stop"); }
        void sendConfigUnloadMessages() override { ++unloadSent; events.add ("unload"); }
        void sendConfigLoadMessages() override { ++loadSent; events.add ("load"); }
        void clearTabs() override { ++resets; events.add ("tabs"); }
        void removeAllPages() override { show.pages.clear(); events.add ("clear"); }
        void addLoadedPage (const PageData& page) override { show.pages.push_back (page); events.add ("page"); }
        // The index is not checked: it must name a page that addLoadedPage or addNewPage has
        // already put in the show.
        void fillLoadedPage (int index, const PageData& page) override { show.pages[(size_t) index] = page; }
        void recreateTabs() override {}
        void selectPage (int index) override { show.currentPage = index; }
        void addNewPage (int rows, int columns, const juce::String& name) override
        {
            // The size is read before the page is added, hence the + 1: in an empty show an
            // unnamed page becomes "Page 1", the next one "Page 2".
            show.pages.push_back (PageData::make (rows, columns, name.isEmpty() ? "Page " + juce::String ((int) show.pages.size() + 1) : name, 0xff000001));
            show.currentPage = (int) show.pages.size() - 1;
        }
        void midiDevicesChanged() override { ++midiRefreshes; }
        // Zero stands for no cloud files waiting, which goes with the line "No cloud placeholder
        // files found" that the log test expects.
        int preCacheCloudFiles() override { return 0; }
        SettingsValues& settings() override { return values; }
        void saveSettings() override { ++settingsSaves; }
        void showStatusMessage (const juce::String& text, int) override { statuses.add (text); }

        void askUnsavedChanges (std::function<void (UnsavedChoice)> f) override
        {
            // ASSERT_FALSE returns from this function alone: the failure is recorded and f is not
            // called, so the flow stays unanswered while the test body carries on.
            ASSERT_FALSE (unsavedReplies.empty()) << "unexpected unsaved-changes question";
            auto reply = unsavedReplies.front();
            // The reply is removed before f runs, because f may go on to ask something else and
            // must then meet the next reply, not this one again.
            unsavedReplies.erase (unsavedReplies.begin());
            f (reply);
        }
        void askOverwrite (const juce::String&, std::function<void (bool)> f) override
        {
            ASSERT_FALSE (overwriteReplies.empty()) << "unexpected overwrite question";
            auto reply = overwriteReplies.front();
            overwriteReplies.erase (overwriteReplies.begin());
            f (reply);
        }
        void chooseFile (Chooser kind, std::function<void (const juce::File&)> f) override
        {
            // Noted ahead of the queue check, so an unexpected chooser still shows up in the count
            // and with its kind.
            choosersOpened.push_back (kind);
            ASSERT_FALSE (chooserReplies.empty()) << "unexpected chooser";
            auto reply = chooserReplies.front();
            chooserReplies.erase (chooserReplies.begin());
            f (reply);
        }
        void showMenu (const std::vector<std::pair<int, juce::String>>& items, std::function<void (int)> f) override
        {
            lastMenu = items;
            // menuReply is the id of an entry, the first half of its pair, and not its position in
            // the list.
            f (menuReply);
        }

        // A share that does not answer: every path below it is silent, the others are asked of
        // the disk. Each question is kept.
        juce::String silentShare;
        std::vector<juce::StringArray> fileQuestions;
        std::vector<FileAnswer> checkMediaFiles (const juce::StringArray& paths) override
        {
            fileQuestions.push_back (paths);
            // Real answers are fetched for all the paths first, then some are replaced by index.
            // That relies on checkFilesHere giving one answer per path, in the order of the paths.
            auto answers = checkFilesHere (paths);
            // The test for a non-empty silentShare matters: every path starts with the empty
            // string, so without it all files would be silent in the tests that set no share.
            for (int i = 0; i < paths.size(); ++i)
                if (silentShare.isNotEmpty() && paths[i].startsWith (silentShare))
                    answers[(size_t) i] = FileAnswer::silent;
            return answers;
        }
    };

    struct Flows : ::testing::Test
    {
        // The order of these members is needed. The two environment variables take their values
        // from temp, and flows takes host, so each must be built after what it uses; destruction
        // runs the other way round.
        TempFolder temp;
        // Both variables lead into the temporary folder so that the default file of saveOnClose
        // lands there, and not in the home folder of whoever runs the tests.
        zentrel::test::ScopedEnv home { "HOME", temp.folder.getFullPathName() };
        zentrel::test::ScopedEnv xdg { "XDG_CONFIG_HOME", temp.file ("config").getFullPathName() };
        TestHost host;
        ConfigurationFlows flows { host };

        // Writes a one-page show through the real writer, so that loading it tests the format the
        // program saves. EXPECT is used because ASSERT cannot stand in a function that returns a
        // value; a failed write is reported and the file returned all the same.
        juce::File writeShow (const juce::String& name, const juce::String& pageName)
        {
            ShowDocument s;
            s.pages.push_back (PageData::make (2, 2, pageName, 0xff101010));
            auto f = temp.file (name);
            EXPECT_TRUE (ConfigurationWriter::saveConfiguration (f, s, {}, {}, {}).wasOk());
            return f;
        }

        // Looks at the first page, whichever page is current, and gives an empty string for a show
        // without pages instead of indexing into nothing.
        juce::String pageName() const { return host.show.pages.empty() ? juce::String() : host.show.pages[0].name; }
    };
}

// The steps build on each other: the current file, the recent list and the count of choosers carry
// over from one save to the next, so a step cannot be moved or removed alone.
TEST_F (Flows, SaveWithoutAFileAsksWhereAndAFailedSaveReportsNoSuccess)
{
    host.show.pages.push_back (PageData::make (1, 1, "Mine", 0));
    flows.setUnsavedChanges (true);

    // An empty juce::File is how the chooser reports that the user cancelled.
    host.chooserReplies = { juce::File() };
    flows.onSaveClicked();
    ASSERT_EQ (1u, host.choosersOpened.size());
    EXPECT_EQ (ConfigurationHost::Chooser::save, host.choosersOpened[0]);
    EXPECT_TRUE (flows.hasUnsavedChanges) << "cancelled";

    // A save that cannot be written keeps the unsaved flag and says so.
    host.chooserReplies = { temp.folder };
    // The chosen target is an existing directory, so it cannot be written as a file. No overwrite
    // reply is queued either, so a question at this point would fail the test.
    flows.onSaveClicked();
    EXPECT_TRUE (flows.hasUnsavedChanges);
    // The chosen file becomes current, and enters the recent list, only once it has been written.
    // Otherwise the next Save would go straight to a target that has already failed.
    EXPECT_EQ (juce::File(), flows.currentConfigFile);
    EXPECT_TRUE (host.statuses.joinIntoString ("|").contains ("ERROR: Configuration not saved: "));
    EXPECT_FALSE (host.statuses.joinIntoString ("|").contains ("status_config_saved_to"));
    EXPECT_TRUE (host.values.recentConfigs.isEmpty());

    auto target = temp.file ("mine.json");
    host.chooserReplies = { target };
    flows.onSaveClicked();
    EXPECT_FALSE (flows.hasUnsavedChanges);
    EXPECT_EQ (target, flows.currentConfigFile);
    EXPECT_EQ (target.getFullPathName(), host.values.recentConfigs[0]);

    // With a current file, Save writes it without asking; after it was deleted, it asks again.
    flows.setUnsavedChanges (true);
    // The chooser queue is empty by now, so this save fails the test if it asks for a file.
    flows.onSaveClicked();
    EXPECT_FALSE (flows.hasUnsavedChanges);
    target.deleteFile();
    host.chooserReplies = { juce::File() };
    flows.onSaveClicked();
    // Five clicks, four choosers: cancelled, the directory, mine.json, none for the save to the
    // current file, and one more after that file was deleted.
    EXPECT_EQ (4u, host.choosersOpened.size());

    // The Swedish window says a failed save in Swedish.
    languageFlag = 1;
    host.chooserReplies = { temp.folder };
    flows.onSaveClicked();
    // Set back before the assertions, since a failing ASSERT leaves the test at once and would
    // keep Swedish switched on for the tests that compare English texts.
    languageFlag = 0;
    // Guards the index below, which would be -1 with no statuses.
    ASSERT_FALSE (host.statuses.isEmpty());
    EXPECT_TRUE (host.statuses[host.statuses.size() - 1].startsWith ("FEL: Konfigurationen sparades inte: "))
        << host.statuses[host.statuses.size() - 1];
}

// Closing is tried three times with the same show: with its folder blocked, with the write cut
// short, and with nothing in the way. Both failures must return false and keep the unsaved flag,
// as the caller learns from the result whether the window may close.
TEST_F (Flows, CloseSaveFailureKeepsTheWindowOpen)
{
    // The show has to take more room on disk than the size limit set further down, or the second
    // attempt would succeed.
    host.show = zentrel::test::makeShow (temp.file ("media"), 1, 4, 4);
    flows.setUnsavedChanges (true);
    // The default folder cannot be made: a file stands in its place.
    const auto folder = ConfigurationFlows::defaultCloseSaveFile().getParentDirectory();
    // The level above the default folder must exist, or the file that blocks the folder could not
    // be created.
    folder.getParentDirectory().createDirectory();
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    const auto previousLog = zentrel::app::log::getFile();
    zentrel::app::log::setFile (temp.file ("log.txt"));
    EXPECT_FALSE (flows.saveOnClose());
    // The earlier log file is put back straight after the call, ahead of the checks, so that no
    // failing check can leave the log pointing into a folder of this test.
    zentrel::app::log::setFile (previousLog);

    EXPECT_TRUE (flows.hasUnsavedChanges);
    EXPECT_TRUE (host.statuses[host.statuses.size() - 1].startsWith ("ERROR: ")) << host.statuses.joinIntoString ("|");
    juce::StringArray logged;
    logged.addLines (temp.file ("log.txt").loadFileAsString());
    // Blank lines go, so that size - 1 and size - 2 are the last two entries: first the reason for
    // the failure, then its consequence for the window.
    logged.removeEmptyStrings();
    EXPECT_TRUE (logged[logged.size() - 2].startsWith ("ERROR: Failed to save configuration to ")) << logged.joinIntoString ("|");
    EXPECT_EQ ("ERROR: Show not saved on closing - the window stays open", logged[logged.size() - 1]);
    // Clears the way, so that the next failure comes from the size limit and the last attempt can
    // succeed.
    ASSERT_TRUE (folder.deleteFile());

    {
        // The inner block ends the limit before the last save, which has to write the whole file.
        zentrel::test::FileSizeLimit limit (512);
        EXPECT_FALSE (flows.saveOnClose());
    }
    EXPECT_TRUE (flows.hasUnsavedChanges);
    // A write that was cut short must leave nothing under the final name, or a later start could
    // find half a show there.
    EXPECT_FALSE (ConfigurationFlows::defaultCloseSaveFile().exists());

    EXPECT_TRUE (flows.saveOnClose());
    EXPECT_TRUE (ConfigurationFlows::defaultCloseSaveFile().existsAsFile());
    // Confirms that the environment variables of the fixture took effect and the save stayed
    // inside the temporary folder.
    EXPECT_TRUE (ConfigurationFlows::defaultCloseSaveFile().isAChildOf (temp.folder));
    EXPECT_FALSE (flows.hasUnsavedChanges);
}

TEST_F (Flows, UnsavedChangesAreAskedAboutBeforeTheShowIsReplaced)
{
    auto other = writeShow ("other.json", "Other");
    host.show.pages.push_back (PageData::make (1, 1, "Edited", 0));
    flows.setUnsavedChanges (true);

    // Cancel changes nothing.
    host.unsavedReplies = { ConfigurationHost::UnsavedChoice::cancel };
    flows.loadConfigurationWithUnsavedCheck (other.getFullPathName());
    EXPECT_EQ ("Edited", pageName());
    EXPECT_TRUE (flows.hasUnsavedChanges);

    // Save with no current file asks where; cancelling that keeps the show.
    host.unsavedReplies = { ConfigurationHost::UnsavedChoice::save };
    // Two replies for one flow: Save is the answer to the question, and because no file is current
    // a chooser follows, which is cancelled. resets staying at 0 shows that the flow stopped
    // before it cleared the tabs.
    host.chooserReplies = { juce::File() };
    flows.newConfigurationWithUnsavedCheck();
    EXPECT_EQ ("Edited", pageName());
    EXPECT_EQ (0, host.resets);
    EXPECT_TRUE (flows.hasUnsavedChanges);

    // Save into a chosen file, then the new show.
    auto saved = temp.file ("saved.json");
    host.unsavedReplies = { ConfigurationHost::UnsavedChoice::save };
    host.chooserReplies = { saved };
    flows.newConfigurationWithUnsavedCheck();
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_EQ (1, host.resets);
    EXPECT_EQ ("Page 1", pageName());
    // The new show has no file. If saved.json stayed current, the next Save would write the empty
    // show over the one just saved.
    EXPECT_EQ (juce::File(), flows.currentConfigFile);
    EXPECT_FALSE (flows.hasUnsavedChanges);
    // Reading the file back shows the order: the edited show was written before it was replaced,
    // since the host no longer holds it.
    auto reloaded = ConfigurationReader::readFile (saved);
    EXPECT_EQ ("Edited", reloaded.show.pages[0].name);

    // Don't Save loads at once; the menu's chooser asks too.
    flows.setUnsavedChanges (true);
    host.unsavedReplies = { ConfigurationHost::UnsavedChoice::dontSave };
    host.chooserReplies = { other };
    flows.loadFromMenu();
    EXPECT_EQ ("Other", pageName());
    EXPECT_EQ (other, flows.currentConfigFile);
    EXPECT_FALSE (flows.hasUnsavedChanges);

    // Save with a current file writes it first, then loads.
    host.show.pages[0].name = "Changed";
    flows.setUnsavedChanges (true);
    host.unsavedReplies = { ConfigurationHost::UnsavedChoice::save };
    flows.loadConfigurationWithUnsavedCheck (saved.getFullPathName());
    // other.json was current when Save was answered, so it receives "Changed". saved.json, the
    // file to load, still holds "Edited" from the step above, which is what the host shows
    // afterwards.
    EXPECT_EQ ("Changed", ConfigurationReader::readFile (other).show.pages[0].name);
    EXPECT_EQ ("Edited", pageName());
    EXPECT_TRUE (host.statuses.contains (getText ("status_loaded") + ": " + saved.getFullPathName()));
}

// A refused load must have no side effects. A good show is loaded first, so that there is
// something to lose when the damaged file and the load during playback are turned away.
TEST_F (Flows, LoadIsRefusedWhilePlayingOrForABadFileAndLeavesTheShow)
{
    auto good = writeShow ("good.json", "Good");
    ASSERT_TRUE (flows.loadConfiguration (good, true));
    EXPECT_EQ (0, host.unloadSent) << "nothing was loaded before";
    EXPECT_EQ (1, host.loadSent);

    auto bad = temp.file ("bad.json");
    // JSON that breaks off in the middle. The file has to be read and parsed before anything is
    // stopped or cleared, which the empty events list below confirms.
    bad.replaceWithText ("{ \"pages\": [");
    host.events.clear();
    const int statusesBefore = host.statuses.size();
    EXPECT_FALSE (flows.loadConfiguration (bad, true));
    EXPECT_TRUE (host.events.isEmpty()) << "nothing stopped, sent or replaced: " << host.events.joinIntoString (",");
    EXPECT_EQ (statusesBefore, host.statuses.size()) << "only the log tells why: " << host.statuses.joinIntoString ("|");
    EXPECT_EQ ("Good", pageName());
    EXPECT_EQ (good, flows.currentConfigFile);

    // The second file is valid, so playback is the sole reason left for refusing it; the same file
    // loads once playing is false again.
    host.playing = true;
    auto second = writeShow ("second.json", "Second");
    EXPECT_FALSE (flows.loadConfiguration (second, true));
    EXPECT_TRUE (host.statuses.contains (getText ("status_cannot_load_during_playback")));
    EXPECT_EQ ("Good", pageName());

    host.playing = false;
    host.events.clear();
    ASSERT_TRUE (flows.loadConfiguration (second, false));
    // Songs stop before the unload messages go out, and the old pages go before the new one
    // arrives. Unload appears now because good.json was loaded earlier. The load with true above
    // sent load messages; this one with false has no such event.
    EXPECT_EQ ("stop,unload,clear,page", host.events.joinIntoString (","));
    EXPECT_EQ ("Second", pageName());
    EXPECT_TRUE (host.values.recentConfigs.isEmpty()) << "the plain load leaves the recent list to its callers";
}

// Newest first, five at most, and a repeated entry moves to the front instead of appearing twice.
TEST_F (Flows, RecentListAndLoadMenu)
{
    // After six additions the list is f, e, d, c, b, and a has dropped out. None of these files
    // exists, as adding an entry does not look at the disk.
    for (auto name : { "a", "b", "c", "d", "e", "f" })
        flows.addToRecentConfigs (temp.file (juce::String (name) + ".json").getFullPathName());
    EXPECT_EQ (5, host.values.recentConfigs.size());
    EXPECT_TRUE (host.values.recentConfigs[0].endsWith ("f.json"));
    EXPECT_FALSE (host.values.recentConfigs.joinIntoString ("|").contains ("a.json"));

    // Moves c to the front, giving c, f, e, d, b. The capital C added next counts as new, so the
    // list becomes C, c, f, e, d and b drops out.
    flows.addToRecentConfigs (temp.file ("c.json").getFullPathName());
    EXPECT_EQ (5, host.values.recentConfigs.size());
    EXPECT_TRUE (host.values.recentConfigs[0].endsWith ("c.json"));
    flows.addToRecentConfigs (temp.file ("C.json").getFullPathName());
    EXPECT_TRUE (host.values.recentConfigs[1].endsWith ("c.json")) << "letter case makes another entry";

    // A recent entry whose file is gone: a status, the list stays.
    host.menuReply = 1;
    flows.showRecentConfigsMenu();
    EXPECT_TRUE (host.statuses[host.statuses.size() - 1].startsWith ("Config file not found: "));
    EXPECT_EQ (5, host.values.recentConfigs.size());
    EXPECT_EQ ("C.json", host.lastMenu[0].second);
    // Positions and ids differ: the five recent files are at 0 to 4 and this entry at 6, so one
    // further entry lies between them.
    EXPECT_EQ ("Select config file...", host.lastMenu[6].second);
    EXPECT_EQ ("Set autoload from last loaded", host.lastMenu.back().second);

    // Autoload: set from the first recent entry, then cleared once it names a file.
    host.menuReply = 7;
    flows.showRecentConfigsMenu();
    // The autoload entry answers to 7 with five recent files and to 2 with none, so its id is the
    // number of recent files plus two and moves with the list.
    EXPECT_EQ (host.values.recentConfigs[0], host.values.autoloadConfig);
    // The path was accepted for autoload while no such file existed; it is written here so that
    // autoload() has something to load.
    writeShow ("C.json", "Auto");
    EXPECT_TRUE (flows.autoload());
    EXPECT_EQ ("Auto", pageName());
    // The same id now clears the setting. It still fits because C.json was already first, so the
    // list still has five entries after the autoload.
    host.menuReply = 7;
    flows.showRecentConfigsMenu();
    EXPECT_TRUE (host.values.autoloadConfig.isEmpty());
    EXPECT_TRUE (host.statuses.contains ("Autoload cleared"));

    flows.clearRecentConfigs();
    // With the list empty the ids start at the fixed entries, so 2 is the autoload entry, which
    // now has no file to take.
    host.menuReply = 2;
    flows.showRecentConfigsMenu();
    EXPECT_EQ ("Select config file...", host.lastMenu[0].second);
    EXPECT_TRUE (host.statuses.contains ("No recent config to set as autoload"));
}

TEST_F (Flows, SaveAsAsksBeforeOverwriting)
{
    host.show.pages.push_back (PageData::make (1, 1, "Mine", 0));
    auto existing = temp.file ("existing.json");
    existing.replaceWithText ("keep me");

    // A refused overwrite must leave both the file and currentConfigFile alone; if the file became
    // current, the next plain Save would replace it after all.
    host.chooserReplies = { existing };
    host.overwriteReplies = { false };
    flows.saveAs();
    EXPECT_EQ ("keep me", existing.loadFileAsString());
    EXPECT_EQ (juce::File(), flows.currentConfigFile);

    host.chooserReplies = { existing };
    host.overwriteReplies = { true };
    flows.saveAs();
    EXPECT_EQ ("Mine", ConfigurationReader::readFile (existing).show.pages[0].name);
    EXPECT_EQ (existing, flows.currentConfigFile);
}

TEST_F (Flows, ANameTypedWithoutAnExtensionIsSavedAsJson)
{
    host.show.pages.push_back (PageData::make (1, 1, "Mine", 0));

    // The name the chooser returns and the name that must end up on disk. The ending .json is
    // added to a bare name, while another extension such as .bak is kept as typed.
    struct Case { const char* typed; const char* written; };
    const Case cases[] = {
        { "plain", "plain.json" },
        { "show.json", "show.json" },
        { "backup.bak", "backup.bak" },
    };
    for (auto& c : cases)
    {
        // No overwrite replies are queued, so each name has to be new in the folder; a case that
        // reused one would be asked about and fail.
        host.chooserReplies = { temp.file (c.typed) };
        flows.saveAs();
        EXPECT_EQ (temp.file (c.written), flows.currentConfigFile) << c.typed;
        EXPECT_EQ ("Mine", ConfigurationReader::readFile (temp.file (c.written)).show.pages[0].name) << c.typed;
    }
    EXPECT_FALSE (temp.file ("plain").exists());

    // A file that exists under the name as chosen (an older save without extension) is the one
    // replaced.
    temp.file ("older").replaceWithText ("old");
    host.chooserReplies = { temp.file ("older") };
    host.overwriteReplies = { true };
    flows.saveAs();
    EXPECT_EQ ("Mine", ConfigurationReader::readFile (temp.file ("older")).show.pages[0].name);
    EXPECT_FALSE (temp.file ("older.json").exists());

    // The Save chooser asks no question of its own; a file named only by the added extension was
    // never shown to the user, so it is asked about.
    temp.file ("plain.json").replaceWithText ("keep me");
    // With older still current, Save would write to it directly and not open the chooser at all.
    flows.currentConfigFile = juce::File();
    host.chooserReplies = { temp.file ("plain") };
    host.overwriteReplies = { false };
    flows.onSaveClicked();
    // The queued reply being gone is the proof that the question was asked.
    EXPECT_TRUE (host.overwriteReplies.empty()) << "asked before replacing";
    EXPECT_EQ ("keep me", temp.file ("plain.json").loadFileAsString());
    EXPECT_FALSE (temp.file ("plain").exists());
}

// The load and new flows log their steps in the order they take them, whichever way the
// unsaved-changes question is answered; a load stops and leaves the old show before it reads and
// logs the new one.
TEST_F (Flows, LoadAndNewFlowsLogTheirStepsInOrder)
{
    const auto showFolder = temp.file ("show");
    // a.wav lies where its relative path says. The other two are a folder deeper, so a search by
    // name has to go down into subfolders to find them.
    zentrel::test::makeMediaFile (showFolder.getChildFile ("Audio/a.wav"));
    zentrel::test::makeMediaFile (showFolder.getChildFile ("Audio/deep/b.wav"));
    zentrel::test::makeMediaFile (showFolder.getChildFile ("Audio/deep/c.wav"));
    // Slot 0 is found by its relative path, slot 2 and the playlist item only by name.
    const auto showFile = showFolder.getChildFile ("show.json");
    // The pages differ so as to reach different branches: the playlist slot has no hasFile and
    // hence no "Slot 1" line, page Two has a colour but no slots, and currentPage 1 counts from
    // zero and means page Two.
    ASSERT_TRUE (showFile.replaceWithText (R"({ "currentPage": 1, "pages": [
        { "name": "One", "rows": 1, "cols": 3, "slots": [
            { "hasFile": true, "filePath": "/gone/a.wav", "relativeFilePath": "Audio/a.wav" },
            { "slotMode": 1, "playlistItems": [ { "filePath": "/gone/b.wav", "title": "B" } ] },
            { "hasFile": true, "filePath": "/gone/c.wav" } ] },
        { "name": "Two", "rows": 1, "cols": 1, "standardColour": "ff112233" } ] })"));
    const auto damaged = temp.file ("damaged.json");
    ASSERT_TRUE (damaged.replaceWithText ("{ \"pages\": ["));
    // A current file lets the Save cases write at once, without a chooser; none of the cases
    // queues a chooser reply.
    const auto current = writeShow ("current.json", "Current");
    const auto path = showFile.getFullPathName();

    // Entries are beginnings of lines, so the last one can stop short of the measured time. The
    // three "setUnsavedChanges: true" belong to slot 0, the playlist item and slot 2, whose paths
    // were corrected. The flag is nevertheless false once the load is over, as the last check in
    // the loop shows.
    const juce::StringArray loadTrail {
        "=== LOAD CONFIGURATION START ===", "Loading from: " + path, "Reading file...", "File parsed successfully",
        "Stopping audio transport...", "Audio transport stopped", "Sending config unload messages...",
        "Hiding existing page buttons...", "Tabs and pages cleared",
        "Loading pages from configuration...", "Found 2 pages in config",
        "Loading page 1...", "  Page name: One, rows: 1, cols: 3", "  Page created",
        "  Setting up button callbacks...", "  Callbacks set", "  Loading song slots...", "    Found 3 slots",
        "    Slot 0: /gone/a.wav", "      File found via relative path, updated absolute path", "      File loaded",
        "setUnsavedChanges: true",
        "      Slot mode set to: Playlist", "setUnsavedChanges: true", "      Loaded 1 playlist items",
        "    Slot 2: /gone/c.wav", "      File found by search: ", "      File loaded", "setUnsavedChanges: true",
        "  Slots loaded", "Page 1 loaded successfully",
        "Loading page 2...", "  Page name: Two, rows: 1, cols: 1", "  Page created", "  Page color loaded: ff112233",
        "  Setting up button callbacks...", "  Callbacks set", "  Loading song slots...", "  No slots array found",
        "Page 2 loaded successfully",
        "Recreating tabs for 2 pages...", "Tabs recreated", "Switching to saved page...", "Saved page index: 1",
        "Switched to page 1", "=== LOAD CONFIGURATION COMPLETE ===", "Configuration loaded from: " + path,
        "No OSC config messages in config file", "No MIDI config messages in config file",
        "No MQTT config messages in config file", "Pre-caching cloud files...", "No cloud placeholder files found",
        "  loadConfiguration() elapsed: " };
    const juce::StringArray newTrail { "Clearing tabs", "Clearing pages", "Resetting current config file", "Creating page 1",
                                       "Creating page 2", "Setting current tab", "Setting unsaved changes to false",
                                       "setUnsavedChanges: false", "Setting status message" };
    // Takes its first and third lists by value so that they can be written in place in the table;
    // the third stays empty for flows that log nothing after the load.
    auto join = [] (juce::StringArray a, const juce::StringArray& b, juce::StringArray c = {})
    {
        a.addArray (b);
        a.addArray (c);
        return a;
    };
    using Choice = ConfigurationHost::UnsavedChoice;

    struct Case
    {
        const char* name;
        bool unsaved;
        std::vector<Choice> replies;
        std::function<void()> run;
        juce::StringArray expected;   // beginnings of lines, in this order
        juce::StringArray absent;     // beginnings that no line may have
    };
    // The dialog is cleaned up before the show is loaded or replaced, and with Save after the
    // current file is written. A new show without unsaved changes logs its decision and the flag
    // but none of the single steps, so "Clearing tabs" stands in its absent list. The damaged file
    // fails before audio is stopped.
    const Case cases[] = {
        { "load without unsaved changes", false, {}, [&] { flows.loadConfigurationWithUnsavedCheck (path); },
          join ({ "=== loadConfigurationWithUnsavedCheck called ===", "hasUnsavedChanges: false", "unsavedChanges flag: false",
                  "No unsaved changes detected, loading directly" }, loadTrail),
          { "Showing unsaved changes dialog", "Config loaded successfully", "Cleaning up unsaved dialog" } },
        { "load, Don't Save", true, { Choice::dontSave }, [&] { flows.loadConfigurationWithUnsavedCheck (path); },
          join ({ "=== loadConfigurationWithUnsavedCheck called ===", "hasUnsavedChanges: true", "unsavedChanges flag: true",
                  "Showing unsaved changes dialog", "=== onDontSave callback triggered (load config) ===",
                  "Cleaning up unsaved dialog", "Loading configuration without saving: " + path },
                loadTrail, { "Config loaded successfully", "=== onDontSave callback completed ===" }),
          { "Saving current config: " } },
        { "load, Save", true, { Choice::save }, [&] { flows.loadConfigurationWithUnsavedCheck (path); },
          join ({ "=== loadConfigurationWithUnsavedCheck called ===", "hasUnsavedChanges: true", "Showing unsaved changes dialog",
                  "=== onSave callback triggered (load config) ===", "Saving current config: " + current.getFullPathName(),
                  "Configuration saved before loading new config", "Cleaning up unsaved dialog",
                  "Loading new configuration: " + path },
                loadTrail, { "Config loaded successfully", "=== onSave callback completed ===" }),
          {} },
        { "damaged file, Don't Save", true, { Choice::dontSave }, [&] { flows.loadConfigurationWithUnsavedCheck (damaged.getFullPathName()); },
          { "=== onDontSave callback triggered (load config) ===", "Cleaning up unsaved dialog",
            "Loading configuration without saving: ", "=== LOAD CONFIGURATION START ===", "Reading file...",
            "ERROR: Invalid configuration file", "Config load failed", "=== onDontSave callback completed ===" },
          { "Stopping audio transport...", "Config loaded successfully" } },
        { "new without unsaved changes", false, {}, [&] { flows.newConfigurationWithUnsavedCheck(); },
          { "No unsaved changes detected, creating new config directly", "setUnsavedChanges: false" },
          { "Clearing tabs", "Showing unsaved changes dialog", "Creating page 1" } },
        { "new, Don't Save", true, { Choice::dontSave }, [&] { flows.newConfigurationWithUnsavedCheck(); },
          join ({ "Unsaved changes detected, showing dialog before creating new config",
                  "=== onDontSave callback triggered (new config) ===", "Cleaning up unsaved dialog",
                  "Creating new configuration without saving - stopping all songs" },
                newTrail, { "=== onDontSave callback completed ===" }),
          { "Showing unsaved changes dialog", "Saving current config: " } },
        { "new, Save", true, { Choice::save }, [&] { flows.newConfigurationWithUnsavedCheck(); },
          join ({ "Unsaved changes detected, showing dialog before creating new config",
                  "=== onSave callback triggered (new config) ===", "Saving current config: ",
                  "Configuration saved before creating new config", "Cleaning up unsaved dialog",
                  "Creating new configuration - stopping all songs" },
                newTrail, { "=== onSave callback completed ===" }),
          { "Showing unsaved changes dialog" } },
    };

    const auto previousLog = zentrel::app::log::getFile();
    const auto logFile = temp.file ("trail.txt");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from the same file and flag, since the one before leaves its loaded
        // file or none as current. The show itself carries over, which does not matter to the log.
        flows.currentConfigFile = current;
        flows.hasUnsavedChanges = c.unsaved;
        host.unsavedReplies = c.replies;
        host.statuses.clear();
        // Lines left from the case before could satisfy an expected entry or trip an absent one.
        logFile.deleteFile();
        zentrel::app::log::setFile (logFile);
        c.run();
        zentrel::app::log::setFile (previousLog);

        juce::StringArray lines;
        lines.addLines (logFile.loadFileAsString());
        // Moves forward through the log and is not reset between entries, so the expected lines
        // must come in order while other lines may stand between them.
        int at = 0;
        for (const auto& beginning : c.expected)
        {
            while (at < lines.size() && ! lines[at].startsWith (beginning))
                ++at;
            ASSERT_LT (at, lines.size()) << "missing, or out of order: " << beginning << "\n" << lines.joinIntoString ("\n");
            // Steps past the matched line so that it cannot count twice: three "setUnsavedChanges:
            // true" entries need three such lines.
            ++at;
        }
        // Checks the whole log, including the lines that the search above skipped.
        for (const auto& line : lines)
            for (const auto& beginning : c.absent)
                EXPECT_FALSE (line.startsWith (beginning)) << line;
        EXPECT_TRUE (host.unsavedReplies.empty());
        // Only the failed load leaves the show with its changes.
        EXPECT_EQ (flows.hasUnsavedChanges, c.expected.contains ("Config load failed"));
    }

    // A load shows the search status for the slot's own file only, not for the playlist item's.
    flows.hasUnsavedChanges = false;
    host.statuses.clear();
    ASSERT_TRUE (flows.loadConfiguration (showFile, false));
    // Slot 0 is found through its relative path without a search, so slot 2 alone accounts for the
    // one status.
    EXPECT_EQ (1, (int) std::count (host.statuses.begin(), host.statuses.end(), getText ("status_searching_files")))
        << host.statuses.joinIntoString ("|");
    EXPECT_EQ (1, host.show.currentPage);
    EXPECT_EQ ("Configuration loaded: 2 pages", host.statuses[host.statuses.size() - 1]);
}

// A show whose share does not answer loads with one question for all its files: a file the share
// holds keeps the path the show gives (it is neither searched for by name nor marked missing, and
// the path is not corrected), while files known to be missing are searched for as before. A file
// of the same name below the show's folder would be found by a search, and a silent full path is
// kept even when its relative copy is there. Each corrected path marks the show changed once.
TEST_F (Flows, FilesOfAShareThatDoesNotAnswerKeepTheirPathsAndOnlyMissingOnesAreSearchedFor)
{
    const auto showFolder = temp.file ("Show");
    const auto share = temp.file ("Share");   // nothing of it is on this disk: only its answers tell
    // The slash at the end limits the match to paths below the share; without it a neighbour whose
    // name merely begins with "Share" would be silent too.
    host.silentShare = share.getFullPathName() + "/";
    const auto local = zentrel::test::makeMediaFile (showFolder.getChildFile ("Audio/local.wav"));
    // Relative copies of files on the share.
    for (auto* name : { "moved.wav", "item.wav" })
        zentrel::test::makeMediaFile (showFolder.getChildFile ("Audio").getChildFile (name));
    // Decoys: if a silent file were wrongly searched for, its copy here would be found and the
    // slot would get this path instead of the one on the share. nowhere.wav is left out on
    // purpose, as nothing may find it.
    for (auto* name : { "onshare.wav", "viarel.wav", "win.wav", "item.wav", "gone.wav" })
        zentrel::test::makeMediaFile (showFolder.getChildFile ("Found by name").getChildFile (name));
    const auto gone = temp.file ("Gone");

    // Empty values are left out of the object and not written as empty strings, so the reader
    // meets a show in which the property is absent.
    auto slot = [] (const juce::String& path, const juce::String& relative, const juce::String& title = {})
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("hasFile", true);
        o->setProperty ("filePath", path);
        if (relative.isNotEmpty())
            o->setProperty ("relativeFilePath", relative);
        if (title.isNotEmpty())
            o->setProperty ("customTitle", title);
        // The var takes over the raw pointer and frees the object with its last reference, so
        // nothing here has to be deleted.
        return juce::var (o);
    };
    auto item = [] (const juce::String& path, const juce::String& relative = {})
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("filePath", path);
        if (relative.isNotEmpty())
            o->setProperty ("relativeFilePath", relative);
        o->setProperty ("title", juce::File (path).getFileNameWithoutExtension());
        return juce::var (o);
    };

    struct Row
    {
        const char* what;
        juce::var slot;
        juce::String expected;   // the slot's file; empty: marked missing
        bool searched;
        // Counted by log lines: a file found on the disk adds one even if its path comes out the
        // same, as in the first row, while a silent or missing file adds none.
        bool corrected;          // marks the show changed
    };
    // Relative paths start from the show's folder, so "../Share/viarel.wav" becomes viarel.wav in
    // Share and is silent. A silent full path wins over a relative copy that is there; a full path
    // known to be gone, or one of another system, gives way to the relative one. The win.wav row
    // also needs its backslashes read as separators.
    const std::vector<Row> rows {
        { "a local file by its full path", slot (local.getFullPathName(), {}), local.getFullPathName(), false, true },
        { "a share's file, full and relative path silent", slot (share.getChildFile ("onshare.wav").getFullPathName(), "../Share/onshare.wav", "Cue on the share"),
          share.getChildFile ("onshare.wav").getFullPathName(), false, false },
        { "a full path gone, the relative one on the share", slot (gone.getChildFile ("viarel.wav").getFullPathName(), "../Share/viarel.wav"),
          share.getChildFile ("viarel.wav").getFullPathName(), false, false },
        { "a silent full path, the relative one there", slot (share.getChildFile ("moved.wav").getFullPathName(), "Audio/moved.wav"),
          share.getChildFile ("moved.wav").getFullPathName(), false, false },
        { "a path of another system, the relative one on the share", slot ("S:\\Share\\win.wav", "..\\Share\\win.wav"),
          share.getChildFile ("win.wav").getFullPathName(), false, false },
        { "a file known to be missing, found by name", slot (gone.getChildFile ("gone.wav").getFullPathName(), {}),
          showFolder.getChildFile ("Found by name/gone.wav").getFullPathName(), true, true },
        { "a file known to be missing, found nowhere", slot (gone.getChildFile ("nowhere.wav").getFullPathName(), {}), {}, true, false },
    };

    // Slot k of the page is row k of the table, which the checks rely on. The playlist comes after
    // the seven rows at index 7, so eight slots fit the page of 3 by 3.
    juce::Array<juce::var> slots;
    for (const auto& r : rows)
        slots.add (r.slot);
    auto* playlist = new juce::DynamicObject();
    playlist->setProperty ("slotMode", 1);
    // The first item has copies both at its relative path and in the decoy folder, and must still
    // keep its path on the share. The second is known to be missing, so it has to be searched for.
    playlist->setProperty ("playlistItems", juce::Array<juce::var> { item (share.getChildFile ("item.wav").getFullPathName(), "Audio/item.wav"),
                                                                     item (gone.getChildFile ("gone.wav").getFullPathName()) });
    slots.add (juce::var (playlist));
    auto* page = new juce::DynamicObject();
    page->setProperty ("name", "Shared");
    page->setProperty ("rows", 3);
    page->setProperty ("cols", 3);
    page->setProperty ("slots", slots);
    auto* root = new juce::DynamicObject();
    root->setProperty ("pages", juce::Array<juce::var> { juce::var (page) });
    const auto showFile = showFolder.getChildFile ("show.json");
    ASSERT_TRUE (showFile.replaceWithText (juce::JSON::toString (juce::var (root))));

    const auto previousLog = zentrel::app::log::getFile();
    zentrel::app::log::setFile (temp.file ("log.txt"));
    // Kept in a variable so that the log is put back before the ASSERT, which would otherwise
    // leave the test with the log still redirected.
    const bool loaded = flows.loadConfiguration (showFile, true);
    zentrel::app::log::setFile (previousLog);
    ASSERT_TRUE (loaded);

    // Asking once matters with a share that hangs: a question for each file would mean a wait for
    // each file.
    EXPECT_EQ (1, (int) host.fileQuestions.size()) << "every file is asked about at once";
    // A failed EXPECT lets the test continue, and indexing an empty vector is undefined, so the
    // details need this guard.
    if (! host.fileQuestions.empty())
    {
        EXPECT_TRUE (host.fileQuestions[0].contains (share.getChildFile ("item.wav").getFullPathName()));
        EXPECT_TRUE (host.fileQuestions[0].contains (local.getFullPathName()));
    }

    // Must be an ASSERT, because the reference below points into the first page.
    ASSERT_EQ (1, (int) host.show.pages.size());
    const auto& read = host.show.pages[0].slots;
    int searches = 0, corrections = 0;
    for (size_t k = 0; k < rows.size(); ++k)
    {
        SCOPED_TRACE (rows[k].what);
        if (rows[k].expected.isEmpty())
        {
            EXPECT_TRUE (read[k].missingFile);
            // A missing slot loses its path as well as getting the flag, so nothing can try to
            // play the old one.
            EXPECT_TRUE (read[k].filePath.isEmpty());
        }
        else
        {
            EXPECT_FALSE (read[k].missingFile);
            EXPECT_EQ (rows[k].expected, read[k].filePath);
        }
        // The totals come from the table, so a new row adjusts them by itself.
        searches += rows[k].searched ? 1 : 0;
        corrections += rows[k].corrected ? 1 : 0;
    }
    // A custom title survives although the file does not answer. Without one, the title is the
    // file name without its extension, as for viarel.
    EXPECT_EQ ("Cue on the share", read[1].title);
    EXPECT_EQ ("viarel", read[2].title);
    // Two searches here: gone.wav, which is found, and nowhere.wav, which is not. The playlist
    // item is searched for as well but shows no status.
    EXPECT_EQ (searches, (int) std::count (host.statuses.begin(), host.statuses.end(), getText ("status_searching_files")))
        << host.statuses.joinIntoString ("|");

    // The index after the last row, where the playlist slot was added.
    const auto& items = read[rows.size()].playlistItems;
    ASSERT_EQ (2u, items.size());
    EXPECT_EQ (share.getChildFile ("item.wav").getFullPathName(), items[0].filePath) << "kept, not searched for";
    EXPECT_EQ (showFolder.getChildFile ("Found by name/gone.wav").getFullPathName(), items[1].filePath);

    const auto logged = temp.file ("log.txt").loadFileAsString();
    for (auto* name : { "onshare.wav", "moved.wav" })
        EXPECT_TRUE (logged.contains ("      WARNING: File does not answer - kept at its path: " + share.getChildFile (name).getFullPathName())) << name;
    EXPECT_TRUE (logged.contains ("      WARNING: Playlist item file does not answer - kept at its path: " + share.getChildFile ("item.wav").getFullPathName()));
    EXPECT_TRUE (logged.contains ("      File found by search: " + showFolder.getChildFile ("Found by name/gone.wav").getFullPathName()));
    EXPECT_TRUE (logged.contains ("      WARNING: File not found - marking as missing"));
    // The slots' corrections, and the playlist item found by name.
    juce::StringArray lines;
    lines.addLines (logged);
    // Compares whole lines, not beginnings. Two rows are marked corrected, local.wav and gone.wav,
    // and the playlist item adds one, so three lines are expected.
    EXPECT_EQ (corrections + 1, (int) std::count (lines.begin(), lines.end(), juce::String ("setUnsavedChanges: true")));
}
