/*
 * Drives the page manager of a show through a test host and checks, after each operation, that the
 * page list, the tab component, the tab strip, the status line and the host's bookkeeping still
 * agree. The tests act through the manager's direct calls, its tab menu results and the buttons of
 * its dialogs, then read back pages and slot records. A thread that runs through the tests is
 * button lifetime: an operation that destroys slots must have the host forget them, so that the
 * playing set, the selection, the slot directory and handles hold nothing dead. The host collects
 * its records over a whole test, so a test that counts them for one operation clears them first.
 */
#include "PageTestHost.h"
#include "StalledShare.h"
#include "ui/main/NewPageDialog.h"

using namespace zentrel::model;
using namespace zentrel::ui;

using namespace pages_test;

namespace
{
    // Members are destroyed in reverse order of declaration, so the host with its pages goes
    // first, then the folder its slots' files lie in, then the language setting.
    struct PagesFixture : public ::testing::Test
    {
        ScopedEnglish english;
        zentrel::test::TempFolder temp;
        TestHost host;

        // Passes an empty name, so the manager names the pages itself by their number. Each page
        // becomes the current one as it is made, so afterwards the last page is current unless the
        // twenty-page limit stopped the call.
        void makePages (int count, int rows = 2, int columns = 2)
        {
            for (int i = 0; i < count; ++i)
                host.pm().createNewPage (rows, columns, {});
        }

        // Every button that is gone now was forgotten by the host before it went.
        static void expectDestroyedWereForgotten (const std::vector<juce::Component::SafePointer<SongButton>>& before,
                                                  const std::set<SongButton*>& forgotten, int expectedGone)
        {
            // A SafePointer reads null once its component is deleted, which makes this a count of
            // real deletions and not of pages removed from a list.
            int gone = 0;
            for (auto& b : before)
                if (b == nullptr)
                    ++gone;
            EXPECT_EQ (gone, expectedGone);
            // Compares numbers, not addresses: the set must be empty before the operation under
            // test, or earlier deletions are counted too.
            EXPECT_EQ ((int) forgotten.size(), expectedGone);
        }
    };
}

// Two pages leave the show unchanged in the user's eyes and the third marks it unsaved; a new show
// also has two pages, as the reset test further down shows.
TEST_F (PagesFixture, CreateNamesPagesMarksChangesFromTheThirdAndStopsAtTwenty)
{
    makePages (2);
    EXPECT_FALSE (host.unsaved);
    makePages (1);
    EXPECT_TRUE (host.unsaved);

    ASSERT_EQ (host.pages.size(), 3);
    EXPECT_EQ (host.page (2).getName(), "Page 3");
    EXPECT_EQ (host.tabs.getNumTabs(), 3);
    EXPECT_EQ (host.strip.getNumTabs(), 3);
    // Both tab displays keep their own current index, so each is checked: after three pages it is
    // 2 in both.
    EXPECT_EQ (host.tabs.getCurrentTabIndex(), 2);
    EXPECT_EQ (host.strip.getActiveTabIndex(), 2);
    EXPECT_EQ (host.strip.getTabButton (2)->colour, host.page (2).getStandardColour());

    // Every slot is wired, including the lock queries and the change report.
    auto* slot = host.page (0).buttons[0];
    EXPECT_TRUE (slot->onClick && slot->isColorPickerLocked && slot->onChanged && slot->onAboutToBeDeleted);
    slot->onClick (slot);
    EXPECT_EQ (host.clicked.size(), 1u);

    // 3 + 16 gives 19 pages, one below the limit, so the next creation must still succeed and the
    // one after it must be refused.
    makePages (16);
    EXPECT_EQ (host.pages.size(), 19);
    makePages (1);
    EXPECT_EQ (host.page (19).getName(), "Page 20");
    // A refusal returns null and leaves the pages and tabs at 20; the status line and the log each
    // get their own message.
    EXPECT_EQ (host.pm().createNewPage (2, 2, {}), nullptr);
    EXPECT_EQ (host.pages.size(), 20);
    EXPECT_EQ (host.tabs.getNumTabs(), 20);
    EXPECT_EQ (host.lastStatus(), "Maximum number of tabs (20) reached");
    EXPECT_TRUE (host.logs.contains ("Cannot create new page - maximum tab limit reached"));
    EXPECT_FALSE (menuItemEnabled (host.pm().buildPageTabMenu (0), 5));   // duplicate
}

