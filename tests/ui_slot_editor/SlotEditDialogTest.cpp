#include <gtest/gtest.h>
#include <limits>

#include "AlertCheck.h"
#include "HangingFile.h"
#include "TestSupport.h"

#include "app/LookAndFeels.h"
#include "app/Texts.h"
#include "app/Theme.h"
#include "control/MidiPorts.h"
#include "ui/slot_editor/GeneralTab.h"
#include "ui/slot_editor/MessageEditors.h"
#include "ui/slot_editor/MessagesTab.h"
#include "ui/slot_editor/PlaybackTab.h"
#include "ui/slot_editor/PlaylistTab.h"
#include "ui/slot_editor/SceneTab.h"
#include "ui/slot_editor/SlotEditDialog.h"

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::ui::slot_editor;

using zentrel::test::TempFolder;
using zentrel::test::waitUntil;

namespace
{
    MessageMarker marker (int trigger, double time, const juce::String& name)
    {
        MessageMarker m;
        m.triggerType = trigger;
        m.timePosition = time;
        m.message.name = name;
        m.message.oscAddress = "/m/" + name;
        m.message.oscValue = "1";
        m.message.oscHostname = "127.0.0.1";
        m.message.oscPort = 9100;
        return m;
    }

    SceneMessage sceneMessage (const juce::String& name, int trigger, int delay)
    {
        SceneMessage m;
        m.name = name;
        m.trigger = trigger;
        m.delayMs = delay;
        m.oscAddress = "/s/" + name;
        m.oscValue = "1";
        m.oscHostname = "127.0.0.1";
        m.oscPort = 9100;
        return m;
    }

    // Whether some pixel of the area is bright: text or an icon drawn in white on a dark box.
    bool hasBrightPixel (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() > 150)
                    return true;
            }
        return false;
    }

    // Whether a column near x holds the marker's pink at row y.
    bool pinkNear (const juce::Image& image, int x, int y)
    {
        for (int dx = -2; dx <= 2; ++dx)
        {
            const auto c = image.getPixelAt (x + dx, y);
            if (c.getRed() > 200 && c.getGreen() < 80 && c.getBlue() > 100)
                return true;
        }
        return false;
    }

    juce::Component* childNamed (juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
            if (c->getName() == name)
                return c;
        return nullptr;
    }

    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(),
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, p.toFloat(), now, 1, false);
    }
}

// One dialog in a window of its own, with one configured OSC host, as the main component wires it.
class SlotEditDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
        languageFlag = 0;
        lightThemeFlag = 0;
        MessageEditorPanel::showAlerts = false;
        dialog = std::make_unique<SlotEditDialog>();
        dialog->getOscHosts = []
        {
            OSCHost host;
            host.name = "Desk";
            host.hostname = "127.0.0.1";
            host.port = 9100;
            return std::vector<OSCHost> { host };
        };
        dialog->getMqttBrokers = []
        {
            MQTTBroker broker;
            broker.name = "Broker";
            return std::vector<MQTTBroker> { broker };
        };
        dialog->getMidiDeviceNames = [] { return std::vector<juce::String> { "Port A", "Port B" }; };
        dialog->log = [this] (const juce::String& line) { logLines.add (line); };
        dialog->setSize (1000, 800);
    }

    void TearDown() override
    {
        dialog.reset();
        MessageEditorPanel::showAlerts = true;
    }

    // Shows the dialog on the desktop so the tabs become visible and lay out.
    void show()
    {
        dialog->addToDesktop (0);
        dialog->setVisible (true);
    }

    juce::File tone (const juce::String& name, double seconds)
    {
        auto f = temp.file (name);
        EXPECT_TRUE (zentrel::test::makeToneFile (f, seconds));
        return f;
    }

    MessageEditorPanel* openEditor (int i = 0) const
    {
        return i < dialog->getNumOpenEditors() ? dynamic_cast<MessageEditorPanel*> (dialog->getOpenEditor (i)) : nullptr;
    }

    // Loads the file as an audio clip and shows the Playback tab with its waveform read.
    SlotEditDialog::PlaybackTab& showWaveform (const juce::File& file, double start = 0.0, double end = 0.0)
    {
        SlotData slot;
        slot.setFilePath (file.getFullPathName());
        slot.startTime = start;
        slot.endTime = end;
        dialog->loadSlot (slot);
        show();
        dialog->getTabs().setCurrentTabIndex (1);
        auto& tab = *dialog->getPlaybackTab();
        EXPECT_TRUE (waitUntil ([&] { return tab.isWaveformLoaded(); }));
        return tab;
    }

    TempFolder temp;
    juce::AudioDeviceManager monitor;   // never opened; outlives the dialog that may ask for it
    std::unique_ptr<SlotEditDialog> dialog;
    juce::StringArray logLines;
};

//==============================================================================
// Filling and reading back

TEST_F (SlotEditDialogTest, AnEditedSlotComesBackWithEveryChangeAndNothingElse)
{
    SlotData slot (3);
    slot.title = "Intro";
    slot.colour = 0xff112233;
    slot.volume = 0.5f;
    slot.loop = true;
    slot.useFadeIn = false;
    slot.startTime = 1.5;
    slot.endTime = 9.0;
    slot.messageMarkers = { marker (0, 0, "a"), marker (1, 2.5, "b") };
    dialog->loadSlot (slot);

    // Unchanged, the record comes back as it was apart from the name and colour now being the
    // slot's own.
    auto same = dialog->getEditedSlot();
    EXPECT_EQ (same.title, "Intro");
    EXPECT_TRUE (same.hasCustomTitle);
    EXPECT_EQ (same.colour, 0xff112233u);
    EXPECT_FLOAT_EQ (same.volume, 0.5f);
    EXPECT_TRUE (same.loop);
    EXPECT_FALSE (same.useFadeIn);
    EXPECT_DOUBLE_EQ (same.startTime, 1.5);
    EXPECT_DOUBLE_EQ (same.endTime, 9.0);
    EXPECT_EQ (same.messageMarkers, slot.messageMarkers);

    dialog->getNameEditor().setText ("Outro");
    dialog->handlePaletteResult (24);
    dialog->getGeneralTab()->getVolumeSlider().setValue (197.0, juce::sendNotificationSync);
    dialog->setSlotMode (SlotMode::Playlist);
    auto edited = dialog->getEditedSlot();
    EXPECT_EQ (edited.title, "Outro");
    EXPECT_EQ (edited.colour, 0xff64748bu);
    EXPECT_EQ (edited.slotMode, SlotMode::Playlist);
    // In playlist mode the playlist tab's own slider counts (still at the slot's 50 %).
    EXPECT_FLOAT_EQ (edited.volume, 0.5f);
    dialog->setSlotMode (SlotMode::Single);
    EXPECT_FLOAT_EQ (dialog->getEditedSlot().volume, 2.0f);   // 197 snapped to 200
}

TEST_F (SlotEditDialogTest, ThePaletteShowsEachColourBesideItsNameAsTheOtherColourMenusDo)
{
    show();
    auto openMenu = [this]() -> juce::Component*
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c != dialog.get() && c->isVisible())
                return c;
        return nullptr;
    };
    // A menu of a program that does not have the keyboard closes at once.
    ASSERT_TRUE (waitUntil ([&] { dialog->grabKeyboardFocus(); return juce::Process::isForegroundProcess(); }, 5000));
    dialog->getColourButton().triggerClick();
    ASSERT_TRUE (waitUntil ([&] { return openMenu() != nullptr; }, 5000));

    // Drawn by the menu look whose colour items read in both themes (a swatch beside the name).
    EXPECT_NE (dynamic_cast<Windows11MenuLookAndFeel*> (&openMenu()->getLookAndFeel()), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (waitUntil ([&] { return openMenu() == nullptr; }, 5000));
}

TEST_F (SlotEditDialogTest, ASceneOpensWithItsFadesOffAndOneTabWithoutTabBar)
{
    SlotData slot;
    slot.slotMode = SlotMode::Scene;
    slot.useFadeIn = slot.useFadeOut = true;
    dialog->loadSlot (slot);
    EXPECT_FALSE (dialog->getUseFadeIn());
    EXPECT_FALSE (dialog->getUseFadeOut());
    EXPECT_EQ (dialog->getTabs().getNumTabs(), 1);
    EXPECT_EQ (dialog->getTabs().getTabBarDepth(), 0);
    dialog->setSlotMode (SlotMode::Single);
    EXPECT_EQ (dialog->getTabs().getNumTabs(), 3);
    dialog->setSlotMode (SlotMode::Playlist);
    EXPECT_EQ (dialog->getTabs().getNumTabs(), 2);
}

TEST_F (SlotEditDialogTest, VolumeSlidersSnapToTheirMarks)
{
    struct Case { double in, out; };
    for (auto c : { Case { 47, 50 }, Case { 53, 50 }, Case { 3, 0 }, Case { 57, 57 }, Case { 197, 200 }, Case { 152, 150 } })
    {
        auto& slider = dialog->getGeneralTab()->getVolumeSlider();
        slider.setValue (c.in, juce::sendNotificationSync);
        EXPECT_EQ (slider.getValue(), c.out) << c.in;
    }
    EXPECT_EQ (SlotEditDialog::volumeTrackColour (200.0), juce::Colour (0xffff0000));
    // The preview's slider has the marks 0, 50, 80 and 100.
    auto& preview = dialog->getPlaybackTab()->getPreviewVolumeSlider();
    for (auto c : { Case { 83, 80 }, Case { 84, 84 }, Case { 98, 100 }, Case { 4, 4 } })
    {
        preview.setValue (c.in, juce::sendNotificationSync);
        EXPECT_EQ (preview.getValue(), c.out) << c.in;
    }
}

