/*
 * Drives the import and export dialog as a user would, through mouse events, key presses and
 * button clicks, and checks its status line, its staged changes and the files on disk. A fixture
 * builds a dialog over a show file, with a second file ready to load, and plays the dialog's
 * owner: one callback answers whether a write would be accepted, another does the write. Tests
 * select, copy or cut, paste, then apply, and read the JSON back from disk. The remaining tests
 * feed the list, the grid and the layout directly and compare page and slot counts with what the
 * show loader builds from the same file. Language and theme are process-wide flags, so tests that
 * depend on them set them first.
 */
#include <gtest/gtest.h>

#include "ExchangeTestSupport.h"
#include "TestSupport.h"
#include "../model/ModelTestSupport.h"

#include "ui/exchange/ExchangeFiles.h"
#include "ui/exchange/ImportExportDialog.h"
#include "model/ConfigurationFile.h"
#include "app/Theme.h"
#include "app/Texts.h"

#include <algorithm>

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::ui::exchange;

using namespace zentrel::test::exchange;
using zentrel::ui::exchange::Pane;
using zentrel::ui::exchange::readConfigurationFile;
using zentrel::test::TempFolder;

namespace
{
    // Builds a single-click event in the coordinates of `c`, which is both the event's component
    // and its originator. The position doubles as the press position and the current time as the
    // press time, so every event looks like a fresh press with no movement behind it.
    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> position, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        const auto pos = position.toFloat();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, 1, false);
    }

    // A real press carries the button flag together with any held key, so Shift and Ctrl are
    // combined with the left button here instead of standing alone.
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys shiftLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

    // Calls the list's mouseDown directly, with no release afterwards. `index` is the position
    // among the cards in the list, which differs from the position in the file's array when that
    // array holds entries that are no object. The card must exist, since the index isn't checked.
    void clickPage (ImportExportDialog& d, Pane pane, int index, juce::ModifierKeys mods = left)
    {
        auto& list = d.getPageList (pane);
        list.mouseDown (mouseAt (list, list.getItems()[(size_t) index].bounds.getCentre(), mods));
    }

    // Finds the cell by its slot number, not by its position among the items. A missing cell
    // records a failure without ending the test, because a gtest ASSERT can't be used in a
    // function that returns a value; the caller then goes on with the point 0, 0.
    juce::Point<int> cellCentre (ImportExportDialog& d, Pane pane, int slot)
    {
        for (auto& item : d.getSlotGrid (pane).getItems())
            if (item.slotIndex == slot)
                return item.bounds.getCentre();
        ADD_FAILURE() << "no cell " << slot;
        return {};
    }

    // `slot` counts within the page the grid shows at that moment, so a test that wants another
    // page has to change the page selector first.
    void clickSlot (ImportExportDialog& d, Pane pane, int slot, juce::ModifierKeys mods = left)
    {
        auto& grid = d.getSlotGrid (pane);
        grid.mouseDown (mouseAt (grid, cellCentre (d, pane, slot), mods));
    }

    // Sends only the drag, so a clickSlot on the same grid has to come first to start the gesture.
    // The event names the target cell as its press point too, so it doesn't tell where the drag
    // began.
    void dragOverSlot (ImportExportDialog& d, Pane pane, int slot)
    {
        auto& grid = d.getSlotGrid (pane);
        grid.mouseDrag (mouseAt (grid, cellCentre (d, pane, slot), left));
    }

    // The result says whether the dialog consumed the key, not whether the command did anything: a
    // Ctrl+V that finds no pages to paste into still returns true.
    bool ctrl (ImportExportDialog& d, char letter)
    {
        return d.keyPressed (juce::KeyPress (letter, juce::ModifierKeys::ctrlModifier, 0));
    }

    // Holds a dialog whose current pane shows current.json with pages A and B. other.json, with
    // pages X and Y, is written but not loaded, because some tests need the other pane without a
    // file. gtest makes a new fixture for each test, so counters, answers and files start afresh.
    struct DialogFixture : public ::testing::Test
    {
        void SetUp() override
        {
            ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
            // Both flags are global and other tests change them, while the expected texts here are
            // the English ones.
            languageFlag = 0;
            lightThemeFlag = 0;
            currentFile = temp.file ("current.json");
            otherFile = temp.file ("other.json");
            // The comma expression first creates the file with an empty object and then yields the
            // file itself as the argument, so the write under test replaces an existing file. Both
            // the creation and the write happen before the dialog reads anything.
            ASSERT_TRUE (zentrel::ui::exchange::writeConfigurationFile (
                (currentFile.replaceWithText ("{}"), currentFile),
                show ({ page ("A", 2, 2, { "/m/a1.wav", "/m/a2.wav" }), page ("B", 2, 2, { "/m/b1.wav" }) })).wasOk());
            ASSERT_TRUE (zentrel::ui::exchange::writeConfigurationFile (
                (otherFile.replaceWithText ("{}"), otherFile),
                show ({ page ("X", 2, 2, { "/m/x1.wav" }), page ("Y", 2, 2) })).wasOk());

            dialog = std::make_unique<ImportExportDialog>();
            dialog->setBounds (0, 0, 1000, 700);
            // The configuration is read back from the file instead of reusing the value just
            // written, so the dialog starts from exactly what the disk holds.
            dialog->setCurrentConfiguration (readConfigurationFile (currentFile).configuration, currentFile);
            // An empty answer means yes. Any text is a refusal, and the dialog shows it as its
            // status. The configuration is kept in `asked` so that a test can see which state of
            // the show the question was about.
            dialog->checkApply = [this] (const juce::var& config)
            {
                ++checkCalls;
                asked = config;
                return refusal;
            };
            // Stands in for the owner, which writes the show; the dialog writes the other file
            // itself, so applyCalls counts writes of the show alone. A refusal returns before the
            // write and leaves current.json untouched.
            dialog->onApply = [this] (const juce::var& config) -> ImportExportDialog::ApplyResult
            {
                ++applyCalls;
                if (! applySucceeds)
                    return { false, "refused" };
                auto r = zentrel::ui::exchange::writeConfigurationFile (currentFile, config);
                return { r.wasOk(), r.getErrorMessage() };
            };
            dialog->onClose = [this] { ++closeCalls; };
        }

        // The callbacks capture the fixture, and `refusal` and `asked` are declared after the
        // dialog, so by member order they would be destroyed before it. Resetting here ends the
        // dialog while all of them still exist. gtest also calls this when SetUp stopped early;
        // resetting an empty pointer does nothing.
        void TearDown() override { dialog.reset(); }

        // Reads the file anew on each call, so checks see what was written and not what the
        // dialog's model holds.
        juce::var onDisk (const juce::File& f) { return readConfigurationFile (f).configuration; }

        TempFolder temp;
        juce::File currentFile, otherFile;
        std::unique_ptr<ImportExportDialog> dialog;
        int checkCalls = 0, applyCalls = 0, closeCalls = 0;
        juce::String refusal;                  // the owner's answer to the question before a write
        juce::var asked;                       // what it was asked about
        bool applySucceeds = true;
    };
}

