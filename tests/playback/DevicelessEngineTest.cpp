#include <gtest/gtest.h>
#include "TestSupport.h"
#include "SlowMp3Disk.h"

#include "playback/PlaybackEngine.h"
#include "playback/SlotFades.h"
#include "app/Log.h"

#include <algorithm>

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::playback;

using namespace zentrel;

// The engine without an audio device: the test plays the audio thread (one block per render
// call) and the 30 ms timer, on a clock of its own. The files hold a constant level, so what
// reaches the output is the product of every gain on the way, exactly.
class DevicelessEngine : public ::testing::Test, public PlaybackEngine::Listener
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    void SetUp() override
    {
        log::setFile (temp.file ("log.txt"));
        engine = std::make_unique<PlaybackEngine>();
        engine->setListener (this);
        engine->clock = [this] { return clockSeconds; };
        engine->prepareWithoutDevice (sampleRate, blockSize);
        engine->initializeAppVolumeControl();
    }

    void TearDown() override
    {
        engine.reset();
        log::setFile ({});
    }

    // A stereo file of the given constant level, in 32-bit float.
    std::unique_ptr<SlotData> slotAt (const juce::String& name, float level, double seconds = 5.0)
    {
        const auto file = temp.file (name + ".wav");
        {
            std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
            std::unique_ptr<juce::AudioFormatWriter> writer (
                juce::WavAudioFormat().createWriterFor (out.get(), sampleRate, 2, 32, {}, 0));
            EXPECT_NE (writer, nullptr);
            out.release();
            juce::AudioBuffer<float> buffer (2, (int) (seconds * sampleRate));
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, buffer.getNumSamples());
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        }
        auto slot = std::make_unique<SlotData> (0);
        slot->setFilePath (file.getFullPathName());
        slot->useFadeIn = false;
        slot->useFadeOut = false;
        return slot;
    }

    // One audio block, after the read-ahead of every sounding entry holds it (its reading thread is
    // not raced).
    juce::AudioBuffer<float> renderReadyBlock()
    {
        for (auto& entry : engine->getPlayingSlots())
            if (entry.chain != nullptr && ! entry.chain->output->isHoldRequested())
                entry.chain->buffer->waitUntilReady (2000, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        engine->renderBlock (buffer);
        return buffer;
    }

    // The loudest sample of the next block.
    float renderOne()
    {
        const auto buffer = renderReadyBlock();
        return juce::jmax (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
    }

    // The next block as renderOne plays it, the whole of its first channel.
    std::vector<float> renderSamples()
    {
        const auto buffer = renderReadyBlock();
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize };
    }

    // The level at the output once every gain ramp of the last change has run its block.
    float level()
    {
        renderOne();
        return renderOne();
    }

    void ticks (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            clockSeconds += 0.030;
            engine->timerTick();
        }
    }

    // Plays as in use: the audio blocks keep pace with the 30 ms timer, and a next playlist item
    // has opened by the time the timer asks for it. The loudest sample of each block is added to
    // `levels`.
    void play (double seconds, std::vector<float>& levels)
    {
        for (int i = 0; i < juce::roundToInt (seconds / 0.030); ++i)
        {
            for (samplesDue += 0.030 * sampleRate; samplesDue >= blockSize; samplesDue -= blockSize)
                levels.push_back (renderOne());
            engine->waitForLoader (3000);
            ticks (1);
        }
    }
    double samplesDue = 0.0;   // samples the timer's time has asked for and no block has played yet

    void slotEventMessagesDue (const SlotData& slot, int trigger) override
    {
        if (trigger == MessageTriggerType::End)
            ended.push_back (&slot);
        events.push_back ({ &slot, trigger });
    }

    void playbackFeedback (const juce::String& address, const juce::Array<juce::var>& values) override
    {
        feedback.add (address + " " + (values.isEmpty() ? juce::String() : values[0].toString()));
    }

    // How many messages of the trigger went out for the slot, from the given event on.
    int eventCount (const SlotData* slot, int trigger, size_t from = 0) const
    {
        return (int) std::count_if (events.begin() + (std::ptrdiff_t) std::min (from, events.size()), events.end(),
                                    [&] (const auto& e) { return e.first == slot && e.second == trigger; });
    }

    test::TempFolder temp;
    double clockSeconds = 500.0;
    std::unique_ptr<PlaybackEngine> engine;
    std::vector<const SlotData*> ended;
    std::vector<std::pair<const SlotData*, int>> events;
    juce::StringArray feedback;
};

