#include "playback/AudioOutputs.h"
#include "app/Log.h"
#include "app/Texts.h"

namespace zentrel
{
    namespace
    {
        // A device change can cause another while it is handled (a reconnect is itself a change).
        bool changeHandlingActive = false;

        juce::String openDeviceName (juce::AudioDeviceManager& manager)
        {
            if (auto* device = manager.getCurrentAudioDevice())
                return device->getName();
            return {};
        }

        bool deviceIsListed (juce::AudioDeviceManager& manager, const juce::String& name)
        {
            if (auto* type = manager.getCurrentDeviceTypeObject())
                return type->getDeviceNames (false).contains (name);
            return false;
        }
    }

    AudioOutputs::AudioOutputs()
    {
        monitorPlayer.setSource (&monitorMixer);
        mainPlayer.setSource (&sessionStage);
    }

    AudioOutputs::~AudioOutputs()
    {
        shutdown();
        mainPlayer.setSource (nullptr);
        monitorPlayer.setSource (nullptr);
    }

    void AudioOutputs::initialise()
    {
        if (initialised)
            return;
        initialised = true;

        mainDeviceManager.initialise (0, 2, nullptr, true);
        mainDeviceManager.addAudioCallback (&mainPlayer);
        mainDeviceManager.addChangeListener (this);

        monitorDeviceManager.initialise (0, 2, nullptr, true);
        monitorDeviceManager.addChangeListener (this);
    }

    void AudioOutputs::shutdown()
    {
        if (! initialised)
            return;
        initialised = false;

        mainDeviceManager.removeChangeListener (this);
        monitorDeviceManager.removeChangeListener (this);
        mainDeviceManager.removeAudioCallback (&mainPlayer);
        if (monitorEnabled)
            monitorDeviceManager.removeAudioCallback (&monitorPlayer);
        monitorEnabled = false;
        mainDeviceManager.closeAudioDevice();
        monitorDeviceManager.closeAudioDevice();
    }

    void AudioOutputs::setMonitorEnabled (bool enabled)
    {
        if (enabled == monitorEnabled)
            return;

        if (enabled)
            monitorDeviceManager.addAudioCallback (&monitorPlayer);
        else
            monitorDeviceManager.removeAudioCallback (&monitorPlayer);
        monitorEnabled = enabled;
    }

    void AudioOutputs::status (const juce::String& text, int ms)
    {
        if (showStatusMessage)
            showStatusMessage (text, ms);
    }

    juce::String AudioOutputs::deviceLabelText() const
    {
        juce::String text = getText ("audio_label") + ": ";
        if (auto* device = mainDeviceManager.getCurrentAudioDevice())
            text << device->getName() << " [" << device->getCurrentBufferSizeSamples() << " samples]";
        else
            text << getText ("audio_no_device");

        if (auto* monitor = monitorDeviceManager.getCurrentAudioDevice())
            text << "\n" << getText ("monitor_label") << ": " << monitor->getName();
        return text;
    }

    void AudioOutputs::updateAudioDeviceLabels()
    {
        const auto text = deviceLabelText();
        if (onDeviceLabelChanged)
            onDeviceLabelChanged (text);
        log::write ("Audio devices: " + text.replace ("\n", " | "));
    }

    void AudioOutputs::noteSettingsSaved()
    {
        configuredOutputDevice = openDeviceName (mainDeviceManager);
        configuredMonitorDevice = openDeviceName (monitorDeviceManager);
        outputReconnectFailed = false;
        monitorReconnectFailed = false;
    }

    AudioOutputs::Output AudioOutputs::outputFor (juce::AudioDeviceManager& manager)
    {
        if (&manager == &mainDeviceManager)
            return { mainDeviceManager, configuredOutputDevice, &outputReconnectFailed, "Output" };
        return { monitorDeviceManager, configuredMonitorDevice, &monitorReconnectFailed, "Monitor" };
    }

