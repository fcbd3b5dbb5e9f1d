#pragma once

#include "app/OneShotTask.h"
#include "app/RepaintPacer.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "app/LookAndFeels.h"
#include "app/SmallWidgets.h"
#include "control/MIDIController.h"
#include "control/MIDIManager.h"
#include "control/MQTTController.h"
#include "control/OSCController.h"
#include "control/OutgoingMessages.h"
#include "control/RemoteCommands.h"
#include "model/ConfigurationFlows.h"
#include "model/SettingsFile.h"
#include "playback/LevelMeter.h"
#include "playback/PlaybackEngine.h"
#include "ui/main/AdminLockBadge.h"
#include "app/VolumeWidgets.h"
#include "ui/main/CustomTabbedComponent.h"
#include "ui/main/DialogHost.h"
#include "ui/main/FileChoosers.h"
#include "ui/main/Page.h"
#include "ui/main/PageTabBar.h"
#include "ui/main/PageHost.h"
#include "ui/main/PageManager.h"
#include "ui/main/PlaybackPresentation.h"
#include "ui/main/PlaybackTimeline.h"
#include "ui/main/SlotDirectory.h"
#include "ui/exchange/AboutDialog.h"
#include "ui/exchange/UpdateNotificationDialog.h"
#include "ui/exchange/VersionChecker.h"
#include "ui/slot_editor/SlotEditTarget.h"

namespace zentrel::ui::slot_editor
{
    class SlotEditDialog;
    struct AudioFileRequest;
}

namespace zentrel::ui
{
    class MediaKeys;
}

namespace zentrel::ui::settings
{
    class SettingsDialog;
}

