#include <gtest/gtest.h>
#include "TestSupport.h"
#include "HangingFile.h"
#include "JackCapture.h"
#include "JackServer.h"
#include "SlowMp3Disk.h"
#include "StalledShare.h"

#include "playback/PlaybackEngine.h"
#include "model/SlotLifetime.h"
#include "ui/main/PlaybackPresentation.h"
#include "app/Log.h"
#include "app/Texts.h"

#include <jack/jack.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::playback;
using namespace zentrel::ui;

extern char** environ;

using namespace zentrel;
using zentrel::test::JackCapture;
using zentrel::test::HangGuard;
using zentrel::test::OwnJackServer;

namespace
{
    // ffmpeg's sine generator makes tones with an amplitude of 1/8, 3 dB lower when made stereo.
    constexpr float toneAmplitude = 0.0884f;

    // A badge of the timeline as the main window words it.
    struct TimelineEntry
    {
        juce::String title;
        double position = 0.0, length = 0.0;
        bool isScene = false;
    };

    struct SentEvent
    {
        const SlotData* slot;
        int trigger;
    };

    // A file whose opening waits for a writer that never comes, as one on a share or disk that
    // stopped answering. Should the program still wait for it after `limitMs`, the guard lets
    // it go (so that a fault fails the test instead of hanging it); at its end the guard lets
    // go of every thread that still waits for it, and removes it. `finish` ends the guard (the file
    // goes on hanging) and says whether it had to let the file go.
    struct HangingFile : zentrel::test::HangingFile
    {
        HangingFile (const juce::File& f, int limitMs) : zentrel::test::HangingFile (f)
        {
            EXPECT_TRUE (isMade());
            releaseAfter (limitMs);
        }

        bool finish() { return endWatchdog(); }
    };

}

// A real engine playing through the test JACK server; the test drives the 30 ms timer work itself,
// and the clock of fades and TALK with it: every tick is 30 ms of that clock, whatever the wall
// clock does.
class Engine : public ::testing::Test, public PlaybackEngine::Listener
{
protected:
    void SetUp() override
    {
        ZENTREL_REQUIRE_SERVICE (test::jackServerName().isNotEmpty(), "JACK");
        startEngine();
        auto* device = engine->getOutputs().mainDeviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << "no JACK output device opened";
        ASSERT_TRUE (test::waitUntil ([device] { return device->isPlaying(); }, 3000));
    }

    void startEngine()
    {
        log::setFile (temp.file ("log.txt"));
        engine = std::make_unique<PlaybackEngine>();
        engine->setListener (this);
        engine->clock = [this] { return clockSeconds; };
        engine->initialiseAudio();
        engine->initializeAppVolumeControl();
    }

    void TearDown() override
    {
        engine.reset();
        log::setFile ({});
    }

    // Runs the timer work every 30 ms while the message loop runs.
    void run (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
            tick();
    }

    bool runUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return condition();
            tick();
        }
        return true;
    }

    void tick()
    {
        clockSeconds += 0.030;
        engine->timerTick();
        test::pumpMessages (30);
    }

    void ticks (int count)
    {
        for (int i = 0; i < count; ++i)
            tick();
    }

    // The loudest sample that reached the device over the given time.
    float outputPeak (int milliseconds = 150)
    {
        auto& stage = engine->getOutputs().sessionStage;
        run (40);
        stage.takeOutputPeak();
        run (milliseconds);
        return stage.takeOutputPeak();
    }

    juce::File tone (const juce::String& name, double seconds = 10.0, double frequency = 440.0)
    {
        const auto file = temp.file (name);
        if (! file.existsAsFile())
        {
            EXPECT_TRUE (test::makeToneFile (file, seconds, frequency));
        }
        return file;
    }

    std::unique_ptr<SlotData> single (const juce::String& name, double seconds = 10.0, double frequency = 440.0)
    {
        auto slot = std::make_unique<SlotData> (0);
        slot->setFilePath (tone (name, seconds, frequency).getFullPathName());
        slot->useFadeIn = false;
        slot->useFadeOut = false;
        return slot;
    }

    int eventCount (const SlotData* slot, int trigger) const
    {
        return (int) std::count_if (events.begin(), events.end(),
                                    [=] (const SentEvent& e) { return e.slot == slot && e.trigger == trigger; });
    }

    float gainOf (const SlotData* slot) const
    {
        auto* entry = engine->findPlayingSlot (slot);
        return entry != nullptr && entry->transport != nullptr ? entry->getGain() : -1.0f;
    }

    juce::String logText() const { return temp.file ("log.txt").loadFileAsString(); }

    // What the engine tells: recorded, the texts and badges as the main window words them.
    void playbackNotice (const PlaybackNotice& notice) override
    {
        const auto text = playbackStatusText (notice);
        statuses.add (text.isEmpty() ? juce::String ("<idle>") : text);
        if (notice.kind == PlaybackNotice::noOutput)
            refusedForNoOutput.push_back (notice.slot);
    }

    // How often a start of the slot was refused, or dropped unheard, because no output played.
    int noOutputRefusals (const SlotData* slot) const
    {
        return (int) std::count (refusedForNoOutput.begin(), refusedForNoOutput.end(), slot);
    }
    void slotEventMessagesDue (const SlotData& slot, int trigger) override { events.push_back ({ &slot, trigger }); }
    void markerMessageDue (const SceneMessage& m) override { markersSent.add (m.name); }
    void sceneMessageDue (const SceneMessage& m) override
    {
        sceneSent.add (m.name);
        sceneSentAtMs.add ((int) (juce::Time::getMillisecondCounter() - sceneStartMs));
    }
    void playbackFeedback (const juce::String& address, const juce::Array<juce::var>& values) override
    {
        osc.add (address + " " + (values.isEmpty() ? juce::String() : values[0].toString()));
    }
    void playingListChanged (const std::vector<PlayingEntryState>& list) override
    {
        timeline.clear();
        for (auto& e : list)
            timeline.push_back ({ playingTitle (e), e.position, e.length, e.isScene });
    }
    void slotEditRequested (SlotData& slot) override { editorOpenedFor = &slot; }
    void slotPositionChanged (SlotData& slot) override { if (onPlaybackPosition) onPlaybackPosition (slot); }
    void transportStateChanged (const TransportState& s) override { if (onTransportState) onTransportState (s); }
    void volumeLevelChanged (float level) override { if (onVolumeLevelChanged) onVolumeLevelChanged (level); }
    void muteStateChanged (bool muted) override { if (onMuteStateChanged) onMuteStateChanged (muted); }

    // What single tests listen for.
    std::function<void (SlotData&)> onPlaybackPosition;
    std::function<void (const TransportState&)> onTransportState;
    std::function<void (float)> onVolumeLevelChanged;
    std::function<void (bool)> onMuteStateChanged;

    test::TempFolder temp;
    double clockSeconds = 1000.0;
    std::unique_ptr<PlaybackEngine> engine;
    juce::StringArray statuses, osc, markersSent, sceneSent;
    juce::Array<int> sceneSentAtMs;
    juce::uint32 sceneStartMs = 0;
    std::vector<SentEvent> events;
    std::vector<const SlotData*> refusedForNoOutput;
    std::vector<TimelineEntry> timeline;
    SlotData* editorOpenedFor = nullptr;
};

TEST_F (Engine, SingleSlotSoundsAtTheOutputAndStops)
{
    auto slot = single ("Intro.wav");
    engine->handleSongButtonClick (slot.get());

    ASSERT_NE (engine->findPlayingSlot (slot.get()), nullptr);
    EXPECT_EQ (slot->playState, PlayState::Playing);
    EXPECT_TRUE (statuses.contains ("Now playing: Intro (1 total)"));
    EXPECT_TRUE (osc.contains ("/zentrel/status playing"));
    EXPECT_EQ (eventCount (slot.get(), MessageTriggerType::Start), 1);
    EXPECT_NEAR (outputPeak(), toneAmplitude, 0.01f);

    ASSERT_TRUE (runUntil ([&] { return timeline.size() == 1 && timeline[0].position > 0.1; }));
    EXPECT_EQ (timeline[0].title, "Intro");
    EXPECT_NEAR (timeline[0].length, 10.0, 0.05);
    EXPECT_GT (slot->position, 0.1);

    // A click on a playing slot stops it (no fade-out): End messages once, out of the list.
    engine->handleSongButtonClick (slot.get());
    EXPECT_EQ (engine->findPlayingSlot (slot.get()), nullptr);
    EXPECT_EQ (slot->playState, PlayState::Stopped);
    EXPECT_EQ (eventCount (slot.get(), MessageTriggerType::End), 1);
    EXPECT_TRUE (osc.contains ("/zentrel/status stopped"));
    EXPECT_EQ (statuses[statuses.size() - 1], "<idle>");
    EXPECT_EQ (outputPeak(), 0.0f);
}

TEST_F (Engine, ClicksOnEmptyAndPausedSlotsAndMissingFiles)
{
    SlotData empty (3);
    engine->handleSongButtonClick (&empty);
    EXPECT_EQ (editorOpenedFor, &empty);
    EXPECT_TRUE (engine->isPlayingListEmpty());

    // A slot whose file has gone counts as empty.
    auto gone = single ("Gone.wav");
    ASSERT_TRUE (juce::File (gone->filePath).deleteFile());
    engine->handleSongButtonClick (gone.get());
    EXPECT_EQ (editorOpenedFor, gone.get());

    auto slot = single ("Paused.wav");
    engine->playSongButton (slot.get());
    engine->togglePauseSongButton (slot.get());
    EXPECT_EQ (slot->playState, PlayState::Paused);
    engine->handleSongButtonClick (slot.get()); // a click does not resume a paused slot
    EXPECT_EQ (slot->playState, PlayState::Paused);
    EXPECT_TRUE (logText().contains ("Button is already playing"));
}

// A start asks about its file once, whichever road it comes by, and holds the message thread no
// longer than that one check's wait: from a share that answers within the wait it plays after one
// check; from one that does not answer it is refused once the wait is over, with a line
// that names the file and the status of a file that cannot be loaded. The slot has a file: a click
// opens no editor, and no line says it has no content. A click on a listed slot asks nothing.
TEST_F (Engine, AStartAsksAboutItsFileOnceAndSaysSoWhenItDoesNotAnswer)
{
    const auto slowFolder = temp.file ("slow"), silentFolder = temp.file ("silent");
    ASSERT_TRUE (slowFolder.createDirectory());
    ASSERT_TRUE (silentFolder.createDirectory());
    test::StalledShare share (silentFolder);
    share.releaseAfter (30000);
    constexpr int slowMs = MediaPresence::answerWaitMs - 100;
    share.answerSlowlyBelow (slowFolder, slowMs);
    // Generous beside a machine's load, small beside a check's wait.
    constexpr juce::uint32 slack = 200;

    auto heldFor = [] (const std::function<void()>& step)
    {
        const auto started = juce::Time::getMillisecondCounter();
        step();
        return juce::Time::getMillisecondCounter() - started;
    };

    struct Road { const char* name; std::function<void (SlotData&)> start; };
    const Road roads[] = {
        { "click", [this] (SlotData& s) { engine->handleSongButtonClick (&s); } },
        { "start", [this] (SlotData& s) { engine->playSongButton (&s); } },
        { "play next", [this] (SlotData& s) { engine->cueSlot (&s); } },
    };
    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        auto slow = single ("slow/" + juce::String (road.name) + ".wav");
        road.start (*slow);
        EXPECT_NE (engine->findPlayingSlot (slow.get()), nullptr);
        EXPECT_EQ (share.checksOf (slow->filePath), 1) << "the start asked about its file twice";

        engine->pauseAllSongs();
        ASSERT_NE (engine->findPlayingSlot (slow.get()), nullptr);
        EXPECT_LT (heldFor ([&] { engine->handleSongButtonClick (slow.get()); }), slack);
        EXPECT_EQ (share.checksOf (slow->filePath), 1) << "a click on a listed slot asked about its file";
        engine->stopSongButton (slow.get());
        ASSERT_EQ (engine->findPlayingSlot (slow.get()), nullptr);

        auto silent = single ("silent/" + juce::String (road.name) + ".wav");
        statuses.clear();
        editorOpenedFor = nullptr;
        EXPECT_LT (heldFor ([&] { road.start (*silent); }), (juce::uint32) MediaPresence::answerWaitMs + slack);
        EXPECT_EQ (share.checksOf (silent->filePath), 1);
        EXPECT_EQ (engine->findPlayingSlot (silent.get()), nullptr);
        EXPECT_EQ (editorOpenedFor, nullptr) << "the editor opened for a slot that has a file";
        EXPECT_TRUE (statuses.contains ("Error: Could not load audio file"));
        const auto lines = logText();
        EXPECT_TRUE (lines.contains ("WARNING: File does not answer: " + silent->filePath));
        EXPECT_FALSE (lines.contains ("No content")) << "the slot was taken for one without a song";
    }
    share.release();
    EXPECT_FALSE (share.wasReleasedByWatchdog());
}

TEST_F (Engine, EveryGainHonoursMasterItemVolumeAndFades)
{
    engine->onVolumeSliderChanged (50.0f, false);
    auto slot = single ("A.wav");
    slot->volume = 1.5f;
    engine->playSongButton (slot.get());
    EXPECT_FLOAT_EQ (gainOf (slot.get()), 0.75f);

    SlotData playlist (1);
    playlist.slotMode = SlotMode::Playlist;
    playlist.useFadeIn = playlist.useFadeOut = false;
    PlaylistItem item;
    item.filePath = tone ("Item.wav").getFullPathName();
    item.title = "Item";
    item.volume = 0.8f;
    playlist.playlistItems = { item };
    playlist.volume = 1.5f;
    engine->playSongButton (&playlist);
    EXPECT_FLOAT_EQ (gainOf (&playlist), 0.6f);

    // Moving the slider keeps the item volume in the playlist's gain.
    engine->onVolumeSliderChanged (20.0f, false);
    EXPECT_FLOAT_EQ (gainOf (slot.get()), 0.3f);
    EXPECT_FLOAT_EQ (gainOf (&playlist), 0.24f);
    EXPECT_TRUE (osc[osc.size() - 1].startsWith ("/zentrel/volume 0.2"));
    EXPECT_NEAR (engine->getAppVolume(), 20.0f, 0.001f);

    // A fade-in ends at the master level, not at full slot volume.
    engine->fadeInTime = 0.2f;
    auto faded = single ("B.wav");
    faded->useFadeIn = true;
    engine->playSongButton (faded.get());
    EXPECT_EQ (gainOf (faded.get()), 0.0f);
    ticks (3); // 0.09 s of 0.2 s
    EXPECT_NEAR (gainOf (faded.get()), 0.2f * 0.45f, 1.0e-4f);
    ticks (4);
    EXPECT_FLOAT_EQ (gainOf (faded.get()), 0.2f);

    // A resume without fade-in returns to the master level too.
    engine->togglePauseSongButton (slot.get());
    engine->togglePauseSongButton (slot.get());
    EXPECT_FLOAT_EQ (gainOf (slot.get()), 0.3f);

    // With fade-in on but a fade-in time of 0 the slot starts at full gain.
    engine->stopAllSongs();
    engine->fadeInTime = 0.0f;
    engine->playSongButton (faded.get());
    EXPECT_FLOAT_EQ (gainOf (faded.get()), 0.2f);
}

