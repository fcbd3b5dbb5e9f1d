#pragma once

#include "ui/slot_editor/SlotEditDialog.h"
#include "app/VolumeWidgets.h"

namespace zentrel::ui::slot_editor
{
    // The first tab of an audio clip: add and remove the file, the slot volume, and the file's
    // metadata with its path.
    class SlotEditDialog::GeneralTab : public juce::Component
    {
    public:
        explicit GeneralTab (SlotEditDialog& owner);
        ~GeneralTab() override;

        void updateAudioInfo (const juce::File& file);
        void snapVolumeToMarks();
        void updateRemoveEnabled();
        // In playlist mode the Duration row shows the length of the whole playlist; it follows
        // the lengths of the files as they are read.
        void showPlaylistTotal();
        void playlistLengthsRead() { if (showsPlaylistTotal) showPlaylistTotal(); }

        juce::Slider& getVolumeSlider() { return volumeSlider; }
        juce::DrawableButton& getAddSongButton() { return addSongButton; }
        juce::DrawableButton& getRemoveSongButton() { return removeSongButton; }
        juce::String getValueText (int row) const { return values[row]->getText(); }
        juce::String getPathText() const { return values[8]->getText(); }
        const juce::String& getCurrentFilePath() const { return currentFilePath; }

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        // The rows of a file's details as unknown: no file, one not read yet, one unreadable.
        void showDetailsUnknown();

        SlotEditDialog& owner;
        juce::Label heading, volumeLabel;
        juce::Slider volumeSlider;
        zentrel::app::VolumeSliderMarkings markings;
        SlotEditDialog::VolumeSliderLookAndFeel sliderLook;
        juce::DrawableButton addSongButton { "addSong", juce::DrawableButton::ImageOnButtonBackground };
        juce::DrawableButton removeSongButton { "removeSong", juce::DrawableButton::ImageOnButtonBackground };
        juce::Label metadataHeading;
        juce::OwnedArray<juce::Label> captions, values;
        juce::DrawableButton copyPathButton { "copyPath", juce::DrawableButton::ImageOnButtonBackground };
        juce::DrawableButton openFolderButton { "openFolder", juce::DrawableButton::ImageOnButtonBackground };
        juce::String currentFilePath;
        int infoGeneration = 0;
        bool showsPlaylistTotal = false;
        zentrel::app::UnifiedButtonLookAndFeel buttonLook { zentrel::app::UnifiedButtonLookAndFeel::tertiary };
    };
}