TEST_F (SlotEditDialogTest, TheGeneralTabShowsTheFileOnceItHasBeenRead)
{
    const auto file = tone ("Intro.final.wav", 2.0);
    dialog->songFileChosen (file);
    EXPECT_EQ (dialog->getSlotNameText(), "Intro.final");
    EXPECT_TRUE (dialog->getHasAudioFile());
    auto& general = *dialog->getGeneralTab();
    EXPECT_TRUE (general.getRemoveSongButton().isEnabled());
    ASSERT_TRUE (waitUntil ([&] { return general.getValueText (4) == "00:02"; }));
    EXPECT_EQ (general.getValueText (6), "48.0 kHz");
    EXPECT_EQ (general.getPathText(), file.getFullPathName().length() <= 70 ? file.getFullPathName()
                                                                            : "..." + file.getFullPathName().getLastCharacters (67));
    dialog->songRemoved();
    EXPECT_FALSE (dialog->getHasAudioFile());
    EXPECT_FALSE (general.getRemoveSongButton().isEnabled());
    EXPECT_EQ (dialog->getEditedSlot().filePath, juce::String());
}

// An audio clip turned into a playlist and back: the file's column goes with its details, and what
// lay under its Copy Path and Open Folder buttons no longer acts on the old file.
TEST_F (SlotEditDialogTest, TheFileColumnStaysHiddenAfterPlaylistAndBackToAudioClip)
{
    const auto file = tone ("Opening.wav", 2.0);
    SlotData slot;
    slot.setFilePath (file.getFullPathName());
    dialog->loadSlot (slot);
    show();
    auto& general = *dialog->getGeneralTab();
    ASSERT_TRUE (waitUntil ([&] { return general.getValueText (4) == "00:02"; }));
    auto* copyPath = childNamed (general, "copyPath");
    auto* openFolder = childNamed (general, "openFolder");
    ASSERT_NE (copyPath, nullptr);
    ASSERT_NE (openFolder, nullptr);
    ASSERT_TRUE (copyPath->isShowing() && openFolder->isShowing());
    const auto copyPathCentre = dialog->getLocalPoint (copyPath, copyPath->getLocalBounds().getCentre());
    const auto openFolderCentre = dialog->getLocalPoint (openFolder, openFolder->getLocalBounds().getCentre());

    auto& mode = dialog->getModeCombo();
    mode.setSelectedId (2, juce::sendNotificationSync);   // Playlist
    mode.setSelectedId (1, juce::sendNotificationSync);   // Audio Clip
    ASSERT_EQ (dialog->getTabs().getCurrentContentComponent(), &general);

    EXPECT_FALSE (dialog->getHasAudioFile());
    EXPECT_FALSE (general.getRemoveSongButton().isEnabled());
    EXPECT_TRUE (general.getAddSongButton().isShowing());
    int showing = 0;
    for (auto* child : general.getChildren())
        if (child->isShowing() && child->getX() >= general.getWidth() / 2)
            ++showing;
    EXPECT_EQ (showing, 0) << "a part of the file's column shows";
    EXPECT_FALSE (copyPath->isShowing());
    EXPECT_FALSE (openFolder->isShowing());

    // A mouse click where Copy Path was copies nothing, and one where Open Folder was opens
    // nothing (its action counts instead of starting a file manager).
    juce::SystemClipboard::copyTextToClipboard ("before");
    auto* openFolderButton = dynamic_cast<juce::Button*> (openFolder);
    ASSERT_NE (openFolderButton, nullptr);
    int foldersOpened = 0;
    openFolderButton->onClick = [&] { ++foldersOpened; };
    auto* peer = dialog->getPeer();
    ASSERT_NE (peer, nullptr);
    for (auto point : { copyPathCentre, openFolderCentre })
    {
        const auto at = peer->globalToLocal (dialog->localPointToGlobal (point).toFloat());
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, 0.0f, now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, 0.0f, now + 20);
        zentrel::test::deliverPostedMessages();
    }
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");
    EXPECT_EQ (foldersOpened, 0);
    // OK keeps the file in the slot, as a playlist switched back would.
    EXPECT_EQ (dialog->getEditedSlot().filePath, file.getFullPathName());
}

// A playlist's Duration row shows the length of all its files.
TEST_F (SlotEditDialogTest, ThePlaylistTotalShowsInTheDurationRow)
{
    SlotData slot;
    slot.slotMode = SlotMode::Playlist;
    slot.setFilePath (tone ("single.wav", 2.0).getFullPathName());
    for (auto* name : { "one.wav", "three.wav" })
    {
        PlaylistItem item;
        item.filePath = tone (name, juce::String (name) == "one.wav" ? 61.0 : 3.0).getFullPathName();
        slot.playlistItems.push_back (item);
    }
    dialog->loadSlot (slot);
    EXPECT_TRUE (waitUntil ([&] { return dialog->getGeneralTab()->getValueText (4) == "01:04"; }))
        << dialog->getGeneralTab()->getValueText (4);
}

//==============================================================================
// Waveform and trims

TEST_F (SlotEditDialogTest, TheEndTrimBecomesTheFileLengthWhenUnsetAndStoredTrimsStay)
{
    struct Case { double start, end, expectedStart, expectedEnd; };
    const auto file = tone ("ten.wav", 10.0);
    for (auto c : { Case { 0, 0, 0, 10 }, Case { 5, 0, 5, 10 }, Case { 5, 8, 5, 8 }, Case { 5, 20, 5, 20 }, Case { 12, 0, 12, 10 } })
    {
        dialog = std::make_unique<SlotEditDialog>();
        dialog->setSize (1000, 800);
        auto& tab = showWaveform (file, c.start, c.end);
        EXPECT_NEAR (tab.getTotalLength(), 10.0, 0.01);
        EXPECT_NEAR (dialog->getStartTime(), c.expectedStart, 0.01);
        EXPECT_NEAR (dialog->getEndTime(), c.expectedEnd, 0.01);
    }
}

// A file whose header gives no length (an MP3 whose first seconds suggest 14 s of its 30 s) is
// shown and trimmed with its counted length: the waveform, the end trim the slot is saved with,
// the Duration row, and as a playlist's item the playlist's total.
TEST_F (SlotEditDialogTest, AFileWithoutALengthHeaderIsShownAndTrimmedWithItsCountedLength)
{
    const auto file = temp.file ("raw.mp3");
    const auto exact = zentrel::test::makeRawMp3 (file, { { 320, 1 }, { 64, 2 } });
    ASSERT_GT (exact, 0);
    const double seconds = (double) exact / 44100.0;

    auto& tab = showWaveform (file);
    EXPECT_NEAR (tab.getTotalLength(), seconds, 0.01);
    EXPECT_NEAR (dialog->getEditedSlot().endTime, seconds, 0.01);
    EXPECT_TRUE (waitUntil ([&] { return dialog->getGeneralTab()->getValueText (4) == "00:30"; }))
        << dialog->getGeneralTab()->getValueText (4);

    dialog = std::make_unique<SlotEditDialog>();
    SlotData playlist;
    playlist.slotMode = SlotMode::Playlist;
    playlist.setFilePath (file.getFullPathName());
    PlaylistItem item;
    item.filePath = file.getFullPathName();
    playlist.playlistItems = { item, item };
    dialog->loadSlot (playlist);
    EXPECT_TRUE (waitUntil ([&] { return dialog->getGeneralTab()->getValueText (4) == "01:00"; }))
        << dialog->getGeneralTab()->getValueText (4);
}

TEST_F (SlotEditDialogTest, TrimHandlesDragWithinEachOtherAndTheFile)
{
    auto& tab = showWaveform (tone ("ten.wav", 10.0), 2.0, 6.0);
    const auto a = tab.waveformArea();
    auto handle = [&] (double t) { return juce::Point<int> ((int) tab.timeToX (t), a.getY() + 10); };

    // Start dragged past the end stops at the end.
    tab.mouseDown (mouseAt (tab, handle (2.0)));
    tab.mouseDrag (mouseAt (tab, { (int) tab.timeToX (9.0), a.getY() + 10 }));
    tab.mouseUp (mouseAt (tab, { (int) tab.timeToX (9.0), a.getY() + 10 }));
    EXPECT_NEAR (dialog->getStartTime(), 6.0, 1e-9);

    // End dragged beyond the strip clamps to the file length.
    dialog->setStartTime (1.0);
    tab.mouseDown (mouseAt (tab, handle (6.0)));
    tab.mouseDrag (mouseAt (tab, { a.getRight() + 100, a.getY() + 10 }));
    tab.mouseUp (mouseAt (tab, { a.getRight() + 100, a.getY() + 10 }));
    EXPECT_NEAR (dialog->getEndTime(), 10.0, 0.01);

    // End dragged below the start stops at the start.
    tab.mouseDown (mouseAt (tab, handle (dialog->getEndTime() - 0.01)));
    tab.mouseDrag (mouseAt (tab, { 0, a.getY() + 10 }));
    tab.mouseUp (mouseAt (tab, { 0, a.getY() + 10 }));
    EXPECT_NEAR (dialog->getEndTime(), 1.0, 1e-9);

    // The reset box of the start trim puts it back to 0.
    dialog->setEndTime (8.0);
    tab.mouseDown (mouseAt (tab, { (int) tab.timeToX (1.0), a.getBottom() - 15 }));
    EXPECT_EQ (dialog->getStartTime(), 0.0);
}