namespace zentrel::ui
{
    // The content of the main window and the hub of the program. Its constructor is the program's
    // start-up after the main window exists; it reports each phase through the start-up status
    // callback it is given (may be empty). Its destructor is the program's shutdown.
    //
    // The operations are spread over several source files by concern: MainComponent.cpp (log,
    // status line, layout, painting, mouse, main timer), MainComponentStartup.cpp (construction,
    // teardown, settings), MainComponentTransport.cpp (transport, volume, keys, page navigation,
    // remote commands, media-key actions), MainComponentPages.cpp (pages, slots and the show file)
    // MainComponentMenu.cpp (main menu and dialogs) and MainComponentUpdates.cpp (About box, update
    // check and notification, media export tool).
    class MainComponent : public juce::Component,
                          public juce::Timer,
                          public zentrel::model::ConfigurationHost,
                          public zentrel::control::RemoteCommandTarget,
                          public PageHost,
                          public zentrel::ui::exchange::VersionChecker::Listener,
                          public zentrel::model::SlotLifetimeListener,
                          private zentrel::playback::PlaybackEngine::Listener
    {
    public:
        explicit MainComponent (std::function<void (const juce::String&)> statusCallback = {});
        ~MainComponent() override;

        //==============================================================================
        // Log and status line
        // Appends one line to the log file (nothing while `logFile` is not set). Safe from any thread.
        void logMessage (const juce::String& text) override;
        // Shows a text in the status line for the given time, then the idle text returns.
        void showStatusMessage (const juce::String& text, int durationMs) override;
        // The idle text of the status line (not set by this call). While an output plays into
        // JACK ports that connect to nothing, that warning is the idle text.
        juce::String showDefaultStatus() const;
        // Sets the status line's text without a display time.
        void setStatusText (const juce::String& text);

        //==============================================================================
        // Show file
        void setUnsavedChanges (bool changed) override;
        // Writes the show to the file (current file, unsaved flag and recent list on success).
        // A failure is logged and shown in the status line; returns whether the file was written.
        bool saveConfiguration (const juce::File& target);
        // The show differs from its file.
        bool isShowUnsaved() const { return hasUnsavedChanges; }
        // Saves the show as the window's close question does (its file, or the default file); false
        // when nothing was written, and the window must stay open.
        bool saveShowOnClose() { return flows.saveOnClose(); }
        bool loadConfiguration (const juce::File& file, bool sendLoadMessages);
        void openHelp();

        //==============================================================================
        // Settings
        // Reads "settings.json" and applies each value as it is read; returns what the read found.
        zentrel::model::SettingsReadReport loadSettings();
        void saveSettings() override;
        // Disables what the admin lock locks; returns whether the lock is on.
        bool applyAdminLockToUi();
        bool isLocked (bool flag) const { return settingsValues.adminLock.enabled && flag; }

        //==============================================================================
        // Pages and slots (the page operations, selection and clipboard live in `pageManager`)
        Page* createNewPage (int rows, int columns, const juce::String& name);
        // The button of a slot record and the position of its page, looked up in the slot
        // directory (no search of the pages): null and -1 for a record that is not a slot of the show.
        SongButton* findButton (const zentrel::model::SlotData* record) const;
        int findPageIndex (const zentrel::model::SlotData* record) const;
        int getCurrentPageIndex() const;
        Page* getCurrentPage() const;
        void selectPage (int index) override;
        void showNewPageDialog();
        // The whole show at once: the pages of a show as data (a load builds them step by step
        // instead), and the new show of "Page 1" and "Page 2".
        void replaceShow (const zentrel::model::ShowDocument& show);
        void resetToNewShow();
        const std::set<SongButton*>& getSelectedSlots() const { return pageManager->clipboard.getSelectedSlots(); }
        // The area of the page tabs and the slot grid.
        juce::Rectangle<int> getPageArea() const { return pageTabs.getBounds(); }

        //==============================================================================
        // PageHost
        juce::Component& getHostComponent() override { return *this; }
        DialogHost& getDialogHost() override { return dialogs; }
        juce::OwnedArray<Page>& getPages() override { return pages; }
        CustomTabbedComponent& getTabbedComponent() override { return pageTabs; }
        PageTabBar& getPageTabBar() override { return pageTabBar; }
        void handleSongButtonClick (SongButton* slot) override;
        void stopSongButton (SongButton* slot) override;
        void stopBeforeEmptying (SongButton* slot) override;
        void playNextSlot (SongButton* slot) override;
        void showSlotEditDialog (SongButton* slot) override;
        void loadAudioFileIntoSlot (const juce::String& path, std::function<void (const juce::String&)> described) override;
        void slotFileLoaded (SongButton* slot) override;
        // Opens the program's one file chooser, or says that one is open already; its answer does
        // nothing once the window has gone.
        void launchFileChooser (const FileChoosers::Request& request, std::function<void (const juce::File&)> onChosen) override;
        SlotDirectory& getSlots() override { return slots; }
        bool isPageManagementLocked() override { return isLocked (settingsValues.adminLock.lockPageManagement); }
        bool isColorPickerLocked() override { return isLocked (settingsValues.adminLock.lockColorPicker); }
        bool isSlotEditingLocked() override { return isLocked (settingsValues.adminLock.lockSlotEditing); }
        void layOutPages() override;
        // The page tab strip marks the page shown, and the < > buttons (and the add-page button)
        // follow it; the page selection and the layout come this way.
        void markShownPage() override;

        // SlotLifetimeListener: a slot that goes is forgotten by an open slot editor.
        void slotGoing (zentrel::model::SlotData& slot) override;

        //==============================================================================
        // Transport controls and master volume
        void onPlayResumeClicked();
        void onPauseAllClicked();
        void onFadeOutClicked();
        void onStopAllClicked();
        void onTalkClicked();
        void onVolumeSliderDragStarted();
        void onEndpointVolumeSync();
        void onVolumeSliderChanged();
        void onMuteClicked();
        void onProtocolIndicatorClicked (int tabIndex);
        void onAddTabClicked();
        void onScrollTabsLeft();
        void onScrollTabsRight();
        void onPageTabSelected (int index);
        void onCurrentTabChanged (int index);
        void updateVolumeLabel();

        // Media-key actions (also reachable by tests).
        void showNextPage();
        void showPreviousPage();
        void stopAllWithStatus();
        void togglePauseResumeAll();
        void enableMediaKeys();
        void disableMediaKeys();
        bool isMediaKeysHooked() const;

        //==============================================================================
        // Main menu
        juce::PopupMenu buildMainMenu();
        void showMainMenu();
        void onMainMenuResult (int id);
        void showAboutDialog();
        void showImportExportDialog();
        void launchMediaTool();
        void applyThemeColours();

        //==============================================================================
        // About box, update check and notification (MainComponentUpdates.cpp)
        void onAboutClose();
        void onAboutCheckForUpdates();
        void closeAboutDialog();
        // Starts an update check against the server of the settings unless one runs; without a
        // server it only says so (in the log, and in the About box when the box asked).
        void startUpdateCheck (bool fromAboutBox);
        void showUpdateNotification (const zentrel::ui::exchange::VersionChecker::VersionInfo& info);
        void closeUpdateNotification();
        void updateAvailable (const zentrel::ui::exchange::VersionChecker::VersionInfo& info) override;
        void updateCheckFailed (const juce::String& error) override;
        void updateCheckCompleted (bool isLatest) override;
        // Shows a check's result in the About box when that box asked for it; the box then waits
        // no more.
        void showCheckResultInAboutBox (const juce::String& status);
        static constexpr int updateCheckDelayMs = 3000;
        // Settings dialog (MainComponentSettings.cpp): opened at a tab (refused under the settings
        // lock); OK applies every value in one pass and saves, Cancel changes nothing.
        void showSettingsDialog();
        void showSettingsDialog (int tabIndex);
        zentrel::ui::settings::SettingsDialog* getSettingsDialog() const;
        void onSettingsConfirmed();
        void onSettingsCancelled();
        void clearRecentConfigsFromSettings();
        // The one door through which settings change (the settings dialog's OK goes through it).
        // The picks say which output lists the operator chose a device in: a device chosen there
        // becomes the configured one even when it is the one open.
        struct OutputPicks
        {
            bool main, monitor;
        };
        void applySettings (const zentrel::model::SettingsValues& before, const zentrel::model::SettingsValues& after,
                            OutputPicks picks = { false, false });
        void setShowVolumeControl (bool show);
        static constexpr int mqttDisconnectFlushMs = 300;

        // Admin lock (MainComponentAdminLock.cpp).
        bool isSettingsLocked() const { return isLocked (settingsValues.adminLock.lockSettings); }
        bool isProtocolsLocked() const { return isLocked (settingsValues.adminLock.lockProtocols); }
        bool isSlotMessagesLocked() const { return isLocked (settingsValues.adminLock.lockSlotMessages); }
        void showAdminLockDialog();
        void showUnlockDialog();
        void enableAdminLock (bool confirmed, const juce::String& pin, bool lockSettings, bool lockPageManagement,
                              bool lockSlotEditing, bool lockProtocols, bool lockSlotMessages, bool lockColorPicker,
                              bool lockScenes, bool lockMainVolume);
        void disableAdminLock (bool confirmed);
        void saveAdminLockConfig();
        // Logs what the read of the settings found of the lock.
        void reportAdminLockLoaded (const zentrel::model::SettingsReadReport& report);
        // Enables everything the lock may have disabled and hides the badge.
        void releaseAdminLockFromUi();
        AdminLockBadge lockBadge;

        //==============================================================================
        // ConfigurationHost
        bool isPlaybackActive() override;
        zentrel::model::ShowDocument currentShow() override;
        void stopAllSongs() override;
        void sendConfigUnloadMessages() override;
        void sendConfigLoadMessages() override;
        void clearTabs() override;
        void removeAllPages() override;
        void addLoadedPage (const zentrel::model::PageData& page) override;
        void fillLoadedPage (int pageIndex, const zentrel::model::PageData& page) override;
        void recreateTabs() override;
        void addNewPage (int rows, int columns, const juce::String& name) override;
        void midiDevicesChanged() override;
        int preCacheCloudFiles() override;
        std::vector<zentrel::model::FileAnswer> checkMediaFiles (const juce::StringArray& paths) override;
        zentrel::model::SettingsValues& settings() override { return settingsValues; }
        void askUnsavedChanges (std::function<void (UnsavedChoice)> onChoice) override;
        void askOverwrite (const juce::String& fileName, std::function<void (bool)> onAnswer) override;
        void chooseFile (Chooser kind, std::function<void (const juce::File&)> onChosen) override;
        void showMenu (const std::vector<std::pair<int, juce::String>>& items, std::function<void (int)> onChosen) override;

        //==============================================================================
        // RemoteCommandTarget
        void flashOscIndicator() override { oscIndicator.flash(); }
        void flashMidiIndicator() override { midiIndicator.flash(); }
        void sendOscFeedback (const juce::String& address, const std::vector<juce::var>& values) override;
        int getNumPages() override { return pages.size(); }
        bool getPageGrid (int page, int& rows, int& columns, int& numButtons) override;
        SlotState getSlotState (int page, int buttonIndex, FileCheck check) override;
        int getPlayingCount() override { return (int) engine.getPlayingSlots().size(); }
        bool hasPausedSlots() override;
        int getStoppingCount() override;
        bool playSlot (int page, int buttonIndex, const SlotState& found) override;
        bool audioOutputRuns() override;
        void pauseAllSongs() override;
        void resumeAllSongs() override;
        void pauseSlot (int page, int buttonIndex) override;
        void resumeSlot (int page, int buttonIndex) override;
        void stopSlot (int page, int buttonIndex, bool withFade) override;
        void setVolumeFromOsc (float value0to1) override;
        bool toggleMuteFromOsc() override;
        bool requestTalkToggle() override;
        void setVolumeFromMidi (float value0to1) override;
        // What the buttons' clicks do, whether or not the buttons take clicks now.
        void toggleTalkFromMidi() override { onTalkClicked(); }
        void toggleMuteFromMidi() override { onMuteClicked(); }

        //==============================================================================
        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent& e) override;
        // While any question or dialog of the program is open, the keys do nothing (see isQuestionOpen).
        bool keyPressed (const juce::KeyPress& key) override;
        void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
        void timerCallback() override;