TEST_F (Engine, LimitOfThreeStopsOrFadesTheOldest)
{
    auto a = single ("a.wav"), b = single ("b.wav"), c = single ("c.wav"), d = single ("d.wav"),
         e = single ("e.wav");
    b->useFadeOut = true;   // no fade-out time yet
    for (auto* s : { a.get(), b.get(), c.get() })
        engine->playSongButton (s);
    ASSERT_EQ (engine->getPlayingSlots().size(), 3u);

    engine->playSongButton (d.get());
    EXPECT_EQ (engine->getPlayingSlots().size(), 3u);
    EXPECT_EQ (engine->findPlayingSlot (a.get()), nullptr);
    EXPECT_EQ (a->playState, PlayState::Stopped);
    EXPECT_EQ (eventCount (a.get(), MessageTriggerType::End), 1);
    EXPECT_TRUE (statuses.contains ("Max 3 playbacks - stopped oldest: a"));

    // With a fade-out the oldest keeps sounding during its fade: four entries meanwhile, and a
    // fifth start in that time picks the same oldest again.
    engine->fadeOutTime = 0.3f;
    engine->playSongButton (e.get());
    EXPECT_EQ (engine->getPlayingSlots().size(), 4u);
    EXPECT_TRUE (statuses.contains ("Max 3 playbacks - fading out oldest: b"));
    auto f = single ("f.wav");
    engine->playSongButton (f.get());
    EXPECT_EQ (engine->getPlayingSlots().size(), 5u);
    EXPECT_EQ (engine->getActiveFades().size(), 1u);

    ASSERT_TRUE (runUntil ([&] { return engine->findPlayingSlot (b.get()) == nullptr; }, 2000));
    EXPECT_EQ (eventCount (b.get(), MessageTriggerType::End), 1);
    EXPECT_EQ (engine->getPlayingSlots().size(), 4u);
}

TEST_F (Engine, PausedSlotsAndScenesCountForTheLimit)
{
    auto a = single ("a.wav"), b = single ("b.wav"), c = single ("c.wav"), d = single ("d.wav");
    for (auto* s : { a.get(), b.get(), c.get() })
    {
        engine->playSongButton (s);
        engine->togglePauseSongButton (s);
    }
    engine->playSongButton (d.get());
    EXPECT_EQ (engine->findPlayingSlot (a.get()), nullptr);
    EXPECT_EQ (engine->getPlayingSlots().size(), 3u);
    engine->stopAllSongs();
    EXPECT_TRUE (engine->isPlayingListEmpty());

    // A running scene as the oldest entry is never cut short: the list holds four.
    SlotData scene (5);
    scene.slotMode = SlotMode::Scene;
    engine->playSongButton (&scene);
    engine->playSongButton (b.get());
    engine->playSongButton (c.get());
    engine->playSongButton (d.get());
    EXPECT_EQ (engine->getPlayingSlots().size(), 4u);
    EXPECT_EQ (scene.playState, PlayState::Playing);

    // STOP leaves the scene running.
    engine->stopAllSongs();
    EXPECT_EQ (engine->getPlayingSlots().size(), 1u);
    EXPECT_TRUE (statuses.contains ("1 scene(s) still active"));
}

TEST_F (Engine, ExclusiveSlots)
{
    auto a = single ("a.wav"), b = single ("b.wav"), x = single ("x.wav"), y = single ("y.wav");
    x->singlePlayback = true;
    engine->playSongButton (a.get());
    engine->playSongButton (b.get());
    engine->pauseAllSongs();
    EXPECT_TRUE (engine->isGloballyPaused());

    engine->playSongButton (x.get());
    EXPECT_FALSE (engine->isGloballyPaused());
    EXPECT_EQ (engine->getPlayingSlots().size(), 1u);
    EXPECT_EQ (eventCount (a.get(), MessageTriggerType::End), 1);
    EXPECT_EQ (eventCount (b.get(), MessageTriggerType::End), 1);

    // A non-exclusive start ends a playing exclusive slot.
    engine->playSongButton (y.get());
    EXPECT_EQ (engine->findPlayingSlot (x.get()), nullptr);
    EXPECT_NE (engine->findPlayingSlot (y.get()), nullptr);
}

TEST_F (Engine, AFailedStartLeavesTheOthersSounding)
{
    auto a = single ("a.wav", 10.0, 440.0), b = single ("b.wav", 10.0, 550.0), c = single ("c.wav", 10.0, 660.0);
    for (auto* s : { a.get(), b.get(), c.get() })
        engine->playSongButton (s);

    // Files that exist but are not audio, on an exclusive slot: refused at the start, never
    // listed or shown as playing, and nothing else is touched.
    juce::MemoryBlock noise (150000);
    juce::Random (99).fillBitsRandomly (noise.getData(), noise.getSize());
    temp.file ("bogus.wav").replaceWithText ("not audio");
    temp.file ("noise.mp3").replaceWithData (noise.getData(), noise.getSize());
    temp.file ("noise.m4a").replaceWithData (noise.getData(), noise.getSize());
    for (auto name : { "bogus.wav", "noise.mp3", "noise.m4a" })
    {
        statuses.clear();
        osc.clear();
        SlotData broken (7);
        broken.setFilePath (temp.file (name).getFullPathName());
        broken.singlePlayback = true;
        engine->playSongButton (&broken);
        EXPECT_TRUE (statuses.contains ("Error: Could not load audio file")) << name;
        EXPECT_EQ (engine->findPlayingSlot (&broken), nullptr) << name;
        EXPECT_EQ (broken.playState, PlayState::Stopped) << name;
        EXPECT_FALSE (osc.contains ("/zentrel/status playing")) << name;
    }

    // Nor does a playlist whose items all fail, under the limit of three.
    SlotData playlist (8);
    playlist.slotMode = SlotMode::Playlist;
    PlaylistItem missing;
    missing.filePath = temp.file ("missing.wav").getFullPathName();
    missing.title = "Missing";
    playlist.playlistItems = { missing, missing };
    engine->playSongButton (&playlist);
    EXPECT_TRUE (statuses.contains ("Error loading: Missing - skipping..."));
    EXPECT_TRUE (statuses.contains ("Error: Could not load any playlist items"));

    EXPECT_EQ (engine->getPlayingSlots().size(), 3u);
    for (auto* s : { a.get(), b.get(), c.get() })
        EXPECT_EQ (s->playState, PlayState::Playing);
    EXPECT_TRUE (events.size() == 3u); // the three Start messages, no End
    EXPECT_GT (outputPeak (300), toneAmplitude * 1.5f); // three tones add up
}

// A single slot whose file does not answer is refused while the file still hangs, as a file that
// fails is, and costs nothing else: the slots that play go on, and a later start plays.
TEST_F (Engine, ASlotWhoseFileDoesNotAnswerIsRefusedAndCostsNothingElse)
{
    auto playing = single ("playing.wav", 10.0, 330.0);
    ASSERT_TRUE (engine->playSongButton (playing.get()));

    {
        HangingFile hanging (temp.file ("hangs.wav"), 8000);
        SlotData slot (5);
        slot.setFilePath (hanging.path());
        EXPECT_FALSE (engine->playSongButton (&slot));
        ASSERT_TRUE (hanging.finish()) << "the start waited for the file";
        EXPECT_EQ (engine->findPlayingSlot (&slot), nullptr);
        EXPECT_EQ (slot.playState, PlayState::Stopped);
        EXPECT_TRUE (statuses.contains ("Error: Could not load audio file"));
        EXPECT_TRUE (logText().contains ("ERROR: File did not open within 500 ms: " + hanging.path()));
        EXPECT_TRUE (logText().contains ("ERROR: Could not load audio file: " + hanging.path()));

        // Asked for again while the first open still hangs: refused at once as well.
        statuses.clear();
        EXPECT_FALSE (engine->playSongButton (&slot));
        EXPECT_TRUE (statuses.contains ("Error: Could not load audio file"));
        EXPECT_EQ (ChainLoader::getHangingFileCount(), 1);
    }

    EXPECT_EQ (playing->playState, PlayState::Playing);
    auto later = single ("later.wav", 10.0, 550.0);
    EXPECT_TRUE (engine->playSongButton (later.get()));
    EXPECT_EQ (later->playState, PlayState::Playing);
    EXPECT_GT (outputPeak (200), toneAmplitude * 1.5f) << "both slots sound";
}

// A playlist item whose file does not answer is skipped as an unreadable one is, at the start and
// at an advance, and its length counts as unknown; the start waits for none of it.
TEST_F (Engine, APlaylistSkipsItemsWhoseFilesDoNotAnswer)
{
    for (const int hangingIndex : { 0, 1 })
    {
        SCOPED_TRACE ("item " + juce::String (hangingIndex + 1) + " hangs");
        SlotData playlist (2);
        playlist.slotMode = SlotMode::Playlist;
        playlist.title = "Set";
        playlist.useFadeIn = playlist.useFadeOut = false;
        HangingFile hanging (temp.file ("hangs" + juce::String (hangingIndex) + ".wav"), 8000);
        for (auto* name : { "One", "Two", "Three" })
        {
            PlaylistItem item;
            item.title = name;
            item.filePath = tone (juce::String (name) + ".wav", 3.0, 330.0).getFullPathName();
            item.endTime = 0.4;
            playlist.playlistItems.push_back (item);
        }
        auto& stuck = playlist.playlistItems[(size_t) hangingIndex];
        stuck.filePath = hanging.path();
        statuses.clear();

        ASSERT_TRUE (engine->playSongButton (&playlist));
        EXPECT_EQ (statuses.contains ("Error loading: " + stuck.title + " - skipping..."), hangingIndex == 0);
        auto* entry = engine->findPlayingSlot (&playlist);
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->itemIndex, hangingIndex == 0 ? 1 : 0);
        ASSERT_TRUE (runUntil ([&] { return entry->itemDurations.size() == 3; }, 3000)) << "the lengths never arrived";
        EXPECT_EQ (entry->itemDurations[(size_t) hangingIndex], 0.0);
        EXPECT_NEAR (entry->totalDuration, 6.0, 0.02);

        ASSERT_TRUE (runUntil ([&] { return statuses.contains ("Now playing: Three [3/3]"); }, 4000));
        EXPECT_TRUE (statuses.contains ("Error loading: " + stuck.title + " - skipping..."));
        EXPECT_GT (outputPeak (100), 0.08f);
        EXPECT_TRUE (hanging.finish()) << "something waited for the file";
        ASSERT_TRUE (runUntil ([&] { return engine->findPlayingSlot (&playlist) == nullptr; }, 3000));
        EXPECT_EQ (eventCount (&playlist, MessageTriggerType::End), 1);
        events.clear();
    }
}

TEST_F (Engine, PauseResumeAndTheirMessages)
{
    auto slot = single ("a.wav");
    slot->useFadeOut = true;   // no fade-out time yet
    engine->playSongButton (slot.get());

    engine->togglePauseSongButton (slot.get());
    EXPECT_EQ (slot->playState, PlayState::Paused);
    EXPECT_TRUE (osc.contains ("/zentrel/status paused"));
    EXPECT_EQ (outputPeak(), 0.0f);
    const double pausedAt = engine->findPlayingSlot (slot.get())->transport->getCurrentPosition();
    run (200);
    EXPECT_NEAR (engine->findPlayingSlot (slot.get())->transport->getCurrentPosition(), pausedAt, 0.001);
    auto states = TransportPresenter().buttonStates (engine->getTransportState());
    EXPECT_TRUE (states.playEnabled);
    EXPECT_FALSE (states.pauseEnabled);
    EXPECT_TRUE (states.stopEnabled);

    engine->togglePauseSongButton (slot.get());
    EXPECT_EQ (slot->playState, PlayState::Playing);
    EXPECT_TRUE (osc.contains ("/zentrel/status resumed"));
    EXPECT_GT (outputPeak(), 0.08f);
    engine->togglePauseSongButton (slot.get());
    EXPECT_EQ (eventCount (slot.get(), MessageTriggerType::Pause), 2);
    EXPECT_EQ (eventCount (slot.get(), MessageTriggerType::Resume), 1);

    // Pause all with a fade: marked paused at once, the transport stops when the fade ends.
    engine->togglePauseSongButton (slot.get());
    engine->fadeOutTime = 0.2f;
    engine->pauseAllSongs();
    EXPECT_TRUE (engine->isGloballyPaused());
    EXPECT_TRUE (engine->findPlayingSlot (slot.get())->isPaused);
    EXPECT_EQ (slot->playState, PlayState::Playing);
    ASSERT_TRUE (runUntil ([&] { return slot->playState == PlayState::Paused; }, 1000));

    engine->resumeAllSongs();
    EXPECT_FALSE (engine->isGloballyPaused());
    EXPECT_EQ (slot->playState, PlayState::Playing);
    EXPECT_EQ (eventCount (slot.get(), MessageTriggerType::Resume), 3);
    EXPECT_EQ (eventCount (slot.get(), MessageTriggerType::Pause), 3);
}

TEST_F (Engine, PlayNextCuesASlotAtItsStartUntilTheNextResume)
{
    auto slot = single ("a.wav");
    slot->startTime = 1.0;
    engine->cueSlot (slot.get());

    const auto* entry = engine->findPlayingSlot (slot.get());
    ASSERT_NE (entry, nullptr);
    EXPECT_TRUE (entry->isPaused);
    EXPECT_TRUE (engine->hasPausedEntries());
    EXPECT_TRUE (engine->isGloballyPaused());
    EXPECT_EQ (slot->playState, PlayState::Paused);
    EXPECT_EQ (outputPeak(), 0.0f);
    EXPECT_NEAR (entry->transport->getCurrentPosition(), 1.0, 0.001);
    EXPECT_EQ (eventCount (slot.get(), MessageTriggerType::Pause), 0);

    // A slot that started between the menu opening and the choice (at a pitch of its own, so the
    // two tones cannot cancel each other out at the end): the start is refused as already playing,
    // and the running slot is paused where it is, not sent back to its start.
    auto other = single ("b.wav", 10.0, 550.0);
    engine->playSongButton (other.get());
    ASSERT_TRUE (runUntil ([&] { return engine->findPlayingSlot (other.get())->transport->getCurrentPosition() > 0.3; }));
    const int startsBefore = eventCount (other.get(), MessageTriggerType::Start);
    const auto logBefore = logText().length();
    engine->cueSlot (other.get());
    const auto* otherEntry = engine->findPlayingSlot (other.get());
    ASSERT_NE (otherEntry, nullptr);
    EXPECT_TRUE (logText().substring (logBefore).contains ("Button is already playing"));
    EXPECT_EQ (eventCount (other.get(), MessageTriggerType::Start), startsBefore);
    EXPECT_EQ (eventCount (other.get(), MessageTriggerType::Pause), 0);
    EXPECT_EQ (other->playState, PlayState::Paused);
    EXPECT_TRUE (otherEntry->isPaused);
    const double heldAt = otherEntry->transport->getCurrentPosition();
    EXPECT_GT (heldAt, 0.3);
    EXPECT_EQ (outputPeak(), 0.0f);
    EXPECT_NEAR (otherEntry->transport->getCurrentPosition(), heldAt, 0.05);   // at most the block in flight

    engine->resumeAllSongs();
    EXPECT_EQ (slot->playState, PlayState::Playing);
    EXPECT_EQ (other->playState, PlayState::Playing);
    EXPECT_FALSE (engine->hasPausedEntries());
    EXPECT_GT (outputPeak(), 0.08f);

    // A scene played next runs as on a click: nothing to hold, nothing paused.
    engine->stopAllSongs();
    SlotData scene (3);
    scene.slotMode = SlotMode::Scene;
    engine->cueSlot (&scene);
    EXPECT_EQ (scene.playState, PlayState::Playing);
    ASSERT_NE (engine->findPlayingSlot (&scene), nullptr);
    EXPECT_FALSE (engine->findPlayingSlot (&scene)->isPaused);
    EXPECT_FALSE (engine->isGloballyPaused());
}

// A cued playlist waits at the start trim of the item that opened, not at the slot's own start.
TEST_F (Engine, PlayNextHoldsAPlaylistAtTheStartTrimOfItsItem)
{
    struct Case { const char* name; bool firstExists; double expected; };
    for (const auto& c : { Case { "first item opens", true, 4.0 }, Case { "first item missing", false, 1.5 } })
    {
        SCOPED_TRACE (c.name);
        SlotData playlist (2);
        playlist.slotMode = SlotMode::Playlist;
        playlist.useFadeIn = playlist.useFadeOut = false;
        playlist.startTime = 0.7;   // a single slot's trim; the playlist's items carry their own
        PlaylistItem first, second;
        first.title = "First";
        first.filePath = c.firstExists ? tone ("First.wav").getFullPathName() : temp.file ("Gone.wav").getFullPathName();
        first.startTime = 4.0;
        second.title = "Second";
        second.filePath = tone ("Second.wav", 10.0, 550.0).getFullPathName();
        second.startTime = 1.5;
        playlist.playlistItems = { first, second };

        engine->cueSlot (&playlist);
        const auto* entry = engine->findPlayingSlot (&playlist);
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (playlist.playState, PlayState::Paused);
        EXPECT_NEAR (entry->transport->getCurrentPosition(), c.expected, 0.001);
        EXPECT_EQ (outputPeak(), 0.0f);
        EXPECT_NEAR (entry->transport->getCurrentPosition(), c.expected, 0.001);

        // The next resume plays on from there.
        engine->resumeAllSongs();
        ASSERT_TRUE (runUntil ([&] { return engine->findPlayingSlot (&playlist)->transport->getCurrentPosition() > c.expected + 0.05; }));
        EXPECT_LT (engine->findPlayingSlot (&playlist)->transport->getCurrentPosition(), c.expected + 2.0);
        engine->stopAllSongs();
        ASSERT_TRUE (engine->isPlayingListEmpty());
    }
}