TEST_F (DialogFixture, OpensReadyForAFileWithNothingToSave)
{
    EXPECT_EQ ("Please select a config file.", dialog->getStatusText());
    EXPECT_FALSE (dialog->getApplyButton().isEnabled());
    EXPECT_EQ ("Slots Mode", dialog->getModeButton().getButtonText());
    EXPECT_EQ (2u, dialog->getPageList (Pane::current).getItems().size());
    EXPECT_FALSE (dialog->getSizeLabel (Pane::current).isVisible()) << "page sizes belong to slots mode";

    // missing.json is never created, so this is a load that fails. Together with the refused link
    // below it shows that a failed load sets no other file: getOtherFile is still empty before the
    // good load at the end.
    dialog->loadOtherConfiguration (temp.file ("missing.json"));
    EXPECT_EQ ("Error loading config file", dialog->getStatusText());

    // The open show's own file, also under another name, is refused: two writers, one file.
    auto link = temp.file ("link.json");
    ASSERT_TRUE (currentFile.createSymbolicLink (link, true));
    dialog->loadOtherConfiguration (link);
    EXPECT_EQ ("That file is the show that is open: choose another file.", dialog->getStatusText());
    EXPECT_EQ (juce::File(), dialog->getOtherFile());

    dialog->loadOtherConfiguration (otherFile);
    EXPECT_EQ ("Ready", dialog->getStatusText());
    EXPECT_EQ (otherFile, dialog->getOtherFile());
}

TEST_F (DialogFixture, PagesAndSlotsMoveBothWaysAndApplyWritesBothFiles)
{
    dialog->loadOtherConfiguration (otherFile);

    // Pages mode: copy A into the other file after X.
    clickPage (*dialog, Pane::current, 0);
    EXPECT_TRUE (ctrl (*dialog, 'c'));
    EXPECT_EQ ("1 page(s) copied", dialog->getStatusText());
    // The card is the place after which the copy goes: the other pane becomes X, A, Y. Y therefore
    // has index 2 when it is cut further down.
    clickPage (*dialog, Pane::other, 0);
    clickPage (*dialog, Pane::current, 0, ctrlLeft);   // Ctrl-click takes A out again
    EXPECT_TRUE (dialog->getModel().current.selectedPages.empty());
    EXPECT_TRUE (ctrl (*dialog, 'v'));
    EXPECT_EQ (3u, dialog->getPageList (Pane::other).getItems().size());
    EXPECT_TRUE (dialog->getApplyButton().isEnabled());

    // Cut Y from the other file into the current show.
    clickPage (*dialog, Pane::other, 2);
    EXPECT_TRUE (ctrl (*dialog, 'x'));
    clickPage (*dialog, Pane::current, 1);
    // The model and the list each keep a selection, so a test that drops one by hand has to drop
    // both. With only page B selected, the paste goes to the current pane and gives A, B, Y.
    dialog->getModel().other.selectedPages.clear();
    dialog->getPageList (Pane::other).setSelectedPages ({});
    EXPECT_TRUE (ctrl (*dialog, 'v'));

    // Slots mode: Shift-click and drag select a1, a2 (and the empty slot 2) in A; cut them into X.
    dialog->buttonClicked (&dialog->getModeButton());
    EXPECT_EQ ("Pages Mode", dialog->getModeButton().getButtonText());
    clickSlot (*dialog, Pane::current, 0);
    clickSlot (*dialog, Pane::current, 1, shiftLeft);
    dragOverSlot (*dialog, Pane::current, 2);
    EXPECT_EQ (3u, dialog->getModel().current.selectedSlots.size());
    // Slots 0, 1 and 2 of page A are selected at this point. Ctrl-click drops slot 2, which leaves
    // a1 and a2, hence the two slots in the status after the cut.
    clickSlot (*dialog, Pane::current, 2, ctrlLeft);   // and out again
    EXPECT_TRUE (ctrl (*dialog, 'x'));
    EXPECT_EQ ("2 slots cut", dialog->getStatusText());
    // One place is picked for two cut slots: a1 goes to slot 1, and a2 to the first empty slot of
    // X, which is slot 2 because x1 holds slot 0. The checks on the written file rely on these
    // places.
    clickSlot (*dialog, Pane::other, 1);
    dialog->getModel().current.selectedSlots.clear();
    dialog->getSlotGrid (Pane::current).setSelectedSlots ({});
    EXPECT_TRUE (ctrl (*dialog, 'v'));
    EXPECT_EQ ("2 slot(s) copied", dialog->getStatusText());

    // Clear x1 with Delete.
    clickSlot (*dialog, Pane::other, 0);
    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ ("1 slot(s) cleared", dialog->getStatusText());

    dialog->buttonClicked (&dialog->getApplyButton());
    // Both files were staged, yet the owner is called once, for the show.
    EXPECT_EQ (1, applyCalls);
    EXPECT_EQ ("Configuration saved: current.json, other.json", dialog->getStatusText());
    EXPECT_FALSE (dialog->hasStagedChanges());
    EXPECT_FALSE (dialog->getApplyButton().isEnabled());

    auto current = onDisk (currentFile);
    ASSERT_EQ (3, numPages (current));
    EXPECT_EQ ("A", pageName (current, 0));
    EXPECT_EQ ("B", pageName (current, 1));
    EXPECT_EQ ("Y", pageName (current, 2));
    EXPECT_EQ ("", slotPath (current, 0, 0)) << "cut";
    EXPECT_EQ ("", slotPath (current, 0, 1)) << "cut";
    EXPECT_EQ ("/m/b1.wav", slotPath (current, 1, 0));

    auto other = onDisk (otherFile);
    ASSERT_EQ (2, numPages (other));
    EXPECT_EQ ("X", pageName (other, 0));
    EXPECT_EQ ("A", pageName (other, 1));
    EXPECT_EQ ("", slotPath (other, 0, 0)) << "cleared";
    EXPECT_EQ ("/m/a1.wav", slotPath (other, 0, 1));
    EXPECT_EQ ("/m/a2.wav", slotPath (other, 0, 2));
    // Page A was copied before a1 and a2 were cut from the show, so the copy still has both: a cut
    // mustn't reach into a page pasted earlier.
    EXPECT_EQ ("/m/a1.wav", slotPath (other, 1, 0)) << "the copied page kept its slots";
    EXPECT_EQ ("kept", other["customKey"].toString());

    dialog->buttonClicked (&dialog->getCloseButton());
    EXPECT_EQ (1, closeCalls) << "nothing staged: closes without asking";
}

