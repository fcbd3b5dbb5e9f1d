#pragma once

#include "ui/slot_editor/SlotEditDialog.h"

namespace zentrel::ui::slot_editor
{
    // The slot's message markers as a list: the messages sent when the slot starts, reaches a time,
    // pauses, resumes or ends. It edits the dialog's one marker list, which the waveform shows too.
    class SlotEditDialog::MessagesTab : public juce::Component, private juce::ListBoxModel
    {
    public:
        explicit MessagesTab (SlotEditDialog& owner);
        ~MessagesTab() override;

        // The dialog's list changed: the rows follow.
        void listChanged();
        void resetSelection();

        void selectRow (int row);
        int getSelectedIndex() const;
        void addMessage();
        void editSelectedMessage();
        void removeSelectedMessage();
        void moveSelectedUp();
        void moveSelectedDown();

        static juce::String triggerText (const zentrel::model::MessageMarker& marker);

        juce::DrawableButton& getButton (int i) { return *buttons[i]; }   // Add, Remove, Edit, MoveUp, MoveDown
        juce::Label& getEmptyLabel() { return emptyLabel; }
        juce::ListBox& getList() { return list; }

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

        SlotEditDialog& owner;
        juce::ListBox list;
        juce::OwnedArray<juce::DrawableButton> buttons;
        zentrel::app::UnifiedButtonLookAndFeel buttonLook { zentrel::app::UnifiedButtonLookAndFeel::tertiary };
        juce::Label emptyLabel;
        juce::uint32 selectedId = 0;
    };
}
