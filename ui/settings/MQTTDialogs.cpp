#include "ui/settings/MQTTDialogs.h"

#include "app/DialogForm.h"
#include "app/Texts.h"
#include "app/Theme.h"
#include "control/Validation.h"

namespace zentrel::ui::settings
{
    using namespace zentrel::app;
    using namespace zentrel::model;
    using namespace zentrel::control;

    using namespace zentrel::ui::settings::integration;

    namespace
    {
        const char* const mqttTriggerKeys[] = { "mqtt_trigger_startup", "mqtt_trigger_shutdown", "mqtt_trigger_both",
                                                "mqtt_trigger_config_load", "mqtt_trigger_config_unload" };

        juce::String mqttTriggerName (int trigger)
        {
            return trigger >= 0 && trigger < 5 ? getText (mqttTriggerKeys[trigger]) : juce::String();
        }

        void addLabel (juce::Component& parent, juce::Label& label, const char* key)
        {
            label.setText (getText (key), juce::dontSendNotification);
            styleLabel (label);
            parent.addAndMakeVisible (label);
        }
    }

    //==============================================================================
    MQTTMessageDialog::MQTTMessageDialog (const MQTTMessageItem& itemToEdit)
        : item (itemToEdit)
    {
        titleLabel.setText (getText ("mqtt_message"), juce::dontSendNotification);
        styleLabel (titleLabel, 18.0f, true);
        titleLabel.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (titleLabel);

        addLabel (*this, topicLabel, "mqtt_topic");
        topicEditor.setText (item.topic, juce::dontSendNotification);
        topicEditor.setTooltip (getText ("mqtt_topic_tooltip"));
        topicEditor.setColour (juce::TextEditor::textColourId, Theme::text());
        topicEditor.onTextChange = [this]
        {
            applyMQTTValidationStyle (topicEditor, Theme::border(), Theme::secondaryBackground(), {});
        };
        addAndMakeVisible (topicEditor);
        applyMQTTValidationStyle (topicEditor, Theme::border(), Theme::secondaryBackground(), {});

        addLabel (*this, triggerLabel, "mqtt_trigger");
        for (int i = 0; i < 5; ++i)
            triggerBox.addItem (getText (mqttTriggerKeys[i]), i + 1);
        triggerBox.setSelectedId (item.trigger + 1, juce::dontSendNotification);
        styleCombo (triggerBox);
        addAndMakeVisible (triggerBox);

        addLabel (*this, payloadLabel, "mqtt_payload");
        payloadEditor.setMultiLine (true, true);
        payloadEditor.setReturnKeyStartsNewLine (true);
        payloadEditor.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
        payloadEditor.setTooltip (getText ("mqtt_payload_tooltip"));
        styleEditor (payloadEditor);
        payloadEditor.setText (item.payload, juce::dontSendNotification);
        addAndMakeVisible (payloadEditor);

        enabledToggle.setButtonText (getText ("mqtt_enabled"));
        enabledToggle.setToggleState (item.enabled, juce::dontSendNotification);
        styleToggle (enabledToggle);
        addAndMakeVisible (enabledToggle);

        okButton.setButtonText (getText ("button_ok"));
        okButton.setLookAndFeel (&okLook);
        okButton.onClick = [this] { if (onSave) onSave(); };
        addAndMakeVisible (okButton);
        cancelButton.setButtonText (getText ("button_cancel"));
        cancelButton.setLookAndFeel (&cancelLook);
        cancelButton.onClick = [this] { if (onCancel) onCancel(); };
        addAndMakeVisible (cancelButton);

        setSize (500, 580);
    }

    MQTTMessageDialog::~MQTTMessageDialog()
    {
        okButton.setLookAndFeel (nullptr);
        cancelButton.setLookAndFeel (nullptr);
    }

    MQTTMessageItem MQTTMessageDialog::getMessage() const
    {
        MQTTMessageItem result (topicEditor.getText(), payloadEditor.getText(), triggerBox.getSelectedId() - 1);
        result.enabled = enabledToggle.getToggleState();
        return result;
    }

    void MQTTMessageDialog::paint (juce::Graphics& g) { DialogForm::paintPanel (g, getLocalBounds()); }

    void MQTTMessageDialog::resized()
    {
        auto area = getLocalBounds().reduced (20);
        titleLabel.setBounds (area.removeFromTop (30));
        area.removeFromTop (20);

        auto topicRow = area.removeFromTop (25);
        topicLabel.setBounds (topicRow.removeFromLeft (120));
        topicEditor.setBounds (topicRow);
        area.removeFromTop (10);

        auto triggerRow = area.removeFromTop (25);
        triggerLabel.setBounds (triggerRow.removeFromLeft (120));
        triggerBox.setBounds (triggerRow.removeFromLeft (200));
        area.removeFromTop (10);

        payloadLabel.setBounds (area.removeFromTop (20));
        area.removeFromTop (5);

        auto buttons = area.removeFromBottom (40);
        cancelButton.setBounds (buttons.removeFromRight (100));
        buttons.removeFromRight (10);
        okButton.setBounds (buttons.removeFromRight (100));
        area.removeFromBottom (20);
        enabledToggle.setBounds (area.removeFromBottom (25));
        area.removeFromBottom (10);
        payloadEditor.setBounds (area);
    }