TEST_F (Engine, RemoteStopFadesWhenTheSlotFadesOut)
{
    struct Case
    {
        bool withFade, useFadeOut;
        float fadeOutTime;
        bool fades;
    };
    const Case cases[] = {
        { true, true, 0.3f, true },
        { false, true, 0.3f, true },   // the slot's own stop fades it out as well
        { true, false, 0.3f, false },
        { true, true, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        const auto label = juce::String ((int) c.withFade) + juce::String ((int) c.useFadeOut) + juce::String (c.fadeOutTime);
        auto slot = single ("a.wav");
        slot->useFadeOut = c.useFadeOut;
        engine->fadeOutTime = c.fadeOutTime;
        engine->playSongButton (slot.get());
        engine->stopSlot (slot.get(), c.withFade);
        EXPECT_EQ (engine->findPlayingSlot (slot.get()) != nullptr, c.fades) << label;
        EXPECT_EQ (engine->getActiveFades().size(), c.fades ? 1u : 0u) << label;
        ASSERT_TRUE (runUntil ([&] { return engine->findPlayingSlot (slot.get()) == nullptr; }, 2000)) << label;
        EXPECT_EQ (slot->playState, PlayState::Stopped) << label;
        EXPECT_EQ (eventCount (slot.get(), MessageTriggerType::End), 1) << label;
        events.clear();
    }
}

TEST_F (Engine, StopWithFadeOut)
{
    engine->fadeOutTime = 0.4f;
    auto slot = single ("a.wav");
    slot->useFadeOut = true;
    std::set<juce::uint32> fadeOutColours;
    TransportPresenter presenter;
    onTransportState = [&] (const TransportState& s) { fadeOutColours.insert (presenter.buttonStates (s).fadeOutColour.getARGB()); };
    engine->playSongButton (slot.get());
    engine->stopSongButton (slot.get());
    EXPECT_NE (engine->findPlayingSlot (slot.get()), nullptr);

    ticks (7); // 0.21 s of 0.4 s
    EXPECT_NEAR (gainOf (slot.get()), 1.0f - 0.21f / 0.4f, 1.0e-4f);
    ticks (6);
    EXPECT_NE (engine->findPlayingSlot (slot.get()), nullptr);
    tick(); // 0.42 s: over
    EXPECT_EQ (engine->findPlayingSlot (slot.get()), nullptr);
    EXPECT_EQ (eventCount (slot.get(), MessageTriggerType::End), 1);
    EXPECT_EQ (slot->playState, PlayState::Stopped);
    // FADE OUT blinks yellow and orange while the stop fade runs.
    EXPECT_EQ (fadeOutColours, (std::set<juce::uint32> { 0xffffff00u, 0xffffa500u }));

    // Fade-out on but a fade-out time of 0 stops at once; startFadeOut with 0 s does nothing.
    engine->fadeOutTime = 0.0f;
    engine->playSongButton (slot.get());
    engine->startFadeOut (slot.get(), 0.0f, false, true);
    EXPECT_TRUE (engine->getActiveFades().empty());
    engine->stopSongButton (slot.get());
    EXPECT_EQ (engine->findPlayingSlot (slot.get()), nullptr);
}

TEST_F (Engine, PlaylistAdvancesSkipsMissingItemsAndEndsOnce)
{
    SlotData playlist (2);
    playlist.slotMode = SlotMode::Playlist;
    playlist.title = "Set";
    playlist.useFadeIn = playlist.useFadeOut = false;
    auto makeItem = [&] (const juce::String& title, bool exists)
    {
        PlaylistItem item;
        item.title = title;
        item.filePath = exists ? tone (title + ".wav", 0.6, 330.0).getFullPathName() : temp.file (title + ".wav").getFullPathName();
        return item;
    };
    playlist.playlistItems = { makeItem ("One", true), makeItem ("Two", false), makeItem ("Three", true) };
    MessageMarker marker;
    marker.timePosition = 0.9; // cumulative: inside the third item (One 0.6 + Two 0.0)
    marker.message.name = "cue";
    playlist.messageMarkers = { marker };

    engine->playSongButton (&playlist);
    EXPECT_TRUE (statuses.contains ("Now playing: One [1/3]"));
    auto* entry = engine->findPlayingSlot (&playlist);
    ASSERT_NE (entry, nullptr);
    ASSERT_TRUE (runUntil ([&] { return entry->itemDurations.size() == 3; }, 3000)) << "the lengths never arrived";
    EXPECT_NEAR (entry->totalDuration, 1.2, 0.02);
    EXPECT_EQ (entry->itemDurations[1], 0.0);

    ASSERT_TRUE (runUntil ([&] { return statuses.contains ("Now playing: Three [3/3]"); }, 3000));
    EXPECT_TRUE (statuses.contains ("Error loading: Two - skipping..."));
    EXPECT_EQ (engine->findPlayingSlot (&playlist)->itemIndex, 2);
    EXPECT_GT (outputPeak (100), 0.08f);

    ASSERT_TRUE (runUntil ([&] { return engine->findPlayingSlot (&playlist) == nullptr; }, 3000));
    EXPECT_EQ (eventCount (&playlist, MessageTriggerType::End), 1);
    EXPECT_EQ (markersSent.size(), 1);
    EXPECT_TRUE (logText().contains ("Playlist ended: Set"));
    EXPECT_TRUE (logText().contains ("Playlist advanced: Three [3/3]"));
}

TEST_F (Engine, LoopingPlaylistRestartsAtItsFirstItem)
{
    SlotData playlist (2);
    playlist.slotMode = SlotMode::Playlist;
    playlist.loop = true;
    playlist.useFadeIn = playlist.useFadeOut = false;
    PlaylistItem item;
    item.title = "Only";
    item.filePath = tone ("Only.wav", 0.4).getFullPathName();
    playlist.playlistItems = { item };

    engine->playSongButton (&playlist);
    ASSERT_TRUE (runUntil ([&] { return logText().contains ("Playlist looping: Only"); }, 2000));
    EXPECT_NE (engine->findPlayingSlot (&playlist), nullptr);
    EXPECT_EQ (eventCount (&playlist, MessageTriggerType::End), 0);

    // Its file disappears: the next restart finds nothing and stops the playlist.
    ASSERT_TRUE (juce::File (item.filePath).deleteFile());
    ASSERT_TRUE (runUntil ([&] { return engine->findPlayingSlot (&playlist) == nullptr; }, 3000));
    EXPECT_TRUE (logText().contains ("ERROR: No working items found in playlist - stopping"));
    EXPECT_EQ (eventCount (&playlist, MessageTriggerType::End), 1);
}

// An item trimmed to end before its file does, followed only by items that do not open: the
// transport holds the item where its trim ended, so it never reaches an end there. The playlist
// ends at the next tick all the same, as one that ran to the end of its file does, or a looping
// one starts again at its first item that opens.
TEST_F (Engine, APlaylistLeftPastItsLastItemEndsOrStartsAgain)
{
    struct Case
    {
        const char* title;
        bool loop;
        std::vector<const char*> items;   // a title in brackets names a file that is not there
        int restartsAt;                   // the item a loop starts again at
    };
    const Case cases[] = { { "Set", false, { "Trimmed", "[Missing]" }, -1 },
                           { "Round", true, { "[Gone]", "Looped", "[Lost]" }, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        SlotData playlist (2);
        playlist.slotMode = SlotMode::Playlist;
        playlist.title = c.title;
        playlist.loop = c.loop;
        playlist.useFadeIn = playlist.useFadeOut = false;
        for (juce::String name : c.items)
        {
            PlaylistItem item;
            const bool missing = name.startsWith ("[");
            item.title = name.removeCharacters ("[]");
            item.filePath = missing ? temp.file (item.title + ".wav").getFullPathName()
                                    : tone (item.title + ".wav", 3.0, 330.0).getFullPathName();
            item.endTime = 0.6;
            playlist.playlistItems.push_back (item);
        }
        const auto lastMissing = playlist.playlistItems.back().title;
        statuses.clear();
        osc.clear();
        events.clear();

        ASSERT_TRUE (engine->playSongButton (&playlist));
        ASSERT_TRUE (runUntil ([&] { return statuses.contains ("Error loading: " + lastMissing + " - skipping..."); }, 3000));
        EXPECT_NE (engine->findPlayingSlot (&playlist), nullptr);

        tick();
        if (! c.loop)
        {
            EXPECT_EQ (engine->findPlayingSlot (&playlist), nullptr) << "still listed after the next tick";
            EXPECT_EQ (playlist.playState, PlayState::Stopped);
            EXPECT_TRUE (timeline.empty());
            EXPECT_TRUE (logText().contains ("Playlist ended: " + juce::String (c.title)));
            ticks (3);
            EXPECT_EQ (eventCount (&playlist, MessageTriggerType::End), 1);
            continue;
        }

        // The restart opens ahead, as every next item does: a tick or two.
        ASSERT_TRUE (runUntil ([&] { return logText().contains ("Playlist looping: Looped"); }, 3000));
        auto* entry = engine->findPlayingSlot (&playlist);
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->itemIndex, c.restartsAt);
        EXPECT_EQ (playlist.playState, PlayState::Playing);
        EXPECT_GT (outputPeak (150), 0.05f);
        EXPECT_EQ (eventCount (&playlist, MessageTriggerType::End), 0);
        engine->stopSongButton (&playlist);
        EXPECT_EQ (eventCount (&playlist, MessageTriggerType::End), 1);
    }
}

// The next item's file answers its first bytes, then its disk stops: the reading of its header
// hangs. That read is given up on within the open's bound, on the open's own thread, so the item
// is skipped as one that does not open: the playlist ends after the item that played, with its
// End once, and no loader job waits for the file.
// A playlist whose next playable item is still being looked for when its item ends (the items
// after it do not answer, each given its wait) waits at the end of its item, silent also through
// a resume, which must not play on past the item's trimmed end, and stops after a bounded wait
// instead of staying listed without a sound. Neither holds up a later playlist.
TEST_F (Engine, APlaylistWhoseNextItemNeverOpensStopsAfterABoundedWait)
{
    const auto playlistOf = [&] (int number, const char* title, std::initializer_list<const char*> names)
    {
        SlotData playlist (number);
        playlist.slotMode = SlotMode::Playlist;
        playlist.title = title;
        playlist.useFadeIn = playlist.useFadeOut = false;
        for (auto* name : names)
        {
            PlaylistItem item;
            item.title = name;
            item.filePath = tone (juce::String (name) + ".wav", 3.0, 330.0).getFullPathName();
            item.endTime = 0.5;
            playlist.playlistItems.push_back (item);
        }
        return playlist;
    };

    auto stalled = playlistOf (2, "Stalled", { "One", "Two", "Three" });
    ASSERT_TRUE (engine->playSongButton (&stalled));
    engine->waitForLoader (3000);   // Two has opened ahead
    // Three becomes a file that gives its first bytes to whoever opens it first and then nothing.
    const auto three = stalled.playlistItems[2].filePath;
    ASSERT_TRUE (juce::File (three).deleteFile());
    ASSERT_EQ (::mkfifo (three.toRawUTF8(), 0600), 0);

    ASSERT_TRUE (runUntil ([&] { return logText().contains ("Playlist advanced: Two [2/3]"); }, 3000));
    int writer = -1;
    ASSERT_TRUE (test::waitUntil ([&] { writer = ::open (three.toRawUTF8(), O_WRONLY | O_NONBLOCK); return writer >= 0; }, 3000));
    const std::vector<char> firstBytes (4096, 0);
    EXPECT_EQ (::write (writer, firstBytes.data(), firstBytes.size()), (ssize_t) firstBytes.size());
    ASSERT_TRUE (runUntil ([&] { return engine->findPlayingSlot (&stalled) == nullptr; }, 3000)) << "the playlist waited for the file";
    EXPECT_TRUE (logText().contains ("ERROR: Could not load playlist item: Three - skipping"));
    EXPECT_FALSE (logText().contains ("ERROR: Next playlist item did not open within 10s - stopping"));
    EXPECT_EQ (eventCount (&stalled, MessageTriggerType::End), 1);
    EXPECT_EQ (engine->getLoaderJobCount(), 0) << "a loader job waits for the file";
    EXPECT_EQ (ChainLoader::getHangingFileCount(), 1);

    // The items after One do not answer: looking for the next one takes 0.5 s each.
    auto walking = playlistOf (4, "Walking", { "Six" });
    std::vector<std::unique_ptr<HangingFile>> hanging;
    for (int i = 0; i < 10; ++i)
    {
        hanging.push_back (std::make_unique<HangingFile> (temp.file ("hangs" + juce::String (i) + ".wav"), 20000));
        PlaylistItem item;
        item.title = "Hangs " + juce::String (i);
        item.filePath = hanging.back()->path();
        walking.playlistItems.push_back (item);
    }
    ASSERT_TRUE (engine->playSongButton (&walking));
    ASSERT_TRUE (runUntil ([&] { auto* e = engine->findPlayingSlot (&walking); return e != nullptr && e->waitingSince >= 0.0; }, 3000));
    EXPECT_EQ (engine->getLoaderJobCount(), 1) << "the next item was expected to be looked for still";
    EXPECT_EQ (outputPeak (150), 0.0f);

    // Between a resume and the next tick the audio thread plays on: nothing may sound there.
    engine->pauseAllSongs();
    auto& stage = engine->getOutputs().sessionStage;
    stage.takeOutputPeak();
    engine->resumeAllSongs();
    test::pumpMessages (60);
    EXPECT_EQ (stage.takeOutputPeak(), 0.0f) << "the resume played the item on past its end";
    EXPECT_EQ (outputPeak (150), 0.0f);
    EXPECT_NE (engine->findPlayingSlot (&walking), nullptr);
    EXPECT_EQ (eventCount (&walking, MessageTriggerType::End), 0);

    // Within a tick or two: a machine busy enough to starve the JACK server for a moment may hold
    // the item's end back as long as the output does not run.
    clockSeconds += maxWaitForNextItemSeconds;
    EXPECT_TRUE (runUntil ([&] { return engine->findPlayingSlot (&walking) == nullptr; }, 3000))
        << "still listed after the wait; the log ends:\n" << logText().getLastCharacters (2000);
    EXPECT_EQ (walking.playState, PlayState::Stopped);
    EXPECT_EQ (eventCount (&walking, MessageTriggerType::End), 1);
    EXPECT_TRUE (logText().contains ("ERROR: Next playlist item did not open within 10s - stopping"));

    // While those files still hang, a later playlist opens its next item and advances as ever.
    auto later = playlistOf (3, "Later", { "Four", "Five" });
    ASSERT_TRUE (engine->playSongButton (&later));
    EXPECT_TRUE (runUntil ([&] { return logText().contains ("Playlist advanced: Five [2/2]"); }, 5000)) << "the hung files held up the loader";
    engine->stopSongButton (&later);

    // The disk answers again (nothing more comes): the hung reads return.
    ::close (writer);
    engine->waitForLoader (3000);
    for (auto& file : hanging)
        EXPECT_TRUE (file->finish()) << "something waited for the file";
}

// The loader stays free for later cues while an item's file does not answer: a later playlist
// opens its next item and advances, and a single slot starts.
TEST_F (Engine, LaterCuesDoNotWaitForAnItemWhoseFileHangs)
{
    const auto playlistOf = [&] (int number, std::initializer_list<const char*> names)
    {
        SlotData playlist (number);
        playlist.slotMode = SlotMode::Playlist;
        playlist.useFadeIn = playlist.useFadeOut = false;
        for (auto* name : names)
        {
            PlaylistItem item;
            item.title = name;
            item.filePath = tone (juce::String (name) + ".wav", 3.0, 330.0).getFullPathName();
            item.endTime = 0.4;
            playlist.playlistItems.push_back (item);
        }
        return playlist;
    };

    auto first = playlistOf (2, { "One", "Two", "Three" });
    ASSERT_TRUE (engine->playSongButton (&first));
    engine->waitForLoader (3000);   // Two has opened ahead
    HangingFile hanging (juce::File (first.playlistItems[2].filePath), 15000);
    ASSERT_TRUE (runUntil ([&] { return logText().contains ("Playlist advanced: Two [2/3]"); }, 3000));
    run (200);   // the loader is at Three

    auto later = playlistOf (3, { "Four", "Five" });
    ASSERT_TRUE (engine->playSongButton (&later));
    EXPECT_TRUE (runUntil ([&] { return logText().contains ("Playlist advanced: Five [2/2]"); }, 4000)) << "the later playlist waited";
    auto single = this->single ("after.wav", 10.0, 550.0);
    EXPECT_TRUE (engine->playSongButton (single.get()));
    EXPECT_TRUE (hanging.finish()) << "something waited for the file";
}

// Playlists that play side by side each get their next item on time, also while one of them walks
// through items whose files do not answer (each given up on only after its wait): the loader opens
// the others' next items meanwhile, so none of them falls silent at an item's end.
TEST_F (Engine, APlaylistWalkingThroughItemsThatDoNotAnswerHoldsUpNoOtherPlaylist)
{
    const auto playlistOf = [&] (int number, std::initializer_list<std::pair<const char*, double>> items)
    {
        SlotData playlist (number);
        playlist.slotMode = SlotMode::Playlist;
        playlist.useFadeIn = playlist.useFadeOut = false;
        for (auto& [name, endTime] : items)
        {
            PlaylistItem item;
            item.title = name;
            item.filePath = tone (juce::String (name) + ".wav", 3.0, 330.0).getFullPathName();
            item.endTime = endTime;
            playlist.playlistItems.push_back (item);
        }
        return playlist;
    };

    // Two plays on for its three seconds while the loader looks for the item after it: six files
    // that stopped answering once the playlist had started, three seconds of waits in all.
    auto walking = playlistOf (2, { { "One", 0.4 }, { "Two", 0.0 }, { "Dead1", 0.0 }, { "Dead2", 0.0 }, { "Dead3", 0.0 },
                                    { "Dead4", 0.0 }, { "Dead5", 0.0 }, { "Dead6", 0.0 }, { "Last", 0.0 } });
    ASSERT_TRUE (engine->playSongButton (&walking));
    engine->waitForLoader (3000);   // Two has opened ahead, and every length is read
    std::vector<std::unique_ptr<HangingFile>> dead;
    for (int i = 2; i <= 7; ++i)
        dead.push_back (std::make_unique<HangingFile> (juce::File (walking.playlistItems[(size_t) i].filePath), 20000));
    ASSERT_TRUE (runUntil ([&] { return logText().contains ("Playlist advanced: Two [2/9]"); }, 3000));

    // Meanwhile another playlist goes from its first item to its second.
    auto other = playlistOf (3, { { "Four", 0.4 }, { "Five", 0.0 } });
    ASSERT_TRUE (engine->playSongButton (&other));
    int ticksWaitingForFive = 0;
    EXPECT_TRUE (runUntil ([&]
    {
        if (auto* entry = engine->findPlayingSlot (&other); entry != nullptr && entry->waitingSince >= 0.0)
            ++ticksWaitingForFive;
        return logText().contains ("Playlist advanced: Five [2/2]");
    }, 8000));
    EXPECT_LE (ticksWaitingForFive, 2) << "Five was not open when Four ended: its open waited behind the other playlist's walk";
    EXPECT_GE (engine->getLoaderJobCount(), 1) << "the walk was expected to be still under way";
}

TEST_F (Engine, TrimsLoopsAndTimeMarkers)
{
    // End trim: a long file with end time 0.5 s ends there.
    auto trimmed = single ("trim.wav");
    trimmed->endTime = 0.5;
    double furthest = 0.0;
    onPlaybackPosition = [&] (SlotData& s) { furthest = juce::jmax (furthest, s.position); };
    engine->playSongButton (trimmed.get());
    ASSERT_TRUE (runUntil ([&] { return engine->findPlayingSlot (trimmed.get()) == nullptr; }, 5000));
    EXPECT_GE (furthest, 0.3);
    EXPECT_LT (furthest, 1.0);
    EXPECT_EQ (eventCount (trimmed.get(), MessageTriggerType::End), 1);
    onPlaybackPosition = nullptr;

    // Loop from a start trim: markers fire once per pass, no End messages; a marker at or before
    // the start never fires.
    auto looping = single ("loop.wav", 0.8);
    looping->loop = true;
    looping->startTime = 0.3;
    MessageMarker early, late;
    early.timePosition = 0.3;
    early.message.name = "early";
    late.timePosition = 0.5;
    late.message.name = "late";
    looping->messageMarkers = { early, late };

    engine->playSongButton (looping.get());
    ASSERT_TRUE (runUntil ([&] { return markersSent.size() >= 2; }, 3000));
    EXPECT_TRUE (logText().contains ("Looping song: "));
    EXPECT_FALSE (markersSent.contains ("early"));
    EXPECT_EQ (eventCount (looping.get(), MessageTriggerType::End), 0);
    EXPECT_TRUE (logText().contains ("Triggered message marker at 0.50s"));
}

TEST_F (Engine, SceneSendsItsMessagesOnTimeAndEndsByItself)
{
    SlotData scene (4);
    scene.slotMode = SlotMode::Scene;
    scene.title = "Blackout";
    auto message = [] (const char* name, int trigger, int delay, bool enabled = true)
    {
        SceneMessage m;
        m.name = name;
        m.trigger = trigger;
        m.delayMs = delay;
        m.enabled = enabled;
        return m;
    };
    scene.sceneMessages = { message ("now", SceneTrigger::Start, 0), message ("d1", SceneTrigger::Delay, 100),
                            message ("end", SceneTrigger::End, 0), message ("d2", SceneTrigger::Delay, 50),
                            message ("off", SceneTrigger::Start, 0, false), message ("d3", SceneTrigger::Delay, 250),
                            // End as the scene editor stores it (the slot event number).
                            message ("end4", SceneTrigger::EndAsEvent, 0),
                            // Any other trigger is dropped, without a log line.
                            message ("odd3", 3, 0), message ("oddMinus1", -1, 0), message ("odd7", 7, 100) };

    sceneStartMs = juce::Time::getMillisecondCounter();
    engine->handleSongButtonClick (&scene);
    EXPECT_TRUE (statuses.contains ("Scene executed: Blackout (6/6 messages sent)"));
    EXPECT_EQ (sceneSent, juce::StringArray ({ "now" }));
    EXPECT_EQ (scene.playState, PlayState::Playing);

    // A click on a running scene changes nothing; STOP and PAUSE pass it over.
    engine->handleSongButtonClick (&scene);
    engine->togglePauseSongButton (&scene);
    EXPECT_NE (engine->findPlayingSlot (&scene), nullptr);

    ASSERT_TRUE (runUntil ([&] { return sceneSent.size() == 6; }, 3000));
    EXPECT_EQ (sceneSent, juce::StringArray ({ "now", "d1", "d2", "d3", "end", "end4" }));
    EXPECT_FALSE (logText().contains ("odd"));
    // The delays follow one another: 100, 100 + 50, 100 + 50 + 250; the End group with the last.
    EXPECT_GE (sceneSentAtMs[1], 99);
    EXPECT_GE (sceneSentAtMs[2], 149);
    EXPECT_GE (sceneSentAtMs[3], 399);
    EXPECT_GE (sceneSentAtMs[4], 399);
    EXPECT_GE (sceneSentAtMs[5], 399);
    EXPECT_TRUE (timeline.size() == 1 && timeline[0].isScene);

    // Display time: the larger of the total delay and 2 s.
    ASSERT_TRUE (runUntil ([&] { return engine->findPlayingSlot (&scene) == nullptr; }, 3000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - sceneStartMs, 1950u);
    EXPECT_EQ (scene.playState, PlayState::Stopped);
    EXPECT_TRUE (events.empty()); // a scene sends no Start or End event messages
}

TEST_F (Engine, SceneDelaysThatOverflowAreClampedAndForgettingTheSlotLeavesItsMessagesGoing)
{
    SlotData scene (5);
    scene.slotMode = SlotMode::Scene;
    scene.title = "Long";
    auto message = [] (const char* name, int trigger, int delay)
    {
        SceneMessage m;
        m.name = name;
        m.trigger = trigger;
        m.delayMs = delay;
        return m;
    };
    // A negative delay counts as none; two maximal delays must not wrap round to "now".
    scene.sceneMessages = { message ("negative", SceneTrigger::Delay, -500),
                            message ("later", SceneTrigger::Delay, 1000),
                            message ("huge", SceneTrigger::Delay, std::numeric_limits<int>::max()),
                            message ("huge2", SceneTrigger::Delay, std::numeric_limits<int>::max()),
                            message ("end", SceneTrigger::End, 0) };

    engine->handleSongButtonClick (&scene);
    EXPECT_TRUE (statuses.contains ("Scene executed: Long (5/5 messages sent)"));
    ASSERT_TRUE (runUntil ([&] { return sceneSent.size() == 1; }, 2000));
    ASSERT_EQ (sceneSent, juce::StringArray ({ "negative" })) << "\"later\" is due 1 s after the start";
    EXPECT_NE (engine->findPlayingSlot (&scene), nullptr);

    // The slot leaves the playing list; what the scene has set going is sent all the same, as the
    // operator set it up (a scene is not stopped by a click either).
    engine->forgetSlot (&scene);
    EXPECT_EQ (engine->findPlayingSlot (&scene), nullptr);
    EXPECT_TRUE (runUntil ([&] { return sceneSent.size() == 2; }, 3000)) << "the delayed message was dropped with the slot";
    runUntil ([] { return false; }, 300);
    EXPECT_EQ (sceneSent, juce::StringArray ({ "negative", "later" }));
}

TEST_F (Engine, TalkRampsTheLevelFromAnyThread)
{
    engine->onVolumeSliderChanged (80.0f, false);
    engine->getMasterVolume().talkVolumeReduction = 0.5f;
    auto slot = single ("a.wav");
    slot->volume = 0.5f;
    engine->playSongButton (slot.get());

    std::thread ([this] { engine->requestTalkToggle(); }).join();
    EXPECT_FALSE (engine->isTalkActive()); // applied by the next tick
    tick();
    EXPECT_TRUE (engine->isTalkActive());
    EXPECT_TRUE (statuses.contains ("Talk mode ON - Volume reduced by 50%")) << statuses.joinIntoString (" | ");
    ticks (5); // halfway through the 0.3 s ramp
    EXPECT_NEAR (engine->getVolumeLevel(), 80.0f - 40.0f * 0.15f / 0.3f, 0.01f);
    ticks (6);
    EXPECT_NEAR (engine->getVolumeLevel(), 40.0f, 0.01f);
    EXPECT_NEAR (gainOf (slot.get()), 0.2f, 0.001f);
    EXPECT_NEAR (engine->getAppVolume(), 40.0f, 0.01f);

    // A slot started during TALK plays at the lowered level.
    auto second = single ("b.wav");
    engine->playSongButton (second.get());
    EXPECT_NEAR (gainOf (second.get()), 0.4f, 0.001f);

    // Two requests before a tick toggle once.
    engine->requestTalkToggle();
    engine->requestTalkToggle();
    ticks (11);
    EXPECT_FALSE (engine->isTalkActive());
    EXPECT_TRUE (statuses.contains ("Talk mode OFF - Volume restored"));
    EXPECT_NEAR (engine->getVolumeLevel(), 80.0f, 0.01f);
    EXPECT_NEAR (gainOf (slot.get()), 0.4f, 0.001f);
}

TEST_F (Engine, MuteAlwaysTogglesAndSilencesTheOutput)
{
    bool shownMuted = false;
    onMuteStateChanged = [&] (bool m) { shownMuted = m; };
    auto slot = single ("a.wav");
    engine->playSongButton (slot.get());
    EXPECT_GT (outputPeak(), 0.08f);

    engine->toggleMute();
    EXPECT_TRUE (shownMuted);
    EXPECT_TRUE (engine->getAppMute());
    EXPECT_EQ (outputPeak(), 0.0f);

    engine->toggleMute();
    EXPECT_FALSE (shownMuted);
    EXPECT_GT (outputPeak(), 0.08f);
    EXPECT_TRUE (osc.contains ("/zentrel/mute 1"));
    EXPECT_TRUE (osc.contains ("/zentrel/mute 0"));

    // Without a session the button still toggles both ways.
    engine->releaseAppVolume();
    engine->toggleMute();
    EXPECT_TRUE (engine->isMuted());
    engine->toggleMute();
    EXPECT_FALSE (engine->isMuted());
}

TEST_F (Engine, VolumeSyncFollowsTheSessionAndLogsOnlyChanges)
{
    engine->startVolumeSync();
    engine->onVolumeSliderChanged (60.0f, false);
    // The hold after a slider change, then the first check.
    ASSERT_TRUE (runUntil ([&] { return logText().contains ("[SYNC CHECK]"); }, 8000));
    const auto before = logText();
    run (300);
    EXPECT_EQ (logText(), before); // nothing changed, nothing logged

    // A change of the session volume from outside moves the slider at the next tick, and a cue
    // that plays takes the new level as a cue started now would.
    auto slot = single ("a.wav");
    engine->playSongButton (slot.get());
    EXPECT_NEAR (gainOf (slot.get()), 0.6f, 0.001f);
    float shown = -1.0f;
    onVolumeLevelChanged = [&] (float v) { shown = v; };
    engine->getSystemVolume().setSessionVolume (0.3f);
    tick();
    EXPECT_NEAR (shown, 30.0f, 0.01f);
    EXPECT_TRUE (logText().contains ("[SYNC UPDATE] Setting slider from 60 to 30"));
    EXPECT_NEAR (gainOf (slot.get()), 0.3f, 0.001f);

    // A press on the slider that moves nothing holds the sync off for 2 s of the clock all the same.
    engine->holdVolumeForUser();
    engine->getSystemVolume().setSessionVolume (0.5f);
    shown = -1.0f;
    ticks (60);   // 1.8 s
    EXPECT_EQ (shown, -1.0f);
    ticks (10);
    EXPECT_NEAR (shown, 50.0f, 0.01f);

    // Linked to a device without its own volume, the slider stays where it is.
    engine->getMasterVolume().linkToMasterVolume = true;
    shown = -1.0f;
    run (1200);
    EXPECT_EQ (shown, -1.0f);
}

// The main component slows its timer down while the engine is idle: the hold after a volume
// change and the once-a-second device check count time on the engine's clock, not ticks.
TEST_F (Engine, TimerDutiesCountElapsedTimeNotTicks)
{
    engine->startVolumeSync();
    engine->onVolumeSliderChanged (60.0f, false);
    clockSeconds += 1.9;
    tick();
    EXPECT_TRUE (logText().contains ("[SYNC BLOCKED]"));
    EXPECT_FALSE (logText().contains ("[SYNC CHECK]"));
    clockSeconds += 0.2;
    tick();
    EXPECT_TRUE (logText().contains ("[SYNC CHECK]"));

    // A configured device that appears is taken back by the check, a tick a second.
    auto& outputs = engine->getOutputs();
    outputs.saveSettings = [] {};
    auto capture = std::make_unique<JackCapture> ("zcap");
    const auto name = capture->name;
    capture.reset();
    outputs.configuredOutputDevice = name;
    JackCapture appeared ("zcap");
    ASSERT_TRUE (appeared.isActive());
    for (int i = 0; i < 10 && outputs.mainDeviceManager.getCurrentAudioDevice()->getName() != name; ++i)
    {
        clockSeconds += 1.0;
        tick();
        test::pumpMessages (300);
    }
    EXPECT_EQ (outputs.mainDeviceManager.getCurrentAudioDevice()->getName(), name);
    outputs.mainDeviceManager.closeAudioDevice();
}

TEST_F (Engine, FileDeletedOrTruncatedWhilePlaying)
{
    auto slot = single ("vanishing.wav", 1.0);
    engine->playSongButton (slot.get());
    ASSERT_TRUE (juce::File (slot->filePath).deleteFile());
    EXPECT_GT (outputPeak(), 0.08f);
    ASSERT_TRUE (runUntil ([&] { return engine->findPlayingSlot (slot.get()) == nullptr; }, 3000));
    EXPECT_EQ (eventCount (slot.get(), MessageTriggerType::End), 1);

    // A file cut in half either plays what is left and ends by itself, once, or (when what
    // describes it sits at its end) is refused at the start like any unreadable file.
    const struct { const char* ext; bool plays; } cuts[] = { { ".wav", true }, { ".mp3", true }, { ".m4a", false } };
    for (auto& cut : cuts)
    {
        const auto whole = tone (juce::String ("whole") + cut.ext, 1.0);
        juce::MemoryBlock data;
        whole.loadFileAsData (data);
        const auto file = temp.file (juce::String ("cut") + cut.ext);
        file.replaceWithData (data.getData(), data.getSize() / 2);
        SlotData truncated (1);
        truncated.setFilePath (file.getFullPathName());
        truncated.useFadeIn = truncated.useFadeOut = false;
        statuses.clear();
        events.clear(); // each pass's slot may sit where the last one did
        engine->playSongButton (&truncated);

        if (! cut.plays)
        {
            EXPECT_EQ (engine->findPlayingSlot (&truncated), nullptr) << cut.ext;
            EXPECT_TRUE (statuses.contains ("Error: Could not load audio file")) << cut.ext;
            continue;
        }

        ASSERT_NE (engine->findPlayingSlot (&truncated), nullptr) << cut.ext;
        EXPECT_GT (outputPeak (100), 0.08f) << cut.ext;
        ASSERT_TRUE (runUntil ([&] { return engine->findPlayingSlot (&truncated) == nullptr; }, 3000)) << cut.ext;
        EXPECT_EQ (eventCount (&truncated, MessageTriggerType::End), 1) << cut.ext;
        EXPECT_EQ (truncated.playState, PlayState::Stopped) << cut.ext;
    }
}

TEST_F (Engine, ForgetSlotDropsEverythingThatPointsAtIt)
{
    engine->fadeOutTime = 1.0f;
    auto slot = single ("a.wav");
    slot->useFadeOut = true;
    engine->playSongButton (slot.get());
    engine->stopSongButton (slot.get());
    ASSERT_EQ (engine->getActiveFades().size(), 1u);

    engine->forgetSlot (slot.get());
    EXPECT_TRUE (engine->getActiveFades().empty());
    EXPECT_TRUE (engine->isPlayingListEmpty());
    EXPECT_EQ (eventCount (slot.get(), MessageTriggerType::End), 1);
    slot.reset();
    run (100); // nothing touches the destroyed slot

    // A forgotten scene's end task, still pending, must not end another scene that a new slot
    // at the same address starts meanwhile.
    std::optional<SlotData> scene;
    scene.emplace (1);
    scene->slotMode = SlotMode::Scene;
    engine->playSongButton (&*scene);
    const auto firstStart = juce::Time::getMillisecondCounter();
    engine->forgetSlot (&*scene);
    EXPECT_TRUE (engine->isPlayingListEmpty());
    scene.reset();

    run (1000);
    scene.emplace (2);
    scene->slotMode = SlotMode::Scene;
    engine->playSongButton (&*scene);
    const auto secondStart = juce::Time::getMillisecondCounter();
    ASSERT_NE (engine->findPlayingSlot (&*scene), nullptr);

    // The second scene runs past the first one's end time and ends at its own.
    ASSERT_TRUE (runUntil ([&] { return engine->findPlayingSlot (&*scene) == nullptr; }, 4000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - firstStart, 2500u);
    EXPECT_GE (juce::Time::getMillisecondCounter() - secondStart, 1950u);
}

// The owner of the slots announces their end on the lifetime channel the engine listens to; the
// engine lets go as forgetSlot does, whichever way the slot was held (playing, fading, a scene
// whose end task is pending, paused).
TEST_F (Engine, ASlotAnnouncedGoneOnTheLifetimeChannelIsDroppedEverywhere)
{
    SlotLifetime lifetime;
    lifetime.addListener (*engine);
    engine->fadeOutTime = 1.0f;

    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<SlotData>()> make;
        std::function<void (SlotData&)> hold;
    };
    const std::vector<Case> cases {
        { "playing", [&] { return single ("a.wav"); }, [&] (SlotData& s) { engine->playSongButton (&s); } },
        { "fading out", [&] { auto s = single ("b.wav"); s->useFadeOut = true; return s; },
          [&] (SlotData& s) { engine->playSongButton (&s); engine->stopSongButton (&s); } },
        { "paused", [&] { return single ("c.wav"); },
          [&] (SlotData& s) { engine->playSongButton (&s); engine->pauseAllSongs(); } },
        { "scene", [] { auto s = std::make_unique<SlotData> (3); s->slotMode = SlotMode::Scene; return s; },
          [&] (SlotData& s) { engine->playSongButton (&s); } },
    };

    for (auto& c : cases)
    {
        events.clear();   // a new slot may take the address of the one before
        auto slot = c.make();
        c.hold (*slot);
        ASSERT_NE (engine->findPlayingSlot (slot.get()), nullptr) << c.name;
        auto handle = lifetime.handleFor (*slot);

        lifetime.announceGoing (*slot);
        EXPECT_EQ (handle.get(), nullptr) << c.name;
        EXPECT_TRUE (engine->isPlayingListEmpty()) << c.name;
        EXPECT_TRUE (engine->getActiveFades().empty()) << c.name;
        EXPECT_EQ (eventCount (slot.get(), MessageTriggerType::End), 1) << c.name;
        slot.reset();
        run (100);   // the timer, the fades and the scene tasks touch nothing of the slot
        engine->resumeAllSongs();
    }
    run (1200);   // past the end of the scene's display

    // An engine that goes before the channel leaves it.
    engine.reset();
    SlotData late;
    lifetime.announceGoing (late);
}

// What the engine plays reaches a JACK port: the test is itself a JACK client with two inputs,
// which the engine's main output is connected to as its device.
TEST_F (Engine, AudioReachesAJackPort)
{
    JackCapture capture ("zcap");
    ASSERT_TRUE (capture.isActive());
    const auto name = capture.name;

    auto& manager = engine->getOutputs().mainDeviceManager;
    if (auto* type = manager.getCurrentDeviceTypeObject())
        type->scanForDevices();
    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = name;
    EXPECT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), name);

    auto slot = single ("a.wav");
    engine->playSongButton (slot.get());
    ASSERT_TRUE (runUntil ([&] { return capture.peak.load() > 0.08f; }, 3000));
    run (100);
    EXPECT_NEAR (capture.peak.load(), toneAmplitude, 0.01f);

    engine->stopSongButton (slot.get());
    run (100);
    capture.peak = 0.0f;
    run (200);
    EXPECT_EQ (capture.peak.load(), 0.0f);

    manager.closeAudioDevice();
}