TEST_F (DevicelessEngine, MasterLevelSlotVolumeAndMuteShapeTheOutput)
{
    // The slider sets the gain of every slot (level / 100 x slot volume, the volume the slot
    // started with) and the program's own session volume (level / 100) behind the mixer: both
    // count at the output.
    const struct { float slider, slotVolume; } cases[] = { { 100.0f, 1.0f }, { 50.0f, 1.0f }, { 80.0f, 0.5f }, { 20.0f, 1.5f }, { 0.0f, 1.0f } };

    auto slot = slotAt ("a", 0.5f);
    for (auto& c : cases)
    {
        engine->stopSongButton (slot.get());
        slot->volume = c.slotVolume;
        engine->playSongButton (slot.get());
        engine->onVolumeSliderChanged (c.slider, false);
        const float expected = 0.5f * c.slotVolume * c.slider / 100.0f * c.slider / 100.0f;
        EXPECT_NEAR (level(), expected, 1.0e-4f) << c.slider << " / " << c.slotVolume;
        // A volume given to the slot while it plays counts from its next start.
        slot->volume = 2.0f;
        engine->onVolumeSliderChanged (c.slider, false);
        EXPECT_NEAR (level(), expected, 1.0e-4f) << c.slider << " / " << c.slotVolume;
    }

    engine->stopSongButton (slot.get());
    slot->volume = 1.0f;
    engine->playSongButton (slot.get());
    engine->onVolumeSliderChanged (100.0f, false);
    EXPECT_NEAR (level(), 0.5f, 1.0e-4f);
    engine->toggleMute();
    EXPECT_EQ (level(), 0.0f);
    engine->toggleMute();
    EXPECT_NEAR (level(), 0.5f, 1.0e-4f);
}

TEST_F (DevicelessEngine, TalkLowersTheOutputAndRestoresIt)
{
    engine->getMasterVolume().talkVolumeReduction = 0.5f;
    engine->onVolumeSliderChanged (80.0f, false);
    auto slot = slotAt ("a", 0.5f);
    engine->playSongButton (slot.get());
    const float full = level();
    EXPECT_NEAR (full, 0.5f * 0.8f * 0.8f, 1.0e-4f);

    engine->requestTalkToggle();
    EXPECT_NEAR (level(), full, 1.0e-4f); // applied by the next tick
    ticks (4);
    const float during = level();
    EXPECT_LT (during, full - 0.01f);
    ticks (8); // past the 0.3 s ramp
    EXPECT_TRUE (engine->isTalkActive());
    EXPECT_NEAR (level(), 0.5f * 0.4f * 0.4f, 1.0e-4f);
    EXPECT_GT (during, level() + 0.01f);

    engine->requestTalkToggle();
    ticks (12);
    EXPECT_FALSE (engine->isTalkActive());
    EXPECT_NEAR (level(), full, 1.0e-4f);
}

TEST_F (DevicelessEngine, FadesShapeTheOutputAndEndInAStopOrAPause)
{
    engine->fadeInTime = 0.3f;
    engine->fadeOutTime = 0.3f;
    auto slot = slotAt ("a", 0.5f);
    slot->useFadeIn = slot->useFadeOut = true;

    // In: silent at the start, half way after half the time, full at the end.
    engine->playSongButton (slot.get());
    EXPECT_EQ (level(), 0.0f);
    ticks (5);
    EXPECT_NEAR (level(), 0.25f, 1.0e-3f);
    ticks (6);
    EXPECT_NEAR (level(), 0.5f, 1.0e-4f);

    // Out to a pause: silent and standing still at the end, listed and paused.
    engine->pauseAllSongs();
    ticks (5);
    EXPECT_NEAR (level(), 0.25f, 1.0e-3f);
    ticks (6);
    EXPECT_EQ (slot->playState, PlayState::Paused);
    EXPECT_EQ (level(), 0.0f);
    auto* entry = engine->findPlayingSlot (slot.get());
    ASSERT_NE (entry, nullptr);
    const double pausedAt = entry->transport->getCurrentPosition();
    level();
    EXPECT_EQ (entry->transport->getCurrentPosition(), pausedAt);

    // The resume fades in again; a stop fades out and ends the slot once.
    engine->resumeAllSongs();
    ticks (11);
    EXPECT_NEAR (level(), 0.5f, 1.0e-4f);
    engine->stopSongButton (slot.get());
    ticks (5);
    EXPECT_NEAR (level(), 0.25f, 1.0e-3f);
    EXPECT_NE (engine->findPlayingSlot (slot.get()), nullptr);
    ticks (6);
    EXPECT_EQ (engine->findPlayingSlot (slot.get()), nullptr);
    EXPECT_EQ (level(), 0.0f);
    EXPECT_EQ (ended, (std::vector<const SlotData*> { slot.get() }));
}

TEST_F (DevicelessEngine, AFourthStartSilencesTheOldestOfThree)
{
    // Each slot has a level of its own, so the sum at the output tells which of them sound.
    auto a = slotAt ("a", 0.1f), b = slotAt ("b", 0.2f), c = slotAt ("c", 0.3f), d = slotAt ("d", 0.05f),
         e = slotAt ("e", 0.025f);
    b->useFadeOut = true;   // no fade-out time yet
    for (auto* s : { a.get(), b.get(), c.get() })
        engine->playSongButton (s);
    EXPECT_NEAR (level(), 0.6f, 1.0e-4f);

    engine->playSongButton (d.get());
    EXPECT_NEAR (level(), 0.2f + 0.3f + 0.05f, 1.0e-4f);
    EXPECT_EQ (ended, (std::vector<const SlotData*> { a.get() }));

    // With a fade-out the oldest fades under the new start and then ends.
    engine->fadeOutTime = 0.3f;
    engine->playSongButton (e.get());
    EXPECT_NEAR (level(), 0.2f + 0.3f + 0.05f + 0.025f, 1.0e-4f);
    ticks (5);
    EXPECT_NEAR (level(), 0.1f + 0.3f + 0.05f + 0.025f, 1.0e-3f);
    ticks (6);
    EXPECT_NEAR (level(), 0.3f + 0.05f + 0.025f, 1.0e-4f);
    EXPECT_EQ (engine->getPlayingSlots().size(), 3u);
    EXPECT_EQ (ended, (std::vector<const SlotData*> { a.get(), b.get() }));
}

