#include "MainComponentFixture.h"
#include "MainComponentAccess.h"
#include "HangingFile.h"
#include "StalledShare.h"

#include "app/Texts.h"
#include "model/ConfigurationFile.h"
#include "playback/MediaPresence.h"
#include "../model/ModelTestSupport.h"
#include "ui/main/SongButton.h"
#include "ui/slot_editor/GeneralTab.h"
#include "ui/slot_editor/MessageEditors.h"
#include "ui/slot_editor/MessagesTab.h"
#include "ui/slot_editor/PlaybackTab.h"
#include "ui/slot_editor/PlaylistTab.h"
#include "ui/slot_editor/SceneTab.h"
#include "ui/slot_editor/SlotEditDialog.h"

using namespace zentrel::model;
using namespace zentrel::ui;
using namespace zentrel::ui::slot_editor;

using zentrel::test::waitUntil;

namespace
{
    // An OSC peer on a loopback port of its own: collects the addresses it receives.
    struct OscPeer
    {
        OscPeer()
        {
            socket.setEnablePortReuse (false);
            socket.bindToPort (0, "127.0.0.1");
        }
        int port() const { return socket.getBoundPort(); }
        juce::StringArray receive (int ms)
        {
            juce::StringArray got;
            const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
            while (juce::Time::getMillisecondCounter() < until)
            {
                zentrel::test::pumpMessages (10);
                char buffer[1024];
                while (socket.waitUntilReady (true, 0) == 1)
                {
                    const int n = socket.read (buffer, (int) sizeof (buffer), false);
                    if (n <= 0)
                        break;
                    got.add (juce::String (buffer));   // the address comes first, null-terminated
                }
            }
            return got;
        }
        juce::DatagramSocket socket { false };
    };
}

class SlotEditorMainTest : public zentrel::test::MainComponentFixture
{
protected:
    void SetUp() override
    {
        MainComponentFixture::SetUp();
        MessageEditorPanel::showAlerts = false;
    }
    void TearDown() override
    {
        MainComponentFixture::TearDown();
        MessageEditorPanel::showAlerts = true;
    }

    SlotEditDialog* editor (MainComponent& mc) { return dynamic_cast<SlotEditDialog*> (parts (mc).dialogs.getDialog()); }

    // Slot `index` of the first page, holding a tone file of this length.
    SongButton* slotWithTone (MainComponent& mc, int index, double seconds)
    {
        const auto tone = temp.file ("tone.wav");
        EXPECT_TRUE (zentrel::test::makeToneFile (tone, seconds));
        auto* slot = parts (mc).pages[0]->buttons[index];
        slot->setFilePath (tone.getFullPathName());
        return slot;
    }

    // Opens the slot's editor on its Playback tab, once the waveform has been read.
    SlotEditDialog::PlaybackTab* openOnWaveform (MainComponent& mc, SongButton* slot)
    {
        mc.showSlotEditDialog (slot);
        auto* d = editor (mc);
        if (d == nullptr)
            return nullptr;
        d->getTabs().setCurrentTabIndex (1);
        auto* playback = d->getPlaybackTab();
        EXPECT_TRUE (waitUntil ([&] { return playback->isWaveformLoaded(); }));
        return playback;
    }

    void confirm (MainComponent& mc)
    {
        editor (mc)->getOkButton().triggerClick();
        ASSERT_TRUE (waitUntil ([&] { return editor (mc) == nullptr; }));
    }
};

TEST_F (SlotEditorMainTest, AClickOnAnEmptySlotOpensTheEditorAndCancelLeavesTheSlotAsItWas)
{
    auto& mc = make();
    mc.setSize (1400, 1000);
    auto* slot = parts (mc).pages[0]->buttons[0];
    slot->data.messageMarkers = { MessageMarker() };
    const auto before = slot->data;
    slot->onClick (slot);
    auto* d = editor (mc);
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->getWidth(), 1190);
    EXPECT_EQ (d->getHeight(), 800);

    d->getNameEditor().setText ("Changed");
    d->handlePaletteResult (3);
    d->getMessagesTab()->selectRow (0);
    d->getMessagesTab()->removeSelectedMessage();
    d->songFileChosen (temp.file ("nothing.wav"));
    d->getCancelButton().triggerClick();
    ASSERT_TRUE (waitUntil ([&] { return editor (mc) == nullptr; }));
    EXPECT_TRUE (slot->data.sameRecord (before));
    EXPECT_FALSE (parts (mc).hasUnsavedChanges);
    EXPECT_TRUE (logLines().contains ("Slot edit cancelled"));
}

