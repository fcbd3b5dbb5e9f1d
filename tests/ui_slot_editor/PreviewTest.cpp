#include <gtest/gtest.h>
#include <jack/jack.h>

#include "TestSupport.h"
#include "HangingFile.h"
#include "JackCapture.h"
#include "RecordingDisk.h"

#include "app/Texts.h"
#include "app/Theme.h"
#include "playback/JackDevices.h"
#include "ui/slot_editor/FileInfoJob.h"
#include "ui/slot_editor/PreviewPlayer.h"
#include "ui/slot_editor/PlaybackTab.h"
#include "ui/slot_editor/SlotEditDialog.h"

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::ui::slot_editor;

using zentrel::test::JackCapture;
using zentrel::test::waitUntil;

class PreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
        languageFlag = 0;
        lightThemeFlag = 0;
        dialog = std::make_unique<SlotEditDialog>();
        dialog->setSize (1000, 800);
    }

    void TearDown() override
    {
        dialog.reset();
        manager.closeAudioDevice();
    }

    void load (const juce::File& file, double start = 0.0, double end = 0.0)
    {
        SlotData slot;
        slot.setFilePath (file.getFullPathName());
        slot.startTime = start;
        slot.endTime = end;
        dialog->loadSlot (slot);
        dialog->addToDesktop (0);
        dialog->setVisible (true);
        dialog->getTabs().setCurrentTabIndex (1);
        ASSERT_TRUE (waitUntil ([&] { return dialog->getPlaybackTab()->isWaveformLoaded(); }));
    }

    juce::String monitorText() { return dialog->getPlaybackTab()->getMonitorLabel().getText(); }

    // The monitor output plays to the capture client's ports.
    void openMonitorOn (JackCapture& capture)
    {
        ASSERT_TRUE (capture.isActive());
        manager.setCurrentAudioDeviceType ("JACK", true);
        ASSERT_EQ (manager.initialise (0, 2, nullptr, false), juce::String());
        if (auto* type = manager.getCurrentDeviceTypeObject())
            type->scanForDevices();
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = capture.name;
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    }

    zentrel::test::TempFolder temp;
    zentrel::playback::OutputDeviceManager manager;
    std::unique_ptr<SlotEditDialog> dialog;
};

TEST_F (PreviewTest, PlayWithoutAMonitorOutputOrFileSaysWhatIsMissing)
{
    const auto file = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (file, 1.0));
    const auto garbage = temp.file ("garbage.wav");
    garbage.replaceWithText ("not audio");
    load (file);
    auto& tab = *dialog->getPlaybackTab();

    tab.startPreview();
    EXPECT_EQ (monitorText(), getText ("slot_error_no_monitor"));
    EXPECT_EQ (tab.getMonitorLabel().findColour (juce::Label::textColourId), juce::Colour (0xffff0000));
    dialog->getMonitorDeviceManager = [] { return (juce::AudioDeviceManager*) nullptr; };
    tab.startPreview();
    EXPECT_EQ (monitorText(), getText ("slot_error_monitor_not_init"));
    dialog->getMonitorDeviceManager = [this] { return &manager; };
    tab.startPreview();
    EXPECT_EQ (monitorText(), getText ("slot_error_no_output"));
    EXPECT_FALSE (tab.hasPreviewChain());

    // With a monitor output: no file, a file that has gone, a folder in its place.
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    JackCapture capture ("zmon");
    openMonitorOn (capture);
    const auto folder = temp.file ("a folder.wav");
    ASSERT_TRUE (folder.createDirectory());
    for (const auto& missing : { juce::File(), temp.file ("gone.wav"), folder })
    {
        SCOPED_TRACE (missing.getFullPathName());
        if (missing == juce::File())
            dialog->songRemoved();
        else
            dialog->songFileChosen (missing);
        tab.startPreview();
        EXPECT_EQ (monitorText(), getText ("slot_error_no_audio"));
        EXPECT_EQ (tab.getMonitorLabel().findColour (juce::Label::textColourId), juce::Colour (0xffff0000));
        EXPECT_FALSE (tab.hasPreviewChain() || tab.isPreviewOpening());
    }

    // A file that is there but holds no audio.
    dialog->songFileChosen (garbage);
    tab.startPreview();
    ASSERT_TRUE (waitUntil ([&] { return ! tab.isPreviewOpening(); }, 5000));
    EXPECT_EQ (monitorText(), getText ("slot_error_cannot_read"));
    EXPECT_FALSE (tab.hasPreviewChain());
}

