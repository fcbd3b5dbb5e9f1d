#include "ui/main/MainComponent.h"
#include "ui/main/FileChoosers.h"

#include "app/Texts.h"
#include "control/MidiPorts.h"
#include "playback/AudioFileInfo.h"
#include "ui/main/SongButton.h"
#include "ui/slot_editor/SlotEditDialog.h"

namespace zentrel::ui
{
    using namespace zentrel::app;
    using namespace zentrel::model;
    using namespace zentrel::control;
    using namespace zentrel::ui::slot_editor;

    // The main component's side of the slot editor: opening it on a slot, carrying the confirmed
    // record back into the slot, and keeping the editor from outliving its slot.

    //==============================================================================
    // The edited slot as the editor reaches it. A slot button that goes while the editor is open
    // (its page removed, a show loaded) is forgotten here first, so the editor never touches it.
    class MainComponent::SlotEditTargetImpl : public SlotEditTarget
    {
    public:
        SlotEditTargetImpl (MainComponent& o, SongButton& b) : owner (o), button (&b) {}

        bool isAlive() const override { return button != nullptr; }
        SlotData read() const override { return button != nullptr ? button->data : SlotData(); }
        bool apply (const SlotData& edited) override
        {
            if (button == nullptr)
                return false;
            owner.applySlotEdit (*button, edited);
            return true;
        }

        SongButton* get() const { return button; }
        void forget() { button = nullptr; }

    private:
        MainComponent& owner;
        SongButton* button;
    };

    //==============================================================================
    void MainComponent::showSlotEditDialog (SongButton* slot)
    {
        if (slot == nullptr)
            return;
        if (isSlotEditingLocked())
        {
            showStatusMessage (getText ("Slot editing is locked"), 3000);
            return;
        }

        auto dialog = std::make_unique<SlotEditDialog>();
        auto* d = dialog.get();
        juce::Component::SafePointer<MainComponent> self (this);
        // OK and Cancel come from the dialog's own buttons: the dialog goes after they return.
        d->onConfirm = [self] { juce::MessageManager::callAsync ([self] { if (self != nullptr) self->onSlotEditConfirmed(); }); };
        d->onCancel = [self] { juce::MessageManager::callAsync ([self] { if (self != nullptr) self->onSlotEditCancelled(); }); };
        d->onAddSong = [this] { onSlotEditAddSong(); };
        d->onRemoveSong = [this] { onSlotEditRemoveSong(); };
        d->onColourChanged = [this] (juce::Colour) { logMessage ("Color changed in picker"); };
        d->getMonitorDeviceManager = [this] { return &engine.getOutputs().monitorDeviceManager; };
        d->getOscHosts = [this] { return settingsValues.oscHosts; };
        d->getMidiDeviceNames = []
        {
            std::vector<juce::String> names;
            for (auto& name : getMidiOutputDeviceNames())
                names.push_back (name);
            return names;
        };
        d->getMqttBrokers = [this] { return settingsValues.mqttBrokers; };
        d->isSlotMessagesLocked = [this] { return isLocked (settingsValues.adminLock.lockSlotMessages); };
        d->log = [this] (const juce::String& text) { logMessage (text); };
        d->chooseAudioFile = [this] (const AudioFileRequest& request, std::function<void (const juce::File&)> done)
        {
            chooseAudioFile (request, std::move (done));
        };

        // At least 1000 x 800 where the window has room; never larger than the window, so OK and
        // Cancel stay on the screen. The size follows the window when it changes while the editor
        // is open, so no edge of the editor is cut off.
        auto place = [] (juce::Rectangle<int> area, juce::Rectangle<int>)
        {
            const int w = area.getWidth(), h = area.getHeight();
            const int width = juce::jmin (juce::jlimit (1000, 1600, (int) (w * 0.85)), juce::jmax (1, w));
            const int height = juce::jmin (juce::jlimit (800, 1200, (int) (h * 0.7)), juce::jmax (1, h));
            return juce::Rectangle<int> (area.getX() + w / 2 - width / 2, area.getY() + h / 2 - height / 2, width, height);
        };
        d->setBounds (place (getLocalBounds(), {}));
        d->loadSlot (slot->data);

        dialogs.show (std::move (dialog), place);
        slotEditDialog = d;
        editedSlot = slot;
        slotEditTarget = std::make_unique<SlotEditTargetImpl> (*this, *slot);
    }

