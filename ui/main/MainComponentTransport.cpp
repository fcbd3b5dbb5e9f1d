#include "ui/main/MainComponent.h"
#include "ui/main/MediaKeys.h"
#include "playback/MediaPresence.h"

#include "app/Texts.h"

#include <cmath>
#include <utility>

namespace zentrel::ui
{
    using namespace zentrel::app;
    using namespace zentrel::model;
    using namespace zentrel::control;

    //==============================================================================
    // Transport buttons

    // PLAY and PAUSE count the slots they act on: a slot fading to its stop is neither paused nor
    // resumed by them.
    void MainComponent::onPlayResumeClicked()
    {
        const int count = engine.countListedBesidesStopFades();
        if (count == 0)
            return;
        if (! engine.isGloballyPaused() && ! engine.hasPausedEntries())
            return;

        engine.resumeAllSongs();
        showStatusMessage (getText ("status_resumed_x_songs") + " " + juce::String (count) + " " + getText ("status_songs"), 3000);
        sendOscFeedback ("/zentrel/status", { "resumed" });
    }

    void MainComponent::onPauseAllClicked()
    {
        const int count = engine.countListedBesidesStopFades();
        if (count == 0)
            return;
        engine.pauseAllSongs();
        showStatusMessage (getText ("status_paused_x_songs") + " " + juce::String (count) + " " + getText ("status_songs"), 3000);
        sendOscFeedback ("/zentrel/status", { "paused" });
    }

    void MainComponent::onFadeOutClicked()
    {
        engine.fadeOutAllSongs();
        showStatusMessage (getText ("status_fading_out"), 3000);
        sendOscFeedback ("/zentrel/status", { "fading" });
    }

    void MainComponent::onStopAllClicked()
    {
        engine.stopAllSongs();
        showStatusMessage ("Stopped all songs", 3000);
        sendOscFeedback ("/zentrel/status", { "stopped" });
    }

    void MainComponent::onTalkClicked()
    {
        logMessage (juce::String ("=== TALK BUTTON CLICKED - current state: ") + (engine.isTalkActive() ? "ACTIVE" : "INACTIVE"));
        requestTalkToggle();
    }

    //==============================================================================
    // Master volume

    void MainComponent::onVolumeSliderDragStarted()
    {
        // The sync leaves the slider alone while the button is down and for its hold time after,
        // also when the press moves nothing. Only the hold starts here: the value has not changed,
        // so nothing is written and no volume feedback goes out.
        engine.holdVolumeForUser();
    }

    void MainComponent::onEndpointVolumeSync()
    {
        if (engine.getMasterVolume().linkToMasterVolume)
            engine.commitPendingEndpointWrite();
    }

    void MainComponent::onVolumeSliderChanged()
    {
        auto v = (float) masterVolumeSlider.getValue();
        const bool dragging = masterVolumeSlider.isMouseButtonDown();
        const bool ctrl = juce::ModifierKeys::getCurrentModifiersRealtime().isCtrlDown();
        const auto snapped = snapVolumeValue (v, ctrl);
        if (snapped != v)
        {
            masterVolumeSlider.setValue (snapped, juce::dontSendNotification);
            v = snapped;
        }
        engine.onVolumeSliderChanged (v, dragging);
        updateVolumeLabel();
    }

    void MainComponent::updateVolumeLabel()
    {
        volumeValueLabel.setText (volumeLabelText ((float) masterVolumeSlider.getValue()), juce::dontSendNotification);
    }

    void MainComponent::onMuteClicked()
    {
        engine.toggleMute();
    }

    void MainComponent::onProtocolIndicatorClicked (int tabIndex)
    {
        if (isLocked (settingsValues.adminLock.lockProtocols))
        {
            showStatusMessage (getText ("Protocols are locked"), 3000);
            return;
        }
        showSettingsDialog (tabIndex);
    }

    //==============================================================================
    // Page navigation