// Apply & Save that writes only the show hands it over and leaves the dialog's own status.
TEST_F (DialogFixture, ApplyingOnlyTheShowLeavesTheDialogsOwnStatus)
{
    // B is deleted while no other file is loaded, so the show is written with page A alone.
    clickPage (*dialog, Pane::current, 1);
    ASSERT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    dialog->buttonClicked (&dialog->getApplyButton());
    EXPECT_EQ (1, applyCalls);
    EXPECT_EQ ("Please select a config file.", dialog->getStatusText());
    EXPECT_EQ (1, numPages (onDisk (currentFile)));

    dialog->loadOtherConfiguration (otherFile);
    // The whole text is kept, so that even a rewrite with the same content in another layout would
    // show.
    const auto other = otherFile.loadFileAsString();
    clickPage (*dialog, Pane::current, 0);
    ASSERT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    dialog->buttonClicked (&dialog->getApplyButton());
    EXPECT_EQ (2, applyCalls);
    EXPECT_EQ ("Ready", dialog->getStatusText());
    EXPECT_EQ (other, otherFile.loadFileAsString());
}

// A paste into a pane that has no pages (no file loaded) stops: nothing changes, not even the
// status line.
TEST_F (DialogFixture, APasteIntoAPaneWithoutPagesJustStops)
{
    clickPage (*dialog, Pane::current, 0);
    ASSERT_TRUE (ctrl (*dialog, 'c'));
    ASSERT_EQ ("1 page(s) copied", dialog->getStatusText());
    dialog->getModel().current.selectedPages.clear();
    dialog->getPageList (Pane::current).setSelectedPages ({});
    // With nothing selected, pages copied from the current pane aim at the other one. That pane
    // has no configuration here, which is the case under test.
    ASSERT_EQ (Pane::other, dialog->getModel().pasteTarget());
    EXPECT_TRUE (ctrl (*dialog, 'v'));
    EXPECT_EQ ("1 page(s) copied", dialog->getStatusText());
    EXPECT_FALSE (dialog->hasStagedChanges());
    EXPECT_FALSE (dialog->getApplyButton().isEnabled());
}

TEST_F (DialogFixture, AFailedWriteKeepsTheStagedChangesAndTheFile)
{
    dialog->loadOtherConfiguration (otherFile);
    const auto before = otherFile.loadFileAsString();
    clickPage (*dialog, Pane::other, 1);
    dialog->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    ASSERT_TRUE (dialog->hasStagedChanges());
    {
        // The show configuration is longer than 16 bytes, so the write can't complete. The block
        // ends the limit before the checks, and the last save in this test has to succeed again.
        zentrel::test::FileSizeLimit full (16);   // as on a full disk
        dialog->buttonClicked (&dialog->getApplyButton());
    }
    EXPECT_TRUE (dialog->getStatusText().startsWith ("Failed to save configuration")) << dialog->getStatusText();
    EXPECT_EQ (before, otherFile.loadFileAsString());
    EXPECT_TRUE (dialog->hasStagedChanges());
    EXPECT_TRUE (dialog->getApplyButton().isEnabled());

    // Closing asks; Save fails again and the dialog stays open with its changes.
    dialog->buttonClicked (&dialog->getCloseButton());
    ASSERT_NE (nullptr, dialog->getPrompt());
    {
        // The limit has to cover the delivery of posted messages as well as the answer, since the
        // tests let messages run before they look at what a prompt's answer did.
        zentrel::test::FileSizeLimit full (16);
        dialog->getPrompt()->onSave();
        ASSERT_TRUE (zentrel::test::deliverPostedMessages());
    }
    EXPECT_EQ (0, closeCalls);
    EXPECT_TRUE (dialog->hasStagedChanges());

    // Now it can be written.
    dialog->buttonClicked (&dialog->getApplyButton());
    // Only the other pane had changes, so only its file is named, and page X is what remains in
    // it.
    EXPECT_EQ ("Configuration saved: other.json", dialog->getStatusText());
    EXPECT_EQ (1, numPages (onDisk (otherFile)));
}

