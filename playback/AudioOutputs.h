#pragma once

#include "playback/LevelMeter.h"
#include "playback/SystemVolume.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <functional>

namespace zentrel
{
    // The two audio outputs and their supervision. Main: mixer -> level source -> session
    // volume stage -> player -> main device. Monitor: mixer -> player, attached to the monitor
    // device only while the monitor output is on. When a configured device disappears the user is
    // told; when it comes back, the output reconnects to it.
    class AudioOutputs : private juce::ChangeListener
    {
    public:
        AudioOutputs();
        ~AudioOutputs() override;

        // Opens both managers on their default devices (no inputs, two outputs; errors ignored),
        // attaches the main player and listens to both managers.
        void initialise();
        // Detaches the players and stops listening.
        void shutdown();

        void setMonitorEnabled (bool enabled);
        bool isMonitorEnabled() const { return monitorEnabled; }
        void setLevelMeter (LevelMeter* meter) { levelSource.setMeter (meter); }

        // The device label text: "Audio: name [512 samples]" and a monitor line when one is open.
        juce::String deviceLabelText() const;
        void updateAudioDeviceLabels();
        // The once-a-second reconnect of configured devices that came back.
        void checkConfiguredDevices();
        // The settings were written: the open devices become the configured ones.
        void noteSettingsSaved();

        juce::MixerAudioSource mainMixer;
        LevelMeasuringAudioSource levelSource { &mainMixer, nullptr };
        SessionVolumeSource sessionStage { &levelSource };
        juce::AudioSourcePlayer mainPlayer;
        juce::AudioDeviceManager mainDeviceManager;

        juce::MixerAudioSource monitorMixer;
        juce::AudioSourcePlayer monitorPlayer;
        juce::AudioDeviceManager monitorDeviceManager;

        juce::String configuredOutputDevice, configuredMonitorDevice;
        bool autoReconnectEnabled = true;
        bool outputReconnectFailed = false, monitorReconnectFailed = false;

        std::function<void (const juce::String&, int)> showStatusMessage;
        std::function<void (const juce::String&)> onDeviceLabelChanged;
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
        void status (const juce::String& text, int ms);

        bool monitorEnabled = false;
        bool initialised = false;
    };
}
