#include "PageTestHost.h"
#include "app/Texts.h"

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::ui;

using namespace pages_test;

namespace
{
    struct ClipFixture : public ::testing::Test
    {
        ScopedEnglish english;
        zentrel::test::TempFolder temp;
        TestHost host;

        void fill (Page& page, std::initializer_list<int> positions)
        {
            for (int k : positions)
                page.buttons[k]->setFilePath (makeFile (temp, "f" + juce::String (k) + "_" + page.getName().removeCharacters (" ") + ".wav"));
        }

        void select (Page& page, std::initializer_list<int> positions)
        {
            for (int k : positions)
            {
                page.buttons[k]->setSelected (true);
                host.clip().toggleSlotSelection (page.buttons[k], true);
            }
        }
    };
}

TEST_F (ClipFixture, SelectionByClickCtrlAndModifiers)
{
    host.pm().createNewPage (2, 3, {});
    auto& page = host.page (0);
    page.setBounds (0, 0, 600, 400);
    auto* slot = page.buttons[1];

    // Shift shows the check boxes while nothing plays; releasing it with nothing selected hides them.
    host.clip().modifierKeysChanged (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (slot->isSelectionMode());

    // In selection mode a plain click off the box does nothing; Ctrl+click or a click on the box toggles.
    auto click = [slot] (juce::Point<int> at, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        slot->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods,
                                           1.0f, 0.0f, 0.0f, 0.0f, 0.0f, slot, slot, now, at.toFloat(), now, 1, false));
    };
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    click ({ 10, 10 }, left);
    EXPECT_EQ (host.clip().getSelectionCount(), 0);
    EXPECT_TRUE (host.clicked.empty());
    click ({ 10, 10 }, left.withFlags (juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (host.clip().getSelectionCount(), 1);
    EXPECT_EQ (host.lastStatus(), "1 slot selected");
    click (slot->getSelectionHitArea().getCentre(), left);
    EXPECT_EQ (host.clip().getSelectionCount(), 0);
    EXPECT_EQ (host.lastStatus(), "Selection cleared");

    select (page, { 0, 2 });
    EXPECT_EQ (host.lastStatus(), "2 slots selected");
    host.clip().modifierKeysChanged ({});
    EXPECT_TRUE (slot->isSelectionMode());      // the selection keeps the boxes
    host.playing.insert (page.buttons[5]);
    host.clip().refreshSelectionHighlight();
    EXPECT_FALSE (slot->isSelectionMode());     // never while anything plays
    host.playing.clear();

    host.clip().selectAllSlots();
    EXPECT_EQ (host.clip().getSelectionCount(), 6);
    EXPECT_TRUE (host.logs.contains ("Selected all slots on current page: 6 slots"));
    host.clip().clearSlotSelection();
    EXPECT_EQ (host.clip().getSelectionCount(), 0);
    EXPECT_FALSE (page.buttons[0]->isSelected());
    EXPECT_FALSE (slot->isSelectionMode());
}

TEST_F (ClipFixture, CopyAndPasteWithinAPage)
{
    host.pm().createNewPage (2, 3, {});
    auto& page = host.page (0);
    fill (page, { 0, 2 });
    page.buttons[0]->setSlotMode (SlotMode::Playlist);
    page.buttons[0]->getData().playlistItems.push_back ({});
    page.buttons[0]->setCustomTitle ("List");
    page.buttons[2]->setSinglePlayback (true);

    host.clip().copySelectedSlots();
    EXPECT_EQ (host.lastStatus(), "No slots selected");
    EXPECT_TRUE (host.clip().isClipboardEmpty());
    host.clip().pasteIntoEmptySlots (0);
    EXPECT_EQ (host.lastStatus(), "Clipboard is empty");

    select (page, { 2, 0 });
    EXPECT_EQ (host.clip().firstSelectedPositionOnCurrentPage(), 0);
    host.clip().copySelectedSlots();
    EXPECT_EQ (host.lastStatus(), "Copied 2 slots");
    EXPECT_TRUE (host.logs.contains ("Copied 2 slot(s) to clipboard"));
    EXPECT_EQ (host.clip().getSelectionCount(), 2);   // copy keeps the selection

    // The first empty slot from 0 is 1; the entries go to 1 and 2, overwriting 2.
    page.buttons[1]->setSinglePlayback (true);
    host.unsaved = false;
    host.clip().pasteIntoEmptySlots (0);
    EXPECT_EQ (page.buttons[1]->getTitle(), "List");
    EXPECT_EQ (page.buttons[1]->getSlotMode(), (int) SlotMode::Playlist);
    EXPECT_EQ (page.buttons[1]->getData().playlistItems.size(), 1u);
    EXPECT_TRUE (page.buttons[1]->getData().singlePlayback);   // keeps its own exclusive flag
    EXPECT_EQ (page.buttons[2]->getSlotMode(), (int) SlotMode::Single);
    EXPECT_EQ (page.buttons[2]->getData().playlistItems.size(), 0u);
    EXPECT_EQ (host.lastStatus(), "Pasted 2 slots");
    EXPECT_EQ (host.clip().getSelectionCount(), 0);
    EXPECT_TRUE (host.unsaved);
    EXPECT_EQ (page.buttons[0]->getTitle(), "List");            // a copy leaves the source

    // Start at 4 with 3, 4, 5 empty: paste at 4 and 5. From 4 with only 3 empty: wraps to 3.
    host.clip().pasteIntoEmptySlots (4);
    EXPECT_EQ (page.buttons[4]->getTitle(), "List");
    EXPECT_TRUE (page.buttons[3]->getFilePath().isEmpty());
    fill (page, { 4, 5 });
    host.clip().pasteIntoEmptySlots (4);
    EXPECT_EQ (page.buttons[3]->getTitle(), "List");

    // A deleted file counts as empty (once the record of the media files has seen it go, within
    // about a second); one slot left for two entries asks first.
    juce::File (page.buttons[5]->getFilePath()).deleteFile();
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return ! page.buttons[5]->audioFileExists(); }, 3000));
    fill (page, { 0, 1, 2, 3, 4 });
    host.clip().pasteIntoEmptySlots (0);
    ASSERT_NE (host.clip().getOverflowDialog(), nullptr);
    press (host.clip().getOverflowDialog()->onYes);
    EXPECT_EQ (page.buttons[5]->getTitle(), "List");
    EXPECT_EQ (host.lastStatus(), "Pasted 1 slot");
    // The same file made again counts as a file once the record has seen it come back.
    fill (page, { 5 });
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return page.buttons[5]->audioFileExists(); }, 3000));
    host.clip().pasteIntoEmptySlots (0);
    EXPECT_EQ (host.lastStatus(), "No empty slots available");
}