TEST_F (SlotEditDialogTest, ZoomKeepsTheWindowInsideTheFile)
{
    auto& tab = showWaveform (tone ("ten.wav", 10.0));
    tab.zoomIn();
    tab.zoomIn();
    EXPECT_EQ (tab.getZoomFactor(), 3.0);
    EXPECT_TRUE (tab.getScrollBar().isEnabled());
    EXPECT_NEAR (tab.getScrollBar().getCurrentRangeSize(), 10.0 / 3.0, 1e-6);
    tab.getScrollBar().setCurrentRangeStart (9.0, juce::sendNotificationSync);
    EXPECT_LE (tab.getViewStart() + 10.0 / 3.0, 10.0 + 1e-6);
    tab.zoomOut();
    tab.zoomOut();
    EXPECT_EQ (tab.getZoomFactor(), 1.0);
    EXPECT_EQ (tab.getViewStart(), 0.0);
    EXPECT_FALSE (tab.getScrollBar().isEnabled());
}

// Mended: a file chosen while the editor is open used to keep the old waveform, length and trims.
TEST_F (SlotEditDialogTest, ANewFileReloadsTheWaveformAndResetsTrimsThatNoLongerFit)
{
    auto& tab = showWaveform (tone ("ten.wav", 10.0), 5.0, 8.0);
    const auto shorter = tone ("three.wav", 3.0);
    dialog->songFileChosen (shorter);
    ASSERT_TRUE (waitUntil ([&] { return tab.isWaveformLoaded(); }));
    EXPECT_EQ (tab.getShownFile(), shorter.getFullPathName());
    EXPECT_NEAR (tab.getTotalLength(), 3.0, 0.01);
    EXPECT_EQ (dialog->getStartTime(), 0.0);
    EXPECT_NEAR (dialog->getEndTime(), 3.0, 0.01);

    // Trims the new file can hold are kept.
    dialog->setStartTime (1.0);
    dialog->songFileChosen (tone ("ten2.wav", 10.0));
    ASSERT_TRUE (waitUntil ([&] { return tab.isWaveformLoaded(); }));
    EXPECT_EQ (dialog->getStartTime(), 1.0);
    EXPECT_NEAR (dialog->getEndTime(), 10.0, 0.01);
}

// Opening a file never waits for it on the message thread: the tab shows at once and the
// waveform and the metadata fill in when the file has been read.
TEST_F (SlotEditDialogTest, AFileIsReadOffTheMessageThread)
{
    const auto file = tone ("ten.wav", 10.0);
    SlotData slot;
    slot.setFilePath (file.getFullPathName());
    dialog->loadSlot (slot);
    show();
    dialog->getTabs().setCurrentTabIndex (1);
    auto& tab = *dialog->getPlaybackTab();
    EXPECT_FALSE (tab.isWaveformLoaded());
    EXPECT_EQ (dialog->getGeneralTab()->getValueText (4), "--:--");
    EXPECT_TRUE (waitUntil ([&] { return tab.isWaveformLoaded(); }));
    EXPECT_TRUE (waitUntil ([&] { return dialog->getGeneralTab()->getValueText (4) == "00:10"; }));
}

// Files that never open (a share that stopped answering) cost only their own rows: the other
// items' lengths arrive, and after editors of two such files an editor of a healthy file reads its
// length, metadata and waveform as before.
TEST_F (SlotEditDialogTest, FilesThatNeverOpenHoldUpNoOtherFile)
{
    zentrel::test::HangingFile first (temp.file ("first.wav")), second (temp.file ("second.wav"));
    ASSERT_TRUE (first.isMade() && second.isMade());

    SlotData playlist;
    playlist.slotMode = SlotMode::Playlist;
    for (const auto& path : { first.path(), tone ("two.wav", 2.0).getFullPathName(), tone ("three.wav", 3.0).getFullPathName() })
    {
        PlaylistItem item;
        item.filePath = path;
        playlist.playlistItems.push_back (item);
    }
    dialog->loadSlot (playlist);
    show();
    auto lengthOf = [this] (size_t i) { return dialog->playlistItems[i].duration; };
    EXPECT_TRUE (waitUntil ([&] { return lengthOf (1) > 0.0 && lengthOf (2) > 0.0; }, 10000)) << "the hung item holds the others";
    EXPECT_NEAR (lengthOf (1), 2.0, 0.01);
    EXPECT_NEAR (lengthOf (2), 3.0, 0.01);
    EXPECT_EQ (lengthOf (0), 0.0);

    // A second editor, of the other hung file: its metadata and waveform show nothing of it (one
    // read waits for the file; the other waits for that one and is answered as unreadable once it
    // has hung for the stall bound, which a slow machine may reach before the look below).
    auto editorOf = [] (const juce::File& file)
    {
        auto editor = std::make_unique<SlotEditDialog>();
        editor->setSize (1000, 800);
        SlotData slot;
        slot.setFilePath (file.getFullPathName());
        editor->loadSlot (slot);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->getTabs().setCurrentTabIndex (1);
        return editor;
    };
    auto hung = editorOf (juce::File (second.path()));
    zentrel::test::pumpMessages (200);
    EXPECT_EQ (hung->getGeneralTab()->getValueText (4), "--:--");
    EXPECT_EQ (hung->getPlaybackTab()->getTotalLength(), 0.0);

    auto healthy = editorOf (tone ("four.wav", 4.0));
    EXPECT_TRUE (waitUntil ([&] { return healthy->getGeneralTab()->getValueText (4) == "00:04"; }, 10000));
    EXPECT_TRUE (waitUntil ([&] { return healthy->getPlaybackTab()->isWaveformLoaded(); }, 10000));
    EXPECT_NEAR (healthy->getPlaybackTab()->getTotalLength(), 4.0, 0.01);
    ASSERT_NE (healthy->getGeneralTab()->getValueText (5), "--");

    // A hung file chosen in its place shows as unknown, not as the file that went before.
    zentrel::test::HangingFile third (temp.file ("third.wav"));
    ASSERT_TRUE (third.isMade());
    healthy->songFileChosen (juce::File (third.path()));
    zentrel::test::pumpMessages (200);
    EXPECT_EQ (healthy->getGeneralTab()->getValueText (4), "--:--");
    for (int row : { 5, 6, 7 })
        EXPECT_EQ (healthy->getGeneralTab()->getValueText (row), "--") << row;

    // Closing the editors does not wait for the files.
    hung.reset();
    dialog.reset();
}

// An hour of audio opens like any file: the dialog is there at once, and the waveform, its length
// and the metadata arrive while the window goes on working.
TEST_F (SlotEditDialogTest, AnHourLongFileOpensWithoutHoldingTheWindow)
{
    const auto file = temp.file ("hour.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (file, 3600.0, 440.0, 8000));
    SlotData slot;
    slot.setFilePath (file.getFullPathName());
    dialog->loadSlot (slot);
    show();
    dialog->getTabs().setCurrentTabIndex (1);
    auto& tab = *dialog->getPlaybackTab();
    EXPECT_FALSE (tab.isWaveformLoaded());
    ASSERT_TRUE (waitUntil ([&] { return tab.isWaveformLoaded(); }, 20000));
    EXPECT_NEAR (tab.getTotalLength(), 3600.0, 0.1);
    EXPECT_NEAR (dialog->getEndTime(), 3600.0, 0.1);
    // Painting draws what the thumbnail has so far.
    auto image = tab.createComponentSnapshot (tab.getLocalBounds());
    EXPECT_FALSE (image.isNull());
    EXPECT_TRUE (waitUntil ([&] { return dialog->getGeneralTab()->getValueText (4) == "60:00"; }, 20000));
}

//==============================================================================
// Markers: one list for the waveform and the Messages tab

TEST_F (SlotEditDialogTest, TheWaveformAndTheMessagesTabShowOneMarkerList)
{
    auto& tab = showWaveform (tone ("ten.wav", 10.0));
    dialog->setMessageMarkers ({ marker (0, 0, "start"), marker (1, 2.0, "two"), marker (1, 6.0, "six"), marker (4, 0, "end") });
    auto& messages = *dialog->getMessagesTab();
    EXPECT_EQ (messages.getList().getModel()->getNumRows(), 4);
    const auto a = tab.waveformArea();

    // Only time markers are on the waveform.
    EXPECT_EQ (tab.hitTestMarker ((int) tab.timeToX (0.0), a.getY() + 10).part, SlotEditDialog::PlaybackTab::MarkerPart::none);
    ASSERT_EQ (tab.hitTestMarker ((int) tab.timeToX (2.0), a.getY() + 10).part, SlotEditDialog::PlaybackTab::MarkerPart::handle);

    // A marker dragged on the waveform moves in the list the dialog hands back.
    tab.mouseDown (mouseAt (tab, { (int) tab.timeToX (2.0), a.getY() + 10 }));
    tab.mouseDrag (mouseAt (tab, { (int) tab.timeToX (4.0), a.getY() + 10 }));
    tab.mouseUp (mouseAt (tab, { (int) tab.timeToX (4.0), a.getY() + 10 }));
    auto list = dialog->getMessageMarkers();
    ASSERT_EQ (list.size(), 4u);
    EXPECT_NEAR (list[1].timePosition, 4.0, 10.0 / tab.stripWidth() * 2);

    // Edited through its edit box: the Messages tab shows the new message.
    tab.mouseDown (mouseAt (tab, { (int) tab.timeToX (6.0) - 12, a.getBottom() - 15 }));
    auto* editor = openEditor (dialog->getNumOpenEditors() - 1);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->nameEditor.getText(), "six");
    editor->nameEditor.setText ("six edited");
    editor->hostCombo.setSelectedId (1);
    ASSERT_TRUE (editor->saveAndClose());
    EXPECT_EQ (dialog->getMessageMarkers()[2].message.name, "six edited");
    EXPECT_NEAR (dialog->getMessageMarkers()[2].timePosition, 6.0, 1e-9);

    // Deleted on the waveform: gone from the Messages tab too; the Start and End markers stay.
    tab.mouseDown (mouseAt (tab, { (int) tab.timeToX (6.0) + 10, a.getBottom() - 15 }));
    list = dialog->getMessageMarkers();
    ASSERT_EQ (list.size(), 3u);
    EXPECT_EQ (list[0].message.name, "start");
    EXPECT_EQ (list[1].message.name, "two");
    EXPECT_EQ (list[2].message.name, "end");
    EXPECT_EQ (messages.getList().getModel()->getNumRows(), 3);

    // Removed in the Messages tab: gone from the waveform.
    messages.selectRow (1);
    messages.removeSelectedMessage();
    EXPECT_EQ (tab.hitTestMarker ((int) tab.timeToX (list[1].timePosition), a.getY() + 10).part,
               SlotEditDialog::PlaybackTab::MarkerPart::none);
    EXPECT_EQ (dialog->getMessageMarkers().size(), 2u);
}

