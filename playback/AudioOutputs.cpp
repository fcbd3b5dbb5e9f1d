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

        // The kind of device (ALSA, JACK) that lists an output of that name, the manager's current
        // kind first; none when no kind does. With `rescan`, each kind looks for devices afresh
        // first (a server that came back is not in the list it made before). Not only the current
        // kind: with nothing open it is simply the first kind, and a JACK server that starts after
        // the program would never be found.
        juce::AudioIODeviceType* typeListing (juce::AudioDeviceManager& manager, const juce::String& name, bool rescan = false)
        {
            if (name.isEmpty())
                return nullptr;
            auto* current = manager.getCurrentDeviceTypeObject();
            juce::Array<juce::AudioIODeviceType*> types { current };
            for (auto* type : manager.getAvailableDeviceTypes())
                types.addIfNotAlreadyThere (type);

            for (auto* type : types)
            {
                if (type == nullptr)
                    continue;
                if (rescan)
                    type->scanForDevices();
                if (type->getDeviceNames (false).contains (name))
                    return type;
            }
            return nullptr;
        }

        // The open device is not the configured one: it was opened only because that one is
        // missing (the default at start, or the framework's fallback when it went). Choosing a
        // device in the settings makes it the configured one first.
        bool standsIn (const juce::AudioDeviceManager& manager, const juce::String& configured)
        {
            auto* device = manager.getCurrentAudioDevice();
            return device != nullptr && configured.isNotEmpty() && device->getName() != configured;
        }

        bool deviceIsListed (juce::AudioDeviceManager& manager, const juce::String& name, bool rescan = false)
        {
            return typeListing (manager, name, rescan) != nullptr;
        }

        // Makes the manager's current kind of device the one that lists the device, so that a set-up
        // naming it can open it. The open device of another kind is closed first (the framework
        // would otherwise pause the message thread for a while after closing it).
        void useTypeOf (juce::AudioDeviceManager& manager, const juce::String& name)
        {
            auto* type = typeListing (manager, name);
            if (type == nullptr || type->getTypeName() == manager.getCurrentAudioDeviceType())
                return;
            manager.closeAudioDevice();
            manager.setCurrentAudioDeviceType (type->getTypeName(), false);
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
        listening = true;
    }

    void AudioOutputs::stopListening()
    {
        mainDeviceManager.removeChangeListener (this);
        monitorDeviceManager.removeChangeListener (this);
        listening = false;
    }

    void AudioOutputs::shutdown()
    {
        if (! initialised)
            return;
        initialised = false;

        stopListening();
        mainDeviceManager.removeAudioCallback (&mainPlayer);
        if (monitorEnabled)
            monitorDeviceManager.removeAudioCallback (&monitorPlayer);
        monitorEnabled = false;
        mainDeviceManager.closeAudioDevice();
        monitorDeviceManager.closeAudioDevice();
    }

    bool AudioOutputs::isListed (const juce::String& deviceName)
    {
        return deviceIsListed (mainDeviceManager, deviceName, true);
    }

    void AudioOutputs::setMonitorEnabled (bool enabled)
    {
        monitorAwaited = false;
        if (enabled == monitorEnabled)
            return;
        monitorEnabled = enabled;

        if (enabled)
        {
            // The device opened for it, else the configured one when it is listed, else the
            // default one.
            if (monitorDeviceManager.getCurrentAudioDevice() == nullptr)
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
        if (! initialised)
            return;

        // What was saved stays wanted until it can be opened: a device that is not there yet (an
        // audio server that starts after the program) is opened when it appears, and a save
        // meanwhile keeps it.
        if (bufferSize > 0)
            configuredBufferSize = bufferSize;
        if (sampleRate > 0.0)
            configuredSampleRate = sampleRate;

        auto setup = mainDeviceManager.getAudioDeviceSetup();
        if (deviceName.isNotEmpty())
        {
            // Asking for a device that is not there would close the open one and leave none.
            if (! deviceIsListed (mainDeviceManager, deviceName, true))
            {
                log::write ("ERROR restoring audio settings: No such device: " + deviceName);
                return;
            }
            useTypeOf (mainDeviceManager, deviceName);
            setup = mainDeviceManager.getAudioDeviceSetup();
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
        // While no device was ever opened, or one stands in for the configured one that is not
        // there (an audio server that starts after the program), what is wanted is what the
        // settings said: the stand-in and its set-up are never saved in its place.
        const bool standIn = standsIn (mainDeviceManager, configuredOutputDevice);
        if (choice.outputDevice.isEmpty() || standIn)
        {
            choice.outputDevice = configuredOutputDevice;
            if (configuredBufferSize > 0 || standIn)
                choice.bufferSize = configuredBufferSize;
            if (configuredSampleRate > 0.0 || standIn)
                choice.sampleRate = configuredSampleRate;
        }

        if (auto* monitor = monitorDeviceManager.getCurrentAudioDevice(); monitor != nullptr && ! standsIn (monitorDeviceManager, configuredMonitorDevice))
            choice.monitorDevice = monitor->getName();
        else
            choice.monitorDevice = configuredMonitorDevice;
        choice.monitorEnabled = monitorEnabled || monitorAwaited;
        return choice;
    }

    void AudioOutputs::notify (juce::AudioDeviceManager& manager, DeviceNotice::Kind kind, const juce::String& deviceName)
    {
        if (onDeviceNotice)
            onDeviceNotice ({ kind, &manager == &monitorDeviceManager, deviceName });
    }

    AudioOutputs::ServerStateNews AudioOutputs::tellServerState (juce::AudioDeviceManager& manager)
    {
        const auto state = jackOutputState (manager.getCurrentAudioDevice());
        if (! state.has_value())
            return {};

        const auto kind = outputFor (manager).kind;
        const auto deviceName = openDeviceName (manager);
        auto& told = &manager == &mainDeviceManager ? mainStateTold : monitorStateTold;
        ServerStateNews news;
        news.unconnected = state->unconnected;
        if (told.client != state->id)
        {
            told = { state->id, false };
            if (state->clientName != state->wantedName)
            {
                log::write ("WARNING: The JACK client name " + state->wantedName + " is taken - the " + kind + " plays as "
                            + state->clientName + " until it opens again");
                notify (manager, DeviceNotice::renamed, state->clientName);
                news.warned = true;
            }
        }
        else if (told.unconnected && ! state->unconnected)
        {
            // Connected after all (by a patchbay, say).
            told.unconnected = false;
            log::write (kind + " device " + deviceName + ": its JACK ports are connected now");
            notify (manager, DeviceNotice::changed, deviceName);
        }

        if (state->unconnected && ! told.unconnected)
        {
            told.unconnected = true;
            log::write ("WARNING: " + kind + " device " + deviceName + " opened, but the JACK server left its ports unconnected - all "
                        + kind + " audio is silent until they are connected");
            notify (manager, DeviceNotice::unconnected, deviceName);
            news.warned = true;
        }
        return news;
    }

    void AudioOutputs::reportOpened (juce::AudioDeviceManager& manager, const juce::String& successLine)
    {
        const auto news = tellServerState (manager);
        // Nobody is told of a success while nothing is heard, and a warning stays in sight.
        if (news.unconnected)
            return;
        if (successLine.isNotEmpty())
            log::write (successLine);
        if (! news.warned)
            notify (manager, DeviceNotice::changed, openDeviceName (manager));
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
        if (device == nullptr || ! device->isOpen() || ! device->isPlaying())
            return false;

        // A device can look open and running while its server or driver has stopped calling it
        // (a server that hangs is taken for gone only after a while): a cue started now would be
        // heard whenever it calls again, seconds late. Several periods without a call are far
        // beyond any hiccup of a working output.
        const auto rate = device->getCurrentSampleRate();
        const auto periodMs = rate > 0.0 ? 1000.0 * device->getCurrentBufferSizeSamples() / rate : 0.0;
        const auto limitMs = (juce::uint32) juce::jmax (500.0, 8.0 * periodMs);
        return juce::Time::getMillisecondCounter() - sessionStage.getLastBlockMs() < limitMs;
    }

    void AudioOutputs::updateAudioDeviceLabels()
    {
        if (onDevicesChanged)
            onDevicesChanged (getDevicesInUse());
    }

    void AudioOutputs::noteSettingsSaved()
    {
        // An output without an open device (lost, or a monitor that is off) keeps the device it
        // had, and so does one open on a device standing in for it: a save meanwhile must not
        // make the program forget it.
        if (auto name = openDeviceName (mainDeviceManager); name.isNotEmpty() && ! standsIn (mainDeviceManager, configuredOutputDevice))
        {
            configuredOutputDevice = name;
            const auto setup = mainDeviceManager.getAudioDeviceSetup();
            configuredBufferSize = setup.bufferSize;
            configuredSampleRate = setup.sampleRate;
        }
        if (auto name = openDeviceName (monitorDeviceManager); name.isNotEmpty() && ! standsIn (monitorDeviceManager, configuredMonitorDevice))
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
        useTypeOf (manager, name);
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = name;
        if (&manager == &mainDeviceManager)
        {
            if (configuredBufferSize > 0)
                setup.bufferSize = configuredBufferSize;
            if (configuredSampleRate > 0.0)
                setup.sampleRate = configuredSampleRate;
        }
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
        auto name = output.configured.isNotEmpty() ? output.configured : lost;
        if (name.isNotEmpty())
        {
            if (! deviceIsListed (manager, name, true))
                return;
        }
        else if (&manager == &mainDeviceManager)
        {
            // A main output that never had a device (none was there when the program started,
            // and none is chosen) takes the default one once there is one; the look for it has
            // just scanned every kind of device.
            name = defaultOutputDevice (manager);
            if (name.isEmpty())
                return;
        }
        else
        {
            return;
        }

        log::write ("Periodic check: " + output.kind + " device " + name + " is available again - attempting to reconnect");
        juce::String error;
        if (! reconnectTo (manager, name, error))
        {
            log::write ("Failed to reconnect to " + output.kind + " device: " + error);
            return;
        }

        lost.clear();
        reportOpened (manager, "Successfully reconnected to " + output.kind + " device: " + name);
        if (&manager == &mainDeviceManager && onMainDeviceChanged)
            onMainDeviceChanged();
        updateAudioDeviceLabels();
        if (saveSettings)
            saveSettings();
    }

    juce::String AudioOutputs::defaultOutputDevice (juce::AudioDeviceManager& manager)
    {
        for (auto* type : manager.getAvailableDeviceTypes())
        {
            type->scanForDevices();
            const auto names = type->getDeviceNames (false);
            if (! names.isEmpty())
                return names[juce::jmax (0, type->getDefaultDeviceIndex (false))];
        }
        return {};
    }

    void AudioOutputs::checkConfiguredDevices()
    {
        if (! initialised)
            return;

        if (monitorAwaited && autoReconnectEnabled && isListed (configuredMonitorDevice))
        {
            log::write ("Periodic check: Monitor device " + configuredMonitorDevice + " is available - enabling the monitor output");
            setMonitorEnabled (true);
            if (monitorDeviceManager.getCurrentAudioDevice() != nullptr)
                reportOpened (monitorDeviceManager, {});
            updateAudioDeviceLabels();
        }

        for (auto* manager : { &mainDeviceManager, &monitorDeviceManager })
        {
            if (! isSupervised (*manager) || closeIfStopped (*manager) || ! autoReconnectEnabled)
                continue;

            if (manager->getCurrentAudioDevice() == nullptr)
            {
                reopenLost (*manager);
            }
            else
            {
                tellServerState (*manager);
                periodicCheck (outputFor (*manager));
            }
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
            reportOpened (output.manager, "Successfully reconnected to " + output.kind + " device: " + output.configured);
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
                    reportOpened (manager, "Successfully reconnected to " + output.kind + " device: " + output.configured);
            }
        }

        if (&manager == &mainDeviceManager && onMainDeviceChanged)
            onMainDeviceChanged();

        updateAudioDeviceLabels();

        if (! attempted)
        {
            if (auto* device = manager.getCurrentAudioDevice())
            {
                log::write ("Audio device changed - " + output.kind + ": " + device->getName());
                reportOpened (manager, {});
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
