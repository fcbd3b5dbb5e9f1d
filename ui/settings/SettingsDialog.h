#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/LookAndFeels.h"
#include "model/SettingsFile.h"
#include "model/ShowRecords.h"
#include "ui/settings/BasicSettingsTabs.h"
#include "ui/settings/MIDISettingsTab.h"
#include "ui/settings/MQTTSettingsTab.h"
#include "ui/settings/OSCSettingsTab.h"

#include <functional>
#include <memory>
#include <vector>

namespace zentrel::control
{
    class MIDIController;
    class OSCController;
}

namespace zentrel::ui::settings
{
    // The settings of the program in seven tabs. The dialog changes nothing in the running program:
    // every tab edits its own controls and copies, the owner fills them through the setters when it
    // opens the dialog and reads them through the getters on OK. The one action that acts at once is
    // clearing the recent configurations (onClearRecentConfigs). OK and Cancel are the only ways
    // out; the owner closes the dialog, after the callback has returned.
    class SettingsDialog : public juce::Component
    {
    public:
        enum TabIndex { generalTab = 0, volumeTab, audioTab, playbackTab, oscTab, midiTab, mqttTab };

        // The device managers are only read (the Audio tab lists and selects their devices); the
        // controllers (may be null) are handed to the OSC and MIDI tabs for their learn modes.
        SettingsDialog (juce::AudioDeviceManager& mainDevices, juce::AudioDeviceManager& monitorDevices,
                        zentrel::control::MIDIController* midiController, zentrel::control::OSCController* oscController);
        ~SettingsDialog() override;

        // OK (only when the values pass validate()), Cancel, a log line, and "Clear" on the General tab.
        std::function<void()> onOk;
        std::function<void()> onCancel;
        std::function<void (const juce::String&)> onLog;
        std::function<void()> onClearRecentConfigs;

        // Switches to tab i when there is one.
        void selectTab (int index);
        int getCurrentTab() const { return tabs.getCurrentTabIndex(); }
        int getNumTabs() const { return tabs.getNumTabs(); }

        // The first value that cannot be applied, as a text for the user; empty when all can.
        // (The OSC ports must lie in 1..65535.)
        juce::String validate() const;
        // The text shown under the tabs after a refused OK.
        juce::String getErrorText() const { return errorLabel.getText(); }

        //==============================================================================
        // Values. The setters never notify.
        // General
        void setLanguageSwedish (bool swedish);
        bool getLanguageSwedish() const;
        void setLightTheme (bool light);
        bool getLightTheme() const;
        void setShowAdminLockOption (bool show);
        bool getShowAdminLockOption() const;
        void setPreCacheCloudFiles (bool on);
        bool getPreCacheCloudFiles() const;
        void setEnableMediaControls (bool on);
        bool getEnableMediaControls() const;

        // Volume
        void setShowVolumeControl (bool show);
        bool getShowVolumeControl() const;
        void setShowLevelMeter (bool show);   // the meter and its markings: one toggle
        bool getShowLevelMeter() const;
        void setRememberVolume (bool on);
        bool getRememberVolume() const;
        void setLinkToMasterVolume (bool on);
        bool getLinkToMasterVolume() const;
        void setTalkVolumeReduction (float fraction);   // shown as percent
        float getTalkVolumeReduction() const;
        // Volume markings: the volume control shown and the level meter not.
        bool getShowVolumeMarkings() const { return getShowVolumeControl() && ! getShowLevelMeter(); }

        // Audio. The output lists are filled by the tab itself; the names read back are the shown
        // texts (empty when nothing is selected).
        juce::String getMainOutputDevice() const;
        juce::String getMonitorOutputDevice() const;
        // Which output lists the operator chose a device in, the device shown included (a device
        // open only in place of a configured one that is missing becomes the configured one when
        // it is chosen); the selection the dialog opened with is no choice.
        bool isMainOutputChosen() const;
        bool isMonitorOutputChosen() const;
        // The buffer size in samples. A fresh dialog shows 2048; the owner shows the size in use, so
        // that OK without a change changes nothing. A size the list does not offer selects nothing,
        // which reads as 0: keep the size in use.
        void setBufferSize (int samples);
        int getBufferSize() const;
        void setAutoReconnect (bool on);
        bool getAutoReconnect() const;