TEST_F (PagesFixture, TabMenuEntriesFollowPageCountAndPlayback)
{
    makePages (1);
    auto menu = host.pm().buildPageTabMenu (0);
    EXPECT_TRUE (menuItemEnabled (menu, 1));
    EXPECT_TRUE (menuItemEnabled (menu, 5));
    EXPECT_FALSE (menuItemEnabled (menu, 6));
    EXPECT_FALSE (menuItemEnabled (menu, 7));
    EXPECT_FALSE (menuItemEnabled (menu, 4));

    // With 1 + 2 = 3 pages, index 1 has a neighbour on both sides, so neither end of the list can
    // be what disables an entry here.
    makePages (2);
    menu = host.pm().buildPageTabMenu (1);
    EXPECT_TRUE (menuItemEnabled (menu, 6));
    EXPECT_TRUE (menuItemEnabled (menu, 7));
    EXPECT_TRUE (menuItemEnabled (menu, 4));

    // The playing slot is on page 0 while the menu is for page 1: playback on another page is
    // enough to disable entries 6 and 7.
    host.playing.insert (host.page (0).buttons[0]);
    menu = host.pm().buildPageTabMenu (1);
    EXPECT_FALSE (menuItemEnabled (menu, 6));
    EXPECT_FALSE (menuItemEnabled (menu, 7));

    // The result is checked again when it arrives: a move while playing does nothing.
    host.pm().handlePageTabMenuResult (1, 7);
    EXPECT_EQ (host.page (1).getName(), "Page 2");
}

TEST_F (PagesFixture, RenameRecolourAndMove)
{
    makePages (3);
    // The third page has just set the flag, so it is cleared here for the rename checks to mean
    // something.
    host.unsaved = false;

    // An empty name is ignored and does not mark the show as changed.
    host.pm().applyPageRename (&host.page (1), "");
    EXPECT_EQ (host.page (1).getName(), "Page 2");
    EXPECT_FALSE (host.unsaved);
    // Surrounding spaces are kept as typed, and the new name has to reach three places: the page,
    // the tab component and the strip.
    host.pm().applyPageRename (&host.page (1), "  Act 2 ");
    EXPECT_EQ (host.page (1).getName(), "  Act 2 ");
    EXPECT_EQ (host.tabs.getTabNames()[1], "  Act 2 ");
    EXPECT_EQ (host.strip.getTabButton (1)->name, "  Act 2 ");
    EXPECT_TRUE (host.unsaved);

    const auto red = juce::Colour (0xffdc2626);
    // Colouring a page changes its standard colour and its strip button as well as the slots, and
    // each slot counts as having a custom colour afterwards.
    host.pm().colourAllSlotsOnPage (0, red);
    EXPECT_EQ (host.page (0).getStandardColour(), red);
    EXPECT_EQ (host.strip.getTabButton (0)->colour, red);
    for (auto* b : host.page (0).buttons)
    {
        EXPECT_EQ (b->getColour(), red);
        EXPECT_TRUE (b->hasCustomColour());
    }
    EXPECT_EQ (host.lastStatus(), "All slots colored in Page 1");
    host.pm().colourAllSlotsOnPage (7, red);   // no such page: nothing

    // Moving a page that is not current makes it current.
    host.pm().movePageRight (0);
    EXPECT_EQ (host.page (1).getName(), "Page 1");
    EXPECT_EQ (host.page (0).getName(), "  Act 2 ");
    EXPECT_EQ (host.tabs.getCurrentTabIndex(), 1);
    EXPECT_EQ (host.strip.getActiveTabIndex(), 1);
    EXPECT_EQ (host.tabs.getTabNames()[1], "Page 1");
    // The tab must show the very same page object: a move reorders pages and does not build new
    // ones.
    EXPECT_EQ (host.tabs.getTabContentComponent (1), &host.page (1));
    EXPECT_EQ (host.strip.getTabButton (1)->colour, red);
    EXPECT_TRUE (host.logs.contains ("Page moved right successfully: Page 1 (0 -> 1)"));

    // The order is now Act 2, Page 1, Page 3. Moving index 2 to the left gives Act 2, Page 3, Page
    // 1, and the current tab follows the moved page to index 1.
    host.pm().movePageLeft (2);
    EXPECT_EQ (host.page (1).getName(), "Page 3");
    EXPECT_EQ (host.tabs.getCurrentTabIndex(), 1);
    EXPECT_EQ (host.lastStatus(), "Page moved: Page 3");

    // The first page cannot go left nor the last one right. Both calls leave the order alone and
    // write a log line.
    host.pm().movePageLeft (0);
    host.pm().movePageRight (2);
    EXPECT_TRUE (host.logs.contains ("Cannot move page left - invalid index or already at first position"));
    EXPECT_TRUE (host.logs.contains ("Cannot move page right - invalid index or already at last position"));

    host.playing.insert (host.page (0).buttons[0]);
    host.pm().movePageRight (0);
    EXPECT_EQ (host.lastStatus(), "Cannot move pages during playback");
    EXPECT_EQ (host.page (0).getName(), "  Act 2 ");
}