// A file that never opens (a share that stopped answering), dropped on a slot or chosen for it in
// its editor, goes into the slot without the window waiting for it; a healthy file loaded after it
// is described in the status line as before.
TEST_F (SlotEditorMainTest, AFileThatNeverOpensLoadsIntoASlotWithoutHoldingTheWindow)
{
    auto& mc = make();
    mc.setSize (1400, 1000);
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 2.0));

    struct Road
    {
        const char* name;
        std::function<void (SongButton*, const juce::File&)> load;
    };
    const Road roads[] = {
        { "dropped on the slot", [] (SongButton* slot, const juce::File& file) { slot->filesDropped ({ file.getFullPathName() }, 5, 5); } },
        { "chosen in its editor", [this, &mc] (SongButton* slot, const juce::File& file)
          {
              parts (mc).audioFileChooserOverride = [file] (const AudioFileRequest&, std::function<void (const juce::File&)> done) { done (file); };
              mc.showSlotEditDialog (slot);
              ASSERT_NE (editor (mc), nullptr);
              editor (mc)->getGeneralTab()->getAddSongButton().triggerClick();
          } },
    };
    int index = 0;
    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        auto* slot = parts (mc).pages[0]->buttons[index];
        auto* next = parts (mc).pages[0]->buttons[index + 2];
        zentrel::test::HangingFile hung (temp.file ("hung" + juce::String (index++) + ".wav"));
        ASSERT_TRUE (hung.isMade());
        hung.releaseAfter (5000);
        road.load (slot, juce::File (hung.path()));
        EXPECT_TRUE (waitUntil ([&] { return slot->data.filePath == hung.path(); }));
        EXPECT_FALSE (hung.wasReleasedByWatchdog()) << "the window waited for the file";

        road.load (next, tone);
        EXPECT_TRUE (waitUntil ([&] { return parts (mc).statusLabel.getText().contains ("tone (00:02)"); }, 10000))
            << parts (mc).statusLabel.getText();
        if (editor (mc) != nullptr)
            editor (mc)->getCancelButton().triggerClick();
    }
}

TEST_F (SlotEditorMainTest, OkWritesTheEditIntoTheSlotAndTheSavedShowReloadsWithIt)
{
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 4.0));
    auto& mc = make();
    mc.setSize (1400, 1000);
    parts (mc).settingsValues.oscHosts = { [] { OSCHost h; h.name = "Desk"; h.hostname = "127.0.0.1"; h.port = 9100; return h; }() };
    const auto showFile = temp.file ("show.json");
    ASSERT_TRUE (mc.saveConfiguration (showFile));

    auto* slot = parts (mc).pages[0]->buttons[1];
    parts (mc).audioFileChooserOverride = [&] (const AudioFileRequest&, std::function<void (const juce::File&)> done) { done (tone); };
    mc.showSlotEditDialog (slot);
    auto* d = editor (mc);
    ASSERT_NE (d, nullptr);
    parts (mc).onSlotEditAddSong();
    EXPECT_EQ (d->getSlotNameText(), "tone");
    d->handlePaletteResult (5);
    d->setLoop (true);
    d->setStartTime (0.5);
    d->setEndTime (3.0);
    MessageMarker m;
    m.triggerType = MessageTriggerType::TimePosition;
    m.timePosition = 1.25;
    m.message.name = "cue";
    d->setMessageMarkers ({ m });
    confirm (mc);

    EXPECT_EQ (slot->data.filePath, tone.getFullPathName());
    EXPECT_EQ (slot->data.title, "tone");
    EXPECT_TRUE (slot->data.loop);
    EXPECT_DOUBLE_EQ (slot->data.startTime, 0.5);
    EXPECT_DOUBLE_EQ (slot->data.endTime, 3.0);
    ASSERT_EQ (slot->data.messageMarkers.size(), 1u);
    EXPECT_EQ (slot->data.messageMarkers[0].message.name, "cue");
    EXPECT_TRUE (logLines().contains ("Auto-saved configuration after slot edit"));
    EXPECT_FALSE (parts (mc).hasUnsavedChanges);

    const auto record = slot->data;
    ASSERT_TRUE (mc.loadConfiguration (showFile, false));
    auto& reloaded = parts (mc).pages[0]->buttons[1]->data;
    // The show file keeps the colour, not whether it was the slot's own.
    auto expected = record;
    expected.hasCustomColour = reloaded.hasCustomColour;
    EXPECT_TRUE (reloaded.sameRecord (expected));
    EXPECT_EQ (reloaded.messageMarkers, record.messageMarkers);
}

TEST_F (SlotEditorMainTest, RemoveSongThenOkEmptiesTheSlotAndAnEmptyNameKeepsTheTitle)
{
    auto& mc = make();
    mc.setSize (1400, 1000);
    auto* slot = slotWithTone (mc, 4, 2.0);
    slot->setCustomTitle ("Intro");

    // An empty name keeps the slot's title.
    mc.showSlotEditDialog (slot);
    editor (mc)->getNameEditor().setText ({});
    confirm (mc);
    EXPECT_EQ (slot->data.title, "Intro");
    EXPECT_FALSE (logText().contains ("Changed slot name to: "));

    slot->onEdit (slot);   // "Edit" of the slot's menu
    ASSERT_NE (editor (mc), nullptr);
    editor (mc)->getGeneralTab()->getRemoveSongButton().onClick();
    EXPECT_EQ (editor (mc)->getSlotNameText(), juce::String());
    confirm (mc);
    EXPECT_TRUE (slot->data.filePath.isEmpty());
    EXPECT_EQ (slot->data.title, "Slot 5");
    EXPECT_FALSE (slot->data.hasCustomTitle);
    EXPECT_TRUE (slot->isEmpty());
}