// A marker added on the waveform stands there while its editor is open; Cancel takes it away
// again, Save keeps it. Mended: until it was saved it was already part of the edit, so the slot
// editor's OK stored it with an empty name and address.
TEST_F (SlotEditDialogTest, AMarkerAddedOnTheWaveformShowsWhileItsEditorIsOpenAndStaysOnlyWhenItSaves)
{
    auto& tab = showWaveform (tone ("ten.wav", 10.0));
    const auto a = tab.waveformArea();
    const int x = (int) tab.timeToX (3.0), below = a.getY() + 40;
    auto snapshot = [&] { return tab.createComponentSnapshot (tab.getLocalBounds()); };
    ASSERT_FALSE (pinkNear (snapshot(), x, below));

    tab.addMessageMarkerAt (3.0);
    ASSERT_NE (openEditor(), nullptr);
    ASSERT_EQ (dialog->getMarkers().size(), 1u);
    EXPECT_TRUE (dialog->getMessageMarkers().empty()) << "no part of the edit before its editor saves it";
    EXPECT_TRUE (dialog->getEditedSlot().messageMarkers.empty());
    EXPECT_TRUE (pinkNear (snapshot(), x, below)) << "the new marker is drawn while its editor is open";
    EXPECT_EQ (tab.hitTestMarker (x, a.getY() + 10).part, SlotEditDialog::PlaybackTab::MarkerPart::handle);
    openEditor()->cancel();
    EXPECT_TRUE (dialog->getMessageMarkers().empty());
    EXPECT_FALSE (pinkNear (snapshot(), x, below));

    tab.addMessageMarkerAt (3.0);
    waitUntil ([&] { return dialog->getNumOpenEditors() == 1; });
    auto* editor = openEditor (dialog->getNumOpenEditors() - 1);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->timeDisplay.getText(), "00:03.0");
    editor->nameEditor.setText ("cue");
    editor->addressEditor.setText ("/cue");
    editor->valueEditor.setText ("1");
    editor->hostCombo.setSelectedId (1);
    ASSERT_TRUE (editor->saveAndClose());
    auto list = dialog->getMessageMarkers();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].triggerType, MessageTriggerType::TimePosition);
    EXPECT_NEAR (list[0].timePosition, 3.0, 1e-9);
    EXPECT_EQ (list[0].message.name, "cue");
    EXPECT_EQ (list[0].message.oscHostname, "127.0.0.1");
    EXPECT_EQ (list[0].message.oscPort, 9100);
    EXPECT_EQ (dialog->getMessagesTab()->getList().getModel()->getNumRows(), 1);
    EXPECT_TRUE (pinkNear (snapshot(), x, below));

    // Saved meanwhile through the Messages tab's editor, the marker stays when the waveform's
    // editor is cancelled.
    tab.addMessageMarkerAt (5.0);
    auto* first = openEditor (dialog->getNumOpenEditors() - 1);
    ASSERT_NE (first, nullptr);
    dialog->getMessagesTab()->selectRow (1);
    dialog->getMessagesTab()->editSelectedMessage();
    auto* second = openEditor (dialog->getNumOpenEditors() - 1);
    ASSERT_NE (second, first);
    second->nameEditor.setText ("five");
    second->addressEditor.setText ("/five");
    second->valueEditor.setText ("1");
    second->hostCombo.setSelectedId (1);
    ASSERT_TRUE (second->saveAndClose()) << second->lastAlertText;
    first->cancel();
    list = dialog->getMessageMarkers();
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[1].message.name, "five");
}

// The handles and boxes on the waveform show text in place of an icon that could not be made.
TEST_F (SlotEditDialogTest, WaveformIconsThatAreMissingAreDrawnAsText)
{
    auto& tab = showWaveform (tone ("ten.wav", 10.0));
    dialog->setMessageMarkers ({ marker (1, 4.0, "four") });
    tab.startTime = 2.0;
    tab.forgetWaveformIcons();
    const auto image = tab.createComponentSnapshot (tab.getLocalBounds());
    const auto a = tab.waveformArea();
    auto inner = [] (int x, int y, int w, int h) { return juce::Rectangle<int> (x, y, w, h).reduced (4); };
    const int marker = (int) tab.timeToX (4.0), start = (int) tab.timeToX (2.0);
    EXPECT_TRUE (hasBrightPixel (image, inner (start - 10, a.getY() + 5, 20, 20))) << "start trim handle";
    EXPECT_TRUE (hasBrightPixel (image, inner (marker - 10, a.getY() + 5, 20, 20))) << "marker handle";
    EXPECT_TRUE (hasBrightPixel (image, inner (marker - 22, a.getBottom() - 25, 20, 20))) << "marker edit box";
    EXPECT_TRUE (hasBrightPixel (image, inner (marker + 2, a.getBottom() - 25, 20, 20))) << "marker delete box";
}

TEST_F (SlotEditDialogTest, TheMessagesTabShowsTriggersAsTheOperatorReadsThem)
{
    struct Case { int trigger; double time; const char* text; };
    for (auto c : { Case { 1, 65.5, "1:05.50" }, Case { 1, 5.0, "0:05.00" }, Case { 1, 3600.0, "60:00.00" }, Case { 0, 0, "Start" },
                    Case { 2, 0, "Pause" }, Case { 3, 0, "Resume" }, Case { 4, 0, "End" }, Case { 7, 0, "Unknown" } })
        EXPECT_EQ (SlotEditDialog::MessagesTab::triggerText (marker (c.trigger, c.time, "x")), c.text);
}

// Mended: the trigger and time an editor chose travelled through shared fields of the Scene tab,
// and an editor found its marker by a row number that a remove or move had made stale.
TEST_F (SlotEditDialogTest, EachMarkerEditorWritesItsOwnChoicesIntoItsOwnMarker)
{
    dialog->setMessageMarkers ({ marker (0, 0, "a"), marker (2, 0, "b"), marker (4, 0, "c") });
    auto& tab = *dialog->getMessagesTab();
    tab.selectRow (1);
    tab.editSelectedMessage();   // editor for "b"
    tab.selectRow (2);
    tab.editSelectedMessage();   // editor for "c"
    ASSERT_EQ (dialog->getNumOpenEditors(), 2);
    auto* forB = openEditor (0);
    auto* forC = openEditor (1);

    // "a" goes while both are open; row numbers shift.
    tab.selectRow (0);
    tab.removeSelectedMessage();

    forC->triggerCombo.setSelectedId (100 + MessageTriggerType::TimePosition, juce::sendNotificationSync);
    forC->timeButtons[2]->onClick();   // +1s
    forC->nameEditor.setText ("c2");
    forB->triggerCombo.setSelectedId (100 + MessageTriggerType::Resume, juce::sendNotificationSync);
    forB->nameEditor.setText ("b2");
    ASSERT_TRUE (forB->saveAndClose());
    ASSERT_TRUE (forC->saveAndClose());

    auto list = dialog->getMessageMarkers();
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].message.name, "b2");
    EXPECT_EQ (list[0].triggerType, MessageTriggerType::Resume);
    EXPECT_EQ (list[1].message.name, "c2");
    EXPECT_EQ (list[1].triggerType, MessageTriggerType::TimePosition);
    EXPECT_NEAR (list[1].timePosition, 1.0, 1e-9);
}

// Mended: the marker editor offered four of the seven MIDI types; the others saved as -1.
TEST_F (SlotEditDialogTest, TheMarkerEditorOffersAndSavesEverMidiType)
{
    for (int type = 0; type < 7; ++type)
    {
        auto m = marker (0, 0, "midi");
        m.message.type = SceneMessageType::MIDI;
        m.message.midiDeviceName = "Port B";
        m.message.midiType = type;
        dialog->setMessageMarkers ({ m });
        dialog->getMessagesTab()->selectRow (0);
        dialog->getMessagesTab()->editSelectedMessage();
        auto* editor = openEditor (dialog->getNumOpenEditors() - 1);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->midiTypeCombo.getNumItems(), 7);
        EXPECT_EQ (editor->midiTypeCombo.getSelectedId(), type + 1);
        ASSERT_TRUE (editor->saveAndClose());
        EXPECT_EQ (dialog->getMessageMarkers()[0].message.midiType, type);
        EXPECT_EQ (dialog->getMessageMarkers()[0].message.midiDeviceName, "Port B");
    }

    // Their names are the same in both languages.
    const juce::StringArray names { "Note On", "Note Off", "Control Change", "Program Change", "Pitch Bend", "Aftertouch", "Channel Pressure" };
    for (int language : { 0, 1 })
    {
        languageFlag = language;
        openMarkerMessageEditor (*dialog, SceneMessage(), 0, 0.0, [] (bool, const SceneMessage&, int, double) {});
        auto* e = openEditor (dialog->getNumOpenEditors() - 1);
        ASSERT_NE (e, nullptr);
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ (e->midiTypeCombo.getItemText (i), names[i]) << language;
        e->cancel();
    }
    languageFlag = 0;
}

