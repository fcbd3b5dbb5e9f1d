/*
 * Drives a real main window through closing, saving on close, the first key press and autoloading,
 * and checks the result in the window, on disk and in the log. The close questions are looked up
 * among the window's direct children and answered by calling their callbacks, so no mouse is
 * needed. What the main component holds is read through parts(). Tests that save or load a show
 * first point the home and settings folders at a temporary folder, which has to happen before the
 * window is made.
 */
#include <gtest/gtest.h>
#include "MainComponentAccess.h"
#include "TestSupport.h"
#include "app/ConfirmDialogs.h"
#include "app/DisplayConnection.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "app/Texts.h"
#include "model/ConfigurationFile.h"
#include "model/SettingsFile.h"
#include "program/zentrel0_1Application.h"
#include "ui/main/MainComponent.h"

#include <algorithm>
#include <cstdlib>

using namespace zentrel::app;
using namespace zentrel::ui;
using namespace zentrel::program;

namespace
{
    // Looks at direct children only and returns them in child order, which JUCE keeps from back to
    // front, so with two questions open the older one comes first. The pointers are not owned:
    // look them up again after an answer instead of using the old list.
    template <typename DialogType>
    std::vector<DialogType*> dialogsIn (juce::Component& window)
    {
        std::vector<DialogType*> found;
        for (auto* child : window.getChildren())
            if (auto* dialog = dynamic_cast<DialogType*> (child))
                found.push_back (dialog);
        return found;
    }

    // Points HOME, and the settings below XDG_CONFIG_HOME, at folders of the test's own while
    // it lives.
    struct ScopedHome
    {
        // The old values are copied into strings before anything is set, because a pointer from
        // getenv may no longer hold after setenv.
        explicit ScopedHome (const juce::File& home)
            : previous (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : ""),
              hadConfig (std::getenv ("XDG_CONFIG_HOME") != nullptr),
              previousConfig (hadConfig ? std::getenv ("XDG_CONFIG_HOME") : "")
        {
            // createDirectory makes missing parents too, so this also creates the home folder
            // itself.
            home.getChildFile (".config").createDirectory();
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        }
        ~ScopedHome()
        {
            ::setenv ("HOME", previous.c_str(), 1);
            // A variable that was not set is removed again instead of being left as an empty
            // string, which is why hadConfig is kept beside the old value.
            if (hadConfig)
                ::setenv ("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
            else
                ::unsetenv ("XDG_CONFIG_HOME");
        }
        std::string previous;
        // Has to stay declared before previousConfig: members are initialised in declaration
        // order, and the initialiser of previousConfig reads this flag.
        bool hadConfig;
        std::string previousConfig;
    };

    // Reads the whole log afresh on each call, so lines from earlier steps are in it as well.
    juce::StringArray logLines()
    {
        juce::StringArray lines;
        lines.addLines (zentrel::app::log::getFile().loadFileAsString());
        return lines;
    }
}

TEST (MainWindow, ClosingAsksAndNoKeepsTheWindowOpen)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    DisplayConnection::open();