// A looping slot goes back to its start trim without a hole: the jump sounds from the start at
// once, not after the blocks read before it have gone and the reader has rested. The 30 ms timer
// notices the end trim late by up to a tick, which leaves no silence (the end trim lies inside
// the file); what is left is at most a device block while the first block is read. How full the
// read-ahead is at a jump varies, so several loop points are heard.
TEST_F (Engine, ALoopingSlotLeavesNoHoleAtItsLoopPoints)
{
    JackCapture capture ("zcap");
    ASSERT_TRUE (capture.isActive());
    auto& manager = engine->getOutputs().mainDeviceManager;
    if (auto* type = manager.getCurrentDeviceTypeObject())
        type->scanForDevices();
    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = capture.name;
    ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());

    auto looping = single ("steady.wav", 10.0);
    looping->loop = true;
    looping->startTime = 0.5;
    looping->endTime = 2.5;
    ASSERT_TRUE (engine->playSongButton (looping.get()));
    ASSERT_TRUE (runUntil ([&] { return capture.peak.load() > 0.08f; }, 3000));
    run (100);

    capture.watchForHoles();
    const auto loopPoints = [this]
    {
        int count = 0;
        for (const auto& line : juce::StringArray::fromLines (logText()))
            count += line.contains ("Looping song: ") ? 1 : 0;
        return count;
    };
    ASSERT_TRUE (runUntil ([&] { return loopPoints() >= 5; }, 20000));
    run (200);   // the sound after the last one
    const auto longest = capture.longestHoleMs();
    EXPECT_NE (engine->findPlayingSlot (looping.get()), nullptr);
    EXPECT_LT (longest, 25.0) << "silence at a loop point";

    engine->stopSongButton (looping.get());
    run (100);
    manager.closeAudioDevice();
}