// A marker's MIDI device that is not connected now is not offered: the editor shows no device
// and saves only once a connected one is chosen.
TEST_F (SlotEditDialogTest, AMarkerWhoseMidiDeviceIsGoneShowsNoDeviceAndSavesOnlyWithAnother)
{
    auto m = marker (0, 0, "midi");
    m.message.type = SceneMessageType::MIDI;
    m.message.midiDeviceName = "Gone Port";
    dialog->setMessageMarkers ({ m });
    dialog->getMessagesTab()->selectRow (0);
    dialog->getMessagesTab()->editSelectedMessage();
    auto* e = openEditor();
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->deviceCombo.getNumItems(), 2);
    EXPECT_EQ (e->deviceCombo.getSelectedId(), 0);
    EXPECT_EQ (e->deviceCombo.getText(), "");
    EXPECT_FALSE (e->saveAndClose());
    EXPECT_EQ (e->lastAlertTitle, getText ("midi_validation_error_title"));
    EXPECT_EQ (e->lastAlertText, getText ("midi_validation_empty_device"));
    EXPECT_EQ (dialog->getMessageMarkers()[0].message.midiDeviceName, "Gone Port");

    e->deviceCombo.setSelectedId (2);
    ASSERT_TRUE (e->saveAndClose());
    EXPECT_EQ (dialog->getMessageMarkers()[0].message.midiDeviceName, "Port B");
}

// The alerts that refuse a Save come in the dialogs' own colours, in both editors and themes.
TEST_F (SlotEditDialogTest, TheMessageEditorsAlertsComeInTheDialogsColours)
{
    MessageEditorPanel::showAlerts = true;
    for (int theme : { 0, 1 })
        for (auto kind : { MessageEditorPanel::Kind::marker, MessageEditorPanel::Kind::scene })
        {
            SCOPED_TRACE (juce::String (theme) + (kind == MessageEditorPanel::Kind::scene ? " scene" : " marker"));
            lightThemeFlag = theme;
            SceneMessage empty;
            empty.type = SceneMessageType::MQTT;   // no broker chosen: refused in both editors
            empty.name = "n";
            if (kind == MessageEditorPanel::Kind::scene)
                openSceneMessageEditor (*dialog, empty, false, [] (bool, const SceneMessage&) {});
            else
                openMarkerMessageEditor (*dialog, empty, 0, 0.0, [] (bool, const SceneMessage&, int, double) {});
            auto* e = openEditor (dialog->getNumOpenEditors() - 1);
            ASSERT_NE (e, nullptr);
            e->brokerCombo.setSelectedId (0);
            ASSERT_FALSE (e->saveAndClose());

            auto* ok = zentrel::test::checkModalAlert (getText ("mqtt_validation_error_title"),
                                              { Theme::panelBackground(), Theme::text(), Theme::border(), Theme::secondaryBackground(), Theme::text() });
            ASSERT_NE (ok, nullptr);
            EXPECT_EQ (ok->getButtonText(), getText ("button_ok"));
            juce::Component::getCurrentlyModalComponent()->exitModalState (1);
            zentrel::test::pumpMessages (20);
            EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
            EXPECT_EQ (openEditor (dialog->getNumOpenEditors() - 1), e) << "the editor stays open with its input";
            e->cancel();
        }
    lightThemeFlag = 0;
}

// The Boolean value's tooltip comes with a change of the value type, not with the opening.
TEST_F (SlotEditDialogTest, TheValueTooltipFollowsAChangeOfTheValueType)
{
    auto m = sceneMessage ("b", SceneTrigger::Start, 0);
    m.oscValueType = OSCValueType::Bool;
    m.oscValue = "false";
    for (bool scene : { true, false })
    {
        SCOPED_TRACE (scene ? "scene" : "marker");
        if (scene)
            openSceneMessageEditor (*dialog, m, true, [] (bool, const SceneMessage&) {});
        else
            openMarkerMessageEditor (*dialog, m, 0, 0.0, [] (bool, const SceneMessage&, int, double) {});
        auto* e = openEditor (dialog->getNumOpenEditors() - 1);
        ASSERT_NE (e, nullptr);
        EXPECT_TRUE (e->boolCombo.isVisible());
        EXPECT_FALSE (e->valueEditor.isVisible());
        EXPECT_EQ (e->boolCombo.getSelectedId(), 2);
        EXPECT_EQ (e->boolCombo.getTooltip(), "");

        e->valueTypeCombo.setSelectedId (2, juce::sendNotificationSync);
        EXPECT_TRUE (e->valueEditor.isVisible());
        EXPECT_EQ (e->valueEditor.getTooltip(), getText ("osc_value_tooltip_float"));
        e->valueTypeCombo.setSelectedId (4, juce::sendNotificationSync);
        EXPECT_TRUE (e->boolCombo.isVisible());
        EXPECT_EQ (e->boolCombo.getTooltip(), getText ("osc_value_tooltip_bool"));
        e->cancel();
    }
}

// The marker editor's rows follow each other from the top; Enabled comes right after the last one
// (for MQTT 75 pixels above the bottom, under a payload that reaches down to 85 above it).
TEST_F (SlotEditDialogTest, TheMarkerEditorKeepsItsNoteAndVelocityRowsAndPlacesEnabledAfterTheRows)
{
    openMarkerMessageEditor (*dialog, SceneMessage(), MessageTriggerType::Start, 0.0, [] (bool, const SceneMessage&, int, double) {});
    auto* e = openEditor();
    ASSERT_NE (e, nullptr);
    ASSERT_EQ (e->getHeight(), 600);
    EXPECT_EQ (e->triggerCombo.getY(), 60);
    EXPECT_EQ (e->typeCombo.getY(), 95);
    EXPECT_EQ (e->hostCombo.getY(), 270);
    EXPECT_EQ (e->enabledToggle.getY(), 305);

    e->typeCombo.setSelectedId (2, juce::sendNotificationSync);
    for (int midiType : { 1, 4, 5, 7 })
    {
        e->midiTypeCombo.setSelectedId (midiType, juce::sendNotificationSync);
        EXPECT_TRUE (e->data1Editor.isVisible()) << midiType;
        EXPECT_TRUE (e->data2Editor.isVisible()) << midiType;
    }
    juce::StringArray captions;
    for (auto* c : e->getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (c); l != nullptr && l->isVisible())
            captions.add (l->getText());
    EXPECT_TRUE (captions.contains (getText ("scene_midi_note") + ":"));
    EXPECT_TRUE (captions.contains (getText ("scene_midi_velocity") + ":"));
    EXPECT_EQ (e->enabledToggle.getY(), e->data2Editor.getBottom() + 10);

    e->typeCombo.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (e->payloadEditor.getBottom(), 580 - 85);
    EXPECT_EQ (e->enabledToggle.getY(), 580 - 75);
    EXPECT_EQ (e->cancelButton.getBounds(), juce::Rectangle<int> (380, 540, 100, 40));
    e->cancel();
}

TEST_F (SlotEditDialogTest, TheMarkerEditorRefusesWhatCannotBeSent)
{
    struct Case { int type; juce::String name, address, value, topic, payload; int host; const char* alertKey; };
    const Case cases[] = {
        { 0, "   ", "/a", "1", "", "", 1, "osc_validation_empty_name" },
        { 0, "n", "/a", "1", "", "", 0, "osc_validation_empty_hostname" },
        { 0, "n", "/a", "  ", "", "", 1, "osc_validation_empty_value" },
        { 2, "n", "", "", "a/b", "", 1, "mqtt_validation_empty_payload" },
    };
    for (auto& c : cases)
    {
        openMarkerMessageEditor (*dialog, SceneMessage(), 0, 0.0, [] (bool, const SceneMessage&, int, double) {});
        auto* e = openEditor (dialog->getNumOpenEditors() - 1);
        e->typeCombo.setSelectedId (c.type + 1, juce::sendNotificationSync);
        e->nameEditor.setText (c.name);
        e->addressEditor.setText (c.address);
        e->valueEditor.setText (c.value);
        e->hostCombo.setSelectedId (c.host);
        e->brokerCombo.setSelectedId (1);
        e->topicEditor.setText (c.topic);
        e->payloadEditor.setText (c.payload);
        EXPECT_FALSE (e->saveAndClose()) << c.alertKey;
        EXPECT_EQ (e->lastAlertText, getText (c.alertKey));
        e->cancel();
    }
    // An address without its leading slash is refused with the validator's own message.
    openMarkerMessageEditor (*dialog, SceneMessage(), 0, 0.0, [] (bool, const SceneMessage&, int, double) {});
    auto* e = openEditor (dialog->getNumOpenEditors() - 1);
    e->nameEditor.setText ("n");
    e->addressEditor.setText ("lights/on");
    EXPECT_FALSE (e->saveAndClose());
    EXPECT_EQ (e->lastAlertTitle, getText ("osc_validation_error_title"));
    EXPECT_TRUE (logLines.contains ("[Messages] VALIDATION FAILED! Error: " + e->lastAlertText));
}

//==============================================================================
// Scenes