    int MainComponent::getCurrentPageIndex() const
    {
        return pageTabs.getCurrentTabIndex();
    }

    Page* MainComponent::getCurrentPage() const
    {
        const int index = getCurrentPageIndex();
        return juce::isPositiveAndBelow (index, pages.size()) ? pages[index] : nullptr;
    }

    void MainComponent::selectPage (int index)
    {
        if (juce::isPositiveAndBelow (index, pageTabs.getNumTabs()))
            pageTabs.setCurrentTabIndex (index, true);
        // Also when the page was current already: a strip rebuilt meanwhile marks no tab.
        markShownPage();
    }

    void MainComponent::onAddTabClicked()
    {
        showNewPageDialog();
    }

    void MainComponent::onScrollTabsLeft()
    {
        const int current = getCurrentPageIndex();
        if (current > 0)
        {
            selectPage (current - 1);
            resized();
        }
    }

    void MainComponent::onScrollTabsRight()
    {
        const int current = getCurrentPageIndex();
        if (current < pageTabs.getNumTabs() - 1)
        {
            selectPage (current + 1);
            resized();
        }
    }

    void MainComponent::onPageTabSelected (int index)
    {
        selectPage (index);
    }

    void MainComponent::onCurrentTabChanged (int)
    {
        markShownPage();
    }

    //==============================================================================
    // Keyboard

    bool MainComponent::isQuestionOpen() const
    {
        return dialogs.getDialog() != nullptr
            || zentrel::app::Question::isAnyOpen()
            || (updateNotificationDialog != nullptr && updateNotificationDialog->isVisible())
            || juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
    }

    bool MainComponent::keyPressed (const juce::KeyPress& key)
    {
        // While the operator answers a question, a key it leaves unused (Escape to leave it, space,
        // F) must not stop, pause or fade the show running behind it, wherever the focus is.
        if (isQuestionOpen())
            return false;

        const int code = key.getKeyCode();
        const auto upper = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code);
        const bool playingEmpty = engine.isPlayingListEmpty();

        if (code == juce::KeyPress::spaceKey)
        {
            switch (engine.togglePauseAll())
            {
                case zentrel::playback::PlaybackEngine::PauseToggle::resumed: setStatusText (getText ("status_resumed_all")); break;
                case zentrel::playback::PlaybackEngine::PauseToggle::paused:  setStatusText (getText ("status_paused_all")); break;
                case zentrel::playback::PlaybackEngine::PauseToggle::none:    break;
            }
            return true;
        }
        if (code == juce::KeyPress::escapeKey)
        {
            engine.stopAllSongs();
            setStatusText (getText ("status_stopped_all"));
            return true;
        }

        const bool ctrl = key.getModifiers().isCtrlDown();
        const auto ch = key.getTextCharacter();

        // F and T act whatever modifier keys are held.
        if (upper == 'F')
        {
            engine.fadeOutAllSongs();
            setStatusText (getText ("status_fading_out"));
            return true;
        }
        if (upper == 'T')
        {
            talkButton.triggerClick();
            return true;
        }

        if (ch == '+' || ch == '=' || code == '=' || code == '+')
        {
            masterVolumeSlider.setValue (juce::jmin (masterVolumeSlider.getValue() + 5.0, 100.0), juce::sendNotificationSync);
            return true;
        }
        if (ch == '-' || ch == '_' || code == '-' || code == '_')
        {
            masterVolumeSlider.setValue (juce::jmax (masterVolumeSlider.getValue() - 5.0, 0.0), juce::sendNotificationSync);
            return true;
        }

        if (! ctrl)
            return false;

