/*
 * Lets the user edit an MQTT broker and the messages it sends on lifecycle events. A broker stores
 * five fixed topic and payload pairs, one per trigger, while the dialog shows them as a free list
 * of rows. The constructor unpacks the pairs into rows, the message editor changes single rows,
 * and getBroker() packs them back into pairs. A trigger is an index from 0 to 4 throughout, so the
 * key table, the pairs and the arrays in getBroker() must all keep the same order.
 */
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
        // Indexed by trigger number. The combo box in the message dialog is filled from this
        // table, so reordering it would change which trigger a choice stores.
        const char* const mqttTriggerKeys[] = { "mqtt_trigger_startup", "mqtt_trigger_shutdown", "mqtt_trigger_both",
                                                "mqtt_trigger_config_load", "mqtt_trigger_config_unload" };

        // A trigger outside 0 to 4 gives an empty name, so describeRow() shows such a row as its
        // topic followed by empty brackets.
        juce::String mqttTriggerName (int trigger)
        {
            return trigger >= 0 && trigger < 5 ? getText (mqttTriggerKeys[trigger]) : juce::String();
        }
    }

    //==============================================================================
    MQTTMessageDialog::MQTTMessageDialog (const MQTTMessageItem& itemToEdit)
        : item (itemToEdit)
    {
        DialogForm::setUpTitle (titleLabel, getText ("mqtt_message"), 18.0f);
        addAndMakeVisible (titleLabel);

        DialogForm::addCaption (body.content(), topicLabel, getText ("mqtt_topic"));
        topicEditor.setText (item.topic, juce::dontSendNotification);
        topicEditor.setTooltip (getText ("mqtt_topic_tooltip"));
        topicEditor.setColour (juce::TextEditor::textColourId, Theme::text());
        // Checks the topic again on each edit. It only changes the look of the field; the text is
        // neither altered nor refused.
        topicEditor.onTextChange = [this]
        {
            applyMQTTValidationStyle (topicEditor, Theme::border(), Theme::secondaryBackground(), {});
        };
        body.content().addAndMakeVisible (topicEditor);
        // The initial text was set without a notification, so the stored topic needs this direct
        // call to get its style before the first edit.
        applyMQTTValidationStyle (topicEditor, Theme::border(), Theme::secondaryBackground(), {});

        DialogForm::addCaption (body.content(), triggerLabel, getText ("mqtt_trigger"));
        // ComboBox reserves id 0 for no selection, so each trigger is stored as its number plus 1:
        // trigger 3 has id 4. getMessage() subtracts the 1 again.
        for (int i = 0; i < 5; ++i)
            triggerBox.addItem (getText (mqttTriggerKeys[i]), i + 1);
        triggerBox.setSelectedId (item.trigger + 1, juce::dontSendNotification);
        styleCombo (triggerBox);
        body.content().addAndMakeVisible (triggerBox);

        DialogForm::addCaption (body.content(), payloadLabel, getText ("mqtt_payload"));
        payloadEditor.setMultiLine (true, true);
        payloadEditor.setReturnKeyStartsNewLine (true);
        // A TextEditor applies setFont() to text added afterwards, so the payload is inserted only
        // after the font is set.
        payloadEditor.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
        payloadEditor.setTooltip (getText ("mqtt_payload_tooltip"));
        styleEditor (payloadEditor);
        payloadEditor.setText (item.payload, juce::dontSendNotification);
        body.content().addAndMakeVisible (payloadEditor);

        showToggle (body.content(), enabledToggle, getText ("mqtt_enabled"), item.enabled);

        DialogForm::showButtonPair (*this, okButton, getText ("button_ok"), okLook, cancelButton, getText ("button_cancel"), cancelLook);
        // onSave and onCancel are still empty here, as the opener assigns them after construction.
        // The buttons therefore depend on the members being read at click time.
        wireOkCancel (okButton, cancelButton, onSave, onCancel);

        // setSize() calls resized() at once, which lays out the controls added above.
        setSize (defaultWidth, defaultHeight);
    }

    MQTTMessageDialog::~MQTTMessageDialog()
    {
        okButton.setLookAndFeel (nullptr);
        cancelButton.setLookAndFeel (nullptr);
    }

    // Builds a new item from the controls and leaves the stored item as it was. With no trigger
    // selected the id is 0 and the trigger becomes -1, which getBroker() skips.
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
        DialogForm::placeButtonsRight (area.removeFromBottom (40), okButton, cancelButton, 100, 10);
        area.removeFromBottom (20);

        // Title and buttons are placed in the dialog itself, while the fields are children of
        // body.content() and take their bounds from the rectangle that place() returns.
        auto fields = body.place (area);
        DialogForm::Rows rows (fields, 25, 10, 120);
        topicEditor.setBounds (rows.captioned (&topicLabel));
        triggerBox.setBounds (rows.captioned (&triggerLabel).removeFromLeft (200));
        payloadLabel.setBounds (rows.next (20, 5));

        // The captioned rows have already been taken from the top of this rectangle. The toggle
        // now takes the bottom, and the payload editor gets all the height between them.
        enabledToggle.setBounds (fields.removeFromBottom (25));
        fields.removeFromBottom (10);
        payloadEditor.setBounds (fields);
    }

    //==============================================================================
    MQTTBrokerDialog::MQTTBrokerDialog (const MQTTBroker& brokerToEdit)
        : broker (brokerToEdit)
    {
        // The position of a pair in this array is its trigger number, which is passed as the third
        // argument of the row below.
        const std::pair<const juce::String*, const juce::String*> pairs[] = {
            { &broker.startupTopic, &broker.startupMessage },
            { &broker.shutdownTopic, &broker.shutdownMessage },
            { &broker.bothTopic, &broker.bothMessage },
            { &broker.configLoadTopic, &broker.configLoadMessage },
            { &broker.configUnloadTopic, &broker.configUnloadMessage } };

        std::vector<MQTTMessageItem> initialRows;
        // A pair with an empty topic makes no row, even when it has a payload. A broker with only
        // a startup and a config load topic opens with two rows, triggers 0 and 3.
        for (int i = 0; i < 5; ++i)
            if (pairs[i].first->isNotEmpty())
                initialRows.emplace_back (*pairs[i].first, *pairs[i].second, i);
        rows.setAll (initialRows);

        DialogForm::setUpTitle (titleLabel, getText ("mqtt_broker_settings"), 20.0f);
        addAndMakeVisible (titleLabel);

        DialogForm::addCaption (body.content(), nameLabel, getText ("mqtt_broker_name"));
        DialogForm::addCaption (body.content(), addressLabel, getText ("mqtt_broker_address"));
        DialogForm::addCaption (body.content(), portLabel, getText ("mqtt_broker_port"));
        DialogForm::addCaption (body.content(), usernameLabel, getText ("mqtt_broker_username"));
        DialogForm::addCaption (body.content(), passwordLabel, getText ("mqtt_broker_password"));
        DialogForm::addCaption (body.content(), clientIdLabel, getText ("mqtt_broker_client_id"));

        nameEditor.setText (broker.name, juce::dontSendNotification);
        addressEditor.setText (broker.hostname, juce::dontSendNotification);
        addressEditor.setTooltip (getText ("mqtt_broker_address_tooltip"));
        usernameEditor.setText (broker.username, juce::dontSendNotification);
        // Masks only what is drawn; getText() still returns the typed password to getBroker().
        passwordEditor.setPasswordCharacter ((juce::juce_wchar) '*');
        passwordEditor.setText (broker.password, juce::dontSendNotification);
        clientIdEditor.setText (broker.clientId, juce::dontSendNotification);
        for (auto* e : { &nameEditor, &addressEditor, &usernameEditor, &passwordEditor, &clientIdEditor })
        {
            styleEditor (*e);
            body.content().addAndMakeVisible (*e);
        }

        // Five digits are enough for the highest port, 65535.
        port.setup (body.content(), 5, "0123456789", 1, 65535);
        port.setValue (broker.port);
        port.up.setLookAndFeel (&iconLook);
        port.down.setLookAndFeel (&iconLook);

        messagesLabel.setText (getText ("mqtt_messages"), juce::dontSendNotification);
        styleLabel (messagesLabel, 14.0f, true);
        body.content().addAndMakeVisible (messagesLabel);

        messageList.setModel (this);
        styleListBox (messageList);
        body.content().addAndMakeVisible (messageList);

        showListButtons (body.content(), addButton, removeButton, editButton, iconLook, &listButtonLook);

        addButton.onClick = [this] { addMessage(); };
        editButton.onClick = [this] { editMessage(); };
        removeButton.onClick = [this]
        {
            removeSelectedRow (rows, messageList);
        };

        showToggle (body.content(), enabledToggle, getText ("mqtt_broker_enabled"), broker.enabled);

        DialogForm::showButtonPair (*this, okButton, getText ("button_ok"), okLook, cancelButton, getText ("button_cancel"), cancelLook);
        // Whatever was typed is taken: a connection refuses an unusable address or port with its
        // own error, and a message refuses a topic the broker would drop the connection for.
        wireOkCancel (okButton, cancelButton, onSave, onCancel);

        setSize (defaultWidth, everythingShownHeight);
    }

    // Detaches the list from its model and the buttons from the look-and-feel members before those
    // members are destroyed. The casts give the list one element type, so that different button
    // classes can share the loop.
    MQTTBrokerDialog::~MQTTBrokerDialog()
    {
        messageList.setModel (nullptr);
        for (juce::Button* b : { (juce::Button*) &port.up, (juce::Button*) &port.down, (juce::Button*) &editButton,
                                 (juce::Button*) &addButton, (juce::Button*) &removeButton,
                                 (juce::Button*) &okButton, (juce::Button*) &cancelButton })
            b->setLookAndFeel (nullptr);
    }

    // Starts from a default-constructed broker and not from the one passed in. A field added to
    // MQTTBroker must be copied here as well, or saving an edit will reset it to its default.
    MQTTBroker MQTTBrokerDialog::getBroker() const
    {
        MQTTBroker result;
        result.name = nameEditor.getText();
        result.hostname = addressEditor.getText();
        // The number is read from the text without a clamp at this point, and empty text gives 0.
        result.port = port.editor.getText().getIntValue();
        result.username = usernameEditor.getText();
        result.password = passwordEditor.getText();
        result.clientId = clientIdEditor.getText();
        result.enabled = enabledToggle.getToggleState();

        juce::String* topics[] = { &result.startupTopic, &result.shutdownTopic, &result.bothTopic,
                                   &result.configLoadTopic, &result.configUnloadTopic };
        juce::String* payloads[] = { &result.startupMessage, &result.shutdownMessage, &result.bothMessage,
                                     &result.configLoadMessage, &result.configUnloadMessage };

        // There is one place per trigger, so when two rows share a trigger the later one
        // overwrites both topic and payload of the earlier one. A trigger without a row keeps the
        // default values of the new broker, which is how a removed message disappears from the
        // result.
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
        // Row id 0 marks a message that is not in the list yet, in contrast to editMessage(),
        // which passes the id of an existing row.
        openMessageWindow (MQTTMessageItem ({}, {}, LifecycleTrigger::Startup), 0);
    }

    void MQTTBrokerDialog::editMessage()
    {
        // With nothing selected the row is -1, and the check makes the edit button and a double
        // click do nothing.
        const auto row = messageList.getSelectedRow();
        if (rows.contains (row))
            openMessageWindow (rows[row], rows.idAt (row));
    }

    // Common path for new and edited messages. The slot is given the dialog, the getter for its
    // result, and the list to update, so this class needs no save callback of its own. The row is
    // named by id because its index can change while the editor is open.
    void MQTTBrokerDialog::openMessageWindow (const MQTTMessageItem& item, int rowId)
    {
        auto& dialog = messageDialog.openRecordEditor (std::make_unique<MQTTMessageDialog> (item), &MQTTMessageDialog::getMessage,
                                                       rows, messageList, rowId);
        showAsWindow (dialog, MQTTMessageDialog::defaultWidth, MQTTMessageDialog::defaultHeight, this);
    }

    juce::String MQTTBrokerDialog::describeRow (const MQTTMessageItem& item)
    {
        return item.topic + " (" + mqttTriggerName (item.trigger) + ")";
    }

    int MQTTBrokerDialog::getNumRows() { return rows.size(); }

    void MQTTBrokerDialog::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
    {
        // Guards against row numbers past the end, which a ListBox may pass when it paints its
        // empty area.
        if (rows.contains (row))
            paintBoxRow (g, width, height, selected, rows[row].enabled, describeRow (rows[row]));
    }

    void MQTTBrokerDialog::listBoxItemClicked (int row, const juce::MouseEvent& e) { toggleOnBoxClick (rows, messageList, row, e); }

    // Uses the selection and not the row argument, as the first click of the double click normally
    // selects the row.
    void MQTTBrokerDialog::listBoxItemDoubleClicked (int, const juce::MouseEvent&) { editMessage(); }

    void MQTTBrokerDialog::paint (juce::Graphics& g) { DialogForm::paintPanel (g, getLocalBounds()); }

    void MQTTBrokerDialog::resized()
    {
        auto area = getLocalBounds().reduced (20);
        titleLabel.setBounds (area.removeFromTop (30));
        area.removeFromTop (20);
        DialogForm::placeButtonsRight (area.removeFromBottom (40), okButton, cancelButton, 100, 10);
        area.removeFromBottom (10);

        // Everything from here on is cut from the top of this rectangle in visual order, so moving
        // a line moves its control on screen.
        auto fields = body.place (area);
        enabledToggle.setBounds (fields.removeFromTop (25));
        fields.removeFromTop (15);

        DialogForm::Rows form (fields, 25, 10, 140);
        nameEditor.setBounds (form.captioned (&nameLabel));
        addressEditor.setBounds (form.captioned (&addressLabel));
        port.setBounds (form.captioned (&portLabel).removeFromLeft (100));
        usernameEditor.setBounds (form.captioned (&usernameLabel));
        passwordEditor.setBounds (form.captioned (&passwordLabel));
        clientIdEditor.setBounds (form.captioned (&clientIdLabel));
        fields.removeFromTop (5);

        messagesLabel.setBounds (form.next (20, 5));

        // Leaves 45 for the gap of 5 and the buttons of 40, and caps the list at 180. A remaining
        // height of 300 gives 180, 200 gives 155, and 30 gives 0 instead of a negative height.
        messageList.setBounds (fields.removeFromTop (juce::jmin (180, juce::jmax (0, fields.getHeight() - 45))));
        fields.removeFromTop (5);
        // In a short dialog the buttons shrink to what is left: from 30, after the empty list and
        // the gap, they get 25.
        placeListButtons (fields.removeFromTop (juce::jmin (40, fields.getHeight())), addButton, editButton, removeButton, 10);
    }
}