TEST_F (SlotEditDialogTest, ASceneIsBuiltWithTimedMessagesInOrder)
{
    SlotData slot;
    slot.slotMode = SlotMode::Scene;
    dialog->loadSlot (slot);
    auto& scene = *dialog->getSceneTab();
    EXPECT_TRUE (scene.getEmptyLabel().isVisible() || ! scene.isShowing());
    EXPECT_FALSE (scene.getButton (1).isEnabled());

    auto add = [&] (int typeId, int triggerId, const juce::String& delay, const juce::String& name)
    {
        scene.addMessage();
        auto* e = openEditor (dialog->getNumOpenEditors() - 1);
        EXPECT_EQ (e->nameEditor.getText(), "New Message");
        e->typeCombo.setSelectedId (typeId, juce::sendNotificationSync);
        e->nameEditor.setText (name);
        e->triggerCombo.setSelectedId (triggerId, juce::sendNotificationSync);
        e->delayEditor.setText (delay);
        e->hostCombo.setSelectedId (1);
        e->brokerCombo.setSelectedId (1);
        e->topicEditor.setText ("show/go");
        e->payloadEditor.setText ("go");
        e->deviceCombo.setSelectedId (1);
        ASSERT_TRUE (e->saveAndClose()) << e->lastAlertText;
    };
    add (1, 1, "500", "osc at start");
    add (2, 2, "250", "midi after 250");
    add (3, 2, "1000", "mqtt after 1250");
    add (1, 3, "999", "osc at end");

    auto list = dialog->getEditedSlot().sceneMessages;
    ASSERT_EQ (list.size(), 4u);
    EXPECT_EQ (list[0].trigger, SceneTrigger::Start);
    EXPECT_EQ (list[0].delayMs, 0);   // a delay counts only for Delay messages
    EXPECT_EQ (list[0].oscHostname, "127.0.0.1");
    EXPECT_EQ (list[1].type, SceneMessageType::MIDI);
    EXPECT_EQ (list[1].trigger, SceneTrigger::Delay);
    EXPECT_EQ (list[1].delayMs, 250);
    EXPECT_EQ (list[2].type, SceneMessageType::MQTT);
    EXPECT_EQ (list[2].delayMs, 1000);
    EXPECT_EQ (list[2].mqttBrokerName, "Broker");
    EXPECT_EQ (list[3].trigger, SceneTrigger::EndAsEvent);

    // Through the buttons beside the list: 3 moves up, 1 removes.
    scene.selectRow (3);
    scene.getButton (3).onClick();
    EXPECT_EQ (scene.getSelectedIndex(), 2);
    EXPECT_EQ (scene.getMessages()[2].name, "osc at end");
    scene.getButton (1).onClick();
    EXPECT_EQ (scene.getNumMessages(), 3);
    EXPECT_FALSE (scene.getButton (1).isEnabled());
}

// Mended: a stored End of 2 (what show files carry, and what the engine sends at the end) showed no
// trigger, opened with none and was saved as -1 after an edit of something else. A trigger left as
// it opened keeps its stored value; one the operator picks is stored as the editor's own.
TEST_F (SlotEditDialogTest, StoredSceneTriggersAsTheListAndTheEditorShowAndSaveThem)
{
    struct Case { int stored; const char* text; int itemId; int pickId; int saved; };
    const Case cases[] = { { 0, "Start", 1, 0, 0 }, { 1, "Delay: 250 ms", 2, 0, 1 }, { 4, "End", 3, 0, 4 },
                           { 2, "End", 3, 0, 2 }, { 3, "", 0, 0, 3 }, { -1, "", 0, 0, -1 },
                           { 2, "End", 3, 1, 0 }, { 3, "", 0, 3, 4 }, { 0, "Start", 1, 3, 4 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stored) + " picked " + juce::String (c.pickId));
        const auto m = sceneMessage ("m", c.stored, c.stored == 1 ? 250 : 0);
        EXPECT_EQ (SlotEditDialog::SceneTab::triggerText (m), juce::String (c.text));

        dialog->setSceneMessages ({ m });
        auto& scene = *dialog->getSceneTab();
        scene.selectRow (0);
        scene.editSelectedMessage();
        auto* e = openEditor (dialog->getNumOpenEditors() - 1);
        ASSERT_NE (e, nullptr);
        EXPECT_EQ (e->triggerCombo.getSelectedId(), c.itemId);
        e->nameEditor.setText ("renamed");
        if (c.pickId != 0)
            e->triggerCombo.setSelectedId (c.pickId, juce::sendNotificationSync);
        ASSERT_TRUE (e->saveAndClose()) << e->lastAlertText;
        EXPECT_EQ (scene.getMessages()[0].trigger, c.saved);
        EXPECT_EQ (scene.getMessages()[0].name, "renamed");
    }
}

// Mended: a stored kind, OSC value type or MIDI type that the editors' lists do not offer was
// replaced on save by a default (an unknown kind became an OSC message with an empty address), and a
// stored boolean other than exactly "true" showed and was saved as false though the engine sends it
// as true. An edit of the name keeps them as the engine reads them, in both editors.
TEST_F (SlotEditDialogTest, StoredValuesTheEditorsListsDoNotOfferSurviveAnEditOfTheName)
{
    struct Case
    {
        const char* what;
        std::function<void (SceneMessage&)> store;
        std::function<void (const SceneMessage& saved)> check;
    };
    auto midi = [] (SceneMessage& m, int type)
    {
        m.type = SceneMessageType::MIDI;
        m.midiDeviceName = "Port A";
        m.midiType = type;
        m.midiChannel = 3;
        m.midiData1 = 64;
    };
    const Case cases[] = {
        { "unknown kind", [] (SceneMessage& m) { m.type = 7; m.oscAddress = "/kept"; m.mqttTopic = "kept/topic"; },
          [] (const SceneMessage& r) { EXPECT_EQ (r.type, 7); EXPECT_EQ (r.oscAddress, "/kept"); EXPECT_EQ (r.mqttTopic, "kept/topic"); } },
        { "unknown OSC value type", [] (SceneMessage& m) { m.oscValueType = 9; },
          [] (const SceneMessage& r) { EXPECT_EQ (r.oscValueType, 9); EXPECT_EQ (r.oscValue, "1"); } },
        { "boolean 1", [] (SceneMessage& m) { m.oscValueType = OSCValueType::Bool; m.oscValue = "1"; },
          [] (const SceneMessage& r) { EXPECT_EQ (r.oscValueType, OSCValueType::Bool); EXPECT_EQ (r.oscValue, "true"); } },
        { "boolean On", [] (SceneMessage& m) { m.oscValueType = OSCValueType::Bool; m.oscValue = " On "; },
          [] (const SceneMessage& r) { EXPECT_EQ (r.oscValue, "true"); } },
        { "boolean no", [] (SceneMessage& m) { m.oscValueType = OSCValueType::Bool; m.oscValue = "no"; },
          [] (const SceneMessage& r) { EXPECT_EQ (r.oscValue, "false"); } },
        { "unknown MIDI type", [&] (SceneMessage& m) { midi (m, 9); },
          [] (const SceneMessage& r) { EXPECT_EQ (r.type, SceneMessageType::MIDI); EXPECT_EQ (r.midiType, 9); EXPECT_EQ (r.midiChannel, 3); } },
    };
    for (bool scene : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (scene ? "scene: " : "marker: ") + c.what);
            auto m = sceneMessage ("m", SceneTrigger::Start, 0);
            c.store (m);
            SceneMessage saved;
            bool called = false;
            auto done = [&] (bool ok, const SceneMessage& r) { called = ok; saved = r; };
            if (scene)
                openSceneMessageEditor (*dialog, m, true, done);
            else
                openMarkerMessageEditor (*dialog, m, MessageTriggerType::Start, 0.0,
                                         [&] (bool ok, const SceneMessage& r, int, double) { done (ok, r); });
            auto* e = openEditor (dialog->getNumOpenEditors() - 1);
            ASSERT_NE (e, nullptr);
            e->nameEditor.setText ("renamed");
            ASSERT_TRUE (e->saveAndClose()) << e->lastAlertText;
            ASSERT_TRUE (called);
            EXPECT_EQ (saved.name, "renamed");
            c.check (saved);
        }
}

// Mended: a stored MIDI device that is not connected now was silently replaced by the first port.
TEST_F (SlotEditDialogTest, AnAbsentMidiDeviceOfASceneMessageIsKeptAndShownAbsent)
{
    auto m = sceneMessage ("midi", SceneTrigger::Start, 0);
    m.type = SceneMessageType::MIDI;
    m.midiDeviceName = "Gone Port";
    dialog->setSceneMessages ({ m });
    auto& scene = *dialog->getSceneTab();
    scene.selectRow (0);
    scene.editSelectedMessage();
    auto* e = openEditor();
    ASSERT_NE (e, nullptr);
    EXPECT_TRUE (e->deviceCombo.getText().startsWith ("Gone Port"));
    EXPECT_TRUE (e->deviceCombo.getText().contains (getText ("midi_device_absent")));
    ASSERT_TRUE (e->saveAndClose());
    EXPECT_EQ (scene.getMessages()[0].midiDeviceName, "Gone Port");
}