// The main device disappears mid-show: the user is warned, the slots go on silently, and with the
// device configured the output reconnects to it and the slots are heard again.
TEST_F (Engine, DeviceLossIsReportedAndTheConfiguredDeviceReconnects)
{
    auto& outputs = engine->getOutputs();
    juce::String label;
    outputs.onDeviceNotice = [this] (const AudioOutputs::DeviceNotice& n) { statuses.add (deviceStatusText (n) + " @" + juce::String (deviceStatusMs (n))); };
    outputs.onDevicesChanged = [&] (const AudioOutputs::DevicesInUse& d) { label = deviceLabelText (d); };
    int saves = 0;
    outputs.saveSettings = [&] { ++saves; };

    outputs.updateAudioDeviceLabels();
    const auto deviceName = outputs.mainDeviceManager.getCurrentAudioDevice()->getName();
    // The monitor output is off: it has no device and no line.
    EXPECT_EQ (label, getText ("audio_label") + ": " + deviceName + " [512 samples]");

    auto slot = single ("a.wav");
    engine->playSongButton (slot.get());
    ASSERT_GT (outputPeak(), 0.08f);   // heard: it stays listed through the loss

    // Nothing configured: the loss is only reported.
    outputs.mainDeviceManager.closeAudioDevice();
    ASSERT_TRUE (runUntil ([&] { return logText().contains ("WARNING: Output device is now unavailable - all Output audio will be silent"); }, 3000));
    EXPECT_TRUE (statuses.contains (getText ("status_audio_device_unavailable") + " (Output) @5000"));
    EXPECT_EQ (label, getText ("audio_label") + ": " + getText ("audio_no_device"));
    run (200);
    EXPECT_NE (engine->findPlayingSlot (slot.get()), nullptr); // still listed, silently

    // Configured: the next loss reconnects at once.
    auto setup = outputs.mainDeviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = deviceName;
    ASSERT_EQ (outputs.mainDeviceManager.setAudioDeviceSetup (setup, true), juce::String());
    outputs.noteSettingsSaved();
    EXPECT_EQ (outputs.configuredOutputDevice, deviceName);
    outputs.mainDeviceManager.closeAudioDevice();
    ASSERT_TRUE (runUntil ([&] { return logText().contains ("Successfully reconnected to Output device: " + deviceName); }, 5000));
    EXPECT_TRUE (logText().contains ("No Output device available - attempting to reconnect to: " + deviceName));
    EXPECT_TRUE (statuses.contains (getText ("status_audio_device_changed") + " (Output): " + deviceName + " @3000"));
    EXPECT_GT (outputPeak(), 0.08f);
    EXPECT_EQ (saves, 0); // only the periodic check saves

    // Auto-reconnect off: a loss stays a loss.
    outputs.autoReconnectEnabled = false;
    outputs.mainDeviceManager.closeAudioDevice();
    run (300);
    EXPECT_EQ (outputs.mainDeviceManager.getCurrentAudioDevice(), nullptr);
}

// The configured device is missing at first and appears later (a JACK client with inputs is
// a device): the once-a-second check looks for devices afresh, takes it back and saves.
TEST_F (Engine, AConfiguredDeviceThatAppearsLaterIsTakenBack)
{
    auto& outputs = engine->getOutputs();
    int saves = 0;
    outputs.saveSettings = [&] { ++saves; };
    outputs.onDeviceNotice = [this] (const AudioOutputs::DeviceNotice& n) { statuses.add (deviceStatusText (n)); };
    const auto defaultName = outputs.mainDeviceManager.getCurrentAudioDevice()->getName();

    auto capture = std::make_unique<JackCapture> ("zcap");
    const auto name = capture->name;
    capture.reset();
    outputs.configuredOutputDevice = name;
    run (1100);
    EXPECT_EQ (outputs.mainDeviceManager.getCurrentAudioDevice()->getName(), defaultName);

    JackCapture appeared ("zcap");
    ASSERT_TRUE (appeared.isActive());
    ASSERT_TRUE (runUntil ([&] { return outputs.mainDeviceManager.getCurrentAudioDevice()->getName() == name; }, 3000));
    EXPECT_TRUE (statuses.contains (getText ("status_audio_device_changed") + " (Output): " + name));
    EXPECT_EQ (saves, 1);
    outputs.mainDeviceManager.closeAudioDevice();
}

// However a slot stops or pauses, the call returns without waiting for the audio thread: the
// blocks the device renders during each call are counted. A transport stopped after it left the
// mixer waits for a callback that never comes (about a second, some ninety blocks here); one
// stopped while still playing waits for the next block at least. A prompt call sees one block at
// most, but on a loaded machine the scheduler may hold the test's own thread for longer now and
// then: a call is tried again (its state brought back first) up to five times, and the fewest
// blocks any try saw count. A call that waits sees its blocks on every try.
TEST_F (Engine, StoppingAndPausingNeverWaitForTheAudioThread)
{
    auto expectPrompt = [&] (const char* what, const std::function<void()>& call, const std::function<void()>& bringBack)
    {
        juce::int64 fewest = std::numeric_limits<juce::int64>::max();
        for (int attempt = 0; attempt < 5 && fewest > 1; ++attempt)
        {
            if (attempt > 0)
                bringBack();
            auto& stage = engine->getOutputs().sessionStage;
            const auto before = stage.getBlocksRendered();
            call();
            fewest = std::min (fewest, stage.getBlocksRendered() - before);
        }
        EXPECT_LE (fewest, 1) << what;
    };
    auto playing = [&] (SlotData* slot) { return engine->findPlayingSlot (slot) != nullptr; };

    // Three tones of one pitch could cancel each other out at their start offsets: each slot
    // has a pitch of its own.
    auto a = single ("a.wav"), b = single ("b-550.wav", 10.0, 550.0), c = single ("c-660.wav", 10.0, 660.0);
    engine->playSongButton (a.get());
    ASSERT_GT (outputPeak(), 0.08f);

    auto togglePauseOfA = [&] { engine->togglePauseSongButton (a.get()); };
    expectPrompt ("pause", togglePauseOfA, togglePauseOfA);
    EXPECT_EQ (outputPeak(), 0.0f);
    expectPrompt ("resume", togglePauseOfA, togglePauseOfA);
    EXPECT_GT (outputPeak(), 0.08f);

    engine->playSongButton (b.get());
    engine->playSongButton (c.get());
    expectPrompt ("pause all", [&] { engine->pauseAllSongs(); }, [&] { engine->resumeAllSongs(); });
    EXPECT_EQ (outputPeak(), 0.0f);
    expectPrompt ("resume all", [&] { engine->resumeAllSongs(); }, [&] { engine->pauseAllSongs(); });
    EXPECT_GT (outputPeak(), 0.08f);

    // The limit of three: a scene as the fourth start stops the oldest at once (a scene opens no
    // file, so only the stop is measured).
    SlotData scene (9);
    scene.slotMode = SlotMode::Scene;
    auto playThreeInOrder = [&]
    {
        engine->forgetSlot (&scene);   // a scene stays until its display time is over
        engine->stopAllSongs();
        for (auto* s : { a.get(), b.get(), c.get() })
            engine->playSongButton (s);
    };
    expectPrompt ("limit of three", [&] { engine->playSongButton (&scene); }, playThreeInOrder);
    EXPECT_FALSE (playing (a.get()));

    expectPrompt ("stop", [&] { engine->stopSongButton (b.get()); }, [&] { engine->playSongButton (b.get()); });
    expectPrompt ("forget", [&] { engine->forgetSlot (c.get()); }, [&] { engine->playSongButton (c.get()); });
    EXPECT_FALSE (playing (b.get()) || playing (c.get()));

    for (auto* s : { a.get(), b.get(), c.get() })
        engine->playSongButton (s);
    expectPrompt ("stop all of three", [&] { engine->stopAllSongs(); }, playThreeInOrder);
    EXPECT_FALSE (playing (a.get()) || playing (b.get()) || playing (c.get()));

    // The end of a stop fade.
    engine->fadeOutTime = 0.2f;
    a->useFadeOut = true;
    auto fadeOutA = [&]
    {
        engine->playSongButton (a.get());
        engine->stopSongButton (a.get());
        clockSeconds += 0.5;
    };
    fadeOutA();
    expectPrompt ("fade end", [&] { engine->timerTick(); }, fadeOutA);
    EXPECT_FALSE (playing (a.get()));

    // The end of a slot, noticed by the timer.
    auto trimmed = single ("trimmed.wav");
    trimmed->endTime = 0.2;
    auto playTrimmedToItsEnd = [&]
    {
        engine->playSongButton (trimmed.get());
        auto* transport = engine->findPlayingSlot (trimmed.get())->transport;
        ASSERT_TRUE (test::waitUntil ([&] { return transport->getCurrentPosition() >= 0.2; }, 3000));
    };
    playTrimmedToItsEnd();
    expectPrompt ("end of a slot", [&] { engine->timerTick(); }, playTrimmedToItsEnd);
    EXPECT_FALSE (playing (trimmed.get()));

    // A playlist moving on to its next item retires the finished one.
    SlotData playlist (10);
    playlist.slotMode = SlotMode::Playlist;
    playlist.useFadeIn = playlist.useFadeOut = false;
    PlaylistItem first, second;
    first.title = "First";
    first.filePath = tone ("first.wav").getFullPathName();
    first.endTime = 0.2;
    second.title = "Second";
    second.filePath = tone ("second.wav").getFullPathName();
    playlist.playlistItems = { first, second };
    auto playFirstItemToItsEnd = [&]
    {
        engine->stopSongButton (&playlist);
        engine->playSongButton (&playlist);
        engine->waitForLoader (3000);
        auto* transport = engine->findPlayingSlot (&playlist)->transport;
        ASSERT_TRUE (test::waitUntil ([&] { return transport->getCurrentPosition() >= 0.2; }, 3000));
    };
    playFirstItemToItsEnd();
    expectPrompt ("next playlist item", [&] { engine->timerTick(); }, playFirstItemToItsEnd);
    EXPECT_EQ (engine->findPlayingSlot (&playlist)->itemIndex, 1);

    // The shutdown, tried again on a new engine.
    a->useFadeOut = false;
    auto playTwo = [&]
    {
        engine->playSongButton (a.get());
        engine->playSongButton (b.get());
    };
    playTwo();
    expectPrompt ("shutdown", [&] { engine->shutdown(); }, [&]
    {
        TearDown();
        SetUp();
        playTwo();
    });
}