    zentrel0_1Application::MainWindow window ("Zentrel");
    EXPECT_EQ (window.getName(), "Zentrel");
    EXPECT_TRUE (window.isVisible());
    auto* content = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);

    // The call returns with the question still open, so the test can inspect it and answer it
    // later.
    window.closeButtonPressed();
    auto confirms = dialogsIn<ConfirmDialog> (window);
    ASSERT_EQ (confirms.size(), 1u);
    EXPECT_TRUE (confirms[0]->isVisible());
    EXPECT_EQ (confirms[0]->getBounds().getCentre(), window.getLocalBounds().getCentre());

    // A second press while the question is open asks again, on top of the first question; each
    // answer takes away its own question only.
    const auto pressesLogged = []
    {
        const auto lines = logLines();
        return (int) std::count (lines.begin(), lines.end(), juce::String ("=== closeButtonPressed called ==="));
    };
    // The press above has already logged its line, so only the difference between two counts shows
    // what the next press adds.
    const int pressesBefore = pressesLogged();
    window.closeButtonPressed();
    EXPECT_EQ (pressesLogged(), pressesBefore + 1);
    auto both = dialogsIn<ConfirmDialog> (window);
    ASSERT_EQ (both.size(), 2u);
    EXPECT_EQ (both[0], confirms[0]);
    EXPECT_TRUE (both[1]->isVisible());
    EXPECT_EQ (both[1]->getBounds().getCentre(), window.getLocalBounds().getCentre());
    // A higher child index means nearer the front.
    EXPECT_GT (window.getIndexOfChildComponent (both[1]), window.getIndexOfChildComponent (both[0])) << "the newer question is in front";

    // The question has to be gone from the window by the time onNo returns, since no messages are
    // pumped before the check. The remaining pointer must be the first question itself, not a new
    // one like it.
    both[1]->onNo();
    EXPECT_EQ (dialogsIn<ConfirmDialog> (window), std::vector<ConfirmDialog*> { confirms[0] });
    confirms[0]->onNo();
    EXPECT_TRUE (dialogsIn<ConfirmDialog> (window).empty());
    EXPECT_TRUE (window.isVisible());

    // Unsaved changes: the other question; Cancel leaves the show as it is.
    content->setUnsavedChanges (true);
    // With the flag set, the same button has to bring up the other type of dialog and no plain
    // confirmation beside it.
    window.closeButtonPressed();
    EXPECT_TRUE (dialogsIn<ConfirmDialog> (window).empty());
    auto unsaved = dialogsIn<UnsavedChangesDialog> (window);
    ASSERT_EQ (unsaved.size(), 1u);
    unsaved[0]->onCancel();
    EXPECT_TRUE (dialogsIn<UnsavedChangesDialog> (window).empty());
    EXPECT_TRUE (parts (*content).hasUnsavedChanges);
    zentrel::test::pumpMessages (50);
}

TEST (MainWindow, SaveOnCloseWithoutAShowFileUsesTheDefaultFolder)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    DisplayConnection::open();
    zentrel::test::TempFolder temp;
    // Declared after temp and before the window, so on leaving the test the window goes first,
    // then the environment is restored, and the temporary folder is deleted last.
    ScopedHome home (temp.file ("home"));

    zentrel0_1Application::MainWindow window ("Zentrel");
    auto* content = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);

    // The show file in use was deleted from disk meanwhile: the default place is used instead.
    parts (*content).currentConfigFile = temp.file ("vanished.json");
    content->setUnsavedChanges (true);
    window.closeButtonPressed();
    auto unsaved = dialogsIn<UnsavedChangesDialog> (window);
    ASSERT_EQ (unsaved.size(), 1u);
    // requestQuit keeps its default here, which does nothing when there is no application object.
    unsaved[0]->onSave();

    EXPECT_TRUE (dialogsIn<UnsavedChangesDialog> (window).empty());
    EXPECT_FALSE (parts (*content).hasUnsavedChanges);
    EXPECT_FALSE (temp.file ("vanished.json").exists());

    // The show went to "default_config.json" in the default folder, and reads back whole.
    const auto saved = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                           .getChildFile ("Zentrel").getChildFile ("default_config.json");
    ASSERT_TRUE (saved.existsAsFile());
    // Guards the redirection: had the documents folder been looked up outside the temporary home,
    // the save would have landed among the user's own files.
    EXPECT_TRUE (saved.isAChildOf (temp.folder));
    const auto read = zentrel::model::ConfigurationReader::readFile (saved);
    ASSERT_TRUE (read.ok) << read.error;
    // Stops the test on a mismatch, because the loop below indexes the pages read back by the
    // number of pages in the component.
    ASSERT_EQ ((int) read.show.pages.size(), parts (*content).pages.size());
    for (int i = 0; i < parts (*content).pages.size(); ++i)
    {
        EXPECT_EQ (read.show.pages[(size_t) i].name, parts (*content).pages[i]->getName());
        EXPECT_EQ ((int) read.show.pages[(size_t) i].slots.size(), parts (*content).pages[i]->buttons.size());
    }
    ASSERT_TRUE (zentrel::test::deliverPostedMessages());
}