// The scene editor's rows stand where its users know them: type, name, trigger and delay on top,
// the rows of the message's kind in a section below, Enabled under it, Save and Cancel at the bottom.
TEST_F (SlotEditDialogTest, TheSceneEditorLaysOutItsRowsAndStepsTheDelayWithItsChevrons)
{
    openSceneMessageEditor (*dialog, sceneMessage ("d", SceneTrigger::Delay, 50), true, [] (bool, const SceneMessage&) {});
    auto* e = openEditor();
    ASSERT_NE (e, nullptr);
    ASSERT_EQ (e->getBounds().getWidth(), 500);
    EXPECT_EQ (e->typeCombo.getY(), 65);
    EXPECT_EQ (e->nameEditor.getY(), 100);
    EXPECT_EQ (e->triggerCombo.getY(), 135);
    EXPECT_EQ (e->delayEditor.getBounds(), juce::Rectangle<int> (120, 170, 150, 25));
    EXPECT_EQ (e->delayUpButton.getBounds(), juce::Rectangle<int> (275, 170, 20, 11));
    EXPECT_EQ (e->delayDownButton.getBounds(), juce::Rectangle<int> (275, 184, 20, 11));
    EXPECT_EQ (e->addressEditor.getY(), 205);
    EXPECT_EQ (e->enabledToggle.getY(), 435);
    EXPECT_EQ (e->okButton.getPosition(), juce::Point<int> (260, 540));
    EXPECT_EQ (e->cancelButton.getPosition(), juce::Point<int> (370, 540));
    e->typeCombo.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (e->payloadEditor.getBounds(), juce::Rectangle<int> (20, 300, 460, 80));
    EXPECT_EQ (e->enabledToggle.getY(), 435);

    // The address, topic and payload captions carry no colon; the others do.
    juce::StringArray captions;
    for (auto* c : e->getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (c))
            captions.add (l->getText());
    for (auto* key : { "scene_osc_address", "scene_mqtt_topic", "scene_mqtt_payload" })
        EXPECT_TRUE (captions.contains (getText (key))) << key;
    EXPECT_TRUE (captions.contains (getText ("scene_message_type") + ":"));

    // The chevrons step the delay by 100 ms and never below 0.
    EXPECT_EQ (e->delayUpButton.getName(), "delayUp");
    EXPECT_TRUE (e->delayUpButton.isVisible());
    struct Step { const char* before; bool up; const char* after; };
    for (auto c : { Step { "50", false, "0" }, Step { "250", false, "150" }, Step { "", true, "100" }, Step { "0", false, "0" } })
    {
        e->delayEditor.setText (c.before);
        (c.up ? e->delayUpButton : e->delayDownButton).onClick();
        EXPECT_EQ (e->delayEditor.getText(), juce::String (c.after)) << c.before;
    }
    e->triggerCombo.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (e->delayUpButton.isVisible());
    EXPECT_FALSE (e->delayDownButton.isVisible());
}

// Mended: the delay field's text was read into an int that wraps: "3000000000" saved a negative
// delay, which the scene sends at once, and the up chevron near the top overflowed. The delay
// stays between 0 and the largest the record holds, whatever is typed.
TEST_F (SlotEditDialogTest, TheSceneDelayStaysBetweenZeroAndTheLargestTheRecordHolds)
{
    constexpr int top = std::numeric_limits<int>::max();
    const juce::String topText (top);
    auto openDelay = [&]
    {
        openSceneMessageEditor (*dialog, sceneMessage ("d", SceneTrigger::Delay, 50), true, [] (bool, const SceneMessage&) {});
        return openEditor (dialog->getNumOpenEditors() - 1);
    };

    struct Typed { const char* text; int saved; };
    for (auto c : { Typed { "3000000000", top }, Typed { "2147483647", top }, Typed { "2147483648", top },
                    Typed { "99999999999999999999999", top }, Typed { "250", 250 }, Typed { "0", 0 }, Typed { "", 0 },
                    Typed { "-500", 0 } })
    {
        SceneMessage saved;
        openSceneMessageEditor (*dialog, sceneMessage ("d", SceneTrigger::Delay, 50), true,
                                [&saved] (bool, const SceneMessage& m) { saved = m; });
        auto* e = openEditor (dialog->getNumOpenEditors() - 1);
        ASSERT_NE (e, nullptr);
        e->delayEditor.setText (c.text);
        ASSERT_TRUE (e->saveAndClose()) << e->lastAlertText;
        EXPECT_EQ (saved.delayMs, c.saved) << c.text;
    }

    struct Step { juce::String before; bool up; juce::String after; };
    for (const auto& c : { Step { "2147483600", true, topText }, Step { "2147483547", true, topText },
                           Step { "2147483546", true, "2147483646" }, Step { topText, true, topText },
                           Step { "3000000000", true, topText }, Step { "3000000000", false, juce::String (top - 100) } })
    {
        auto* e = openDelay();
        ASSERT_NE (e, nullptr);
        e->delayEditor.setText (c.before);
        (c.up ? e->delayUpButton : e->delayDownButton).onClick();
        EXPECT_EQ (e->delayEditor.getText(), c.after) << c.before << (c.up ? " up" : " down");
        e->cancel();
    }
}

// The scene editor's OK and Cancel are plain buttons on the secondary background, and its delay
// field's caret is drawn in the text colour, in both themes.
TEST_F (SlotEditDialogTest, TheSceneEditorsButtonsAndDelayCaretTakeTheThemesColours)
{
    for (int theme : { 0, 1 })
    {
        SCOPED_TRACE (theme);
        lightThemeFlag = theme;
        openSceneMessageEditor (*dialog, sceneMessage ("d", SceneTrigger::Delay, 50), true, [] (bool, const SceneMessage&) {});
        auto* e = openEditor (dialog->getNumOpenEditors() - 1);
        ASSERT_NE (e, nullptr);
        for (auto* b : { &e->okButton, &e->cancelButton })
        {
            EXPECT_EQ (&b->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
            EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId), Theme::secondaryBackground());
            EXPECT_EQ (b->findColour (juce::TextButton::textColourOffId), Theme::text());
        }
        EXPECT_EQ (e->okButton.getButtonText(), getText ("ok"));
        EXPECT_EQ (e->delayEditor.findColour (juce::CaretComponent::caretColourId, true), Theme::text());
        e->cancel();
    }
    lightThemeFlag = 0;
}

TEST_F (SlotEditDialogTest, TheDelayChevronsDarkenWhenPressedAndLightenUnderThePointer)
{
    SlotEditDialog::ThemedDrawableButtonLookAndFeel look;
    juce::DrawableButton button ("delayUp", juce::DrawableButton::ImageOnButtonBackground);
    button.setSize (20, 11);
    const juce::Colour background (0xff406080);
    button.setColour (juce::DrawableButton::backgroundColourId, background);
    struct Case { bool over, down; juce::Colour expected; };
    for (auto c : { Case { false, false, background }, Case { true, false, background.brighter (0.1f) },
                    Case { true, true, background.darker (0.2f) } })
    {
        juce::Image image (juce::Image::ARGB, 20, 11, true);
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, {}, c.over, c.down);
        EXPECT_EQ (image.getPixelAt (10, 5), c.expected) << c.over << c.down;
    }
}

namespace
{
    // Two local MIDI output ports in place of the system's.
    struct TwoMidiPorts : zentrel::control::midi::PortSystem
    {
        std::vector<zentrel::control::midi::PortInfo> getOutputs() override { return { { "Port A", "a" }, { "Port B", "b" } }; }
        std::unique_ptr<zentrel::control::midi::OutputPort> openOutput (const juce::String&) override { return nullptr; }
        std::vector<zentrel::control::midi::PortInfo> getInputs() override { return {}; }
        std::unique_ptr<zentrel::control::midi::InputPort> openInput (const juce::String&, juce::MidiInputCallback&) override { return nullptr; }
    };
}

TEST_F (SlotEditDialogTest, ANewSceneMessageSwitchedToMidiTakesTheFirstPort)
{
    zentrel::control::midi::setPortSystem (std::make_shared<TwoMidiPorts>());
    dialog->getSceneTab()->addMessage();
    auto* e = openEditor();
    ASSERT_NE (e, nullptr);
    e->typeCombo.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (e->deviceCombo.getText(), "Port A");
    ASSERT_TRUE (e->saveAndClose()) << e->lastAlertText;
    EXPECT_EQ (dialog->getSceneTab()->getMessages()[0].midiDeviceName, "Port A");
    zentrel::control::midi::setPortSystem (nullptr);
}

TEST_F (SlotEditDialogTest, ASceneEditorSavesIntoTheMessageItWasOpenedFor)
{
    dialog->setSceneMessages ({ sceneMessage ("a", 0, 0), sceneMessage ("b", 1, 100), sceneMessage ("c", 1, 200) });
    auto& scene = *dialog->getSceneTab();
    scene.selectRow (2);
    scene.editSelectedMessage();
    auto* e = openEditor();
    scene.selectRow (0);
    scene.moveSelectedMessageDown();   // b, a, c
    scene.selectRow (0);
    scene.removeSelectedMessage();     // a, c
    e->delayEditor.setText ("700");
    e->hostCombo.setSelectedId (1);
    ASSERT_TRUE (e->saveAndClose());
    auto list = scene.getMessages();
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].name, "a");
    EXPECT_EQ (list[1].name, "c");
    EXPECT_EQ (list[1].delayMs, 700);
}

// Mended: message editors stayed open on the main window after the dialog they save into closed.
TEST_F (SlotEditDialogTest, OpenMessageEditorsCloseWithTheDialog)
{
    show();
    dialog->getSceneTab()->addMessage();
    dialog->getMessagesTab()->addMessage();
    ASSERT_EQ (dialog->getNumOpenEditors(), 2);
    juce::Component::SafePointer<juce::Component> a (dialog->getOpenEditor (0)), b (dialog->getOpenEditor (1));
    EXPECT_EQ (a->getParentComponent(), dialog.get());
    dialog.reset();
    EXPECT_EQ (a.getComponent(), nullptr);
    EXPECT_EQ (b.getComponent(), nullptr);
    zentrel::test::pumpMessages (50);
}

//==============================================================================
// Playlist