// A long show of random commands leaves nothing behind: every chain that was opened is freed with
// its read-ahead and the thread that reads it, no loader job is left over, and the output still
// plays. The timer work is driven directly, so ten thousand commands take seconds.
TEST_F (Engine, TenThousandRandomCommandsLeaveNothingBehind)
{
    ASSERT_EQ (PlaybackChain::getLiveCount(), 0);
    ASSERT_EQ (engine->getReadAheadClientCount(), 0);

    engine->fadeInTime = 0.1f;
    engine->fadeOutTime = 0.15f;
    auto plain = single ("plain.wav");
    auto faded = single ("faded.wav");
    faded->useFadeIn = faded->useFadeOut = true;
    auto brief = single ("brief.wav", 0.15);
    auto looping = single ("looping.wav", 0.2);
    looping->loop = true;
    SlotData playlist (20);
    playlist.slotMode = SlotMode::Playlist;
    playlist.loop = true;
    playlist.useFadeOut = true;
    playlist.useFadeIn = false;
    for (auto* title : { "one", "two", "three" })
    {
        PlaylistItem item;
        item.title = title;
        item.filePath = tone (juce::String (title) + ".wav", 0.15).getFullPathName();
        playlist.playlistItems.push_back (item);
    }
    const std::vector<SlotData*> slots { plain.get(), faded.get(), brief.get(), looping.get(), &playlist };

    juce::Random random (1234);
    int mostChains = 0;
    for (int i = 0; i < 10000; ++i)
    {
        auto* slot = slots[(size_t) random.nextInt ((int) slots.size())];
        switch (random.nextInt (10))
        {
            case 0: case 1: engine->handleSongButtonClick (slot); break;
            case 2: engine->playSongButton (slot); break;
            case 3: engine->togglePauseSongButton (slot); break;
            case 4: engine->pauseAllSongs(); break;
            case 5: engine->resumeAllSongs(); break;
            case 6: engine->stopSongButton (slot); break;
            case 7: engine->stopAllSongs(); break;
            case 8: engine->fadeOutAllSongs(); break;
            default: break;
        }

        clockSeconds += 0.030;
        engine->timerTick();
        if (i % 100 == 0)
            test::pumpMessages (1);

        // At most the playing chain and the next item per entry, and one per loader job; jobs of
        // entries that went away end instead of piling up.
        ASSERT_LE (engine->getLoaderJobCount(), 5) << "command " << i;
        const int clients = engine->getReadAheadClientCount();
        const int chains = PlaybackChain::getLiveCount();
        mostChains = juce::jmax (mostChains, chains);
        // The loader thread may be building or dropping one chain while these are read; a chain
        // or read-ahead client left behind would pile up far beyond that one.
        ASSERT_LE (chains, 2 * (int) engine->getPlayingSlots().size() + engine->getLoaderJobCount() + 1) << "command " << i;
        ASSERT_LE (clients, chains + 1) << "command " << i;
    }
    EXPECT_GT (mostChains, 1);

    engine->stopAllSongs();
    for (int k = 0; k < 100 && ! (engine->isPlayingListEmpty() && engine->getActiveFades().empty()); ++k)
    {
        clockSeconds += 0.030;
        engine->timerTick();
    }
    EXPECT_TRUE (engine->isPlayingListEmpty());
    EXPECT_TRUE (engine->getActiveFades().empty());

    engine->waitForLoader (5000);
    EXPECT_EQ (engine->getLoaderJobCount(), 0);
    EXPECT_TRUE (test::waitUntil ([] { return PlaybackChain::getLiveCount() == 0; }, 3000));
    EXPECT_EQ (engine->getReadAheadClientCount(), 0);
    EXPECT_EQ (outputPeak(), 0.0f);

    // The output still plays. A loaded machine can stall the test's JACK server for a moment, and
    // a start asked for during such a stall is refused or dropped unheard, as it must be, and the
    // engine says so (the no-output notice): only then is the start asked for again, once the
    // output runs. A start that was neither heard nor refused for the output is a fault, however
    // often it would sound when asked again.
    auto fresh = single ("fresh.wav");
    auto& stage = engine->getOutputs().sessionStage;
    float peak = 0.0f;
    for (int attempt = 0; attempt < 3 && peak == 0.0f; ++attempt)
    {
        ASSERT_TRUE (runUntil ([this] { return engine->getOutputs().mainOutputRuns(); }));
        const int refusalsBefore = noOutputRefusals (fresh.get());
        stage.takeOutputPeak();
        engine->playSongButton (fresh.get());
        // Heard, or given up for the output's stall; a stall after the start was heard only
        // delays the sound, so the wait is long.
        runUntil ([&]
        {
            peak = juce::jmax (peak, stage.takeOutputPeak());
            return peak > 0.0f || noOutputRefusals (fresh.get()) > refusalsBefore;
        }, 10000);
        if (peak == 0.0f)
        {
            ASSERT_GT (noOutputRefusals (fresh.get()), refusalsBefore)
                << "a start after the commands was not heard, and not refused for a stalled output either";
        }
    }
    EXPECT_NEAR (peak, toneAmplitude, 0.01f);
}