TEST_F (PagesFixture, DuplicateCopiesContentButNotExclusiveMissingOrSceneFades)
{
    makePages (2, 2, 3);
    // Page 1 is the last of two pages with 2 x 3 slots, so its copy is found at index 2.
    auto& source = host.page (1);
    const auto file = makeFile (temp, "Intro.wav");

    // This slot carries one of each kind of content, so that a field dropped by the copy shows up
    // below.
    auto* single = source.buttons[0];
    single->setFilePath (file);
    single->setCustomTitle ("Opening");
    single->setColour (juce::Colour (0xff16a34a), true);
    single->setSinglePlayback (true);
    single->setVolume (1.5f);
    single->getData().useFadeIn = false;
    single->getData().messageMarkers.push_back ({});

    auto* missing = source.buttons[1];
    // No file is made under this path, so the copy has to leave the slot empty.
    missing->setFilePath (temp.file ("gone.wav").getFullPathName());
    missing->setColour (juce::Colour (0xff9333ea), true);

    auto* scene = source.buttons[2];
    scene->setSlotMode (SlotMode::Scene);
    scene->getData().sceneMessages.push_back ({});
    scene->getData().messageMarkers.push_back ({});

    host.pm().duplicatePage (1);
    ASSERT_EQ (host.pages.size(), 3);
    auto& copy = host.page (2);
    EXPECT_EQ (copy.getName(), "Page 2 Copy");
    EXPECT_EQ (copy.getStandardColour(), source.getStandardColour());
    EXPECT_EQ (host.tabs.getCurrentTabIndex(), 2);
    EXPECT_EQ (host.lastStatus(), "Page duplicated: Page 2 Copy");
    EXPECT_TRUE (host.unsaved);

    auto& d0 = copy.buttons[0]->getData();
    EXPECT_EQ (d0.filePath, file);
    EXPECT_EQ (d0.title, "Opening");
    EXPECT_TRUE (d0.hasCustomColour);
    // The record holds the colour as a plain ARGB number, while the button takes a juce::Colour.
    EXPECT_EQ (d0.colour, 0xff16a34au);
    // The exclusive playback flag is the one setting of this slot that the copy must not take
    // over.
    EXPECT_FALSE (d0.singlePlayback);
    EXPECT_FLOAT_EQ (d0.volume, 1.5f);
    EXPECT_FALSE (d0.useFadeIn);
    EXPECT_EQ (d0.messageMarkers.size(), 1u);

    auto& d1 = copy.buttons[1]->getData();
    // For a missing file the whole slot falls back, not just the path: the purple custom colour is
    // gone too and the page's standard colour is used.
    EXPECT_TRUE (d1.filePath.isEmpty());
    EXPECT_EQ (d1.colour, source.standardColour);
    EXPECT_FALSE (d1.hasCustomColour);

    auto& d2 = copy.buttons[2]->getData();
    EXPECT_EQ (d2.slotMode, (int) SlotMode::Scene);
    EXPECT_EQ (d2.sceneMessages.size(), 1u);
    EXPECT_EQ (d2.messageMarkers.size(), 1u);
    // The copy of a scene slot has both fades off, while its messages and markers come along.
    EXPECT_FALSE (d2.useFadeIn);
    EXPECT_FALSE (d2.useFadeOut);
    // The default title counts from one: position 2 is "Slot 3".
    EXPECT_EQ (d2.title, "Slot 3");
}