// Choosing and removing the file act on the slot at once; OK and Cancel afterwards decide only
// about the rest of the edit.
TEST_F (SlotEditorMainTest, ChoosingOrRemovingTheFileChangesTheSlotAtOnceAndCancelKeepsIt)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    const auto first = temp.file ("first.wav"), second = temp.file ("second.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (first, 10.0));
    ASSERT_TRUE (zentrel::test::makeToneFile (second, 2.0));
    auto& mc = make();
    mc.setSize (1400, 1000);
    parts (mc).engine.fadeOutTime = 0.0f;
    auto* slot = parts (mc).pages[0]->buttons[2];
    slot->setFilePath (first.getFullPathName());

    // Remove Song on a playing slot: it stops and is empty before the editor closes.
    slot->onClick (slot);
    ASSERT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Playing; }, 3000));
    mc.showSlotEditDialog (slot);
    ASSERT_NE (editor (mc), nullptr);
    editor (mc)->getGeneralTab()->getRemoveSongButton().onClick();
    EXPECT_TRUE (slot->data.filePath.isEmpty());
    EXPECT_EQ (slot->data.title, "Slot 3");
    EXPECT_EQ (slot->getPlayState(), PlayState::Stopped);
    EXPECT_TRUE (waitUntil ([&] { return parts (mc).engine.isPlayingListEmpty(); }, 3000));
    EXPECT_TRUE (parts (mc).hasUnsavedChanges);
    EXPECT_FALSE (editor (mc)->getHasAudioFile());
    {
        const auto lines = logLines();
        int at = -1;
        for (auto* line : { "Remove Song button clicked", "About to call setUnsavedChanges(true)", "About to mark as unsaved",
                            "Removed song from slot - unsaved changes marked" })
        {
            const int next = lines.indexOf (line, false, at + 1);
            EXPECT_GT (next, at) << line;
            at = next;
        }
    }
    editor (mc)->getCancelButton().triggerClick();
    ASSERT_TRUE (waitUntil ([&] { return editor (mc) == nullptr; }));
    EXPECT_TRUE (slot->data.filePath.isEmpty());
    EXPECT_TRUE (parts (mc).hasUnsavedChanges);

    // Add Song: the chosen file is the slot's at once, and Cancel keeps it there.
    parts (mc).hasUnsavedChanges = false;
    AudioFileRequest asked;
    parts (mc).audioFileChooserOverride = [&] (const AudioFileRequest& request, std::function<void (const juce::File&)> done)
    {
        asked = request;
        done (second);
    };
    mc.showSlotEditDialog (slot);
    ASSERT_NE (editor (mc), nullptr);
    editor (mc)->getGeneralTab()->getAddSongButton().triggerClick();
    ASSERT_TRUE (waitUntil ([&] { return slot->data.filePath.isNotEmpty(); }));
    EXPECT_EQ (asked.title, "Select an audio file...");
    EXPECT_TRUE (juce::StringArray::fromTokens (asked.patterns, ";", {}).contains ("*.wav")) << asked.patterns;
    EXPECT_EQ (slot->data.filePath, second.getFullPathName());
    EXPECT_EQ (slot->data.title, "second");
    EXPECT_TRUE (parts (mc).hasUnsavedChanges);
    EXPECT_TRUE (logLines().contains ("Loading song from file: " + second.getFullPathName()));
    // The file is described off the message thread; the status line follows.
    EXPECT_TRUE (waitUntil ([&] { return parts (mc).statusLabel.getText().startsWith ("Loaded: second"); })) << parts (mc).statusLabel.getText();
    EXPECT_EQ (editor (mc)->getSlotNameText(), "second");
    EXPECT_TRUE (editor (mc)->getHasAudioFile());
    editor (mc)->getCancelButton().triggerClick();
    ASSERT_TRUE (waitUntil ([&] { return editor (mc) == nullptr; }));
    EXPECT_EQ (slot->data.filePath, second.getFullPathName());
    EXPECT_FALSE (slot->data.hasCustomTitle);

    // OK with a name in the field makes it the slot's own name, also when it was not changed.
    mc.showSlotEditDialog (slot);
    confirm (mc);
    EXPECT_TRUE (slot->data.hasCustomTitle);
    EXPECT_TRUE (logLines().contains ("Changed slot name to: second"));
}

// Remove Song takes the file's trims with it, whatever closes the editor afterwards: a file given
// to the slot later plays whole, from its start to its end.
TEST_F (SlotEditorMainTest, RemoveSongResetsTheTrimsAlsoWhenTheEditorIsCancelled)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    auto& mc = make();
    mc.setSize (1400, 1000);
    auto* slot = slotWithTone (mc, 1, 4.0);
    slot->setStartTime (1.5);
    slot->setEndTime (2.0);
    const auto later = temp.file ("later.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (later, 4.0));

    mc.showSlotEditDialog (slot);
    ASSERT_NE (editor (mc), nullptr);
    editor (mc)->getGeneralTab()->getRemoveSongButton().onClick();
    editor (mc)->getCancelButton().triggerClick();
    ASSERT_TRUE (waitUntil ([&] { return editor (mc) == nullptr; }));
    EXPECT_TRUE (slot->isEmpty());
    EXPECT_EQ (slot->data.startTime, 0.0);
    EXPECT_EQ (slot->data.endTime, 0.0);

    slot->onFileDropped (slot, later);
    ASSERT_EQ (slot->data.filePath, later.getFullPathName());
    slot->onClick (slot);
    auto& engine = parts (mc).engine;
    auto* entry = engine.findPlayingSlot (&slot->data);
    ASSERT_NE (entry, nullptr);
    ASSERT_NE (entry->transport, nullptr);
    EXPECT_LT (entry->transport->getCurrentPosition(), 1.0) << "it starts at the old start trim";
    EXPECT_EQ (entry->startedAs.endTime, 0.0);
    engine.stopAllSongs();
}