        // Playback
        void setFadeInTime (float seconds);
        float getFadeInTime() const;
        void setFadeOutTime (float seconds);
        float getFadeOutTime() const;
        void setTimelineScale (float pixelsPerSecond);
        float getTimelineScale() const;

        // OSC
        void setOscEnabled (bool on);
        bool getOscEnabled() const;
        void setOscReceivePort (int port);
        int getOscReceivePort() const;
        void setOscSendEnabled (bool on);
        bool getOscSendEnabled() const;
        void setOscSendPort (int port);
        int getOscSendPort() const;
        void setOscHosts (const std::vector<zentrel::model::OSCHost>& hosts);
        std::vector<zentrel::model::OSCHost> getOscHosts() const;

        // MIDI
        void setMidiEnabled (bool on);
        bool getMidiEnabled() const;
        void setMidiDevices (const std::vector<zentrel::model::MIDIDevice>& devices);
        std::vector<zentrel::model::MIDIDevice> getMidiDevices() const;
        void setMidiInputDevice (const juce::String& identifier);
        juce::String getMidiInputDevice() const;
        void setMidiInputMappings (const std::vector<zentrel::model::MIDICommandMapping>& mappings);
        std::vector<zentrel::model::MIDICommandMapping> getMidiInputMappings() const;

        // MQTT
        void setMqttEnabled (bool on);
        bool getMqttEnabled() const;
        void setMqttBrokers (const std::vector<zentrel::model::MQTTBroker>& brokers);
        std::vector<zentrel::model::MQTTBroker> getMqttBrokers() const;

        // Everything the dialog shows, as settings: a copy of the current ones with the dialog's
        // values in place (the output devices and buffer size as chosen; an empty device name
        // means none was chosen). What the dialog does not show is kept.
        zentrel::model::SettingsValues chosenValues (const zentrel::model::SettingsValues& current) const;

        //==============================================================================
        // The pages and buttons (for the owner's tests and for tabs that arrive later).
        GeneralSettingsTab& getGeneralTab() { return *generalPage; }
        VolumeSettingsTab& getVolumeTab() { return *volumePage; }
        AudioSettingsTab& getAudioTab() { return *audioPage; }
        PlaybackSettingsTab& getPlaybackTab() { return *playbackPage; }
        OSCSettingsTab& getOscTab() { return *oscPage; }
        MIDISettingsTab& getMidiTab() { return *midiPage; }
        MQTTSettingsTab& getMqttTab() { return *mqttPage; }
        juce::TextButton& getOkButton() { return okButton; }
        juce::TextButton& getCancelButton() { return cancelButton; }

        void paint (juce::Graphics& g) override;
        void resized() override;

        static constexpr int defaultWidth = 800, defaultHeight = 900;

    private:
        void okClicked();

        juce::AudioDeviceManager& mainDevices;
        juce::AudioDeviceManager& monitorDevices;

        juce::Label title;
        zentrel::app::ThemedTabbedComponentLookAndFeel tabLook;
        juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };

        std::unique_ptr<GeneralSettingsTab> generalPage;
        std::unique_ptr<VolumeSettingsTab> volumePage;
        std::unique_ptr<AudioSettingsTab> audioPage;
        std::unique_ptr<PlaybackSettingsTab> playbackPage;
        std::unique_ptr<OSCSettingsTab> oscPage;
        std::unique_ptr<MIDISettingsTab> midiPage;
        std::unique_ptr<MQTTSettingsTab> mqttPage;

        juce::Label errorLabel;
        juce::TextButton okButton, cancelButton;
        zentrel::app::UnifiedButtonLookAndFeel okLook { zentrel::app::UnifiedButtonLookAndFeel::primary };
        zentrel::app::UnifiedButtonLookAndFeel cancelLook { zentrel::app::UnifiedButtonLookAndFeel::secondary };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsDialog)
    };
}