    void MainComponent::closeSlotEditDialog()
    {
        if (slotEditDialog != nullptr && dialogs.isShowing (slotEditDialog.getComponent()))
            closeDialog();
        slotEditDialog = nullptr;
        editedSlot = nullptr;
        slotEditTarget.reset();
    }

    void MainComponent::onSlotEditConfirmed()
    {
        auto* dialog = slotEditDialog.getComponent();
        if (dialog == nullptr)
            return;
        logMessage ("Slot edit confirmed");
        if (slotEditTarget == nullptr || ! slotEditTarget->isAlive())
        {
            // The slot went while the editor was open: there is nothing to write the edit into.
            logMessage ("WARNING: Slot edit not applied - the slot no longer exists");
            showStatusMessage (getText ("slot_edit_slot_gone"), 3000);
            closeSlotEditDialog();
            return;
        }
        slotEditTarget->apply (dialog->getEditedSlot());
        setUnsavedChanges (true);

        const auto path = currentConfigFile;
        if (path.getFullPathName().isNotEmpty() && path.existsAsFile())
        {
            // A failed save leaves the show unsaved; saveConfiguration has said why.
            if (saveConfiguration (path))
                logMessage ("Auto-saved configuration after slot edit");
            else
                logMessage ("ERROR: Auto-save after slot edit failed");
        }
        engine.collectPlayingItems();
        closeSlotEditDialog();
    }

    void MainComponent::onSlotEditCancelled()
    {
        logMessage ("Slot edit cancelled");
        closeSlotEditDialog();
    }

    void MainComponent::onSlotEditAddSong()
    {
        logMessage ("Add Song button clicked");
        if (editedSlot == nullptr)
            return;
        // The file goes into the slot the editor was open for when Add Song was pressed, when that
        // slot still exists once the file has been chosen.
        auto slot = slots.handleOf (&editedSlot->data);
        juce::StringArray patterns;
        auto& formats = engine.getFormatManager();
        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
            for (auto& ext : formats.getKnownFormat (i)->getFileExtensions())
                patterns.addIfNotAlreadyThere ("*" + ext);
        chooseAudioFile ({ "Select an audio file...", patterns.joinIntoString (";"), {} }, [this, slot] (const juce::File& file)
        {
            if (file.getFullPathName().isNotEmpty())
                onSlotEditSongFileChosen (slots.buttonOf (slot.get()), file);
        });
    }

    void MainComponent::onSlotEditSongFileChosen (SongButton* slot, const juce::File& file)
    {
        if (slot == nullptr)
            return;
        // The slot takes the file at once; OK and Cancel of the editor do not change that.
        const auto path = file.getFullPathName();
        logMessage ("Loading song from file: " + path);
        slot->setFilePath (path);
        loadAudioFileIntoSlot (path, [this] (const juce::String& description) { showStatusMessage ("Loaded: " + description, 3000); });
        setUnsavedChanges (true);
        slotFileLoaded (slot);
    }

    void MainComponent::onSlotEditRemoveSong()
    {
        logMessage ("Remove Song button clicked");
        auto* slot = editedSlot;
        if (slot == nullptr)
            return;
        // The slot is emptied at once; OK and Cancel of the editor do not bring the file back.
        // Clearing stops a slot that plays first, with its End messages. The trims belonged to
        // the file and go with it, as the editor shows, so a file given to the slot later plays
        // whole whether the editor then closes with OK or Cancel.
        logMessage ("About to call setUnsavedChanges(true)");
        slot->clear();
        slot->setStartTime (0.0);
        slot->setEndTime (0.0);
        logMessage ("About to mark as unsaved");
        setUnsavedChanges (true);
        logMessage ("Removed song from slot - unsaved changes marked");
        if (slotEditDialog != nullptr)
            slotEditDialog->songRemoved();
    }