        switch (upper)
        {
            case 'S':
                if (currentConfigFile != juce::File() && currentConfigFile.existsAsFile())
                {
                    // A failed save has put its error in the status line already.
                    const auto path = currentConfigFile.getFullPathName();
                    if (saveConfiguration (currentConfigFile))
                        showStatusMessage ("Configuration saved to: " + path, 3000);
                }
                else
                {
                    showStatusMessage ("No config file loaded - use Save button to choose location", 3000);
                }
                return true;

            case 'A':
                if (playingEmpty)
                {
                    pageManager->clipboard.selectAllSlots();
                    showStatusMessage (getText ("selection_all_slots").replace ("{COUNT}", juce::String (pageManager->clipboard.getSelectionCount())), 3000);
                }
                else
                {
                    showStatusMessage (getText ("selection_cannot_select_playing"), 3000);
                }
                return true;

            case 'D':
                if (pageManager->clipboard.getSelectionCount() > 0)
                    pageManager->clipboard.clearSlotSelection();
                return true;

            case 'C':
            case 'X':
            case 'V':
            {
                auto& clipboard = pageManager->clipboard;
                if (! playingEmpty)
                {
                    showStatusMessage (getText (upper == 'C' ? "selection_cannot_copy_playing"
                                                : upper == 'X' ? "selection_cannot_cut_playing"
                                                               : "selection_cannot_paste_playing"), 3000);
                }
                else if (upper == 'C')
                {
                    if (clipboard.getSelectionCount() > 0)
                        clipboard.copySelectedSlots();
                }
                else if (upper == 'X')
                {
                    if (clipboard.getSelectionCount() > 0)
                        clipboard.cutSelectedSlots();
                }
                else if (clipboard.isClipboardEmpty())
                {
                    showStatusMessage (getText ("clipboard_empty"), 3000);
                }
                else if (auto* page = getCurrentPage())
                {
                    // From the first selected slot of the current page, else from its first slot.
                    int start = 0;
                    for (int k = 0; k < page->buttons.size(); ++k)
                        if (clipboard.isSelected (page->buttons[k]))
                        {
                            start = k;
                            break;
                        }
                    clipboard.pasteIntoEmptySlots (start);
                }
                return true;
            }

            default:
                return false;
        }
    }

    void MainComponent::modifierKeysChanged (const juce::ModifierKeys& modifiers)
    {
        pageManager->clipboard.modifierKeysChanged (modifiers);
    }

    //==============================================================================
    // Media-key actions

    void MainComponent::showNextPage()
    {
        const int n = pageTabs.getNumTabs();
        if (n <= 0)
            return;
        const int next = (juce::jmax (0, getCurrentPageIndex()) + 1) % n;
        selectPage (next);
        showStatusMessage ("Switched to page: " + pageTabs.getTabNames()[next], 3000);
    }

    void MainComponent::showPreviousPage()
    {
        const int n = pageTabs.getNumTabs();
        if (n <= 0)
            return;
        const int previous = (juce::jmax (0, getCurrentPageIndex()) + n - 1) % n;
        selectPage (previous);
        showStatusMessage ("Switched to page: " + pageTabs.getTabNames()[previous], 3000);
    }

    void MainComponent::stopAllWithStatus()
    {
        engine.stopAllSongs();
        showStatusMessage (getText ("status_stopped_all"), 3000);
    }

    void MainComponent::togglePauseResumeAll()
    {
        switch (engine.togglePauseAll())
        {
            case zentrel::playback::PlaybackEngine::PauseToggle::resumed: showStatusMessage (getText ("status_resumed_all"), 3000); break;
            case zentrel::playback::PlaybackEngine::PauseToggle::paused:  showStatusMessage (getText ("status_paused_all"), 3000); break;
            case zentrel::playback::PlaybackEngine::PauseToggle::none:    break;
        }
    }

    void MainComponent::enableMediaKeys()
    {
        if (! settingsValues.enableMediaControls || mediaKeys != nullptr)
            return;
        try
        {
            juce::Component::SafePointer<MainComponent> self (this);
            mediaKeys = std::make_unique<MediaKeys> ([self] (MediaKeys::Key key)
            {
                auto* mc = self.getComponent();
                if (mc == nullptr)
                    return;
                switch (key)
                {
                    case MediaKeys::Key::next:      mc->showNextPage(); break;
                    case MediaKeys::Key::previous:  mc->showPreviousPage(); break;
                    case MediaKeys::Key::stop:      mc->stopAllWithStatus(); break;
                    case MediaKeys::Key::playPause: mc->togglePauseResumeAll(); break;
                }
            });
            const bool started = mediaKeys->start();
            if (started)
                logMessage ("Windows Media Controls (keyboard hook) registered successfully");
            else
                logMessage ("Failed to register keyboard hook for media keys");

            // Keys that the desktop or another program holds stay with it: they do nothing here.
            juce::StringArray held;
            for (auto key : mediaKeys->getKeysHeldElsewhere())
                held.add (MediaKeys::getKeyName (key));
            if (! held.isEmpty())
                logMessage ("WARNING: Media keys held by another program stay with it: " + held.joinIntoString (", "));
            // With no key taken the media controls do nothing here: the failure is the last word.
            if (started)
                logMessage ("Windows Media Controls enabled");
        }
        catch (const std::exception& e)
        {
            logMessage ("Failed to enable Windows Media Controls: " + juce::String (e.what()));
        }
    }

    void MainComponent::disableMediaKeys()
    {
        // Logged whether or not the keys were hooked: the line says what holds from now on.
        mediaKeys.reset();
        logMessage ("Windows Media Controls disabled");
    }

    bool MainComponent::isMediaKeysHooked() const
    {
        return mediaKeys != nullptr && mediaKeys->isActive();
    }

    //==============================================================================
    // Remote commands

    void MainComponent::sendOscFeedback (const juce::String& address, const std::vector<juce::var>& values)
    {
        if (! settingsValues.oscSendEnabled || oscController == nullptr)
            return;
        // The OSC indicator lights for what comes in; answers going out leave it as it is.
        oscController->sendFeedback (settingsValues.oscSendHost, settingsValues.oscSendPort, address, values);
    }

    bool MainComponent::getPageGrid (int page, int& rows, int& columns, int& numButtons)
    {
        if (! juce::isPositiveAndBelow (page, pages.size()))
            return false;
        rows = pages[page]->rows;
        columns = pages[page]->columns;
        numButtons = pages[page]->buttons.size();
        return true;
    }

    RemoteCommandTarget::SlotState MainComponent::getSlotState (int page, int buttonIndex, FileCheck check)
    {
        SlotState state;
        if (! juce::isPositiveAndBelow (page, pages.size()))
            return state;
        auto* b = pages[page]->buttons[buttonIndex];
        if (b == nullptr)
            return state;
        state.exists = true;
        if (auto* entry = engine.findPlayingSlot (&b->data))
        {
            // What sounds is what the slot held when it started, whatever it holds now. Its file
            // opened when it started: the record of the media files is not asked, so a cue that
            // plays from a share that has stopped answering still pauses, resumes and stops.
            state.hasAudioFile = entry->startedAs.filePath.isNotEmpty();
            state.isScene = entry->isScene;
            state.inPlayingList = true;
            state.paused = entry->isPaused;
            state.stopping = engine.isFadingToStop (&b->data);
            state.hasTransport = entry->transport != nullptr;
            return state;
        }

        using zentrel::playback::MediaPresence;
        state.filePath = b->getFilePath();
        state.isScene = b->getSlotMode() == SlotMode::Scene;
        if (check == FileCheck::forStart)
        {
            // A remote start: the file's answer is fresh, waited for as a start waits for it, and
            // the start goes by it (playSlot does not ask again).
            const auto answer = MediaPresence::get().checkForStart (state.filePath);
            state.hasAudioFile = answer == MediaPresence::StartAnswer::there;
            state.fileDoesNotAnswer = answer == MediaPresence::StartAnswer::noAnswer;
        }
        else
        {
            // Nothing but a start waits for the disk.
            state.hasAudioFile = MediaPresence::get().lookUp (state.filePath, false) == MediaPresence::Answer::there;
        }
        return state;
    }

    bool MainComponent::hasPausedSlots()
    {
        return engine.hasPausedEntries();
    }

    int MainComponent::getStoppingCount()
    {
        int count = 0;
        for (const auto& entry : engine.getPlayingSlots())
            if (engine.isFadingToStop (entry.slot))
                ++count;
        return count;
    }

    namespace
    {
        SongButton* buttonAt (juce::OwnedArray<Page>& pages, int page, int index)
        {
            return juce::isPositiveAndBelow (page, pages.size()) ? pages[page]->buttons[index] : nullptr;
        }
    }

    bool MainComponent::playSlot (int page, int buttonIndex, const SlotState& found)
    {
        auto* b = buttonAt (pages, page, buttonIndex);
        if (b == nullptr)
            return false;
        // The start goes by what getSlotState found of the file. A start that failed (a file that
        // cannot be opened) or that no output plays is no start.
        using Answer = zentrel::playback::MediaPresence::StartAnswer;
        const auto answer = found.hasAudioFile ? Answer::there : found.fileDoesNotAnswer ? Answer::noAnswer : Answer::notThere;
        return engine.playSongButton (&b->data, answer);
    }

    bool MainComponent::audioOutputRuns() { return engine.getOutputs().mainOutputRuns(); }

    void MainComponent::stopAllSongs()     { engine.stopAllSongs(); }
    void MainComponent::pauseAllSongs()    { engine.pauseAllSongs(); }
    void MainComponent::resumeAllSongs()   { engine.resumeAllSongs(); }

    // The slot commands act on the slot alone: no Pause or Resume messages of the slot go out (a
    // lighting or video cue must not fire by accident) and the command sends its own answers.
    void MainComponent::pauseSlot (int page, int buttonIndex)
    {
        if (auto* b = buttonAt (pages, page, buttonIndex))
            engine.pauseEntryQuietly (&b->data);
    }

    void MainComponent::resumeSlot (int page, int buttonIndex)
    {
        if (auto* b = buttonAt (pages, page, buttonIndex))
            engine.resumeEntryQuietly (&b->data);
    }

    void MainComponent::stopSlot (int page, int buttonIndex, bool withFade)
    {
        if (auto* b = buttonAt (pages, page, buttonIndex))
            engine.stopSlot (&b->data, withFade);
    }

    void MainComponent::setVolumeFromOsc (float value0to1)
    {
        if (! std::isfinite (value0to1))
            return;
        const float v = juce::jlimit (0.0f, 100.0f, value0to1 * 100.0f);
        masterVolumeSlider.setValue (v, juce::dontSendNotification);
        engine.setVolumeLevelQuietly (v);
        engine.getMasterVolume().writeSystemVolume (v);
        updateVolumeLabel();
    }

    bool MainComponent::toggleMuteFromOsc()
    {
        // The command answers with its acknowledgement and the new state itself; the engine's own
        // mute feedback would answer a second time.
        holdPlaybackFeedback = true;
        engine.toggleMute();
        holdPlaybackFeedback = false;
        updateVolumeLabel();
        return engine.isMuted();
    }

    bool MainComponent::requestTalkToggle()
    {
        // What a click on TALK does, without the click's log line: the OSC command logs its own.
        const bool before = engine.isTalkActive();
        engine.requestTalkToggle();
        scheduleNextTick();
        return before;
    }

    void MainComponent::setVolumeFromMidi (float value0to1)
    {
        if (! std::isfinite (value0to1))
            return;
        masterVolumeSlider.setValue (juce::jlimit (0.0, 100.0, (double) value0to1 * 100.0), juce::sendNotificationAsync);
    }
}
