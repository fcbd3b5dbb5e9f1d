#pragma once

#include "app/ConfirmDialogs.h"
#include "app/LookAndFeels.h"
#include "ui/exchange/ExchangeTransfer.h"
#include "ui/exchange/PageListComponent.h"
#include "ui/exchange/SlotGridComponent.h"

#include <functional>
#include <memory>

namespace zentrel::ui::exchange
{
    // Moves pages and slots between the show that is open (left pane) and another show file that
    // the user picks (right pane). Every change is staged in the dialog's copies and leaves it only
    // by Apply & Save: the current configuration through `onApply` (the owner writes and reloads
    // the show), the other one written here to its file. The owner is asked first whether it would
    // take the show's changes now; when it would not, nothing is written at all. Then the other file
    // is written, and put back as it was when the show's write fails after all, so that a move
    // between the two lands on both files or on neither. A write that fails keeps what was staged.
    class ImportExportDialog : public juce::Component,
                               public juce::Button::Listener,
                               public juce::ComboBox::Listener
    {
    public:
        // What the owner reports for the current configuration.
        struct ApplyResult
        {
            bool written = false;      // the current file holds the changes now
            juce::String message;      // shown in the status label (a refusal, an error or a warning)
        };

        // What the dialog needs of the program.
        struct Context
        {
            // Picks a file to open ("*.json") in a chooser with this title; calls back with it, or
            // with an empty File when cancelled. Empty: the browse button does nothing.
            std::function<void (const juce::String& title, std::function<void (const juce::File&)>)> chooseFile;
        };

        explicit ImportExportDialog (Context context = {});
        ~ImportExportDialog() override;

        std::function<void()> onClose;
        // Asked by Apply & Save before anything is written, when the show has staged changes: the
        // owner's refusal (the text for the status label) when it would not take this configuration
        // for the show now, or an empty text when it would. Not set: taken as a yes.
        std::function<juce::String (const juce::var&)> checkApply;
        std::function<ApplyResult (const juce::var&)> onApply;

        void setCurrentConfiguration (const juce::var& configuration, const juce::File& file);
        // Loads the file into the other pane; asks first when the other pane holds staged changes.
        void loadOtherConfiguration (const juce::File& file);

        void browseForOtherConfiguration();
        void toggleMode();
        // Writes what is staged; false when something could not be written (it stays staged).
        bool applyAndSave();
        void requestClose();

        void copySelection();
        void cutSelection();
        void paste();
        void deleteSelectedPages (zentrel::ui::exchange::Pane pane);
        void clearSelectedSlots();
        void clearSelections();

        void paint (juce::Graphics& g) override;
        void resized() override;
        bool keyPressed (const juce::KeyPress& key) override;
        void buttonClicked (juce::Button* button) override;
        void comboBoxChanged (juce::ComboBox* box) override;

        // For the owner and the tests.
        const zentrel::ui::exchange::TransferModel& getModel() const { return model; }
        zentrel::ui::exchange::TransferModel& getModel() { return model; }
        juce::String getStatusText() const { return statusLabel.getText(); }
        const juce::File& getOtherFile() const { return otherFile; }
        bool hasStagedChanges() const { return model.hasStagedChanges(); }
        juce::TextButton& getApplyButton() { return applyButton; }
        juce::TextButton& getCloseButton() { return closeButton; }
        juce::TextButton& getModeButton() { return modeButton; }
        juce::TextButton& getBrowseButton() { return browseButton; }
        PageListComponent& getPageList (zentrel::ui::exchange::Pane p) { return p == zentrel::ui::exchange::Pane::current ? currentPageList : otherPageList; }
        SlotGridComponent& getSlotGrid (zentrel::ui::exchange::Pane p) { return p == zentrel::ui::exchange::Pane::current ? currentSlotGrid : otherSlotGrid; }
        juce::ComboBox& getPageSelector (zentrel::ui::exchange::Pane p) { return p == zentrel::ui::exchange::Pane::current ? currentSelector : otherSelector; }
        juce::Label& getSizeLabel (zentrel::ui::exchange::Pane p) { return p == zentrel::ui::exchange::Pane::current ? currentSizeLabel : otherSizeLabel; }
        // The question on screen (unsaved changes), or nullptr.
        zentrel::app::UnsavedChangesDialog* getPrompt() { return prompt.get(); }

        void showContextMenu (zentrel::ui::exchange::Pane pane, zentrel::ui::exchange::Kind kind);
        void handleContextMenuResult (int id, zentrel::ui::exchange::Pane pane, zentrel::ui::exchange::Kind kind);

    private:
        using Pane = zentrel::ui::exchange::Pane;
        using Kind = zentrel::ui::exchange::Kind;

        void updateStatus();
        void setStatus (const juce::String& text);
        // Keeps the status text clear of the buttons that lie over the status row.
        void placeStatusText();
        // Keeps a heading's text clear of the buttons that lie over the header row, within the part
        // of the row from freeLeft to freeRight; false when it does not fit there.
        bool placeHeadingText (juce::Label& heading, int freeLeft, int freeRight);
        void refreshPageSelectors();
        void refreshPageSelector (Pane pane);
        void pageSelected (Pane pane);
        void stepPage (Pane pane, int delta);
        void showOutcome (const zentrel::ui::exchange::TransferModel::Outcome& outcome);
        void refreshViews (Pane pane);
        void pushSelectionsToViews();
        void readOtherFile (const juce::File& file);
        // The current pane shows its file as last loaded or written again.
        void revertCurrentToSaved();
        juce::String saveFailedText (const juce::Result& result) const;
        void showPrompt (const juce::String& title, const juce::String& message,
                         std::function<void()> onSave, std::function<void()> onDontSave);
        void dismissPrompt();

        Context context;
        zentrel::ui::exchange::TransferModel model;
        juce::File currentFile, otherFile;
        juce::var savedCurrent;   // what the current file holds: as handed over or last applied

        juce::Label titleLabel, guideLabel, currentHeading, currentFileLabel, currentSizeLabel,
                    otherHeading, otherFileLabel, otherSizeLabel, statusLabel;
        juce::TextButton browseButton, modeButton, applyButton, closeButton;
        juce::DrawableButton previousCurrent { "previousCurrent", juce::DrawableButton::ImageFitted },
                             nextCurrent { "nextCurrent", juce::DrawableButton::ImageFitted },
                             previousOther { "previousOther", juce::DrawableButton::ImageFitted },
                             nextOther { "nextOther", juce::DrawableButton::ImageFitted };
        juce::ComboBox currentSelector, otherSelector;
        PageListComponent currentPageList, otherPageList;
        juce::Viewport currentViewport, otherViewport;
        SlotGridComponent currentSlotGrid, otherSlotGrid;
        zentrel::app::Windows11MenuLookAndFeel menuLook;

        std::unique_ptr<zentrel::app::UnsavedChangesDialog> prompt;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportExportDialog)
    };
}
