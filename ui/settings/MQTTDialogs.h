#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/LookAndFeels.h"
#include "model/ShowRecords.h"
#include "ui/settings/DialogFit.h"
#include "ui/settings/IntegrationWidgets.h"

#include <functional>

namespace zentrel::ui::settings
{
    // Editor of one message row of an MQTT broker: topic, trigger, payload and the row's enabled
    // flag. The topic is coloured by the topic rules while typing, but nothing is refused: OK hands
    // the row on as typed, and the broker editor's OK takes it as it stands too.
    class MQTTMessageDialog : public juce::Component
    {
    public:
        explicit MQTTMessageDialog (const zentrel::model::MQTTMessageItem& item);
        ~MQTTMessageDialog() override;

        std::function<void()> onSave, onCancel;

        zentrel::model::MQTTMessageItem getMessage() const;

        void paint (juce::Graphics&) override;
        void resized() override;

        static constexpr int defaultWidth = 500, defaultHeight = 580;

        // The fields, between the title and OK/Cancel.
        ScrollingBody body { *this, { defaultWidth, defaultHeight } };
        juce::Label titleLabel, topicLabel, triggerLabel, payloadLabel;
        juce::TextEditor topicEditor, payloadEditor;
        juce::ComboBox triggerBox;
        juce::ToggleButton enabledToggle;
        juce::TextButton okButton, cancelButton;

    private:
        zentrel::model::MQTTMessageItem item;
        zentrel::app::UnifiedButtonLookAndFeel okLook { zentrel::app::UnifiedButtonLookAndFeel::primary };
        zentrel::app::UnifiedButtonLookAndFeel cancelLook { zentrel::app::UnifiedButtonLookAndFeel::secondary };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MQTTMessageDialog)
    };

    // Editor of one MQTT broker: connection data, enabled, and its five lifecycle messages shown as
    // rows. OK takes what was typed as it stands. The password is shown masked and is never logged.
    class MQTTBrokerDialog : public juce::Component,
                             public juce::ListBoxModel
    {
    public:
        explicit MQTTBrokerDialog (const zentrel::model::MQTTBroker& broker);
        ~MQTTBrokerDialog() override;

        std::function<void()> onSave, onCancel;

        zentrel::model::MQTTBroker getBroker() const;
        void addMessage();
        void editMessage();
        MQTTMessageDialog* getMessageDialog() const noexcept { return messageDialog.get(); }
        const std::vector<zentrel::model::MQTTMessageItem>& getRows() const noexcept { return rows.all(); }

        static juce::String describeRow (const zentrel::model::MQTTMessageItem& item);

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

        void paint (juce::Graphics&) override;
        void resized() override;

        // Its window's size; everything shows from 650 high on, so only a lower window scrolls.
        static constexpr int defaultWidth = 600, defaultHeight = 800, everythingShownHeight = 650;

        // The fields, the message list and its buttons, between the title and OK/Cancel.
        ScrollingBody body { *this, { defaultWidth, everythingShownHeight } };
        juce::Label titleLabel, nameLabel, addressLabel, portLabel, usernameLabel, passwordLabel, clientIdLabel,
            messagesLabel;
        juce::TextEditor nameEditor, addressEditor, usernameEditor, passwordEditor, clientIdEditor;
        zentrel::ui::settings::integration::SpinField port { "portUp", "portDown" };
        juce::ToggleButton enabledToggle;
        juce::ListBox messageList;
        juce::TextButton addButton { "+" }, removeButton { "-" };
        juce::DrawableButton editButton { "edit", juce::DrawableButton::ImageOnButtonBackground };
        juce::TextButton okButton, cancelButton;

    private:
        void openMessageWindow (const zentrel::model::MQTTMessageItem& item, int rowId);

        zentrel::model::MQTTBroker broker;
        zentrel::ui::settings::integration::IdentifiedList<zentrel::model::MQTTMessageItem> rows;

        zentrel::app::ThemedDrawableButtonLookAndFeel iconLook;
        zentrel::app::UnifiedButtonLookAndFeel okLook { zentrel::app::UnifiedButtonLookAndFeel::primary };
        zentrel::app::UnifiedButtonLookAndFeel cancelLook { zentrel::app::UnifiedButtonLookAndFeel::secondary };
        zentrel::app::UnifiedButtonLookAndFeel listButtonLook { zentrel::app::UnifiedButtonLookAndFeel::tertiary };
        zentrel::ui::settings::integration::DialogSlot<MQTTMessageDialog> messageDialog;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MQTTBrokerDialog)
    };
}