// Mended: OK saved the show and logged success without looking at the result.
TEST_F (SlotEditorMainTest, AFailedSaveAfterOkLeavesTheShowUnsaved)
{
    auto& mc = make();
    mc.setSize (1400, 1000);
    const auto folder = temp.file ("ro");
    folder.createDirectory();
    const auto showFile = folder.getChildFile ("show.json");
    ASSERT_TRUE (mc.saveConfiguration (showFile));

    mc.showSlotEditDialog (parts (mc).pages[0]->buttons[0]);
    editor (mc)->getNameEditor().setText ("Renamed");
    {
        // The disk takes no more than a few bytes: the show cannot be written.
        zentrel::test::FileSizeLimit limit (16);
        confirm (mc);
    }
    EXPECT_EQ (parts (mc).pages[0]->buttons[0]->data.title, "Renamed");
    EXPECT_TRUE (parts (mc).hasUnsavedChanges);
    EXPECT_FALSE (logLines().contains ("Auto-saved configuration after slot edit"));
}

// Mended: a window smaller than 1000 x 800 put OK and Cancel off the screen, and a window made
// smaller while the editor was open cut off its edges (the Playback tab's time readout among them).
TEST_F (SlotEditorMainTest, TheEditorStaysInsideASmallWindow)
{
    auto& mc = make();
    mc.setSize (900, 650);
    mc.showSlotEditDialog (parts (mc).pages[0]->buttons[0]);
    auto* d = editor (mc);
    ASSERT_NE (d, nullptr);
    EXPECT_TRUE (mc.getLocalBounds().contains (d->getBounds()));
    const auto ok = d->getOkButton().getBounds() + d->getPosition();
    EXPECT_TRUE (mc.getLocalBounds().contains (ok));
    EXPECT_GT (d->getOkButton().getWidth(), 0);

    // Opened large, then the window shrinks: the editor follows, and so does the Playback tab.
    mc.setSize (1900, 1100);
    EXPECT_EQ (d->getBounds(), juce::Rectangle<int> (150, 150, 1600, 800));
    d->getTabs().setCurrentTabIndex (1);
    mc.setSize (1000, 700);
    EXPECT_EQ (d->getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));
    auto& label = d->getPlaybackTab()->getTimeLabel();
    const auto readout = d->getLocalArea (&label, label.getLocalBounds());
    EXPECT_TRUE (d->getLocalBounds().contains (readout)) << readout.toString();
    EXPECT_GT (readout.getWidth(), 0);
    EXPECT_TRUE (mc.getLocalBounds().contains (d->getOkButton().getBounds() + d->getPosition()));
}

// Mended: the slot (or its page) could go while its editor was open, and OK then wrote into it.
TEST_F (SlotEditorMainTest, TheEditorOfASlotThatGoesClosesAndNeverWritesIntoIt)
{
    auto& mc = make();
    mc.setSize (1400, 1000);
    ASSERT_GE (parts (mc).pages.size(), 2);
    mc.showSlotEditDialog (parts (mc).pages[1]->buttons[0]);
    ASSERT_NE (editor (mc), nullptr);
    ASSERT_NE (parts (mc).slotEditTarget, nullptr);
    auto* target = parts (mc).slotEditTarget.get();
    EXPECT_TRUE (target->isAlive());

    parts (mc).pageManager->deletePage (1);
    EXPECT_FALSE (target->isAlive());
    EXPECT_FALSE (target->apply (SlotData()));
    ASSERT_TRUE (waitUntil ([&] { return editor (mc) == nullptr; }));
    EXPECT_TRUE (logLines().contains ("WARNING: The slot being edited was removed; the slot editor closes"));

    // OK pressed in the same moment (before the editor has closed) is refused.
    mc.showSlotEditDialog (parts (mc).pages[0]->buttons[2]);
    editor (mc)->getNameEditor().setText ("Never");
    editor (mc)->getOkButton().triggerClick();
    parts (mc).pageManager->deletePage (0);
    ASSERT_TRUE (waitUntil ([&] { return editor (mc) == nullptr; }));
    for (auto* page : parts (mc).pages)
        for (auto* b : page->buttons)
            EXPECT_NE (b->data.title, "Never");
}

// What the editor sets is what plays: the marker fires at its time to a real OSC peer.
TEST_F (SlotEditorMainTest, AMarkerSetInTheEditorFiresToItsPeerWhenTheSlotPlays)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    OscPeer peer;
    ASSERT_GT (peer.port(), 0);
    auto& mc = make();
    mc.setSize (1400, 1000);
    parts (mc).settingsValues.oscHosts = { [&] { OSCHost h; h.name = "Peer"; h.hostname = "127.0.0.1"; h.port = peer.port(); return h; }() };
    auto* slot = slotWithTone (mc, 0, 4.0);

    mc.showSlotEditDialog (slot);
    auto* d = editor (mc);
    d->getTabs().setCurrentTabIndex (2);
    d->getMessagesTab()->addMessage();
    auto* e = dynamic_cast<MessageEditorPanel*> (d->getOpenEditor (0));
    ASSERT_NE (e, nullptr);
    e->triggerCombo.setSelectedId (100 + MessageTriggerType::TimePosition, juce::sendNotificationSync);
    e->timeButtons[4]->onClick();   // +0.1s
    e->timeButtons[4]->onClick();
    e->timeButtons[4]->onClick();
    e->nameEditor.setText ("cue");
    e->addressEditor.setText ("/cue/fired");
    e->valueEditor.setText ("1");
    e->hostCombo.setSelectedId (1);
    ASSERT_TRUE (e->saveAndClose());
    confirm (mc);
    ASSERT_EQ (slot->data.messageMarkers.size(), 1u);
    EXPECT_NEAR (slot->data.messageMarkers[0].timePosition, 0.3, 1e-9);

    slot->onClick (slot);
    const auto got = peer.receive (2500);
    EXPECT_TRUE (got.contains ("/cue/fired")) << got.joinIntoString (", ");
    parts (mc).stopButton.triggerClick();
}

