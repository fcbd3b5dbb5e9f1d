#include "ui/main/MainComponent.h"
#include "ui/main/FileChoosers.h"
#include "ui/main/MediaKeys.h"
#include "ui/main/TimelineFeed.h"

#include "app/EmbeddedResources.h"
#include "model/MediaPathResolver.h"
#include <stdexcept>
#include <cstring>
#include "app/Log.h"
#include "app/Paths.h"
#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::ui
{
    using namespace zentrel::app;
    using namespace zentrel::model;
    using namespace zentrel::control;
    using namespace zentrel::ui::exchange;

    namespace
    {
        // The program's logo: a turquoise rounded square with a white eighth note.
        const char* logoSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">
<rect x="16" y="16" width="480" height="480" rx="96" ry="96" fill="#2ed1c3"/>
<ellipse cx="214" cy="360" rx="66" ry="50" fill="#ffffff" transform="rotate(-20 214 360)"/>
<rect x="262" y="118" width="22" height="250" fill="#ffffff"/>
<path d="M284 118 C 330 150 372 170 360 250 C 352 210 320 196 284 190 Z" fill="#ffffff"/>
</svg>)svg";

        // The FADE OUT button's own icon.
        const char* fadeOutSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="22" height="17" viewBox="0 0 22 17">
<polygon points="0,4 4.172,4 14.172,14 17,14 17,17 22,12 17,7 17,10 15.828,10 5.828,0 0,0 0,4" fill="#000000"/>
</svg>)";

        juce::String enabledText (bool b) { return b ? "enabled" : "disabled"; }
        juce::String trueFalse (bool b) { return b ? "true" : "false"; }

        juce::String resourceText (const char* name)
        {
            int size = 0;
            if (auto* data = getNamedResource (name, size))
                return juce::String::fromUTF8 (data, size);
            return {};
        }
    }

    //==============================================================================
    MainComponent::MainComponent (std::function<void (const juce::String&)> statusCallback)
        : startupStatus (std::move (statusCallback))
    {
        // 2. The log of this run beside the executable (the settings folder when that cannot be
        // written); the previous run's log is deleted.
        logFile = zentrel::app::log::startNewRun (zentrel::app::paths::executableFolder(), [] { return zentrel::app::paths::appDataFolder(); });
        startTimeMs = juce::Time::getMillisecondCounterHiRes();
        logMessage ("=== Zentrel Started ===");
        logMessage ("Log file location: " + logFile.getFullPathName());

        pageManager = std::make_unique<PageManager> (*this);
        // The tab strip and the < > buttons follow the page shown from the first page on: the
        // autoload below builds and switches pages before the widgets are set up.
        pageTabs.onTabRightClicked = [this] (int index, int x, int y) { pageManager->showPageTabMenu (index, x, y); };
        pageTabs.onCurrentTabChanged = [this] (int index) { onCurrentTabChanged (index); };
        buildAudioAndControllers();

        // 7. Settings.
        reportPhase ("Loading settings...");
        const auto settingsRead = loadSettings();
        logElapsed ("Settings loaded");

        // 8. Admin lock: its own look at the settings.
        reportAdminLockLoaded (settingsRead);
        if (applyAdminLockToUi())
            logMessage ("Admin lock applied to UI (locked features disabled)");

        // 9. MIDI commands: the callbacks are in place before any MIDI input can deliver one.
        midiManager->setEnabled (settingsValues.midiEnabled);
        logElapsed ("MIDI/OSC controllers configured");

        // 10. OSC receiver.
        if (settingsValues.oscEnabled)
        {
            if (oscController->startReceiver (settingsValues.oscReceivePort))
                logMessage ("OSCController: started on port " + juce::String (settingsValues.oscReceivePort));
            else
                logMessage ("OSCController: failed to start on port " + juce::String (settingsValues.oscReceivePort));
        }
        else
        {
            logMessage ("OSCController: disabled in settings");
        }

        // 11. OSC feedback sender.
        if (settingsValues.oscSendEnabled)
        {
            oscController->connectSender (settingsValues.oscSendHost, settingsValues.oscSendPort);
            logMessage ("OSCController: send configured to " + settingsValues.oscSendHost + ":" + juce::String (settingsValues.oscSendPort));
        }
        else
        {
            logMessage ("OSCController: send disabled in settings (enable in Settings > OSC tab)");
        }

        // 12. Autoload.
        reportPhase ("Loading configuration...");
        bool autoloaded = false;
        const auto autoloadPath = settingsValues.autoloadConfig;
        if (autoloadPath.isNotEmpty())
        {
            const juce::File autoloadFile (juce::File::isAbsolutePath (autoloadPath) ? juce::File (autoloadPath) : juce::File());
            if (autoloadFile.existsAsFile())
            {
                logMessage ("Attempting to autoload config: " + autoloadPath);
                try
                {
                    if (flows.loadConfiguration (autoloadFile, false))
                    {
                        logMessage ("Autoload successful");
                        showStatusMessage (getText ("status_autoloaded") + ": " + autoloadPath, 3000);
                        flows.addToRecentConfigs (autoloadPath);
                        autoloaded = true;
                        logElapsed ("Configuration autoloaded");
                    }
                    else
                    {
                        logMessage ("Autoload failed: loadConfiguration returned false");
                        showStatusMessage (getText ("status_failed_autoload"), 3000);
                    }
                }
                catch (const std::exception& e)
                {
                    logMessage ("ERROR during autoload: " + juce::String (e.what()));
                    showStatusMessage (getText ("status_failed_autoload"), 3000);
                }
                catch (...)
                {
                    logMessage ("ERROR during autoload: Unknown error");
                    showStatusMessage (getText ("status_failed_autoload"), 3000);
                }
            }
            else
            {
                logMessage ("Autoload config set but file does not exist: " + autoloadPath);
            }
        }

        // 13. The start-up messages go out once the window runs. The task belongs to the
        // component, so a window closed before then takes it along unrun.
        startupMessagesTask.run (500, [this, autoloaded]
        {
            outgoing->sendOscStartupMessages();
            outgoing->sendMqttStartupMessages();
            if (autoloaded)
            {
                outgoing->sendOscConfigLoadMessages();
                outgoing->sendMqttConfigLoadMessages();
            }
        });

        // 14 to 27. Widgets, the system volume and the main timer.
        buildWidgets();

        // 28, 29. Pages.
        logElapsed ("Before creating pages");
        reportPhase ("Creating user interface...");
        if (! autoloaded && pages.isEmpty())
        {
            logMessage ("No config autoloaded - creating default pages");
            createNewPage (6, 6, "Page 1");
            createNewPage (6, 6, "Page 2");
            selectPage (0);
        }

        // 30, 31. The component paints all of its area, so nothing behind it is painted.
        setOpaque (true);
        setWantsKeyboardFocus (true);
        setSize (900, 700);
        logElapsed ("Constructor complete");

        // The show is in place: remote commands that came during the start-up run now, in order.
        remoteCommands->startupComplete();

        // The phase reports end with the construction.
        startupStatus = nullptr;

        // The update check asks the network on a thread of its own, a while after the window is up.
        VersionChecker::getInstance()->addListener (this);
        updateCheckTask.run (updateCheckDelayMs, [this] { startUpdateCheck (false); });
    }

    void MainComponent::buildAudioAndControllers()
    {
        // 3. Audio formats (the engine registers them when it is built).
        reportPhase ("Initializing audio formats...");
        logElapsed ("Audio formats registered");
        logMessage ("Registered audio formats:");
        auto& formats = engine.getFormatManager();
        for (int k = 0; k < formats.getNumKnownFormats(); ++k)
        {
            auto* format = formats.getKnownFormat (k);
            logMessage ("  - " + format->getFormatName() + " (" + format->getFileExtensions().joinIntoString (", ") + ")");
        }

        // 4, 5. The level source in front of the main mixer, then both devices.
        engine.getOutputs().setLevelMeter (&levelMeter);
        reportPhase ("Initializing audio devices...");
        logMessage ("Using synchronous audio device initialization");
        engine.initialiseAudio();
        logElapsed ("Audio device initialized");

        // 6. Controllers.
        reportPhase ("Creating MIDI/OSC/MQTT controllers...");
        midiManager = std::make_unique<MIDIManager>();
        midiController = std::make_unique<MIDIController>();
        midiController->onLog = [] (const juce::String& line) { zentrel::app::log::write (line); };
        oscController = std::make_unique<OSCController>();
        mqttController = std::make_unique<MQTTController>();
        outgoing = std::make_unique<OutgoingMessages> (mqttController.get(), midiManager.get());
        {
            juce::Component::SafePointer<MainComponent> self (this);
            auto& env = outgoing->environment;
            env.isOscEnabled = [this] { return settingsValues.oscEnabled; };
            env.isMidiEnabled = [this] { return settingsValues.midiEnabled; };
            env.isMqttEnabled = [this] { return settingsValues.mqttEnabled; };
            env.flashOsc = [self] { if (self != nullptr) self->oscIndicator.flash(); };
            env.flashMidi = [self] { if (self != nullptr) self->midiIndicator.flash(); };
            env.flashMqtt = [self] { if (self != nullptr) self->mqttIndicator.flash(); };
            env.getOscHosts = [this] { return settingsValues.oscHosts; };
            env.getMqttBrokers = [this] { return settingsValues.mqttBrokers; };
            env.getMidiDevices = [this] { return settingsValues.midiDevices; };
        }

        remoteCommands = std::make_unique<RemoteCommands> (*this);
        // Commands that come before the show is loaded wait for the end of the start-up.
        remoteCommands->holdUntilStartupComplete();
        oscController->onMessage = remoteCommands->makeOscCallback();
        // The command callbacks are in place before loadSettings starts the MIDI input.
        remoteCommands->installMidiCallbacks (*midiController);
        logElapsed ("Controllers created (MIDI/OSC/MQTT)");

        wireEngine();
    }

    void MainComponent::wireEngine()
    {
        // Everything here that keeps slots lets go of one when the slot lifetime channel says it
        // goes: playing list, fades and scene tasks, the timeline's badges, the selection.
        slots.lifetime.addListener (engine);
        slots.lifetime.addListener (timeline);
        slots.lifetime.addListener (*this);

        engine.setListener (this);

        auto& outputs = engine.getOutputs();
        outputs.onDeviceNotice = [this] (const zentrel::playback::AudioOutputs::DeviceNotice& notice)
        {
            showStatusMessage (deviceStatusText (notice), deviceStatusMs (notice));
        };
        outputs.onDevicesChanged = [this] (const zentrel::playback::AudioOutputs::DevicesInUse& devices)
        {
            const auto text = deviceLabelText (devices);
            deviceInfoLabel.setText (text, juce::dontSendNotification);
            zentrel::app::log::write ("Audio devices: " + text.replace ("\n", " | "));
        };
        outputs.saveSettings = [this] { saveSettings(); };
    }

    void MainComponent::playbackNotice (const zentrel::playback::PlaybackNotice& notice)
    {
        const auto text = playbackStatusText (notice);
        if (text.isEmpty())
            showIdleStatus();
        else
            showStatusMessage (text, notice.kind == zentrel::playback::PlaybackNotice::noOutput ? 5000 : 3000);
    }

    void MainComponent::slotEditRequested (SlotData& slot) { showSlotEditDialog (findButton (&slot)); }

    void MainComponent::slotEventMessagesDue (const SlotData& slot, int triggerType)
    {
        outgoing->sendEventMessages (slot.messageMarkers, triggerType);
    }

    void MainComponent::markerMessageDue (const SceneMessage& message) { outgoing->sendMessage (message); }
    void MainComponent::sceneMessageDue (const SceneMessage& message) { outgoing->executeSceneMessage (message); }

    void MainComponent::playbackFeedback (const juce::String& address, const juce::Array<juce::var>& values)
    {
        if (! holdPlaybackFeedback)
            sendOscFeedback (address, std::vector<juce::var> (values.begin(), values.end()));
    }

    void MainComponent::slotPlayStateChanged (SlotData& slot)
    {
        if (auto* b = findButton (&slot))
            b->setPlayState (slot.playState);
    }

    void MainComponent::slotPositionChanged (SlotData& slot)
    {
        if (auto* b = findButton (&slot))
            b->setPlaybackPosition (slot.position, slot.length, engine.getPlaylistRemaining (&slot));
    }

    void MainComponent::playingListChanged (const std::vector<zentrel::playback::PlayingEntryState>& list)
    {
        timeline.setPlayingSlots (toTimelineEntries (list, [this] (const SlotData* s) { return findButton (s); },
                                                     [this] (const SlotData* s) { return findPageIndex (s); }));
    }

    void MainComponent::transportStateChanged (const zentrel::playback::TransportState& state)
    {
        const auto s = transportPresenter.buttonStates (state);
        playButton.setEnabled (s.playEnabled);
        pauseButton.setEnabled (s.pauseEnabled);
        fadeOutButton.setEnabled (s.fadeOutEnabled);
        stopButton.setEnabled (s.stopEnabled);
        if (fadeOutButton.findColour (juce::TextButton::buttonColourId) != s.fadeOutColour)
            fadeOutButton.setColour (juce::TextButton::buttonColourId, s.fadeOutColour);
        talkButton.setColour (juce::TextButton::buttonColourId, transportPresenter.talkColour (state.talkActive));
    }

    void MainComponent::volumeLevelChanged (float level)
    {
        masterVolumeSlider.setValue (level, juce::dontSendNotification);
        updateVolumeLabel();
    }

    void MainComponent::volumeLevelRamped (float level)
    {
        masterVolumeSlider.setValue (level, juce::dontSendNotification);
    }

    void MainComponent::muteStateChanged (bool muted) { muteButton.setMuted (muted); }

    bool MainComponent::isVolumeSliderHeld() { return masterVolumeSlider.isMouseButtonDown(); }

    void MainComponent::playbackTimerWanted()
    {
        levelMeter.wake();
        runTicksEvery (mainTimerIntervalMs);
    }

    void MainComponent::styleToolbarButton (juce::Button& button)
    {
        button.setColour (juce::TextButton::buttonColourId, Theme::secondaryBackground());
        button.setColour (juce::TextButton::buttonOnColourId, Theme::secondaryBackground());
        button.setColour (juce::TextButton::textColourOffId, Theme::text());
        button.setColour (juce::TextButton::textColourOnId, Theme::text());
        button.setColour (juce::ComboBox::outlineColourId, Theme::border());
    }

    void MainComponent::setUpTransportButton (juce::TextButton& button, IconTextButtonLookAndFeel& buttonLookAndFeel, const char* textKey,
                                              const juce::String& iconSvg, juce::uint32 colour, float brighter, juce::uint32 textColour)
    {
        button.setButtonText (getText (textKey));
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (colour));
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (colour).brighter (brighter));
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (textColour));
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (textColour));
        if (iconSvg.isNotEmpty())
            buttonLookAndFeel.setIcon (iconSvg);
        button.setLookAndFeel (&buttonLookAndFeel);
        button.setWantsKeyboardFocus (false);
        addAndMakeVisible (button);
    }

    void MainComponent::buildWidgets()
    {
        // 14. Page area.
        tabLookAndFeel.applyThemeColours();
        pageTabs.setLookAndFeel (&tabLookAndFeel);
        pageTabs.setOutline (0);
        pageTabs.setIndent (0);
        pageTabs.setTabBarDepth (0);   // the visible tabs are the page tab strip above
        pageTabs.setColour (juce::TabbedComponent::backgroundColourId, Theme::windowBackground());
        pageTabs.setColour (juce::TabbedComponent::outlineColourId, Theme::windowBackground());
        menuLookAndFeel.updateColours();
        setLookAndFeel (&menuLookAndFeel);
        addAndMakeVisible (pageTabs);
        addAndMakeVisible (timeline);
        timeline.setScale (settingsValues.timelineScale);
        timeline.onPageSelected = [this] (int page) { selectPage (page); };
        timeline.onPauseClicked = [this] (SongButton* b) { if (b != nullptr) engine.togglePauseSongButton (&b->data); };
        timeline.onStopClicked = [this] (SongButton* b) { if (b != nullptr) engine.stopSongButton (&b->data); };

        // 15. Navigation.
        addPageButton.setButtonText (getText ("button_add_tab"));
        scrollLeftButton.setButtonText (getText ("button_scroll_left"));
        scrollRightButton.setButtonText (getText ("button_scroll_right"));
        for (auto* b : { &addPageButton, &scrollLeftButton, &scrollRightButton })
        {
            styleToolbarButton (*b);
            b->setLookAndFeel (&toolbarLookAndFeel);
            b->setWantsKeyboardFocus (false);
            addAndMakeVisible (*b);
        }
        addPageButton.onClick = [this] { onAddTabClicked(); };
        scrollLeftButton.onClick = [this] { onScrollTabsLeft(); };
        scrollRightButton.onClick = [this] { onScrollTabsRight(); };
        addAndMakeVisible (pageTabBar);
        pageTabBar.onTabSelected = [this] (int index) { onPageTabSelected (index); };
        pageTabBar.onTabRightClicked = [this] (int index, int x, int y) { pageManager->showPageTabMenu (index, x, y); };

        // 16. Main menu button.
        menuButton.setColour (juce::TextButton::buttonColourId, Theme::pick (0xffe8e8e8, 0xff3a3a3a));
        menuButton.setColour (juce::ComboBox::outlineColourId, Theme::pick (0xffd0d0d0, 0xff444444));
        menuButton.setWantsKeyboardFocus (false);
        menuButton.onClick = [this] { showMainMenu(); };
        addAndMakeVisible (menuButton);

        // 17. Save and load buttons exist but no layout shows them.
        saveButton.setButtonText (getText ("button_save"));
        saveButton.onClick = [this] { flows.onSaveClicked(); };
        loadButton.setButtonText (getText ("button_load"));
        loadButton.onClick = [this] { flows.showRecentConfigsMenu(); };
        addChildComponent (saveButton);
        addChildComponent (loadButton);

        // 18. Logo.
        logo = juce::Drawable::createFromImageData (logoSvg, std::strlen (logoSvg));

        // 19. Protocol lamps; visible while their protocol is on.
        oscIndicator.onClick = [this] { onProtocolIndicatorClicked (4); };
        midiIndicator.onClick = [this] { onProtocolIndicatorClicked (5); };
        mqttIndicator.onClick = [this] { onProtocolIndicatorClicked (6); };
        for (auto* lamp : { &oscIndicator, &midiIndicator, &mqttIndicator })
        {
            lamp->setMouseCursor (juce::MouseCursor::PointingHandCursor);
            addChildComponent (*lamp);
        }
        oscIndicator.setVisible (settingsValues.oscEnabled);
        midiIndicator.setVisible (settingsValues.midiEnabled);
        mqttIndicator.setVisible (settingsValues.mqttEnabled);

        // 20. Settings button: never shown.
        settingsButton.setButtonText (getText ("button_settings"));
        settingsButton.onClick = [this] { showSettingsDialog(); };

        // 21. Status line and device label.
        // A message shown during start-up (the autoload's) keeps its time.
        if (statusCountdownMs <= 0)
            showIdleStatus();
        statusLabel.setFont (juce::Font (14.0f));
        statusLabel.setJustificationType (juce::Justification::centredLeft);
        statusLabel.setColour (juce::Label::textColourId, Theme::pick (0xff2a2a2a, 0xffffffff));
        addAndMakeVisible (statusLabel);
        deviceInfoLabel.setFont (juce::Font (13.0f));
        deviceInfoLabel.setJustificationType (juce::Justification::centred);
        deviceInfoLabel.setColour (juce::Label::textColourId, Theme::pick (0xff2a2a2a, 0xffffffff));
        deviceInfoLabel.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        deviceInfoLabel.addMouseListener (this, false);
        addAndMakeVisible (deviceInfoLabel);
        deviceInfoLabel.setText (deviceLabelText (engine.getOutputs().getDevicesInUse()), juce::dontSendNotification);

        // 22. Transport buttons.
        setUpTransportButton (talkButton, talkLookAndFeel, "button_talk", resourceText ("microphonesolidfull_svg"), 0xff0000ff, 0.3f, 0xffffffff);
        setUpTransportButton (playButton, playLookAndFeel, "button_play", resourceText ("playsolidfull_svg"), 0xff008000, 0.2f, 0xffffffff);
        setUpTransportButton (pauseButton, pauseLookAndFeel, "button_pause", resourceText ("pausesolidfull_svg"), 0xffffff00, 0.2f, 0xff000000);
        setUpTransportButton (fadeOutButton, fadeOutLookAndFeel, "button_fade_out", fadeOutSvg, 0xffffa500, 0.2f, 0xffffffff);
        setUpTransportButton (stopButton, stopLookAndFeel, "button_stop", resourceText ("stopsolidfull_svg"), 0xffff0000, 0.2f, 0xffffffff);
        talkButton.onClick = [this] { onTalkClicked(); };
        playButton.onClick = [this] { onPlayResumeClicked(); };
        pauseButton.onClick = [this] { onPauseAllClicked(); };
        fadeOutButton.onClick = [this] { onFadeOutClicked(); };
        stopButton.onClick = [this] { onStopAllClicked(); };
        playButton.setEnabled (false);
        pauseButton.setEnabled (false);
        fadeOutButton.setEnabled (false);
        stopButton.setEnabled (false);

        // 23. The system volume.
        engine.initializeAppVolumeControl();
        {
            auto* device = engine.getOutputs().mainDeviceManager.getCurrentAudioDevice();
            engine.initializeEndpointVolumeControl (device != nullptr ? device->getName() : juce::String());
        }

        // 24. Panels.
        for (auto* p : { &volumePanel, &topPanel, &timelinePanel, &bottomPanel })
            addAndMakeVisible (*p);
        topPanel.toBack();
        timelinePanel.toBack();
        bottomPanel.toBack();

        // 25. Master volume.
        masterVolumeSlider.setLookAndFeel (&volumeSliderLookAndFeel);
        masterVolumeSlider.setRange (0.0, 100.0, 1.0);
        masterVolumeSlider.setSliderStyle (juce::Slider::LinearVertical);
        masterVolumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        masterVolumeSlider.setTextValueSuffix ("%");
        masterVolumeSlider.setWantsKeyboardFocus (false);
        masterVolumeSlider.setValue (juce::roundToInt (engine.getMasterVolume().startLevel()), juce::dontSendNotification);
        engine.setVolumeLevelQuietly ((float) masterVolumeSlider.getValue());
        volumeSliderFilled = true;
        masterVolumeSlider.onDragStart = [this] { onVolumeSliderDragStarted(); };
        masterVolumeSlider.onDragEnd = [this] { onEndpointVolumeSync(); };
        masterVolumeSlider.onValueChange = [this] { onVolumeSliderChanged(); };
        addAndMakeVisible (masterVolumeSlider);
        volumeValueLabel.setFont (juce::Font (11.0f));
        volumeValueLabel.setJustificationType (juce::Justification::centred);
        volumeValueLabel.setColour (juce::Label::textColourId, Theme::accent());
        volumeValueLabel.setBorderSize ({});
        addAndMakeVisible (volumeValueLabel);
        updateVolumeLabel();

        // 26. Mute and the level meter.
        muteButton.setColour (juce::TextButton::buttonColourId, Theme::secondaryBackground());
        muteButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffe74c3c));
        muteButton.setMuted (engine.isMuted());
        muteButton.setWantsKeyboardFocus (false);
        muteButton.onClick = [this] { onMuteClicked(); };
        addAndMakeVisible (muteButton);
        addAndMakeVisible (levelMeter);
        levelMeter.setShowScale (settingsValues.showLevelMeterMarkings);
        levelMeter.setVisible (settingsValues.showLevelMeter);
        volumeSliderLookAndFeel.showMarkings = settingsValues.showVolumeMarkings;
        for (juce::Component* c : { (juce::Component*) &volumePanel, (juce::Component*) &masterVolumeSlider,
                                    (juce::Component*) &volumeValueLabel, (juce::Component*) &muteButton, (juce::Component*) &levelMeter })
            if (! settingsValues.showVolumeControl)
                c->setVisible (false);

        // The lock applies to the widgets built here too (already logged at step 8).
        applyAdminLockToUi();

        // 27. The main timer runs from here until the destructor: every 30 ms while the engine needs
        // it, otherwise at its resting rate.
        engine.startVolumeSync();
        scheduleNextTick();
    }

    //==============================================================================
    MainComponent::~MainComponent()
    {
        // 1. No device change is handled from here on (main, then monitor), and nobody is left to
        // hear an update check: a request still running is torn down now.
        engine.getOutputs().stopListening();
        VersionChecker::getInstance()->removeListener (this);
        VersionChecker::getInstance()->cancelCheck();
        updateNotificationDialog.reset();
        // An open dialog goes first: the settings tabs and the learn modes refer to the controllers
        // that go below. An open file chooser goes with the window it was asked for by.
        dialogs.closeAndDeleteNow();
        FileChoosers::closeOpen();

        const bool configOpen = currentConfigFile != juce::File() && currentConfigFile.existsAsFile();

        // 2 to 6. Unload and shutdown messages, with pauses so they leave the machine. The unload
        // messages of MIDI devices go out whether or not OSC hosts exist.
        if (configOpen)
        {
            outgoing->sendOscConfigUnloadMessages();
            juce::Thread::sleep (50);
        }
        outgoing->sendOscShutdownMessages();
        if (configOpen && settingsValues.mqttEnabled)
        {
            outgoing->sendMqttConfigUnloadMessages();
            juce::Thread::sleep (50);
        }
        outgoing->sendMqttShutdownMessages();
        juce::Thread::sleep (100);

        // 7. Settings, with the live volume.
        saveSettings();

        // 8. OSC: the receive thread is joined; remote commands posted before this do nothing.
        if (oscController != nullptr)
        {
            oscController->stopReceiver();
            oscController.reset();
            logMessage ("OSCController: stopped");
        }

        // 9. Timer.
        stopTimer();
        frameTicks.stop();

        // 10. Widgets let go of the look-and-feels that go before them.
        dialogs.closeAndDeleteNow();
        setLookAndFeel (nullptr);
        pageTabs.setLookAndFeel (nullptr);
        masterVolumeSlider.setLookAndFeel (nullptr);
        for (auto* b : std::initializer_list<juce::TextButton*> { &talkButton, &playButton, &pauseButton, &fadeOutButton, &stopButton,
                                                                 &addPageButton, &scrollLeftButton, &scrollRightButton })
            b->setLookAndFeel (nullptr);

        // 11. Whatever still sounds stops (End messages of slots without a fade).
        engine.stopAllSongs();

        // 12 to 14. The audio chains leave the devices, the volume bindings are released.
        engine.shutdown();
        engine.setListener (nullptr);

        // 15. Media keys.
        disableMediaKeys();

        // 16. The pages go while the engine, timeline and selection they refer to still exist.
        pageManager->removeAllPages();
        pageManager.reset();
        remoteCommands.reset();
        // The brokers get what is still queued (the shutdown messages), and their outcomes are
        // logged, while the outgoing messages that asked for them still exist.
        mqttController.reset();
        outgoing.reset();
        midiController.reset();
        midiManager.reset();
    }

    //==============================================================================
    // Settings

    SettingsReadReport MainComponent::loadSettings()
    {
        // Each value goes to the running system as it is read, and the log says what was restored
        // in the order of the file's keys.
        logMessage ("Loading settings...");
        const auto started = juce::Time::getMillisecondCounterHiRes();
        auto& s = settingsValues;
        const auto report = SettingsFile::loadSettings (zentrel::app::paths::settingsFile(), s);

        // What holds whether or not a file was read: the values in force, defaults included.
        engine.fadeInTime = s.fadeInTime;
        engine.fadeOutTime = s.fadeOutTime;
        engine.getMasterVolume().talkVolumeReduction = s.talkVolumeReduction;
        engine.getMasterVolume().linkToMasterVolume = s.linkToMasterVolume;
        auto& outputs = engine.getOutputs();
        outputs.autoReconnectEnabled = s.autoReconnectEnabled;
        timeline.setScale (s.timelineScale);
        // The start volume: the remembered one (80 % by default), unmuted unless remembered muted.
        engine.getMasterVolume().presetStart ((float) s.volume, false);

        if (report.status != SettingsReadReport::Status::loaded)
        {
            if (report.status == SettingsReadReport::Status::missing)
            {
                logMessage ("No settings file found, using defaults");
                s.language = SettingsFile::detectSystemLanguage() ? 1 : 0;
            }
            else
            {
                // The reader has logged why. Everything was reset: the user is told once, longer
                // than usual as the window is only just appearing.
                showStatusMessage (getText ("status_settings_unreadable"), 8000);
            }
            languageFlag = s.language;
            lightThemeFlag = s.theme;
            return report;
        }

        // 4, 5, 6. Audio outputs.
        outputs.configuredOutputDevice = s.audioDevice;
        outputs.restoreMainDevice (s.audioDevice, s.bufferSize, s.sampleRate);
        if (report.has ("monitorDevice"))
            restoreMonitorDevice (s.monitorDevice, s.monitorEnabled);
        outputs.updateAudioDeviceLabels();

        // 7. Volume control.
        if (report.has ("showVolumeControl"))
            logMessage ("Show volume control restored: " + juce::String (s.showVolumeControl ? "Yes" : "No"));
        else if (report.has ("volumePosition"))
            logMessage ("Volume position converted: " + juce::String (s.showVolumeControl ? "Right (show)" : "Toolbar (hide)"));

        // 8.
        if (report.has ("preCacheCloudFiles"))
            logMessage ("Pre-cache cloud files: " + enabledText (s.preCacheCloudFiles));
        if (report.has ("enableMediaControls"))
        {
            logMessage ("Windows Media Controls: " + enabledText (s.enableMediaControls));
            if (s.enableMediaControls)
                enableMediaKeys();
            else
                disableMediaKeys();
        }
        if (report.has ("rememberVolume"))
            logMessage ("Remember volume setting: " + enabledText (s.rememberVolume));
        if (report.has ("linkToMasterVolume"))
            logMessage ("Link to master volume setting: " + enabledText (s.linkToMasterVolume));

        // 9, 10. Volume and mute; the slider takes them from the session once it is built.
        if (s.rememberVolume)
        {
            if (report.has ("volume"))
                logMessage ("Volume level restored: " + juce::String ((float) s.volume));
            if (report.has ("isMuted"))
            {
                engine.getMasterVolume().presetStart ((float) s.volume, s.isMuted);
                if (s.isMuted != engine.isMuted())
                    engine.toggleMute();
                logMessage ("Mute state restored: " + juce::String (s.isMuted ? "muted" : "unmuted"));
            }
        }
        else
        {
            logMessage ("Volume set to default: 80%");
            if (engine.isMuted())
                engine.toggleMute();
            logMessage ("Mute state set to default: unmuted");
        }

        // 11. Fades and the timeline.
        if (report.has ("fadeInTime"))
            logMessage ("Fade in time restored: " + juce::String (s.fadeInTime, 1) + "s");
        if (report.has ("fadeOutTime"))
            logMessage ("Fade out time restored: " + juce::String (s.fadeOutTime, 1) + "s");
        if (report.has ("timelineScale"))
            logMessage ("Timeline scale restored: " + juce::String (s.timelineScale, 1) + " px/sec");

        // 12. Meters.
        if (report.has ("showLevelMeter"))
        {
            levelMeter.setVisible (s.showLevelMeter && s.showVolumeControl);
            logMessage ("Level meter: " + enabledText (s.showLevelMeter));
        }
        if (report.has ("showLevelMeterMarkings"))
        {
            levelMeter.setShowScale (s.showLevelMeterMarkings);
            logMessage ("Level meter markings: " + enabledText (s.showLevelMeterMarkings));
        }
        if (report.has ("showVolumeMarkings"))
        {
            volumeSliderLookAndFeel.showMarkings = s.showVolumeMarkings;
            logMessage ("Volume markings: " + enabledText (s.showVolumeMarkings));
        }

        // 13.
        if (report.has ("talkVolumeReduction"))
            logMessage ("Talk volume reduction restored: " + juce::String ((int) (juce::jlimit (0.0f, 1.0f, s.talkVolumeReduction) * 100.0f)) + "%");

        // 14. Language and theme: only stored; what is on screen is not refreshed.
        if (report.has ("language"))
            logMessage ("Language restored: " + report.text ("language"));
        else
            s.language = SettingsFile::detectSystemLanguage() ? 1 : 0;
        languageFlag = s.language;
        if (report.has ("theme"))
            logMessage ("Theme restored: " + report.text ("theme"));
        lightThemeFlag = s.theme;

        // 15, 16. OSC: only the values; the receiver starts after the settings.
        if (report.has ("oscEnabled"))
            logMessage ("OSC enabled setting restored: " + trueFalse (s.oscEnabled));
        if (report.has ("oscReceivePort"))
            logMessage ("OSC receive port restored: " + juce::String (s.oscReceivePort));
        if (report.has ("oscSendEnabled"))
            logMessage ("OSC send enabled setting restored: " + trueFalse (s.oscSendEnabled));
        if (report.has ("oscSendHost"))
            logMessage ("OSC send host restored: " + s.oscSendHost);
        if (report.has ("oscSendPort"))
            logMessage ("OSC send port restored: " + juce::String (s.oscSendPort));
        if (report.isArray ("oscHosts"))
            logMessage ("Loaded " + juce::String ((int) s.oscHosts.size()) + " OSC hosts");

        // 17. MIDI, under its guard.
        loadMidiSettings (report, midiManager.get());

        // 18. MQTT.
        if (report.has ("mqttEnabled"))
            logMessage ("MQTT enabled: " + trueFalse (s.mqttEnabled));
        if (report.isArray ("mqttBrokers"))
        {
            logMessage ("Loaded " + juce::String ((int) s.mqttBrokers.size()) + " MQTT brokers");
            if (s.mqttEnabled)
                for (auto& broker : s.mqttBrokers)
                    if (broker.enabled)
                        connectMqttBroker (broker, false);
        }

        // 19, 20. Recent files and autoload.
        if (report.has ("recentConfigs"))
            logMessage ("Loaded " + juce::String (s.recentConfigs.size()) + " recent configs");
        if (report.has ("autoloadConfig"))
        {
            logMessage ("Autoload config path restored: " + s.autoloadConfig);
            const auto autoload = MediaPathResolver::toFile (s.autoloadConfig);
            logMessage (autoload.existsAsFile() ? "Autoload config file exists" : "WARNING: Autoload config file not found");
        }

        oscIndicator.setVisible (s.oscEnabled);
        midiIndicator.setVisible (s.midiEnabled);
        mqttIndicator.setVisible (s.mqttEnabled);

        // 21, 22.
        logMessage ("Settings loaded successfully");
        logMessage ("  loadSettings() elapsed: " + juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 3) + "s");
        outgoing->validateMidiDevices();
        return report;
    }

    void MainComponent::restoreMonitorDevice (const juce::String& name, bool enable)
    {
        // The monitor output opens its device only while it is on; here the saved device is taken
        // back as the one it opens, when it is listed. One that is not there yet (an audio server
        // that starts after the program) switches the output on when it appears.
        auto& outputs = engine.getOutputs();
        outputs.configuredMonitorDevice = name;
        logMessage ("Restoring monitor device: " + name);
        if (! outputs.isListed (name))
        {
            logMessage ("ERROR restoring monitor device: No such device: " + name);
            if (enable)
                outputs.enableMonitorWhenListed();
            return;
        }
        logMessage ("Monitor device restored successfully");
        if (enable && ! outputs.isMonitorEnabled())
        {
            outputs.setMonitorEnabled (true);
            logMessage ("Monitor output enabled");
        }
    }

    void MainComponent::loadMidiSettings (const SettingsReadReport& report, MIDIManager* manager)
    {
        // Whatever goes wrong here leaves the MIDI values applied so far as they are, and the
        // rest of the settings are read on.
        auto& s = settingsValues;
        try
        {
            logMessage ("Starting MIDI settings load...");
            if (manager == nullptr)
            {
                logMessage ("ERROR: midiManager is null!");
                throw std::runtime_error ("midiManager not initialized");
            }
            logMessage ("midiManager pointer is valid");

            if (report.has ("midiEnabled"))
            {
                logMessage ("Found midiEnabled property");
                logMessage ("midiEnabled value: " + trueFalse (s.midiEnabled));
                logMessage ("About to call midiManager->setEnabled()");
                try
                {
                    manager->setEnabled (s.midiEnabled);
                }
                catch (const std::exception& e)
                {
                    logMessage ("EXCEPTION in setEnabled(): " + juce::String (e.what()));
                    throw;
                }
                catch (...)
                {
                    logMessage ("UNKNOWN EXCEPTION in setEnabled()");
                    throw;
                }
                logMessage ("setEnabled() call completed successfully");
                logMessage ("MIDI enabled setting restored: " + trueFalse (s.midiEnabled));
            }
            else
            {
                logMessage ("No midiEnabled property found");
            }

            if (report.has ("midiDevices"))
            {
                logMessage ("Found midiDevices property");
                logMessage ("About to call midiManager->clearDevices()");
                manager->clearDevices();
                logMessage ("clearDevices() completed");
                logMessage ("midiDevices property: isArray=" + trueFalse (report.isArray ("midiDevices")));
                if (report.isArray ("midiDevices"))
                {
                    logMessage ("Loading " + juce::String (report.arraySize ("midiDevices")) + " MIDI devices from settings...");
                    for (auto& d : s.midiDevices)
                    {
                        logMessage ("  Loading MIDI device: " + SettingsFile::describeMidiDevice (d));
                        manager->addDevice (d);
                    }
                    logMessage ("Loaded " + juce::String ((int) manager->getDevices().size()) + " MIDI devices");
                }
                else if (report.legacyMidiXml)
                {
                    logMessage ("Skipping legacy XML MIDI format - will be converted to JSON on next save");
                }
            }

            if (report.hasValue ("midiInputDevice"))
                logMessage ("MIDI input device loaded: " + (s.midiInputDevice.isEmpty() ? juce::String ("Disabled") : s.midiInputDevice));

            // The input opens only with the mappings the file gives it.
            if (report.hasValue ("midiInputMappings") && report.isArray ("midiInputMappings"))
            {
                logMessage ("Loaded " + juce::String ((int) s.midiInputMappings.size()) + " MIDI input mappings");
                restartMidiInput ("WARNING");
            }
        }
        catch (const std::exception& e)
        {
            const juce::String what (e.what());
            logMessage ("ERROR loading MIDI settings: " + (what.isNotEmpty() ? what : juce::String ("Unknown error")));
            logMessage ("MIDI settings reset to defaults");
        }
        catch (...)
        {
            logMessage ("ERROR loading MIDI settings: Unknown error");
            logMessage ("MIDI settings reset to defaults");
        }
    }

    bool MainComponent::applyAdminLockToUi()
    {
        const auto& lock = settingsValues.adminLock;
        if (! lock.enabled)
            return false;

        settingsButton.setEnabled (! lock.lockSettings);
        addPageButton.setEnabled (! lock.lockPageManagement && pages.size() < maxPages);
        for (auto* lamp : { &oscIndicator, &midiIndicator, &mqttIndicator })
            lamp->setEnabled (! lock.lockProtocols);
        masterVolumeSlider.setEnabled (! lock.lockMainVolume);
        muteButton.setEnabled (! lock.lockMainVolume);
        muteButton.setLocked (lock.lockMainVolume);
        if (lockBadge.getParentComponent() == nullptr)
            lockBadge.attachTo (*this);
        lockBadge.setLocked (true);
        return true;
    }

    void MainComponent::restartMidiInput (const juce::String& failureLevel)
    {
        const auto& s = settingsValues;
        if (midiController->isInputOpen())
        {
            midiController->stop();
            logMessage ("Stopped previous MIDI input device");
        }
        midiController->setMappings (s.midiInputMappings);
        if (s.midiInputDevice.isEmpty())
        {
            logMessage ("MIDI input disabled");
            return;
        }
        if (midiController->start (s.midiInputDevice))
            logMessage ("MIDI input started: " + s.midiInputDevice);
        else
            logMessage (failureLevel + ": Failed to start MIDI input device: " + s.midiInputDevice);
    }

    // Brokers connect in the background; each outcome is logged when it comes, in the words of
    // the start-up or of the settings dialog's OK.
    void MainComponent::connectMqttBroker (const MQTTBroker& broker, bool fromSettingsDialog)
    {
        const auto name = broker.name;
        const auto address = broker.hostname + ":" + juce::String (broker.port);
        mqttController->connect (broker, [this, name, address, fromSettingsDialog] (bool ok, const juce::String&)
        {
            if (fromSettingsDialog)
                logMessage (ok ? "MQTT connected to broker: " + name + " (" + address + ")" : "ERROR: Failed to connect to MQTT broker: " + name);
            else
                logMessage (ok ? "MQTT connected to broker: " + name : "WARNING: Failed to connect to MQTT broker: " + name);
        });
    }

    void MainComponent::saveSettings()
    {
        auto& s = settingsValues;
        s.language = languageFlag;
        s.theme = lightThemeFlag;
        // Until the slider shows the remembered volume (an autoload saves the recent list before
        // the widgets exist), the settings still hold the truth: a crash before the next save
        // must not start the next show at the empty slider's 0 %.
        if (s.rememberVolume && volumeSliderFilled)
        {
            s.volume = masterVolumeSlider.getValue();
            s.isMuted = engine.isMuted();
        }
        const auto devices = engine.getOutputs().currentDeviceChoice();
        s.audioDevice = devices.outputDevice;
        s.bufferSize = devices.bufferSize;
        s.sampleRate = devices.sampleRate;
        s.monitorDevice = devices.monitorDevice;
        s.monitorEnabled = devices.monitorEnabled;
        zentrel::model::SettingsFile::saveSettings (zentrel::app::paths::settingsFile(), s);
        engine.getOutputs().noteSettingsSaved();
    }
}