// The owner said yes when asked, then refused the show's write (its disk filled, or its answer
// changed since): the other file, already written, is put back as it was.
TEST_F (DialogFixture, ARefusedApplyWritesNeitherFile)
{
    dialog->loadOtherConfiguration (otherFile);
    const auto otherBefore = otherFile.loadFileAsString();
    const auto currentBefore = currentFile.loadFileAsString();
    // Cuts A and pastes it with no page selected, so it is appended to the other file: X, Y, A on
    // one side and B on the other. Both files are now part of one move, which is what makes a
    // half-finished save harmful.
    clickPage (*dialog, Pane::current, 0);
    ctrl (*dialog, 'x');
    dialog->getModel().current.selectedPages.clear();
    ctrl (*dialog, 'v');
    ASSERT_TRUE (dialog->getModel().current.staged && dialog->getModel().other.staged);

    // `refusal` stays empty, so the question before the write is still answered with yes and only
    // the write itself is turned down. That is the one order of events in which the other file is
    // already written and has to be restored.
    applySucceeds = false;
    // The folder's names are taken before the save, so a temporary file or a backup left by the
    // write or the restore would show as an extra name.
    const auto namesBefore = namesIn (temp.folder);
    dialog->buttonClicked (&dialog->getApplyButton());
    EXPECT_EQ ("refused", dialog->getStatusText());
    EXPECT_EQ (otherBefore, otherFile.loadFileAsString()) << "a move never lands on one side only";
    EXPECT_EQ (currentBefore, currentFile.loadFileAsString());
    EXPECT_TRUE (dialog->getModel().current.staged && dialog->getModel().other.staged);
    EXPECT_EQ (namesBefore, namesIn (temp.folder)) << "nothing is left beside the files";

    // Accepted now: both sides land.
    applySucceeds = true;
    dialog->buttonClicked (&dialog->getApplyButton());
    EXPECT_EQ (1, numPages (onDisk (currentFile)));
    EXPECT_EQ (3, numPages (onDisk (otherFile)));
    EXPECT_EQ (namesBefore, namesIn (temp.folder));
}

// The owner would refuse the show's changes now: nothing is written, by any road to a save, and
// nothing has to be put back; the changes wait for a yes.
TEST_F (DialogFixture, AShowThatWouldRefuseIsAskedBeforeAnythingIsWritten)
{
    dialog->loadOtherConfiguration (otherFile);
    const auto third = temp.file ("third.json");
    third.replaceWithText (R"({"pages": [{"name": "T", "slots": []}]})");
    clickPage (*dialog, Pane::current, 0);
    ctrl (*dialog, 'x');
    dialog->getModel().current.selectedPages.clear();
    ctrl (*dialog, 'v');                       // A moved into the other file
    ASSERT_TRUE (dialog->getModel().current.staged && dialog->getModel().other.staged);

    refusal = "not now";
    // The watch starts after the setup has written its files, so none of that is reported. It
    // reports creating, changing, renaming and removing, but not opening or reading, so third.json
    // may be read below without counting as a change.
    FolderWatch folder (temp.folder);
    ASSERT_TRUE (folder.isWatching());
    // Each call drains the folder's events, so it covers only the road taken since the last call.
    // The call count stays 0 throughout because the question is asked before the owner is told to
    // write.
    auto nothingWritten = [&] (const char* road)
    {
        EXPECT_EQ (juce::StringArray(), folder.changes()) << road;
        EXPECT_EQ (0, applyCalls) << road;
        EXPECT_EQ ("not now", dialog->getStatusText()) << road;
        EXPECT_TRUE (dialog->getModel().current.staged && dialog->getModel().other.staged) << road;
    };

    dialog->buttonClicked (&dialog->getApplyButton());
    nothingWritten ("Apply & Save");
    EXPECT_EQ (1, checkCalls);
    // A was cut, so the show that would be written has only B. The owner is asked about the staged
    // state, not about what the file holds now.
    EXPECT_EQ (1, numPages (asked)) << "asked about the show as it would be written";
    EXPECT_TRUE (dialog->getApplyButton().isEnabled());

    dialog->buttonClicked (&dialog->getCloseButton());
    ASSERT_NE (nullptr, dialog->getPrompt());
    dialog->getPrompt()->onSave();
    ASSERT_TRUE (zentrel::test::deliverPostedMessages());
    nothingWritten ("Save when closing");
    EXPECT_EQ (0, closeCalls) << "the dialog stays with its changes";

    // Loading another file with changes staged raises the prompt. A refused save has to stop the
    // load too, so the other file stays the old one and its changes are kept.
    dialog->loadOtherConfiguration (third);
    ASSERT_NE (nullptr, dialog->getPrompt());
    dialog->getPrompt()->onSave();
    ASSERT_TRUE (zentrel::test::deliverPostedMessages());
    nothingWritten ("Save before another file loads");
    EXPECT_EQ (otherFile, dialog->getOtherFile());

    // A yes: both sides land.
    refusal = {};
    dialog->buttonClicked (&dialog->getApplyButton());
    EXPECT_EQ (1, applyCalls);
    EXPECT_EQ (1, numPages (onDisk (currentFile)));
    EXPECT_EQ (3, numPages (onDisk (otherFile)));
    EXPECT_FALSE (dialog->hasStagedChanges());

    // Only the other file changed: the show is not asked about.
    const int asks = checkCalls;
    refusal = "not now";
    clickPage (*dialog, Pane::other, 2);
    dialog->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    dialog->buttonClicked (&dialog->getApplyButton());
    EXPECT_EQ (asks, checkCalls);
    EXPECT_EQ (2, numPages (onDisk (otherFile)));
}

// Slots and pages moved both ways; the other file cannot be written: the show is not written
// either, and everything stays staged for another try.
TEST_F (DialogFixture, AnOtherFileThatCannotBeWrittenLeavesTheShowAsItWasToo)
{
    // The copy can be read but not replaced, because its name leaves no room for a temporary file
    // beside it. Loading it therefore works and only the save fails.
    const auto unwritable = unwritableCopy (otherFile);
    dialog->loadOtherConfiguration (unwritable);
    ASSERT_EQ (unwritable, dialog->getOtherFile());
    const auto otherBefore = unwritable.loadFileAsString();
    const auto currentBefore = currentFile.loadFileAsString();

    clickPage (*dialog, Pane::current, 0);
    ctrl (*dialog, 'x');
    dialog->getModel().current.selectedPages.clear();
    ctrl (*dialog, 'v');                       // A into the other file
    // The other pane is X, Y, A after the first paste. X is cut from it and goes in after B, so
    // pages have moved in both directions and either file written alone would lose or double one.
    clickPage (*dialog, Pane::other, 0);
    ctrl (*dialog, 'x');
    clickPage (*dialog, Pane::current, 0);
    dialog->getModel().other.selectedPages.clear();
    ctrl (*dialog, 'v');                       // X into the show
    ASSERT_TRUE (dialog->getModel().current.staged && dialog->getModel().other.staged);

    EXPECT_FALSE (dialog->applyAndSave());
    // The other file is written before the show is handed over, so a failure there stops the save
    // while the show is still untouched.
    EXPECT_EQ (0, applyCalls) << "the show is not handed over";
    EXPECT_EQ (currentBefore, currentFile.loadFileAsString());
    EXPECT_EQ (otherBefore, unwritable.loadFileAsString());
    EXPECT_TRUE (dialog->getStatusText().startsWith ("Failed to save configuration: ")) << dialog->getStatusText();
    EXPECT_TRUE (dialog->getModel().current.staged && dialog->getModel().other.staged);
    EXPECT_TRUE (dialog->getApplyButton().isEnabled());
}

