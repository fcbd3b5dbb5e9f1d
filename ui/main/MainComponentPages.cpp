#include "ui/main/MainComponent.h"

#include "app/ConfirmDialogs.h"
#include "app/Paths.h"
#include "app/Texts.h"
#include "app/Theme.h"

//==============================================================================
// Pages

Page* MainComponent::createNewPage (int rows, int columns, const juce::String& name)
{
    if (pages.size() >= maxPages)
        return nullptr;

    rows = juce::jlimit (zentrel::model::minGridSize, zentrel::model::maxGridSize, rows);
    columns = juce::jlimit (zentrel::model::minGridSize, zentrel::model::maxGridSize, columns);
    const auto pageName = name.isNotEmpty() ? name : "Page " + juce::String (pages.size() + 1);

    auto* page = pages.add (new Page (rows, columns, pageName));
    for (auto* b : page->buttons)
        installSlotCallbacks (*b);

    page->onFilesDropped = [this] (Page* target, const juce::StringArray& files, SongButton* under)
    {
        // Files fill the empty slots from the one under the drop point (or the first).
        int start = under != nullptr ? target->buttons.indexOf (under) : 0;
        int placed = 0;
        for (auto& path : files)
        {
            if (! SongButton::hasAudioExtension (path))
                continue;
            while (start < target->buttons.size() && ! target->buttons[start]->isEmpty())
                ++start;
            if (start >= target->buttons.size())
                break;
            target->buttons[start]->setFilePath (path);
            ++placed;
        }
        if (placed > 0)
            setUnsavedChanges (true);
    };

    pageTabs.addTab (pageName, Theme::windowBackground(), page, false);
    pageTabBar.rebuildTabs (pages.size());
    for (int k = 0; k < pages.size(); ++k)
    {
        pageTabBar.setTabName (k, pages[k]->name);
        pageTabBar.setTabColour (k, pages[k]->getStandardColour());
    }
    pageTabBar.setActiveTab (juce::jmax (0, getCurrentPageIndex()));
    updateNavigationButtons();
    return page;
}

Page* MainComponent::addPageFromData (const PageData& data)
{
    auto* page = createNewPage (data.rows, data.cols, data.name);
    if (page == nullptr)
        return nullptr;
    page->setStandardColour (juce::Colour (data.standardColour));
    for (size_t k = 0; k < data.slots.size() && (int) k < page->buttons.size(); ++k)
    {
        auto* b = page->buttons[(int) k];
        b->data = data.slots[k];
        b->data.index = (int) k;
        b->data.playState = PlayState::Stopped;
        b->repaint();
    }
    pageTabBar.setTabColour (pages.indexOf (page), page->getStandardColour());
    return page;
}

void MainComponent::removeAllPages()
{
    // Tabs first, so the tabbed component never shows a page that is going.
    pageTabs.clearTabs();
    while (! pages.isEmpty())
    {
        auto* page = pages.getLast();
        for (auto* b : page->buttons)
            forgetSlot (b);
        pages.removeLast();
    }
    pageTabBar.rebuildTabs (0);
}

void MainComponent::forgetSlot (SongButton* button)
{
    if (button == nullptr)
        return;
    engine.forgetSlot (&button->data);
    timeline.forgetSlot (button);
    selectedSlots.erase (button);
}

void MainComponent::installSlotCallbacks (SongButton& button)
{
    button.onAboutToBeDeleted = [this] (SongButton* b) { forgetSlot (b); };
    button.onClick = [this] (SongButton* b) { engine.handleSongButtonClick (&b->data); };
    button.onCleared = [this] (SongButton* b)
    {
        engine.forgetSlot (&b->data);
        setUnsavedChanges (true);
    };
    button.onChanged = [this] (SongButton*) { setUnsavedChanges (true); };
    button.onEdit = [this] (SongButton* b) { engine.showSlotEditDialog (b->data); };
    button.getDefaultColour = [this, &button]
    {
        for (auto* page : pages)
            if (page->containsButton (&button))
                return page->getStandardColour();
        return juce::Colour (zentrel::model::defaultSlotColour);
    };
    button.isColorPickerLocked = [this] { return isLocked (settingsValues.adminLock.lockColorPicker); };
    button.isEditingLocked = [this] { return isLocked (settingsValues.adminLock.lockSlotEditing); };
    button.showLockedMessage = [this] (const juce::String& key) { showStatusMessage (getText (key), 3000); };
    button.onSelectionChanged = [this] (SongButton* b, bool selected) { toggleSlotSelection (b, selected); };
    button.onFileDropped = [this] (SongButton* b, const juce::File& file)
    {
        if (engine.findPlayingSlot (&b->data) != nullptr)
            return;
        b->setFilePath (file.getFullPathName());
        setUnsavedChanges (true);
    };
    button.getSelectionCount = [this] { return (int) selectedSlots.size(); };
    button.getClipboardCount = [] { return 0; };
    button.isPasteBlocked = [this] { return ! engine.isPlayingListEmpty(); };
}

SongButton* MainComponent::findButton (const SlotData* record) const
{
    for (auto* page : pages)
        if (auto* b = page->findButton (record))
            return b;
    return nullptr;
}

int MainComponent::findPageIndex (const SlotData* record) const
{
    for (int k = 0; k < pages.size(); ++k)
        if (pages[k]->findButton (record) != nullptr)
            return k;
    return -1;
}

void MainComponent::showNewPageDialog()
{
    if (isLocked (settingsValues.adminLock.lockPageManagement))
    {
        showStatusMessage (getText ("Page management is locked"), 3000);
        return;
    }
    if (pages.size() >= maxPages)
        return;
    // Until the grid-size dialog joins, a new page takes the default grid.
    if (createNewPage (6, 6, {}) != nullptr)
    {
        selectPage (pages.size() - 1);
        setUnsavedChanges (true);
        resized();
    }
}