TEST_F (PagesFixture, DeleteSelectsThePageBeforeAndLastPageBecomesADefaultPage)
{
    makePages (4);
    // The last page is made current and a slot on page 0 plays, so deleting page 0 shows what
    // happens to a playing slot on a page that is not in front.
    host.tabs.setCurrentTabIndex (3);
    host.playing.insert (host.page (0).buttons[1]);
    auto before = host.allButtons();

    host.pm().deletePage (0);
    ASSERT_EQ (host.pages.size(), 3);
    EXPECT_EQ (host.page (0).getName(), "Page 2");
    // There is no page before index 0, so the selection stays at 0, which is now Page 2.
    EXPECT_EQ (host.tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ (host.strip.getNumTabs(), 3);
    EXPECT_EQ (host.strip.getTabButton (0)->name, "Page 2");
    EXPECT_TRUE (host.stopped.empty());                 // not the current page
    EXPECT_TRUE (host.playing.empty());                 // forgotten on the way out
    EXPECT_EQ (host.lastStatus(), "Tab deleted");
    // One page of 2 x 2 slots went, so 4 buttons must be gone and 4 forgotten.
    expectDestroyedWereForgotten (before, host.forgotten, 4);

    // Deleted from the end, so that the second index is still right after the first deletion; Page
    // 2 is left.
    host.pm().deletePage (2);
    host.pm().deletePage (1);
    ASSERT_EQ (host.pages.size(), 1);
    host.pm().deletePage (0);
    // The list never stays empty after a deletion: the last page is replaced by a fresh one with
    // 16 slots, named Page 1 again.
    ASSERT_EQ (host.pages.size(), 1);
    EXPECT_EQ (host.page (0).getName(), "Page 1");
    EXPECT_EQ (host.page (0).buttons.size(), 16);
    EXPECT_EQ (host.tabs.getNumTabs(), 1);
    EXPECT_EQ (host.tabs.getTabContentComponent (0), &host.page (0));
    EXPECT_EQ (host.lastStatus(), "Tab deleted - new default tab created");
    host.pm().deletePage (5);   // outside: nothing
    EXPECT_EQ (host.pages.size(), 1);
}

TEST_F (PagesFixture, DeleteQuestionsNameTheirPageNotAnIndex)
{
    makePages (3);
    // Asking twice about the same page opens two questions side by side, both about Page 1.
    host.pm().confirmDeletePage (0);
    host.pm().confirmDeletePage (0);
    ASSERT_EQ (host.pm().getDeleteDialogs().size(), 2);
    auto* first = host.pm().getDeleteDialogs()[0];
    auto* second = host.pm().getDeleteDialogs()[1];
    EXPECT_EQ (first->getParentComponent(), &host.window);

    // After this Yes, index 0 belongs to Page 2. A question that had remembered the index would
    // delete the wrong page next.
    press (first->onYes);
    ASSERT_EQ (host.pages.size(), 2);
    EXPECT_EQ (host.page (0).getName(), "Page 2");

    // The second question asked about the page already deleted: Page 2 stays.
    press (second->onYes);
    EXPECT_EQ (host.pages.size(), 2);
    EXPECT_EQ (host.page (0).getName(), "Page 2");
    EXPECT_EQ (host.pm().getDeleteDialogs().size(), 0);

    host.pm().confirmDeletePage (1);
    press (host.pm().getDeleteDialogs()[0]->onNo);
    EXPECT_EQ (host.pages.size(), 2);
    EXPECT_EQ (host.window.getNumChildComponents(), 2);   // tabs and strip only
}

TEST_F (PagesFixture, ResizeKeepsColoursAndFilesThatFitAndForgetsTheOldButtons)
{
    makePages (2, 4, 4);
    auto& old = host.page (0);
    const auto file = makeFile (temp, "Bell.wav");
    // Position 5 in a 4 x 4 grid is row 1, column 1. Slots keep their row and column in a resize,
    // not their position number.
    old.buttons[5]->setFilePath (file);
    old.buttons[5]->setCustomTitle ("Custom");
    old.buttons[5]->setColour (juce::Colour (0xffdc2626), true);
    old.buttons[5]->setVolume (0.5f);
    // Row 1, column 0: the slot still fits into 2 x 2, so its empty successor is due to the
    // missing file and not to the smaller grid.
    old.buttons[4]->setFilePath (temp.file ("missing.wav").getFullPathName());
    old.buttons[0]->setSlotMode (SlotMode::Playlist);

    // One slot is selected and another one plays, so both lists hold buttons that the resize is
    // about to destroy.
    host.clip().toggleSlotSelection (old.buttons[1], true);
    host.playing.insert (old.buttons[2]);
    // Another page is in front, which lets the check below show that resizing brings the resized
    // page forward.
    host.tabs.setCurrentTabIndex (1);
    const auto standard = old.getStandardColour();
    auto before = host.allButtons();

    host.pm().resizeTab (0, 2, 2);
    ASSERT_EQ (host.pages.size(), 2);
    auto& fresh = host.page (0);
    EXPECT_EQ (fresh.getName(), "Page 1");
    EXPECT_EQ (fresh.getStandardColour(), standard);
    ASSERT_EQ (fresh.buttons.size(), 4);
    EXPECT_EQ (host.tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ (host.tabs.getTabContentComponent (0), &fresh);
    EXPECT_EQ (host.lastStatus(), "Tab resized to 2x2 (4 slots)");
    EXPECT_TRUE (host.logs.contains ("Tab Page 1 resized from 4x4 to 2x2"));
    EXPECT_TRUE (host.unsaved);

    // Old 1, 2, 5, 6 become new 1 to 4; old slot 6 keeps its file and colour only.
    auto& kept = fresh.buttons[3]->getData();
    // Row 1, column 1 was 1 * 4 + 1 = 5 and becomes 1 * 2 + 1 = 3.
    EXPECT_EQ (kept.filePath, file);
    // The custom title is not carried over, so the title comes from the file name again. Volume
    // and the custom colour flag also return to their defaults, although the colour itself stays.
    EXPECT_EQ (kept.title, "Bell");
    EXPECT_FALSE (kept.hasCustomTitle);
    EXPECT_EQ (kept.colour, 0xffdc2626u);
    EXPECT_FALSE (kept.hasCustomColour);
    EXPECT_FLOAT_EQ (kept.volume, 1.0f);
    EXPECT_TRUE (fresh.buttons[2]->getData().filePath.isEmpty());   // old 5: file missing
    // The old slot here was a playlist; the mode is not carried over.
    EXPECT_EQ (fresh.buttons[0]->getSlotMode(), (int) SlotMode::Single);

    // Stopped while playing, then forgotten: the selection and the playing list hold nothing old.
    EXPECT_EQ (host.stopped.size(), 16u);
    EXPECT_TRUE (host.playing.empty());
    EXPECT_EQ (host.clip().getSelectionCount(), 0);
    expectDestroyedWereForgotten (before, host.forgotten, 16);
    // The new buttons need the deletion callback as well, or the next operation that destroys them
    // would leave their pointers in the host's lists.
    EXPECT_TRUE (fresh.buttons[0]->onAboutToBeDeleted != nullptr);

    // Growing 2x3 to 3x4 moves old slot 6 to new slot 7.
    host.pm().resizeTab (1, 2, 3);
    // In 2 x 3 the last slot, 5, is row 1, column 2; with four columns that is 1 * 4 + 2 = 6.
    host.page (1).buttons[5]->setFilePath (file);
    host.pm().resizeTab (1, 3, 4);
    EXPECT_EQ (host.page (1).buttons[6]->getFilePath(), file);
    // These positions did not exist in the old grid: 3 and 7 are the new fourth column, 8 to 11
    // the new third row.
    for (int k : { 3, 7, 8, 9, 10, 11 })
        EXPECT_TRUE (host.page (1).buttons[k]->getFilePath().isEmpty());

    host.pm().resizeTab (9, 1, 1);   // outside: nothing
    EXPECT_EQ (host.page (1).buttons.size(), 12);
}

// A page made again from a page whose share has stopped answering keeps the share's files (the
// slots show them again once it answers) and leaves out only a file known to be gone; neither
// the resize nor the duplicate waits for the share beyond a bound (a guard: it never answers).
TEST_F (PagesFixture, ResizeAndDuplicateKeepTheFilesOfAShareThatDoesNotAnswer)
{
    makePages (1, 2, 2);
    auto& page = host.page (0);
    const auto share = temp.file ("share");
    ASSERT_TRUE (share.createDirectory());
    // The files are made and assigned before the share stalls, as making one afterwards would
    // itself touch the stalled folder.
    const auto far = makeFile (temp, "share/far.wav");
    const auto near = makeFile (temp, "near.wav");
    page.buttons[0]->setFilePath (far);
    // This path lies outside the share, so its absence can be known while the share is silent.
    page.buttons[1]->setFilePath (temp.file ("gone.wav").getFullPathName());
    page.buttons[2]->setFilePath (near);

    zentrel::test::StalledShare stalled (share);
    // Keeps a faulty build from hanging: a step that waits for the share is let go after 10000 ms
    // and then fails the 2000 ms bound and the watchdog check at the end.
    stalled.releaseAfter (10000);
    auto msTaken = [] (const std::function<void()>& step)
    {
        const auto start = juce::Time::getMillisecondCounter();
        step();
        // The counter is an unsigned 32-bit number, so the difference stays right even if it wraps
        // around between the two readings.
        return juce::Time::getMillisecondCounter() - start;
    };

    EXPECT_LT (msTaken ([&] { host.pm().duplicatePage (0); }), 2000u);
    auto& copy = host.page (1);
    EXPECT_EQ (copy.buttons[0]->getFilePath(), far);
    EXPECT_TRUE (copy.buttons[1]->getFilePath().isEmpty());
    EXPECT_EQ (copy.buttons[2]->getFilePath(), near);

    EXPECT_LT (msTaken ([&] { host.pm().resizeTab (0, 2, 3); }), 2000u);
    auto& fresh = host.page (0);
    EXPECT_EQ (fresh.buttons[0]->getFilePath(), far);
    EXPECT_TRUE (fresh.buttons[1]->getFilePath().isEmpty());
    // From 2 x 2 to 2 x 3, row 1, column 0 moves from position 2 to 1 * 3 + 0 = 3.
    EXPECT_EQ (fresh.buttons[3]->getFilePath(), near);
    // Two operations have looked at the far file by now, yet no more than one wait for it was open
    // at a time.
    EXPECT_EQ (stalled.mostWaitingAtOnce (far), 1);
    EXPECT_FALSE (stalled.wasReleasedByWatchdog());
}

TEST_F (PagesFixture, GridDialogValuesClampingAndLaunches)
{
    {
        NewPageDialog dialog;
        EXPECT_EQ (dialog.getRows(), 6);
        EXPECT_EQ (dialog.getTotalLabel().getText(), "Total slots 36");
        // Rows and columns are each held between 1 and 8, so 0 becomes 1 and 12 becomes 8. At a
        // limit the button that would go past it is disabled.
        dialog.setRowsAndColumns (0, 12);
        EXPECT_EQ (dialog.getRowsValueLabel().getText(), "1");
        EXPECT_EQ (dialog.getColumnsValueLabel().getText(), "8");
        EXPECT_FALSE (dialog.getRowsMinusButton().isEnabled());
        EXPECT_FALSE (dialog.getColumnsPlusButton().isEnabled());
        // Calling onClick directly runs the handler even when the button is disabled. Ten steps
        // from 1 would reach 11, so stopping at 8 shows that the limit holds without the disabled
        // button.
        for (int i = 0; i < 10; ++i)
            dialog.getRowsPlusButton().onClick();
        EXPECT_EQ (dialog.getRows(), 8);
        EXPECT_EQ (dialog.getTotalLabel().getText(), "Total slots 64");
        EXPECT_FALSE (dialog.getRowsPlusButton().isEnabled());
        dialog.getColumnsMinusButton().onClick();
        EXPECT_EQ (dialog.getColumns(), 7);

        int confirmedRows = 0, confirmedColumns = 0, cancels = 0;
        dialog.onConfirm = [&] (int r, int c) { confirmedRows = r; confirmedColumns = c; };
        dialog.onCancel = [&] { ++cancels; };
        dialog.getOkButton().onClick();
        EXPECT_TRUE (dialog.isConfirmed());
        EXPECT_EQ (confirmedRows, 8);
        EXPECT_EQ (confirmedColumns, 7);
        // Cancel after OK takes the confirmation back, so isConfirmed tells of the last button
        // pressed.
        dialog.getCancelButton().onClick();
        EXPECT_FALSE (dialog.isConfirmed());
        EXPECT_EQ (cancels, 1);

        dialog.setSize (400, 300);
        EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (95, 240, 100, 40));
        EXPECT_EQ (dialog.getRowsPlusButton().getBounds(), juce::Rectangle<int> (240, 75, 40, 50));
    }

    makePages (1);
    host.pm().showNewPageDialog();
    auto* dialog = host.pm().getNewPageDialog();
    ASSERT_NE (dialog, nullptr);
    // A 400 x 300 dialog centred in a window of 1000 x 700 starts at (300, 200); after the change
    // to 800 x 600 it starts at (200, 150).
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (300, 200, 400, 300));
    EXPECT_EQ (host.pm().getDialogOverlay()->getBounds(), host.window.getLocalBounds());
    host.window.setSize (800, 600);
    // The layout is asked for by hand after the window's size changes; the overlay must cover the
    // new size too.
    host.pm().layOutDialogs();
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (200, 150, 400, 300));
    EXPECT_EQ (host.pm().getDialogOverlay()->getBounds(), host.window.getLocalBounds());
    // One step down from the default of 6, so the page made by OK has 5 rows and cannot be
    // mistaken for an untouched default.
    dialog->getRowsMinusButton().onClick();
    // OK closes the dialog, so the pointer must not be used after this line.
    press ([dialog] { dialog->getOkButton().onClick(); });
    EXPECT_EQ (host.pm().getNewPageDialog(), nullptr);
    EXPECT_EQ (host.pm().getDialogOverlay(), nullptr);
    ASSERT_EQ (host.pages.size(), 2);
    EXPECT_EQ (host.page (1).rows, 5);
    EXPECT_EQ (host.page (1).getName(), "Page 2");

    // A page with more rows than the dialog offers (from a file) is offered with 8.
    host.page (0).rows = 9;
    host.pm().showResizePageDialog (0);
    EXPECT_EQ (host.pm().getNewPageDialog()->getRows(), 8);
    press ([&] { host.pm().getNewPageDialog()->getCancelButton().onClick(); });
    EXPECT_EQ (host.pm().getNewPageDialog(), nullptr);
    EXPECT_EQ (host.page (0).rows, 9);

    host.pageManagementLocked = true;
    host.pm().showNewPageDialog();
    EXPECT_EQ (host.pm().getNewPageDialog(), nullptr);
    EXPECT_EQ (host.lastStatus(), "Page management is locked");
    host.pm().showResizePageDialog (1);   // resizing stays possible under the lock
    ASSERT_NE (host.pm().getNewPageDialog(), nullptr);
    press ([&] { host.pm().getNewPageDialog()->getOkButton().onClick(); });
    // OK without a change still runs the resize: the dialog was offered the page's own 5 x 6.
    EXPECT_EQ (host.page (1).rows, 5);
    EXPECT_TRUE (host.lastStatus().startsWith ("Tab resized to 5x6"));
}