TEST_F (ClipFixture, NotEnoughSpaceOffersWhatFits)
{
    host.pm().createNewPage (6, 6, {});
    auto& page = host.page (0);
    for (int k = 0; k < 34; ++k)
        fill (page, { k });
    select (page, { 0, 1, 2 });
    host.clip().copySelectedSlots();

    host.clip().pasteIntoEmptySlots (0);
    auto* dialog = host.clip().getOverflowDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getYesButton().getButtonText(), "Paste 2 Slots");
    EXPECT_EQ (dialog->getBounds(), host.window.getLocalBounds());
    EXPECT_TRUE (page.buttons[34]->getFilePath().isEmpty());

    press (dialog->onNo);
    EXPECT_EQ (host.clip().getOverflowDialog(), nullptr);
    EXPECT_TRUE (page.buttons[34]->getFilePath().isEmpty());
    EXPECT_EQ (host.window.getNumChildComponents(), 2);

    // Through the button itself, as a click runs it: the dialog goes inside its own callback.
    host.clip().pasteIntoEmptySlots (0);
    host.clip().getOverflowDialog()->getYesButton().onClick();
    EXPECT_EQ (page.buttons[34]->getFilePath(), page.buttons[0]->getFilePath());
    EXPECT_EQ (page.buttons[35]->getFilePath(), page.buttons[1]->getFilePath());
    EXPECT_EQ (host.lastStatus(), "Pasted 2 slots");
    EXPECT_EQ (host.window.getNumChildComponents(), 2);
}