TEST_F (SlotEditDialogTest, APlaylistIsBuiltWithItsFadesOnItsFirstAndLastItem)
{
    SlotData slot;
    slot.slotMode = SlotMode::Playlist;
    dialog->loadSlot (slot);
    std::vector<juce::File> files { tone ("one.wav", 1.0), tone ("two.wav", 2.0), tone ("three.wav", 3.0) };
    size_t next = 0;
    AudioFileRequest asked;
    dialog->chooseAudioFile = [&] (const AudioFileRequest& request, std::function<void (const juce::File&)> done)
    {
        asked = request;
        done (files[next++]);
    };
    // The chooser starts in the user's Music folder and offers the playlist's file types.
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    ASSERT_TRUE (music.createDirectory());
    auto& tab = *dialog->getPlaylistTab();
    tab.chooseAudioFile();
    EXPECT_EQ (asked.startFolder, music);
    EXPECT_EQ (asked.patterns, "*.wav;*.mp3;*.flac;*.ogg;*.aac;*.m4a;*.aiff;*.aif");
    EXPECT_EQ (asked.title, getText ("choose_audio_file"));
    tab.chooseAudioFile();
    tab.fadeOutToggle.setToggleState (false, juce::dontSendNotification);
    tab.chooseAudioFile();
    auto& items = dialog->playlistItems;
    ASSERT_EQ (items.size(), 3u);
    EXPECT_TRUE (waitUntil ([&] { return tab.getTotalText() == "00:06"; }));
    EXPECT_EQ (items[0].title, "one");
    EXPECT_FALSE (items[2].useFadeOut);
    EXPECT_TRUE (items[1].useFadeOut);   // the middle keeps its own flag

    // The item section follows its item when it moves.
    tab.clickRow (0);
    tab.selectListRow (0);
    tab.moveSelectedItemDown();
    EXPECT_EQ (tab.getSelectedItemIndex(), 1);
    tab.getItemVolumeSlider().setValue (47.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (items[1].volume, 0.5f);
    EXPECT_EQ (items[1].title, "one");

    tab.selectListRow (1);
    tab.removeSelectedItem();
    EXPECT_EQ (tab.getSelectedItemIndex(), -1);
    const auto edited = dialog->getEditedSlot();
    ASSERT_EQ (edited.playlistItems.size(), 2u);
    EXPECT_EQ (edited.playlistItems[0].title, "two");
    EXPECT_EQ (edited.slotMode, SlotMode::Playlist);
    struct Name { const char* path; const char* name; };
    for (auto c : { Name { "/music/Intro.wav", "Intro" }, Name { "/music/noext", "noext" }, Name { "/my.music/song", "song" },
                    Name { "/music/.hidden", ".hidden" }, Name { "C:\\Music\\.hidden", ".hidden" } })
        EXPECT_EQ (SlotEditDialog::PlaylistTab::itemNameFromPath (c.path), juce::String (c.name)) << c.path;
}

//==============================================================================
TEST_F (SlotEditDialogTest, TheDialogLaysOutInBothThemesWithItsButtonsInside)
{
    for (int theme : { 0, 1 })
    {
        lightThemeFlag = theme;
        dialog = std::make_unique<SlotEditDialog>();
        dialog->setSize (1000, 800);
        EXPECT_EQ (dialog->getTabs().getY(), 140);
        EXPECT_EQ (dialog->getOkButton().getY(), 740);
        auto image = dialog->createComponentSnapshot (dialog->getLocalBounds());
        EXPECT_EQ (image.getWidth(), 1000);
    }
    lightThemeFlag = 0;
}

// In a small window every control of the Playback tab stays whole and inside the tab: the rows
// wrap and the waveform gives up the height.
TEST_F (SlotEditDialogTest, ThePlaybackControlsWrapInsideANarrowDialog)
{
    for (auto size : { juce::Point<int> (1000, 800), juce::Point<int> (900, 700) })
    {
        dialog->setSize (size.x, size.y);
        show();
        dialog->getTabs().setCurrentTabIndex (1);
        auto& tab = *dialog->getPlaybackTab();
        const auto bounds = tab.getLocalBounds();
        for (auto* c : { (juce::Component*) &tab.getAddMarkerButton(), (juce::Component*) &tab.fadeOutToggle,
                         (juce::Component*) &tab.getTimeLabel(), (juce::Component*) &tab.getPreviewVolumeSlider() })
        {
            EXPECT_TRUE (bounds.contains (c->getBounds())) << size.toString() << " " << c->getBounds().toString();
            EXPECT_GT (c->getWidth(), 0);
            EXPECT_GE (c->getY(), tab.waveformArea().getBottom());
        }
        EXPECT_GT (tab.waveformArea().getHeight(), 0);
    }
}

// The time readout and the preview volume fill their places on the control row: 280 and 120
// wide, 30 high, in the middle of the row.
TEST_F (SlotEditDialogTest, TheTimeReadoutAndThePreviewSliderFillTheirPlaces)
{
    dialog->setSize (1600, 1000);
    auto& tab = showWaveform (tone ("two.wav", 2.0));
    const int rowY = tab.waveformArea().getBottom() + 40;
    EXPECT_EQ (tab.getTimeLabel().getWidth(), 280);
    EXPECT_EQ (tab.getTimeLabel().getHeight(), 30);
    EXPECT_EQ (tab.getTimeLabel().getY(), rowY + 5);
    EXPECT_EQ (tab.getPreviewVolumeSlider().getWidth(), 120);
    EXPECT_EQ (tab.getPreviewVolumeSlider().getHeight(), 30);
    EXPECT_EQ (tab.getPreviewVolumeSlider().getY(), rowY + 5);
    EXPECT_EQ (tab.getPreviewVolumeSlider().getX(), tab.getTimeLabel().getRight() + 30 + 40 + 5);
}

// A click on the waveform without a preview starts one only with a monitor output and a readable
// file; without them it does nothing and shows nothing.
TEST_F (SlotEditDialogTest, AClickToSeekWithoutAPreviewShowsNoError)
{
    auto& tab = showWaveform (tone ("two.wav", 2.0));
    const auto garbage = temp.file ("garbage.wav");
    garbage.replaceWithText ("not audio");

    struct Case { const char* what; bool manager; juce::File file; };
    const Case cases[] = { { "no monitor output", false, dialog->getCurrentFile() },
                           { "no file", true, temp.file ("gone.wav") },
                           { "unreadable file", true, garbage } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.manager)
            dialog->getMonitorDeviceManager = [this] { return &monitor; };
        else
            dialog->getMonitorDeviceManager = nullptr;
        dialog->songFileChosen (c.file);
        tab.seekTo (1.0);
        ASSERT_TRUE (waitUntil ([&] { return ! tab.isPreviewOpening(); }, 5000));
        zentrel::test::pumpMessages (20);
        EXPECT_FALSE (tab.hasPreviewChain());
        EXPECT_EQ (tab.getMonitorLabel().getText(), "");
    }
}

//==============================================================================
// The Playlist tab's buttons are enabled as the last layout pass left them (a resize, a click on
// a row, a remove): adding and moving leave them as they were, and the actions check their
// bounds themselves.
TEST_F (SlotEditDialogTest, ThePlaylistButtonsKeepTheStatesOfTheLastLayout)
{
    SlotData slot;
    slot.slotMode = SlotMode::Playlist;
    dialog->loadSlot (slot);
    show();
    auto& tab = *dialog->getPlaylistTab();
    auto button = [&] (const char* name) { return childNamed (tab, name); };
    ASSERT_NE (button ("MoveUp"), nullptr);
    tab.addChosenFile (tone ("one.wav", 1.0));
    tab.addChosenFile (tone ("two.wav", 1.0));

    tab.clickRow (1);
    EXPECT_TRUE (button ("Remove")->isEnabled());
    EXPECT_TRUE (button ("MoveUp")->isEnabled());
    EXPECT_FALSE (button ("MoveDown")->isEnabled());

    // Adding leaves Move Down off, though the selected row is no longer the last.
    tab.addChosenFile (tone ("three.wav", 1.0));
    EXPECT_FALSE (button ("MoveDown")->isEnabled());

    // Moving to the top leaves Move Up on; pressed, it does nothing.
    tab.moveSelectedItemUp();
    ASSERT_EQ (dialog->playlistItems[0].title, "two");
    EXPECT_TRUE (button ("MoveUp")->isEnabled());
    tab.moveSelectedItemUp();
    EXPECT_EQ (dialog->playlistItems[0].title, "two");

    // A click lays the tab out again; so does a remove.
    tab.clickRow (0);
    EXPECT_FALSE (button ("MoveUp")->isEnabled());
    EXPECT_TRUE (button ("MoveDown")->isEnabled());
    tab.selectListRow (2);
    tab.removeSelectedItem();
    EXPECT_FALSE (button ("Remove")->isEnabled());
    EXPECT_FALSE (button ("MoveDown")->isEnabled());
}

// The chosen file's path row is up to 60 high, cut to the room the tab has left.
TEST_F (SlotEditDialogTest, ThePlaylistPathRowIsUpTo60High)
{
    SlotData slot;
    slot.slotMode = SlotMode::Playlist;
    dialog->loadSlot (slot);
    show();
    auto& tab = *dialog->getPlaylistTab();
    tab.addChosenFile (tone ("one.wav", 1.0));
    auto* copy = childNamed (tab, "playlistCopyPath");
    ASSERT_NE (copy, nullptr);

    dialog->setSize (1280, 1100);
    tab.clickRow (0);
    ASSERT_GE (tab.getHeight(), 560 + 60 + 20);
    EXPECT_EQ (copy->getBounds(), juce::Rectangle<int> (tab.getWidth() - 105, 560, 40, 60));

    dialog->setSize (1280, 800);
    EXPECT_LE (copy->getBottom(), juce::jmax (560, tab.getHeight() - 20));
}