// The monitor output opens a device (a second JACK client) only while it is on; switching it off
// closes the device without a loss being reported or the device coming back.
TEST_F (Engine, MonitorOutputHoldsADeviceOnlyWhileOn)
{
    JackCapture jack ("zcap");
    ASSERT_TRUE (jack.isActive());
    auto& outputs = engine->getOutputs();
    juce::String label;
    outputs.onDevicesChanged = [&] (const AudioOutputs::DevicesInUse& d) { label = deviceLabelText (d); };
    outputs.onDeviceNotice = [this] (const AudioOutputs::DeviceNotice& n) { statuses.add (deviceStatusText (n)); };

    EXPECT_EQ (outputs.monitorDeviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (jack.countClients ("Zentrel"), 1);

    outputs.setMonitorEnabled (true);
    auto* monitor = outputs.monitorDeviceManager.getCurrentAudioDevice();
    ASSERT_NE (monitor, nullptr);
    EXPECT_TRUE (monitor->isPlaying());
    EXPECT_EQ (jack.countClients ("Zentrel"), 2);
    outputs.updateAudioDeviceLabels();
    EXPECT_TRUE (label.contains ("\n" + getText ("monitor_label") + ": " + monitor->getName())) << label;

    outputs.setMonitorEnabled (false);
    EXPECT_EQ (outputs.monitorDeviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (jack.countClients ("Zentrel"), 1);
    run (1200); // the close's change notification and a periodic check
    EXPECT_EQ (outputs.monitorDeviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (statuses.joinIntoString ("|").contains (getText ("status_monitor_device_unavailable")));
}

// Start-up puts the main output on the saved device, buffer size and sample rate when that device
// is there, and stays on the default when it is not; what is in use is what the settings record.
TEST_F (Engine, SavedDevicesAreRestoredAndTheDevicesInUseRecorded)
{
    JackCapture capture ("zcap");
    ASSERT_TRUE (capture.isActive());
    auto& outputs = engine->getOutputs();
    auto* defaultDevice = outputs.mainDeviceManager.getCurrentAudioDevice();
    const auto defaultName = defaultDevice->getName();

    outputs.restoreMainDevice ("Interface That Is Not Here", 256, 44100.0);
    ASSERT_NE (outputs.mainDeviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (outputs.mainDeviceManager.getCurrentAudioDevice()->getName(), defaultName);
    EXPECT_TRUE (logText().contains ("ERROR restoring audio settings: No such device: Interface That Is Not Here"));

    outputs.restoreMainDevice (capture.name, 512, 48000.0);
    ASSERT_NE (outputs.mainDeviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (outputs.mainDeviceManager.getCurrentAudioDevice()->getName(), capture.name);
    EXPECT_TRUE (logText().contains ("Audio settings restored: " + capture.name + ", buffer: 512, rate: 48000"));
    auto slot = single ("a.wav");
    engine->playSongButton (slot.get());
    EXPECT_TRUE (runUntil ([&] { return capture.peak.load() > 0.08f; }, 3000));

    auto choice = outputs.currentDeviceChoice();
    EXPECT_EQ (choice.outputDevice, capture.name);
    EXPECT_EQ (choice.bufferSize, 512);
    EXPECT_EQ (choice.sampleRate, 48000.0);
    EXPECT_EQ (choice.monitorDevice, juce::String());
    EXPECT_FALSE (choice.monitorEnabled);

    // The monitor's device is kept while the monitor is off, and is the one it opens.
    outputs.configuredMonitorDevice = defaultName;
    EXPECT_EQ (outputs.currentDeviceChoice().monitorDevice, defaultName);
    outputs.setMonitorEnabled (true);
    ASSERT_NE (outputs.monitorDeviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (outputs.monitorDeviceManager.getCurrentAudioDevice()->getName(), defaultName);
    choice = outputs.currentDeviceChoice();
    EXPECT_EQ (choice.monitorDevice, defaultName);
    EXPECT_TRUE (choice.monitorEnabled);

    outputs.mainDeviceManager.closeAudioDevice();
}

// The engine on a JACK server of its own (JACK_DEFAULT_SERVER names it for this process only).
class EngineOnItsOwnServer : public Engine
{
protected:
    void SetUp() override
    {
        ZENTREL_REQUIRE_SERVICE (test::jackServerName().isNotEmpty(), "JACK");
        ASSERT_TRUE (server.start()) << "jackd did not start (JACK's registry of eight servers may be full)";
        sharedServer = test::jackServerName();
        setenv ("JACK_DEFAULT_SERVER", server.name.toRawUTF8(), 1);
        Engine::SetUp();
    }

    void TearDown() override
    {
        Engine::TearDown();
        if (sharedServer.isNotEmpty())
            setenv ("JACK_DEFAULT_SERVER", sharedServer.toRawUTF8(), 1);
        server.stop (SIGTERM);
    }

    juce::AudioIODevice* device() { return engine->getOutputs().mainDeviceManager.getCurrentAudioDevice(); }
    juce::AudioIODevice* monitor() { return engine->getOutputs().monitorDeviceManager.getCurrentAudioDevice(); }

    // The device label and notices (with their display times) recorded.
    void recordDeviceNotices()
    {
        auto& outputs = engine->getOutputs();
        outputs.onDeviceNotice = [this] (const AudioOutputs::DeviceNotice& n) { statuses.add (deviceStatusText (n) + " @" + juce::String (deviceStatusMs (n))); };
        outputs.onDevicesChanged = [this] (const AudioOutputs::DevicesInUse& d) { label = deviceLabelText (d); };
    }

    // Both outputs configured on the device the main output opened with, the monitor on, and the
    // device label and notices recorded. Returns the device's name.
    juce::String useBothOutputs()
    {
        recordDeviceNotices();
        auto& outputs = engine->getOutputs();
        const auto name = device()->getName();
        outputs.configuredOutputDevice = name;
        outputs.configuredMonitorDevice = name;
        outputs.setMonitorEnabled (true);
        return name;
    }

    // Ends the server (one that hangs too) and starts a new one: both outputs come back by
    // themselves within the given time, and a slot started then is heard at a JACK port.
    void replaceTheServerAndHearACue (int backWithinMs)
    {
        server.stop (SIGKILL, [this] { tick(); });
        ASSERT_TRUE (runUntil ([] { return jackClientsAwaitingClose() == 0; }, 3000));
        ASSERT_TRUE (server.start());
        JackCapture capture ("zback");
        ASSERT_TRUE (capture.isActive());
        ASSERT_TRUE (runUntil ([&] { return device() != nullptr && monitor() != nullptr; }, backWithinMs));
        ASSERT_TRUE (runUntil ([&] { return capture.countClients (jackClientName) == 2 && capture.listenTo (jackClientName); }, 1000));

        auto fresh = single ("fresh.wav", 10.0, 660.0);
        engine->playSongButton (fresh.get());
        EXPECT_TRUE (runUntil ([&] { return capture.peak.load() > 0.08f; }, 3000)) << "no sound after the server came back";
        engine->stopSongButton (fresh.get());
    }

    // The hung server goes on 3 s into its hang (the outputs were taken for gone meanwhile) and
    // the main output comes back on it. Returns a client of the test's own that listens to the
    // program's outputs from then on; null when the output did not come back.
    std::unique_ptr<JackCapture> letTheHungServerGoOn (juce::uint32 hungAtMs)
    {
        if (! runUntil ([&] { return juce::Time::getMillisecondCounter() - hungAtMs >= 3000; }, 5000))
            return nullptr;
        server.goOn();
        auto capture = std::make_unique<JackCapture> ("zlate");
        if (! capture->isActive() || ! runUntil ([&] { return device() != nullptr && capture->listenTo (jackClientName); }, 8000))
            return nullptr;
        return capture;
    }

    OwnJackServer server;
    juce::String sharedServer;
    juce::String label;
};

// The server goes away (shut down or killed) and comes back, ten times, while a slot plays and the
// engine goes on with its work: each time both outputs are closed and reported, the label says so,
// a slot started meanwhile is refused, and within 3 s of the server's return both outputs are open
// again without anyone's help and a slot started then is heard at a JACK port.
TEST_F (EngineOnItsOwnServer, OutputsSurviveTheirServerGoingAwayAndComeBackWithIt)
{
    const auto deviceName = useBothOutputs();
    ASSERT_NE (monitor(), nullptr);
    ASSERT_TRUE (engine->getOutputs().autoReconnectEnabled);

    auto playing = single ("playing.wav", 600.0);
    engine->playSongButton (playing.get());
    ASSERT_GT (outputPeak(), 0.08f);

    for (int round = 0; round < 10; ++round)
    {
        const int signal = round % 2 == 0 ? SIGTERM : SIGKILL;
        SCOPED_TRACE ("round " + juce::String (round) + ", signal " + juce::String (signal));
        statuses.clear();
        server.stop (signal, [this] { tick(); });
        ASSERT_TRUE (runUntil ([&] { return device() == nullptr && monitor() == nullptr; }, 5000));
        EXPECT_TRUE (statuses.contains (getText ("status_audio_device_unavailable") + " (Output) @5000")) << statuses.joinIntoString (" | ");
        EXPECT_TRUE (statuses.contains (getText ("status_monitor_device_unavailable") + " (Monitor) @5000")) << statuses.joinIntoString (" | ");
        EXPECT_EQ (label, getText ("audio_label") + ": " + getText ("audio_no_device"));
        EXPECT_NE (engine->findPlayingSlot (playing.get()), nullptr); // listed, silent meanwhile
        EXPECT_FALSE (engine->playSongButton (playing.get())) << "a slot nothing plays was answered as playing";

        // Nothing sounds now: a start is refused rather than listed as playing.
        auto refused = single ("refused.wav");
        engine->playSongButton (refused.get());
        EXPECT_EQ (engine->findPlayingSlot (refused.get()), nullptr);
        EXPECT_EQ (refused->playState, PlayState::Stopped);

        // The test's own JACK client may meet the new server only once the program's old clients
        // are closed, as the program's own new clients do.
        ASSERT_TRUE (runUntil ([] { return jackClientsAwaitingClose() == 0; }, 3000));
        ASSERT_TRUE (server.start());
        const auto back = juce::Time::getMillisecondCounter();
        JackCapture capture ("zback");
        ASSERT_TRUE (capture.isActive());
        ASSERT_TRUE (runUntil ([&] { return device() != nullptr && monitor() != nullptr; }, 3000));
        EXPECT_EQ (device()->getName(), deviceName);
        ASSERT_TRUE (runUntil ([&] { return capture.countClients (jackClientName) == 2 && capture.listenTo (jackClientName); }, 1000));

        // Another pitch than the slot that stays listed: the two tones never cancel out.
        auto fresh = single ("fresh.wav", 10.0, 660.0);
        engine->playSongButton (fresh.get());
        ASSERT_TRUE (runUntil ([&] { return capture.peak.load() > 0.08f; }, 3000 - (int) (juce::Time::getMillisecondCounter() - back)))
            << "no sound at the port within 3 s of the server's return";
        EXPECT_TRUE (statuses.contains (getText ("status_audio_device_changed") + " (Output): " + deviceName + " @3000")) << statuses.joinIntoString (" | ");
        EXPECT_TRUE (statuses.contains (getText ("status_audio_device_changed") + " (Monitor): " + deviceName + " @3000")) << statuses.joinIntoString (" | ");
        EXPECT_TRUE (label.startsWith (getText ("audio_label") + ": " + deviceName + " [")) << label;
        engine->stopSongButton (fresh.get());
    }

    EXPECT_TRUE (logText().contains ("WARNING: Output device is now unavailable - all Output audio will be silent"));
    EXPECT_TRUE (logText().contains ("WARNING: Monitor device is now unavailable - all Monitor audio will be silent"));
    EXPECT_TRUE (logText().contains ("Successfully reconnected to Output device: " + deviceName));
    EXPECT_TRUE (logText().contains ("Successfully reconnected to Monitor device: " + deviceName));
    EXPECT_NE (engine->findPlayingSlot (playing.get()), nullptr);
    EXPECT_GT (outputPeak(), 0.08f); // the slot that stayed listed all along is heard again
}

// A server that stops calling the program's clients without a word (one that hangs, or one that
// died without telling a client, as the JACK library sometimes does): a cue asked for a moment later
// is refused rather than played whenever the server calls again, and after 2 s the outputs are
// taken for gone: closed and reported, while the program goes on with its work (no call into the
// hung server may hold the message thread). Once the server is ended and a new one is there, both
// outputs come back with sound. The second round hangs the new server right after the outputs were
// reopened on it: an output reopened and never called counts as gone like any other.
TEST_F (EngineOnItsOwnServer, AServerThatStopsCallingIsTakenForGone)
{
    useBothOutputs();
    ASSERT_NE (monitor(), nullptr);

    auto playing = single ("playing.wav", 600.0);
    engine->playSongButton (playing.get());
    ASSERT_GT (outputPeak(), 0.08f);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        statuses.clear();

        // Just before, a cue is taken: a working server gives no false alarm.
        auto before = single ("before.wav", 10.0, 550.0);
        engine->playSongButton (before.get());
        ASSERT_NE (engine->findPlayingSlot (before.get()), nullptr);
        engine->stopSongButton (before.get());

        server.hang();
        const auto hung = juce::Time::getMillisecondCounter();
        run (700);
        auto early = single ("early.wav");
        engine->playSongButton (early.get());
        EXPECT_EQ (engine->findPlayingSlot (early.get()), nullptr) << "a cue asked for 0.7 s into the hang was taken";
        EXPECT_TRUE (statuses.contains (getText ("status_audio_device_unavailable") + " (Output)")) << statuses.joinIntoString (" | ");
        engine->stopSongButton (early.get());   // taken all the same: it must not outlive its slot

        ASSERT_TRUE (runUntil ([&] { return device() == nullptr && monitor() == nullptr; }, 5000));
        EXPECT_GE (juce::Time::getMillisecondCounter() - hung, 2000u);
        EXPECT_TRUE (statuses.contains (getText ("status_audio_device_unavailable") + " (Output) @5000")) << statuses.joinIntoString (" | ");
        EXPECT_TRUE (statuses.contains (getText ("status_monitor_device_unavailable") + " (Monitor) @5000")) << statuses.joinIntoString (" | ");
        EXPECT_EQ (label, getText ("audio_label") + ": " + getText ("audio_no_device"));

        auto refused = single ("refused.wav");
        engine->playSongButton (refused.get());
        EXPECT_EQ (engine->findPlayingSlot (refused.get()), nullptr);

        // The old clients' closes now wait on the hung server; the message loop and the periodic
        // device checks go on meanwhile.
        const auto loopStart = juce::Time::getMillisecondCounter();
        run (2500);
        EXPECT_LT (juce::Time::getMillisecondCounter() - loopStart, 4000u);
        EXPECT_EQ (device(), nullptr);

        ASSERT_NO_FATAL_FAILURE (replaceTheServerAndHearACue (3000));
    }
}

// A server that hangs while the program opens or scans it holds up neither the start nor the
// message loop: each call into it is given up on after a moment, and the next ones are refused at
// once while it hangs. Once it is ended and a new one runs, the outputs open and sound. The same
// holds when a server that came back hangs before the program reconnected to it.
TEST_F (EngineOnItsOwnServer, AServerThatHangsWhileTheProgramOpensItHoldsNothingUp)
{
    const auto deviceName = useBothOutputs();

    for (const bool atStart : { true, false })
    {
        SCOPED_TRACE (atStart ? "hung while the program starts" : "hung before the program reconnected");
        if (atStart)
        {
            engine.reset();
            server.hang();
            HangGuard guard (server, 10000);
            startEngine();
            ASSERT_TRUE (guard.finish()) << "the start waited on the hung server";
            EXPECT_EQ (device(), nullptr);
            // As the settings restore them: both outputs on the device, which is not there yet.
            recordDeviceNotices();
            auto& outputs = engine->getOutputs();
            outputs.configuredOutputDevice = deviceName;
            outputs.configuredMonitorDevice = deviceName;
            outputs.enableMonitorWhenListed();
        }
        else
        {
            server.stop (SIGKILL, [this] { tick(); });
            ASSERT_TRUE (runUntil ([&] { return device() == nullptr && jackClientsAwaitingClose() == 0; }, 5000));
            ASSERT_TRUE (server.start());
            server.hang();
        }

        // The once-a-second checks look for the hung server; no tick of the loop waits long on it.
        {
            HangGuard guard (server, 10000);
            juce::uint32 longestTick = 0;
            const auto end = juce::Time::getMillisecondCounter() + 3000;
            while (juce::Time::getMillisecondCounter() < end)
            {
                const auto before = juce::Time::getMillisecondCounter();
                tick();
                longestTick = std::max (longestTick, juce::Time::getMillisecondCounter() - before);
            }
            ASSERT_TRUE (guard.finish()) << "the message loop waited on the hung server";
            EXPECT_LT (longestTick, 2500u);
        }

        auto refused = single ("refused.wav");
        engine->playSongButton (refused.get());
        EXPECT_EQ (engine->findPlayingSlot (refused.get()), nullptr);

        ASSERT_NO_FATAL_FAILURE (replaceTheServerAndHearACue (5000));
    }
}

// The first moment of a hang, before the output counts as stopped: a cue asked for then is not
// played by the output before that, so it is dropped as not started, without the "playing"
// feedback, rather than sounding when the server goes on seconds later. A slot cued with Play Next
// and released in that moment was never heard either: it goes too, with its End messages and
// "stopped". A slot that was playing when the server hung stays listed, as before, but asked for
// again meanwhile it is refused, not taken as playing.
TEST_F (EngineOnItsOwnServer, ACueAskedForAsTheServerStartsToHangNeverSoundsLate)
{
    recordDeviceNotices();
    const auto noOutput = getText ("status_audio_device_unavailable") + " (Output)";
    auto playing = single ("playing.wav", 600.0, 330.0);
    ASSERT_TRUE (engine->playSongButton (playing.get()));
    ASSERT_GT (outputPeak(), 0.08f);
    auto early = single ("early.wav", 30.0, 660.0);   // its file is made now: that takes a while
    auto cued = single ("cued.wav", 30.0, 550.0);
    engine->cueSlot (cued.get());
    ASSERT_TRUE (engine->findPlayingSlot (cued.get()) != nullptr && engine->findPlayingSlot (cued.get())->isPaused);
    tick();
    osc.clear();
    statuses.clear();
    events.clear();

    server.hang();
    const auto hung = juce::Time::getMillisecondCounter();
    run (100);
    engine->resumeAllSongs();
    const auto asked = juce::Time::getMillisecondCounter();
    ASSERT_LT (asked - hung, 450u) << "the machine is too slow for this test";
    const bool started = engine->playSongButton (early.get());
    EXPECT_FALSE (started) << "a cue asked for " << (asked - hung) << " ms into the hang was taken";
    EXPECT_LT (juce::Time::getMillisecondCounter() - hung, 1500u) << "the start waited too long on the stalled output";
    EXPECT_EQ (engine->findPlayingSlot (early.get()), nullptr);
    EXPECT_EQ (early->playState, PlayState::Stopped);
    EXPECT_EQ (eventCount (early.get(), MessageTriggerType::Start), 0);
    EXPECT_FALSE (osc.contains ("/zentrel/status playing")) << osc.joinIntoString (" | ");
    EXPECT_TRUE (statuses.contains (noOutput)) << statuses.joinIntoString (" | ");
    EXPECT_TRUE (logText().contains ("ERROR: No audio output device is running - slot not started"));

    tick();
    EXPECT_EQ (engine->findPlayingSlot (cued.get()), nullptr) << "the released cue, never heard, stayed listed";
    EXPECT_EQ (cued->playState, PlayState::Stopped);
    EXPECT_EQ (eventCount (cued.get(), MessageTriggerType::End), 1);
    EXPECT_TRUE (osc.contains ("/zentrel/status stopped")) << osc.joinIntoString (" | ");

    // Heard before the hang: listed still, but asked for again it is refused.
    EXPECT_NE (engine->findPlayingSlot (playing.get()), nullptr);
    EXPECT_FALSE (engine->playSongButton (playing.get())) << "a slot the output does not play was answered as playing";

    // The server goes on and the output comes back on it: neither cue sounds then, and a slot
    // started then does.
    engine->stopSongButton (playing.get());
    const auto capture = letTheHungServerGoOn (hung);
    ASSERT_NE (capture, nullptr);
    run (2000);
    EXPECT_LT (capture->peak.load(), 0.01f) << "a cue of the hang sounded once the server went on";
    EXPECT_EQ (engine->findPlayingSlot (early.get()), nullptr);
    EXPECT_EQ (engine->findPlayingSlot (cued.get()), nullptr);

    EXPECT_TRUE (engine->playSongButton (playing.get()));
    EXPECT_TRUE (runUntil ([&] { return capture->peak.load() > 0.08f; }, 3000)) << "no sound once the server went on";
}

namespace
{
    // A disk that stalls: files named *.stall read as WAV files, but every read of their audio
    // waits while the disk is held, as a read that waits on a disk that stalls does; the reading
    // of their header waits while `headerHeld` is set.
    class StallingDisk : public juce::AudioFormat
    {
    public:
        struct State
        {
            std::atomic<bool> held { true }, holding { false };
            std::atomic<bool> headerHeld { false }, headerHolding { false };
            std::atomic<int> readers { 0 };   // alive
        };

        explicit StallingDisk (std::shared_ptr<State> s) : juce::AudioFormat ("Stalling disk", ".stall"), state (std::move (s)) {}

        juce::Array<int> getPossibleSampleRates() override { return wav.getPossibleSampleRates(); }
        juce::Array<int> getPossibleBitDepths() override { return wav.getPossibleBitDepths(); }
        bool canDoStereo() override { return true; }
        bool canDoMono() override { return true; }

        juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails) override
        {
            while (state->headerHeld.load())
            {
                state->headerHolding = true;
                juce::Thread::sleep (1);
            }
            state->headerHolding = false;
            std::unique_ptr<juce::AudioFormatReader> inner (wav.createReaderFor (in, deleteStreamIfOpeningFails));
            return inner != nullptr ? new Reader (std::move (inner), state) : nullptr;
        }

        juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
        {
            return nullptr;
        }

    private:
        struct Reader : juce::AudioFormatReader
        {
            Reader (std::unique_ptr<juce::AudioFormatReader> in, std::shared_ptr<State> s)
                : juce::AudioFormatReader (nullptr, in->getFormatName()), inner (std::move (in)), state (std::move (s))
            {
                sampleRate = inner->sampleRate;
                bitsPerSample = inner->bitsPerSample;
                lengthInSamples = inner->lengthInSamples;
                numChannels = inner->numChannels;
                usesFloatingPointData = inner->usesFloatingPointData;
                ++state->readers;
            }

            ~Reader() override { --state->readers; }

            bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                              juce::int64 startSampleInFile, int numSamples) override
            {
                while (state->held.load())
                {
                    state->holding = true;
                    juce::Thread::sleep (1);
                }
                state->holding = false;
                return inner->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
            }

            std::unique_ptr<juce::AudioFormatReader> inner;
            std::shared_ptr<State> state;
        };

        juce::WavAudioFormat wav;
        std::shared_ptr<State> state;
    };
}

// A long MPEG audio file without a length header (20 minutes at 128 kbit/s after 10 s at 320, so
// that its first frames suggest 8 minutes) on a disk that answers, slowly (2 ms a read): counting
// its exact length takes seconds, which is no disk that does not answer. As a playlist item and as
// a single slot it opens within the open's bound and sounds at once; its counted length follows
// while it plays, and the playlist's item lengths come out counted, not 0.
TEST_F (Engine, ALongMp3WithoutALengthHeaderOnASlowDiskPlaysWithItsCountedLength)
{
    auto disk = std::make_shared<test::SlowMp3Disk::State>();
    engine->getFormatManager().registerFormat (new test::SlowMp3Disk (disk), false);
    const auto file = temp.file ("long.slowmp3");
    const auto exact = test::makeRawMp3 (file, { { 320, 1 }, { 128, 119 } });
    ASSERT_GT (exact, 0);
    const double seconds = (double) exact / 44100.0;
    const double twoFrames = 2.0 * 1152.0 / 44100.0;

    SlotData playlist (1);
    playlist.slotMode = SlotMode::Playlist;
    playlist.useFadeIn = playlist.useFadeOut = false;
    PlaylistItem longItem, shortItem;
    longItem.title = "Long";
    longItem.filePath = file.getFullPathName();
    shortItem.title = "Short";
    shortItem.filePath = tone ("short.wav", 2.0).getFullPathName();
    playlist.playlistItems = { longItem, shortItem };

    EXPECT_TRUE (engine->playSongButton (&playlist));
    EXPECT_TRUE (statuses.contains ("Now playing: Long [1/2]")) << statuses.joinIntoString (" | ");
    EXPECT_GT (outputPeak(), 0.05f);
    EXPECT_TRUE (runUntil ([&]
    {
        auto* entry = engine->findPlayingSlot (&playlist);
        return entry != nullptr && entry->itemDurations.size() == 2 && std::abs (entry->itemDurations[0] - seconds) < twoFrames;
    }, 30000)) << "the item's length did not come out counted";
    tick();
    if (auto* entry = engine->findPlayingSlot (&playlist))
    {
        EXPECT_NEAR (entry->totalDuration, seconds + 2.0, twoFrames + 0.01);
        EXPECT_NEAR (playlist.length, seconds + 2.0, twoFrames + 0.01);
    }
    engine->stopSongButton (&playlist);

    SlotData single (0);
    single.setFilePath (file.getFullPathName());
    single.useFadeIn = single.useFadeOut = false;
    EXPECT_TRUE (engine->playSongButton (&single));
    EXPECT_GT (outputPeak(), 0.05f);
    EXPECT_TRUE (runUntil ([&] { return std::abs (single.length - seconds) < twoFrames; }, 30000)) << single.length;
    ASSERT_EQ (timeline.size(), 1u);
    EXPECT_NEAR (timeline[0].length, seconds, twoFrames);
    EXPECT_EQ (single.playState, PlayState::Playing);
    EXPECT_GT (outputPeak(), 0.05f);
}

// A file whose reads stop in the middle (its share stopped answering) silences only its own
// slot: the other cues go on sounding and new ones start, a stop of the stuck slot and the
// engine's end do not wait for the read.
TEST_F (Engine, AFileWhoseReadsStopMidwaySilencesOnlyItsOwnSlot)
{
    auto disk = std::make_shared<StallingDisk::State>();
    disk->held = false;
    engine->getFormatManager().registerFormat (new StallingDisk (disk), false);
    auto shared = single ("shared.wav", 60.0);
    const auto stalling = temp.file ("shared.stall");
    ASSERT_TRUE (juce::File (shared->filePath).copyFileTo (stalling));
    shared->setFilePath (stalling.getFullPathName());
    auto local = single ("local.wav", 60.0);
    auto later = single ("later.wav", 60.0, 880.0);

    ASSERT_TRUE (engine->playSongButton (shared.get()));
    ASSERT_TRUE (engine->playSongButton (local.get()));
    disk->held = true;
    ASSERT_TRUE (runUntil ([&] { return disk->holding.load(); }, 5000));

    // Well past what the read-ahead holds (about a second): the local file still sounds, and a
    // new cue starts and sounds.
    run (2000);
    EXPECT_GT (outputPeak(), 0.08f) << "the stuck file silenced the others";
    engine->stopSongButton (local.get());
    ASSERT_TRUE (engine->playSongButton (later.get()));
    EXPECT_GT (outputPeak(), 0.08f) << "a new cue was silent while a file hangs";

    // Stopping the stuck slot, and the engine's end, take a moment at most.
    auto before = juce::Time::getMillisecondCounter();
    engine->stopSongButton (shared.get());
    run (100);
    EXPECT_EQ (engine->findPlayingSlot (shared.get()), nullptr);
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 1000u) << "the stop waited for the read";
    EXPECT_EQ (ReadAheadSource::getStuckReaderCount(), 1);

    before = juce::Time::getMillisecondCounter();
    engine.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 3000u) << "the end waited for the read";

    // The read returns at last, and its thread ends.
    disk->held = false;
    EXPECT_TRUE (test::waitUntil ([] { return ReadAheadSource::getStuckReaderCount() == 0; }, 5000));
}

// A file whose reads stop in the middle holds one reading thread, however often it is started:
// a start of it while an earlier reading thread of it is stuck (its slot still plays and one read
// has lasted longer than an open may wait, or its slot has gone and the thread was given up on)
// is refused at once, as a file that does not open is, with its line in the log. Once the read
// returns the file plays again.
TEST_F (Engine, StartsOfAFileWhoseReadsStoppedLeaveOneStuckReader)
{
    auto disk = std::make_shared<StallingDisk::State>();
    disk->held = false;
    engine->getFormatManager().registerFormat (new StallingDisk (disk), false);
    auto first = single ("stuck.wav", 60.0);
    const auto stalling = temp.file ("stuck.stall");
    ASSERT_TRUE (juce::File (first->filePath).copyFileTo (stalling));
    first->setFilePath (stalling.getFullPathName());
    SlotData second (1);
    second.setFilePath (stalling.getFullPathName());
    second.useFadeIn = second.useFadeOut = false;
    const auto line = "ERROR: File still hangs in an earlier read: " + stalling.getFullPathName();

    ASSERT_TRUE (engine->playSongButton (first.get()));
    disk->held = true;
    ASSERT_TRUE (runUntil ([&] { return disk->holding.load(); }, 5000));
    run (ChainLoader::fileWaitMs + 200);
    const int sourcesBefore = ReadAheadSource::getLiveCount();

    // Its slot still plays: another slot of the same file is refused.
    statuses.clear();
    EXPECT_FALSE (engine->playSongButton (&second));
    EXPECT_TRUE (statuses.contains ("Error: Could not load audio file"));
    EXPECT_TRUE (logText().contains (line));
    EXPECT_EQ (engine->findPlayingSlot (&second), nullptr);
    EXPECT_EQ (ReadAheadSource::getLiveCount(), sourcesBefore);

    // Its slot has stopped and the thread was given up on: every start is refused.
    engine->stopSongButton (first.get());
    run (100);
    ASSERT_EQ (ReadAheadSource::getStuckReaderCount(), 1);
    for (int i = 0; i < 5; ++i)
    {
        statuses.clear();
        EXPECT_FALSE (engine->playSongButton (i % 2 == 0 ? first.get() : &second)) << i;
        EXPECT_TRUE (statuses.contains ("Error: Could not load audio file")) << i;
        run (150);   // as long as a stop gives a reading thread
    }
    EXPECT_EQ (ReadAheadSource::getStuckReaderCount(), 1) << "a start left one more thread waiting for the file";
    EXPECT_EQ (ReadAheadSource::getLiveCount(), sourcesBefore - 1);

    // The read returns: its thread ends, and the file plays again.
    disk->held = false;
    ASSERT_TRUE (test::waitUntil ([] { return ReadAheadSource::getStuckReaderCount() == 0; }, 5000));
    EXPECT_TRUE (engine->playSongButton (first.get()));
    EXPECT_GT (outputPeak (300), 0.08f);
}

// A file that opens and sends its first bytes but whose header does not come (its share stopped
// answering just then): the header is read with the open's bounded wait, off the message thread,
// so the start is refused within that wait, as a file that does not open is, and a later start is
// refused at once while the read still hangs. The reader made after the start gave up on it is
// let go there; once the file answers it plays.
TEST_F (Engine, AStartWaitsForAFileHeaderOnlyWithinItsBound)
{
    auto disk = std::make_shared<StallingDisk::State>();
    disk->held = false;
    disk->headerHeld = true;
    engine->getFormatManager().registerFormat (new StallingDisk (disk), false);
    auto slot = single ("header.wav", 10.0);
    const auto stalling = temp.file ("header.stall");
    ASSERT_TRUE (juce::File (slot->filePath).copyFileTo (stalling));
    slot->setFilePath (stalling.getFullPathName());

    // Should the start wait for the header, the header comes after 5 s, and the test can tell.
    std::atomic<bool> ended { false };
    std::thread watchdog ([&]
    {
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (! ended.load() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (5);
        disk->headerHeld = false;
    });

    auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (engine->playSongButton (slot.get()));
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u) << "the start waited for the header";
    EXPECT_TRUE (disk->headerHolding.load());
    EXPECT_TRUE (statuses.contains ("Error: Could not load audio file"));
    EXPECT_TRUE (logText().contains ("ERROR: File did not open within 500 ms: " + stalling.getFullPathName()));
    EXPECT_EQ (slot->playState, PlayState::Stopped);

    start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (engine->playSongButton (slot.get()));
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 300u) << "a second start waited for the file again";
    EXPECT_EQ (ChainLoader::getHangingFileCount(), 1);

    ended = true;
    watchdog.join();
    EXPECT_TRUE (test::waitUntil ([&] { return ChainLoader::getHangingFileCount() == 0 && disk->readers.load() == 0; }, 5000))
        << "the reader nobody waited for is kept";
    EXPECT_TRUE (engine->playSongButton (slot.get()));
    EXPECT_GT (outputPeak (300), 0.08f);
}