// The preview is heard at the JACK ports the monitor output feeds, with its volume, mute, seek
// and the end trim.
TEST_F (PreviewTest, ThePreviewIsHeardOnTheMonitorOutputAndHonoursMuteSeekAndTheEndTrim)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    JackCapture capture ("zmon");
    openMonitorOn (capture);

    const auto file = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (file, 6.0));
    // The end trim lies far enough out that a slow machine still seeks before the preview gets
    // there; it is pulled in once the seek has been checked.
    load (file, 0.5, 5.5);
    dialog->getMonitorDeviceManager = [this] { return &manager; };
    auto& tab = *dialog->getPlaybackTab();

    tab.startPreview();
    ASSERT_TRUE (waitUntil ([&] { return tab.isPreviewPlaying(); }));
    EXPECT_TRUE (monitorText().startsWith (getText ("slot_playing_to")));
    EXPECT_GE (tab.getPreviewPosition(), 0.5);
    ASSERT_TRUE (waitUntil ([&] { return capture.peak.load() > 0.05f; }, 3000));

    // Volume: the slider's value is the preview's gain.
    tab.getPreviewVolumeSlider().setValue (50.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (tab.getPreviewGain(), 0.5f);

    // Mute silences at once.
    tab.toggleMute();
    zentrel::test::pumpMessages (150);
    capture.peak = 0.0f;
    zentrel::test::pumpMessages (200);
    EXPECT_EQ (capture.peak.load(), 0.0f);
    tab.toggleMute();
    EXPECT_FLOAT_EQ (tab.getPreviewGain(), 0.5f);

    // Seek: the click position of the waveform sets where it plays.
    tab.seekTo (1.0);
    EXPECT_NEAR (tab.getPreviewPosition(), 1.0, 0.1);
    EXPECT_TRUE (tab.isPreviewPlaying());

    // The end trim stops it and leaves it waiting at the start trim.
    tab.endTime = 1.5;
    ASSERT_TRUE (waitUntil ([&] { return ! tab.isPreviewPlaying(); }, 4000));
    EXPECT_NEAR (tab.getPreviewPosition(), 0.5, 0.05);
    EXPECT_TRUE (monitorText().startsWith (getText ("slot_monitor")));

    // Closing the dialog while previewing stops the sound; the monitor device keeps running.
    tab.startPreview();
    ASSERT_TRUE (waitUntil ([&] { return tab.isPreviewPlaying(); }));
    dialog.reset();
    zentrel::test::pumpMessages (150);
    capture.peak = 0.0f;
    zentrel::test::pumpMessages (200);
    EXPECT_EQ (capture.peak.load(), 0.0f);
    EXPECT_NE (manager.getCurrentAudioDevice(), nullptr);
}

// The preview belongs to the Playback tab: a type that does not show that tab stops it, so it never
// sounds on with no Stop button in view.
TEST_F (PreviewTest, APreviewStopsWhenTheTypeNoLongerShowsThePlaybackTab)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    JackCapture capture ("zmon");
    openMonitorOn (capture);
    const auto file = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (file, 20.0));

    for (int mode : { 2, 3 })   // Playlist, Scene
    {
        SCOPED_TRACE (mode == 2 ? "Playlist" : "Scene");
        dialog = std::make_unique<SlotEditDialog>();
        dialog->setSize (1000, 800);
        ASSERT_NO_FATAL_FAILURE (load (file));
        dialog->getMonitorDeviceManager = [this] { return &manager; };
        auto& tab = *dialog->getPlaybackTab();
        tab.startPreview();
        ASSERT_TRUE (waitUntil ([&] { return tab.isPreviewPlaying(); }));
        ASSERT_TRUE (waitUntil ([&] { return capture.peak.load() > 0.05f; }, 3000));

        dialog->getModeCombo().setSelectedId (mode, juce::sendNotificationSync);
        EXPECT_FALSE (tab.isPreviewPlaying() || tab.hasPreviewChain());
        zentrel::test::pumpMessages (150);
        capture.peak = 0.0f;
        zentrel::test::pumpMessages (200);
        EXPECT_EQ (capture.peak.load(), 0.0f);
        EXPECT_NE (manager.getCurrentAudioDevice(), nullptr);
    }
}