    //==============================================================================
    MQTTBrokerDialog::MQTTBrokerDialog (const MQTTBroker& brokerToEdit)
        : broker (brokerToEdit)
    {
        const std::pair<const juce::String*, const juce::String*> pairs[] = {
            { &broker.startupTopic, &broker.startupMessage },
            { &broker.shutdownTopic, &broker.shutdownMessage },
            { &broker.bothTopic, &broker.bothMessage },
            { &broker.configLoadTopic, &broker.configLoadMessage },
            { &broker.configUnloadTopic, &broker.configUnloadMessage } };

        std::vector<MQTTMessageItem> initialRows;
        for (int i = 0; i < 5; ++i)
            if (pairs[i].first->isNotEmpty())
                initialRows.emplace_back (*pairs[i].first, *pairs[i].second, i);
        rows.setAll (initialRows);

        titleLabel.setText (getText ("mqtt_broker_settings"), juce::dontSendNotification);
        styleLabel (titleLabel, 20.0f, true);
        titleLabel.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (titleLabel);

        addLabel (*this, nameLabel, "mqtt_broker_name");
        addLabel (*this, addressLabel, "mqtt_broker_address");
        addLabel (*this, portLabel, "mqtt_broker_port");
        addLabel (*this, usernameLabel, "mqtt_broker_username");
        addLabel (*this, passwordLabel, "mqtt_broker_password");
        addLabel (*this, clientIdLabel, "mqtt_broker_client_id");

        nameEditor.setText (broker.name, juce::dontSendNotification);
        addressEditor.setText (broker.hostname, juce::dontSendNotification);
        addressEditor.setTooltip (getText ("mqtt_broker_address_tooltip"));
        usernameEditor.setText (broker.username, juce::dontSendNotification);
        passwordEditor.setPasswordCharacter ((juce::juce_wchar) '*');
        passwordEditor.setText (broker.password, juce::dontSendNotification);
        clientIdEditor.setText (broker.clientId, juce::dontSendNotification);
        for (auto* e : { &nameEditor, &addressEditor, &usernameEditor, &passwordEditor, &clientIdEditor })
        {
            styleEditor (*e);
            addAndMakeVisible (*e);
        }

        port.setup (*this, 5, "0123456789", 1, 65535);
        port.setValue (broker.port);
        port.up.setLookAndFeel (&iconLook);
        port.down.setLookAndFeel (&iconLook);

        messagesLabel.setText (getText ("mqtt_messages"), juce::dontSendNotification);
        styleLabel (messagesLabel, 14.0f, true);
        addAndMakeVisible (messagesLabel);

        messageList.setModel (this);
        styleListBox (messageList);
        addAndMakeVisible (messageList);

        showListButtons (*this, addButton, removeButton, editButton, iconLook, &listButtonLook);

        addButton.onClick = [this] { addMessage(); };
        editButton.onClick = [this] { editMessage(); };
        removeButton.onClick = [this]
        {
            const auto row = messageList.getSelectedRow();
            if (rows.contains (row))
            {
                rows.erase (row);
                messageList.updateContent();
                messageList.repaint();
            }
        };

        enabledToggle.setButtonText (getText ("mqtt_broker_enabled"));
        enabledToggle.setToggleState (broker.enabled, juce::dontSendNotification);
        styleToggle (enabledToggle);
        addAndMakeVisible (enabledToggle);

        okButton.setButtonText (getText ("button_ok"));
        okButton.setLookAndFeel (&okLook);
        // Whatever was typed is taken: a connection refuses an unusable address or port with its
        // own error, and a message refuses a topic the broker would drop the connection for.
        okButton.onClick = [this] { if (onSave) onSave(); };
        addAndMakeVisible (okButton);
        cancelButton.setButtonText (getText ("button_cancel"));
        cancelButton.setLookAndFeel (&cancelLook);
        cancelButton.onClick = [this] { if (onCancel) onCancel(); };
        addAndMakeVisible (cancelButton);

        setSize (600, 650);
    }

    MQTTBrokerDialog::~MQTTBrokerDialog()
    {
        messageList.setModel (nullptr);
        for (juce::Button* b : { (juce::Button*) &port.up, (juce::Button*) &port.down, (juce::Button*) &editButton,
                                 (juce::Button*) &addButton, (juce::Button*) &removeButton,
                                 (juce::Button*) &okButton, (juce::Button*) &cancelButton })
            b->setLookAndFeel (nullptr);
    }