// A scene built in the editor sends its messages in their timed order to a real peer, and the
// saved show reloads with it.
TEST_F (SlotEditorMainTest, ASceneBuiltInTheEditorSendsItsTimedMessagesAndReloads)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    OscPeer peer;
    ASSERT_GT (peer.port(), 0);
    auto& mc = make();
    mc.setSize (1400, 1000);
    parts (mc).settingsValues.oscHosts = { [&] { OSCHost h; h.name = "Peer"; h.hostname = "127.0.0.1"; h.port = peer.port(); return h; }() };
    const auto showFile = temp.file ("show.json");
    ASSERT_TRUE (mc.saveConfiguration (showFile));
    auto* slot = parts (mc).pages[0]->buttons[3];

    mc.showSlotEditDialog (slot);
    auto* d = editor (mc);
    d->setSlotMode (SlotMode::Scene);
    auto add = [&] (int triggerId, const juce::String& delay, const juce::String& address)
    {
        d->getSceneTab()->addMessage();
        auto* e = dynamic_cast<MessageEditorPanel*> (d->getOpenEditor (d->getNumOpenEditors() - 1));
        ASSERT_NE (e, nullptr);
        e->triggerCombo.setSelectedId (triggerId, juce::sendNotificationSync);
        e->delayEditor.setText (delay);
        e->addressEditor.setText (address);
        e->hostCombo.setSelectedId (1);
        ASSERT_TRUE (e->saveAndClose()) << e->lastAlertText;
    };
    add (3, "", "/scene/end");
    add (2, "400", "/scene/later");
    add (1, "", "/scene/start");
    confirm (mc);
    ASSERT_EQ (slot->data.sceneMessages.size(), 3u);
    EXPECT_EQ (slot->data.slotMode, SlotMode::Scene);

    slot->onClick (slot);
    const auto got = peer.receive (2500);
    ASSERT_EQ (got.size(), 3) << got.joinIntoString (", ");
    EXPECT_EQ (got[0], "/scene/start");
    EXPECT_EQ (got[1], "/scene/later");
    EXPECT_EQ (got[2], "/scene/end");

    const auto record = slot->data;
    ASSERT_TRUE (mc.loadConfiguration (showFile, false));
    EXPECT_EQ (parts (mc).pages[0]->buttons[3]->data.sceneMessages, record.sceneMessages);
    EXPECT_EQ (parts (mc).pages[0]->buttons[3]->data.slotMode, SlotMode::Scene);
}

// The admin lock of the slots' messages holds on an editor that is already open, from the moment
// it is set: every change of markers and scene messages does nothing and shows nothing, the
// buttons that make them are off at the next layout, and unlocking gives them back.
TEST_F (SlotEditorMainTest, TheSlotMessageLockHoldsOnAnOpenEditor)
{
    auto& mc = make();
    mc.setSize (1400, 1000);
    auto& lock = parts (mc).settingsValues.adminLock;
    auto setLocked = [&lock] (bool on) { lock.enabled = on; lock.lockSlotMessages = on; };

    auto* slot = slotWithTone (mc, 0, 4.0);
    MessageMarker start, atOne;
    atOne.triggerType = MessageTriggerType::TimePosition;
    atOne.timePosition = 1.0;
    slot->data.messageMarkers = { start, atOne };
    const auto markersBefore = slot->data.messageMarkers;

    auto* waveform = openOnWaveform (mc, slot);
    ASSERT_NE (waveform, nullptr);
    auto* d = editor (mc);
    auto& playback = *waveform;
    auto& messages = *d->getMessagesTab();

    setLocked (true);

    // The Messages tab.
    messages.addMessage();
    messages.selectRow (1);
    messages.editSelectedMessage();
    messages.moveSelectedUp();
    messages.removeSelectedMessage();
    EXPECT_EQ (d->getNumOpenEditors(), 0);
    EXPECT_EQ (d->getMessageMarkers(), markersBefore);
    messages.resized();
    for (const char* name : { "Add", "Remove", "Edit", "MoveUp", "MoveDown" })
        for (auto* c : messages.getChildren())
        {
            if (c->getName() == name)
            {
                EXPECT_FALSE (c->isEnabled()) << name;
            }
        }

    // The waveform: the add button, and the marker's handle, edit and delete boxes, which a click
    // hits without falling through to the trims or a seek.
    playback.resized();
    EXPECT_FALSE (playback.getAddMarkerButton().isEnabled());
    playback.addMessageMarkerAt (2.0);
    const auto a = playback.waveformArea();
    const int x = (int) playback.timeToX (1.0);
    auto click = [&] (juce::Point<int> p)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(),
                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &playback, &playback, now, p.toFloat(), now, 1, false);
        playback.mouseDown (e);
        playback.mouseDrag (e.withNewPosition (p.translated (60, 0).toFloat()));
        playback.mouseUp (e);
    };
    click ({ x, a.getY() + 10 });               // handle: no drag
    click ({ x - 12, a.getBottom() - 15 });     // edit
    click ({ x + 12, a.getBottom() - 15 });     // delete
    zentrel::test::pumpMessages (50);
    EXPECT_EQ (d->getNumOpenEditors(), 0);
    EXPECT_EQ (d->getMessageMarkers(), markersBefore);
    EXPECT_FALSE (playback.hasPreviewChain() || playback.isPreviewOpening());

    // Unlocked, the same editor takes changes again.
    setLocked (false);
    messages.resized();
    playback.resized();
    EXPECT_TRUE (playback.getAddMarkerButton().isEnabled());
    click ({ x + 12, a.getBottom() - 15 });
    EXPECT_EQ (d->getMessageMarkers().size(), 1u);
    messages.addMessage();
    EXPECT_EQ (d->getNumOpenEditors(), 1);
    dynamic_cast<MessageEditorPanel*> (d->getOpenEditor (0))->cancel();
    d->getCancelButton().triggerClick();
    ASSERT_TRUE (waitUntil ([&] { return editor (mc) == nullptr; }));

    // A scene's messages, locked while its editor is open.
    auto* scene = parts (mc).pages[0]->buttons[1];
    scene->data.slotMode = SlotMode::Scene;
    SceneMessage go;
    go.name = "go";
    scene->data.sceneMessages = { go, go };
    mc.showSlotEditDialog (scene);
    d = editor (mc);
    ASSERT_NE (d, nullptr);
    auto& sceneTab = *d->getSceneTab();
    setLocked (true);
    sceneTab.addMessage();
    sceneTab.selectRow (1);
    sceneTab.editSelectedMessage();
    sceneTab.moveSelectedMessageUp();
    sceneTab.removeSelectedMessage();
    EXPECT_EQ (d->getNumOpenEditors(), 0);
    EXPECT_EQ (sceneTab.getNumMessages(), 2);
    sceneTab.resized();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (sceneTab.getButton (i).isEnabled()) << i;
    setLocked (false);
    sceneTab.removeSelectedMessage();
    EXPECT_EQ (sceneTab.getNumMessages(), 1);
    d->getCancelButton().triggerClick();
    ASSERT_TRUE (waitUntil ([&] { return editor (mc) == nullptr; }));
    EXPECT_EQ (scene->data.sceneMessages.size(), 2u);
}

