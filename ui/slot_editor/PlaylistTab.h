/*
 * Declares the playlist page, which serves as the model of its own list box and reads its rows
 * from the dialog's playlist on demand. Because there is no second list, code that changes
 * playlistItems from outside has to call listChanged, and clearItemSelection or clickRow when the
 * edited file no longer matches its index.
 */
#pragma once

#include "app/VolumeWidgets.h"
#include "ui/slot_editor/SlotEditDialog.h"

namespace zentrel::ui::slot_editor
{
    // The tab of a playlist: its files in order, the slot's volume and options, and the volume and
    // fades of one chosen file. It edits the dialog's working playlist in place.
    class SlotEditDialog::PlaylistTab : public juce::Component, private juce::ListBoxModel
    {
    public:
        explicit PlaylistTab (SlotEditDialog& owner);
        ~PlaylistTab() override;

        juce::ToggleButton singlePlaybackToggle, loopToggle, fadeInToggle, fadeOutToggle;
        juce::Slider& getSlotVolumeSlider() { return slotVolumeSlider; }
        juce::Slider& getItemVolumeSlider() { return itemVolumeSlider; }
        // Public so that the slider's colours and mark can be brought up to date after its value
        // was set without a notification.
        void snapSlotVolume();

        void listChanged();
        void clearItemSelection();
        void clickRow (int row);
        // Moves the highlight only; unlike clickRow it neither loads the item controls nor updates
        // the buttons.
        void selectListRow (int row) { list.selectRow (row); }
        int getSelectedItemIndex() const { return selectedItemIndex; }
        void addChosenFile (const juce::File& file);
        void chooseAudioFile();
        void removeSelectedItem();
        void moveSelectedItemUp();
        void moveSelectedItemDown();
        juce::String getTotalText() const { return totalLabel.getText(); }

        static juce::String itemNameFromPath (const juce::String& path);

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        // Read live from the dialog, but the list box picks up a new count only through
        // updateContent.
        int getNumRows() override { return (int) owner.playlistItems.size(); }
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override { clickRow (row); }
        void loadSelectedItemSettings();
        void storeSelectedItemSettings();
        void updateFirstAndLastFades();
        void updateTotalDuration();
        void snapItemVolume();

        // Held by reference, so the dialog must outlive the tab.
        SlotEditDialog& owner;
        juce::Label titleLabel, totalLabel, settingsLabel, slotVolumeLabel, itemSettingsLabel, itemNameLabel, itemVolumeLabel,
                    itemFadeInLabel, itemFadeOutLabel, pathLabel, pathValue;
        juce::ListBox list;
        juce::OwnedArray<juce::DrawableButton> buttons;   // Add, Remove, MoveUp, MoveDown
        juce::Slider slotVolumeSlider, itemVolumeSlider;
        zentrel::app::VolumeSliderMarkings slotMarkings, itemMarkings;
        SlotEditDialog::VolumeSliderLookAndFeel sliderLook;
        juce::ToggleButton itemFadeInToggle, itemFadeOutToggle;
        juce::DrawableButton copyPathButton { "playlistCopyPath", juce::DrawableButton::ImageOnButtonBackground };
        juce::DrawableButton openFolderButton { "playlistOpenFolder", juce::DrawableButton::ImageOnButtonBackground };
        zentrel::app::UnifiedButtonLookAndFeel buttonLook { zentrel::app::UnifiedButtonLookAndFeel::tertiary };
        // Path of the last file loaded into the controls, used by the copy and folder buttons. It
        // is not emptied when the selection ends, as those buttons are hidden then.
        juce::String selectedItemPath;
        // Index into the dialog's playlist, or -1 when no file is being edited.
        int selectedItemIndex = -1;
    };
}