TEST_F (DialogFixture, LoadingAnotherFileAsksAboutTheOtherPanesChanges)
{
    dialog->loadOtherConfiguration (otherFile);
    clickPage (*dialog, Pane::other, 0);
    dialog->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    ASSERT_TRUE (dialog->getModel().other.staged);

    auto third = temp.file ("third.json");
    third.replaceWithText (R"({"pages": [{"name": "T", "slots": []}]})");

    // Cancel is the first of three answers tried. It has to leave the old file loaded with its
    // deletion still staged, since the steps after it build on that state.
    dialog->loadOtherConfiguration (third);
    ASSERT_NE (nullptr, dialog->getPrompt());
    dialog->getPrompt()->onCancel();
    ASSERT_TRUE (zentrel::test::deliverPostedMessages());
    EXPECT_EQ (nullptr, dialog->getPrompt());
    EXPECT_EQ (otherFile, dialog->getOtherFile());
    EXPECT_TRUE (dialog->getModel().other.staged);

    // A slot moved out of the show as well: saving writes both sides of the move.
    dialog->toggleMode();
    dialog->getModel().current.selectedSlots = { { 0, 0 } };
    dialog->cutSelection();
    dialog->getModel().current.selectedSlots.clear();
    dialog->getModel().other.selectedSlots = { { 0, 0 } };   // Y, the one page left
    dialog->paste();
    dialog->toggleMode();
    ASSERT_TRUE (dialog->getModel().current.staged);

    dialog->loadOtherConfiguration (third);
    dialog->getPrompt()->onSave();
    ASSERT_TRUE (zentrel::test::deliverPostedMessages());
    EXPECT_EQ (third, dialog->getOtherFile());
    EXPECT_EQ (1, numPages (onDisk (otherFile))) << "saved before the next file came";
    EXPECT_EQ ("/m/a1.wav", slotPath (onDisk (otherFile), 0, 0));
    EXPECT_EQ (1, applyCalls);
    EXPECT_EQ ("", slotPath (onDisk (currentFile), 0, 0)) << "the show's side of the move is saved too";
    EXPECT_FALSE (dialog->hasStagedChanges());

    // Deletes the only page of third.json and then gives the change up, so the page must still be
    // on disk afterwards.
    clickPage (*dialog, Pane::other, 0);
    dialog->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    dialog->loadOtherConfiguration (otherFile);
    dialog->getPrompt()->onDontSave();
    ASSERT_TRUE (zentrel::test::deliverPostedMessages());
    EXPECT_EQ (otherFile, dialog->getOtherFile());
    EXPECT_EQ (1, numPages (onDisk (third))) << "given up on request";
    EXPECT_FALSE (dialog->hasStagedChanges());

    // A page moved out of the show into the file given up: the show's side goes with it, so the
    // page stays in the show instead of being in neither file after the next Apply & Save.
    dialog->getModel().current.selectedPages = { 1 };
    dialog->cutSelection();
    dialog->getModel().current.selectedPages.clear();
    dialog->paste();
    ASSERT_EQ (1, numPages (dialog->getModel().current.configuration));
    dialog->loadOtherConfiguration (third);
    dialog->getPrompt()->onDontSave();
    ASSERT_TRUE (zentrel::test::deliverPostedMessages());
    EXPECT_EQ (third, dialog->getOtherFile());
    EXPECT_FALSE (dialog->hasStagedChanges());
    EXPECT_EQ (2, numPages (dialog->getModel().current.configuration));
    EXPECT_EQ (2u, dialog->getPageList (Pane::current).getItems().size());

    // Pages moved into the show from a file given up stay in the show, as copies.
    dialog->getModel().other.selectedPages = { 0 };
    dialog->cutSelection();
    dialog->getModel().other.selectedPages.clear();
    dialog->paste();
    dialog->loadOtherConfiguration (otherFile);
    dialog->getPrompt()->onDontSave();
    ASSERT_TRUE (zentrel::test::deliverPostedMessages());
    EXPECT_EQ (3, numPages (dialog->getModel().current.configuration));
    EXPECT_TRUE (dialog->getModel().current.staged);
}

TEST_F (DialogFixture, SelectorsPageThroughTheOtherFileInSlotsMode)
{
    dialog->loadOtherConfiguration (otherFile);
    dialog->toggleMode();
    auto& selector = dialog->getPageSelector (Pane::other);
    EXPECT_EQ (2, selector.getNumItems());
    // Item ids start at 1, because JUCE keeps 0 for no selection, so the id is the page index plus
    // one. Id 2 below therefore shows page index 1, and the synchronous notification makes the
    // grid follow before the call returns.
    EXPECT_EQ (1, selector.getSelectedId());
    EXPECT_EQ ("2x2", dialog->getSizeLabel (Pane::other).getText());
    selector.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (1, dialog->getSlotGrid (Pane::other).getPageIndex());

    // Keys the dialog has no use for do not reach the show behind it.
    EXPECT_TRUE (ctrl (*dialog, 's'));
    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));

    // Escape empties every selection.
    clickSlot (*dialog, Pane::other, 0);
    // Selections are held by the model and by the grid, so both are checked: clearing one alone
    // would leave cells drawn as selected or a command with hidden targets.
    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (dialog->getModel().other.selectedSlots.empty());
    EXPECT_TRUE (dialog->getSlotGrid (Pane::other).getSelectedSlots().empty());
}

