/*
 * Copies the selected slots of the current page into a list of entries and writes them back into
 * consecutive slots of whichever page is current at the paste. A cut changes no slot by itself: it
 * remembers the page and the positions, and the next paste resets those sources and ends the cut.
 * A paste looks for an empty slot, then writes at once or, when the page ends too soon, stores its
 * target and waits for the answer of a dialog. The selection holds plain button pointers, which
 * leave it as their slots go.
 */
#include "ui/main/SlotClipboard.h"
#include "ui/main/DialogHost.h"
#include "ui/main/PageHost.h"
#include "ui/main/Page.h"
#include "ui/main/SlotDirectory.h"
#include "ui/main/CustomTabbedComponent.h"
#include "app/Texts.h"

namespace zentrel::ui
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    namespace
    {
        constexpr int statusMs = 3000;

        // Puts the number where the text has {COUNT}: a count of 4 inserts "4". A text without
        // that mark comes back unchanged.
        juce::String withCount (const juce::String& key, int count)
        {
            return getText (key).replace ("{COUNT}", juce::String (count));
        }
    }

    SlotClipboard::SlotClipboard (PageHost& hostToUse) : host (hostToUse)
    {
        host.getSlots().lifetime.addListener (*this);
    }

    SlotClipboard::~SlotClipboard()
    {
        closeOverflowDialog();
    }

    //==============================================================================
    SlotClipboardEntry SlotClipboard::makeClipboardEntry (const SongButton& slot)
    {
        const auto& d = slot.getData();
        SlotClipboardEntry e;
        e.slotMode = d.slotMode;
        e.filePath = d.filePath;
        e.title = d.title;
        e.customTitle = d.hasCustomTitle ? d.title : juce::String();
        e.slotColour = d.colour;
        e.hasCustomColour = d.hasCustomColour;
        e.volume = d.volume;
        const bool scene = d.slotMode == SlotMode::Scene;
        e.useFadeIn = scene ? false : d.useFadeIn;
        e.useFadeOut = scene ? false : d.useFadeOut;
        e.loop = d.loop;
        e.startTime = d.startTime;
        e.endTime = d.endTime;
        // The record may still hold a list from another mode. Taking only the one that fits the
        // mode keeps stale items out of the entry.
        if (d.slotMode == SlotMode::Playlist)
            e.playlistItems = d.playlistItems;
        if (scene)
            e.sceneMessages = d.sceneMessages;
        e.messageMarkers = d.messageMarkers;
        return e;
    }

    bool SlotClipboard::isEmptyForPaste (const SongButton& slot)
    {
        // As the slot shows it: a file that is gone, or whose share does not answer, leaves the
        // slot empty.
        return ! slot.audioFileExists();
    }

    // Looks the page up on each call, so a changed tab takes effect at once. With no tab selected
    // the index is -1 and the result is null, which callers must expect.
    Page* SlotClipboard::currentPage() const
    {
        auto& pages = host.getPages();
        const int index = host.getTabbedComponent().getCurrentTabIndex();
        return juce::isPositiveAndBelow (index, pages.size()) ? pages[index] : nullptr;
    }

    //==============================================================================
    void SlotClipboard::takeSelection (bool asCut)
    {
        if (selectedSlots.empty())
        {
            host.showStatusMessage (getText ("clipboard_no_selection"), statusMs);
            return;
        }

        // A new copy or cut replaces the old state as a whole. A copy made after a cut therefore
        // cancels that cut: a paste no longer resets its sources.
        slotClipboard.clear();
        clipboardFromCut = asCut;
        cutSlotIndices.clear();
        cutPage = nullptr;

        auto* page = currentPage();
        if (page == nullptr)
            return;

        // Walks the page and not the selection, because the set is ordered by pointer value. With
        // slots 5 and 2 selected the entries come out as 2, 5, and selected slots of other pages
        // are passed over.
        for (int k = 0; k < page->buttons.size(); ++k)
        {
            auto* slot = page->buttons[k];
            if (selectedSlots.count (slot) == 0)
                continue;
            slotClipboard.push_back (makeClipboardEntry (*slot));
            if (asCut)
                cutSlotIndices.push_back (k);
        }
        if (asCut)
            cutPage = page;

        const int n = (int) slotClipboard.size();
        if (asCut)
        {
            host.showStatusMessage (n == 1 ? getText ("clipboard_cut_single") : withCount ("clipboard_cut_multiple", n), statusMs);
            host.logMessage ("Cut " + juce::String (n) + " slot(s) to clipboard");
        }
        else
        {
            host.showStatusMessage (n == 1 ? getText ("clipboard_copied_single") : withCount ("clipboard_copied_multiple", n), statusMs);
            host.logMessage ("Copied " + juce::String (n) + " slot(s) to clipboard");
        }
    }

    void SlotClipboard::copySelectedSlots() { takeSelection (false); }
    void SlotClipboard::cutSelectedSlots()  { takeSelection (true); }

    //==============================================================================
    void SlotClipboard::pasteIntoEmptySlots (int startIndex)
    {
        if (slotClipboard.empty())
        {
            host.showStatusMessage (getText ("clipboard_empty"), statusMs);
            return;
        }

        auto* page = currentPage();
        if (page == nullptr)
            return;

        const int size = page->buttons.size();
        // The upper limit is the size itself, not the last position: on a page of 10 a start of 12
        // becomes 10, the first search then has nothing to visit and the second covers 0 to 9.
        startIndex = juce::jlimit (0, juce::jmax (0, size), startIndex);

        int found = -1;
        for (int k = startIndex; k < size && found < 0; ++k)
            if (isEmptyForPaste (*page->buttons[k]))
                found = k;
        for (int k = 0; k < startIndex && found < 0; ++k)
            if (isEmptyForPaste (*page->buttons[k]))
                found = k;

        if (found < 0)
        {
            host.showStatusMessage (getText ("clipboard_no_empty_slots"), statusMs);
            return;
        }

        const int needed = (int) slotClipboard.size();
        // Room is counted to the end of the page, occupied slots included, since the paste fills
        // consecutive positions and does not wrap. On a page of 10 with the first empty slot at 8,
        // available is 2: 5 entries open the question, 2 are pasted at once.
        const int available = size - found;
        if (needed <= available)
        {
            pasteSlots (found, needed);
            return;
        }

        // Not enough room from there to the end of the page: ask whether to paste what fits.
        closeOverflowDialog();
        auto& parent = host.getHostComponent();

        overflowOverlay = std::make_unique<DialogOverlay>();
        overflowOverlay->setBounds (parent.getLocalBounds());
        parent.addAndMakeVisible (*overflowOverlay);

        const auto availableText = juce::String (available);
        overflowDialog = std::make_unique<ConfirmDialog> (
            getText ("clipboard_overflow_title"),
            getText ("clipboard_overflow_message").replace ("{NEEDED}", juce::String (needed))
                                                  .replace ("{AVAILABLE}", availableText),
            getText ("clipboard_overflow_paste_available").replace ("{AVAILABLE}", availableText),
            getText ("clipboard_overflow_cancel"));
        // The target is fixed when the question opens; a yes pastes at this position without
        // searching again.
        overflowFirstSlot = found;
        overflowAvailable = available;

        // The dialog may outlive this object only as a child that is already removed; the weak
        // reference keeps a late click from reaching a destroyed clipboard.
        juce::WeakReference<SlotClipboard> self (this);
        overflowDialog->onYes = [self] { if (self != nullptr) self->onOverflowPasteAvailable(); };
        overflowDialog->onNo  = [self] { if (self != nullptr) self->onOverflowCancel(); };
        overflowDialog->setBounds (parent.getLocalBounds());
        parent.addAndMakeVisible (*overflowDialog);
        overflowDialog->toFront (true);
    }

    void SlotClipboard::onOverflowPasteAvailable()
    {
        const int first = overflowFirstSlot, count = overflowAvailable;
        closeOverflowDialog();
        pasteSlots (first, count);
    }

    void SlotClipboard::onOverflowCancel()
    {
        closeOverflowDialog();
    }

    // Does nothing when no question is open. Each pointer is moved into a local first, so
    // getOverflowDialog() already gives null while the component is taken off its parent; the
    // local then destroys it.
    void SlotClipboard::closeOverflowDialog()
    {
        if (auto dialog = std::move (overflowDialog))
            if (auto* parent = dialog->getParentComponent())
                parent->removeChildComponent (dialog.get());

        if (auto overlay = std::move (overflowOverlay))
            if (auto* parent = overlay->getParentComponent())
                parent->removeChildComponent (overlay.get());
    }

    void SlotClipboard::layOutOverflowDialog (juce::Rectangle<int> hostBounds)
    {
        if (overflowOverlay != nullptr)
            overflowOverlay->setBounds (hostBounds);
        if (overflowDialog != nullptr)
            overflowDialog->setBounds (hostBounds);
    }

    //==============================================================================
    void SlotClipboard::writeEntry (SongButton& slot, const SlotClipboardEntry& entry, juce::Colour pageColour)
    {
        slot.setSlotMode (entry.slotMode);
        slot.setFilePath (entry.filePath);
        slot.setCustomTitle (entry.title);
        // Only a custom colour travels with the slot. Otherwise the target takes the standard
        // colour of the page it is pasted on, which may differ from that of the page it was copied
        // from.
        if (entry.hasCustomColour)
            slot.setColour (juce::Colour (entry.slotColour), true);
        else
            slot.setColour (pageColour, false);
        slot.setVolume (juce::jlimit (0.0f, 2.0f, entry.volume));
        // These fields go straight into the record and not through setters of the button, so it
        // has to be repainted afterwards to show them.
        auto& d = slot.getData();
        d.useFadeIn = entry.useFadeIn;
        d.useFadeOut = entry.useFadeOut;
        d.loop = entry.loop;
        d.startTime = entry.startTime;
        d.endTime = entry.endTime;
        if (entry.slotMode == SlotMode::Playlist)
            slot.setPlaylistItems (entry.playlistItems);
        else if (entry.slotMode == SlotMode::Scene)
            slot.setSceneMessages (entry.sceneMessages);
        slot.setMessageMarkers (entry.messageMarkers);
        slot.repaint();
    }

    void SlotClipboard::resetCutSources (const std::set<int>& writtenOnPage, Page* pastePage)
    {
        // The sources are reset on the page they were cut from, and only while it is still part of
        // the show; slots the paste just wrote keep what they received.
        if (auto* page = cutPage.getComponent())
        {
            const auto pageColour = page->getStandardColour();
            for (int k : cutSlotIndices)
            {
                // Example: slots 3 and 4 are cut and pasted from slot 2 of the same page, which
                // writes 2 and 3. Source 3 is kept because it now holds the second entry; only 4
                // is reset.
                if (page == pastePage && writtenOnPage.count (k) > 0)
                    continue;
                auto* slot = page->buttons[k];
                if (slot == nullptr)
                    continue;

                // Clearing runs first and the defaults are written after it, so the slot ends in
                // Single mode with volume 1, both fades on, no loop, both times at 0 and empty
                // lists.
                slot->clear();
                slot->setSlotMode (SlotMode::Single);
                slot->setColour (pageColour, false);
                auto& d = slot->getData();
                d.volume = 1.0f;
                d.useFadeIn = true;
                d.useFadeOut = true;
                d.loop = false;
                d.startTime = 0.0;
                d.endTime = 0.0;
                d.playlistItems.clear();
                d.sceneMessages.clear();
                d.messageMarkers.clear();
                slot->repaint();
            }
        }

        // The cut is over even when its page is gone. The entries stay in the clipboard, so a
        // second paste acts like a copy and resets nothing.
        clipboardFromCut = false;
        cutSlotIndices.clear();
        cutPage = nullptr;
    }

    void SlotClipboard::pasteSlots (int firstSlot, int count)
    {
        auto* page = currentPage();
        if (page == nullptr)
            return;

        const auto pageColour = page->getStandardColour();
        std::set<int> written;
        int done = 0;
        // Entry i goes to slot firstSlot + i until count slots are written or the entries run out.
        // With firstSlot 8 and count 2, entries 0 and 1 land in slots 8 and 9.
        for (int i = 0; i < (int) slotClipboard.size() && done < count; ++i)
        {
            const int position = firstSlot + i;
            auto* slot = page->buttons[position];
            if (position < 0 || slot == nullptr)
                break;
            writeEntry (*slot, slotClipboard[(size_t) i], pageColour);
            written.insert (position);
            ++done;
        }

        // Runs after the writes, since it needs the finished set of written positions to tell
        // reused sources from those to reset.
        if (clipboardFromCut && ! cutSlotIndices.empty())
            resetCutSources (written, page);

        host.setUnsavedChanges (true);
        // Clearing the selection shows a status message of its own, so it comes before the message
        // of the paste.
        clearSlotSelection();

        host.showStatusMessage (count == 1 ? getText ("clipboard_pasted_single") : withCount ("clipboard_pasted_multiple", count),
                                statusMs);
        host.logMessage ("Pasted " + juce::String (count) + " slot(s) from clipboard");
    }

    //==============================================================================
    void SlotClipboard::selectAllSlots()
    {
        if (auto* page = currentPage())
        {
            for (auto* slot : page->buttons)
            {
                slot->setSelected (true);
                slot->repaint();
                selectedSlots.insert (slot);
            }
            refreshSelectionHighlight();
            host.logMessage ("Selected all slots on current page: " + juce::String ((int) selectedSlots.size()) + " slots");
        }
    }

    void SlotClipboard::clearSlotSelection()
    {
        // The set may span several pages, so this also reaches buttons that are not on the current
        // one. It is emptied before the highlight is refreshed, because the refresh reads it.
        for (auto* slot : selectedSlots)
        {
            slot->setSelected (false);
            slot->repaint();
        }
        selectedSlots.clear();
        refreshSelectionHighlight();
        host.showStatusMessage (getText ("selection_cleared"), statusMs);
    }

    void SlotClipboard::toggleSlotSelection (SongButton* slot, bool selected)
    {
        if (slot == nullptr)
            return;

        if (selected)
            selectedSlots.insert (slot);
        else
            selectedSlots.erase (slot);

        const int n = (int) selectedSlots.size();
        host.showStatusMessage (n == 0 ? getText ("selection_cleared")
                              : n == 1 ? getText ("selection_single_slot")
                                       : withCount ("selection_multiple_slots", n),
                                statusMs);
        refreshSelectionHighlight();
    }

    void SlotClipboard::refreshSelectionHighlight()
    {
        if (auto* page = currentPage())
        {
            // Selection mode is on while Shift or Ctrl is held or anything is selected, even on
            // another page, but not during playback. Just the current page's buttons are set, so
            // another page needs a new call once it is current.
            const bool on = ! host.isPlaybackActive() && (selectionModeHeld || ! selectedSlots.empty());
            for (auto* slot : page->buttons)
            {
                slot->setSelectionMode (on);
                slot->repaint();
            }
        }
    }

    void SlotClipboard::modifierKeysChanged (const juce::ModifierKeys& modifiers)
    {
        const bool held = modifiers.isShiftDown() || modifiers.isCtrlDown();
        if (held != selectionModeHeld)
        {
            selectionModeHeld = held;
            refreshSelectionHighlight();
        }
    }

    // A result of 0 means either that the first slot is selected or that none is; for a paste both
    // mean starting at the front of the page.
    int SlotClipboard::firstSelectedPositionOnCurrentPage() const
    {
        if (auto* page = currentPage())
            for (int k = 0; k < page->buttons.size(); ++k)
                if (selectedSlots.count (page->buttons[k]) > 0)
                    return k;
        return 0;
    }

    // The selection holds raw pointers: a button left in it would still be called by the next
    // clearSlotSelection() after it was destroyed.
    void SlotClipboard::slotGoing (SlotData& slot)
    {
        // The directory still knows the button: it lets go of it after every listener was told.
        if (auto* button = host.getSlots().buttonOf (&slot))
            selectedSlots.erase (button);
    }
}