TEST_F (PagesFixture, EveryRoadThatReplacesPagesForgetsTheirButtons)
{
    // Three pages of 3 x 3 slots make 27 buttons. The last page is current, so the selection is
    // there while the playing slots are on page 0.
    makePages (3, 3, 3);
    host.clip().selectAllSlots();
    for (auto* b : host.page (0).buttons)
        host.playing.insert (b);
    auto before = host.allButtons();

    zentrel::model::ShowDocument show;
    show.currentPage = 1;
    show.pages.push_back (PageData::make (1, 2, "Act A", 0xff2563eb));
    show.pages.push_back (PageData::make (2, 2, "Act B", 0xff16a34a));
    // No such file is expected to exist. Loading a show keeps the path all the same, unlike
    // duplicating or resizing, which drop a file known to be missing.
    show.pages[1].slots[3].filePath = "/somewhere/x.wav";
    show.pages[1].slots[3].title = "x";
    host.pm().replaceShow (show);

    expectDestroyedWereForgotten (before, host.forgotten, 27);
    EXPECT_TRUE (host.playing.empty());
    EXPECT_EQ (host.clip().getSelectionCount(), 0);
    ASSERT_EQ (host.pages.size(), 2);
    EXPECT_EQ (host.tabs.getCurrentTabIndex(), 1);
    EXPECT_EQ (host.page (1).buttons[3]->getTitle(), "x");
    EXPECT_EQ (host.page (1).getStandardColour(), juce::Colour (0xff16a34a));
    EXPECT_EQ (host.strip.getTabButton (0)->name, "Act A");

    // Reading the show back must give what was loaded, including the current page and the path of
    // the absent file.
    auto saved = host.pm().currentShow();
    EXPECT_EQ (saved.currentPage, 1);
    ASSERT_EQ (saved.pages.size(), 2u);
    EXPECT_EQ (saved.pages[1].slots[3].filePath, "/somewhere/x.wav");

    host.forgotten.clear();
    // A document without pages still gives one default page of 16 slots. The pages that go are 1 x
    // 2 and 2 x 2, so 2 + 4 = 6 buttons are forgotten.
    host.pm().replaceShow ({});
    ASSERT_EQ (host.pages.size(), 1);
    EXPECT_EQ (host.page (0).buttons.size(), 16);
    EXPECT_EQ (host.forgotten.size(), 6u);

    host.forgotten.clear();
    // The default page's 16 buttons go, and a new show has two pages with the first one in front.
    host.pm().resetToNewShow();
    EXPECT_EQ (host.forgotten.size(), 16u);
    ASSERT_EQ (host.pages.size(), 2);
    EXPECT_EQ (host.page (1).getName(), "Page 2");
    EXPECT_EQ (host.page (1).buttons.size(), 36);
    EXPECT_EQ (host.tabs.getCurrentTabIndex(), 0);

    host.forgotten.clear();
    host.pm().removeAllPages();
    // Both pages of the new show had 36 slots, hence 72. Unlike deleting the last page, this
    // leaves no page and no tab at all.
    EXPECT_EQ (host.forgotten.size(), 72u);
    EXPECT_EQ (host.tabs.getNumTabs(), 0);
}

