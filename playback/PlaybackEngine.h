#pragma once

#include "model/ShowRecords.h"
#include "playback/AudioOutputs.h"
#include "playback/HoldableSource.h"
#include "playback/ReadAheadSource.h"
#include "playback/SystemVolume.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace zentrel
{
    // The chain that plays one file: reader source -> read-ahead -> transport -> hold. The
    // read-ahead is filled on the engine's background thread, so the audio callback never waits
    // for the disk; the mixer plays the hold, which pauses the chain without anyone waiting.
    // A chain is retired by taking it out of the mixer and destroying it: the transport's stop()
    // is never called, because it waits for an audio callback.
    struct PlaybackChain
    {
        PlaybackChain();
        ~PlaybackChain();
        PlaybackChain (PlaybackChain&&) = delete;

        juce::AudioFormatReaderSource* readerSource = nullptr; // owned by the read-ahead
        std::unique_ptr<ReadAheadSource> buffer;
        std::unique_ptr<juce::AudioTransportSource> transport;
        std::unique_ptr<HoldableSource> output;                // what the mixer plays
        double sourceSampleRate = 0.0;

        // Chains alive in this process (the playing ones and those opened ahead).
        static int getLiveCount() noexcept;
    };

    // A playlist item opened ahead of time on the loader thread, so that the 30 ms timer only has
    // to swap it in. `state` is written by the loader and read by the message thread.
    struct UpcomingItem
    {
        enum State { Loading, Ready, Failed };
        std::atomic<int> state { Loading };
        std::atomic<bool> abandoned { false };   // its entry has gone or wants another item
        bool isLoopRestart = false;          // walked from the first item (a looping playlist)
        int firstIndex = 0;                  // where the walk began
        int itemIndex = -1;                  // the item that opened
        std::vector<int> failedIndices;      // items that could not be opened, in walk order
        std::unique_ptr<PlaybackChain> chain;
    };

    // One entry of the playing list: a slot that sounds, is paused, or a scene whose display runs.
    struct PlayingSlot
    {
        PlayingSlot (SlotData* slot, std::unique_ptr<PlaybackChain> chain);
        ~PlayingSlot();

        SlotData* slot = nullptr;                        // not owned; stable for the slot's life
        std::unique_ptr<PlaybackChain> chain;            // null for a scene
        juce::AudioTransportSource* transport = nullptr; // the chain's transport, or null

        bool isPaused = false;
        bool isPlaylist = false;
        int itemIndex = 0;
        std::vector<double> itemDurations;
        double totalDuration = 0.0;
        bool isScene = false;
        juce::int64 sceneStartMs = 0;
        double sceneDuration = 5.0;
        double lastPosition = 0.0;
        std::set<int> triggeredMarkers;
        bool startSent = false, pauseSent = false, resumeSent = false, endSent = false;

        juce::uint64 id = 0;                             // tells entries of the same slot apart
        std::shared_ptr<UpcomingItem> upcoming;          // the next playlist item, opened ahead
        void dropUpcoming();
    };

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

    // One running fade of one slot.
    struct SlotFade
    {
        SlotData* slot = nullptr;
        bool isFadeIn = false;
        bool isFadeOut = false;
        bool pauseAfter = false;
        bool stopAfter = false;
        float startGain = 0.0f;
        float targetGain = 0.0f;
        double startTime = 0.0;                          // seconds, high-resolution clock
        double duration = 0.0;                           // seconds, above 0
    };

    // One badge of the playback timeline.
    struct TimelineEntry
    {
        SlotData* button = nullptr;
        juce::String title;
        juce::uint32 colour = 0;
        double position = 0.0, length = 0.0;
        double startTrim = 0.0, endTrim = 0.0;
        bool loop = false, exclusive = false, paused = false;
        float opacity = 1.0f;
        int pageIndex = -1;
        bool isScene = false, isPlaylist = false;
        // Layout of the timeline itself; zero when the engine builds the entry.
        juce::Rectangle<float> badgeBounds, pauseButtonBounds, stopButtonBounds;
    };

    // What the transport buttons show, worked out every timer tick.
    struct TransportButtonStates
    {
        bool playEnabled = false, pauseEnabled = false, fadeOutEnabled = false, stopEnabled = false;
        juce::Colour fadeOutColour { 0xffffa500 };
    };

    // The playback engine of the main window: the playing list, fades, the 30 ms timer work,
    // master volume, mute, TALK and the link to the system volume. The main component owns one,
    // wires its callbacks and calls `timerTick` from its 30 ms timer. Everything runs on the
    // message thread except `requestTalkToggle`, which any thread may call.
    class PlaybackEngine
    {
    public:
        PlaybackEngine();
        ~PlaybackEngine();

        // Registers the formats and opens both outputs on their default devices.
        void initialiseAudio();
        // Stops every slot at once and detaches the outputs; the destructor calls it too.
        void shutdown();

        //==============================================================================
        // Slot start and the playing list
        void handleSongButtonClick (SlotData* slot);
        void playSongButton (SlotData* slot);
        // The playing list, read-only: its entries change only through the engine's operations.
        const PlayingSlot* findPlayingSlot (const SlotData* slot) const { return findEntry (slot); }
        PlayingListView getPlayingSlots() const { return PlayingListView (playingSlots); }
        bool isPlayingListEmpty() const { return playingSlots.empty(); }
        // Whether any listed entry is paused (a global pause, a slot's own or a cued one).
        bool hasPausedEntries() const;

        // Before a slot is destroyed: stops it at once (End messages once), drops its fades and
        // anything else that points at it.
        void forgetSlot (SlotData* slot);

        // Play next: starts a slot that is not listed and holds it at its start, paused, until the
        // next global resume (which is now due). Nothing happens to a slot that is listed already.
        void cueSlot (SlotData* slot);

        //==============================================================================
        // Stop, pause, resume and fades
        void startFadeOut (SlotData* slot, float seconds, bool pauseAfter, bool stopAfter);
        void startFadeIn (SlotData* slot, float seconds);
        void processFades();
        void stopSongButton (SlotData* slot);
        // A remote stop of one slot: withFade fades it out and stops it when the slot fades out and
        // the fade-out time is above 0; otherwise (and always without withFade) stopSongButton.
        void stopSlot (SlotData* slot, bool withFade);
        void togglePauseSongButton (SlotData* slot);
        void pauseAllSongs();
        void resumeAllSongs();
        // Play/pause as one key: resumes all when globally paused, else pauses all when anything
        // is listed, else does nothing. Says which it did.
        enum class PauseToggle { none, paused, resumed };
        PauseToggle togglePauseAll();
        void fadeOutAllSongs();
        void stopAllSongs();
        TransportButtonStates updateTransportButtonStates();
        const std::vector<SlotFade>& getActiveFades() const { return activeFades; }

        // The gain a listed slot plays at: master level / 100 x slot volume x item volume.
        float targetGainFor (const PlayingSlot& entry) const;

        //==============================================================================
        // Main timer work, called every 30 ms (no file I/O here). `collectPlayingItems` rebuilds
        // the timeline entries.
        void timerTick();
        // Whether the timer work has something to do at every tick (something listed, a fade,
        // TALK); when not, the timer may slow down: the rest of its work counts elapsed time.
        bool needsFrequentTicks() const;
        void collectPlayingItems();
        void endSceneDisplay (SlotData* slot, juce::uint64 entryId);

        //==============================================================================
        // Master volume, mute, TALK and the system volume
        float getVolumeLevel() const { return volumeLevel; }
        // The volume slider's change handler, after its snapping: writes the system volume, sends
        // the OSC feedback and sets every listed gain.
        void onVolumeSliderChanged (float value, bool mouseDownOnSlider);
        // Writes a value that was held back while the slider was dragged (linked to the device).
        void commitPendingEndpointWrite();
        // Sets the level without side effects (settings, start-up); the gains keep their values.
        void setVolumeLevelQuietly (float value);
        // The first of 0, 10, 50, 80 and 100 within 2 of the value, unless Ctrl is held.
        static float snapVolumeValue (float value, bool ctrlHeld);
        static juce::String volumeLabelText (float value);

        void initializeEndpointVolumeControl (const juce::String& deviceName);
        void releaseEndpointVolume();
        void setEndpointVolume (float level);
        float getEndpointVolume();
        void initializeAppVolumeControl();
        void releaseAppVolume();
        void setAppVolume (float level);
        float getAppVolume() const;
        void setAppMute (bool muted);
        bool getAppMute() const;
        void toggleMute();
        bool isMuted() const { return muteState; }
        void startVolumeSync();
        void syncVolumeWithSystem();

        // A TALK request: applied by the next timer tick. Safe from any thread.
        void requestTalkToggle();
        bool isTalkActive() const { return talkActive.load(); }

        //==============================================================================
        juce::AudioFormatManager& getFormatManager() { return formatManager; }
        AudioOutputs& getOutputs() { return outputs; }
        SystemVolume& getSystemVolume() { return systemVolume; }

        //==============================================================================
        // Settings the engine reads (set by the settings reader and dialog).
        float fadeInTime = 0.0f;
        float fadeOutTime = 0.0f;
        float talkVolumeReduction = 0.5f;
        bool linkToMasterVolume = false;
        static constexpr double rampDuration = 0.3;

        // The paused state behind the PLAY and PAUSE buttons.
        bool isGloballyPaused() const { return globalPaused; }

        //==============================================================================
        // What the engine tells the main component. Each is tested before it is called.
        std::function<void (const juce::String& text, int milliseconds)> showStatusMessage;
        std::function<void()> showDefaultStatus;
        std::function<void (SlotData&)> showSlotEditDialog;
        std::function<void (const SlotData&, int triggerType)> sendEventMessages;
        std::function<void (const SceneMessage&)> sendMessage;
        std::function<void (const SceneMessage&)> executeSceneMessage;
        std::function<void (const juce::String& address, const juce::Array<juce::var>& values)> sendOscFeedback;
        std::function<void (SlotData&)> onPlayStateChanged;      // slot.playState was just written
        std::function<void (SlotData&)> onPlaybackPosition;      // slot.position / length were just written
        std::function<void (const std::vector<TimelineEntry>&)> onTimelineChanged;
        std::function<int (const SlotData*)> findPageIndex;
        std::function<void (const TransportButtonStates&)> onTransportButtonStates;
        std::function<void (juce::Colour)> onTalkButtonColour;
        std::function<void (float level)> onVolumeLevelChanged;  // set the slider without notification
        std::function<void (bool muted)> onMuteStateChanged;
        std::function<bool()> isVolumeSliderMouseDown;
        std::function<void()> ensureTimerRunning;

        //==============================================================================
        // Remote slot commands: pause or resume one slot's entry in place, as its own pause and
        // resume do, but without the slot's Pause or Resume messages, without status feedback,
        // and leaving the once-only flags of those messages as they are. False (nothing done)
        // when the slot has no audio entry that is playing, or paused, respectively.
        bool pauseEntryQuietly (SlotData* slot);
        bool resumeEntryQuietly (SlotData* slot);
        // The clock of the fades and the TALK ramp, in seconds. The high-resolution clock, in double
        // precision so fades stay smooth however long the computer has been running; tests give
        // their own.
        std::function<double()> clock;

        // For tests and benchmarks: the loader of upcoming playlist items finishes its work.
        void waitForLoader (int timeoutMs);
        // What the engine holds on to in the background: read-ahead buffers that the disk thread
        // serves, and jobs waiting for the loader.
        int getReadAheadClientCount() const { return readAheadThread.getNumClients(); }
        int getLoaderJobCount() const { return loader.getNumJobs(); }

    private:
        PlayingSlot* findEntry (const SlotData* slot) const;
        // Holds a listed entry where it is, silent, from the next audio block on (a pause without
        // fade, or a slot cued at its start). Never waits for the audio thread.
        void holdEntry (PlayingSlot& entry);
        double nowSeconds() const;

        std::unique_ptr<PlaybackChain> openChain (const juce::String& path, juce::String* failure = nullptr);
        void attachChain (PlayingSlot& entry);
        void retireChain (PlayingSlot& entry);
        void setHeld (PlayingSlot& entry, bool held);
        bool holdNextStart = false;   // set by cueSlot while it starts the slot
        void stopEntryAtOnce (PlayingSlot& entry);
        void sendEndOnce (PlayingSlot& entry);
        void sendPauseOnce (PlayingSlot& entry);
        void sendResumeOnce (PlayingSlot& entry);
        void setPlayState (SlotData& slot, int state);
        void removeEntry (PlayingSlot* entry);
        void removeStoppedEntries();
        void status (const juce::String& text, int ms = 3000);
        void runTimer();

        bool startPlaylist (SlotData& slot);
        bool startScene (SlotData& slot);
        bool startSingle (SlotData& slot);
        void makeRoomFor (SlotData& slot);

        void progressEntry (PlayingSlot& entry, bool& removed);
        void checkTimeMarkers (PlayingSlot& entry, double position);
        void scheduleUpcoming (PlayingSlot& entry, bool loopRestart);
        bool swapInUpcoming (PlayingSlot& entry, bool loopRestart, bool& removed);
        void endEntry (PlayingSlot& entry, const juce::String& logLine);
        void setAllGains();

        void applyTalkRequest();
        void stepTalkRamp();
        void talkBlink();

        // One-shot tasks of running scenes (delayed messages, the end of the display). They belong
        // to the engine, so none outlives it.
        class DelayedTasks : private juce::Timer
        {
        public:
            ~DelayedTasks() override { stopTimer(); }
            void schedule (int delayMs, std::function<void()> task);
            void clear();

        private:
            struct Task
            {
                double dueMs;
                juce::uint64 order;
                std::function<void()> run;
            };
            void timerCallback() override;
            void rearm();
            std::vector<Task> tasks;
            juce::uint64 nextOrder = 0;
        };

        juce::AudioFormatManager formatManager;
        juce::TimeSliceThread readAheadThread { "Zentrel read-ahead" };
        juce::ThreadPool loader { 1 };
        AudioOutputs outputs;
        SystemVolume systemVolume { outputs.sessionStage };

        std::vector<std::unique_ptr<PlayingSlot>> playingSlots;
        std::vector<SlotFade> activeFades;
        bool globalPaused = false;
        DelayedTasks sceneTasks;
        juce::uint64 nextEntryId = 1;
        bool shutDown = false;

        float volumeLevel = 100.0f;
        bool muteState = false;
        juce::int64 lastEndpointWriteMs = 0;
        bool syncActive = false;
        std::atomic<bool> syncThrottleRestart { true };
        double syncThrottleStart = 0.0;                  // seconds, nowSeconds()
        static constexpr double linkedSyncSeconds = 0.99;
        std::array<float, 3> lastSyncValues { -2.0f, -2.0f, -2.0f };
        bool userChangingVolume = false;
        double volumeHoldStart = 0.0;                    // seconds, nowSeconds()
        static constexpr double volumeHoldSeconds = 2.0;
        bool pendingEndpointWrite = false;
        float pendingEndpointValue = 0.0f;
        juce::String lastSyncLog;

        std::atomic<bool> talkActive { false };
        std::atomic<bool> talkRequested { false };
        std::atomic<bool> talkTogglePending { false };
        float savedVolume = 100.0f;
        bool talkRampActive = false;
        bool talkRampInProgress = false;
        double rampStartTime = 0.0;
        float rampStartVolume = 0.0f, rampTargetVolume = 0.0f;
        juce::int64 lastWindowsVolumeWriteMs = 0;
        int talkBlinkCounter = 0;
        bool talkBlinkOn = false;
        int fadeBlinkCounter = 0;
        bool fadeBlinkOn = false;
        double deviceCheckStart = -1.0;                  // seconds, nowSeconds(); -1 before the first tick
        static constexpr double deviceCheckSeconds = 1.0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (PlaybackEngine)
        JUCE_DECLARE_NON_COPYABLE (PlaybackEngine)
    };
}