// The window closes while the editor (with a message editor of its own) is open: everything goes
// in order, and nothing refers to the slots after they have gone.
TEST_F (SlotEditorMainTest, TheWindowClosesWithTheEditorOpen)
{
    auto& mc = make();
    mc.setSize (1400, 1000);
    mc.showSlotEditDialog (parts (mc).pages[0]->buttons[0]);
    editor (mc)->getMessagesTab()->addMessage();
    ASSERT_EQ (editor (mc)->getNumOpenEditors(), 1);
    component.reset();
    zentrel::test::pumpMessages (100);
}

// Mended: show files carry a scene message's End as 2. The editor opened such a message with no
// trigger and saved -1 after only a rename, and the scene never sent it again, without a warning.
TEST_F (SlotEditorMainTest, AStoredEndOfTwoIsStillSentAtTheScenesEndAfterItsMessageIsRenamed)
{
    OscPeer peer;
    ASSERT_GT (peer.port(), 0);
    auto& mc = make();
    mc.setSize (1400, 1000);
    parts (mc).settingsValues.oscHosts = { [&] { OSCHost h; h.name = "Peer"; h.hostname = "127.0.0.1"; h.port = peer.port(); return h; }() };
    auto message = [&] (const char* name, int trigger)
    {
        SceneMessage m;
        m.name = name;
        m.trigger = trigger;
        m.oscAddress = juce::String ("/scene/") + name;
        m.oscValue = "1";
        m.oscHostname = "127.0.0.1";
        m.oscPort = peer.port();
        return m;
    };
    {
        auto& stored = parts (mc).pages[0]->buttons[3]->data;
        stored.slotMode = SlotMode::Scene;
        stored.sceneMessages = { message ("start", SceneTrigger::Start), message ("end", SceneTrigger::End) };
    }
    const auto showFile = temp.file ("show.json");
    ASSERT_TRUE (mc.saveConfiguration (showFile));
    ASSERT_TRUE (mc.loadConfiguration (showFile, false));
    auto* slot = parts (mc).pages[0]->buttons[3];
    ASSERT_EQ (slot->data.sceneMessages.size(), 2u);
    ASSERT_EQ (slot->data.sceneMessages[1].trigger, SceneTrigger::End);

    mc.showSlotEditDialog (slot);
    auto* d = editor (mc);
    ASSERT_NE (d, nullptr);
    auto& scene = *d->getSceneTab();
    EXPECT_EQ (SlotEditDialog::SceneTab::triggerText (scene.getMessages()[1]), juce::String ("End"));
    scene.selectRow (1);
    scene.editSelectedMessage();
    auto* e = dynamic_cast<MessageEditorPanel*> (d->getOpenEditor (0));
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->triggerCombo.getText(), juce::String ("End"));
    e->nameEditor.setText ("end renamed");
    ASSERT_TRUE (e->saveAndClose()) << e->lastAlertText;
    confirm (mc);
    ASSERT_EQ (slot->data.sceneMessages.size(), 2u);
    EXPECT_EQ (slot->data.sceneMessages[1].name, "end renamed");
    EXPECT_EQ (slot->data.sceneMessages[1].trigger, SceneTrigger::End);
    EXPECT_TRUE (logLines().contains ("Auto-saved configuration after slot edit"));

    slot->onClick (slot);
    const auto got = peer.receive (2500);
    EXPECT_EQ (got.joinIntoString (", "), juce::String ("/scene/start, /scene/end"));

    // The auto-saved show keeps it as it was stored.
    ASSERT_TRUE (mc.loadConfiguration (showFile, false));
    ASSERT_EQ (parts (mc).pages[0]->buttons[3]->data.sceneMessages.size(), 2u);
    EXPECT_EQ (parts (mc).pages[0]->buttons[3]->data.sceneMessages[1].trigger, SceneTrigger::End);
}