TEST_F (PagesFixture, DirectoryFindsEverySlotsButtonAndPageAfterEveryChangeOfThePageList)
{
    // After each operation every button of the show is found from its record, with the position
    // of its page, and the directory holds no record of a button that is gone.
    auto expectDirectoryMatchesPages = [this] (const char* step)
    {
        int buttons = 0;
        for (int k = 0; k < host.pages.size(); ++k)
            for (auto* b : host.page (k).buttons)
            {
                ++buttons;
                EXPECT_EQ (host.slots.buttonOf (&b->data), b) << step;
                // A move changes no button but shifts page positions, so a directory that
                // remembered positions without updating them would fail here.
                EXPECT_EQ (host.slots.pageIndexOf (&b->data), k) << step << " page " << k;
            }
        // The loop proves that no button is missing; the equal size proves that no record is left
        // over.
        EXPECT_EQ (host.slots.size(), buttons) << step;
    };

    struct Step
    {
        const char* name;
        std::function<void()> run;
    };
    zentrel::model::ShowDocument show;
    show.pages.push_back (PageData::make (1, 2, "Act A", 0xff2563eb));
    show.pages.push_back (PageData::make (2, 2, "Act B", 0xff16a34a));

    // The steps run in order on the pages the one before left, so their indexes depend on the
    // sequence. The page count goes 3, 4, 5, stays at 5 for the moves and the resize, then 4, 3, 2
    // for the loaded show, 1 for the default page, 2 and 0.
    const std::vector<Step> steps {
        { "create", [this] { makePages (3, 2, 2); } },
        { "create another size", [this] { host.pm().createNewPage (1, 3, {}); } },
        { "duplicate", [this] { host.pm().duplicatePage (0); } },
        { "move right", [this] { host.pm().movePageRight (0); } },
        { "move left", [this] { host.pm().movePageLeft (3); } },
        { "resize", [this] { host.pm().resizeTab (1, 3, 1); } },
        { "delete in the middle", [this] { host.pm().deletePage (2); } },
        { "delete the first", [this] { host.pm().deletePage (0); } },
        { "replace the show", [this, show] { host.pm().replaceShow (show); } },
        { "delete the last page", [this] { host.pm().deletePage (1); host.pm().deletePage (0); } },
        { "new show", [this] { host.pm().resetToNewShow(); } },
        { "remove all", [this] { host.pm().removeAllPages(); } },
    };
    for (auto& step : steps)
    {
        step.run();
        expectDirectoryMatchesPages (step.name);
    }

    // A record that belongs to no button is answered with null, -1 or an empty handle, so callers
    // can ask about any record.
    SlotData stranger;
    EXPECT_EQ (host.slots.buttonOf (&stranger), nullptr);
    EXPECT_EQ (host.slots.pageIndexOf (&stranger), -1);
    EXPECT_EQ (host.slots.buttonOf (nullptr), nullptr);
    EXPECT_FALSE (host.slots.handleOf (&stranger));
}

