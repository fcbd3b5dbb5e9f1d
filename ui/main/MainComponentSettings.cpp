// The settings dialog as the main component opens it, and the one pass that applies what it
// reports to the running program and saves it.

#include "ui/main/MainComponent.h"
#include "ui/settings/SettingsDialog.h"

#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::ui
{
    using namespace zentrel::app;
    using namespace zentrel::ui::settings;

    namespace
    {
        juce::String yesNo (bool b) { return b ? "Yes" : "No"; }
        juce::String enabledText (bool b) { return b ? "enabled" : "disabled"; }
        juce::String trueFalse (bool b) { return b ? "true" : "false"; }
        juce::String oneDecimal (float v) { return juce::String (v, 1); }
        bool isUsablePort (int port) { return port >= 1 && port <= 65535; }

        bool isListed (juce::AudioIODeviceType& type, const juce::String& name)
        {
            type.scanForDevices();
            return type.getDeviceNames (false).contains (name);
        }

        int bufferInUse (juce::AudioDeviceManager& manager)
        {
            if (auto* device = manager.getCurrentAudioDevice())
                return device->getCurrentBufferSizeSamples();
            return manager.getAudioDeviceSetup().bufferSize;
        }
    }

    //==============================================================================
    // Opening and closing

    void MainComponent::showSettingsDialog()
    {
        showSettingsDialog (SettingsDialog::generalTab);
    }

    SettingsDialog* MainComponent::getSettingsDialog() const
    {
        return dynamic_cast<SettingsDialog*> (dialogs.getDialog());
    }

    void MainComponent::showSettingsDialog (int tabIndex)
    {
        logMessage ("showSettingsDialog() called");
        if (isSettingsLocked())
        {
            showStatusMessage (getText ("Settings are locked"), 3000);
            logMessage ("Settings access denied - admin lock enabled");
            return;
        }

        auto& outputs = engine.getOutputs();
        auto dialog = std::make_unique<SettingsDialog> (outputs.mainDeviceManager, outputs.monitorDeviceManager,
                                                        midiController.get(), oscController.get());
        auto& d = *dialog;
        d.onLog = [this] (const juce::String& line) { logMessage (line); };
        d.onClearRecentConfigs = [this] { clearRecentConfigsFromSettings(); };

        const auto& s = settingsValues;
        d.setLanguageSwedish (languageFlag == 1);
        d.setLightTheme (lightThemeFlag != 0);
        d.setShowAdminLockOption (s.adminLock.showOption);
        d.setPreCacheCloudFiles (s.preCacheCloudFiles);
        d.setEnableMediaControls (s.enableMediaControls);
        d.setShowVolumeControl (s.showVolumeControl);
        d.setShowLevelMeter (s.showLevelMeter);
        d.setRememberVolume (s.rememberVolume);
        d.setLinkToMasterVolume (s.linkToMasterVolume);
        d.setTalkVolumeReduction (s.talkVolumeReduction);
        d.setAutoReconnect (s.autoReconnectEnabled);
        // The size in use, so that OK without a change leaves the device alone.
        d.setBufferSize (bufferInUse (outputs.mainDeviceManager));
        d.setFadeInTime (s.fadeInTime);
        d.setFadeOutTime (s.fadeOutTime);
        d.setTimelineScale (s.timelineScale);
        d.setOscEnabled (s.oscEnabled);
        d.setOscReceivePort (s.oscReceivePort);
        d.setOscSendEnabled (s.oscSendEnabled);
        d.setOscSendPort (s.oscSendPort);
        d.setOscHosts (s.oscHosts);
        d.setMidiEnabled (midiManager->isEnabled());
        d.setMidiDevices (s.midiDevices);
        d.setMidiInputDevice (s.midiInputDevice);
        d.setMidiInputMappings (s.midiInputMappings);
        d.setMqttEnabled (s.mqttEnabled);
        d.setMqttBrokers (s.mqttBrokers);

        // 800 × 900 where the window has room; a smaller window gets a smaller dialog, so that OK
        // and Cancel, the only ways out, stay on screen.
        d.setSize (juce::jmin (SettingsDialog::defaultWidth, juce::jmax (400, getWidth() - 20)),
                   juce::jmin (SettingsDialog::defaultHeight, juce::jmax (400, getHeight() - 20)));

        juce::Component::SafePointer<SettingsDialog> opened (&d);
        d.onOk = [this, opened] { if (opened != nullptr) onSettingsConfirmed(); };
        d.onCancel = [this, opened] { if (opened != nullptr) onSettingsCancelled(); };

        showDialog (std::move (dialog));
        d.selectTab (tabIndex);
    }

    void MainComponent::onSettingsCancelled()
    {
        logMessage ("Settings cancelled");
        // Until it goes, a second click (already queued) finds the dialog disabled.
        if (auto* dialog = getSettingsDialog())
            dialog->setEnabled (false);
        closeSettingsDialogLater();
    }

    void MainComponent::clearRecentConfigsFromSettings()
    {
        settingsValues.recentConfigs.clear();
        saveSettings();
        showStatusMessage (getText ("recent_configs_cleared"), 3000);
        logMessage ("Recent configs list cleared");
    }

    void MainComponent::onSettingsConfirmed()
    {
        if (auto* dialog = getSettingsDialog(); dialog != nullptr && dialog->isEnabled())
        {
            dialog->setEnabled (false);
            const auto before = settingsValues;
            applySettings (before, dialog->chosenValues (before), { dialog->isMainOutputChosen(), dialog->isMonitorOutputChosen() });
            closeSettingsDialogLater();
        }
    }

    //==============================================================================
    // Widgets the settings drive

    void MainComponent::setShowVolumeControl (bool show)
    {
        settingsValues.showVolumeControl = show;
        for (juce::Component* c : { (juce::Component*) &volumePanel, (juce::Component*) &masterVolumeSlider,
                                    (juce::Component*) &volumeValueLabel, (juce::Component*) &muteButton, (juce::Component*) &levelMeter })
            c->setVisible (show);
        resized();
        repaint();
    }

    //==============================================================================
    // Output devices

    void MainComponent::showOutputFailure (const juce::String& text, int durationMs)
    {
        // The device managers announce their changes through messages already waiting; this one
        // comes after them.
        juce::Component::SafePointer<MainComponent> self (this);
        juce::MessageManager::callAsync ([self, text, durationMs]
        {
            if (self != nullptr)
                self->showStatusMessage (text, durationMs);
        });
    }

    void MainComponent::applyMainOutput (const juce::String& name, int bufferSize, bool chosen)
    {
        auto& outputs = engine.getOutputs();
        auto& manager = outputs.mainDeviceManager;
        auto* type = manager.getCurrentDeviceTypeObject();
        if (type == nullptr)
            return;

        auto setup = manager.getAudioDeviceSetup();
        const bool open = manager.getCurrentAudioDevice() != nullptr;
        if (name.isEmpty())
        {
            // An empty list must not close the output a show may be playing through.
            logMessage ("WARNING: No main audio output chosen - keeping " + (open ? setup.outputDeviceName : juce::String ("no device")));
            showOutputFailure (getText ("status_output_none_chosen"), 5000);
            return;
        }
        const bool nameChanged = ! open || name != setup.outputDeviceName;
        const bool bufferChanged = bufferSize > 0 && bufferSize != bufferInUse (manager);
        // The open device may stand in for the configured one that is missing (the list shows it
        // all the same). Chosen in the list, it is the configured one from now on: saved, and kept
        // when the missing one appears.
        const bool standInChosen = chosen && ! nameChanged && outputs.configuredOutputDevice.isNotEmpty()
                                && name != outputs.configuredOutputDevice;
        if (standInChosen)
        {
            logMessage ("Main audio device chosen in place of " + outputs.configuredOutputDevice + ": " + name);
            outputs.configuredOutputDevice = name;
        }
        if (! nameChanged && ! bufferChanged)
        {
            logMessage ("Main audio device unchanged: " + name);
            return;
        }
        if (! isListed (*type, name))
        {
            logMessage ("ERROR: Main audio device not available: " + name);
            showOutputFailure (getText ("status_output_not_available").replace ("{DEVICE}", name), 5000);
            return;
        }

        const auto previous = setup;
        setup.outputDeviceName = name;
        if (bufferSize > 0)
            setup.bufferSize = bufferSize;
        const auto error = manager.setAudioDeviceSetup (setup, true);
        if (error.isNotEmpty())
        {
            showOutputFailure ("Failed to change audio device: " + error, 3000);
            logMessage ("Error changing main audio device: " + error);
            // A refused device can leave none open: the previous one comes back.
            if (manager.getCurrentAudioDevice() == nullptr && previous.outputDeviceName.isNotEmpty())
                manager.setAudioDeviceSetup (previous, true);
            outputs.updateAudioDeviceLabels();
            return;
        }
        // A device chosen in the list becomes the configured one. A new buffer size alone leaves
        // it as it was: the open device may only stand in for the configured one that is missing.
        if (nameChanged || chosen)
            outputs.configuredOutputDevice = name;
        showStatusMessage ("Audio device changed to: " + name, 3000);
        logMessage ("Successfully changed main audio device");
        outputs.updateAudioDeviceLabels();
    }

    void MainComponent::applyMonitorOutput (const juce::String& name, int bufferSize, bool chosen)
    {
        auto& outputs = engine.getOutputs();
        auto& manager = outputs.monitorDeviceManager;
        auto* mainType = outputs.mainDeviceManager.getCurrentDeviceTypeObject();
        if (mainType == nullptr)
            return;
        if (name.isEmpty())
        {
            logMessage ("No monitor audio output chosen - monitor output unchanged");
            return;
        }

        const bool wasEnabled = outputs.isMonitorEnabled();
        auto* device = manager.getCurrentAudioDevice();
        const bool nameChanged = ! wasEnabled || device == nullptr || device->getName() != name
                              || manager.getCurrentAudioDeviceType() != mainType->getTypeName();
        const bool bufferChanged = wasEnabled && bufferSize > 0 && bufferSize != bufferInUse (manager);
        // As for the main output: the open device chosen in the list replaces a configured one
        // that is missing.
        const bool standInChosen = chosen && ! nameChanged && outputs.configuredMonitorDevice.isNotEmpty()
                                && name != outputs.configuredMonitorDevice;
        if (standInChosen)
        {
            logMessage ("Monitor audio device chosen in place of " + outputs.configuredMonitorDevice + ": " + name);
            outputs.configuredMonitorDevice = name;
        }
        if (! nameChanged && ! bufferChanged)
        {
            logMessage ("Monitor audio device unchanged: " + name);
            return;
        }
        // The list offers the main output's device type; the monitor follows it. Its own list of
        // that type is made now (the one made when it first opened knows nothing of a device that
        // appeared since, nor of one that went), and that one list both says whether the device
        // is there and opens it.
        juce::AudioIODeviceType* monitorType = nullptr;
        for (auto* type : manager.getAvailableDeviceTypes())
            if (type->getTypeName() == mainType->getTypeName())
                monitorType = type;
        if (monitorType == nullptr || ! isListed (*monitorType, name))
        {
            // Nothing has been touched: the monitor output stays as it was.
            logMessage ("ERROR: Monitor audio device not available: " + name);
            showOutputFailure (getText ("status_monitor_not_available").replace ("{DEVICE}", name), 5000);
            return;
        }

        // The output is switched on only once its device opened.
        juce::String error;
        const auto previousType = manager.getCurrentAudioDeviceType();
        const auto previous = manager.getAudioDeviceSetup();
        const bool hadDevice = device != nullptr;
        if (manager.getCurrentAudioDeviceType() != mainType->getTypeName())
            manager.setCurrentAudioDeviceType (mainType->getTypeName(), true);
        auto setup = manager.getAudioDeviceSetup();
        const auto* open = manager.getCurrentAudioDevice();
        if (open == nullptr || open->getName() != name || (bufferSize > 0 && bufferSize != bufferInUse (manager)))
        {
            setup.outputDeviceName = name;
            setup.inputDeviceName = {};
            if (bufferSize > 0)
                setup.bufferSize = bufferSize;
            error = manager.setAudioDeviceSetup (setup, true);
        }

        if (error.isNotEmpty())
        {
            // A failed change leaves the manager with no device open (a device that went between
            // the list and the open is one of these).
            if (! wasEnabled || ! hadDevice)
            {
                // Nothing to go back to: an output that is off stays off and keeps no device
                // open, one that had lost its device stays waiting for it.
                if (! wasEnabled)
                    manager.closeAudioDevice();
                if (! isListed (*monitorType, name))
                {
                    logMessage ("ERROR: Monitor audio device not available: " + name);
                    showOutputFailure (getText ("status_monitor_not_available").replace ("{DEVICE}", name), 5000);
                }
                else
                {
                    // The device is there and would not open: its own words say why.
                    logMessage ("ERROR: Failed to open monitor audio device: " + name + " - " + error);
                    showOutputFailure (getText ("status_monitor_open_failed").replace ("{DEVICE}", name).replace ("{ERROR}", error), 5000);
                }
            }
            else
            {
                logMessage ("Error changing monitor audio device: " + error);
                // The previous device comes back. When it cannot, the output goes off rather than
                // stay on with nothing to play into.
                if (manager.getCurrentAudioDeviceType() != previousType)
                    manager.setCurrentAudioDeviceType (previousType, true);
                if (manager.getCurrentAudioDevice() == nullptr || manager.getCurrentAudioDevice()->getName() != previous.outputDeviceName)
                    manager.setAudioDeviceSetup (previous, true);
                if (manager.getCurrentAudioDevice() != nullptr)
                {
                    logMessage ("Monitor audio device kept: " + previous.outputDeviceName);
                    showOutputFailure (getText ("status_monitor_change_failed").replace ("{DEVICE}", previous.outputDeviceName)
                                                                               .replace ("{ERROR}", error), 5000);
                }
                else
                {
                    outputs.setMonitorEnabled (false);
                    logMessage ("WARNING: Monitor output switched off - neither " + name + " nor " + previous.outputDeviceName + " could be opened");
                    showOutputFailure (getText ("status_monitor_switched_off").replace ("{ERROR}", error), 5000);
                }
            }
        }
        else
        {
            // A new buffer size alone leaves the configured device as it was, as for the main output.
            if (nameChanged || chosen)
                outputs.configuredMonitorDevice = name;
            logMessage ("Successfully changed monitor audio device to: " + name);
            if (! wasEnabled)
            {
                outputs.setMonitorEnabled (true);
                logMessage ("Monitor output enabled");
            }
        }
        outputs.updateAudioDeviceLabels();
    }

    //==============================================================================
    // The apply pass, the one door through which settings change: every value in a fixed order,
    // each change from `before` acted on, then saved. `before` is what is in force when it starts.

    void MainComponent::applySettings (const zentrel::model::SettingsValues& before, const zentrel::model::SettingsValues& after,
                                       OutputPicks picks)
    {
        auto& s = settingsValues;

        // 1, 2. What was chosen.
        logMessage ("Settings confirmed");
        const auto mainName = after.audioDevice;
        const auto monitorName = after.monitorDevice;
        const int bufferSize = after.bufferSize;
        const bool showVolume = after.showVolumeControl;
        const bool autoReconnect = after.autoReconnectEnabled;
        logMessage ("Selected main device: " + mainName);
        logMessage ("Selected monitor device: " + monitorName);
        logMessage ("Selected buffer size: " + juce::String (bufferSize));
        logMessage ("Selected show volume control: " + yesNo (showVolume));
        logMessage ("Selected auto-reconnect: " + yesNo (autoReconnect));

        // 3, 4. Devices: only what changed, never to an empty name.
        applyMainOutput (mainName, bufferSize, picks.main);
        applyMonitorOutput (monitorName, bufferSize, picks.monitor);

        // 5, 6.
        if (showVolume != before.showVolumeControl)
        {
            setShowVolumeControl (showVolume);
            logMessage ("Show volume control changed to: " + yesNo (showVolume));
        }
        if (autoReconnect != before.autoReconnectEnabled)
        {
            s.autoReconnectEnabled = autoReconnect;
            engine.getOutputs().autoReconnectEnabled = autoReconnect;
            logMessage ("Auto-reconnect changed to: " + enabledText (autoReconnect));
        }

        // 7. Fades.
        s.fadeInTime = after.fadeInTime;
        s.fadeOutTime = after.fadeOutTime;
        engine.fadeInTime = s.fadeInTime;
        engine.fadeOutTime = s.fadeOutTime;
        logMessage ("Fade in time set to: " + oneDecimal (s.fadeInTime) + "s");
        logMessage ("Fade out time set to: " + oneDecimal (s.fadeOutTime) + "s");

        // 8. Level meter and its scale: one toggle. After step 5, so this visibility wins; with the
        // volume control hidden the meter keeps its last place, behind the pages.
        const bool meter = after.showLevelMeter;
        s.showLevelMeter = meter;
        levelMeter.setVisible (meter);
        logMessage ("Level meter: " + enabledText (meter));
        s.showLevelMeterMarkings = meter;
        levelMeter.setShowScale (meter);
        logMessage ("Level meter markings: " + enabledText (meter));

        // 9. Volume markings: with the volume control shown and the meter off.
        s.showVolumeMarkings = s.showVolumeControl && ! meter;
        volumeSliderLookAndFeel.showMarkings = s.showVolumeMarkings;
        masterVolumeSlider.repaint();
        logMessage ("Volume markings: " + enabledText (s.showVolumeMarkings));

        // 10. Remember volume.
        s.rememberVolume = after.rememberVolume;
        logMessage ("Remember volume: " + enabledText (s.rememberVolume));

        // 11. Link to the system volume.
        const bool link = after.linkToMasterVolume;
        const bool linkChanged = link != before.linkToMasterVolume;
        s.linkToMasterVolume = link;
        engine.getMasterVolume().linkToMasterVolume = link;
        logMessage ("Link to master volume: " + enabledText (link));
        if (linkChanged)
        {
            const auto v = (float) masterVolumeSlider.getValue();
            auto& volume = engine.getSystemVolume();
            if (link)
            {
                if (! volume.hasEndpoint())
                {
                    logMessage ("Endpoint volume not initialized - initializing now...");
                    auto* device = engine.getOutputs().mainDeviceManager.getCurrentAudioDevice();
                    engine.initializeEndpointVolumeControl (device != nullptr ? device->getName() : juce::String());
                }
                engine.getMasterVolume().setEndpointVolume (v);
                if (volume.hasSession())
                    volume.setSessionVolume (1.0f);
                if (volume.hasEndpoint())
                {
                    logMessage ("Switched to linked mode - app volume set to 100%, controlling Windows master volume");
                }
                else
                {
                    logMessage ("WARNING: Could not initialize endpoint volume control - link to master volume may not work");
                }
            }
            else
            {
                engine.setAppVolume (v);
                logMessage ("Switched to unlinked mode - controlling app volume only");
            }
        }

        // 12. TALK (the slider's whole percent).
        s.talkVolumeReduction = after.talkVolumeReduction;
        engine.getMasterVolume().talkVolumeReduction = s.talkVolumeReduction;
        logMessage ("Talk volume reduction set to: " + juce::String ((int) std::floor (s.talkVolumeReduction * 100.0f + 0.001f)) + "%");

        // 13. Timeline.
        s.timelineScale = after.timelineScale;
        timeline.setScale (s.timelineScale);
        logMessage ("Timeline scale set to: " + oneDecimal (s.timelineScale) + " px/sec");

        // 14. Language: texts looked up from now on.
        const bool swedish = (after.language == 1);
        languageFlag = swedish ? 1 : 0;
        logMessage ("Language set to: " + juce::String (swedish ? "Swedish" : "English"));

        // 15. Theme.
        const bool light = (after.theme != 0);
        if (light != (lightThemeFlag != 0))
        {
            lightThemeFlag = light ? 1 : 0;
            logMessage ("Theme set to: " + juce::String (light ? "Light" : "Dark"));
            applyThemeColours();
            volumeValueLabel.setColour (juce::Label::textColourId, Theme::text());
        }

        applyOscSettings (after);
        applyMidiSettings (after);

        // 22. MQTT values (the connections follow in 26).
        s.mqttEnabled = after.mqttEnabled;
        s.mqttBrokers = after.mqttBrokers;

        // 23, 24.
        s.adminLock.showOption = after.adminLock.showOption;
        logMessage ("Show admin lock option: " + enabledText (s.adminLock.showOption));
        s.preCacheCloudFiles = after.preCacheCloudFiles;
        logMessage ("Pre-cache cloud files: " + enabledText (s.preCacheCloudFiles));

        // 25. Media keys.
        const bool mediaKeysOn = after.enableMediaControls;
        if (mediaKeysOn != before.enableMediaControls)
        {
            s.enableMediaControls = mediaKeysOn;
            if (mediaKeysOn)
            {
                enableMediaKeys();
                // The setting is on either way; the keys themselves may all be held by the desktop
                // or another program, and the operator must not believe they work here then.
                showStatusMessage (isMediaKeysHooked() ? "Windows Media Controls enabled"
                                                       : "Failed to register keyboard hook for media keys", 3000);
            }
            else
            {
                disableMediaKeys();
                showStatusMessage ("Windows Media Controls disabled", 3000);
            }
            logMessage ("Windows Media Controls: " + enabledText (mediaKeysOn));
        }

        // 26. MQTT connections, dropped and made again on every OK. Each enabled broker has a
        // connection and a thread of its own, so OK never waits for a broker: the outcome of each
        // attempt is logged when it comes.
        mqttController->disconnect (mqttDisconnectFlushMs);
        if (s.mqttEnabled)
            for (auto& broker : s.mqttBrokers)
                if (broker.enabled)
                    connectMqttBroker (broker, true);
        mqttIndicator.setVisible (s.mqttEnabled);
        logMessage ("MQTT settings updated - enabled: " + trueFalse (s.mqttEnabled) + ", brokers: " + juce::String ((int) s.mqttBrokers.size()));

        // 27.
        repaint();
        saveSettings();
    }

    void MainComponent::applyOscSettings (const zentrel::model::SettingsValues& after)
    {
        auto& s = settingsValues;
        const int port = after.oscReceivePort;
        const bool enable = after.oscEnabled;

        // Starts the receiver on the port; true only when it listens on exactly that port.
        auto startOn = [this] (int p)
        {
            if (oscController == nullptr || ! isUsablePort (p))
                return false;
            return oscController->startReceiver (p) && oscController->isRunning() && oscController->getBoundReceivePort() == p;
        };

        // Starts the receiver on the new port and tells the log and the status line how it went,
        // each text followed by the port; a failed start leaves the receiver stopped.
        struct Report { const char* log; const char* status; };
        auto startReporting = [&] (Report started, Report failed)
        {
            const bool ok = startOn (port);
            if (! ok && oscController != nullptr)
                oscController->stopReceiver();
            const auto& report = ok ? started : failed;
            logMessage (report.log + juce::String (port));
            showStatusMessage (report.status + juce::String (port), 3000);
        };

        // 16. Enable.
        if (enable != s.oscEnabled)
        {
            s.oscEnabled = enable;
            if (enable)
            {
                startReporting ({ "OSC enabled: started on port ", "OSC enabled on port " },
                                { "OSC enabled: failed to start on port ", "Failed to enable OSC on port " });
            }
            else if (oscController != nullptr)
            {
                oscController->stopReceiver();
                logMessage ("OSC disabled");
                showStatusMessage ("OSC disabled", 3000);
            }
            oscIndicator.setVisible (s.oscEnabled);
            repaint();
        }

        // 17. Receive port.
        if (! s.oscEnabled)
        {
            if (isUsablePort (port))
                s.oscReceivePort = port;
        }
        else if (port != s.oscReceivePort)
        {
            if (isUsablePort (port))
                s.oscReceivePort = port;
            if (oscController != nullptr)
                oscController->stopReceiver();
            startReporting ({ "OSC port changed to: ", "OSC port changed to " },
                            { "OSC failed to start on new port: ", "Failed to start OSC on port " });
        }

        // 18. Feedback (each message connects to the port when it goes out).
        const bool feedback = after.oscSendEnabled;
        const int feedbackPort = after.oscSendPort;
        if (feedback != s.oscSendEnabled || feedbackPort != s.oscSendPort)
        {
            if (isUsablePort (feedbackPort))
                s.oscSendPort = feedbackPort;
            s.oscSendEnabled = feedback && isUsablePort (feedbackPort);
            logMessage ("OSC feedback " + enabledText (s.oscSendEnabled) + " on port " + juce::String (feedbackPort));
            if (s.oscSendEnabled)
                showStatusMessage ("OSC feedback enabled", 3000);
            else
                logMessage ("OSC send disabled");
        }

        // 19. Hosts.
        s.oscHosts = after.oscHosts;
        logMessage ("Updated OSC hosts list - " + juce::String ((int) s.oscHosts.size()) + " hosts configured");
        logMessage ("OSC settings updated - enabled: " + trueFalse (s.oscEnabled) + ", port: " + juce::String (s.oscReceivePort));
    }

    void MainComponent::applyMidiSettings (const zentrel::model::SettingsValues& after)
    {
        auto& s = settingsValues;

        // 20. Outputs.
        s.midiEnabled = after.midiEnabled;
        midiManager->setEnabled (s.midiEnabled);
        midiManager->clearDevices();
        s.midiDevices.clear();
        for (auto& device : after.midiDevices)
        {
            midiManager->addDevice (device);
            s.midiDevices.push_back (device);
        }
        midiIndicator.setVisible (s.midiEnabled);
        logMessage ("MIDI settings updated - enabled: " + trueFalse (s.midiEnabled) + ", devices: " + juce::String ((int) s.midiDevices.size()));
        repaint();

        // 21. Input: the chosen identifier is kept even when its device is absent now, so it is
        // opened again once it is back.
        s.midiInputDevice = after.midiInputDevice;
        s.midiInputMappings = after.midiInputMappings;
        if (midiController != nullptr)
            restartMidiInput ("ERROR");
        logMessage ("MIDI input updated - device: " + (s.midiInputDevice.isNotEmpty() ? s.midiInputDevice : juce::String ("Disabled"))
                    + ", mappings: " + juce::String ((int) s.midiInputMappings.size()));
    }
}