        static constexpr int mainTimerIntervalMs = 30;
        // Ticks come every 30 ms (on the timer, or on the frames of the repaint pacer).
        bool isTickingFrequently() const;
        // The main timer's rate while nothing needs a tick every 30 ms.
        static constexpr int restingTimerIntervalMs = 250;
        static constexpr int maxPages = 20;

        // Shows a dialog over the window (replacing the one shown) / takes it away; closeDialog may be
        // called from the dialog's own callbacks.
        void showDialog (std::unique_ptr<juce::Component> dialog) { dialogs.show (std::move (dialog)); }
        void closeDialog() { dialogs.close(); }

        // Whether the program waits for an answer: a dialog on the window's dialog host, any
        // question (a `Question`: the page operations', the clipboard's, the file drops', the close
        // flow's), the update notice, or a window that holds the keyboard while it is open (a
        // rename window, an alert, a menu). However it is shown, the operator is answering it.
        bool isQuestionOpen() const;

        // Gives the component the keyboard focus once its window can take it, so the operator's
        // first key works without a click. Tries again for a short while when the window is not
        // on screen yet; leaves the focus alone once something else in the window holds it.
        void takeKeyboardFocusWhenShown();

    private:
        // The tests reach the widgets and parts below through this (tests/common).
        friend struct MainComponentAccess;
        struct ExchangeRoads;