// A start begins at its gain: the first block of a quiet slot, of a fade-in and of the next
// playlist item does not come down from full level over its length.
TEST_F (DevicelessEngine, AStartsFirstBlockPlaysAtItsGain)
{
    auto quiet = slotAt ("quiet", 0.5f);
    quiet->volume = 0.5f;
    engine->playSongButton (quiet.get());
    EXPECT_NEAR (renderOne(), 0.25f, 1.0e-4f);
    engine->stopSongButton (quiet.get());

    engine->fadeInTime = 0.3f;
    auto faded = slotAt ("faded", 0.5f);
    faded->useFadeIn = true;
    engine->playSongButton (faded.get());
    EXPECT_EQ (renderOne(), 0.0f);
    engine->stopSongButton (faded.get());
    engine->fadeInTime = 0.0f;

    SlotData playlist (1);
    playlist.slotMode = SlotMode::Playlist;
    playlist.useFadeIn = playlist.useFadeOut = false;
    PlaylistItem first, second;
    first.title = "First";
    first.filePath = temp.file ("first.wav").getFullPathName();
    second.title = "Second";
    second.filePath = temp.file ("second.wav").getFullPathName();
    second.volume = 0.5f;
    slotAt ("first", 0.5f, 0.05);
    slotAt ("second", 0.5f);
    playlist.playlistItems = { first, second };
    engine->playSongButton (&playlist);
    engine->waitForLoader (3000);
    EXPECT_NEAR (renderOne(), 0.5f, 1.0e-4f);
    for (int i = 0; i < 20 && engine->findPlayingSlot (&playlist)->itemIndex == 0; ++i)
    {
        renderOne();
        ticks (1);
    }
    ASSERT_EQ (engine->findPlayingSlot (&playlist)->itemIndex, 1);
    EXPECT_NEAR (renderOne(), 0.25f, 1.0e-4f);
}

