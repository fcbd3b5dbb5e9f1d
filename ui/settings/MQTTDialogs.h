#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/LookAndFeels.h"
#include "model/ShowRecords.h"
#include "ui/settings/IntegrationWidgets.h"

#include <functional>

namespace zentrel::ui::settings
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    // Editor of one message row of an MQTT broker: topic, trigger, payload and the row's enabled
    // flag. The topic is coloured by the topic rules while typing; the broker editor refuses a bad
    // topic at its own OK.
    class MQTTMessageDialog : public juce::Component
    {
    public:
        explicit MQTTMessageDialog (const MQTTMessageItem& item);
        ~MQTTMessageDialog() override;

        std::function<void()> onSave, onCancel;

        MQTTMessageItem getMessage() const;

        void paint (juce::Graphics&) override;
        void resized() override;

        juce::Label titleLabel, topicLabel, triggerLabel, payloadLabel;
        juce::TextEditor topicEditor, payloadEditor;
        juce::ComboBox triggerBox;
        juce::ToggleButton enabledToggle;
        juce::TextButton okButton, cancelButton;

    private:
        MQTTMessageItem item;
        UnifiedButtonLookAndFeel okLook { UnifiedButtonLookAndFeel::primary };
        UnifiedButtonLookAndFeel cancelLook { UnifiedButtonLookAndFeel::secondary };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MQTTMessageDialog)
    };

    // Editor of one MQTT broker: connection data, enabled, and its five lifecycle messages shown as
    // rows. OK is refused, with the reason shown, for an empty address, a port outside 1..65535 and
    // a row whose topic the topic rules reject (empty, wildcards, a leading '$'). The password is
    // shown masked and is never logged.
    class MQTTBrokerDialog : public juce::Component,
                             public juce::ListBoxModel
    {
    public:
        explicit MQTTBrokerDialog (const MQTTBroker& broker);
        ~MQTTBrokerDialog() override;

        std::function<void()> onSave, onCancel;

        // Empty when OK may proceed, else the reason (also shown in the dialog).
        juce::String problem() const;
        MQTTBroker getBroker() const;
        void addMessage();
        void editMessage();
        MQTTMessageDialog* getMessageDialog() const noexcept { return messageDialog.get(); }
        const std::vector<MQTTMessageItem>& getRows() const noexcept { return rows.all(); }

        static juce::String describeRow (const MQTTMessageItem& item);

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

        void paint (juce::Graphics&) override;
        void resized() override;

        juce::Label titleLabel, nameLabel, addressLabel, portLabel, usernameLabel, passwordLabel, clientIdLabel,
            messagesLabel, errorLabel;
        juce::TextEditor nameEditor, addressEditor, usernameEditor, passwordEditor, clientIdEditor;
        zentrel::ui::settings::integration::SpinField port { "portUp", "portDown" };
        juce::ToggleButton enabledToggle;
        juce::ListBox messageList;
        juce::TextButton addButton { "+" }, removeButton { "-" };
        juce::DrawableButton editButton { "edit", juce::DrawableButton::ImageOnButtonBackground };
        juce::TextButton okButton, cancelButton;

    private:
        void openMessageWindow (const MQTTMessageItem& item, int rowId);

        MQTTBroker broker;
        zentrel::ui::settings::integration::IdentifiedList<MQTTMessageItem> rows;

        ThemedDrawableButtonLookAndFeel iconLook;
        UnifiedButtonLookAndFeel okLook { UnifiedButtonLookAndFeel::primary };
        UnifiedButtonLookAndFeel cancelLook { UnifiedButtonLookAndFeel::secondary };
        UnifiedButtonLookAndFeel listButtonLook { UnifiedButtonLookAndFeel::tertiary };
        zentrel::ui::settings::integration::DialogSlot<MQTTMessageDialog> messageDialog;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MQTTBrokerDialog)
    };
}