        //==============================================================================
        // Members, in the order they are built. The slot directory, the engine, the timeline and the
        // selection are declared before the pages, so that slots going with the pages can still be
        // announced and forgotten.
        juce::File logFile;
        zentrel::model::SettingsValues settingsValues;
        zentrel::model::ConfigurationFlows flows { *this };
        // The show file and its unsaved flag, as the configuration flows keep them.
        bool& hasUnsavedChanges = flows.hasUnsavedChanges;
        juce::File& currentConfigFile = flows.currentConfigFile;

        // The live slots of the show and their lifetime channel, which the engine, the timeline, the
        // selections and the editors listen to.
        SlotDirectory slots;

        zentrel::playback::LevelMeter levelMeter;
        zentrel::playback::PlaybackEngine engine;
        // The engine's outputs, read also by const readers (the status line's idle text).
        zentrel::playback::AudioOutputs& audioOutputs = engine.getOutputs();

        std::unique_ptr<zentrel::control::MIDIManager> midiManager;
        std::unique_ptr<zentrel::control::MIDIController> midiController;
        std::unique_ptr<zentrel::control::OSCController> oscController;
        std::unique_ptr<zentrel::control::MQTTController> mqttController;
        // Starts connecting a broker in the background. The outcome is logged when it comes, as
        // the road that asked for it words it: the settings dialog's OK names the broker's address
        // and calls a failure an error, the start-up a warning.
        void connectMqttBroker (const zentrel::model::MQTTBroker& broker, bool fromSettingsDialog);
        std::unique_ptr<zentrel::control::OutgoingMessages> outgoing;
        std::unique_ptr<zentrel::control::RemoteCommands> remoteCommands;

        PlaybackTimeline timeline;
        TransportPresenter transportPresenter;

        juce::Label statusLabel;
        int statusCountdownMs = 0;          // what is left of the status message's time
        double statusDeadlineMs = 0.0;      // when it ends, on nowMs()
        // Puts the idle text into the status line. An unconnected-ports warning shown as the idle
        // text goes as soon as the ports are connected (the timer looks), also when no notice
        // says so; `idleWarningShown` is that warning (empty: none is shown as the idle text).
        void showIdleStatus();
        juce::String idleWarningShown;
        juce::Label deviceInfoLabel;