TEST (MainWindow, SaveOnCloseQuitsOnlyOnceTheShowIsWritten)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    DisplayConnection::open();
    zentrel::test::TempFolder temp;
    ScopedHome home (temp.file ("home"));

    zentrel0_1Application::MainWindow window ("Zentrel");
    int quitRequests = 0;
    // Replaces the real quit request with a counter, so that a save that fails (0) and one that
    // works (1) can be told apart while the window lives on.
    window.requestQuit = [&quitRequests] { ++quitRequests; };
    auto* content = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);

    // No show file yet, and a file stands where the default folder belongs: the save fails.
    const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Zentrel");
    // The documents folder may not exist yet in a fresh home, and the blocking file can only be
    // created inside an existing folder.
    folder.getParentDirectory().createDirectory();
    // A plain file of this name cannot contain default_config.json, so the save fails whatever the
    // user's rights, even for root.
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    content->setUnsavedChanges (true);
    window.closeButtonPressed();
    auto unsaved = dialogsIn<UnsavedChangesDialog> (window);
    ASSERT_EQ (unsaved.size(), 1u);
    unsaved[0]->onSave();

    EXPECT_EQ (quitRequests, 0) << "the window stays open";
    // A failed save must leave the changes marked as unsaved; otherwise the next close would ask
    // the plain question and the show could be lost.
    EXPECT_TRUE (parts (*content).hasUnsavedChanges);
    EXPECT_TRUE (parts (*content).statusLabel.getText().startsWith ("ERROR: ")) << parts (*content).statusLabel.getText();
    EXPECT_TRUE (logLines().contains ("ERROR: Show not saved on closing - the window stays open"));
    EXPECT_TRUE (dialogsIn<UnsavedChangesDialog> (window).empty());

    // With the way free, the same answer saves and quits.
    ASSERT_TRUE (folder.deleteFile());
    // The flag is not set again here: it is still on from the failed save, and that is what brings
    // the unsaved question back.
    window.closeButtonPressed();
    unsaved = dialogsIn<UnsavedChangesDialog> (window);
    ASSERT_EQ (unsaved.size(), 1u);
    unsaved[0]->onSave();
    EXPECT_EQ (quitRequests, 1);
    EXPECT_FALSE (parts (*content).hasUnsavedChanges);
    EXPECT_TRUE (folder.getChildFile ("default_config.json").existsAsFile());
    zentrel::test::pumpMessages (50);
}

TEST (MainWindow, FirstKeyReachesTheMainComponentWithoutAClick)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    ZENTREL_REQUIRE_SERVICE (juce::File ("/usr/bin/xdotool").existsAsFile(), "xdotool");
    DisplayConnection::open();
    zentrel::test::TempFolder temp;
    ScopedHome home (temp.file ("home"));

    {
        zentrel0_1Application::MainWindow window ("Zentrel");
        auto* content = dynamic_cast<MainComponent*> (window.getContentComponent());
        ASSERT_NE (content, nullptr);
        // A known text that differs from the expected one, so the final check can only pass once
        // the key has changed it.
        content->setStatusText ("before any key");

        // The operator presses Escape on the fresh window, with no click first.
        EXPECT_TRUE (zentrel::test::waitUntil ([&] { return content->hasKeyboardFocus (false); }, 5000));
        zentrel::test::pumpMessages (200);   // the display's own focus events arrive after the grab
        juce::ChildProcess xdotool;
        // The key goes through the display to whichever window has its focus, so this tests the
        // whole way in and not just a call to the key handler.
        ASSERT_TRUE (xdotool.start ("xdotool key Escape"));
        xdotool.waitForProcessToFinish (5000);
        EXPECT_TRUE (zentrel::test::waitUntil ([&] { return parts (*content).statusLabel.getText() == getText ("status_stopped_all"); }, 5000));
    }
}