//==============================================================================
TEST (ExchangeViews, SlotTitlesAndColours)
{
    using zentrel::ui::exchange::parseColourString;
    using zentrel::ui::exchange::slotTitle;
    struct TitleCase { const char* json; const char* title; };
    // A custom title comes before the file name. Both separators end a folder, a dot inside a
    // folder name is no extension, and a leading dot doesn't start one. Without a file the slot
    // index 3 gives "Slot 4", even when the slot has a slotName.
    const TitleCase titles[] = {
        { R"({"hasFile": true, "filePath": "C:\\Music\\song.wav", "customTitle": "Intro"})", "Intro" },
        { R"({"hasFile": true, "filePath": "C:\\Music\\song.wav"})", "song" },
        { R"({"filePath": "/music/song.wav"})", "song" },
        { R"({"filePath": "/music.d/song"})", "song" },
        { R"({"filePath": ".hidden"})", ".hidden" },
        { R"({"playlistItems": [{}], "slotName": "ignored"})", "Slot 4" },
    };
    for (auto& c : titles)
        EXPECT_EQ (juce::String (c.title), slotTitle (juce::JSON::parse (c.json), 3)) << c.json;

    struct ColourCase { const char* text; juce::uint32 argb; };
    // Eight hex digits lose their alpha, so 80ff8000 becomes the opaque ffff8000. Six digits or
    // three decimal numbers give the same colour, and text in none of these forms gives opaque
    // white.
    const ColourCase colours[] = {
        { "80ff8000", 0xffff8000 }, { "ff8000", 0xffff8000 }, { "abc", 0xffffffff },
        { "255,128,0", 0xffff8000 }, { "1,2", 0xffffffff }, { "", 0xffffffff },
    };
    for (auto& c : colours)
        EXPECT_EQ (c.argb, parseColourString (c.text).getARGB()) << c.text;
}

TEST (ExchangeViews, GridShowsAtMostRowsTimesColumnsAndListCountsFiles)
{
    languageFlag = 0;
    auto config = show ({ page ("A", 2, 2, { "/m/a.wav", "/m/b.wav" }) });
    // Page A gets a fifth slot in a 2 x 2 grid, and a second page without name, rows or cols
    // follows. The grid must stop at four cells, and the list must name the second page by its
    // number.
    config["pages"][0]["slots"].getArray()->add (slot ("/m/beyond.wav"));
    auto* noGrid = new juce::DynamicObject();
    noGrid->setProperty ("slots", juce::Array<juce::var>());
    config["pages"].getArray()->add (juce::var (noGrid));

    SlotGridComponent grid;
    grid.setSize (400, 400);
    grid.setConfiguration (config);
    EXPECT_EQ (4u, grid.getItems().size());
    EXPECT_EQ ("a", grid.getItems()[0].title);
    EXPECT_TRUE (grid.getItems()[3].isEmpty);

    PageListComponent list;
    list.setSize (300, 400);
    list.setConfiguration (config);
    ASSERT_EQ (2u, list.getItems().size());
    EXPECT_EQ (2, list.getItems()[0].filledSlots) << "the slot beyond the 2 x 2 grid is not loaded";
    EXPECT_EQ (4, list.getItems()[0].totalSlots);
    EXPECT_EQ ("Page 2", list.getItems()[1].name);
    EXPECT_EQ (5 + 65 * 2, list.getContentHeight());

    // Both views paint in both themes without a window.
    for (int theme : { 0, 1 })
    {
        lightThemeFlag = theme;
        // The components draw into an image, so no window is needed. The loop checks no pixels; it
        // passes when both paint through in each theme.
        juce::Image image (juce::Image::ARGB, 400, 400, true);
        juce::Graphics g (image);
        grid.paintEntireComponent (g, false);
        list.paintEntireComponent (g, false);
    }
    lightThemeFlag = 0;
}

// A page's card counts the slots the show loader takes from it: an entry that is no object is
// skipped, and those beyond its grid (as the loader reads "rows" and "cols") are dropped, filled
// or not.
TEST (ExchangeViews, ThePagesListCountsTheSlotsTheShowLoads)
{
    // A file path, "" for a slot without a file, or (not starting with "/") an entry as it stands.
    struct Case { const char* grid; juce::StringArray files; int filled, total; };
    juce::StringArray seventy;
    for (int i = 0; i < 70; ++i)
        seventy.add ("/m/s" + juce::String (i) + ".wav");
    // The total is the smaller of the grid's places and the entries that are objects. In the sixth
    // case five of the nine entries are objects: a, an empty slot, b, c and d. The grid takes the
    // first four, of which three have a file. In the second case rows 0 counts as 1, so 1 x 2
    // places take the empty slot and a, and b is dropped.
    const Case cases[] = {
        { "", { "/m/a.wav", "/m/b.wav", "/m/c.wav", "/m/d.wav" }, 1, 1 },
        { "\"rows\": 0, \"cols\": 2, ", { "", "/m/a.wav", "/m/b.wav" }, 1, 2 },
        { "\"rows\": 2, \"cols\": 2, ", { "/m/a.wav", "", "/m/b.wav", "/m/c.wav", "/m/d.wav" }, 3, 4 },
        { "\"rows\": 9, \"cols\": 2147483647, ", seventy, 64, 64 },
        { "\"rows\": 2, \"cols\": 3, ", { "/m/a.wav", "" }, 1, 2 },
        { "\"rows\": 2, \"cols\": 2, ", { "1", "/m/a.wav", "null", "\"/m/x.wav\"", "[]", "", "/m/b.wav", "/m/c.wav", "/m/d.wav" }, 3, 4 },
        { "\"rows\": 2, \"cols\": 3, ", { "true", "/m/a.wav", "[{}]" }, 1, 1 },
    };
    TempFolder temp;
    const auto file = temp.file ("show.json");
    for (const auto& c : cases)
    {
        // The JSON is put together as text so that entries such as null, numbers and arrays stand
        // in the file exactly as listed in the case.
        juce::String slots;
        for (auto& f : c.files)
            slots << (slots.isEmpty() ? "" : ", ")
                  << (f.isEmpty() ? juce::String ("{}") : ! f.startsWith ("/") ? f : "{\"hasFile\": true, \"filePath\": \"" + f + "\"}");
        const auto text = "{\"pages\": [{\"name\": \"P\", " + juce::String (c.grid) + "\"slots\": [" + slots + "]}]}";
        // Names the case when a check fails, cut to 120 characters because the text with seventy
        // slots is long.
        SCOPED_TRACE (text.substring (0, 120));
        ASSERT_TRUE (file.replaceWithText (text));

        PageListComponent list;
        list.setSize (300, 400);
        list.setConfiguration (readConfigurationFile (file).configuration);
        ASSERT_EQ (1u, list.getItems().size());
        EXPECT_EQ (c.filled, list.getItems()[0].filledSlots);
        EXPECT_EQ (c.total, list.getItems()[0].totalSlots);

        // The loader agrees: the files it keeps are those counted.
        const auto built = ConfigurationReader::readFile (file);
        ASSERT_EQ (1u, built.show.pages.size());
        const auto& loaded = built.show.pages[0].slots;
        EXPECT_EQ (c.filled, (int) std::count_if (loaded.begin(), loaded.end(), [] (auto& s) { return s.referencedPath().isNotEmpty(); }));
    }
}

