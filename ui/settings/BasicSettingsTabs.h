#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/LookAndFeels.h"

#include <functional>

namespace zentrel::ui::settings
{
    // The first four pages of the settings dialog. Each holds labelled controls and nothing else:
    // the dialog fills them through its setters and the owner reads them through its getters on OK.
    // Two controls act by themselves: "Clear" (recent configurations) and the device refresh.

    // Language, theme, the admin-lock menu entry, pre-caching, the recent list and the media keys.
    class GeneralSettingsTab : public juce::Component
    {
    public:
        GeneralSettingsTab();
        ~GeneralSettingsTab() override;
        void resized() override;

        // Called by "Clear" when set.
        std::function<void()> onClearRecentConfigs;

        juce::Label languageLabel, themeLabel, adminLockLabel, preCacheLabel, clearLabel, mediaControlsLabel;
        juce::ComboBox languageList, themeList;      // id 1 English / Dark, id 2 Svenska / Light
        juce::ToggleButton adminLockToggle, preCacheToggle, mediaControlsToggle;
        juce::TextButton clearButton;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneralSettingsTab)
    };

    // The volume panel, the level meter, remembering the volume, the system volume link and TALK.
    class VolumeSettingsTab : public juce::Component
    {
    public:
        VolumeSettingsTab();
        ~VolumeSettingsTab() override;
        void resized() override;

        juce::Label showVolumeLabel, levelMeterLabel, rememberLabel, linkLabel, talkLabel;
        juce::ToggleButton showVolumeToggle, levelMeterToggle, rememberToggle, linkToggle;
        juce::Slider talkSlider;   // percent, 0 to 100

    private:
        zentrel::app::CheckboxLookAndFeel checkboxLook;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeSettingsTab)
    };

    // The main and monitor outputs, the buffer size and the reconnect of the main device. It only
    // reads the two device managers.
    class AudioSettingsTab : public juce::Component
    {
    public:
        AudioSettingsTab (juce::AudioDeviceManager& mainManager, juce::AudioDeviceManager& monitorManager);
        ~AudioSettingsTab() override;
        void resized() override;

        // Lists the output devices of the main manager's current device type in both lists, as
        // that type finds them now (it looks afresh). Each list keeps the device it showed while
        // that device is still listed (a pick not yet applied survives a refresh); a list that
        // showed none, or a device now gone, shows the device its manager has open. The dialog's
        // opening and the refresh button call it.
        void refreshDevices();
        // Whether the operator chose a device in the list: any pick, that of the device already
        // shown included (it may stand in for a configured one that is missing, and choosing it
        // keeps it). The selection the tab made itself is no choice. A refresh that finds the
        // picked device gone forgets the pick.
        bool isMainChosen() const { return mainChosen; }
        bool isMonitorChosen() const { return monitorChosen; }

        juce::Label mainLabel, monitorLabel, bufferLabel, reconnectLabel;
        juce::ComboBox mainList, monitorList, bufferList;   // buffer ids are the sizes
        juce::DrawableButton refreshButton { "refresh", juce::DrawableButton::ImageOnButtonBackground };
        juce::ToggleButton reconnectToggle;

    private:
        juce::AudioDeviceManager& mainDevices;
        juce::AudioDeviceManager& monitorDevices;
        bool mainChosen = false, monitorChosen = false;
        zentrel::app::ThemedDrawableButtonLookAndFeel refreshLook;
        zentrel::app::CheckboxLookAndFeel checkboxLook;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsTab)
    };

    // Fade times and the timeline's scale.
    class PlaybackSettingsTab : public juce::Component
    {
    public:
        PlaybackSettingsTab();
        ~PlaybackSettingsTab() override;
        void resized() override;

        juce::Label fadeHeading, fadeInLabel, fadeOutLabel, timelineHeading, scaleLabel;
        juce::Slider fadeInSlider, fadeOutSlider, scaleSlider;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaybackSettingsTab)
    };
}
