#pragma once

#include "model/ShowRecords.h"
#include "model/SlotLifetime.h"
#include "playback/AudioOutputs.h"
#include "playback/ChainLoader.h"
#include "playback/DelayedTasks.h"
#include "playback/MasterVolume.h"
#include "playback/MediaPresence.h"
#include "playback/PlayingSlot.h"
#include "playback/SlotFades.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zentrel::playback
{
    // A read-only view of the playing list: its entries, in order, as const references.
    class PlayingListView
    {
    public:
        using List = std::vector<std::unique_ptr<PlayingSlot>>;

        class Iterator
        {
        public:
            explicit Iterator (List::const_iterator p) : it (p) {}
            const PlayingSlot& operator*() const { return **it; }
            const PlayingSlot* operator->() const { return it->get(); }
            Iterator& operator++() { ++it; return *this; }
            bool operator== (const Iterator& other) const { return it == other.it; }
            bool operator!= (const Iterator& other) const { return it != other.it; }

        private:
            List::const_iterator it;
        };

        explicit PlayingListView (const List& l) : list (&l) {}
        Iterator begin() const { return Iterator (list->begin()); }
        Iterator end() const { return Iterator (list->end()); }
        size_t size() const { return list->size(); }
        bool empty() const { return list->empty(); }
        const PlayingSlot& operator[] (size_t index) const { return *(*list)[index]; }

    private:
        const List* list;
    };

    // One entry of the playing list as the engine last saw it.
    struct PlayingEntryState
    {
        zentrel::model::SlotData* slot = nullptr;
        double position = 0.0;   // seconds, through the whole playlist; a scene: since it started
        double length = 0.0;     // seconds, of the whole playlist; a scene: its display time
        double remaining = -1.0; // a playlist: seconds still to play over its items' played spans
        bool paused = false;
        bool isScene = false, isPlaylist = false;
        // As the entry started: the slot's file, the trims (seconds), its loop and its exclusive flag.
        juce::String filePath;
        double startTrim = 0.0, endTrim = 0.0;
        bool loop = false, exclusive = false;
    };

    // The state behind the transport buttons, published after every timer tick.
    struct TransportState
    {
        bool listed = false;            // the playing list holds an entry
        bool somethingPlays = false;    // a listed slot plays
        bool somethingPausable = false; // a listed slot plays and is not fading to its stop
        bool somethingPaused = false;   // a listed entry is paused
        bool globallyPaused = false;
        bool stopFadeRuns = false;      // a fade that ends in a stop runs
        bool talkActive = false;
    };

    // Something the operator is told about; the main window words it.
    struct PlaybackNotice
    {
        enum Kind
        {
            slotStarted,          // slot, count: entries listed now
            playlistItemStarted,  // slot, name: the item's title, index (from 0), count: items
            fileFailed,           // slot: its file could not be opened
            noOutput,             // slot: not started, because no output device plays
            playlistItemSkipped,  // slot, name: the item's title
            playlistFailed,       // slot: no item could be opened
            oldestFadedOut,       // slot: the oldest entry, which makes room by fading out
            oldestStopped,        // slot: the oldest entry, which makes room by stopping
            sceneExecuted,        // slot, count: messages sent
            slotStopped,          // count: entries still listed
            allStopped,           // count: scenes still listed
            talkOn,               // amount: the reduction, 0 to 1
            talkOff
        };

        Kind kind;
        const zentrel::model::SlotData* slot = nullptr;
        juce::String name;
        int index = 0, count = 0;
        float amount = 0.0f;
    };

    // At most this many entries are listed at once: a new start makes room by ending the oldest.
    constexpr int maxPlayingEntries = 3;

    // The longest a playlist waits, silent at the end of an item, for its next item to open (a file
    // on a disk that stopped answering): then it stops, rather than stay listed without a sound.
    constexpr double maxWaitForNextItemSeconds = 10.0;

    // The playback engine of the main window: the playing list, fades, the 30 ms timer work,
    // master volume, mute, TALK and the link to the system volume. The main component owns one,
    // listens to it and calls `timerTick` from its 30 ms timer. Everything runs on the
    // message thread except `requestTalkToggle`, which any thread may call.
    class PlaybackEngine : public zentrel::model::SlotLifetimeListener,
                           private MasterVolume::Host
    {
    public:
        PlaybackEngine();
        ~PlaybackEngine() override;

        // Registers the formats and opens both outputs on their default devices.
        void initialiseAudio();
        // Stops every slot at once and detaches the outputs; the destructor calls it too.
        void shutdown();

        // Without an audio device (tests and benchmarks), instead of initialiseAudio: the main
        // chain is prepared for blocks of the given size and rate, and each renderBlock plays the
        // next block into the buffer as the device's callback would (the caller plays the audio
        // thread). A start lets the read-ahead fill its first blocks, as with a device.
        void prepareWithoutDevice (double sampleRate, int blockSize);
        void renderBlock (juce::AudioBuffer<float>& buffer);

        //==============================================================================
        // Slot start and the playing list
        void handleSongButtonClick (zentrel::model::SlotData* slot);
        // Starts the slot. True when it is listed afterwards: it started, or it was listed already
        // while the main output runs (a running scene: whatever the output does). False when it
        // has no content, could not be opened, or no output plays it. A start that an output in
        // doubt (silent for a moment) has not played before it stops counting as running is
        // refused, and one that was never heard when the output stopped is dropped at the next
        // timer tick: neither sounds seconds later.
        // A start asks the record of the media files about a single slot's file once: a caller that
        // has asked already (a click, a remote start) gives its answer in `fileAnswer`, and the
        // start goes by it. A file that did not answer is refused with its own line, not as a slot
        // without a song.
        bool playSongButton (zentrel::model::SlotData* slot,
                             std::optional<MediaPresence::StartAnswer> fileAnswer = std::nullopt);
        // The playing list, read-only: its entries change only through the engine's operations.
        const PlayingSlot* findPlayingSlot (const zentrel::model::SlotData* slot) const { return findEntry (slot); }
        PlayingListView getPlayingSlots() const { return PlayingListView (playingSlots); }
        bool isPlayingListEmpty() const { return playingSlots.empty(); }
        // Whether any listed entry is paused (a global pause, a slot's own or a cued one).
        bool hasPausedEntries() const;

        // Before a slot is destroyed: stops it at once (End messages once), drops its fades and
        // anything else that points at it.
        void forgetSlot (zentrel::model::SlotData* slot);
        // The engine hears of every slot's end on the slot lifetime channel it joined.
        void slotGoing (zentrel::model::SlotData& slot) override { forgetSlot (&slot); }

        // Play next: starts the slot and holds it at its start, paused, until the next global resume
        // (which is now due). A slot that is listed already is not started again; its audio is
        // held where it is, paused, in the same way. A scene runs as on a click.
        void cueSlot (zentrel::model::SlotData* slot);

        //==============================================================================
        // Stop, pause, resume and fades
        void startFadeOut (zentrel::model::SlotData* slot, float seconds, bool pauseAfter, bool stopAfter);
        void startFadeIn (zentrel::model::SlotData* slot, float seconds);
        void processFades();
        void stopSongButton (zentrel::model::SlotData* slot);
        // The slot's record is about to be emptied (Clear Slot, Remove Song, a cut): a listed slot
        // stops as a click stops it, so its End messages go out as for any stop, also when a
        // fade-out runs on after the record is empty. A running scene runs its time as ever.
        void stopBeforeEmptying (zentrel::model::SlotData* slot);
        // A remote stop of one slot, whether or not it asks for a fade: stopSongButton, which fades
        // a slot out and stops it when the slot fades out and the fade-out time is above 0.
        void stopSlot (zentrel::model::SlotData* slot, bool withFade);
        void togglePauseSongButton (zentrel::model::SlotData* slot);
        void pauseAllSongs();
        void resumeAllSongs();
        // Play/pause as one key: resumes all when globally paused, else pauses all when anything
        // is listed besides slots fading to their stop, else does nothing. Says which it did.
        enum class PauseToggle { none, paused, resumed };
        PauseToggle togglePauseAll();
        void fadeOutAllSongs();
        void stopAllSongs();
        TransportState getTransportState() const;
        const std::vector<SlotFade>& getActiveFades() const { return fades.getAll(); }

        // The gain a listed slot plays at: master level / 100 x slot volume x item volume.
        float targetGainFor (const PlayingSlot& entry) const;

        //==============================================================================
        // Main timer work, called every 30 ms (no file I/O here). `collectPlayingItems` publishes
        // the state of the playing list.
        void timerTick();
        // Whether the timer work has something to do at every tick (something listed, a fade,
        // TALK); when not, the timer may slow down: the rest of its work counts elapsed time.
        bool needsFrequentTicks() const;
        void collectPlayingItems();
        std::vector<PlayingEntryState> getPlayingEntries() const;
        // What the slot's playlist still plays over its items' trimmed spans, in seconds; -1 when
        // the slot plays no playlist.
        double getPlaylistRemaining (const zentrel::model::SlotData* slot) const;
        void endSceneDisplay (zentrel::model::SlotData* slot, juce::uint64 entryId);

        //==============================================================================
        // Master volume, mute, TALK and the system volume: the engine's master volume does the
        // work; these pass on to it.
        MasterVolume& getMasterVolume() { return volume; }
        float getVolumeLevel() const { return volume.getVolumeLevel(); }
        void onVolumeSliderChanged (float value, bool mouseDownOnSlider) { volume.onVolumeSliderChanged (value, mouseDownOnSlider); }
        void commitPendingEndpointWrite() { volume.commitPendingEndpointWrite(); }
        void holdVolumeForUser() { volume.holdForUser(); }
        void setVolumeLevelQuietly (float value) { volume.setVolumeLevelQuietly (value); }

        void initializeEndpointVolumeControl (const juce::String& deviceName);
        void initializeAppVolumeControl() { volume.initializeAppVolumeControl(); }
        void releaseAppVolume() { volume.releaseAppVolume(); }
        void setAppVolume (float level) { volume.setAppVolume (level); }
        float getAppVolume() const { return volume.getAppVolume(); }
        bool getAppMute() const { return volume.getAppMute(); }
        void toggleMute() { volume.toggleMute(); }
        bool isMuted() const { return volume.isMuted(); }
        void startVolumeSync() { volume.startVolumeSync(); }
        // A TALK request: applied by the next timer tick. Safe from any thread.
        void requestTalkToggle() { volume.requestTalkToggle(); }
        bool isTalkActive() const { return volume.isTalkActive(); }

        //==============================================================================
        juce::AudioFormatManager& getFormatManager() { return chains.getFormats(); }
        AudioOutputs& getOutputs() { return outputs; }
        SystemVolume& getSystemVolume() { return volume.getSystemVolume(); }

        //==============================================================================
        // Settings the engine reads (set by the settings reader and dialog).
        float fadeInTime = 0.0f;
        float fadeOutTime = 0.0f;

        // The paused state behind the PLAY and PAUSE buttons. While every listed slot fades to its
        // stop there is nothing to resume: it does not count then.
        bool isGloballyPaused() const;
        // Whether the slot's fade ends in its stop: the slot ends there, and no pause or resume
        // reaches it meanwhile.
        bool isFadingToStop (const zentrel::model::SlotData* slot) const { return fades.isStopping (slot); }
        // The entries of the playing list that are not fading to their stop (a scene counts).
        int countListedBesidesStopFades() const;

        //==============================================================================
        // What the engine tells its owner (the main component), on the message thread. Every
        // method does nothing unless overridden.
        class Listener
        {
        public:
            virtual ~Listener() = default;
            // Something the operator is to be told.
            virtual void playbackNotice (const PlaybackNotice&) {}
            // A slot with nothing to play was clicked: its editor is wanted.
            virtual void slotEditRequested (zentrel::model::SlotData&) {}
            // The slot's messages of one trigger (Start, Pause, Resume, End) are due.
            virtual void slotEventMessagesDue (const zentrel::model::SlotData&, int /*triggerType*/) {}
            // A time marker of a playing slot was passed.
            virtual void markerMessageDue (const zentrel::model::SceneMessage&) {}
            // A message of a running scene is due.
            virtual void sceneMessageDue (const zentrel::model::SceneMessage&) {}
            // A status or volume feedback message for the remote peers.
            virtual void playbackFeedback (const juce::String& /*address*/, const juce::Array<juce::var>& /*values*/) {}
            // slot.playState was just written.
            virtual void slotPlayStateChanged (zentrel::model::SlotData&) {}
            // slot.position and slot.length were just written.
            virtual void slotPositionChanged (zentrel::model::SlotData&) {}
            virtual void playingListChanged (const std::vector<PlayingEntryState>&) {}
            // After every timer tick.
            virtual void transportStateChanged (const TransportState&) {}
            // The master level moved (the slider shows it without notifying anyone, and so does the
            // volume label).
            virtual void volumeLevelChanged (float /*level*/) {}
            // The TALK ramp moved the master level between two writes of the system volume: the
            // slider shows it, the volume label keeps the level last written.
            virtual void volumeLevelRamped (float /*level*/) {}
            virtual void muteStateChanged (bool /*muted*/) {}
            // Whether a mouse button is down on the volume slider: the sync leaves the level alone.
            virtual bool isVolumeSliderHeld() { return false; }
            // The 30 ms timer is wanted (something plays, or TALK or the volume sync runs).
            virtual void playbackTimerWanted() {}
        };

        // The one listener, or none (null). It must outlive the engine or be taken away first.
        void setListener (Listener* newListener) { listener = newListener != nullptr ? newListener : &noListener; }

        //==============================================================================
        // Remote slot commands: pause or resume one slot's entry in place, as its own pause and
        // resume do, but without the slot's Pause or Resume messages, without status feedback,
        // and leaving the once-only flags of those messages as they are. False (nothing done)
        // when the slot has no audio entry that is playing, or paused, respectively, and for a
        // slot fading to its stop.
        bool pauseEntryQuietly (zentrel::model::SlotData* slot);
        bool resumeEntryQuietly (zentrel::model::SlotData* slot);
        // The clock of the fades and the TALK ramp, in seconds. The high-resolution clock, in double
        // precision so fades stay smooth however long the computer has been running; tests give
        // their own.
        std::function<double()> clock;

        // For tests and benchmarks: the loader of upcoming playlist items finishes its work.
        void waitForLoader (int timeoutMs) { chains.waitForLoader (timeoutMs); }
        // What the engine holds on to in the background: read-ahead buffers (each with its
        // reading thread, counted in the whole process), and jobs waiting for the loader.
        int getReadAheadClientCount() const { return ReadAheadSource::getLiveCount(); }
        int getLoaderJobCount() const { return chains.getLoaderJobCount(); }

    private:
        PlayingSlot* findEntry (const zentrel::model::SlotData* slot) const;
        // Holds a listed entry where it is, silent, from the next audio block on (a pause without
        // fade, or a slot cued at its start). Never waits for the audio thread.
        void holdEntry (PlayingSlot& entry);
        double nowSeconds() const;

        void attachChain (PlayingSlot& entry);
        void retireChain (PlayingSlot& entry);
        void setHeld (PlayingSlot& entry, bool held);
        bool holdNextStart = false;   // set by cueSlot while it starts the slot
        void stopEntryAtOnce (PlayingSlot& entry);
        // The rules a stop, pause or fade of the slot follows: those its entry started with when
        // it is listed, else the slot's own.
        const zentrel::model::SlotData& rulesOf (const zentrel::model::SlotData& slot) const;
        bool fadesOut (const zentrel::model::SlotData& rules) const { return rules.useFadeOut && fadeOutTime > 0.0f; }
        bool fadesIn (const zentrel::model::SlotData& rules) const { return rules.useFadeIn && fadeInTime > 0.0f; }
        // A resumed entry back to its level: with its fade-in, else at once; one whose stop fade
        // runs stays on its way out.
        void restoreLevel (PlayingSlot& entry);
        // Whether the entry is heard now or on its way to silence: it has audio and is not
        // paused, or its pause fade still runs.
        bool sounds (const PlayingSlot& entry) const;
        // Whether the playing list holds entries and each of them fades to its stop.
        bool onlyStopFadesListed() const;
        // Called when a paused slot leaves (stopped, ended, or fading to its stop): once no listed
        // slot is paused any more, the pause of everything is over.
        void pausedEntryLeft();
        // Whether a start stands: true at once while the main output plays block after block;
        // after a silence of the output, once it has played the start's first block, and false
        // when it stops counting as running first. A held start and a start without a device
        // (whose caller renders) stand at once.
        bool waitUntilHeard (PlayingSlot& entry);
        void refuseForNoOutput (const zentrel::model::SlotData& slot);
        // Starts the attached chain of a new entry; when no output hears it, takes the chain back
        // and refuses the start (false).
        bool startHeard (PlayingSlot& entry, const zentrel::model::SlotData& slot);
        // Drops the entries that were to sound but were never heard while the main output does not
        // count as running (a cue released while the output stalled): they would sound late.
        void dropUnheardEntries();
        enum class Content { some, none, fileDoesNotAnswer };
        // What a start is told of the slot's file: nothing for a slot that is not a single one; for
        // a listed slot what it started with (its file opened then); else a fresh check, waited for
        // at most its bound.
        std::optional<MediaPresence::StartAnswer> askFileForStart (const zentrel::model::SlotData& slot);
        Content checkContent (const zentrel::model::SlotData& slot, bool forClick, std::optional<MediaPresence::StartAnswer> fileAnswer);
        void refuseForSilentFile (const zentrel::model::SlotData& slot);
        void sendEndOnce (PlayingSlot& entry);
        void sendPauseOnce (PlayingSlot& entry);
        void sendResumeOnce (PlayingSlot& entry);
        void sendAlternatingOnce (PlayingSlot& entry, int triggerType, bool& sent, bool& otherSent);
        void setPlayState (zentrel::model::SlotData& slot, int state);
        void removeEntry (PlayingSlot* entry);
        void removeStoppedEntries();
        void notify (PlaybackNotice::Kind kind, const zentrel::model::SlotData* slot, const juce::String& name = {}, int index = 0, int count = 0,
                     float amount = 0.0f);
        void runTimer();

        bool startPlaylist (zentrel::model::SlotData& slot);
        // The lengths of a started playlist's items have been read (below 0: unreadable).
        void durationsRead (zentrel::model::SlotData* slot, juce::uint64 entryId, const std::vector<double>& lengths);
        bool startScene (zentrel::model::SlotData& slot);
        bool startSingle (zentrel::model::SlotData& slot);
        void makeRoomFor (zentrel::model::SlotData& slot);

        void progressEntry (PlayingSlot& entry, bool& removed);
        void checkTimeMarkers (PlayingSlot& entry, double position);
        // What a playlist still plays, the current item from `position` (seconds into its file, of
        // `fileLength` when known) on: each item from its start trim to its end trim.
        double playlistRemaining (const PlayingSlot& entry, double position, double fileLength) const;
        void scheduleUpcoming (PlayingSlot& entry, bool loopRestart);
        bool swapInUpcoming (PlayingSlot& entry, bool loopRestart, bool& removed);
        // The current item of a playlist entry has ended, or the entry was left past its last one.
        void endPlaylistItem (PlayingSlot& entry, bool& removed);
        // The entry's End messages go out, it stops and leaves the playing list ("Song", "Playlist").
        void endEntry (PlayingSlot& entry, const juce::String& what);
        void setAllGains();


        // MasterVolume::Host
        void masterLevelChanged (float level) override;
        void masterLevelRamped (float level) override { listener->volumeLevelRamped (level); }
        void muteChanged (bool muted) override;
        void volumeFeedback (const juce::String& address, const juce::var& value) override;
        void talkSwitched (bool on, float reduction) override;
        void gainChanged() override { setAllGains(); }
        bool isLevelHeldByUser() override { return listener->isVolumeSliderHeld(); }
        void wakeTimer() override { runTimer(); }
        double clockSeconds() const override { return nowSeconds(); }

        Listener noListener;
        Listener* listener = &noListener;

        ChainLoader chains;
        AudioOutputs outputs;
        MasterVolume volume { *this, outputs.sessionStage };

        std::vector<std::unique_ptr<PlayingSlot>> playingSlots;
        SlotFades fades;
        bool globalPaused = false;
        DelayedTasks sceneTasks;   // one-shot tasks of running scenes: none outlives the engine
        juce::uint64 nextEntryId = 1;
        bool shutDown = false;
        double deviceCheckStart = -1.0;                  // seconds, nowSeconds(); -1 before the first tick
        static constexpr double deviceCheckSeconds = 1.0;
        double devicelessRate = 0.0;
        int devicelessBlockSize = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (PlaybackEngine)
        JUCE_DECLARE_NON_COPYABLE (PlaybackEngine)
    };
}