// The Pages list shows the pages the show loads: an entry that is no object is skipped and takes
// no number, and a card picked in the list hands over that very page of the file.
TEST_F (DialogFixture, ThePagesListShowsThePagesTheShowLoadsAndHandsOverThePagePicked)
{
    // The file's array holds a number, X, null, an array with a page inside, and this page without
    // a name. Only X and the last are objects, so card 1 in the list stands for entry 4 of the
    // array, and a mix-up of the two numbers would copy the wrong entry.
    auto unnamed = page ("", 2, 2, { "/m/q.wav" });
    unnamed.getDynamicObject()->removeProperty ("name");
    ASSERT_TRUE (writeConfigurationFile (otherFile, show ({ juce::var (7), page ("X", 2, 2, { "/m/x1.wav" }), juce::var(),
                                                            juce::var (juce::Array<juce::var> { page ("Inner", 1, 1) }),
                                                            unnamed })).wasOk());
    dialog->loadOtherConfiguration (otherFile);

    const auto& items = dialog->getPageList (Pane::other).getItems();
    const auto built = ConfigurationReader::readFile (otherFile);
    ASSERT_EQ (built.show.pages.size(), items.size());
    ASSERT_EQ (2u, items.size());
    EXPECT_EQ ("X", items[0].name);
    EXPECT_EQ ("Page 2", items[1].name) << "numbered as the second page the show has";
    EXPECT_EQ (1, items[1].filledSlots);

    clickPage (*dialog, Pane::other, 1);
    EXPECT_TRUE (ctrl (*dialog, 'c'));
    dialog->getModel().other.selectedPages.clear();
    dialog->getPageList (Pane::other).setSelectedPages ({});
    EXPECT_TRUE (ctrl (*dialog, 'v'));
    // Nothing is selected when the paste comes, so the page is appended after A and B and has
    // index 2.
    const auto& current = dialog->getModel().current.configuration;
    ASSERT_EQ (3, numPages (current));
    EXPECT_EQ ("/m/q.wav", slotPath (current, 2, 0)) << "the page picked, not the entry at its place in the list";
}

// A chosen file's pages show the grid the show loader builds: one that asks for an enormous grid
// shows the largest a show has, one without "rows" and "cols" the smallest.
TEST (ExchangeViews, EveryGridShowsAsTheShowLoaderBuildsIt)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    languageFlag = 0;
    TempFolder temp;
    const auto other = temp.file ("other.json");
    juce::String slots;
    // Seventy slots are more than the 64 places of the largest grid, so every page in this file
    // has slots to spare and the cell counts below come from the grid size alone.
    for (int i = 0; i < 70; ++i)
        slots << (i > 0 ? ", " : "") << "{\"hasFile\": true, \"filePath\": \"/m/s" << i << ".wav\"}";
    other.replaceWithText ("{\"pages\": [{\"name\": \"Huge\", \"rows\": 2147483647, \"cols\": 1e300, \"slots\": [" + slots + "]},"
                           " {\"name\": \"Wide\", \"rows\": 2, \"cols\": 2147483647, \"slots\": [" + slots + "]},"
                           " {\"name\": \"Bare\", \"slots\": [" + slots + "]}]}");

    ImportExportDialog dialog;
    dialog.setBounds (0, 0, 1000, 700);
    dialog.loadOtherConfiguration (other);
    ASSERT_EQ (other, dialog.getOtherFile());
    dialog.toggleMode();
    EXPECT_EQ ("8x8", dialog.getSizeLabel (Pane::other).getText());
    auto& grid = dialog.getSlotGrid (Pane::other);
    EXPECT_EQ (64u, grid.getItems().size());
    EXPECT_EQ (8, grid.columns);

    dialog.getPageSelector (Pane::other).setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ ("2x8", dialog.getSizeLabel (Pane::other).getText());
    EXPECT_EQ (16u, grid.getItems().size());
    // With eight columns the second row runs from item 8 to item 15, so equal tops show that the
    // row wraps after eight cells.
    EXPECT_EQ (grid.getItems()[15].bounds.getY(), grid.getItems()[8].bounds.getY()) << "two rows of eight";

    dialog.getPageSelector (Pane::other).setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ ("1x1", dialog.getSizeLabel (Pane::other).getText());
    EXPECT_EQ (1u, grid.getItems().size());
    EXPECT_EQ (1, grid.columns);
}

