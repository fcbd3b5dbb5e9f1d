#pragma once

#include "playback/JackDevices.h"
#include "playback/LevelMeter.h"
#include "playback/SystemVolume.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <atomic>
#include <functional>

namespace zentrel::playback
{
    // The two audio outputs and their supervision. Main: mixer -> level source -> session
    // volume stage -> player -> main device. Monitor: mixer -> player; its device is open only
    // while the monitor output is on. When a configured device disappears the user is told; when
    // it comes back, the output reconnects to it. A device that stops by itself (its driver or
    // server went away: it keeps its name but calls back no more) is closed and reported, and
    // reopened once a second check finds it listed again.
    class AudioOutputs : private juce::ChangeListener
    {
    public:
        AudioOutputs();
        ~AudioOutputs() override;

        // Opens the main output on its default device (no inputs, two outputs; errors ignored),
        // attaches the main player and listens to both managers. The monitor output opens no
        // device until it is switched on.
        void initialise();
        // Detaches the players and stops listening.
        void shutdown();
        // The program's exit begins with it: no device change is handled from here on.
        void stopListening();
        bool isListeningToDevices() const { return listening.load(); }

        // On: attaches the monitor player to the device opened for it, or else opens the monitor
        // device (the configured one when it is listed, else the default). Off: detaches it and
        // closes the device.
        void setMonitorEnabled (bool enabled);
        bool isMonitorEnabled() const { return monitorEnabled; }
        // Start-up: the monitor output was on, but its device is not there: the once-a-second check
        // switches it on when the device appears, and the settings keep it on meanwhile.
        void enableMonitorWhenListed() { monitorAwaited = true; }
        // Whether a device of that name is there (any kind of device, looked for afresh).
        bool isListed (const juce::String& deviceName);
        void setLevelMeter (LevelMeter* meter) { levelSource.setMeter (meter); }

        // The devices open now, for the device label.
        struct DevicesInUse
        {
            juce::String mainDevice;      // empty: none is open
            int bufferSize = 0;           // of the main device
            juce::String monitorDevice;   // empty: none is open
        };
        DevicesInUse getDevicesInUse() const;
        // Whether what the main mixer plays is heard: its device is open and running (a device
        // whose server went away is neither) and has asked for audio lately, or the outputs were
        // never opened (the engine then runs without a device).
        bool mainOutputRuns() const;
        // Hands the devices in use to onDevicesChanged.
        void updateAudioDeviceLabels();

        // What the user is told about a device; the main window words it.
        struct DeviceNotice
        {
            // unconnected: a JACK output opened, but its ports connect to nothing (its server
            // leaves connections to a patchbay). renamed: its JACK client name was taken.
            enum Kind { unavailable, changed, unconnected, renamed };
            Kind kind = unavailable;
            bool monitor = false;         // the monitor output, else the main one
            juce::String deviceName;      // changed, unconnected: the device now open; renamed:
                                          // the JACK client name the output took instead
        };
        // The once-a-second reconnect of configured devices that came back.
        void checkConfiguredDevices();
        // The settings were written: the open devices become the configured ones.
        void noteSettingsSaved();

        // Start-up: puts the main output on the saved device, buffer size and sample rate (a value
        // of 0 or an empty name keeps what is open). A saved device that is not listed leaves the
        // default open, with the error in the log; supervision takes the saved one back when it
        // appears.
        void restoreMainDevice (const juce::String& deviceName, int bufferSize, double sampleRate);

        // What the settings record: the main set-up in use and the monitor device (the open one,
        // or while the monitor is off the configured one).
        struct DeviceChoice
        {
            juce::String outputDevice;
            int bufferSize = 0;
            double sampleRate = 0.0;
            juce::String monitorDevice;
            bool monitorEnabled = false;
        };
        DeviceChoice currentDeviceChoice() const;

        juce::MixerAudioSource mainMixer;
        LevelMeasuringAudioSource levelSource { &mainMixer, nullptr };
        SessionVolumeSource sessionStage { &levelSource };
        juce::AudioSourcePlayer mainPlayer;
        OutputDeviceManager mainDeviceManager { jackClientName };

        juce::MixerAudioSource monitorMixer;
        juce::AudioSourcePlayer monitorPlayer;
        OutputDeviceManager monitorDeviceManager { jackMonitorClientName };

        juce::String configuredOutputDevice, configuredMonitorDevice;
        int configuredBufferSize = 0;         // of the main output; 0: the device's own
        double configuredSampleRate = 0.0;
        bool autoReconnectEnabled = true;
        bool outputReconnectFailed = false, monitorReconnectFailed = false;

        std::function<void (const DeviceNotice&)> onDeviceNotice;
        std::function<void (const DevicesInUse&)> onDevicesChanged;
        std::function<void()> saveSettings;
        // After every change of the main device (the engine renews its device volume binding).
        std::function<void()> onMainDeviceChanged;

        void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    private:
        struct Output
        {
            juce::AudioDeviceManager& manager;
            juce::String configured;
            bool* reconnectFailed;
            juce::String kind;
        };
        Output outputFor (juce::AudioDeviceManager& manager);
        void periodicCheck (const Output& output);
        bool reconnect (const Output& output, juce::String& error);
        bool reconnectTo (juce::AudioDeviceManager& manager, const juce::String& name, juce::String& error);
        bool closeIfStopped (juce::AudioDeviceManager& manager);
        void reportUnavailable (juce::AudioDeviceManager& manager);
        void reopenLost (juce::AudioDeviceManager& manager);
        static juce::String defaultOutputDevice (juce::AudioDeviceManager& manager);
        bool isSupervised (juce::AudioDeviceManager& manager) const;
        juce::String& lostDeviceOf (juce::AudioDeviceManager& manager);
        void notify (juce::AudioDeviceManager& manager, DeviceNotice::Kind kind, const juce::String& deviceName = {});
        // What the JACK server made of an output's device: told once per client (a client name
        // other than the output's own, ports that connect to nothing), and once more when ports
        // that connected to nothing are connected after all.
        struct ServerStateNews
        {
            bool warned = false;          // a warning was given now
            bool unconnected = false;     // nothing is heard from the device
        };
        ServerStateNews tellServerState (juce::AudioDeviceManager& manager);
        // A device was opened: what the server made of it, then the success line and the change
        // notice unless nothing is heard or a warning was given.
        void reportOpened (juce::AudioDeviceManager& manager, const juce::String& successLine);

        bool monitorEnabled = false, monitorAwaited = false;
        bool initialised = false;
        // The devices that stopped by themselves, to be reopened when they are listed again.
        juce::String lostOutputDevice, lostMonitorDevice;
        // What the user was told about the JACK client of each output: which client (0: none),
        // and whether it played into nothing then.
        struct ServerStateTold
        {
            juce::uint32 client = 0;
            bool unconnected = false;
        };
        ServerStateTold mainStateTold, monitorStateTold;
        std::atomic<bool> listening { false };
    };
}
