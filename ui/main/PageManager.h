#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/main/SlotClipboard.h"
#include "ui/main/PageFileDrops.h"
#include "ui/main/NewPageDialog.h"
#include "model/ConfigurationFile.h"

#include <memory>

namespace zentrel::ui
{
    class PageHost;
    class Page;
    class SongButton;

    // The page operations of the main window: creating, renaming, recolouring, duplicating,
    // moving, resizing and deleting pages, the page tab menu and the grid-size dialog, and the
    // wiring of every slot button to the main component. It owns the slot clipboard and the file
    // drops, which the wiring reaches.
    //
    // Every road that destroys slot buttons (delete, resize, replacing the show) removes the page
    // from the page list, whereupon each button, while still whole, announces its end on the
    // lifetime channel of the host's slot directory, which the wiring entered it in; the selection
    // and everything else that keeps slots listen there. The directory numbers the pages anew after
    // every change of the page list.
    class PageManager
    {
    public:
        explicit PageManager (PageHost& host);
        ~PageManager();

        SlotClipboard clipboard;
        PageFileDrops drops;

        static constexpr int maxPages = 20;

        //==========================================================================
        // Page tab menu and the operations behind it. Page indexes are positions in the page list.
        void showPageTabMenu (int pageIndex, int screenX, int screenY);
        juce::PopupMenu buildPageTabMenu (int pageIndex);
        void handlePageTabMenuResult (int pageIndex, int result);

        void renamePage (int pageIndex);
        // A non-empty text becomes the page's name on the page, its tab and the strip.
        void applyPageRename (Page* page, const juce::String& newName);
        void showColourAllSlotsMenu (int pageIndex);
        juce::PopupMenu buildColourAllSlotsMenu();
        void colourAllSlotsOnPage (int pageIndex, juce::Colour colour);
        void movePageLeft (int pageIndex);
        void movePageRight (int pageIndex);
        void duplicatePage (int pageIndex);
        void confirmDeletePage (int pageIndex);
        void deletePage (int pageIndex);

        // Appends a page (an empty name gives "Page " + the new count), wires it, adds its tab and
        // selects it; refused at 20 pages. Returns the page, or null when refused.
        Page* createNewPage (int rows, int columns, const juce::String& name);
        // Rebuilds the page at index with the new grid, keeping what fits of colours and files.
        void resizeTab (int index, int rows, int columns);

        void showNewPageDialog();
        void showResizePageDialog (int pageIndex);
        void closeNewPageDialog();
        // The grid-size dialog while the host's dialog host shows it, and the overlay under it.
        NewPageDialog* getNewPageDialog() const;
        juce::Component* getDialogOverlay() const;
        // Keeps the open dialogs and overlays placed over the host after it changed size (call from
        // the main component's resized).
        void layOutDialogs();
        // The open delete questions (several may be open at once).
        const juce::OwnedArray<zentrel::app::ConfirmDialog>& getDeleteDialogs() const noexcept { return deleteDialogs; }

        //==========================================================================
        // Replacing the whole show (loading a configuration, a new configuration).
        // Removes every tab and page; their slots are forgotten first.
        void removeAllPages();
        // All pages and tabs become those of the show, wired; selects show.currentPage when valid,
        // else page 0. A show without pages gets one default page of 4 × 4 slots.
        void replaceShow (const zentrel::model::ShowDocument& show);
        // "Page 1" and "Page 2" of 6 × 6 slots, the first selected.
        void resetToNewShow();
        // The steps of a load: tabs away (the pages stay); a page of the show's grid, name and
        // colour appended and wired, without a tab; its slots given their records; one tab per
        // page with the strip rebuilt.
        void clearTabs();
        void addLoadedPage (const zentrel::model::PageData& page);
        void fillLoadedPage (int index, const zentrel::model::PageData& page);
        void recreateTabs();
        // The pages and the selected tab as data (for saving).
        zentrel::model::ShowDocument currentShow() const;

        //==========================================================================
        // Installs the slot callbacks on one button of the page, and on the page and all its
        // buttons. Every builder of pages calls wirePage once per page.
        void wireSlotCallbacks (SongButton& slot, Page& page);
        void wirePage (Page& page);

        // The audio-file chooser of a slot's "load file" action.
        void showSlotFileChooser (SongButton* slot);
        // A file chosen for the slot: loads it and reports it.
        void loadChosenFileIntoSlot (SongButton* slot, const juce::File& file);

        // The index of the selected tab when it names a page, else -1.
        int currentPageIndex() const;

    private:
        void movePage (int pageIndex, int step);
        void addTabFor (Page& page, int index);
        void refreshTabStrip();
        void selectPage (int index);
        void destroyPage (int index);
        void numberPages();
        void openGridDialog();

        PageHost& host;

        juce::Component::SafePointer<NewPageDialog> newPageDialog;
        juce::OwnedArray<zentrel::app::ConfirmDialog> deleteDialogs;

        JUCE_DECLARE_WEAK_REFERENCEABLE (PageManager)
        JUCE_DECLARE_NON_COPYABLE (PageManager)
    };
}