TEST (ImportExportDialogLayout, BrowseAsksUnderItsOwnTitleAndTheHeadingsAndStatusHaveTheirFullWidth)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    languageFlag = 0;
    TempFolder temp;
    const auto other = temp.file ("other.json");
    ASSERT_TRUE (zentrel::ui::exchange::writeConfigurationFile ((other.replaceWithText ("{}"), other), show ({ page ("X", 2, 2) })).wasOk());

    juce::StringArray titles;
    ImportExportDialog::Context context;
    // Answers at once with a fixed file, so the choice has been loaded by the time buttonClicked
    // returns. The titles are recorded to check the text the dialog asks under.
    context.chooseFile = [&] (const juce::String& title, std::function<void (const juce::File&)> done)
    {
        titles.add (title);
        done (other);
    };
    ImportExportDialog dialog (context);
    dialog.setBounds (0, 0, 1000, 700);
    dialog.buttonClicked (&dialog.getBrowseButton());
    EXPECT_EQ (titles, juce::StringArray ("Browse for Config File..."));
    EXPECT_EQ (dialog.getOtherFile(), other);

    // Finds a direct child label by the text it shows, and returns null when there is none, which
    // is checked before the bounds are read.
    auto label = [&dialog] (const juce::String& text) -> juce::Label*
    {
        for (auto* child : dialog.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child); l != nullptr && l->getText() == text)
                return l;
        return nullptr;
    };
    auto* current = label ("Current Config");
    auto* otherHeading = label ("Other Config");
    auto* status = label (dialog.getStatusText());
    ASSERT_TRUE (current != nullptr && otherHeading != nullptr && status != nullptr);
    // w = 880: both headings (w - 20) / 2 - 10 wide, the browse button lying over the other one.
    EXPECT_EQ (current->getBounds(), juce::Rectangle<int> (65, 128, 420, 30));
    // The content starts at 60 and is 1000 - 2 * 60 = 880 wide, so one half is (880 - 20) / 2 =
    // 430. The second heading starts at 60 + 430 + 25 = 515 and ends at 935.
    EXPECT_EQ (otherHeading->getBounds(), juce::Rectangle<int> (60 + 430 + 25, 128, 420, 30));
    EXPECT_TRUE (otherHeading->getBounds().intersects (dialog.getBrowseButton().getBounds()));
    // The status row spans the whole content width, under the Apply & Save and Close buttons.
    EXPECT_EQ (status->getBounds(), juce::Rectangle<int> (60, 600, 880, 40));
}

// Nothing is hidden under anything else: at the size of the window the program opens without a
// window manager, a little wider, and on a large screen; in both languages and both modes. The
// mode and browse buttons lie over the headings, and the status row runs under Apply & Save and
// Close, but no text is drawn under a button, and each heading shows its whole text at full width.
// On the large screen the header row is as it always was.
TEST (ImportExportDialogLayout, NoTextLiesUnderAButtonAndTheHeadingsAreWhole)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    TempFolder temp;
    const auto current = temp.file ("current.json"), other = temp.file ("other.json");
    for (auto& f : { current, other })
        ASSERT_TRUE (zentrel::ui::exchange::writeConfigurationFile ((f.replaceWithText ("{}"), f), show ({ page ("X", 2, 2) })).wasOk());

    // Where a label draws its text, in the dialog's coordinates.
    auto inkOf = [] (juce::Label& label)
    {
        // At scale 1 a pixel of the image is one unit of the component, so the pixel box needs
        // only the label's position added. A label that draws nothing gives an empty box, which
        // intersects nothing.
        const auto image = label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f);
        juce::Rectangle<int> ink;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
        return ink + label.getPosition();
    };

    for (int language : { 0, 1 })
        for (auto size : { juce::Rectangle<int> (900, 700), juce::Rectangle<int> (1000, 700), juce::Rectangle<int> (1600, 1000) })
            for (bool slotsMode : { false, true })
            {
                languageFlag = language;
                const auto what = juce::String (language == 0 ? "English " : "Swedish ") + juce::String (size.getWidth()) + " x "
                                + juce::String (size.getHeight()) + (slotsMode ? " slots" : " pages");
                SCOPED_TRACE (what);
                // A new dialog is made for each of the twelve combinations, after the language is
                // set, so texts and layout from one case can't carry over to the next.
                ImportExportDialog dialog;
                dialog.setBounds (size);
                dialog.setCurrentConfiguration (readConfigurationFile (current).configuration, current);
                dialog.loadOtherConfiguration (other);
                if (slotsMode)
                    dialog.toggleMode();

                std::vector<juce::Label*> labels;
                std::vector<juce::Component*> others;
                // Hidden children and those without an area are left out, since they cover
                // nothing. Labels are separated because their bounds may overlap other children as
                // long as the drawn text doesn't.
                for (auto* child : dialog.getChildren())
                    if (child->isVisible() && ! child->getBounds().isEmpty())
                    {
                        if (auto* l = dynamic_cast<juce::Label*> (child))
                            labels.push_back (l);
                        else
                            others.push_back (child);
                    }

                for (auto* label : labels)
                {
                    const auto ink = inkOf (*label);
                    for (auto* c : others)
                        EXPECT_FALSE (ink.intersects (c->getBounds())) << "\"" << label->getText() << "\" under " << c->getName()
                                                                       << " " << c->getBounds().toString();
                    // Text is compared with text, not bounds with bounds, and a label is not
                    // compared with itself. The other children are held to the stricter rule
                    // below: their whole bounds must be apart.
                    for (auto* l : labels)
                        EXPECT_TRUE (l == label || ! ink.intersects (inkOf (*l))) << "\"" << label->getText() << "\" on \"" << l->getText() << "\"";
                }
                for (auto* a : others)
                    for (auto* b : others)
                        EXPECT_TRUE (a == b || ! a->getBounds().intersects (b->getBounds())) << a->getBounds().toString() << " on " << b->getBounds().toString();

                for (auto key : { "import_export_current_config", "import_export_other_config" })
                {
                    auto it = std::find_if (labels.begin(), labels.end(), [key] (juce::Label* l) { return l->getText() == getText (key); });
                    ASSERT_NE (it, labels.end()) << key;
                    auto* heading = *it;
                    // The border is taken off because text is laid out only inside it. A JUCE
                    // label can squeeze text that is too wide, which still looks present, so the
                    // width is measured against the unsqueezed string.
                    const auto textArea = heading->getBorderSize().subtractedFrom (heading->getLocalBounds());
                    EXPECT_GE ((float) textArea.getWidth(), heading->getFont().getStringWidthFloat (heading->getText())) << key << ": squeezed";
                    if (size.getWidth() == 1600)
                    {
                        // The three pixels of tolerance allow for glyphs whose ink isn't centred
                        // in their advance width.
                        EXPECT_NEAR (heading->getBounds().getCentreX(), inkOf (*heading).getCentreX(), 3) << key << ": centred on its half";
                    }
                }
                if (size.getWidth() == 1600)
                {
                    EXPECT_EQ (dialog.getBrowseButton().getBounds(), juce::Rectangle<int> (1600 - 65 - 190, 128, 190, 30));
                }
            }
    // The last round leaves the second language set, and the flag outlives this test, so it goes
    // back to English here.
    languageFlag = 0;
}