    bool AudioOutputs::reconnect (const Output& output, juce::String& error)
    {
        auto setup = output.manager.getAudioDeviceSetup();
        setup.outputDeviceName = output.configured;
        error = output.manager.setAudioDeviceSetup (setup, true);
        return error.isEmpty() && openDeviceName (output.manager) == output.configured;
    }

    void AudioOutputs::checkConfiguredDevices()
    {
        if (! autoReconnectEnabled || ! initialised)
            return;
        periodicCheck (outputFor (mainDeviceManager));
        periodicCheck (outputFor (monitorDeviceManager));
    }

    void AudioOutputs::periodicCheck (const Output& output)
    {
        const auto open = openDeviceName (output.manager);
        if (output.configured.isEmpty() || output.manager.getCurrentAudioDevice() == nullptr || open == output.configured)
            return;
        if (! deviceIsListed (output.manager, output.configured))
            return;

        log::write ("Periodic check: Configured " + output.kind + " device is now available - attempting to reconnect from "
                    + open + " to " + output.configured);

        juce::String error;
        const bool connected = reconnect (output, error);
        if (error.isNotEmpty())
        {
            log::write ("Failed to reconnect to " + output.kind + " device: " + error);
            return;
        }

        if (connected)
        {
            status (getText ("status_audio_device_changed") + " (" + output.kind + "): " + output.configured, 3000);
            log::write ("Successfully reconnected to " + output.kind + " device: " + output.configured);
            updateAudioDeviceLabels();
            if (saveSettings)
                saveSettings();
        }
    }

    void AudioOutputs::changeListenerCallback (juce::ChangeBroadcaster* source)
    {
        if (changeHandlingActive)
            return;
        if (source != &mainDeviceManager && source != &monitorDeviceManager)
            return;

        changeHandlingActive = true;
        auto& manager = *static_cast<juce::AudioDeviceManager*> (source);
        const auto output = outputFor (manager);
        const auto open = openDeviceName (manager);
        bool attempted = false;

        if (output.configured.isNotEmpty() && autoReconnectEnabled && ! *output.reconnectFailed)
        {
            if (manager.getCurrentAudioDevice() != nullptr && open != output.configured)
            {
                if (deviceIsListed (manager, output.configured))
                {
                    attempted = true;
                    log::write ("Configured " + output.kind + " device is now available - attempting to reconnect from "
                                + open + " to " + output.configured);
                }
            }
            else if (manager.getCurrentAudioDevice() == nullptr)
            {
                attempted = true;
                log::write ("No " + output.kind + " device available - attempting to reconnect to: " + output.configured);
            }

            if (attempted)
            {
                juce::String error;
                const bool connected = reconnect (output, error);
                if (error.isNotEmpty())
                {
                    log::write ("Failed to reconnect to " + output.kind + " device: " + error);
                    *output.reconnectFailed = true;
                }
                else if (connected)
                {
                    status (getText ("status_audio_device_changed") + " (" + output.kind + "): " + output.configured, 3000);
                    log::write ("Successfully reconnected to " + output.kind + " device: " + output.configured);
                }
            }
        }

        if (&manager == &mainDeviceManager && onMainDeviceChanged)
            onMainDeviceChanged();

        updateAudioDeviceLabels();

        if (! attempted)
        {
            if (auto* device = manager.getCurrentAudioDevice())
            {
                status (getText ("status_audio_device_changed") + " (" + output.kind + "): " + device->getName(), 3000);
                log::write ("Audio device changed - " + output.kind + ": " + device->getName());
            }
            else
            {
                const auto key = &manager == &mainDeviceManager ? "status_audio_device_unavailable" : "status_monitor_device_unavailable";
                status (getText (key) + " (" + output.kind + ")", 5000);
                log::write ("WARNING: " + output.kind + " device is now unavailable - all " + output.kind + " audio will be silent");
            }
        }

        changeHandlingActive = false;
    }
}
