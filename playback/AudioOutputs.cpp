#include "playback/AudioOutputs.h"
#include "app/Log.h"

namespace zentrel::playback
{
    using namespace zentrel::app;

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

        // With `rescan`, the device type looks for devices afresh first (a server that came back
        // is not in the list it made before).
        bool deviceIsListed (juce::AudioDeviceManager& manager, const juce::String& name, bool rescan = false)
        {
            if (auto* type = manager.getCurrentDeviceTypeObject())
            {
                if (rescan)
                    type->scanForDevices();
                return type->getDeviceNames (false).contains (name);
            }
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
        monitorEnabled = enabled;

        if (enabled)
        {
            // The configured device when it is listed, otherwise the default one.
            monitorDeviceManager.initialise (0, 2, nullptr, true, configuredMonitorDevice);
            monitorDeviceManager.addAudioCallback (&monitorPlayer);
        }
        else
        {
            monitorDeviceManager.removeAudioCallback (&monitorPlayer);
            monitorDeviceManager.closeAudioDevice();
            lostMonitorDevice.clear();
        }
    }

    void AudioOutputs::restoreMainDevice (const juce::String& deviceName, int bufferSize, double sampleRate)
    {
        if (! initialised || (deviceName.isEmpty() && bufferSize <= 0 && sampleRate <= 0.0))
            return;

        auto setup = mainDeviceManager.getAudioDeviceSetup();
        if (deviceName.isNotEmpty())
        {
            // Asking for a device that is not there would close the open one and leave none.
            if (! deviceIsListed (mainDeviceManager, deviceName, true))
            {
                log::write ("ERROR restoring audio settings: No such device: " + deviceName);
                return;
            }
            setup.outputDeviceName = deviceName;
        }
        if (bufferSize > 0)
            setup.bufferSize = bufferSize;
        if (sampleRate > 0.0)
            setup.sampleRate = sampleRate;

        const auto error = mainDeviceManager.setAudioDeviceSetup (setup, true);
        if (error.isNotEmpty())
        {
            log::write ("ERROR restoring audio settings: " + error);
            if (mainDeviceManager.getCurrentAudioDevice() == nullptr)
                mainDeviceManager.initialise (0, 2, nullptr, true); // the default rather than silence
            return;
        }

        const auto applied = mainDeviceManager.getAudioDeviceSetup();
        log::write ("Audio settings restored: " + applied.outputDeviceName + ", buffer: " + juce::String (applied.bufferSize)
                    + ", rate: " + juce::String (applied.sampleRate));
    }

    AudioOutputs::DeviceChoice AudioOutputs::currentDeviceChoice() const
    {
        DeviceChoice choice;
        const auto setup = mainDeviceManager.getAudioDeviceSetup();
        choice.outputDevice = setup.outputDeviceName;
        choice.bufferSize = setup.bufferSize;
        choice.sampleRate = setup.sampleRate;

        if (auto* monitor = monitorDeviceManager.getCurrentAudioDevice())
            choice.monitorDevice = monitor->getName();
        else
            choice.monitorDevice = configuredMonitorDevice;
        choice.monitorEnabled = monitorEnabled;
        return choice;
    }

    void AudioOutputs::notify (juce::AudioDeviceManager& manager, DeviceNotice::Kind kind, const juce::String& deviceName)
    {
        if (onDeviceNotice)
            onDeviceNotice ({ kind, &manager == &monitorDeviceManager, deviceName });
    }

    AudioOutputs::DevicesInUse AudioOutputs::getDevicesInUse() const
    {
        DevicesInUse devices;
        if (auto* device = mainDeviceManager.getCurrentAudioDevice())
        {
            devices.mainDevice = device->getName();
            devices.bufferSize = device->getCurrentBufferSizeSamples();
        }
        if (auto* monitor = monitorDeviceManager.getCurrentAudioDevice())
            devices.monitorDevice = monitor->getName();
        return devices;
    }

    bool AudioOutputs::mainOutputRuns() const
    {
        if (! initialised)
            return true;
        auto* device = mainDeviceManager.getCurrentAudioDevice();
        return device != nullptr && device->isOpen() && device->isPlaying();
    }

    void AudioOutputs::updateAudioDeviceLabels()
    {
        if (onDevicesChanged)
            onDevicesChanged (getDevicesInUse());
    }

    void AudioOutputs::noteSettingsSaved()
    {
        // An output without an open device (lost, or a monitor that is off) keeps the device it
        // had: a save meanwhile must not make the program forget it.
        if (auto name = openDeviceName (mainDeviceManager); name.isNotEmpty())
            configuredOutputDevice = name;
        if (auto name = openDeviceName (monitorDeviceManager); name.isNotEmpty())
            configuredMonitorDevice = name;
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
        return reconnectTo (output.manager, output.configured, error);
    }