TEST_F (ClipFixture, CutResetsItsSourcesOnlyOnThePageItCameFrom)
{
    host.pm().createNewPage (2, 2, "A");
    host.pm().createNewPage (2, 2, "B");
    auto& a = host.page (0);
    auto& b = host.page (1);
    fill (a, { 0, 1 });
    a.buttons[0]->setCustomTitle ("Cue one");
    a.buttons[0]->setColour (juce::Colour (0xffdc2626), true);
    a.buttons[0]->setVolume (1.7f);
    fill (b, { 0, 1 });

    host.tabs.setCurrentTabIndex (0);
    select (a, { 0, 1 });
    host.clip().cutSelectedSlots();
    EXPECT_EQ (host.lastStatus(), "Cut 2 slots");
    EXPECT_EQ (a.buttons[0]->getTitle(), "Cue one");   // a cut leaves the slots until the paste

    // Pasting on B writes B's empty slots 2 and 3; B's own 0 and 1 stay, A's 0 and 1 are reset.
    const auto bFirst = b.buttons[0]->getFilePath();
    host.tabs.setCurrentTabIndex (1);
    host.clip().pasteIntoEmptySlots (0);
    EXPECT_EQ (b.buttons[2]->getTitle(), "Cue one");
    EXPECT_EQ (b.buttons[2]->getColour(), juce::Colour (0xffdc2626));
    EXPECT_EQ (b.buttons[0]->getFilePath(), bFirst);
    EXPECT_FALSE (b.buttons[1]->getFilePath().isEmpty());
    for (int k : { 0, 1 })
    {
        auto& d = a.buttons[k]->getData();
        EXPECT_TRUE (d.filePath.isEmpty());
        EXPECT_EQ (d.title, "Slot " + juce::String (k + 1));
        EXPECT_EQ (d.colour, a.standardColour);
        EXPECT_FALSE (d.hasCustomColour);
        EXPECT_FLOAT_EQ (d.volume, 1.0f);
    }
    EXPECT_FALSE (host.clip().isCutPending());

    // A second paste is a paste of a copy: nothing else is reset.
    host.tabs.setCurrentTabIndex (0);
    host.clip().pasteIntoEmptySlots (0);
    EXPECT_EQ (a.buttons[0]->getTitle(), "Cue one");
    EXPECT_EQ (b.buttons[2]->getTitle(), "Cue one");

    // A cut that took an empty slot the paste then writes: the written slot keeps its entry.
    for (int k : { 0, 1, 2, 3 })
        a.buttons[k]->resetSlot();
    fill (a, { 0 });
    a.buttons[0]->setCustomTitle ("Moved");
    select (a, { 0, 1 });
    host.clip().cutSelectedSlots();
    host.clip().pasteIntoEmptySlots (0);
    EXPECT_EQ (a.buttons[1]->getTitle(), "Moved");
    EXPECT_EQ (a.buttons[2]->getTitle(), "Slot 2");   // entry of the empty source
    EXPECT_EQ (a.buttons[0]->getTitle(), "Slot 1");   // the source, reset
    EXPECT_TRUE (a.buttons[0]->getFilePath().isEmpty());
}

TEST_F (ClipFixture, CutFromAPageThatIsGoneResetsNothing)
{
    host.pm().createNewPage (2, 2, "A");
    host.pm().createNewPage (2, 2, "B");
    fill (host.page (0), { 0 });
    fill (host.page (1), { 0, 1 });
    host.tabs.setCurrentTabIndex (0);
    select (host.page (0), { 0 });
    host.clip().cutSelectedSlots();
    EXPECT_EQ (host.lastStatus(), "Cut 1 slot");

    host.pm().deletePage (0);
    ASSERT_EQ (host.pages.size(), 1);
    auto& b = host.page (0);
    const auto kept = b.buttons[0]->getFilePath();
    host.clip().pasteIntoEmptySlots (0);
    EXPECT_EQ (b.buttons[0]->getFilePath(), kept);            // position 0 of another page stays
    EXPECT_FALSE (b.buttons[2]->getFilePath().isEmpty());     // the entry landed
    EXPECT_EQ (host.clip().getSelectionCount(), 0);
}

TEST_F (ClipFixture, SlotCallbacksReachTheClipboardAndMarkChanges)
{
    host.pm().createNewPage (2, 2, {});
    host.pm().createNewPage (2, 2, {});
    auto& page = host.page (1);
    fill (page, { 0 });
    auto* slot = page.buttons[0];

    EXPECT_TRUE (slot->isPasteBlocked());
    select (page, { 0 });
    EXPECT_EQ (slot->getSelectionCount(), 1);
    slot->onCopy();
    EXPECT_EQ (slot->getClipboardCount(), 1);
    EXPECT_FALSE (slot->isPasteBlocked());

    // Paste from the third slot passes position 2; a slot of another page does nothing.
    page.buttons[2]->onPaste (page.buttons[2]);
    EXPECT_EQ (page.buttons[2]->getFilePath(), slot->getFilePath());
    auto* other = host.page (0).buttons[3];
    other->onPaste (other);
    EXPECT_TRUE (other->getFilePath().isEmpty());

    host.unsaved = false;
    slot->applyRename ("Renamed");
    EXPECT_TRUE (host.unsaved);
    host.unsaved = false;
    slot->handleColourMenuResult (3);
    EXPECT_TRUE (host.unsaved);
    host.unsaved = false;
    slot->handleColourMenuResult (-1);   // standard colour: the page's, not custom
    EXPECT_EQ (slot->getColour(), page.getStandardColour());
    EXPECT_TRUE (host.unsaved);

    EXPECT_FALSE (slot->playNextGuard());
    host.playing.insert (slot);
    EXPECT_TRUE (slot->playNextGuard());
    slot->onPlayNext (slot);
    EXPECT_EQ (host.cued.size(), 1u);

    host.colourPickerLocked = true;
    slot->handleContextMenuResult (4);
    EXPECT_EQ (host.lastStatus(), "Color picker is locked");
    host.slotEditingLocked = true;
    slot->handleContextMenuResult (1);
    EXPECT_EQ (host.lastStatus(), "Slot editing is locked");
    EXPECT_TRUE (host.edited.empty());

    // Clearing stops the slot while it still holds its record, then marks the show changed.
    const auto path = slot->getFilePath();
    ASSERT_TRUE (path.isNotEmpty());
    host.unsaved = false;
    slot->clear();
    ASSERT_FALSE (host.stoppedBeforeEmptying.empty());
    EXPECT_EQ (host.stoppedBeforeEmptying.back().first, slot);
    EXPECT_EQ (host.stoppedBeforeEmptying.back().second, path);
    EXPECT_TRUE (host.unsaved);
}