// A start whose file is still being read ahead (a slow disk) when the server starts to hang: the
// mixer played the chain's silence before the hang, which is not the slot being heard. The start
// is refused once the output counts as stopped, without the "playing" feedback, and nothing of it
// sounds when the server goes on.
TEST_F (EngineOnItsOwnServer, AStartStillReadingAheadAsTheServerStartsToHangNeverSoundsLate)
{
    auto disk = std::make_shared<StallingDisk::State>();
    engine->getFormatManager().registerFormat (new StallingDisk (disk), false);
    auto late = single ("late.wav", 30.0, 660.0);
    const auto stalling = temp.file ("late.stall");
    ASSERT_TRUE (juce::File (late->filePath).copyFileTo (stalling));
    late->setFilePath (stalling.getFullPathName());
    tick();
    osc.clear();
    events.clear();

    // The server hangs while the start waits for the file, some periods after the chain went to
    // the mixer.
    const int chainsBefore = PlaybackChain::getLiveCount();
    std::atomic<juce::uint32> hung { 0 };
    std::thread hanger ([&]
    {
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (PlaybackChain::getLiveCount() == chainsBefore && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);
        juce::Thread::sleep (150);
        server.hang();
        hung = juce::Time::getMillisecondCounter();
    });
    const bool started = engine->playSongButton (late.get());
    hanger.join();
    EXPECT_TRUE (disk->holding.load()) << "the start's first read did not wait for the disk";
    disk->held = false;

    EXPECT_FALSE (started) << "a start the output never played was answered as playing";
    EXPECT_EQ (engine->findPlayingSlot (late.get()), nullptr);
    EXPECT_EQ (late->playState, PlayState::Stopped);
    EXPECT_EQ (eventCount (late.get(), MessageTriggerType::Start), 0);
    EXPECT_FALSE (osc.contains ("/zentrel/status playing")) << osc.joinIntoString (" | ");

    // The server goes on and the output comes back on it: the slot does not sound then.
    const auto capture = letTheHungServerGoOn (hung.load());
    ASSERT_NE (capture, nullptr);
    run (2000);
    EXPECT_LT (capture->peak.load(), 0.01f) << "the refused start sounded once the server went on";
    EXPECT_EQ (engine->findPlayingSlot (late.get()), nullptr);
}

// Closing the outputs (the program quits) a moment after the server hung waits at most a moment
// on it, however long it hangs.
TEST_F (EngineOnItsOwnServer, ClosingWhileTheServerHangsEndsWithinAMoment)
{
    useBothOutputs();
    auto playing = single ("playing.wav", 600.0);
    engine->playSongButton (playing.get());
    ASSERT_GT (outputPeak(), 0.08f);

    server.hang();
    run (300);
    HangGuard guard (server, 10000);
    const auto closing = juce::Time::getMillisecondCounter();
    engine.reset();
    ASSERT_TRUE (guard.finish()) << "closing waited on the hung server";
    EXPECT_LT (juce::Time::getMillisecondCounter() - closing, 3000u);
}

// The engine started while its JACK server is not running yet, as on a machine whose audio server
// starts after the program.
class EngineBeforeItsServer : public EngineOnItsOwnServer
{
protected:
    void SetUp() override
    {
        ZENTREL_REQUIRE_SERVICE (test::jackServerName().isNotEmpty(), "JACK");
        sharedServer = test::jackServerName();
        setenv ("JACK_DEFAULT_SERVER", server.name.toRawUTF8(), 1);
        startEngine();
        recordDeviceNotices();
    }
};

// Started before its server, the program has no output and refuses cues, keeps the devices the
// settings name (a save meanwhile must not forget them), and once the server runs opens them (or,
// with none named, the default one) and sounds.
TEST_F (EngineBeforeItsServer, SoundsOnceItsServerRuns)
{
    for (const bool saved : { true, false })
    {
        SCOPED_TRACE (saved ? "devices saved in the settings" : "no device saved");
        if (! saved)
        {
            engine.reset();
            server.stop (SIGTERM);
            ASSERT_TRUE (test::waitUntil ([] { return jackClientsAwaitingClose() == 0; }, 3000));
            startEngine();
            recordDeviceNotices();
        }
        auto& outputs = engine->getOutputs();
        EXPECT_EQ (device(), nullptr);
        if (saved)
        {
            // As the settings restore them.
            outputs.configuredOutputDevice = "system";
            outputs.restoreMainDevice ("system", 512, 48000.0);
            outputs.configuredMonitorDevice = "system";
            outputs.enableMonitorWhenListed();
            EXPECT_TRUE (logText().contains ("ERROR restoring audio settings: No such device: system"));
        }

        auto choice = outputs.currentDeviceChoice();
        EXPECT_EQ (choice.outputDevice, saved ? "system" : "");
        EXPECT_EQ (choice.monitorEnabled, saved);
        if (saved)
        {
            EXPECT_EQ (choice.bufferSize, 512);
            EXPECT_EQ (choice.sampleRate, 48000.0);
        }

        auto refused = single ("refused.wav");
        engine->playSongButton (refused.get());
        EXPECT_EQ (engine->findPlayingSlot (refused.get()), nullptr);

        run (1500);   // the once-a-second checks find nothing yet
        EXPECT_EQ (device(), nullptr);

        ASSERT_TRUE (server.start());
        JackCapture capture ("zlate");
        ASSERT_TRUE (capture.isActive());
        ASSERT_TRUE (runUntil ([&] { return device() != nullptr && (! saved || monitor() != nullptr); }, 5000));
        EXPECT_EQ (device()->getName(), "system");
        EXPECT_EQ (outputs.isMonitorEnabled(), saved);
        ASSERT_TRUE (runUntil ([&] { return capture.listenTo (jackClientName); }, 1000));

        auto cue = single ("cue.wav", 10.0, 660.0);
        engine->playSongButton (cue.get());
        EXPECT_TRUE (runUntil ([&] { return capture.peak.load() > 0.08f; }, 3000)) << "no sound once the server runs";
        engine->stopSongButton (cue.get());
        EXPECT_EQ (outputs.currentDeviceChoice().outputDevice, "system");
    }
}

// Without auto-reconnect a lost server leaves both outputs closed, also once it is back; while it
// is away for a long time the program neither spins nor fills its log.
TEST_F (EngineOnItsOwnServer, WithoutAutoReconnectALostServerLeavesTheOutputsClosed)
{
    useBothOutputs();
    engine->getOutputs().autoReconnectEnabled = false;

    auto slot = single ("a.wav", 600.0);
    engine->playSongButton (slot.get());
    server.stop (SIGKILL, [this] { tick(); });
    ASSERT_TRUE (runUntil ([&] { return device() == nullptr && monitor() == nullptr; }, 5000));
    EXPECT_EQ (label, getText ("audio_label") + ": " + getText ("audio_no_device"));

    const auto linesBefore = juce::StringArray::fromLines (logText()).size();
    run (4000);
    EXPECT_LE (juce::StringArray::fromLines (logText()).size() - linesBefore, 2) << logText().getLastCharacters (2000);

    ASSERT_TRUE (server.start());
    run (2500);
    EXPECT_EQ (device(), nullptr);
    EXPECT_EQ (monitor(), nullptr);
    EXPECT_EQ (label, getText ("audio_label") + ": " + getText ("audio_no_device"));
}
