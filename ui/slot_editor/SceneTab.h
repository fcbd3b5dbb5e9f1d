#pragma once

#include "ui/slot_editor/SlotEditDialog.h"

namespace zentrel::ui::slot_editor
{
    // The one tab of a scene: the messages it sends, in order, with their triggers and delays.
    class SlotEditDialog::SceneTab : public juce::Component, private juce::ListBoxModel
    {
    public:
        explicit SceneTab (SlotEditDialog& owner);
        ~SceneTab() override;

        void setMessages (const std::vector<zentrel::model::SceneMessage>& messages);
        std::vector<zentrel::model::SceneMessage> getMessages() const;
        int getNumMessages() const { return (int) rows.size(); }

        void selectRow (int row);
        int getSelectedIndex() const;
        void addMessage();
        void editSelectedMessage();
        void removeSelectedMessage();
        void moveSelectedMessageUp();
        void moveSelectedMessageDown();

        // The trigger as a row of the list shows it: "Start", "Delay: n ms", "End" for both values
        // of End (a file's 2 and the editor's 4), all sent at the scene's end; nothing for any
        // other value, which is never sent.
        static juce::String triggerText (const zentrel::model::SceneMessage& message);

        juce::DrawableButton& getButton (int i) { return *buttons[i]; }   // Add, Remove, Edit, MoveUp, MoveDown
        juce::ListBox& getList() { return list; }
        juce::Label& getEmptyLabel() { return emptyLabel; }

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        int getNumRows() override { return (int) rows.size(); }
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void openEditor (juce::uint32 id, const zentrel::model::SceneMessage& message, bool editing);
        void listChanged();
        int indexOf (juce::uint32 id) const;

        struct Row { juce::uint32 id; zentrel::model::SceneMessage message; };
        SlotEditDialog& owner;
        juce::ListBox list;
        juce::OwnedArray<juce::DrawableButton> buttons;
        zentrel::app::UnifiedButtonLookAndFeel buttonLook { zentrel::app::UnifiedButtonLookAndFeel::tertiary };
        juce::Label emptyLabel;
        std::vector<Row> rows;
        juce::uint32 nextId = 1;
        juce::uint32 selectedId = 0;   // the selection follows its message, not a row number
        juce::Rectangle<int> listArea;
    };
}