    bool AudioOutputs::reconnectTo (juce::AudioDeviceManager& manager, const juce::String& name, juce::String& error)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = name;
        error = manager.setAudioDeviceSetup (setup, true);
        return error.isEmpty() && openDeviceName (manager) == name;
    }

    bool AudioOutputs::isSupervised (juce::AudioDeviceManager& manager) const
    {
        return initialised && (&manager == &mainDeviceManager || monitorEnabled);
    }

    juce::String& AudioOutputs::lostDeviceOf (juce::AudioDeviceManager& manager)
    {
        return &manager == &mainDeviceManager ? lostOutputDevice : lostMonitorDevice;
    }

    bool AudioOutputs::closeIfStopped (juce::AudioDeviceManager& manager)
    {
        // A running device calls its manager back; one that was opened and no longer does (its
        // server or driver went away) keeps its name, so nothing would ever reopen it.
        auto* device = manager.getCurrentAudioDevice();
        if (device == nullptr || (device->isOpen() && device->isPlaying()))
            return false;

        const auto name = device->getName();
        lostDeviceOf (manager) = name;
        log::write (outputFor (manager).kind + " device stopped: " + name + " - closing it");
        manager.closeAudioDevice();

        if (&manager == &mainDeviceManager && onMainDeviceChanged)
            onMainDeviceChanged();
        updateAudioDeviceLabels();
        reportUnavailable (manager);
        return true;
    }

    void AudioOutputs::reportUnavailable (juce::AudioDeviceManager& manager)
    {
        const auto kind = outputFor (manager).kind;
        notify (manager, DeviceNotice::unavailable);
        log::write ("WARNING: " + kind + " device is now unavailable - all " + kind + " audio will be silent");
    }

    void AudioOutputs::reopenLost (juce::AudioDeviceManager& manager)
    {
        const auto output = outputFor (manager);
        auto& lost = lostDeviceOf (manager);
        const auto name = output.configured.isNotEmpty() ? output.configured : lost;
        if (name.isEmpty() || ! deviceIsListed (manager, name, true))
            return;

        log::write ("Periodic check: " + output.kind + " device " + name + " is available again - attempting to reconnect");
        juce::String error;
        if (! reconnectTo (manager, name, error))
        {
            log::write ("Failed to reconnect to " + output.kind + " device: " + error);
            return;
        }

        lost.clear();
        notify (manager, DeviceNotice::changed, name);
        log::write ("Successfully reconnected to " + output.kind + " device: " + name);
        if (&manager == &mainDeviceManager && onMainDeviceChanged)
            onMainDeviceChanged();
        updateAudioDeviceLabels();
        if (saveSettings)
            saveSettings();
    }

    void AudioOutputs::checkConfiguredDevices()
    {
        if (! initialised)
            return;

        for (auto* manager : { &mainDeviceManager, &monitorDeviceManager })
        {
            if (! isSupervised (*manager) || closeIfStopped (*manager) || ! autoReconnectEnabled)
                continue;

            if (manager->getCurrentAudioDevice() == nullptr)
                reopenLost (*manager);
            else
                periodicCheck (outputFor (*manager));
        }
    }

    void AudioOutputs::periodicCheck (const Output& output)
    {
        const auto open = openDeviceName (output.manager);
        if (output.configured.isEmpty() || output.manager.getCurrentAudioDevice() == nullptr || open == output.configured)
            return;
        if (! deviceIsListed (output.manager, output.configured, true))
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
            notify (output.manager, DeviceNotice::changed, output.configured);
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
        auto& manager = *static_cast<juce::AudioDeviceManager*> (source);
        // A monitor output that is off has no device, and closing it is no loss.
        if (! isSupervised (manager))
            return;

        changeHandlingActive = true;
        // A device that stopped by itself: closed and reported; the periodic check reopens it.
        if (closeIfStopped (manager))
        {
            changeHandlingActive = false;
            return;
        }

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
                    notify (output.manager, DeviceNotice::changed, output.configured);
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
                notify (manager, DeviceNotice::changed, device->getName());
                log::write ("Audio device changed - " + output.kind + ": " + device->getName());
            }
            else
            {
                notify (manager, DeviceNotice::unavailable);
                log::write ("WARNING: " + output.kind + " device is now unavailable - all " + output.kind + " audio will be silent");
            }
        }

        changeHandlingActive = false;
    }
}
