#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "model/ShowRecords.h"
#include "model/SlotLifetime.h"
#include "app/ConfirmDialogs.h"

#include <memory>
#include <set>
#include <vector>

namespace zentrel::ui
{
    class PageHost;
    class Page;
    class SongButton;

    // A full copy of one slot in the slot clipboard.
    struct SlotClipboardEntry
    {
        int slotMode = zentrel::model::SlotMode::Single;
        juce::String filePath;
        juce::String title;
        juce::String customTitle;            // the title when the user set it, else empty
        juce::uint32 slotColour = zentrel::model::defaultSlotColour;
        bool hasCustomColour = false;
        float volume = 1.0f;
        bool useFadeIn = true;               // always false for a scene
        bool useFadeOut = true;              // always false for a scene
        bool loop = false;
        double startTime = 0.0;
        double endTime = 0.0;
        std::vector<zentrel::model::PlaylistItem> playlistItems;   // playlist slots only
        std::vector<zentrel::model::SceneMessage> sceneMessages;   // scene slots only
        std::vector<zentrel::model::MessageMarker> messageMarkers;
    };

    // The selection of slot buttons and the internal slot clipboard, with copy, cut and paste
    // between the slots of the current page. Slots of any page may be selected; copy, cut and paste
    // act on the current page (the selected tab). The selection listens to the slot lifetime
    // channel of the host: a slot that goes leaves it. The clipboard itself keeps copies only.
    class SlotClipboard : public zentrel::model::SlotLifetimeListener
    {
    public:
        explicit SlotClipboard (PageHost& host);
        ~SlotClipboard();

        static SlotClipboardEntry makeClipboardEntry (const SongButton& slot);

        void copySelectedSlots();
        void cutSelectedSlots();
        // Pastes from the first empty slot at or after startIndex (wrapping to the page start), or
        // asks first when fewer slots than entries remain from there to the end of the page.
        void pasteIntoEmptySlots (int startIndex);
        // Writes up to count entries into consecutive slots of the current page from firstSlot.
        void pasteSlots (int firstSlot, int count);

        void selectAllSlots();
        void clearSlotSelection();
        void toggleSlotSelection (SongButton* slot, bool selected);
        void refreshSelectionHighlight();
        // Shift or Ctrl held shows the selection check boxes while nothing plays.
        void modifierKeysChanged (const juce::ModifierKeys& modifiers);

        // Where Ctrl+V pastes from: the position of the first selected slot of the current page, in
        // page order, or 0 when none of its slots is selected.
        int firstSelectedPositionOnCurrentPage() const;

        // A slot is about to be destroyed: its button leaves the selection.
        void slotGoing (zentrel::model::SlotData& slot) override;

        // A slot counts as empty for a paste when it has no existing file of its own.
        static bool isEmptyForPaste (const SongButton& slot);

        int getSelectionCount() const noexcept { return (int) selectedSlots.size(); }
        int getClipboardCount() const noexcept { return (int) slotClipboard.size(); }
        bool isClipboardEmpty() const noexcept { return slotClipboard.empty(); }
        bool isSelected (SongButton* slot) const { return selectedSlots.count (slot) > 0; }
        bool isCutPending() const noexcept { return clipboardFromCut; }
        const std::vector<SlotClipboardEntry>& getEntries() const noexcept { return slotClipboard; }
        const std::set<SongButton*>& getSelectedSlots() const noexcept { return selectedSlots; }

        // The open "Not Enough Space" question, if any (for the owner's layout and for tests).
        zentrel::app::ConfirmDialog* getOverflowDialog() const noexcept { return overflowDialog.get(); }
        void onOverflowPasteAvailable();
        void onOverflowCancel();
        void closeOverflowDialog();
        // Keeps the question and its overlay over the whole host.
        void layOutOverflowDialog (juce::Rectangle<int> hostBounds);

    private:
        Page* currentPage() const;
        void writeEntry (SongButton& slot, const SlotClipboardEntry& entry, juce::Colour pageColour);
        void resetCutSources (const std::set<int>& writtenOnPage, Page* pastePage);
        void takeSelection (bool asCut);

        PageHost& host;

        std::set<SongButton*> selectedSlots;
        bool selectionModeHeld = false;
        std::vector<SlotClipboardEntry> slotClipboard;
        bool clipboardFromCut = false;
        std::vector<int> cutSlotIndices;
        // The page the cut came from. It is gone when that page was deleted, resized or replaced by
        // another show, and then a paste resets nothing.
        juce::Component::SafePointer<Page> cutPage;

        // The "Not Enough Space" question and the overlay under it, with the paste it offers.
        std::unique_ptr<juce::Component> overflowOverlay;
        std::unique_ptr<zentrel::app::ConfirmDialog> overflowDialog;
        int overflowFirstSlot = 0;
        int overflowAvailable = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SlotClipboard)
        JUCE_DECLARE_NON_COPYABLE (SlotClipboard)
    };
}
