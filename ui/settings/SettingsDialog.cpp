/*
 * Assembles the settings window from seven tab pages above a shared error line and an OK/Cancel
 * pair, and gives the owner one place to fill and read them. The dialog keeps no second copy of
 * the settings: its setters and getters go straight to the widgets or to the page that holds them.
 * On OK the two OSC ports are checked first, and onOk runs when both are usable; applying the
 * values and closing the window are left to the owner's callbacks. chosenValues gathers the state
 * of the pages into one record, based on the settings it is given.
 */
#include "ui/settings/SettingsDialog.h"

#include "app/DialogForm.h"
#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::ui::settings
{
    using namespace zentrel::app;
    using namespace zentrel::model;
    using namespace zentrel::control;

    namespace
    {
        // Port 0 is refused as well, which is also what an empty port field reads as.
        bool isUsablePort (int port) { return port >= 1 && port <= 65535; }
    }

    SettingsDialog::SettingsDialog (juce::AudioDeviceManager& mainManager, juce::AudioDeviceManager& monitorManager,
                                    MIDIController* midiController, OSCController* oscController)
        : mainDevices (mainManager), monitorDevices (monitorManager)
    {
        DialogForm::setUpTitle (title, getText ("settings_title"), 24.0f);
        addAndMakeVisible (title);

        tabs.setLookAndFeel (&tabLook);
        tabs.setTabBarDepth (35);
        tabs.setColour (juce::TabbedComponent::backgroundColourId, Theme::panelBackground());
        tabs.setColour (juce::TabbedComponent::outlineColourId, Theme::border());
        tabs.setColour (juce::TabbedButtonBar::tabOutlineColourId, Theme::border());
        tabs.setColour (juce::TabbedButtonBar::frontOutlineColourId, Theme::border());

        // The dialog owns the pages. The tabs get plain pointers, and the `false` passed to addTab
        // tells them not to delete the page, so it has one owner.
        generalPage = std::make_unique<GeneralSettingsTab>();
        volumePage = std::make_unique<VolumeSettingsTab>();
        audioPage = std::make_unique<AudioSettingsTab> (mainDevices, monitorDevices);
        playbackPage = std::make_unique<PlaybackSettingsTab>();
        // The OSC tab and its host dialogs get no log callback: the address checks of the endpoint
        // editor would otherwise log a line on every keystroke.
        oscPage = std::make_unique<OSCSettingsTab> (oscController, nullptr);
        midiPage = std::make_unique<MIDISettingsTab> (midiController);
        mqttPage = std::make_unique<MQTTSettingsTab>();

        const auto colour = Theme::panelBackground();
        // The order of these calls fixes the tab indexes that selectTab works with. OSC is the
        // fifth and has index 4; a tab inserted before it shifts that, and oscTab has to follow.
        tabs.addTab (getText ("settings_tab_general"), colour, generalPage.get(), false);
        tabs.addTab (getText ("settings_tab_volume"), colour, volumePage.get(), false);
        tabs.addTab (getText ("settings_tab_audio"), colour, audioPage.get(), false);
        tabs.addTab (getText ("settings_tab_playback"), colour, playbackPage.get(), false);
        tabs.addTab (getText ("settings_tab_osc"), colour, oscPage.get(), false);
        tabs.addTab (getText ("settings_tab_midi"), colour, midiPage.get(), false);
        tabs.addTab ("MQTT", colour, mqttPage.get(), false);
        addAndMakeVisible (tabs);

        generalPage->onClearRecentConfigs = [this]
        {
            // The callback is looked up at the time of the click, so the owner can set it after
            // the dialog is built or leave it empty.
            if (onClearRecentConfigs)
                onClearRecentConfigs();
        };

        errorLabel.setFont (juce::Font (13.0f));
        errorLabel.setColour (juce::Label::textColourId, juce::Colour (0xffff0000));
        errorLabel.setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (errorLabel);

        DialogForm::showButtonPair (*this, okButton, getText ("button_ok"), okLook, cancelButton, getText ("button_cancel"), cancelLook);
        okButton.onClick = [this] { okClicked(); };
        cancelButton.onClick = [this]
        {
            if (onCancel)
                onCancel();
        };

        // setSize calls resized at once, so it comes last, when the title, tabs and buttons have
        // been set up.
        setSize (defaultWidth, defaultHeight);
    }

    SettingsDialog::~SettingsDialog()
    {
        // JUCE requires that no component still uses a look-and-feel when that object is
        // destroyed. Clearing the pointers here makes the order in which the members are destroyed
        // irrelevant.
        okButton.setLookAndFeel (nullptr);
        cancelButton.setLookAndFeel (nullptr);
        // The pages go before the tabbed component that shows them.
        tabs.clearTabs();
        tabs.setLookAndFeel (nullptr);
    }

    void SettingsDialog::selectTab (int index)
    {
        // An index outside the tabs, such as -1 or 7 with the seven tabs above, leaves the current
        // tab showing.
        if (index >= 0 && tabs.getNumTabs() > index)
            tabs.setCurrentTabIndex (index);
    }

    // Returns the first problem as text for the user, or an empty string when OK may go ahead.
    // Both ports are checked whether or not OSC and feedback are switched on, so an emptied port
    // field blocks OK even with OSC off.
    juce::String SettingsDialog::validate() const
    {
        if (! isUsablePort (getOscReceivePort()))
            return getText ("settings_osc_receive_port_invalid");
        if (! isUsablePort (getOscSendPort()))
            return getText ("settings_osc_feedback_port_invalid");
        return {};
    }

    void SettingsDialog::okClicked()
    {
        const auto problem = validate();
        // Set before the test, so that an empty result also wipes the message of an earlier failed
        // attempt.
        errorLabel.setText (problem, juce::dontSendNotification);
        if (problem.isNotEmpty())
        {
            // Both checks concern fields on the OSC page, so the user is taken there. A check
            // added for another page would need to select its own tab.
            selectTab (oscTab);
            return;
        }
        if (onOk)
            onOk();
    }

    //==============================================================================
    void SettingsDialog::setLanguageSwedish (bool swedish) { generalPage->languageList.setSelectedId (swedish ? 2 : 1, juce::dontSendNotification); }
    // Item id 2 is Swedish and 1 the other language. The test is against 1, so the id 0 that a
    // ComboBox reports for no selection reads as Swedish.
    bool SettingsDialog::getLanguageSwedish() const { return generalPage->languageList.getSelectedId() != 1; }
    // Coded like the language list: id 2 is light, id 1 is not. The ids must match the items that
    // the general page puts in its list.
    void SettingsDialog::setLightTheme (bool light) { generalPage->themeList.setSelectedId (light ? 2 : 1, juce::dontSendNotification); }
    bool SettingsDialog::getLightTheme() const { return generalPage->themeList.getSelectedId() != 1; }
    void SettingsDialog::setShowAdminLockOption (bool show) { generalPage->adminLockToggle.setToggleState (show, juce::dontSendNotification); }
    bool SettingsDialog::getShowAdminLockOption() const { return generalPage->adminLockToggle.getToggleState(); }
    void SettingsDialog::setPreCacheCloudFiles (bool on) { generalPage->preCacheToggle.setToggleState (on, juce::dontSendNotification); }
    bool SettingsDialog::getPreCacheCloudFiles() const { return generalPage->preCacheToggle.getToggleState(); }
    void SettingsDialog::setEnableMediaControls (bool on) { generalPage->mediaControlsToggle.setToggleState (on, juce::dontSendNotification); }
    bool SettingsDialog::getEnableMediaControls() const { return generalPage->mediaControlsToggle.getToggleState(); }

    void SettingsDialog::setShowVolumeControl (bool show) { volumePage->showVolumeToggle.setToggleState (show, juce::dontSendNotification); }
    bool SettingsDialog::getShowVolumeControl() const { return volumePage->showVolumeToggle.getToggleState(); }
    void SettingsDialog::setShowLevelMeter (bool show) { volumePage->levelMeterToggle.setToggleState (show, juce::dontSendNotification); }
    bool SettingsDialog::getShowLevelMeter() const { return volumePage->levelMeterToggle.getToggleState(); }
    void SettingsDialog::setRememberVolume (bool on) { volumePage->rememberToggle.setToggleState (on, juce::dontSendNotification); }
    bool SettingsDialog::getRememberVolume() const { return volumePage->rememberToggle.getToggleState(); }
    void SettingsDialog::setLinkToMasterVolume (bool on) { volumePage->linkToggle.setToggleState (on, juce::dontSendNotification); }
    bool SettingsDialog::getLinkToMasterVolume() const { return volumePage->linkToggle.getToggleState(); }
    // The slider works in percent and the setting is a fraction: 0.25 is shown as 25 and read back
    // as 25 / 100 = 0.25.
    void SettingsDialog::setTalkVolumeReduction (float fraction) { volumePage->talkSlider.setValue (fraction * 100.0, juce::dontSendNotification); }
    float SettingsDialog::getTalkVolumeReduction() const { return (float) (volumePage->talkSlider.getValue() / 100.0); }

    // This is the text the list shows, not an index or id, and it is empty when the list shows
    // nothing.
    juce::String SettingsDialog::getMainOutputDevice() const { return audioPage->mainList.getText(); }
    juce::String SettingsDialog::getMonitorOutputDevice() const { return audioPage->monitorList.getText(); }
    bool SettingsDialog::isMainOutputChosen() const { return audioPage->isMainChosen(); }
    bool SettingsDialog::isMonitorOutputChosen() const { return audioPage->isMonitorChosen(); }
    void SettingsDialog::setBufferSize (int samples)
    {
        // The item ids are the buffer sizes themselves, so 512 selects the item with id 512. A
        // size that the list does not offer clears the selection, and getBufferSize then returns
        // 0.
        if (audioPage->bufferList.indexOfItemId (samples) >= 0)
            audioPage->bufferList.setSelectedId (samples, juce::dontSendNotification);
        else
            audioPage->bufferList.setSelectedId (0, juce::dontSendNotification);
    }

    int SettingsDialog::getBufferSize() const { return audioPage->bufferList.getSelectedId(); }
    void SettingsDialog::setAutoReconnect (bool on) { audioPage->reconnectToggle.setToggleState (on, juce::dontSendNotification); }
    bool SettingsDialog::getAutoReconnect() const { return audioPage->reconnectToggle.getToggleState(); }

    // Seconds go in unscaled. A JUCE slider fits a value to its range and step, so the getter may
    // return something slightly different from what was set.
    void SettingsDialog::setFadeInTime (float seconds) { playbackPage->fadeInSlider.setValue (seconds, juce::dontSendNotification); }
    float SettingsDialog::getFadeInTime() const { return (float) playbackPage->fadeInSlider.getValue(); }
    void SettingsDialog::setFadeOutTime (float seconds) { playbackPage->fadeOutSlider.setValue (seconds, juce::dontSendNotification); }
    float SettingsDialog::getFadeOutTime() const { return (float) playbackPage->fadeOutSlider.getValue(); }
    void SettingsDialog::setTimelineScale (float pixelsPerSecond) { playbackPage->scaleSlider.setValue (pixelsPerSecond, juce::dontSendNotification); }
    float SettingsDialog::getTimelineScale() const { return (float) playbackPage->scaleSlider.getValue(); }

    void SettingsDialog::setOscEnabled (bool on) { oscPage->setOscEnabled (on); }
    bool SettingsDialog::getOscEnabled() const { return oscPage->getOscEnabled(); }
    void SettingsDialog::setOscReceivePort (int port) { oscPage->setReceivePort (port); }
    int SettingsDialog::getOscReceivePort() const { return oscPage->getReceivePort(); }
    // What the dialog calls send is the feedback of the OSC page; the names change here, the
    // values do not.
    void SettingsDialog::setOscSendEnabled (bool on) { oscPage->setFeedbackEnabled (on); }
    bool SettingsDialog::getOscSendEnabled() const { return oscPage->getFeedbackEnabled(); }
    void SettingsDialog::setOscSendPort (int port) { oscPage->setFeedbackPort (port); }
    int SettingsDialog::getOscSendPort() const { return oscPage->getFeedbackPort(); }
    // The hosts are copied in and out, so changing the returned vector does not alter the page.
    void SettingsDialog::setOscHosts (const std::vector<OSCHost>& hosts) { oscPage->setHosts (hosts); }
    std::vector<OSCHost> SettingsDialog::getOscHosts() const { return oscPage->getHosts(); }

    void SettingsDialog::setMidiEnabled (bool on) { midiPage->setMidiEnabled (on); }
    bool SettingsDialog::getMidiEnabled() const { return midiPage->getMidiEnabled(); }
    void SettingsDialog::setMidiDevices (const std::vector<MIDIDevice>& devices) { midiPage->setDevices (devices); }
    std::vector<MIDIDevice> SettingsDialog::getMidiDevices() const { return midiPage->getDevices(); }
    void SettingsDialog::setMidiInputDevice (const juce::String& identifier) { midiPage->selectInputDevice (identifier); }
    juce::String SettingsDialog::getMidiInputDevice() const { return midiPage->getSelectedInputDevice(); }
    void SettingsDialog::setMidiInputMappings (const std::vector<MIDICommandMapping>& mappings) { midiPage->setMappings (mappings); }
    std::vector<MIDICommandMapping> SettingsDialog::getMidiInputMappings() const { return midiPage->getMappings(); }

    void SettingsDialog::setMqttEnabled (bool on) { mqttPage->setMqttEnabled (on); }
    bool SettingsDialog::getMqttEnabled() const { return mqttPage->getMqttEnabled(); }
    void SettingsDialog::setMqttBrokers (const std::vector<MQTTBroker>& brokers) { mqttPage->setBrokers (brokers); }
    std::vector<MQTTBroker> SettingsDialog::getMqttBrokers() const { return mqttPage->getBrokers(); }

    // Starts from a copy of `current`, so settings without a control in this dialog keep their
    // value. A new control needs its own line here, or its old value is returned unnoticed.
    zentrel::model::SettingsValues SettingsDialog::chosenValues (const zentrel::model::SettingsValues& current) const
    {
        auto v = current;
        // The record counts from 0 while the list ids count from 1: Swedish is 1 here but item id
        // 2 in the list. The theme below is coded the same way.
        v.language = getLanguageSwedish() ? 1 : 0;
        v.theme = getLightTheme() ? 1 : 0;
        // Just this one field of adminLock is replaced; the rest of it stays as in `current`.
        v.adminLock.showOption = getShowAdminLockOption();
        v.preCacheCloudFiles = getPreCacheCloudFiles();
        v.enableMediaControls = getEnableMediaControls();

        v.showVolumeControl = getShowVolumeControl();
        v.showLevelMeter = getShowLevelMeter();
        // The meter's markings have no switch of their own and follow the meter, unlike the volume
        // markings, which are read separately.
        v.showLevelMeterMarkings = v.showLevelMeter;
        v.showVolumeMarkings = getShowVolumeMarkings();
        v.rememberVolume = getRememberVolume();
        v.linkToMasterVolume = getLinkToMasterVolume();
        v.talkVolumeReduction = getTalkVolumeReduction();

        // The shown text is taken without asking isMainOutputChosen or isMonitorOutputChosen; a
        // caller that needs that distinction has to ask for it itself.
        v.audioDevice = getMainOutputDevice();
        v.monitorDevice = getMonitorOutputDevice();
        v.bufferSize = getBufferSize();
        v.autoReconnectEnabled = getAutoReconnect();

        v.fadeInTime = getFadeInTime();
        v.fadeOutTime = getFadeOutTime();
        v.timelineScale = getTimelineScale();

        v.oscEnabled = getOscEnabled();
        // The ports are copied without a range check, so this relies on validate having passed, as
        // it has by the time onOk runs.
        v.oscReceivePort = getOscReceivePort();
        v.oscSendEnabled = getOscSendEnabled();
        v.oscSendPort = getOscSendPort();
        // Edits in a host dialog that is still open are missing here, because that dialog works on
        // its own copy until it is saved.
        v.oscHosts = getOscHosts();

        v.midiEnabled = getMidiEnabled();
        v.midiDevices = getMidiDevices();
        v.midiInputDevice = getMidiInputDevice();
        v.midiInputMappings = getMidiInputMappings();

        v.mqttEnabled = getMqttEnabled();
        v.mqttBrokers = getMqttBrokers();
        return v;
    }

    //==============================================================================
    void SettingsDialog::paint (juce::Graphics& g) { DialogForm::paintPanel (g, getLocalBounds()); }

    void SettingsDialog::resized()
    {
        // The strips are cut off from the top and bottom in turn, and the tabs get the remainder.
        // At a height of 700 that leaves 660 - 50 - 10 - 50 - 10 = 540 for them.
        auto area = getLocalBounds().reduced (20);
        title.setBounds (area.removeFromTop (50));
        area.removeFromTop (10);

        // The error line takes what the buttons leave, 10 left of OK.
        auto buttons = area.removeFromBottom (50);
        // The strip of 50 gives up 10 at its top, which leaves buttons 40 high.
        buttons.removeFromTop (10);
        DialogForm::placeButtonsRight (buttons, okButton, cancelButton, 100, 10);
        // Cuts off 220 for Cancel, the gap, OK and the gap beside it: a dialog 800 wide has 760
        // inside its margins, so the message gets 540.
        errorLabel.setBounds (buttons.withTrimmedRight (100 + 10 + 100 + 10));

        area.removeFromBottom (10);
        tabs.setBounds (area);
    }
}