        // Look of the page-navigation buttons: the framework's own (button colour ids, outline from
        // the combo-box outline colour) with a plain font of height 20 whatever the button's height.
        class ToolbarButtonLookAndFeel : public juce::LookAndFeel_V4
        {
        public:
            juce::Font getTextButtonFont (juce::TextButton&, int) override { return juce::Font (20.0f, juce::Font::plain); }
        };

        CustomTabLookAndFeel tabLookAndFeel;
        zentrel::app::Windows11MenuLookAndFeel menuLookAndFeel;
        ToolbarButtonLookAndFeel toolbarLookAndFeel;
        zentrel::app::VolumeSliderLookAndFeel volumeSliderLookAndFeel;
        zentrel::app::IconTextButtonLookAndFeel talkLookAndFeel, playLookAndFeel, pauseLookAndFeel, fadeOutLookAndFeel, stopLookAndFeel;

        zentrel::app::HamburgerButton menuButton;
        juce::TextButton saveButton, loadButton, settingsButton;
        juce::TextButton addPageButton, scrollLeftButton, scrollRightButton;
        CustomTabbedComponent pageTabs;
        PageTabBar pageTabBar;
        std::unique_ptr<juce::Drawable> logo;
        zentrel::app::IndicatorLabel oscIndicator { "OSC" }, midiIndicator { "MIDI" }, mqttIndicator { "MQTT" };
        juce::Slider masterVolumeSlider;
        juce::Label volumeValueLabel;
        zentrel::app::MuteButton muteButton;

        // Panels carry only bounds; paint draws them.
        struct PanelComponent : public juce::Component
        {
            PanelComponent() { setInterceptsMouseClicks (false, false); }
        };
        PanelComponent volumePanel, topPanel, timelinePanel, bottomPanel;

        // A transport button that shows itself dimmed while it has nothing to act on.
        struct TransportButton : public juce::TextButton
        {
            static constexpr float disabledAlpha = 0.4f;
            void enablementChanged() override { setAlpha (isEnabled() ? 1.0f : disabledAlpha); }
        };
        TransportButton talkButton, playButton, pauseButton, fadeOutButton, stopButton;

        // Advances the pulse of the playing slots from the main timer's tick (declared before the
        // pages, so it outlives their buttons).
        SongButton::PulseDriver pulseDriver;

        // The pages in tab order. Declared after everything their slots refer to.
        juce::OwnedArray<Page> pages;
        // Page operations, slot wiring, selection and clipboard; the destructor removes the pages
        // while it still exists.
        std::unique_ptr<PageManager> pageManager;

        // The dialogs of the main component and of the page operations, one at a time over one
        // overlay.
        DialogHost dialogs { *this };

        zentrel::app::OneShotTask startupMessagesTask;

        // The open About box (shown on the dialog overlay, owned by `dialogs`), the update notice
        // (a plain child over everything) and the update check that follows the start-up.
        juce::Component::SafePointer<zentrel::ui::exchange::AboutDialog> aboutDialog;
        // The About box whose "Check for Updates" waits for a result: only that box shows it
        // (the start-up check's results, and a check asked for by a box since closed, do not).
        juce::Component::SafePointer<zentrel::ui::exchange::AboutDialog> aboutBoxAwaitingCheck;
        std::unique_ptr<zentrel::ui::exchange::UpdateNotificationDialog> updateNotificationDialog;
        zentrel::app::OneShotTask updateCheckTask;
        //==============================================================================
        // Slot editor (MainComponentSlotEditor.cpp). The dialog is the one on the overlay.
        juce::Component::SafePointer<zentrel::ui::slot_editor::SlotEditDialog> slotEditDialog;
        SongButton* editedSlot = nullptr;
        std::unique_ptr<zentrel::ui::slot_editor::SlotEditTarget> slotEditTarget;
        void closeSlotEditDialog();
        void onSlotEditConfirmed();
        void onSlotEditCancelled();
        void onSlotEditAddSong();
        void onSlotEditSongFileChosen (SongButton* slot, const juce::File& file);
        void onSlotEditRemoveSong();
        // Writes a confirmed edit into the slot, logging each step.
        void applySlotEdit (SongButton& slot, const zentrel::model::SlotData& edited);
        // The slot's audio file chooser; tests put their own answer in place.
        void chooseAudioFile (const zentrel::ui::slot_editor::AudioFileRequest& request, std::function<void (const juce::File&)> onChosen);
        std::function<void (const zentrel::ui::slot_editor::AudioFileRequest&, std::function<void (const juce::File&)>)> audioFileChooserOverride;
        class SlotEditTargetImpl;
        void slotEditSlotForgotten (SongButton* slot);