// Mended: a marker added on the waveform whose editor was still open went into the slot with the
// slot editor's OK, with an empty name and address, and every play then logged an invalid OSC
// address. It stays only when its editor saves it.
TEST_F (SlotEditorMainTest, OkLeavesOutAMarkerWhoseEditorIsStillOpen)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    auto& mc = make();
    mc.setSize (1400, 1000);
    auto* slot = slotWithTone (mc, 0, 4.0);

    auto* waveform = openOnWaveform (mc, slot);
    ASSERT_NE (waveform, nullptr);
    auto* d = editor (mc);
    auto& playback = *waveform;
    playback.getAddMarkerButton().triggerClick();
    ASSERT_TRUE (waitUntil ([&] { return d->getNumOpenEditors() == 1; }));
    EXPECT_EQ (d->getMarkers().size(), 1u);
    confirm (mc);
    EXPECT_TRUE (slot->data.messageMarkers.empty());

    slot->onClick (slot);
    ASSERT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Playing; }, 3000));
    zentrel::test::pumpMessages (300);
    parts (mc).stopButton.triggerClick();
    EXPECT_FALSE (logText().contains ("Invalid OSC address")) << logText();
}

// Mended: "+" (or Enter on it) pressed again while the system's file chooser was still starting or
// open opened a second chooser. The slot editor opens one at a time, whichever of its buttons asks.
TEST_F (SlotEditorMainTest, TheEditorOpensOneFileChooserAtATime)
{
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 1.0));
    zentrel::test::HeldChooser chooser (temp.folder, tone);

    auto& mc = make();
    mc.setSize (1400, 1000);
    mc.showSlotEditDialog (parts (mc).pages[0]->buttons[0]);
    auto* d = editor (mc);
    ASSERT_NE (d, nullptr);
    d->setSlotMode (SlotMode::Playlist);
    juce::Button* add = nullptr;
    for (auto* c : d->getPlaylistTab()->getChildren())
        if (c->getName() == "Add")
            add = dynamic_cast<juce::Button*> (c);
    ASSERT_NE (add, nullptr);

    // Pressed three times at once, with the mouse and with Enter.
    add->triggerClick();
    add->triggerClick();
    static_cast<juce::Component*> (add)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (waitUntil ([&] { return chooser.starts() >= 1; }, 10000));
    // Pressed again while the chooser is open, also the Audio Clip tab's Add Song.
    add->triggerClick();
    d->setSlotMode (SlotMode::Single);
    d->getGeneralTab()->getAddSongButton().triggerClick();
    zentrel::test::pumpMessages (500);
    EXPECT_EQ (chooser.starts(), 1);

    chooser.release();
    ASSERT_TRUE (waitUntil ([&] { return d->playlistItems.size() >= 1; }, 10000));
    zentrel::test::pumpMessages (200);
    EXPECT_EQ (d->playlistItems.size(), 1u);

    // Once the chooser has answered, "+" opens the next.
    chooser.hold();
    d->setSlotMode (SlotMode::Playlist);
    add->triggerClick();
    ASSERT_TRUE (waitUntil ([&] { return chooser.starts() == 2; }, 10000));
    chooser.release();
    ASSERT_TRUE (waitUntil ([&] { return d->playlistItems.size() == 2; }, 10000));
    EXPECT_EQ (d->playlistItems[1].filePath, tone.getFullPathName());
}

namespace
{
    // A stand-in xdg-open early in PATH (for the object's lifetime) that adds each target it is
    // given to `record` as a line.
    struct StandInOpener
    {
        explicit StandInOpener (const zentrel::test::TempFolder& temp) : record (temp.file ("opened.txt"))
        {
            const auto bin = temp.file ("bin");
            bin.createDirectory();
            const auto opener = bin.getChildFile ("xdg-open");
            opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.getFullPathName() + "'\n", false, false, "\n");
            opener.setExecutePermission (true);
            previousPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
            ::setenv ("PATH", (bin.getFullPathName().toStdString() + ":" + previousPath).c_str(), 1);
        }

        ~StandInOpener() { ::setenv ("PATH", previousPath.c_str(), 1); }

        juce::StringArray opened() const
        {
            juce::StringArray lines;
            lines.addLines (record.loadFileAsString());
            lines.removeEmptyStrings();
            return lines;
        }

        juce::File record;
        std::string previousPath;
    };

    juce::Button* buttonNamed (juce::Component* parent, const juce::String& name)
    {
        if (parent == nullptr)
            return nullptr;
        if (parent->getName() == name)
            if (auto* button = dynamic_cast<juce::Button*> (parent))
                return button;
        for (auto* child : parent->getChildren())
            if (auto* found = buttonNamed (child, name))
                return found;
        return nullptr;
    }
}