    void MainComponent::chooseAudioFile (const AudioFileRequest& request, std::function<void (const juce::File&)> onChosen)
    {
        if (audioFileChooserOverride)
            return audioFileChooserOverride (request, std::move (onChosen));
        launchFileChooser ({ request.title, request.startFolder, request.patterns, FileChoosers::Mode::openFile },
                           std::move (onChosen));
    }

    void MainComponent::applySlotEdit (SongButton& slot, const SlotData& edited)
    {
        auto onOff = [] (bool b) { return juce::String (b ? "ON" : "OFF"); };
        // The slot's file is not part of the edit: choosing or removing it acted at once. The name
        // field's text becomes the slot's own name; an empty field keeps the title.
        if (edited.title.isNotEmpty())
        {
            slot.setCustomTitle (edited.title);
            logMessage ("Changed slot name to: " + edited.title);
        }
        slot.setColour (juce::Colour (edited.colour), true);
        logMessage ("Changed slot color");
        slot.setVolume (edited.volume);
        logMessage ("Changed slot volume to: " + juce::String (edited.volume * 100.0f, 1) + "%");
        slot.setSinglePlayback (edited.singlePlayback);
        logMessage ("Changed single playback to: " + onOff (edited.singlePlayback));
        slot.setLoop (edited.loop);
        logMessage ("Changed loop to: " + onOff (edited.loop));
        slot.data.useFadeIn = edited.useFadeIn;
        slot.data.useFadeOut = edited.useFadeOut;
        logMessage ("Changed use fade in to: " + onOff (edited.useFadeIn));
        logMessage ("Changed use fade out to: " + onOff (edited.useFadeOut));
        slot.setStartTime (edited.startTime);
        slot.setEndTime (edited.endTime);
        logMessage ("Changed start time to: " + juce::String (edited.startTime, 2) + "s");
        logMessage ("Changed end time to: " + juce::String (edited.endTime, 2) + "s");
        slot.setSlotMode (edited.slotMode);
        logMessage ("Changed slot mode to: " + juce::String (edited.slotMode));
        slot.setPlaylistItems (edited.playlistItems);
        logMessage ("Playlist items: " + juce::String ((int) edited.playlistItems.size()));
        slot.setSceneMessages (edited.sceneMessages);
        logMessage ("Scene messages: " + juce::String ((int) edited.sceneMessages.size()));
        logMessage ("Retrieved " + juce::String ((int) edited.messageMarkers.size()) + " message markers from dialog");
        for (size_t i = 0; i < edited.messageMarkers.size(); ++i)
            logMessage ("  Marker " + juce::String ((int) i) + ": TriggerType=" + juce::String (edited.messageMarkers[i].triggerType)
                        + ", Time=" + juce::String (edited.messageMarkers[i].timePosition, 2) + "s");
        slot.setMessageMarkers (edited.messageMarkers);
        logMessage ("Applied message markers to button");
        slot.repaint();
    }

    void MainComponent::slotEditSlotForgotten (SongButton* slot)
    {
        auto* target = static_cast<SlotEditTargetImpl*> (slotEditTarget.get());
        if (target == nullptr || target->get() != slot)
            return;
        target->forget();
        editedSlot = nullptr;
        if (slotEditDialog == nullptr)
        {
            // The editor has gone already (another dialog replaced it, or the window closes).
            slotEditTarget.reset();
            return;
        }
        // The editor cannot write into a slot that is gone: it closes, and says why.
        logMessage ("WARNING: The slot being edited was removed; the slot editor closes");
        showStatusMessage (getText ("slot_edit_slot_gone"), 3000);
        juce::Component::SafePointer<MainComponent> self (this);
        juce::MessageManager::callAsync ([self] { if (self != nullptr) self->closeSlotEditDialog(); });
    }

    void MainComponent::slotFileLoaded (SongButton* slot)
    {
        // A file loaded into the edited slot from elsewhere shows in the open editor.
        if (slot != nullptr && slot == editedSlot && slotEditDialog != nullptr)
            slotEditDialog->songFileChosen (juce::File (slot->data.filePath));
    }
}