// A show set to load at start-up comes up on the page it was saved on: the tab strip marks that
// page's tab, in sight, and the < > buttons go as far as there are pages on either side.
TEST (MainWindow, AnAutoloadedShowMarksTheTabOfThePageItShows)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    DisplayConnection::open();
    zentrel::test::TempFolder temp;
    ScopedHome home (temp.file ("home"));

    struct Case { int pages; int savedPage; };
    // The last of three pages, one with neighbours on both sides, and the tenth of twelve, where
    // the strip has many more tabs to keep in sight.
    for (auto c : { Case { 3, 2 }, Case { 4, 1 }, Case { 12, 9 } })
    {
        SCOPED_TRACE (juce::String (c.pages) + " pages, saved on page " + juce::String (c.savedPage + 1));
        zentrel::model::ShowDocument show;
        for (int i = 0; i < c.pages; ++i)
            show.pages.push_back (zentrel::model::PageData::make (2, 2, "Act " + juce::String (i + 1), 0xff336699));
        // Counts from zero: in the first case 2 means the third page, "Act 3".
        show.currentPage = c.savedPage;
        const auto file = temp.file ("show" + juce::String (c.pages) + ".json");
        ASSERT_TRUE (zentrel::model::ConfigurationWriter::saveConfiguration (file, show, {}, {}, {}).wasOk());
        zentrel::model::SettingsValues values;
        values.autoloadConfig = file.getFullPathName();
        // The settings must be on disk before the window below is made, as they are what names the
        // show to load.
        ASSERT_TRUE (zentrel::model::SettingsFile::saveSettings (zentrel::app::paths::settingsFile(), values).wasOk());

        zentrel0_1Application::MainWindow window ("Zentrel");
        auto* content = dynamic_cast<MainComponent*> (window.getContentComponent());
        ASSERT_NE (content, nullptr);
        zentrel::test::pumpMessages (200);
        ASSERT_TRUE (logLines().contains ("Autoload successful"));

        auto& bar = parts (*content).pageTabBar;
        // Ends the test if tabs are missing, since the tab buttons are used below without a null
        // check.
        ASSERT_EQ (bar.getNumTabs(), c.pages);
        EXPECT_EQ (content->getCurrentPageIndex(), c.savedPage);
        // Collects every active tab instead of testing one: the first case must give "2", while a
        // stale mark on the first tab would give "0,2" and no mark an empty text.
        juce::StringArray marked;
        for (int i = 0; i < bar.getNumTabs(); ++i)
            if (bar.getTabButton (i)->isActive)
                marked.add (juce::String (i));
        EXPECT_EQ (marked.joinIntoString (","), juce::String (c.savedPage)) << "the tabs marked as the page shown";
        EXPECT_EQ (bar.getActiveTabIndex(), c.savedPage);
        EXPECT_TRUE (bar.getTabButton (c.savedPage)->isVisible());
        EXPECT_EQ (bar.getTabButton (c.savedPage)->name, "Act " + juce::String (c.savedPage + 1));
        // For 3 pages saved on index 2, left is enabled and right is not; for 4 pages on index 1,
        // both are.
        EXPECT_EQ (parts (*content).scrollLeftButton.isEnabled(), c.savedPage > 0);
        EXPECT_EQ (parts (*content).scrollRightButton.isEnabled(), c.savedPage < c.pages - 1);

        // The arrows go on from the page shown, and the strip follows them.
        const bool last = c.savedPage == c.pages - 1;
        (last ? parts (*content).scrollLeftButton : parts (*content).scrollRightButton).triggerClick();
        // triggerClick only posts the click, so the page does not change until messages are
        // handled.
        zentrel::test::pumpMessages (50);
        // From the last page the step goes back, otherwise forward: 2 to 1, 1 to 2 and 9 to 10 in
        // the three cases.
        const int next = c.savedPage + (last ? -1 : 1);
        EXPECT_EQ (content->getCurrentPageIndex(), next);
        EXPECT_EQ (bar.getActiveTabIndex(), next);
    }
}
