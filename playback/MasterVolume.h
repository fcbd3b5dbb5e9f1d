#pragma once

#include "playback/SystemVolume.h"

#include <juce_core/juce_core.h>
#include <array>
#include <atomic>
#include <functional>

namespace zentrel::playback
{
    // The master level of the main output, its mute, TALK and the link to the system volume (the
    // program's session volume, or the output device's own volume when linked to it). The engine
    // owns one and reads one gain from it for every slot. Everything runs on the message thread
    // except `requestTalkToggle`, which any thread may call.
    class MasterVolume
    {
    public:
        // What the master volume tells its owner.
        class Host
        {
        public:
            virtual ~Host() = default;
            // The level moved (the slider shows it without notifying anyone, and the volume label
            // shows it too).
            virtual void masterLevelChanged (float level) = 0;
            // The TALK ramp moved the level between two writes of the system volume: the slider
            // shows it; the label keeps the level last written.
            virtual void masterLevelRamped (float level) = 0;
            virtual void muteChanged (bool muted) = 0;
            virtual void volumeFeedback (const juce::String& address, const juce::var& value) = 0;
            virtual void talkSwitched (bool on, float reduction) = 0;
            // Every listed slot plays at a new gain.
            virtual void gainChanged() = 0;
            // Whether a mouse button is down on the volume slider.
            virtual bool isLevelHeldByUser() = 0;
            virtual void wakeTimer() = 0;
            // The clock of the hold, the sync throttle and the TALK ramp, in seconds.
            virtual double clockSeconds() const = 0;
        };

        MasterVolume (Host& host, SessionVolumeSource& session);

        // The gain every slot's own gain is multiplied by.
        float gain() const { return volumeLevel / 100.0f; }
        float getVolumeLevel() const { return volumeLevel; }

        // Settings (set by the settings reader and dialog).
        float talkVolumeReduction = 0.5f;
        bool linkToMasterVolume = false;
        static constexpr double rampDuration = 0.3;

        // The volume slider's change handler, after its snapping: writes the system volume, sends
        // the OSC feedback and sets every listed gain.
        void onVolumeSliderChanged (float value, bool mouseDownOnSlider);
        // The user took hold of the slider (a press, whether or not it moves it): the sync with the
        // system volume leaves the level alone from now for the hold time, as after a change.
        void holdForUser();
        // Writes a value that was held back while the slider was dragged (linked to the device).
        void commitPendingEndpointWrite();
        // Sets the level without a change notification or feedback (start-up, OSC); the playing
        // slots take it in their gains at once.
        void setVolumeLevelQuietly (float value);
        // Start-up, before the session is bound: the remembered level and mute. The session
        // volume takes the level, or 100 % while linked to the device's volume.
        void presetStart (float level, bool muted);
        // The level the slider starts at once the session is bound: the session volume, or while
        // linked the remembered level (the session then says nothing of it).
        float startLevel() const;
        // The level goes to the system volume as the slider's handler sends it: linked, to the
        // device's volume, with the session held at 100 %; else to the session volume.
        void writeSystemVolume (float level);

        void initializeEndpointVolumeControl (const juce::String& deviceName, const juce::String& deviceTypeName);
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

        // A TALK request: applied by the next timer tick. Safe from any thread.
        void requestTalkToggle();
        bool isTalkActive() const { return talkActive.load(); }
        // Timer work: takes a pending TALK request, then moves the TALK ramp on.
        void applyTalkRequest (double now);
        void stepTalkRamp (double now);

        SystemVolume& getSystemVolume() { return systemVolume; }

        // Timer work that counts elapsed time, not ticks (the timer slows down while idle): ends
        // the hold on the system volume 2 s after the user last moved the slider, and follows
        // the system volume (linked to the device, about once a second).
        void countDownUserHold (double now);
        void syncVolumeWithSystem (double now);
        // TALK is switching or ramping: the timer work has something to do at every tick.
        bool needsFrequentTicks() const { return talkActive.load() || talkTogglePending.load() || talkRampActive; }

    private:
        Host& host;
        SystemVolume systemVolume;

        float volumeLevel = 100.0f;
        bool muteState = false;
        juce::int64 lastEndpointWriteMs = 0;
        bool syncActive = false;
        std::atomic<bool> syncThrottleRestart { true };
        double syncThrottleStart = 0.0;
        static constexpr double linkedSyncSeconds = 0.99;
        std::array<float, 3> lastSyncValues { -2.0f, -2.0f, -2.0f };
        bool userChangingVolume = false;
        double volumeHoldStart = 0.0;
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

        JUCE_DECLARE_NON_COPYABLE (MasterVolume)
    };
}
