/*
 * Gives tests a way into a MainComponent's private state through one struct of references and two
 * forwarding calls. A test passes a live component to parts (mc) and reads or writes through the
 * result. Nothing is copied, so a change on either side shows at once on the other. The references
 * are bound when the struct is built, and it must not be used once the component is gone.
 */
#pragma once

#include "ui/main/MainComponent.h"

using namespace zentrel::ui;

namespace zentrel::ui
{
    // The tests' way to the main component's parts: its members are private, and a test names the
    // parts it looks at or drives through parts (mc). Each member here is a reference to the
    // component's own.
    struct MainComponentAccess
    {
        // Must stay the first member: members are initialised in the order they are declared, and
        // each reference below reads mc in its initialiser.
        MainComponent& mc;

        // decltype takes the type as the component declares it, so a part held by a smart pointer
        // is reached as that pointer, and a test sees it empty or replaced just as the component
        // does. A changed type needs no edit here; a renamed or removed member stops the build at
        // its line.
        decltype (MainComponent::aboutDialog)& aboutDialog = mc.aboutDialog;
        decltype (MainComponent::addPageButton)& addPageButton = mc.addPageButton;
        decltype (MainComponent::audioFileChooserOverride)& audioFileChooserOverride = mc.audioFileChooserOverride;
        decltype (MainComponent::currentConfigFile)& currentConfigFile = mc.currentConfigFile;
        decltype (MainComponent::deviceInfoLabel)& deviceInfoLabel = mc.deviceInfoLabel;
        decltype (MainComponent::dialogs)& dialogs = mc.dialogs;
        decltype (MainComponent::engine)& engine = mc.engine;
        decltype (MainComponent::fadeOutButton)& fadeOutButton = mc.fadeOutButton;
        decltype (MainComponent::flows)& flows = mc.flows;
        decltype (MainComponent::hasUnsavedChanges)& hasUnsavedChanges = mc.hasUnsavedChanges;
        decltype (MainComponent::levelMeter)& levelMeter = mc.levelMeter;
        decltype (MainComponent::logo)& logo = mc.logo;
        decltype (MainComponent::masterVolumeSlider)& masterVolumeSlider = mc.masterVolumeSlider;
        decltype (MainComponent::menuButton)& menuButton = mc.menuButton;
        decltype (MainComponent::midiController)& midiController = mc.midiController;
        decltype (MainComponent::midiIndicator)& midiIndicator = mc.midiIndicator;
        decltype (MainComponent::midiManager)& midiManager = mc.midiManager;
        decltype (MainComponent::mqttController)& mqttController = mc.mqttController;
        decltype (MainComponent::mqttIndicator)& mqttIndicator = mc.mqttIndicator;
        decltype (MainComponent::muteButton)& muteButton = mc.muteButton;
        decltype (MainComponent::oscController)& oscController = mc.oscController;
        decltype (MainComponent::oscIndicator)& oscIndicator = mc.oscIndicator;
        decltype (MainComponent::pageManager)& pageManager = mc.pageManager;
        decltype (MainComponent::pageTabBar)& pageTabBar = mc.pageTabBar;
        decltype (MainComponent::pageTabs)& pageTabs = mc.pageTabs;
        decltype (MainComponent::pages)& pages = mc.pages;
        decltype (MainComponent::pauseButton)& pauseButton = mc.pauseButton;
        decltype (MainComponent::playButton)& playButton = mc.playButton;
        decltype (MainComponent::scrollLeftButton)& scrollLeftButton = mc.scrollLeftButton;
        decltype (MainComponent::scrollRightButton)& scrollRightButton = mc.scrollRightButton;
        decltype (MainComponent::saveButton)& saveButton = mc.saveButton;
        decltype (MainComponent::settingsButton)& settingsButton = mc.settingsButton;
        decltype (MainComponent::settingsValues)& settingsValues = mc.settingsValues;
        decltype (MainComponent::slotEditTarget)& slotEditTarget = mc.slotEditTarget;
        decltype (MainComponent::slots)& slots = mc.slots;
        decltype (MainComponent::statusCountdownMs)& statusCountdownMs = mc.statusCountdownMs;
        decltype (MainComponent::statusLabel)& statusLabel = mc.statusLabel;
        decltype (MainComponent::stopButton)& stopButton = mc.stopButton;
        decltype (MainComponent::talkButton)& talkButton = mc.talkButton;
        decltype (MainComponent::timeline)& timeline = mc.timeline;
        decltype (MainComponent::topPanel)& topPanel = mc.topPanel;
        decltype (MainComponent::bottomPanel)& bottomPanel = mc.bottomPanel;
        decltype (MainComponent::volumePanel)& volumePanel = mc.volumePanel;
        decltype (MainComponent::timelinePanel)& timelinePanel = mc.timelinePanel;
        decltype (MainComponent::updateNotificationDialog)& updateNotificationDialog = mc.updateNotificationDialog;
        decltype (MainComponent::volumeSliderLookAndFeel)& volumeSliderLookAndFeel = mc.volumeSliderLookAndFeel;
        decltype (MainComponent::volumeValueLabel)& volumeValueLabel = mc.volumeValueLabel;

        // A reference cannot bind to a member function, so calls are forwarded instead.
        void onSlotEditAddSong() { mc.onSlotEditAddSong(); }
        void loadMidiSettings (const zentrel::model::SettingsReadReport& report, zentrel::control::MIDIManager* manager)
        {
            // The manager is passed on as it came, null included. Without mc. the call would find
            // this wrapper and never end.
            mc.loadMidiSettings (report, manager);
        }
    };

    // Fills only mc and leaves the rest to the default initialisers, which needs the struct to
    // stay an aggregate without constructors of its own. A reference taken from the returned
    // temporary, as in auto& s = parts (mc).slots, outlives it, since it names the component's
    // member.
    inline MainComponentAccess parts (MainComponent& mc) { return { mc }; }
}