// The share of a slot's files stops answering while the editor is open or a paste comes. What the
// editor and the paste ask of the file is answered from the record of the media files, so each
// step returns within a bound (a guard: the share never answers within it), and each acts on the
// file as the slot shows it, missing: the Playback tab reads no waveform, its Play says the file
// cannot be read, a click on the waveform starts no preview, Open Folder opens nothing, and the
// paste takes the slot for an empty one. Once the share answers, Open Folder opens the folder.
TEST_F (SlotEditorMainTest, ASlotOnAShareThatDoesNotAnswerHoldsNoStepOfTheEditorOrThePaste)
{
    const auto share = temp.file ("share");
    ASSERT_TRUE (share.createDirectory());
    const auto tone = share.getChildFile ("tone.wav");
    const auto item = share.getChildFile ("item.wav");
    const auto other = temp.file ("other.wav");
    for (auto& f : { tone, item, other })
        ASSERT_TRUE (zentrel::test::makeToneFile (f, 2.0));
    StandInOpener opener (temp);

    auto& mc = make();
    mc.setSize (1400, 1000);
    auto& outputs = parts (mc).engine.getOutputs();
    outputs.setMonitorEnabled (true);
    ASSERT_NE (outputs.monitorDeviceManager.getCurrentAudioDevice(), nullptr);
    auto& page = *parts (mc).pages[0];
    auto* single = page.buttons[0];
    single->setFilePath (tone.getFullPathName());
    auto* playlist = page.buttons[1];
    PlaylistItem listed;
    listed.title = "item";
    listed.filePath = item.getFullPathName();
    playlist->data.slotMode = SlotMode::Playlist;
    playlist->data.playlistItems = { listed };
    page.buttons[5]->setFilePath (other.getFullPathName());

    auto& presence = zentrel::playback::MediaPresence::get();
    auto openEditor = [&] (SongButton* slot)
    {
        mc.showSlotEditDialog (slot);
        ASSERT_NE (editor (mc), nullptr);
    };
    auto playbackTab = [&] { return editor (mc)->getPlaybackTab(); };
    auto onWaveform = [&]
    {
        ASSERT_NO_FATAL_FAILURE (openEditor (single));
        editor (mc)->getTabs().setCurrentTabIndex (1);
        ASSERT_TRUE (waitUntil ([&] { return playbackTab()->isWaveformLoaded(); }));
    };
    auto clipboard = [&]() -> SlotClipboard& { return parts (mc).pageManager->clipboard; };

    struct Road
    {
        const char* name;
        juce::File file;                          // of the share, that the road reads
        std::function<void()> before, step, check;
    };
    const Road roads[] = {
        { "the Playback tab opened", tone, [&] { openEditor (single); },
          [&] { editor (mc)->getTabs().setCurrentTabIndex (1); },
          [&]
          {
              zentrel::test::pumpMessages (300);
              EXPECT_FALSE (playbackTab()->isWaveformLoaded());
              EXPECT_TRUE (playbackTab()->getShownFile().isEmpty());
          } },
        { "Play on the Playback tab", tone, onWaveform, [&] { playbackTab()->startPreview(); },
          [&]
          {
              EXPECT_EQ (playbackTab()->getMonitorLabel().getText(), zentrel::app::getText ("slot_error_cannot_read"));
              EXPECT_FALSE (playbackTab()->isPreviewOpening() || playbackTab()->hasPreviewChain());
          } },
        { "a click on the waveform", tone, onWaveform, [&] { playbackTab()->seekTo (0.5); },
          [&]
          {
              zentrel::test::pumpMessages (300);
              EXPECT_FALSE (playbackTab()->isPreviewOpening() || playbackTab()->hasPreviewChain());
          } },
        { "Open Folder of the General tab", tone, [&] { openEditor (single); },
          [&] { buttonNamed (editor (mc), "openFolder")->onClick(); }, {} },
        { "Open Folder of the Playlist tab", item,
          [&]
          {
              ASSERT_NO_FATAL_FAILURE (openEditor (playlist));
              editor (mc)->getPlaylistTab()->clickRow (0);
          },
          [&] { buttonNamed (editor (mc), "playlistOpenFolder")->onClick(); }, {} },
        { "a paste", tone,
          [&]
          {
              clipboard().toggleSlotSelection (page.buttons[5], true);
              clipboard().copySelectedSlots();
          },
          [&] { clipboard().pasteIntoEmptySlots (0); },
          [&] { EXPECT_EQ (single->getFilePath(), other.getFullPathName()) << "the slot was not taken for an empty one"; } },
    };

    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        const auto path = road.file.getFullPathName();
        ASSERT_TRUE (waitUntil ([&] { return presence.lookUp (path) == zentrel::playback::MediaPresence::Answer::there; }, 3000));
        ASSERT_NO_FATAL_FAILURE (road.before());

        {
            zentrel::test::StalledShare stalled (share);
            stalled.releaseAfter (20000);
            ASSERT_TRUE (waitUntil ([&] { return presence.lookUp (path) == zentrel::playback::MediaPresence::Answer::silent; }, 3000));

            const auto start = juce::Time::getMillisecondCounter();
            road.step();
            EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);
            if (road.check)
                road.check();
            EXPECT_FALSE (stalled.wasReleasedByWatchdog());
        }

        // Open Folder opened nothing while the share was silent; once it answers, the folder opens.
        if (! road.check)
        {
            ASSERT_TRUE (waitUntil ([&] { return presence.lookUp (path) == zentrel::playback::MediaPresence::Answer::there; }, 3000));
            EXPECT_TRUE (opener.opened().isEmpty()) << opener.opened().joinIntoString (", ");
            road.step();
            EXPECT_TRUE (waitUntil ([&] { return ! opener.opened().isEmpty(); }, 10000));
            zentrel::test::pumpMessages (500);   // an open asked for earlier has shown by now
            EXPECT_EQ (opener.opened().joinIntoString (", "), share.getFullPathName());
            opener.record.deleteFile();
        }

        if (editor (mc) != nullptr)
        {
            editor (mc)->getCancelButton().triggerClick();
            ASSERT_TRUE (waitUntil ([&] { return editor (mc) == nullptr; }));
        }
    }
}