//==============================================================================
// Show file

void MainComponent::setUnsavedChanges (bool changed)
{
    flows.setUnsavedChanges (changed);
}

void MainComponent::saveConfiguration (const juce::File& target)
{
    flows.saveConfiguration (target);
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
    zentrel::model::ShowDocument show;
    show.currentPage = juce::jmax (0, getCurrentPageIndex());
    for (auto* page : pages)
    {
        PageData data;
        data.name = page->name;
        data.rows = page->rows;
        data.cols = page->columns;
        data.standardColour = page->standardColour;
        for (auto* b : page->buttons)
            data.slots.push_back (b->data);
        show.pages.push_back (std::move (data));
    }
    return show;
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

void MainComponent::replaceShow (const zentrel::model::ShowDocument& show)
{
    removeAllPages();
    for (auto& page : show.pages)
        addPageFromData (page);
    if (pages.isEmpty())
    {
        createNewPage (4, 4, "Page 1");
        showStatusMessage ("Created default page", 3000);
    }
    selectPage (juce::isPositiveAndBelow (show.currentPage, pages.size()) ? show.currentPage : 0);
    resized();
}

void MainComponent::resetToNewShow()
{
    removeAllPages();
    createNewPage (6, 6, "Page 1");
    createNewPage (6, 6, "Page 2");
    selectPage (0);
    resized();
}

void MainComponent::midiDevicesChanged()
{
    midiManager->clearDevices();
    for (auto& d : settingsValues.midiDevices)
        midiManager->addDevice (d);
    outgoing->validateMidiDevices();
}

void MainComponent::preCacheCloudFiles()
{
    if (! settingsValues.preCacheCloudFiles)
        return;
    for (auto* page : pages)
        for (auto* b : page->buttons)
            if (b->isCloudPlaceholder())
                b->requestCloudDownload();
}

//==============================================================================
// Questions and choosers of the configuration flows

void MainComponent::askUnsavedChanges (std::function<void (UnsavedChoice)> onChoice)
{
    auto dialog = std::make_unique<UnsavedChangesDialog> (getText ("unsaved_title"), getText ("unsaved_message"));
    auto answer = [this, onChoice] (UnsavedChoice choice)
    {
        // The dialog goes after this call returns: its button is still on the stack.
        juce::Component::SafePointer<MainComponent> self (this);
        juce::MessageManager::callAsync ([self, onChoice, choice]
        {
            if (auto* mc = self.getComponent())
            {
                mc->closeDialog();
                if (onChoice)
                    onChoice (choice);
            }
        });
    };
    dialog->onSave = [answer] { answer (UnsavedChoice::save); };
    dialog->onDontSave = [answer] { answer (UnsavedChoice::dontSave); };
    dialog->onCancel = [answer] { answer (UnsavedChoice::cancel); };
    showDialog (std::move (dialog));
}

void MainComponent::askOverwrite (const juce::String& fileName, std::function<void (bool)> onAnswer)
{
    auto dialog = std::make_unique<ConfirmDialog> (getText ("confirm_overwrite_title"),
                                                   getText ("confirm_overwrite_message").replace ("{filename}", fileName));
    auto answer = [this, onAnswer] (bool yes)
    {
        juce::Component::SafePointer<MainComponent> self (this);
        juce::MessageManager::callAsync ([self, onAnswer, yes]
        {
            if (auto* mc = self.getComponent())
            {
                mc->closeDialog();
                if (onAnswer)
                    onAnswer (yes);
            }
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
    const auto documents = zentrel::paths::documentsFolder();
    activeChooser = std::make_shared<juce::FileChooser> (title, documents.isDirectory() ? documents : juce::File(), "*.json");
    const int flags = (kind == Chooser::load ? juce::FileBrowserComponent::openMode : juce::FileBrowserComponent::saveMode)
                    | juce::FileBrowserComponent::canSelectFiles;

    // The chooser's answer may come after the window has gone: it then does nothing.
    juce::Component::SafePointer<MainComponent> self (this);
    auto chooser = activeChooser;
    chooser->launchAsync (flags, [self, chooser, onChosen] (const juce::FileChooser& fc)
    {
        if (self == nullptr)
            return;
        if (onChosen)
            onChosen (fc.getResult());
    });
}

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
    menu.showMenuAsync (juce::PopupMenu::Options(), [self, onChosen] (int result)
    {
        if (self != nullptr && onChosen)
            onChosen (result);
    });
}

//==============================================================================
// Dialog overlay

void MainComponent::showDialog (std::unique_ptr<juce::Component> dialog)
{
    closeDialog();
    dialogOverlay = std::make_unique<juce::Component>();
    dialogOverlay->setInterceptsMouseClicks (true, true);
    dialogOverlay->setBounds (getLocalBounds());
    addAndMakeVisible (*dialogOverlay);

    openDialog = std::move (dialog);
    if (openDialog->getWidth() <= 0 || openDialog->getHeight() <= 0)
        openDialog->setSize (420, 200);
    openDialog->setCentrePosition (getLocalBounds().getCentre());
    addAndMakeVisible (*openDialog);
    openDialog->toFront (true);
}

void MainComponent::closeDialog()
{
    if (openDialog != nullptr)
        removeChildComponent (openDialog.get());
    openDialog.reset();
    if (dialogOverlay != nullptr)
        removeChildComponent (dialogOverlay.get());
    dialogOverlay.reset();
}