// Play opens the file off the message thread: a file that does not answer (a slow or sleeping
// disk; here a named pipe that nobody writes yet) holds up neither the window nor a stop, and the
// preview says it cannot read the file once the file answers with nothing.
TEST_F (PreviewTest, PlayOpensTheFileWithoutHoldingTheWindow)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    JackCapture capture ("zmon");
    openMonitorOn (capture);

    const auto file = temp.file ("slow.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (file, 2.0));
    load (file);
    dialog->getMonitorDeviceManager = [this] { return &manager; };
    auto& tab = *dialog->getPlaybackTab();

    // The same name now leads to a pipe.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    auto answerWithNothing = [&file]
    {
        // A writer opens only once the reader waits on the pipe; closing it ends the reader's wait.
        const int writer = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0)
            return false;
        ::close (writer);
        return true;
    };

    // A stop while the file opens drops the open; the next Play opens it anew.
    tab.startPreview();
    EXPECT_TRUE (tab.isPreviewOpening());
    tab.stopPreview();
    EXPECT_FALSE (tab.isPreviewOpening());
    tab.startPreview();
    EXPECT_TRUE (tab.isPreviewOpening());
    EXPECT_FALSE (tab.hasPreviewChain());
    tab.startPreview();   // a second Play while it opens opens nothing more

    // Every reader that waits is answered until the preview's open is over.
    ASSERT_TRUE (waitUntil ([&] { answerWithNothing(); return ! tab.isPreviewOpening(); }, 20000));
    EXPECT_FALSE (tab.hasPreviewChain());
    EXPECT_EQ (monitorText(), getText ("slot_error_cannot_read"));
    waitUntil ([&] { return ! answerWithNothing(); }, 20000);
}

// A file that never opens (a share that stopped answering) holds up only its own waveform and
// preview: with another file in the slot the preview is heard again, and a later Play of the hung
// file says at once that it cannot be read instead of waiting for it once more.
TEST_F (PreviewTest, AFileThatNeverOpensHoldsUpOnlyItsOwnPreview)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    JackCapture capture ("zmon");
    openMonitorOn (capture);
    zentrel::test::HangingFile hung (temp.file ("hung.wav"));
    ASSERT_TRUE (hung.isMade());

    const auto file = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (file, 3.0));
    load (file);
    dialog->getMonitorDeviceManager = [this] { return &manager; };
    auto& tab = *dialog->getPlaybackTab();

    // Its waveform and its preview wait for the hung file.
    dialog->songFileChosen (juce::File (hung.path()));
    tab.startPreview();
    zentrel::test::pumpMessages (200);
    EXPECT_TRUE (tab.isPreviewOpening());
    EXPECT_FALSE (tab.isWaveformLoaded());

    dialog->songFileChosen (file);
    ASSERT_TRUE (waitUntil ([&] { return tab.isWaveformLoaded(); }, 10000)) << "the hung file holds the other file's waveform";
    tab.startPreview();
    ASSERT_TRUE (waitUntil ([&] { return tab.isPreviewPlaying(); }, 10000)) << "the hung file holds the other file's preview";
    EXPECT_TRUE (waitUntil ([&] { return capture.peak.load() > 0.05f; }, 3000));

    // Once its first open has hung for longer than the stall bound.
    zentrel::test::pumpMessages (fileStallMs);
    dialog->songFileChosen (juce::File (hung.path()));
    tab.startPreview();
    ASSERT_TRUE (waitUntil ([&] { return ! tab.isPreviewOpening(); }, 10000));
    EXPECT_FALSE (tab.hasPreviewChain());
    EXPECT_EQ (monitorText(), getText ("slot_error_cannot_read"));
}

// A preview started part-way into its file reads there first, however soon its reading thread runs
// (here the thread that builds the preview waits until the reader has read): it is placed before
// its reader may read, so nothing of the file's beginning is read in vain. It then plays from there.
TEST_F (PreviewTest, APreviewStartedPartWayReadsThereFirst)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    JackCapture capture ("zmon");
    openMonitorOn (capture);
    const auto file = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (file, 6.0));

    auto disk = std::make_shared<zentrel::test::RecordingDisk::State>();
    zentrel::test::RecordingDisk recording (disk);
    const zentrel::test::ReadingThreadGoesFirst readerFirst (disk);
    PreviewPlayer preview;
    for (const double start : { 1.0, 4.5 })
    {
        SCOPED_TRACE (start);
        std::unique_ptr<juce::AudioFormatReader> reader (recording.createReaderFor (new juce::FileInputStream (file), true));
        ASSERT_NE (reader, nullptr);
        capture.peak = 0.0f;
        ASSERT_TRUE (preview.build (std::move (reader), manager, start));
        ASSERT_TRUE (waitUntil ([&] { return disk->anyRead(); }, 5000));
        EXPECT_EQ (disk->taken(), std::vector<juce::int64> { (juce::int64) (start * 48000.0) });

        preview.start();
        EXPECT_TRUE (waitUntil ([&] { return capture.peak.load() > 0.05f; }, 3000));
        EXPECT_GE (preview.getPosition(), start);
    }
}
