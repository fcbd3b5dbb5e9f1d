/*
 * Connects the main component to the objects that do its work: pages go to `pageManager`, playback
 * to `engine`, show files to `flows` and button lookups to `slots`. Several of the page calls add
 * a fresh layout once the set of pages has changed. The second half asks the user things through
 * dialogs, file choosers and menus. These return at once and deliver the answer through a
 * callback, which first checks that the component still exists.
 */
#include "ui/main/MainComponent.h"
#include "ui/main/FileChoosers.h"
#include "playback/AudioFileInfo.h"
#include "playback/MediaPresence.h"
#include "ui/slot_editor/FileInfoJob.h"

#include "app/ConfirmDialogs.h"
#include "app/Paths.h"
#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::ui
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    //==============================================================================
    // Pages

    Page* MainComponent::createNewPage (int rows, int columns, const juce::String& name)
    {
        return pageManager->createNewPage (rows, columns, name);
    }

    // Finds the button that belongs to the record and reports it to the slot editing side. A
    // record without a button is passed over.
    void MainComponent::slotGoing (SlotData& slot)
    {
        // The directory still knows the button while the listeners are told.
        if (auto* button = slots.buttonOf (&slot))
            slotEditSlotForgotten (button);
    }

    // The engine works on slot records, not on widgets, so this method and the three after it hand
    // over the address of the button's data. A null button is ignored in all four.
    void MainComponent::handleSongButtonClick (SongButton* slot)
    {
        if (slot != nullptr)
            engine.handleSongButtonClick (&slot->data);
    }

    void MainComponent::stopSongButton (SongButton* slot)
    {
        if (slot != nullptr)
            engine.stopSongButton (&slot->data);
    }

    void MainComponent::stopBeforeEmptying (SongButton* slot)
    {
        if (slot != nullptr)
            engine.stopBeforeEmptying (&slot->data);
    }

    // The engine is asked to cue the very slot passed in; nothing here looks for the one that
    // follows it.
    void MainComponent::playNextSlot (SongButton* slot)
    {
        if (slot != nullptr)
            engine.cueSlot (&slot->data);
    }

    // No slot is changed here. The path goes to describeAudioFileAsync(), and putting the outcome
    // to use is up to `described`. The small lambda lets the job ask whether this component still
    // exists, so a late result need not reach a window that has gone.
    void MainComponent::loadAudioFileIntoSlot (const juce::String& path, std::function<void (const juce::String&)> described)
    {
        juce::Component::SafePointer<MainComponent> self (this);
        zentrel::ui::slot_editor::describeAudioFileAsync (path, [self] { return self != nullptr; }, std::move (described));
    }

    void MainComponent::layOutPages()
    {
        // Called directly because a new set of pages does not alter the window's size, and JUCE
        // calls resized() by itself only when the size changes.
        resized();
    }

    // The result can be null, as the test in slotGoing() allows for.
    SongButton* MainComponent::findButton (const SlotData* record) const
    {
        return slots.buttonOf (record);
    }

    int MainComponent::findPageIndex (const SlotData* record) const
    {
        return slots.pageIndexOf (record);
    }

    void MainComponent::showNewPageDialog()
    {
        pageManager->showNewPageDialog();
    }

    //==============================================================================
    // Show file

    void MainComponent::setUnsavedChanges (bool changed)
    {
        flows.setUnsavedChanges (changed);
    }

    bool MainComponent::saveConfiguration (const juce::File& target)
    {
        return flows.saveConfiguration (target);
    }

    bool MainComponent::loadConfiguration (const juce::File& file, bool sendLoadMessages)
    {
        return flows.loadConfiguration (file, sendLoadMessages);
    }

    bool MainComponent::isPlaybackActive()
    {
        return ! engine.isPlayingListEmpty();
    }

    zentrel::model::ShowDocument MainComponent::currentShow()
    {
        return pageManager->currentShow();
    }

    void MainComponent::sendConfigUnloadMessages()
    {
        outgoing->sendOscConfigUnloadMessages();
        outgoing->sendMqttConfigUnloadMessages();
    }

    void MainComponent::sendConfigLoadMessages()
    {
        outgoing->sendOscConfigLoadMessages();
        outgoing->sendMqttConfigLoadMessages();
    }

    // The layout comes after the change, as it would otherwise place the pages that are about to
    // go.
    void MainComponent::replaceShow (const zentrel::model::ShowDocument& show)
    {
        pageManager->replaceShow (show);
        layOutPages();
    }

    void MainComponent::resetToNewShow()
    {
        pageManager->resetToNewShow();
        layOutPages();
    }

    void MainComponent::clearTabs()
    {
        pageManager->clearTabs();
    }

    void MainComponent::removeAllPages()
    {
        pageManager->removeAllPages();
        layOutPages();
    }

    // Like clearTabs() and fillLoadedPage(), this leaves the layout alone. Code that builds a show
    // page by page has to finish with recreateTabs() or layOutPages().
    void MainComponent::addLoadedPage (const zentrel::model::PageData& page)
    {
        pageManager->addLoadedPage (page);
    }

    void MainComponent::fillLoadedPage (int pageIndex, const zentrel::model::PageData& page)
    {
        pageManager->fillLoadedPage (pageIndex, page);
    }

    void MainComponent::recreateTabs()
    {
        pageManager->recreateTabs();
        layOutPages();
    }

    void MainComponent::addNewPage (int rows, int columns, const juce::String& name)
    {
        createNewPage (rows, columns, name);
    }

    // Rebuilds the manager's list from the settings. Clearing comes first so that a device already
    // known is not added twice, and the validation comes last so that it meets the finished list.
    void MainComponent::midiDevicesChanged()
    {
        midiManager->clearDevices();
        for (auto& d : settingsValues.midiDevices)
            midiManager->addDevice (d);
        outgoing->validateMidiDevices();
    }

    // Returns the number of downloads requested, not completed. It goes through the buttons of all
    // pages, and those that are not cloud placeholders are neither asked nor counted.
    int MainComponent::preCacheCloudFiles()
    {
        int requested = 0;
        for (auto* page : pages)
            for (auto* b : page->buttons)
                if (b->isCloudPlaceholder())
                {
                    b->requestCloudDownload();
                    ++requested;
                }
        return requested;
    }

    std::vector<zentrel::model::FileAnswer> MainComponent::checkMediaFiles (const juce::StringArray& paths)
    {
        // Asked on the record's threads and waited for as a start waits, all files together: a
        // show loads whatever its shares do, and a file that has not answered by then is kept.
        using Answer = zentrel::playback::MediaPresence::Answer;
        std::vector<zentrel::model::FileAnswer> answers;
        // Answers are passed on in the order checkAll() gives them. Whatever is neither `there`
        // nor `notThere` becomes `silent`, so a slow share is not mistaken for a missing file.
        for (auto answer : zentrel::playback::MediaPresence::get().checkAll (paths))
            answers.push_back (answer == Answer::there    ? zentrel::model::FileAnswer::there
                             : answer == Answer::notThere ? zentrel::model::FileAnswer::missing
                                                          : zentrel::model::FileAnswer::silent);
        return answers;
    }

    //==============================================================================
    // Questions and choosers of the configuration flows

    void MainComponent::closeDialogThen (std::function<void (MainComponent&)> next)
    {
        // The question goes after the call of its button returns: the button is still on the stack.
        juce::Component::SafePointer<MainComponent> self (this);
        // The lambda owns copies of the pointer and of `next`, since this method has returned by
        // the time it runs. If the component has gone by then, `next` is not called at all.
        juce::MessageManager::callAsync ([self, next]
        {
            if (auto* mc = self.getComponent())
            {
                // The old dialog goes first, so that `next` can open another one without this call
                // closing it.
                mc->closeDialog();
                next (*mc);
            }
        });
    }

    // Returns as soon as the dialog is shown, so whatever depends on the answer belongs in
    // `onChoice`. The three buttons share one path that closes the dialog and then reports the
    // choice, and an empty `onChoice` merely closes it.
    void MainComponent::askUnsavedChanges (std::function<void (UnsavedChoice)> onChoice)
    {
        auto dialog = std::make_unique<UnsavedChangesDialog> (getText ("unsaved_title"), getText ("unsaved_message"));
        auto answer = [this, onChoice] (UnsavedChoice choice)
        {
            closeDialogThen ([onChoice, choice] (MainComponent&)
            {
                if (onChoice)
                    onChoice (choice);
            });
        };
        // Each button keeps its own copy of `answer`, because the local one is gone long before a
        // button is pressed.
        dialog->onSave = [answer] { answer (UnsavedChoice::save); };
        dialog->onDontSave = [answer] { answer (UnsavedChoice::dontSave); };
        dialog->onCancel = [answer] { answer (UnsavedChoice::cancel); };
        showDialog (std::move (dialog));
    }

    // Works like askUnsavedChanges() with a yes or no answer. The file name replaces the
    // {filename} mark in the translated message, so each translation can put it where its grammar
    // wants it.
    void MainComponent::askOverwrite (const juce::String& fileName, std::function<void (bool)> onAnswer)
    {
        auto dialog = std::make_unique<ConfirmDialog> (getText ("confirm_overwrite_title"),
                                                       getText ("confirm_overwrite_message").replace ("{filename}", fileName));
        auto answer = [this, onAnswer] (bool yes)
        {
            closeDialogThen ([onAnswer, yes] (MainComponent&)
            {
                if (onAnswer)
                    onAnswer (yes);
            });
        };
        dialog->onYes = [answer] { answer (true); };
        dialog->onNo = [answer] { answer (false); };
        showDialog (std::move (dialog));
    }

    void MainComponent::chooseFile (Chooser kind, std::function<void (const juce::File&)> onChosen)
    {
        const char* title = kind == Chooser::load ? "Load Configuration"
                          : kind == Chooser::save ? "Save Configuration" : "Save Configuration As";
        // Only loading opens an existing file. The two save kinds share one mode and differ in the
        // title alone.
        const auto mode = kind == Chooser::load ? FileChoosers::Mode::openFile : FileChoosers::Mode::saveFile;

        // It opens in the documents folder and proposes no name; the flow itself asks before a
        // file is replaced.
        launchFileChooser ({ title, zentrel::app::paths::documentsFolder(), "*.json", mode }, std::move (onChosen));
    }

    void MainComponent::launchFileChooser (const FileChoosers::Request& request, std::function<void (const juce::File&)> onChosen)
    {
        // The answer may come after the window has gone: it then does nothing.
        juce::Component::SafePointer<MainComponent> self (this);
        // `onChosen` is moved into the callback, so it must not be used below this call, not even
        // when no chooser opened.
        const bool opened = FileChoosers::launch (request, [self, onChosen = std::move (onChosen)] (const juce::File& file)
        {
            if (self != nullptr && onChosen)
                onChosen (file);
        });
        // The open one may be out of sight (behind the full-screen window): the press must show
        // why nothing opens.
        if (! opened)
            showStatusMessage (getText ("status_file_chooser_open"), 3000);
    }

    // Items appear in the order given. An entry with empty text becomes a separator and its id is
    // ignored; the other ids must not be 0, which JUCE keeps for "nothing chosen".
    void MainComponent::showMenu (const std::vector<std::pair<int, juce::String>>& items, std::function<void (int)> onChosen)
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&menuLookAndFeel);
        for (auto& [id, text] : items)
        {
            if (text.isEmpty())
                menu.addSeparator();
            else
                menu.addItem (id, text);
        }
        juce::Component::SafePointer<MainComponent> self (this);
        // Default options place the menu at the mouse pointer. A dismissed menu also calls
        // `onChosen`, with 0, so callers have to treat that value as no choice.
        menu.showMenuAsync (juce::PopupMenu::Options(), [self, onChosen] (int result)
        {
            if (self != nullptr && onChosen)
                onChosen (result);
        });
    }
}