    MQTTBroker MQTTBrokerDialog::getBroker() const
    {
        MQTTBroker result;
        result.name = nameEditor.getText();
        result.hostname = addressEditor.getText();
        result.port = port.editor.getText().getIntValue();
        result.username = usernameEditor.getText();
        result.password = passwordEditor.getText();
        result.clientId = clientIdEditor.getText();
        result.enabled = enabledToggle.getToggleState();

        juce::String* topics[] = { &result.startupTopic, &result.shutdownTopic, &result.bothTopic,
                                   &result.configLoadTopic, &result.configUnloadTopic };
        juce::String* payloads[] = { &result.startupMessage, &result.shutdownMessage, &result.bothMessage,
                                     &result.configLoadMessage, &result.configUnloadMessage };

        for (auto& row : rows.all())
            if (row.trigger >= 0 && row.trigger < 5)
            {
                *topics[row.trigger] = row.topic;
                *payloads[row.trigger] = row.payload;
            }

        return result;
    }

    void MQTTBrokerDialog::addMessage()
    {
        openMessageWindow (MQTTMessageItem ({}, {}, LifecycleTrigger::Startup), 0);
    }

    void MQTTBrokerDialog::editMessage()
    {
        const auto row = messageList.getSelectedRow();
        if (rows.contains (row))
            openMessageWindow (rows[row], rows.idAt (row));
    }

    void MQTTBrokerDialog::openMessageWindow (const MQTTMessageItem& item, int rowId)
    {
        auto& dialog = messageDialog.open (std::make_unique<MQTTMessageDialog> (item));
        auto* dialogPtr = &dialog;
        dialog.onSave = [this, dialogPtr, rowId]
        {
            const auto result = dialogPtr->getMessage();
            rows.store (rowId, result);
            messageList.updateContent();
            messageList.repaint();
            messageDialog.close();
        };
        dialog.onCancel = [this] { messageDialog.close(); };
        showAsWindow (dialog, 500, 580);
    }

    juce::String MQTTBrokerDialog::describeRow (const MQTTMessageItem& item)
    {
        return item.topic + " (" + mqttTriggerName (item.trigger) + ")";
    }

    int MQTTBrokerDialog::getNumRows() { return rows.size(); }

    void MQTTBrokerDialog::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
    {
        if (! rows.contains (row))
            return;

        if (selected)
            g.fillAll (selectedRowColour());

        g.setColour (Theme::border());
        g.drawRect (5, height / 2 - 8, 16, 16, 1);
        if (rows[row].enabled)
        {
            g.setColour (Theme::accent());
            g.fillRect (8, height / 2 - 5, 10, 10);
        }

        g.setColour (Theme::text());
        g.setFont (juce::Font (14.0f));
        g.drawText (describeRow (rows[row]), 30, 0, width - 30, height, juce::Justification::centredLeft, true);
    }

    void MQTTBrokerDialog::listBoxItemClicked (int row, const juce::MouseEvent& e)
    {
        if (rows.contains (row) && e.x < 25)
        {
            rows[row].enabled = ! rows[row].enabled;
            messageList.repaint();
        }
    }

    void MQTTBrokerDialog::listBoxItemDoubleClicked (int, const juce::MouseEvent&) { editMessage(); }

    void MQTTBrokerDialog::paint (juce::Graphics& g) { DialogForm::paintPanel (g, getLocalBounds()); }

    void MQTTBrokerDialog::resized()
    {
        auto area = getLocalBounds().reduced (20);
        titleLabel.setBounds (area.removeFromTop (30));
        area.removeFromTop (20);
        enabledToggle.setBounds (area.removeFromTop (25));
        area.removeFromTop (15);

        auto row = [&area] (juce::Label& label)
        {
            auto r = area.removeFromTop (25);
            area.removeFromTop (10);
            label.setBounds (r.removeFromLeft (140));
            return r;
        };

        nameEditor.setBounds (row (nameLabel));
        addressEditor.setBounds (row (addressLabel));
        port.setBounds (row (portLabel).removeFromLeft (100));
        usernameEditor.setBounds (row (usernameLabel));
        passwordEditor.setBounds (row (passwordLabel));
        clientIdEditor.setBounds (row (clientIdLabel));
        area.removeFromTop (5);

        messagesLabel.setBounds (area.removeFromTop (20));
        area.removeFromTop (5);

        auto buttons = area.removeFromBottom (40);
        cancelButton.setBounds (buttons.removeFromRight (100));
        buttons.removeFromRight (10);
        okButton.setBounds (buttons.removeFromRight (100));
        area.removeFromBottom (10);

        messageList.setBounds (area.removeFromTop (juce::jmin (180, juce::jmax (0, area.getHeight() - 45))));
        area.removeFromTop (5);
        auto listButtons = area.removeFromTop (juce::jmin (40, area.getHeight()));
        addButton.setBounds (listButtons.removeFromRight (40));
        listButtons.removeFromRight (10);
        editButton.setBounds (listButtons.removeFromRight (40));
        listButtons.removeFromRight (10);
        removeButton.setBounds (listButtons.removeFromRight (40));
    }
}