        std::unique_ptr<MediaKeys> mediaKeys;

        void reportPhase (const juce::String& text);
        // The clock of the main timer's countdowns: the engine's clock (tests give their own), in ms.
        double nowMs() const;
        int nextTickIntervalMs() const;
        // Starts the main timer, or changes its rate, to what the engine and the status line need.
        void scheduleNextTick();
        void runTicksEvery (int intervalMs);
        void logElapsed (const juce::String& phase);
        void buildAudioAndControllers();
        void buildWidgets();
        void wireEngine();

        // What the playback engine tells the main window (MainComponentStartup.cpp).
        void playbackNotice (const zentrel::playback::PlaybackNotice& notice) override;
        void slotEditRequested (zentrel::model::SlotData& slot) override;
        void slotEventMessagesDue (const zentrel::model::SlotData& slot, int triggerType) override;
        void markerMessageDue (const zentrel::model::SceneMessage& message) override;
        void sceneMessageDue (const zentrel::model::SceneMessage& message) override;
        void playbackFeedback (const juce::String& address, const juce::Array<juce::var>& values) override;
        void slotPlayStateChanged (zentrel::model::SlotData& slot) override;
        void slotPositionChanged (zentrel::model::SlotData& slot) override;
        void playingListChanged (const std::vector<zentrel::playback::PlayingEntryState>& list) override;
        void transportStateChanged (const zentrel::playback::TransportState& state) override;
        void volumeLevelChanged (float level) override;
        void volumeLevelRamped (float level) override;
        void muteStateChanged (bool muted) override;
        bool isVolumeSliderHeld() override;
        void playbackTimerWanted() override;
        // Set while a remote command answers for itself: the engine's own feedback stays back.
        bool holdPlaybackFeedback = false;
        void setUpTransportButton (juce::TextButton& button, zentrel::app::IconTextButtonLookAndFeel& buttonLookAndFeel, const char* textKey,
                                   const juce::String& iconSvg, juce::uint32 colour, float brighter, juce::uint32 textColour);
        void styleToolbarButton (juce::Button& button);
        // Parts of loadSettings: the saved monitor device (opened only when the monitor output is
        // on), and the MIDI values under their guard.
        void restoreMonitorDevice (const juce::String& name, bool enable);
        void loadMidiSettings (const zentrel::model::SettingsReadReport& report, zentrel::control::MIDIManager* manager);
        void applyMainOutput (const juce::String& name, int bufferSize, bool chosen);
        void applyMonitorOutput (const juce::String& name, int bufferSize, bool chosen);
        // Shows what went wrong with an output the settings asked for once the device notices of
        // the changes made so far have been shown: the notice of a device the program opened or
        // put back itself ("Audio device changed to") must not hide it.
        void showOutputFailure (const juce::String& text, int durationMs);
        void applyOscSettings (const zentrel::model::SettingsValues& after);
        void applyMidiSettings (const zentrel::model::SettingsValues& after);
        // Opens the MIDI input of the settings with their mappings, closing the one open; a
        // failure is logged at the given level ("WARNING" at start-up, "ERROR" from the dialog).
        void restartMidiInput (const juce::String& failureLevel);
        // Closes the open dialog once the callback running now has returned, if it is still open.
        void closeDialogLater (juce::Component* dialog);
        // Closes the open question once the call of its button has returned, then goes on.
        void closeDialogThen (std::function<void (MainComponent&)> next);
        void closeSettingsDialogLater() { closeDialogLater (dialogs.getDialog()); }

        std::function<void (const juce::String&)> startupStatus;
        double startTimeMs = 0.0;

        // The logo with its two shadow layers, drawn once into an image at the display's scale
        // (the layers are costly to draw through transparency on every repaint).
        juce::Image logoImage;
        float logoImageScale = 0.0f;
        juce::Rectangle<int> logoBox() const;
        void renderLogoImage (float scale);

        void takeKeyboardFocusAttempt();
        zentrel::app::OneShotTask focusTask;
        int focusTriesLeft = 0;
        // The volume slider shows the start volume (set while the widgets are built).
        bool volumeSliderFilled = false;
        // The main tick while it rides on frames; declared last, so it stops before anything else goes.
        zentrel::app::RepaintPacer::FrameTicker frameTicks { [this] { timerCallback(); } };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
    };
}
