/*
 * Creates, wires, resizes, moves, duplicates, recolours and deletes the pages of a show, and turns
 * the page list into a ShowDocument and back. The page list, the content tabs and the page tab
 * strip are reached through the host and share one index order, so a change to the list is
 * followed by the matching change to the tabs, the strip and the page numbers. The tabs do not own
 * the pages, so a tab is removed before its page is deleted. Dialogs, menus and choosers answer
 * later, and their callbacks hold weak pointers to the manager and to the page or slot concerned.
 */
#include "ui/main/PageManager.h"
#include "ui/main/FileChoosers.h"
#include "ui/main/PageHost.h"
#include "ui/main/DialogHost.h"
#include "ui/main/Page.h"
#include "ui/main/PageTabBar.h"
#include "ui/main/CustomTabbedComponent.h"
#include "ui/main/SlotDirectory.h"
#include "ui/main/SlotMenus.h"
#include "ui/main/SlotPalette.h"
#include "app/Paths.h"
#include "app/Texts.h"
#include "app/Theme.h"
#include "model/ShowRecords.h"
#include "playback/MediaPresence.h"

#include <algorithm>

namespace zentrel::ui
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    namespace
    {
        constexpr int statusMs = 3000;

        // Which of the slots' files a page made again (resized, duplicated) keeps: not those known
        // to be gone. The files are asked afresh, all at once, and waited for as a start waits;
        // one whose share does not answer in that time is kept, so the slot has it back when the
        // share answers again.
        std::vector<bool> filesKept (const juce::OwnedArray<SongButton>& slots)
        {
            // The paths are collected in button order, and resizeTab and duplicatePage read the
            // flags by button index, so no slot may be skipped here, not even one without a file.
            juce::StringArray paths;
            for (auto* slot : slots)
                paths.add (slot->getFilePath());
            std::vector<bool> kept;
            for (auto answer : zentrel::playback::MediaPresence::get().checkAll (paths))
                kept.push_back (answer != zentrel::playback::MediaPresence::Answer::notThere);
            return kept;
        }
    }

    PageManager::PageManager (PageHost& hostToUse)
        : clipboard (hostToUse), drops (hostToUse), host (hostToUse)
    {
    }

    PageManager::~PageManager()
    {
        // The grid dialog was handed to the host's DialogHost, so it is closed through that. The
        // delete questions are owned here and are simply deleted.
        closeNewPageDialog();
        deleteDialogs.clear();
    }

    int PageManager::currentPageIndex() const
    {
        // The tabs and the page list can differ for a while, as after clearTabs, when there are
        // pages without tabs. An index outside the list becomes -1, which onPaste takes as no page
        // and currentShow turns into 0.
        const int index = host.getTabbedComponent().getCurrentTabIndex();
        return juce::isPositiveAndBelow (index, host.getPages().size()) ? index : -1;
    }

    //==============================================================================
    void PageManager::addTabFor (Page& page, int index)
    {
        // The tab only shows the page; the page list owns it.
        host.getTabbedComponent().addTab (page.getName(), Theme::panelBackground(), &page, false, index);
    }

    void PageManager::refreshTabStrip()
    {
        // Needs the page list in its final order, because each strip tab takes its name and colour
        // from the page at the same index.
        auto& pages = host.getPages();
        auto& strip = host.getPageTabBar();
        strip.rebuildTabs (pages.size());
        for (int i = 0; i < pages.size(); ++i)
        {
            strip.setTabName (i, pages[i]->getName());
            strip.setTabColour (i, pages[i]->getStandardColour());
        }
        // Fresh tabs are all inactive: the current page's tab is marked again here, since selecting
        // the page that is already current tells the strip nothing.
        host.markShownPage();
    }

    void PageManager::selectPage (int index)
    {
        host.getTabbedComponent().setCurrentTabIndex (index);
        // Also when the page was current already (the tabs then tell nobody).
        host.markShownPage();
    }

    void PageManager::destroyPage (int index)
    {
        auto& pages = host.getPages();
        if (! juce::isPositiveAndBelow (index, pages.size()))
            return;

        // The tab lets go of the page first; deleting the page then deletes its buttons, each of
        // which announces its end while it is still whole.
        host.getTabbedComponent().removeTab (index);
        // The true deletes the page as well as removing it. The pages behind it move down by one,
        // so the numbers are given out again.
        pages.remove (index, true);
        numberPages();
    }

    void PageManager::numberPages()
    {
        host.getSlots().numberPages (host.getPages());
    }

    //==============================================================================
    // Wiring

    void PageManager::wireSlotCallbacks (SongButton& slot, Page& page)
    {
        // Apart from getDefaultColour, the callbacks test self before they touch h or a member,
        // since a button can call them after the manager has gone. The plain h relies on the host
        // living at least as long as the manager, which itself holds a reference to it.
        juce::WeakReference<PageManager> self (this);
        auto* pagePtr = &page;   // the page owns the button, so it outlives it
        PageHost* h = &host;

        slot.onClick = [self, h] (SongButton* b) { if (self != nullptr) h->handleSongButtonClick (b); };
        // The slot stops before its record is emptied, so its End messages still go out.
        slot.onAboutToClear = [self, h] (SongButton* b) { if (self != nullptr) h->stopBeforeEmptying (b); };
        slot.onCleared = [self, h] (SongButton*) { if (self != nullptr) h->setUnsavedChanges (true); };
        slot.onEdit = [self, h] (SongButton* b) { if (self != nullptr) h->showSlotEditDialog (b); };
        slot.onLoadFile = [self] (SongButton* b) { if (self != nullptr) self->showSlotFileChooser (b); };
        // The colour is read from the page at each call, so one that is set after the wiring, as
        // duplicatePage and colourAllSlotsOnPage do, is seen without wiring the slot again.
        slot.getDefaultColour = [pagePtr] { return pagePtr->getStandardColour(); };
        // The lock queries are installed on every page, whoever built it, so the admin lock holds
        // alike on new, duplicated and loaded pages.
        slot.isColorPickerLocked = [self, h] { return self != nullptr && h->isColorPickerLocked(); };
        slot.isEditingLocked = [self, h] { return self != nullptr && h->isSlotEditingLocked(); };
        slot.showLockedMessage = [self, h] (const juce::String& key)
        {
            if (self != nullptr)
                h->showStatusMessage (getText (key), statusMs);
        };
        slot.onSelectionChanged = [self] (SongButton* b, bool selected)
        {
            if (self != nullptr)
                self->clipboard.toggleSlotSelection (b, selected);
        };
        slot.onFileDropped = [self] (SongButton* b, const juce::File& file)
        {
            if (self != nullptr)
                self->drops.loadDroppedFileIntoSlot (b, file);
        };
        slot.onCopy = [self] { if (self != nullptr) self->clipboard.copySelectedSlots(); };
        slot.onCut = [self] { if (self != nullptr) self->clipboard.cutSelectedSlots(); };
        slot.onPaste = [self, h] (SongButton* b)
        {
            if (self == nullptr)
                return;
            // Paste works on the page the tabs show: the button's place is looked up there and
            // handed to the clipboard as the starting position. A button of another page gives -1,
            // and nothing is pasted.
            const int index = self->currentPageIndex();
            if (index < 0)
                return;
            const int position = h->getPages()[index]->buttons.indexOf (b);
            if (position >= 0)
                self->clipboard.pasteIntoEmptySlots (position);
        };
        slot.getSelectionCount = [self] { return self != nullptr ? self->clipboard.getSelectionCount() : 0; };
        slot.getClipboardCount = [self] { return self != nullptr ? self->clipboard.getClipboardCount() : 0; };
        // Once the manager is gone this and playNextGuard answer true, the same answer as for an
        // empty clipboard and for running playback.
        slot.isPasteBlocked = [self] { return self == nullptr || self->clipboard.isClipboardEmpty(); };
        slot.playNextGuard = [self, h] { return self == nullptr || h->isPlaybackActive(); };
        slot.onPlayNext = [self, h] (SongButton* b) { if (self != nullptr) h->playNextSlot (b); };

        // A rename or a new colour changes the show.
        slot.onChanged = [self, h] (SongButton*) { if (self != nullptr) h->setUnsavedChanges (true); };

        // The button's end is announced to everything that keeps slots (selection, playback,
        // timeline), and the button can be found from its record until then.
        h->getSlots().add (slot, page);
    }

    void PageManager::wirePage (Page& page)
    {
        // Wires the buttons the page has at this moment. A page comes through here once, from
        // createNewPage, resizeTab or addLoadedPage, before its tab is added.
        for (auto* slot : page.buttons)
            wireSlotCallbacks (*slot, page);

        juce::WeakReference<PageManager> self (this);
        page.onFilesDropped = [self] (Page* p, const juce::StringArray& files, SongButton* target)
        {
            if (self != nullptr)
                self->drops.loadDroppedFilesIntoPage (p, files, target);
        };
    }

    //==============================================================================
    // Creating and resizing

    Page* PageManager::createNewPage (int rows, int columns, const juce::String& name)
    {
        auto& pages = host.getPages();
        if (pages.size() >= maxPages)
        {
            host.showStatusMessage ("Maximum number of tabs (20) reached", statusMs);
            host.logMessage ("Cannot create new page - maximum tab limit reached");
            return nullptr;
        }

        // The default name counts the page about to be added: with 3 pages in the list it is "Page
        // 4".
        const auto pageName = name.isEmpty() ? "Page " + juce::String (pages.size() + 1) : name;
        auto* page = pages.add (new Page (rows, columns, pageName));
        numberPages();
        wirePage (*page);
        // Index -1 appends the tab, which matches the page's place at the end of the list. The
        // strip is rebuilt after that and before selectPage, so that it has a tab for the new page
        // when the shown page is marked.
        addTabFor (*page, -1);
        refreshTabStrip();
        selectPage (pages.size() - 1);
        host.layOutPages();

        // The unsaved mark is set from the third page on. The two pages of resetToNewShow and the
        // default page of replaceShow therefore do not set it here, while duplicatePage and
        // deletePage set it themselves.
        if (pages.size() > 2)
            host.setUnsavedChanges (true);
        return page;
    }

    void PageManager::resizeTab (int index, int rows, int columns)
    {
        auto& pages = host.getPages();
        if (! juce::isPositiveAndBelow (index, pages.size()))
            return;

        auto* oldPage = pages[index];
        // The slots are stopped while the old buttons still exist; they are deleted with their
        // page further down.
        if (host.isPlaybackActive())
            for (auto* slot : oldPage->buttons)
                host.stopSongButton (slot);

        // Holds one entry for each old button, in button order, so an entry's position is the old
        // button index. The values are copies and do not depend on the old page.
        struct Kept { juce::String path; juce::uint32 colour; bool hasFile; };
        std::vector<Kept> kept;
        const auto withFile = filesKept (oldPage->buttons);
        for (int k = 0; k < oldPage->buttons.size(); ++k)
        {
            auto* slot = oldPage->buttons[k];
            const bool hasFile = withFile[(size_t) k];
            kept.push_back ({ hasFile ? slot->getFilePath() : juce::String(), slot->getColour().getARGB(), hasFile });
        }

        const auto name = oldPage->getName();
        const int oldRows = oldPage->rows, oldColumns = oldPage->columns;
        const auto standard = oldPage->getStandardColour();

        auto fresh = std::make_unique<Page> (rows, columns, name);
        fresh->setStandardColour (standard);
        wirePage (*fresh);
        // Slots outside the area that both grids share get no kept entry below, so they stay in
        // the page's standard colour.
        for (auto* slot : fresh->buttons)
            slot->setColour (standard, false);

        for (int r = 0; r < juce::jmin (oldRows, rows); ++r)
            for (int c = 0; c < juce::jmin (oldColumns, columns); ++c)
            {
                // A slot keeps its row and column, not its running number, so each index is worked
                // out with its own grid's width. Going from 4 to 6 columns, the slot in row 1,
                // column 2 is old index 1 * 4 + 2 = 6 and new index 1 * 6 + 2 = 8. Rows and
                // columns beyond the smaller grid are dropped.
                const auto oldIndex = (size_t) (r * oldColumns + c);
                auto* slot = fresh->buttons[r * columns + c];
                if (slot == nullptr || oldIndex >= kept.size())
                    continue;
                slot->setColour (juce::Colour (kept[oldIndex].colour), false);
                if (kept[oldIndex].hasFile)
                    slot->setFilePath (kept[oldIndex].path);
            }

        // The old page goes with its tab; its buttons are forgotten as they are destroyed.
        auto& tabs = host.getTabbedComponent();
        // The order matters. The tab is taken away while the old page still exists, fresh gives up
        // its ownership, and set with true deletes the old page and puts the new one in its place.
        // The new tab then goes in at the same index, so the tabs and the list match again.
        tabs.removeTab (index);
        auto* page = fresh.release();
        pages.set (index, page, true);
        numberPages();
        addTabFor (*page, index);
        refreshTabStrip();
        selectPage (index);
        host.layOutPages();

        host.showStatusMessage ("Tab resized to " + juce::String (rows) + "x" + juce::String (columns)
                                    + " (" + juce::String (rows * columns) + " slots)", statusMs);
        host.logMessage ("Tab " + name + " resized from " + juce::String (oldRows) + "x" + juce::String (oldColumns)
                         + " to " + juce::String (rows) + "x" + juce::String (columns));
        host.setUnsavedChanges (true);
    }

    //==============================================================================
    // The grid-size dialog

    void PageManager::openGridDialog()
    {
        // Any earlier grid dialog is closed first. The pointer is taken before the move, because
        // the move hands the dialog to the DialogHost; newPageDialog only refers to it, and
        // callers use it right afterwards to set the callbacks.
        closeNewPageDialog();
        auto dialog = std::make_unique<NewPageDialog>();
        dialog->setSize (400, 300);
        newPageDialog = dialog.get();
        host.getDialogHost().show (std::move (dialog));
    }

    NewPageDialog* PageManager::getNewPageDialog() const
    {
        auto& dialogs = host.getDialogHost();
        // The DialogHost also shows the host's own dialogs, so a pointer that is still valid is
        // not enough: the dialog counts only while the DialogHost is showing it.
        // closeNewPageDialog relies on this to leave another dialog open.
        return dialogs.isShowing (newPageDialog.getComponent()) ? newPageDialog.getComponent() : nullptr;
    }

    juce::Component* PageManager::getDialogOverlay() const
    {
        return getNewPageDialog() != nullptr ? host.getDialogHost().getOverlay() : nullptr;
    }

    void PageManager::showNewPageDialog()
    {
        if (host.isPageManagementLocked())
        {
            host.showStatusMessage (getText ("Page management is locked"), statusMs);
            host.logMessage ("Page management access denied - admin lock enabled");
            return;
        }

        openGridDialog();
        juce::WeakReference<PageManager> self (this);
        newPageDialog->onConfirm = [self] (int rows, int columns)
        {
            if (self == nullptr)
                return;
            // The empty name lets createNewPage choose "Page N". The dialog is closed last because
            // it holds this callback, and it closes even when the page limit was reached and no
            // page was made.
            self->createNewPage (rows, columns, {});
            self->closeNewPageDialog();
        };
        newPageDialog->onCancel = [self] { if (self != nullptr) self->closeNewPageDialog(); };
    }

    void PageManager::showResizePageDialog (int pageIndex)
    {
        auto& pages = host.getPages();
        if (! juce::isPositiveAndBelow (pageIndex, pages.size()))
            return;

        openGridDialog();
        newPageDialog->setRowsAndColumns (pages[pageIndex]->rows, pages[pageIndex]->columns);

        // The page is remembered itself, so a page moved or deleted meanwhile is not mistaken for
        // another one at the same index.
        juce::WeakReference<PageManager> self (this);
        juce::Component::SafePointer<Page> page (pages[pageIndex]);
        newPageDialog->onConfirm = [self, page] (int rows, int columns)
        {
            if (self == nullptr)
                return;
            // The index is looked up when the answer comes, not when the dialog opened. For a
            // deleted page the resize is skipped, but the dialog still closes.
            if (page != nullptr)
                self->resizeTab (self->host.getPages().indexOf (page.getComponent()), rows, columns);
            self->closeNewPageDialog();
        };
        newPageDialog->onCancel = [self] { if (self != nullptr) self->closeNewPageDialog(); };
    }

    void PageManager::layOutDialogs()
    {
        auto& parent = host.getHostComponent();
        const auto bounds = parent.getLocalBounds();

        // Positions are worked out from the host component's bounds at this moment, so this has to
        // be called again after that component changes size while a dialog is open.
        host.getDialogHost().layOut();
        for (auto* dialog : deleteDialogs)
            dialog->setCentrePosition (bounds.getCentre());
        if (auto* question = drops.getConfirmDialog())
            question->setCentrePosition (bounds.getCentre());
        clipboard.layOutOverflowDialog (bounds);
    }

    void PageManager::closeNewPageDialog()
    {
        if (getNewPageDialog() != nullptr)
            host.getDialogHost().close();
        newPageDialog = nullptr;
    }

    //==============================================================================
    // The page tab menu

    juce::PopupMenu PageManager::buildPageTabMenu (int pageIndex)
    {
        const int count = host.getPages().size();
        const bool idle = ! host.isPlaybackActive();

        juce::PopupMenu menu;
        menu.setLookAndFeel (&SlotMenus::lookAndFeel());
        // The ids are shared with handlePageTabMenuResult and do not follow the order shown:
        // delete has id 4 but stands last. With a single page delete is disabled, and a move needs
        // a neighbour on that side and no active playback.
        menu.addItem (1, getText ("rename_page"));
        menu.addItem (2, getText ("resize_page"));
        menu.addItem (3, getText ("color_all_slots"));
        menu.addItem (5, getText ("duplicate_page"), count < maxPages);
        menu.addSeparator();
        menu.addItem (6, getText ("move_page_left"), pageIndex > 0 && idle);
        menu.addItem (7, getText ("move_page_right"), pageIndex < count - 1 && idle);
        menu.addSeparator();
        menu.addItem (4, getText ("delete_page"), count > 1);
        return menu;
    }

    void PageManager::showPageTabMenu (int pageIndex, int screenX, int screenY)
    {
        juce::WeakReference<PageManager> self (this);
        buildPageTabMenu (pageIndex).showMenuAsync (
            juce::PopupMenu::Options().withTargetScreenArea ({ screenX, screenY, 1, 1 }),
            [self, pageIndex] (int result)
            {
                if (self != nullptr)
                    self->handlePageTabMenuResult (pageIndex, result);
            });
    }

    void PageManager::handlePageTabMenuResult (int pageIndex, int result)
    {
        // The menu answers later, when pages may have come or gone and playback may have started
        // since the items were enabled, so the limits are tested again with the present values. A
        // dismissed menu gives 0 and ends in the default case.
        const int count = host.getPages().size();
        const bool idle = ! host.isPlaybackActive();

        switch (result)
        {
            case 1: renamePage (pageIndex); break;
            case 2: showResizePageDialog (pageIndex); break;
            case 3: showColourAllSlotsMenu (pageIndex); break;
            case 4: if (count >= 2) confirmDeletePage (pageIndex); break;
            case 5: if (count < maxPages) duplicatePage (pageIndex); break;
            case 6: if (pageIndex > 0 && idle) movePageLeft (pageIndex); break;
            case 7: if (pageIndex < count - 1 && idle) movePageRight (pageIndex); break;
            default: break;
        }
    }

    void PageManager::renamePage (int pageIndex)
    {
        auto& pages = host.getPages();
        if (! juce::isPositiveAndBelow (pageIndex, pages.size()))
            return;

        // The plain new has no matching delete here: the last argument of enterModalState, true,
        // has JUCE delete the window once it is dismissed. The callback runs before that, so it
        // can still read the text editor.
        auto* window = new juce::AlertWindow (getText ("rename_page"), {}, juce::MessageBoxIconType::NoIcon);
        SlotMenus::styleRenameWindow (*window, pages[pageIndex]->getName());

        juce::WeakReference<PageManager> self (this);
        juce::Component::SafePointer<Page> page (pages[pageIndex]);
        juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);

        window->enterModalState (true, juce::ModalCallbackFunction::create ([self, page, safeWindow] (int result)
        {
            if (result != 1 || self == nullptr || page == nullptr || safeWindow == nullptr)
                return;
            if (auto* editor = safeWindow->getTextEditor ("name"))
                self->applyPageRename (page.getComponent(), editor->getText());
        }), true);

        // The focus is requested in a later message, after this method has returned. The window
        // may be closed by then, hence the safe pointer.
        juce::MessageManager::callAsync ([safeWindow]
        {
            if (safeWindow != nullptr)
                if (auto* editor = safeWindow->getTextEditor ("name"))
                    editor->grabKeyboardFocus();
        });
    }

    void PageManager::applyPageRename (Page* page, const juce::String& newName)
    {
        // indexOf only compares pointers, so the page is not read before it is known to be in the
        // list; a null page gives -1 and ends here. The name is kept on the page, the content tab
        // and the strip tab, and the three are set together.
        const int index = host.getPages().indexOf (page);
        if (index < 0 || newName.isEmpty())
            return;

        page->setName (newName);
        host.getTabbedComponent().setTabName (index, newName);
        host.getPageTabBar().setTabName (index, newName);
        host.setUnsavedChanges (true);
    }

    juce::PopupMenu PageManager::buildColourAllSlotsMenu()
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&SlotMenus::lookAndFeel());
        // The ids start at 1 because a PopupMenu answers 0 when it is dismissed. The palette entry
        // at position 2 gets id 3, and showColourAllSlotsMenu subtracts 1 to find it again.
        int id = 1;
        for (auto& entry : SlotPalette::entries())
        {
            juce::PopupMenu::Item item (getText (entry.textKey));
            item.itemID = id++;
            item.colour = juce::Colour (entry.argb);
            menu.addItem (item);
        }
        return menu;
    }

    void PageManager::showColourAllSlotsMenu (int pageIndex)
    {
        juce::WeakReference<PageManager> self (this);
        // An index outside the list gives a null page here, and the callback then does nothing.
        juce::Component::SafePointer<Page> page (host.getPages()[pageIndex]);
        buildColourAllSlotsMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                                                 [self, page] (int result)
                                                 {
                                                     // isPositiveAndNotGreaterThan accepts 0, so a
                                                     // dismissed menu has to be ruled out separately;
                                                     // otherwise the palette would be asked for position
                                                     // -1.
                                                     if (self == nullptr || page == nullptr
                                                         || ! juce::isPositiveAndNotGreaterThan (result, SlotPalette::size) || result == 0)
                                                         return;
                                                     self->colourAllSlotsOnPage (self->host.getPages().indexOf (page.getComponent()),
                                                                                 SlotPalette::colour (result - 1));
                                                 });
    }

    void PageManager::colourAllSlotsOnPage (int pageIndex, juce::Colour colour)
    {
        auto& pages = host.getPages();
        if (! juce::isPositiveAndBelow (pageIndex, pages.size()))
            return;

        auto* page = pages[pageIndex];
        // The page's standard colour changes along with its slots, so getDefaultColour answers
        // with the new colour from now on and currentShow stores it.
        page->setStandardColour (colour);
        host.getPageTabBar().setTabColour (pageIndex, colour);
        // The second argument is where duplicatePage passes hasCustomColour, so the slots get this
        // colour as a custom one, unlike the plain standard colour given in resizeTab.
        for (auto* slot : page->buttons)
            slot->setColour (colour, true);

        host.showStatusMessage ("All slots colored in " + page->getName(), statusMs);
        host.setUnsavedChanges (true);
    }

    //==============================================================================
    // Moving

    void PageManager::movePageRight (int pageIndex) { movePage (pageIndex, 1); }
    void PageManager::movePageLeft (int pageIndex) { movePage (pageIndex, -1); }

    // Swaps a page with its neighbour on the right (step 1) or the left (step -1).
    void PageManager::movePage (int i, int step)
    {
        auto& pages = host.getPages();
        const juce::String side = step > 0 ? "right" : "left";
        // Moving page 2 left gives 1. Moving page 0 left gives -1 and moving the last page right
        // gives the page count, and both are refused below.
        const int to = i + step;
        if (i < 0 || i >= pages.size() || to < 0 || to >= pages.size())
        {
            host.logMessage ("Cannot move page " + side + " - invalid index or already at "
                             + (step > 0 ? "last" : "first") + " position");
            return;
        }
        // The menu handler tests this too, but a direct call to movePageLeft or movePageRight must
        // not move pages during playback either.
        if (host.isPlaybackActive())
        {
            host.showStatusMessage ("Cannot move pages during playback", statusMs);
            host.logMessage ("Cannot move page - playback is active");
            return;
        }

        host.logMessage ("Moving page " + side + " from index: " + juce::String (i));
        pages.swap (i, to);
        numberPages();

        // The tabs are taken out from the higher index down, so the lower index still fits, and
        // put back from the lower index up, so each lands in its own place. For pages 2 and 3 that
        // is: remove 3, remove 2, add 2, add 3.
        const int first = std::min (i, to), second = std::max (i, to);
        auto& tabs = host.getTabbedComponent();
        tabs.removeTab (second);
        tabs.removeTab (first);
        addTabFor (*pages[first], first);
        addTabFor (*pages[second], second);

        // The number of pages has not changed, so the strip keeps its tabs and only their names
        // and colours are written again.
        auto& strip = host.getPageTabBar();
        for (int k = 0; k < pages.size(); ++k)
        {
            strip.setTabName (k, pages[k]->getName());
            strip.setTabColour (k, pages[k]->getStandardColour());
        }
        // Taking tabs out can change which one is current, so the moved page is selected
        // explicitly at its new index.
        selectPage (to);
        host.setUnsavedChanges (true);

        const auto name = pages[to]->getName();
        host.showStatusMessage (getText ("page_moved") + ": " + name, statusMs);
        host.logMessage ("Page moved " + side + " successfully: " + name + " (" + juce::String (i) + " -> " + juce::String (to) + ")");
    }

    //==============================================================================
    // Duplicating

    void PageManager::duplicatePage (int pageIndex)
    {
        auto& pages = host.getPages();
        // createNewPage tests the same limit, but testing it here first makes the log speak of
        // duplicating and leaves the list untouched.
        if (pages.size() >= maxPages)
        {
            host.showStatusMessage ("Maximum number of tabs (20) reached", statusMs);
            host.logMessage ("Cannot duplicate page - maximum tab limit reached");
            return;
        }
        if (! juce::isPositiveAndBelow (pageIndex, pages.size()))
        {
            host.logMessage ("Invalid page index for duplication: " + juce::String (pageIndex));
            return;
        }

        host.logMessage ("Duplicating page at index: " + juce::String (pageIndex));
        auto* source = pages[pageIndex];
        const auto newName = source->getName() + " Copy";
        // The copy is already appended, wired, shown in a tab and selected when this returns, so
        // the rest only fills it. The source pointer stays valid, because the list holds pointers
        // and adding a page does not move the others.
        auto* copy = createNewPage (source->rows, source->columns, newName);
        if (copy == nullptr)
            return;

        copy->setStandardColour (source->getStandardColour());
        // createNewPage coloured the strip before the copy had taken over the source's standard
        // colour, so the strip colours are written once more.
        for (int k = 0; k < pages.size(); ++k)
            host.getPageTabBar().setTabColour (k, pages[k]->getStandardColour());

        const auto withFile = filesKept (source->buttons);
        for (int k = 0; k < juce::jmin (source->buttons.size(), copy->buttons.size()); ++k)
        {
            const auto& s = source->buttons[k]->getData();
            auto* d = copy->buttons[k];
            const bool fileExists = withFile[(size_t) k];
            // A playlist or scene slot is copied even when its own file is gone, because its items
            // or messages are content too. A slot in another mode whose file is gone only gets the
            // standard colour.
            const bool hasContent = fileExists || s.slotMode == SlotMode::Playlist || s.slotMode == SlotMode::Scene;

            if (! hasContent)
            {
                d->setColour (source->getStandardColour(), false);
                continue;
            }

            d->setSlotMode (s.slotMode);
            // Path and title go together: a playlist slot whose own file is gone keeps its items
            // but takes over neither of them.
            if (fileExists)
            {
                d->setFilePath (s.filePath);
                d->setCustomTitle (s.title);
            }
            d->setColour (juce::Colour (s.colour), s.hasCustomColour);
            // The volume is held between 0 and 2, so a stored 2.5 arrives in the copy as 2.0.
            d->setVolume (juce::jlimit (0.0f, 2.0f, s.volume));
            const bool scene = s.slotMode == SlotMode::Scene;
            auto& dd = d->getData();
            // A scene gets no fades in the copy, whatever the source record says; the other modes
            // take them over.
            dd.useFadeIn = scene ? false : s.useFadeIn;
            dd.useFadeOut = scene ? false : s.useFadeOut;
            dd.loop = s.loop;
            dd.startTime = s.startTime;
            dd.endTime = s.endTime;
            if (s.slotMode == SlotMode::Playlist)
                d->setPlaylistItems (s.playlistItems);
            if (scene)
                d->setSceneMessages (s.sceneMessages);
            d->setMessageMarkers (s.messageMarkers);
            d->repaint();
        }

        selectPage (pages.indexOf (copy));
        host.setUnsavedChanges (true);
        host.showStatusMessage (getText ("page_duplicated") + ": " + newName, statusMs);
        host.logMessage ("Page duplicated successfully: " + newName);
        host.layOutPages();
    }

    //==============================================================================
    // Deleting

    void PageManager::confirmDeletePage (int pageIndex)
    {
        auto& pages = host.getPages();
        if (! juce::isPositiveAndBelow (pageIndex, pages.size()))
            return;

        // The list owns the question. More than one can be open at a time, each bound to its own
        // page.
        auto* dialog = deleteDialogs.add (new ConfirmDialog (getText ("delete_page_confirm_title"),
                                                             getText ("delete_page_confirm_message")));
        juce::WeakReference<PageManager> self (this);
        juce::Component::SafePointer<Page> page (pages[pageIndex]);
        juce::Component::SafePointer<ConfirmDialog> safeDialog (dialog);

        // Both answers end with this step. Taking the dialog out of deleteDialogs deletes it,
        // along with the callbacks that hold this lambda, so nothing may follow that line. Once
        // the dialog is gone the safe pointer is null and another call does nothing.
        auto close = [self, safeDialog]
        {
            if (self == nullptr || safeDialog == nullptr)
                return;
            if (auto* parent = safeDialog->getParentComponent())
                parent->removeChildComponent (safeDialog.getComponent());
            self->deleteDialogs.removeObject (safeDialog.getComponent(), true);
        };

        // The question names the page itself: when it moved meanwhile it is deleted where it is
        // now, and when it is already gone nothing else is deleted in its place.
        dialog->onYes = [self, page, close]
        {
            if (self != nullptr && page != nullptr)
                self->deletePage (self->host.getPages().indexOf (page.getComponent()));
            close();
        };
        dialog->onNo = close;

        auto& parent = host.getHostComponent();
        parent.addAndMakeVisible (dialog);
        dialog->setCentrePosition (parent.getLocalBounds().getCentre());
        dialog->toFront (true);
    }

    void PageManager::deletePage (int pageIndex)
    {
        // A question may be answered after other pages were deleted, so the index and the number
        // of pages are judged here and not when the menu was opened. An index of -1 from indexOf
        // is turned away too.
        auto& pages = host.getPages();
        if (! juce::isPositiveAndBelow (pageIndex, pages.size()))
            return;

        host.logMessage ("Deleting page at index: " + juce::String (pageIndex));

        if (pageIndex == host.getTabbedComponent().getCurrentTabIndex() && host.isPlaybackActive())
            for (auto* slot : pages[pageIndex]->buttons)
                host.stopSongButton (slot);

        if (pages.size() == 1)
        {
            host.logMessage ("Last tab being deleted - creating new default tab");
            // The replacement is made before the old page is destroyed, so the list is never empty
            // in between. Its name is passed in because the old page still counts, and the default
            // would be "Page 2". After destroyPage (0) the new page moves from index 1 to 0, hence
            // selectPage (0) below.
            createNewPage (4, 4, "Page 1");
            destroyPage (0);
            host.showStatusMessage ("Tab deleted - new default tab created", statusMs);
            host.setUnsavedChanges (true);
            refreshTabStrip();
            selectPage (0);
            host.layOutPages();
            return;
        }

        // Deleting page 3 selects page 2. Deleting page 0 selects index 0 again, which is then the
        // page that was at 1.
        const int before = juce::jmax (0, pageIndex - 1);
        destroyPage (pageIndex);
        // The strip is rebuilt for the smaller number of pages before the selection, so the mark
        // is set on tabs that match the list.
        refreshTabStrip();
        selectPage (before);
        host.layOutPages();

        host.showStatusMessage ("Tab deleted", statusMs);
        host.logMessage ("Tab deleted, switched to tab index: " + juce::String (before));
        host.setUnsavedChanges (true);
    }

    //==============================================================================
    // The whole show

    void PageManager::removeAllPages()
    {
        // The tabs let go of the pages before these are deleted. Afterwards there is neither page
        // nor tab, so the caller has to add pages again, as replaceShow and resetToNewShow do.
        host.getTabbedComponent().clearTabs();
        auto& pages = host.getPages();
        while (! pages.isEmpty())
            pages.remove (pages.size() - 1, true);
        numberPages();
        host.getPageTabBar().rebuildTabs (0);
    }

    void PageManager::clearTabs()
    {
        // The pages stay in the list, untouched, and recreateTabs gives them their tabs back.
        host.getTabbedComponent().clearTabs();
        host.getPageTabBar().rebuildTabs (0);
    }

    void PageManager::addLoadedPage (const zentrel::model::PageData& data)
    {
        // The page gets no tab and is not selected here. replaceShow adds the tabs for the whole
        // list in one go through recreateTabs, after the slots are filled.
        auto* page = host.getPages().add (new Page (data.rows, data.cols, data.name));
        page->setStandardColour (juce::Colour (data.standardColour));
        numberPages();
        wirePage (*page);
    }

    void PageManager::fillLoadedPage (int index, const zentrel::model::PageData& data)
    {
        auto* page = host.getPages()[index];
        if (page == nullptr)
            return;
        // Runs to the shorter of the two: with 16 buttons and 10 records, buttons 10 to 15 stay as
        // they were made, and records beyond the last button are left out.
        for (int k = 0; k < page->buttons.size() && k < (int) data.slots.size(); ++k)
        {
            auto* slot = page->buttons[k];
            // The whole record is replaced, then two fields are corrected: the index becomes the
            // button's own place, and the play state becomes Stopped, because currentShow copies
            // records as they stand, including those of slots that are playing.
            slot->data = data.slots[(size_t) k];
            slot->data.index = k;
            slot->data.playState = PlayState::Stopped;
            slot->repaint();
        }
    }

    void PageManager::recreateTabs()
    {
        // Clearing first means this can run whether or not tabs exist, without showing a page
        // twice. Appending in list order keeps the tab index equal to the page index.
        host.getTabbedComponent().clearTabs();
        for (auto* page : host.getPages())
            addTabFor (*page, -1);
        refreshTabStrip();
    }

    void PageManager::replaceShow (const zentrel::model::ShowDocument& show)
    {
        // The list must be empty before the loop: addLoadedPage appends, so page i of the document
        // lands at index i, and that is the index fillLoadedPage is given. Pages beyond
        // maxPagesInFile are not loaded.
        removeAllPages();
        for (size_t i = 0; i < show.pages.size() && (int) i < zentrel::model::maxPagesInFile; ++i)
        {
            addLoadedPage (show.pages[i]);
            fillLoadedPage ((int) i, show.pages[i]);
        }

        if (host.getPages().isEmpty())
        {
            // createNewPage has already added the tab, rebuilt the strip, selected the page and
            // laid it out, so the steps after this block are not needed.
            createNewPage (4, 4, "Page 1");
            host.showStatusMessage ("Created default page", statusMs);
            return;
        }

        recreateTabs();
        // The stored page number may not fit the pages that were loaded: with 3 pages, a stored 5
        // opens page 0.
        selectPage (juce::isPositiveAndBelow (show.currentPage, host.getPages().size()) ? show.currentPage : 0);
        host.layOutPages();
    }

    void PageManager::resetToNewShow()
    {
        removeAllPages();
        createNewPage (6, 6, "Page 1");
        createNewPage (6, 6, "Page 2");
        // createNewPage selects each page it makes, which leaves the second one shown, so the
        // first is selected at the end.
        selectPage (0);
    }

    zentrel::model::ShowDocument PageManager::currentShow() const
    {
        zentrel::model::ShowDocument show;
        auto& pages = host.getPages();
        // When no page is shown, page 0 is stored instead of -1.
        show.currentPage = juce::jmax (0, currentPageIndex());
        for (auto* page : pages)
        {
            PageData data;
            data.name = page->getName();
            data.rows = page->rows;
            data.cols = page->columns;
            data.standardColour = page->standardColour;
            // The records are copied in button order, which is the order in which fillLoadedPage
            // hands them out again.
            for (auto* slot : page->buttons)
                data.slots.push_back (slot->getData());
            show.pages.push_back (std::move (data));
        }
        return show;
    }

    //==============================================================================
    // Loading a chosen file into a slot

    void PageManager::showSlotFileChooser (SongButton* slot)
    {
        auto music = zentrel::app::paths::musicFolder();
        juce::WeakReference<PageManager> self (this);
        // The chooser answers later. When the slot was deleted in the meantime, for instance
        // because its page was resized, the chosen file is not loaded.
        juce::Component::SafePointer<SongButton> safeSlot (slot);
        host.launchFileChooser ({ "Load Audio File", music, "*.mp3;*.wav;*.flac;*.ogg;*.aiff;*.wma", FileChoosers::Mode::openFile },
                                [self, safeSlot] (const juce::File& file)
                                {
                                    if (self != nullptr && safeSlot != nullptr)
                                        self->loadChosenFileIntoSlot (safeSlot.getComponent(), file);
                                });
    }

    void PageManager::loadChosenFileIntoSlot (SongButton* slot, const juce::File& file)
    {
        // The chooser has just listed the file: only a file known to be gone is turned down here
        // (the disk is not asked on the message thread).
        if (slot == nullptr || ! zentrel::playback::MediaPresence::get().showsAsThere (file.getFullPathName()))
            return;

        // There is no test for an empty slot here, unlike with a dropped file: a chosen file
        // replaces the one the slot had. Path and title are set before the file is read, and the
        // description that comes later only feeds the status line.
        const auto path = file.getFullPathName();
        slot->setFilePath (path);
        slot->setCustomTitle (zentrel::model::titleFromPath (path));
        juce::WeakReference<PageManager> self (this);
        host.loadAudioFileIntoSlot (path, [self] (const juce::String& description)
        {
            if (self != nullptr)
                self->host.showStatusMessage ("Loaded: " + description, statusMs);
        });
        // Neither of these waits for the file to be read, because the show has changed as soon as
        // the slot has its new path.
        host.setUnsavedChanges (true);
        host.slotFileLoaded (slot);
    }
}