TEST_F (ClipFixture, PageDropsFillEmptySlotsInOrderAfterTheQuestion)
{
    host.pm().createNewPage (2, 3, {});
    auto& page = host.page (0);
    fill (page, { 1, 3, 4 });   // empty: 0, 2, 5

    juce::StringArray files;
    for (auto name : { "One.wav", "Two.mp3", "Three.flac", "Four.ogg", "Five.wav" })
        files.add (makeFile (temp, name));
    EXPECT_TRUE (page.isInterestedInFileDrag (files));
    EXPECT_FALSE (page.isInterestedInFileDrag ({ files[0], makeFile (temp, "notes.txt") }));
    EXPECT_FALSE (page.buttons[0]->isInterestedInFileDrag ({ makeFile (temp, "notes.txt") }));

    page.onFilesDropped (&page, files, nullptr);
    auto* question = host.pm().drops.getConfirmDialog();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getParentComponent(), &host.window);

    host.unsaved = false;
    press (question->onYes);
    EXPECT_EQ (host.pm().drops.getConfirmDialog(), nullptr);
    EXPECT_EQ (page.buttons[0]->getTitle(), "One");
    EXPECT_EQ (page.buttons[2]->getTitle(), "Two");
    EXPECT_EQ (page.buttons[5]->getTitle(), "Three");
    EXPECT_TRUE (page.buttons[5]->getData().singlePlayback);
    EXPECT_TRUE (page.buttons[5]->getData().hasCustomTitle);
    EXPECT_EQ (host.lastStatus(), "Loaded 3 files");
    EXPECT_TRUE (host.unsaved);
    EXPECT_TRUE (host.loadedPaths.isEmpty());   // the files are not opened

    page.onFilesDropped (&page, files, page.buttons[4]);
    EXPECT_EQ (host.lastStatus(), "No empty slots available");
    EXPECT_EQ (host.pm().drops.getConfirmDialog(), nullptr);
}

TEST_F (ClipFixture, PageDropQuestionTextAndAPageGoneBeforeYes)
{
    host.pm().createNewPage (2, 3, {});
    host.pm().createNewPage (2, 3, {});
    auto& page = host.page (0);
    juce::StringArray files { makeFile (temp, "a.wav"), makeFile (temp, "b.wav"), makeFile (temp, "c.wav") };

    host.pm().drops.loadDroppedFilesIntoPage (&page, files, page.buttons[4]);
    auto* question = host.pm().drops.getConfirmDialog();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (host.pm().drops.getQuestionText(),
               "Load 3 files into 2 empty slots?\n(1 files will be ignored)\n\nStarting from slot #5");

    // The page goes while the question is open: Yes touches nothing and closes the question.
    host.pm().deletePage (0);
    press (question->onYes);
    EXPECT_EQ (host.pm().drops.getConfirmDialog(), nullptr);
    EXPECT_NE (host.lastStatus(), "Loaded 0 files");
}

TEST_F (ClipFixture, OneFileOnASlotLoadsOnlyIntoAnEmptySlot)
{
    host.pm().createNewPage (1, 2, {});
    auto& page = host.page (0);
    auto* slot = page.buttons[0];
    const auto colour = slot->getColour();
    const auto intro = makeFile (temp, "Intro.wav");

    slot->filesDropped ({ intro }, 5, 5);
    EXPECT_EQ (slot->getTitle(), "Intro");
    EXPECT_TRUE (slot->getData().singlePlayback);
    EXPECT_EQ (slot->getColour(), colour);
    EXPECT_EQ (host.lastStatus(), getText ("status_loaded") + ": described");
    EXPECT_EQ (host.loadedPaths[0], intro);

    auto* list = page.buttons[1];
    list->setSlotMode (SlotMode::Playlist);
    list->getData().playlistItems.push_back ({});
    list->filesDropped ({ intro }, 5, 5);
    EXPECT_EQ (host.lastStatus(), "Slot is not empty - cannot load file");
    EXPECT_TRUE (list->getFilePath().isEmpty());

    // Two files on a slot go to the page with that slot as target.
    EXPECT_FALSE (slot->isInterestedInFileDrag ({ intro, intro }));
}