// A gain that changes between two blocks (a slider move, a fade step, a TALK step) moves over the
// next block from where the last one ended: a jump at the block's start would click.
TEST_F (DevicelessEngine, AGainChangeRampsOverTheNextBlockFromWhereTheLastEnded)
{
    engine->fadeOutTime = 0.3f;
    engine->getMasterVolume().talkVolumeReduction = 0.5f;

    const struct
    {
        const char* what;
        std::function<void (SlotData&)> change;
    } cases[] = {
        { "slider from 100 to 50", [&] (SlotData&) { engine->onVolumeSliderChanged (50.0f, false); } },
        { "fade-out step", [&] (SlotData& slot) { engine->stopSongButton (&slot); ticks (3); } },
        { "TALK step", [&] (SlotData&) { engine->requestTalkToggle(); ticks (5); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        engine->onVolumeSliderChanged (100.0f, false);
        auto slot = slotAt ("steady", 0.5f);
        slot->useFadeOut = true;
        engine->playSongButton (slot.get());
        level();
        const float before = renderSamples().back();
        EXPECT_NEAR (before, 0.5f, 1.0e-4f);

        c.change (*slot);
        const auto block = renderSamples();
        const float after = renderSamples().back();
        ASSERT_LT (after, before - 0.05f) << "the change did not lower the level";

        EXPECT_NEAR (block.front(), before, 1.0e-3f) << "the block jumped to " << block.front();
        EXPECT_NEAR (block.back(), after, 0.01f);
        for (size_t i = 1; i < block.size(); ++i)
            ASSERT_LE (block[i], block[i - 1] + 1.0e-6f) << "at sample " << i;

        if (engine->isTalkActive())
        {
            engine->requestTalkToggle();
            ticks (12);
        }
        engine->forgetSlot (slot.get());
        ticks (1);
    }
}

// A fade that ends in a stop runs to its end whatever happens meanwhile: a playlist's next item
// (with a fade-in of its own or none), its loop coming round, a resume, a new master level or
// TALK. The output never rises again, falls silent, and the slot leaves the list with one End.
TEST_F (DevicelessEngine, AStopFadeEndsTheSlotWhateverHappensDuringIt)
{
    engine->fadeInTime = engine->fadeOutTime = 1.0f;
    engine->getMasterVolume().talkVolumeReduction = 0.5f;
    slotAt ("short", 0.5f, 0.5);
    slotAt ("long", 0.5f, 0.8);

    // Loops over a 0.5 s file trimmed to 0.3 s and a 0.8 s file.
    const auto playlist = [&] (SlotData& slot, bool slotFadeIn, bool secondFadesIn)
    {
        slot.slotMode = SlotMode::Playlist;
        slot.loop = true;
        slot.useFadeIn = slotFadeIn;
        slot.useFadeOut = true;
        PlaylistItem first, second;
        first.title = "Short";
        first.filePath = temp.file ("short.wav").getFullPathName();
        first.endTime = 0.3;
        second.title = "Long";
        second.filePath = temp.file ("long.wav").getFullPathName();
        second.useFadeIn = secondFadesIn;
        slot.playlistItems = { first, second };
    };
    const auto single = [&] (SlotData& slot, bool fadeIn)
    {
        slot.setFilePath (temp.file ("single.wav").getFullPathName());
        slot.useFadeIn = fadeIn;
        slot.useFadeOut = true;
    };
    slotAt ("single", 0.5f);

    const struct
    {
        const char* what;
        std::function<void (SlotData&)> make;
        double leadIn;                                                   // seconds played before
        std::function<void (SlotData&, std::vector<float>&)> during;     // the stop and what follows
    } cases[] = {
        { "the loop comes round with the slot's fade-in", [&] (SlotData& s) { playlist (s, true, false); }, 1.0,
          [&] (SlotData& s, std::vector<float>&) { engine->stopSongButton (&s); } },
        { "the next item has a fade-in of its own", [&] (SlotData& s) { playlist (s, false, true); }, 0.1,
          [&] (SlotData& s, std::vector<float>&) { engine->stopSongButton (&s); } },
        { "no fade-in: the next item and the loop start at the fade's gain",
          [&] (SlotData& s) { playlist (s, false, false); }, 0.1,
          [&] (SlotData&, std::vector<float>&) { engine->stopAllSongs(); } },
        { "a resume with fade-in after a stop during the pause fade", [&] (SlotData& s) { single (s, true); }, 1.1,
          [&] (SlotData&, std::vector<float>& levels)
          {
              engine->pauseAllSongs();
              play (0.2, levels);
              engine->stopAllSongs();
              play (0.2, levels);
              engine->resumeAllSongs();
          } },
        { "a resume without fade-in after a stop during the pause fade", [&] (SlotData& s) { single (s, false); }, 0.1,
          [&] (SlotData& s, std::vector<float>& levels)
          {
              engine->togglePauseSongButton (&s);
              play (0.2, levels);
              engine->stopSongButton (&s);
              play (0.2, levels);
              engine->togglePauseSongButton (&s);
          } },
        { "a new master level", [&] (SlotData& s) { single (s, false); }, 0.1,
          [&] (SlotData& s, std::vector<float>& levels)
          {
              engine->stopSongButton (&s);
              play (0.3, levels);
              engine->onVolumeSliderChanged (40.0f, false);
          } },
        { "TALK", [&] (SlotData& s) { single (s, false); }, 0.1,
          [&] (SlotData& s, std::vector<float>& levels)
          {
              engine->stopSongButton (&s);
              play (0.1, levels);
              engine->requestTalkToggle();
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ended.clear();
        SlotData slot (1);
        c.make (slot);
        engine->playSongButton (&slot);
        std::vector<float> lead, levels;
        play (c.leadIn, lead);
        EXPECT_GT (lead.back(), 0.1f);

        c.during (slot, levels);
        play (1.5, levels);

        const auto rise = std::adjacent_find (levels.begin(), levels.end(), [] (float a, float b) { return b > a + 1.0e-3f; });
        EXPECT_EQ (rise, levels.end()) << "the level rose again after block " << (rise - levels.begin()) << " of " << levels.size();
        EXPECT_EQ (levels.back(), 0.0f);
        EXPECT_EQ (engine->findPlayingSlot (&slot), nullptr);
        EXPECT_EQ (slot.playState, PlayState::Stopped);
        EXPECT_EQ (ended, (std::vector<const SlotData*> { &slot }));

        engine->onVolumeSliderChanged (100.0f, false);
        if (engine->isTalkActive())
        {
            engine->requestTalkToggle();
            ticks (12);
        }
    }
}

// A slot started again soon after a stop or a pause of it plays at its full level and stays
// listed: nothing of what ended before fades, pauses or stops the new start.
TEST_F (DevicelessEngine, AStartAgainWithinTheFadeTimePlaysOnAtFullLevel)
{
    engine->fadeInTime = engine->fadeOutTime = 1.0f;
    slotAt ("short", 0.5f, 0.5);
    slotAt ("long", 0.5f, 0.8);
    slotAt ("single", 0.5f);
    const auto startAndPlay = [&] (SlotData& slot, double seconds)
    {
        std::vector<float> levels;
        engine->playSongButton (&slot);
        play (seconds, levels);
        EXPECT_GT (levels.back(), 0.0f);
    };
    const auto untilUnlisted = [&] (SlotData& slot)
    {
        std::vector<float> levels;
        for (int i = 0; i < 100 && engine->findPlayingSlot (&slot) != nullptr; ++i)
            play (0.030, levels);
        EXPECT_EQ (engine->findPlayingSlot (&slot), nullptr);
    };

    // A 0.3 s item (a trimmed 0.5 s file), then a 0.8 s one; neither loops.
    const auto playlist = [&] (SlotData& slot, bool fadeOut, bool secondFadesIn)
    {
        slot.slotMode = SlotMode::Playlist;
        slot.useFadeIn = false;
        slot.useFadeOut = fadeOut;
        PlaylistItem first, second;
        first.filePath = temp.file ("short.wav").getFullPathName();
        first.endTime = 0.3;
        second.filePath = temp.file ("long.wav").getFullPathName();
        second.useFadeIn = secondFadesIn;
        slot.playlistItems = { first, second };
    };
    const auto single = [&] (SlotData& slot, double endTime)
    {
        slot.setFilePath (temp.file ("single.wav").getFullPathName());
        slot.endTime = endTime;
        slot.useFadeIn = false;
        slot.useFadeOut = true;
    };

    const struct
    {
        const char* what;
        std::function<void (SlotData&)> make;
        std::function<void (SlotData&)> before;     // what ends before the start again
        double after;                               // seconds the start again plays
    } cases[] = {
        { "a stop of a slot not listed", [&] (SlotData& s) { single (s, 0.0); },
          [&] (SlotData& s) { engine->stopSongButton (&s); }, 1.2 },
        { "a remote stop of a slot not listed", [&] (SlotData& s) { single (s, 0.0); },
          [&] (SlotData& s) { engine->stopSlot (&s, true); }, 1.2 },
        { "a stop of a slot whose pause fade is over", [&] (SlotData& s) { single (s, 0.0); },
          [&] (SlotData& s)
          {
              startAndPlay (s, 0.1);
              engine->togglePauseSongButton (&s);
              std::vector<float> levels;
              play (1.2, levels);
              engine->stopSongButton (&s);
              EXPECT_EQ (engine->findPlayingSlot (&s), nullptr);
          }, 1.2 },
        { "the file ends during a stop fade", [&] (SlotData& s) { single (s, 0.5); },
          [&] (SlotData& s)
          {
              startAndPlay (s, 0.35);
              engine->stopAllSongs();
              untilUnlisted (s);
          }, 0.35 },
        { "the file ends during a pause fade", [&] (SlotData& s) { single (s, 0.5); },
          [&] (SlotData& s)
          {
              startAndPlay (s, 0.35);
              engine->pauseAllSongs();
              untilUnlisted (s);
          }, 0.35 },
        { "the playlist ends during its last item's fade-out", [&] (SlotData& s) { playlist (s, true, false); },
          [&] (SlotData& s)
          {
              startAndPlay (s, 0.1);
              untilUnlisted (s);
          }, 0.25 },
        { "a stop without fade during an item's fade-in", [&] (SlotData& s) { playlist (s, false, true); },
          [&] (SlotData& s)
          {
              startAndPlay (s, 0.45);
              engine->stopSongButton (&s);
          }, 0.25 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SlotData slot (1);
        c.make (slot);
        c.before (slot);

        std::vector<float> levels;
        EXPECT_TRUE (engine->playSongButton (&slot));
        play (c.after, levels);

        ASSERT_FALSE (levels.empty());
        const auto [quietest, loudest] = std::minmax_element (levels.begin(), levels.end());
        EXPECT_NEAR (*quietest, 0.5f, 1.0e-4f) << "block " << (quietest - levels.begin()) << " of " << levels.size();
        EXPECT_NEAR (*loudest, 0.5f, 1.0e-4f);
        EXPECT_NE (engine->findPlayingSlot (&slot), nullptr);
        EXPECT_EQ (slot.playState, PlayState::Playing);

        engine->forgetSlot (&slot);
        ticks (2);
    }
}

// A fade that ends in a stop is final. Whatever pause or resume comes while it runs (of everything
// or of the slot, by the window, a key, OSC or MIDI) or after it, the slot sends no Pause or
// Resume message from the stop on, answers no "paused" or "resumed", never sounds louder again,
// ends stopped at the fade's end with one End, and nothing brings it back. A slot paused before
// the stop (its pause fade still running) ends the same way. Another slot beside it pauses and
// resumes as ever.
TEST_F (DevicelessEngine, AStopFadeIsFinalWhateverPauseOrResumeComes)
{
    engine->fadeOutTime = 1.0f;
    slotAt ("tone", 0.5f);
    slotAt ("first", 0.5f, 0.45);
    slotAt ("second", 0.5f);
    auto other = slotAt ("other", 0.01f);   // no fade-out: a pause holds it at once

    const auto single = [&] (SlotData& s)
    {
        s.setFilePath (temp.file ("tone.wav").getFullPathName());
        s.useFadeIn = false;
        s.useFadeOut = true;
    };
    // Its first item ends 0.45 s after the start: during the stop fade.
    const auto playlist = [&] (SlotData& s)
    {
        s.slotMode = SlotMode::Playlist;
        s.useFadeIn = false;
        s.useFadeOut = true;
        PlaylistItem first, second;
        first.title = "First";
        first.filePath = temp.file ("first.wav").getFullPathName();
        second.title = "Second";
        second.filePath = temp.file ("second.wav").getFullPathName();
        s.playlistItems = { first, second };
    };

    std::vector<float> levels;
    const auto wait = [&] (double seconds) { play (seconds, levels); };
    const auto pauseKey = [&] { engine->togglePauseAll(); };

    using Road = std::function<void (SlotData&)>;
    const Road none = [] (SlotData&) {};
    const struct
    {
        const char* what;
        std::function<void (SlotData&)> make;
        bool withOther;           // another slot plays beside it from the start
        Road beforeStop, stop, during;
        bool otherPausedAfterDuring;
    } cases[] = {
        { "stop, then pause everything", single, false, none, [&] (SlotData& s) { engine->stopSongButton (&s); },
          [&] (SlotData&) { engine->pauseAllSongs(); }, false },
        { "stop, then the slot's own pause, twice", single, false, none, [&] (SlotData& s) { engine->stopSongButton (&s); },
          [&] (SlotData& s) { engine->togglePauseSongButton (&s); wait (0.1); engine->togglePauseSongButton (&s); }, false },
        { "remote stop, then a remote pause and resume of the slot", single, false, none,
          [&] (SlotData& s) { engine->stopSlot (&s, true); },
          [&] (SlotData& s)
          {
              EXPECT_FALSE (engine->pauseEntryQuietly (&s));
              wait (0.1);
              EXPECT_FALSE (engine->resumeEntryQuietly (&s));
          }, false },
        { "fade out everything, then the play/pause key twice", single, false, none, [&] (SlotData&) { engine->fadeOutAllSongs(); },
          [&] (SlotData&) { pauseKey(); wait (0.1); pauseKey(); }, false },
        { "stop everything, then play next of the slot", single, false, none, [&] (SlotData&) { engine->stopAllSongs(); },
          [&] (SlotData& s) { engine->cueSlot (&s); }, false },
        { "stop, then pause everything with another slot playing", single, true, none,
          [&] (SlotData& s) { engine->stopSongButton (&s); }, [&] (SlotData&) { engine->pauseAllSongs(); }, true },
        { "paused during its pause fade, stopped, then resume everything", single, true, [&] (SlotData&) { engine->pauseAllSongs(); },
          [&] (SlotData& s) { engine->stopSongButton (&s); }, [&] (SlotData&) { engine->resumeAllSongs(); }, false },
        { "paused, stopped, then a remote resume of the slot", single, false, [&] (SlotData& s) { engine->pauseEntryQuietly (&s); },
          [&] (SlotData& s) { engine->stopSlot (&s, true); },
          [&] (SlotData& s) { EXPECT_FALSE (engine->resumeEntryQuietly (&s)); }, false },
        { "paused, stopped, then a remote pause of the slot", single, false, [&] (SlotData& s) { engine->togglePauseSongButton (&s); },
          [&] (SlotData& s) { engine->stopSongButton (&s); },
          [&] (SlotData& s) { EXPECT_FALSE (engine->pauseEntryQuietly (&s)); }, false },
        { "paused, faded out, then the play/pause key", single, false, [&] (SlotData&) { engine->pauseAllSongs(); },
          [&] (SlotData&) { engine->fadeOutAllSongs(); }, [&] (SlotData&) { pauseKey(); }, false },
        { "a playlist: stop, pause everything over its next item, resume everything", playlist, false, none,
          [&] (SlotData& s) { engine->stopSongButton (&s); },
          [&] (SlotData&) { engine->pauseAllSongs(); wait (0.4); engine->resumeAllSongs(); }, false },
        { "a playlist: paused, stopped, its next item, resume everything", playlist, false,
          [&] (SlotData&) { engine->pauseAllSongs(); }, [&] (SlotData& s) { engine->stopSongButton (&s); },
          [&] (SlotData&) { wait (0.4); engine->resumeAllSongs(); }, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ended.clear();
        events.clear();
        feedback.clear();
        levels.clear();
        SlotData slot (1);
        c.make (slot);
        if (c.withOther)
            engine->playSongButton (other.get());
        ASSERT_TRUE (engine->playSongButton (&slot));
        wait (0.15);
        c.beforeStop (slot);
        wait (0.15);
        ASSERT_NE (engine->findPlayingSlot (&slot), nullptr);

        // From the stop on.
        const size_t firstEvent = events.size();
        const int feedbackBefore = feedback.size();
        const size_t firstLevel = levels.size();
        c.stop (slot);
        wait (0.15);
        c.during (slot);
        wait (0.15);
        EXPECT_GT (levels.back(), 0.02f) << "the fade was cut short";
        if (! c.withOther)
        {
            EXPECT_FALSE (engine->isGloballyPaused());
            EXPECT_FALSE (engine->getTransportState().globallyPaused);
            EXPECT_FALSE (engine->hasPausedEntries());
        }
        else
        {
            EXPECT_EQ (engine->findPlayingSlot (other.get())->isPaused, c.otherPausedAfterDuring);
            EXPECT_EQ (other->playState, c.otherPausedAfterDuring ? PlayState::Paused : PlayState::Playing);
        }
        wait (1.2);

        EXPECT_EQ (engine->findPlayingSlot (&slot), nullptr);
        EXPECT_EQ (slot.playState, PlayState::Stopped);
        EXPECT_EQ (eventCount (&slot, MessageTriggerType::End, firstEvent), 1);
        EXPECT_EQ (eventCount (&slot, MessageTriggerType::Pause, firstEvent), 0);
        EXPECT_EQ (eventCount (&slot, MessageTriggerType::Resume, firstEvent), 0);
        for (int i = feedbackBefore; i < feedback.size(); ++i)
            EXPECT_FALSE (feedback[i] == "/zentrel/status paused" || feedback[i] == "/zentrel/status resumed") << feedback[i];

        // Nothing brings it back: a resume of everything, and of the slot, after the fade.
        engine->resumeAllSongs();
        engine->togglePauseSongButton (&slot);
        EXPECT_FALSE (engine->resumeEntryQuietly (&slot));
        wait (0.3);
        EXPECT_EQ (engine->findPlayingSlot (&slot), nullptr);
        EXPECT_EQ (eventCount (&slot, MessageTriggerType::End, firstEvent), 1);
        EXPECT_EQ (eventCount (&slot, MessageTriggerType::Resume, firstEvent), 0);

        // Only another slot's pause or resume raises the level: never by more than that slot plays
        // above the lowest level heard since the stop. A silent block (the read-ahead of a loaded
        // machine late for a moment) is no level heard: a pause that silenced the slot and a
        // resume that brought it back louder still shows.
        float lowest = levels[firstLevel];
        auto rise = levels.end();
        for (auto it = levels.begin() + (std::ptrdiff_t) firstLevel; it != levels.end() && rise == levels.end(); ++it)
        {
            if (*it > lowest + 0.015f)
                rise = it;
            else if (*it > 1.0e-4f)
                lowest = juce::jmin (lowest, *it);
        }
        if (rise != levels.end())
        {
            juce::String heard;
            for (size_t i = firstLevel; i < levels.size(); ++i)
                heard << juce::String (levels[i], 3) << " ";
            ADD_FAILURE() << "the level rose again at block " << (rise - levels.begin()) << " of " << levels.size()
                          << "; the levels from the stop on: " << heard;
        }
        EXPECT_NEAR (levels.back(), c.withOther ? 0.01f : 0.0f, 1.0e-4f);

        if (c.withOther)
        {
            // The other slot paused and resumed as ever, each message once.
            EXPECT_EQ (other->playState, PlayState::Playing);
            EXPECT_EQ (eventCount (other.get(), MessageTriggerType::Pause), 1);
            EXPECT_EQ (eventCount (other.get(), MessageTriggerType::Resume), 1);
        }
        engine->forgetSlot (other.get());
        engine->forgetSlot (&slot);
        ticks (2);
    }
}

// A file whose header gives no length opens with the length its bit rate suggests (here the rate
// of its first seconds, 14 s for 30 s of audio) and counts its exact length beside the playing.
// While the count has not come in, the play that reaches the estimate waits there, silent, and
// neither ends nor shows a length it has reached; with the count in, it plays on to its counted
// end and ends there, once: every second of the file sounds, and no more.
TEST_F (DevicelessEngine, AFileWhoseLengthIsStillCountedPlaysToItsCountedEnd)
{
    auto disk = std::make_shared<test::SlowMp3Disk::State>();
    disk->msPerRead = 0;
    disk->countHeld = true;
    engine->getFormatManager().registerFormat (new test::SlowMp3Disk (disk), false);
    const auto file = temp.file ("raw.slowmp3");
    const auto exact = test::makeRawMp3 (file, { { 320, 1 }, { 64, 2 } });
    ASSERT_GT (exact, 0);
    const double seconds = (double) exact / 44100.0;

    SlotData slot (0);
    slot.setFilePath (file.getFullPathName());
    slot.useFadeIn = slot.useFadeOut = false;
    ASSERT_TRUE (engine->playSongButton (&slot));
    ticks (1);
    ASSERT_LT (slot.length, seconds - 10.0) << "the length was known at once: nothing to count";

    const auto blockSeconds = blockSize / sampleRate;
    const auto soundingSeconds = [&] (const std::vector<float>& levels)
    {
        return (double) std::count_if (levels.begin(), levels.end(), [] (float l) { return l > 0.01f; }) * blockSeconds;
    };

    // Well past the estimate, the count held up.
    std::vector<float> before;
    play (slot.length + 3.0, before);
    EXPECT_TRUE (ended.empty()) << "the play ended at the estimate";
    EXPECT_NE (engine->findPlayingSlot (&slot), nullptr);
    EXPECT_GT (slot.length, slot.position) << "a length reached while the count runs";
    EXPECT_LT (*std::max_element (before.end() - 100, before.end()), 1.0e-4f) << "past the estimate, and not waiting";

    disk->countHeld = false;
    EXPECT_TRUE (test::waitUntil ([&] { ticks (1); return slot.length > slot.position + 10.0; }, 5000)) << "the count never came in";
    EXPECT_NEAR (slot.length, seconds, 0.05);
    std::vector<float> after;
    play (seconds, after);
    ASSERT_EQ (ended.size(), 1u) << "the play did not end at its counted end";
    EXPECT_NEAR (soundingSeconds (before) + soundingSeconds (after), seconds, 0.15);
}

// While every listed slot fades to its stop, nothing counts as paused and the play/pause key
// finds nothing to pause or resume, however the show got there; a pause of everything asked for
// then leaves no pause behind for a slot started later.
TEST_F (DevicelessEngine, WhileOnlyStopFadesAreListedNothingCountsAsPaused)
{
    const auto fresh = [this]
    {
        engine = std::make_unique<PlaybackEngine>();
        engine->setListener (this);
        engine->clock = [this] { return clockSeconds; };
        engine->prepareWithoutDevice (sampleRate, blockSize);
        engine->initializeAppVolumeControl();
        engine->fadeOutTime = 1.0f;
    };
    std::vector<float> levels;
    const auto wait = [&] (double seconds) { play (seconds, levels); };
    using Toggle = PlaybackEngine::PauseToggle;

    struct Case { const char* what; std::function<void (SlotData&)> before; bool thenAScene; };
    const Case cases[] = {
        { "nothing listed", [] (SlotData&) {}, false },
        { "stopped", [&] (SlotData& s) { engine->playSongButton (&s); wait (0.15); engine->stopSongButton (&s); }, false },
        { "everything paused, then stopped during the pause fade",
          [&] (SlotData& s) { engine->playSongButton (&s); wait (0.15); engine->pauseAllSongs(); wait (0.15); engine->stopSongButton (&s); }, true },
        { "stopped, then everything paused",
          [&] (SlotData& s) { engine->playSongButton (&s); wait (0.15); engine->stopSongButton (&s); wait (0.15); engine->pauseAllSongs(); }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fresh();
        auto slot = slotAt ("tone", 0.5f);
        slot->useFadeOut = true;
        c.before (*slot);
        wait (0.15);

        EXPECT_FALSE (engine->isGloballyPaused());
        EXPECT_FALSE (engine->getTransportState().globallyPaused);
        EXPECT_FALSE (engine->hasPausedEntries());
        EXPECT_EQ ((int) engine->togglePauseAll(), (int) Toggle::none) << "0 none, 1 paused, 2 resumed";
        EXPECT_FALSE (engine->getTransportState().globallyPaused);

        // A slot listed later, which no start of audio unpauses (a scene), finds nothing paused.
        if (c.thenAScene)
        {
            SlotData scene (2);
            scene.slotMode = SlotMode::Scene;
            ASSERT_TRUE (engine->playSongButton (&scene));
            EXPECT_FALSE (engine->getTransportState().globallyPaused);
            engine->forgetSlot (&scene);
        }
        wait (1.2);
        EXPECT_TRUE (engine->isPlayingListEmpty());
        engine.reset();
    }
    fresh();
}

// The pause of everything ends with the last slot it holds: once that slot has left (stopped at
// once, or on its way to its stop), PLAY has nothing to resume, though a scene runs on.
TEST_F (DevicelessEngine, ThePauseOfEverythingEndsWhenTheLastPausedSlotLeaves)
{
    std::vector<float> levels;
    const auto wait = [&] (double seconds) { play (seconds, levels); };
    engine->fadeOutTime = 1.0f;

    struct Case { const char* what; double pausedFor; };
    const Case cases[] = {
        { "stopped during its pause fade", 0.15 },
        { "stopped once silent", 1.2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SlotData scene (2);
        scene.slotMode = SlotMode::Scene;
        ASSERT_TRUE (engine->playSongButton (&scene));
        auto slot = slotAt ("tone", 0.5f);
        slot->useFadeOut = true;
        ASSERT_TRUE (engine->playSongButton (slot.get()));
        wait (0.15);
        engine->pauseAllSongs();
        wait (c.pausedFor);
        ASSERT_TRUE (engine->isGloballyPaused());

        engine->stopSongButton (slot.get());
        EXPECT_FALSE (engine->isGloballyPaused());
        EXPECT_FALSE (engine->getTransportState().globallyPaused);
        wait (1.2);
        EXPECT_FALSE (engine->getTransportState().globallyPaused) << "the scene alone is left";

        engine->forgetSlot (&scene);
        engine->forgetSlot (slot.get());
    }
}

// A fade that ends in a stop is final for the fades themselves: neither a pause fade nor a
// fade-in takes its place (the engine refuses both before asking, but the fades hold on their
// own); another stop fade does. Another slot's fades are untouched.
TEST (SlotFades, OnlyAnotherStopFadeReplacesAStopFade)
{
    SlotData slot (1), other (2);
    SlotFades fades;
    ASSERT_TRUE (fades.startOut (&slot, 0.8f, 10.0, 2.0f, false, true));
    ASSERT_TRUE (fades.startIn (&other, 1.0f, 10.0, 2.0f));

    EXPECT_FALSE (fades.startOut (&slot, 0.8f, 10.5, 2.0f, true, false));
    EXPECT_FALSE (fades.startOut (&slot, 0.8f, 10.5, 2.0f, false, false));
    EXPECT_FALSE (fades.startIn (&slot, 1.0f, 10.5, 2.0f));
    ASSERT_EQ (fades.getAll().size(), 2u);
    const auto stopFade = fades.getAll()[0];
    EXPECT_TRUE (stopFade.slot == &slot && stopFade.isFadeOut && stopFade.stopAfter && ! stopFade.pauseAfter);
    EXPECT_EQ (stopFade.startTime, 10.0);
    EXPECT_TRUE (fades.isStopping (&slot));

    // Another stop fade goes on from the gain given, in place of the first.
    EXPECT_TRUE (fades.startOut (&slot, 0.6f, 11.0, 1.0f, false, true));
    int ofSlot = 0;
    for (const auto& f : fades.getAll())
        if (f.slot == &slot)
        {
            ++ofSlot;
            EXPECT_TRUE (f.stopAfter);
            EXPECT_EQ (f.startTime, 11.0);
            EXPECT_EQ (f.startGain, 0.6f);
        }
    EXPECT_EQ (ofSlot, 1);

    // The other slot's fade-in is as it was, and its own pause fade replaces it.
    EXPECT_TRUE (fades.isFading (&other) && ! fades.isStopping (&other));
    EXPECT_TRUE (fades.startOut (&other, 1.0f, 11.0, 1.0f, true, false));
    EXPECT_TRUE (fades.isStoppingOrPausing (&other) && ! fades.isStopping (&other));
}