TEST_F (PagesFixture, EveryRoadThatDestroysSlotsAnnouncesThemToTheSelectionAndToHandles)
{
    // Each road, with a slot of the doomed page selected and held by a handle: the selection
    // lets go of it, the handle reads null, and the host hears of every destroyed button.
    struct Road
    {
        const char* name;
        // Must name a page that the road destroys, as the selected, playing and held slot is taken
        // from it.
        int doomedPage;
        std::function<void()> run;
    };
    // Every road starts from two pages of 2 x 2 slots; the second one deletes down to a single
    // page itself before it deletes that one.
    const std::vector<Road> roads {
        { "delete page", 1, [this] { host.pm().deletePage (1); } },
        { "delete the only page", 0, [this] { while (host.pages.size() > 1) host.pm().deletePage (1); host.pm().deletePage (0); } },
        { "resize page", 0, [this] { host.pm().resizeTab (0, 1, 1); } },
        { "load a show", 0, [this] { host.pm().replaceShow ({}); } },
        { "new show", 0, [this] { host.pm().resetToNewShow(); } },
        { "remove all pages", 0, [this] { host.pm().removeAllPages(); } },
    };

    for (auto& road : roads)
    {
        // The roads leave different pages behind, so each starts from an empty list. The buttons
        // this removes are reported as well, which is why the forgotten set is cleared after it.
        host.pm().removeAllPages();
        makePages (2, 2, 2);
        host.forgotten.clear();
        auto* doomed = host.page (road.doomedPage).buttons[1];
        host.clip().toggleSlotSelection (doomed, true);
        host.playing.insert (doomed);
        auto handle = host.slots.handleOf (&doomed->data);
        ASSERT_EQ (handle.get(), &doomed->data) << road.name;
        auto before = host.allButtons();

        road.run();
        // From here on the doomed pointer is dangling; the handle is the one way left to ask about
        // the slot.
        EXPECT_EQ (handle.get(), nullptr) << road.name;
        EXPECT_EQ (host.clip().getSelectionCount(), 0) << road.name;
        EXPECT_TRUE (host.playing.empty()) << road.name;
        int gone = 0;
        for (auto& b : before)
            gone += b == nullptr ? 1 : 0;
        // Without this check a road that destroyed nothing would pass the next comparison with 0
        // equal to 0.
        EXPECT_GT (gone, 0) << road.name;
        EXPECT_EQ ((int) host.forgotten.size(), gone) << road.name;
    }

    // A button that leaves with the directory already gone announces nothing and harms nothing.
    auto directory = std::make_unique<SlotDirectory>();
    Page stray (1, 1, "Stray");
    directory->add (*stray.buttons[0], stray);
    directory.reset();
    // Making the buttons again destroys the one that was added to the directory. There is nothing
    // to compare: the test passes if this does not reach into the deleted directory.
    stray.createButtons();
}
