/*
 * Builds three JUCE forms for MIDI settings: one edits a single outgoing message, one edits a
 * device with its list of messages, and one ties an incoming MIDI message to a command. Each
 * constructor copies the given data into controls, and a const getter builds a fresh value from
 * those controls, so the caller's data changes only if the caller reads the getter, normally from
 * onSave. The device form opens the message form as a child and stores its result in a working
 * list. The mapping form can also fill itself from live input, through a hook on the controller
 * that has to be removed before the form goes away.
 */
#include "ui/settings/MIDIDialogs.h"

#include "app/DialogForm.h"
#include "app/Texts.h"
#include "app/Theme.h"
#include "control/MIDIController.h"
#include "control/MidiPorts.h"

namespace zentrel::ui::settings
{
    using namespace zentrel::app;
    using namespace zentrel::model;
    using namespace zentrel::control;

    using namespace zentrel::ui::settings::integration;

    namespace
    {
        // The position in this table is the stored trigger value, and the combo box id is that
        // position plus 1. Reordering the entries would change the meaning of messages already
        // stored.
        const char* const midiTriggerKeys[] = { "midi_trigger_startup", "midi_trigger_shutdown", "midi_trigger_both",
                                                "midi_trigger_config_load", "midi_trigger_config_unload" };
        // The position is the stored message type. The case numbers in updateFieldsForType are
        // these positions plus 1, so the table and that switch have to change together.
        const char* const midiTypeKeys[] = { "midi_type_note_on", "midi_type_note_off", "midi_type_cc",
                                             "midi_type_program_change", "midi_type_pitch_bend", "midi_type_aftertouch",
                                             "midi_type_channel_pressure" };

        juce::String midiTypeName (int type)
        {
            // The range check matters because getMessage yields type -1 when nothing is selected
            // in the type box. Type 2 gives the text for "midi_type_cc", while -1 or 7 gives
            // "Unknown".
            return type >= 0 && type < 7 ? getText (midiTypeKeys[type]) : juce::String ("Unknown");
        }

        // Draws one list row as a box with a tick when enabled, or a faded cross when not,
        // followed by the text. The state is only displayed here; it is changed through the
        // editor's enabled toggle.
        void paintCheckRow (juce::Graphics& g, int width, int height, bool selected, bool enabled, const juce::String& text)
        {
            if (selected)
                g.fillAll (selectedRowColour());

            // Top edge that centres the 16-pixel box vertically: a row 30 high gives (30 - 16) / 2
            // = 7. The tick and cross points are offsets from it, so they move with the box.
            const float e = (float) (height - 16) / 2.0f;
            g.setColour (Theme::border());
            g.drawRect (juce::Rectangle<float> (10.0f, e, 16.0f, 16.0f), 1.0f);

            if (enabled)
            {
                juce::Path tick;
                tick.startNewSubPath (13.0f, e + 8.0f);
                tick.lineTo (17.0f, e + 12.0f);
                tick.lineTo (23.0f, e + 3.0f);
                g.setColour (Theme::accent());
                g.strokePath (tick, juce::PathStrokeType (2.0f));
                // The colour left set here, or the dimmed one in the other branch, is what the
                // text below is drawn with.
                g.setColour (Theme::text());
            }
            else
            {
                g.setColour (Theme::text().withAlpha ((juce::uint8) 0x66));
                g.drawLine (13.0f, e + 3.0f, 23.0f, e + 13.0f, 2.0f);
                g.drawLine (23.0f, e + 3.0f, 13.0f, e + 13.0f, 2.0f);
                g.setColour (Theme::text().withAlpha ((juce::uint8) 0x80));
            }

            // The text starts at 36, clear of the box that ends at 26. A width of width - 46
            // leaves 10 pixels free at the right edge, and longer text is shortened with an
            // ellipsis.
            g.drawText (text, 36, 0, width - 46, height, juce::Justification::centredLeft, true);
        }
    }

    //==============================================================================
    MIDIMessageDialog::MIDIMessageDialog (const MIDIMessageData& message)
    {
        showField (body.content(), nameLabel, getText ("midi_message_name"), nameEditor, message.name);

        DialogForm::addCaption (body.content(), typeLabel, getText ("midi_message_type"));
        for (int i = 0; i < 7; ++i)
            typeBox.addItem (getText (midiTypeKeys[i]), i + 1);
        // Ids start at 1 because JUCE uses 0 for "nothing selected", so type 0 becomes id 1 and
        // getMessage subtracts the 1 again. A type outside 0 to 6 matches no item.
        typeBox.setSelectedId (message.type + 1, juce::dontSendNotification);
        typeBox.onChange = [this] { updateFieldsForType(); };
        styleCombo (typeBox);
        body.content().addAndMakeVisible (typeBox);

        DialogForm::addCaption (body.content(), channelLabel, getText ("midi_channel"));
        channel.setup (body.content(), 2, "0123456789", 1, 16);
        channel.setValue (message.channel);
        DialogForm::addCaption (body.content(), data1Label, getText ("midi_note"));
        data1.setup (body.content(), 3, "0123456789", 0, 127);
        data1.setValue (message.data1);
        DialogForm::addCaption (body.content(), data2Label, getText ("midi_velocity"));
        data2.setup (body.content(), 3, "0123456789", 0, 127);
        data2.setValue (message.data2);
        DialogForm::addCaption (body.content(), pitchBendLabel, getText ("midi_pitch_bend_value"));
        pitchBend.setup (body.content(), 6, "-0123456789", -8192, 8191);
        pitchBend.setValue (message.pitchBend);
        // The arrow buttons borrow a look owned by this dialog, so every field listed here must
        // also be in the destructor's loop.
        for (auto* f : { &channel, &data1, &data2, &pitchBend })
        {
            f->up.setLookAndFeel (&iconLook);
            f->down.setLookAndFeel (&iconLook);
        }

        DialogForm::addCaption (body.content(), triggerLabel, getText ("midi_trigger"));
        for (int i = 0; i < 5; ++i)
            triggerBox.addItem (getText (midiTriggerKeys[i]), i + 1);
        triggerBox.setSelectedId (message.trigger + 1, juce::dontSendNotification);
        styleCombo (triggerBox);
        body.content().addAndMakeVisible (triggerBox);

        showToggle (body.content(), enabledToggle, getText ("midi_enabled"), message.enabled);

        DialogForm::showButtonPair (*this, okButton, getText ("button_ok"), okLook, cancelButton, getText ("button_cancel"), cancelLook);
        wireOkCancel (okButton, cancelButton, onSave, onCancel);

        // The initial selection is made without a notification and before onChange is set, so the
        // captions and visibility for the loaded type have to be set by hand. It comes last
        // because it touches controls set up above.
        updateFieldsForType();
    }

    MIDIMessageDialog::~MIDIMessageDialog()
    {
        // JUCE asserts when a LookAndFeel is destroyed while a component still refers to it.
        // Clearing the references first makes the order in which the members are destroyed
        // irrelevant.
        for (auto* f : { &channel, &data1, &data2, &pitchBend })
        {
            f->up.setLookAndFeel (nullptr);
            f->down.setLookAndFeel (nullptr);
        }
        okButton.setLookAndFeel (nullptr);
        cancelButton.setLookAndFeel (nullptr);
    }

    // Builds a new message from the controls, hidden ones included: a pitch bend message still
    // carries the data1 and data2 values last held by their fields. With no selection, type or
    // trigger comes out as -1, which the display code checks for.
    MIDIMessageData MIDIMessageDialog::getMessage() const
    {
        MIDIMessageData m;
        m.name = nameEditor.getText();
        m.type = typeBox.getSelectedId() - 1;
        // The limits are applied again on reading, so an out-of-range number in a field can't
        // reach the message: a channel of 0 becomes 1 and 20 becomes 16.
        m.channel = juce::jlimit (1, 16, channel.value());
        m.data1 = juce::jlimit (0, 127, data1.value());
        m.data2 = juce::jlimit (0, 127, data2.value());
        m.pitchBend = juce::jlimit (-8192, 8191, pitchBend.value());
        m.trigger = triggerBox.getSelectedId() - 1;
        m.enabled = enabledToggle.getToggleState();
        return m;
    }

    // Fits the shared data fields to the chosen type by changing captions and visibility, and
    // leaves the values alone. Nothing is laid out again, because resized reserves a row for each
    // field whether or not it shows.
    void MIDIMessageDialog::updateFieldsForType()
    {
        const auto id = typeBox.getSelectedId();
        // Id 0 means no selection; the fields then stay as they are.
        if (id < 1 || id > 7)
            return;

        auto showData1 = [this] (bool show) { data1Label.setVisible (show); data1.setVisible (show); };
        auto showData2 = [this] (bool show) { data2Label.setVisible (show); data2.setVisible (show); };
        auto showBend = [this] (bool show) { pitchBendLabel.setVisible (show); pitchBend.setVisible (show); };
        auto label = [] (juce::Label& l, const char* key) { l.setText (getText (key), juce::dontSendNotification); };

        // The cases are box ids, one more than the stored type: type 4, pitch bend, arrives here
        // as 5. Each case sets all three visibilities, so the result does not depend on which type
        // was chosen before.
        switch (id)
        {
            case 1: case 2: label (data1Label, "midi_note"); label (data2Label, "midi_velocity"); showData1 (true); showData2 (true); showBend (false); break;
            case 3: label (data1Label, "midi_cc_number"); label (data2Label, "midi_cc_value"); showData1 (true); showData2 (true); showBend (false); break;
            case 4: label (data1Label, "midi_program_number"); showData1 (true); showData2 (false); showBend (false); break;
            case 5: showData1 (false); showData2 (false); showBend (true); break;
            case 6: label (data1Label, "midi_note"); label (data2Label, "midi_pressure"); showData1 (true); showData2 (true); showBend (false); break;
            case 7: label (data1Label, "midi_pressure"); showData1 (true); showData2 (false); showBend (false); break;
            default: break;
        }
    }

    void MIDIMessageDialog::paint (juce::Graphics& g) { DialogForm::paintPanel (g, getLocalBounds()); }

    void MIDIMessageDialog::resized()
    {
        auto area = getLocalBounds().reduced (20);
        // The buttons' strip: the last 50 of the full size, at most what there is.
        DialogForm::placeButtonsRight (area.removeFromBottom (juce::jmin (50, area.getHeight())), okButton, cancelButton, 120, 15);

        // The button strip has already been cut from the area, so the buttons stay in place while
        // the fields get what remains.
        auto fields = body.place (area);
        DialogForm::Rows rows (fields, 30, 10, 100, 10);
        nameEditor.setBounds (rows.captioned (&nameLabel));
        typeBox.setBounds (rows.captioned (&typeLabel).removeFromLeft (150));
        channel.setBounds (rows.captioned (&channelLabel).removeFromLeft (80));
        data1.setBounds (rows.captioned (&data1Label).removeFromLeft (80));
        data2.setBounds (rows.captioned (&data2Label).removeFromLeft (80));
        pitchBend.setBounds (rows.captioned (&pitchBendLabel).removeFromLeft (80));
        triggerBox.setBounds (rows.captioned (&triggerLabel).removeFromLeft (150));
        enabledToggle.setBounds (rows.next (30, 15));
    }

    //==============================================================================
    MIDIDeviceDialog::MIDIDeviceDialog (const MIDIDevice& deviceToEdit)
        : device (deviceToEdit)
    {
        // List edits work on this separate collection. device.messages stays untouched, and
        // getDevice replaces the messages in its copy, so cancelling needs no undo.
        messages.setAll (std::vector<MIDIMessageData> (device.messages.begin(), device.messages.end()));

        // An empty name is what marks the device as new; no separate flag is passed in.
        DialogForm::setUpTitle (titleLabel, getText (device.name.isNotEmpty() ? "midi_edit_device" : "midi_add_device"), 20.0f);
        addAndMakeVisible (titleLabel);

        showField (body.content(), nameLabel, getText ("midi_device_name") + ":", nameEditor, device.name);

        DialogForm::addCaption (body.content(), connectionLabel, getText ("midi_connection_type") + ":");
        connectionBox.addItem (getText ("midi_connection_hardware"), 1);
        connectionBox.addItem (getText ("midi_connection_network"), 2);
        // Stored type 1 is network and becomes id 2. Any other value falls back to hardware, id 1.
        connectionBox.setSelectedId (device.connectionType == 1 ? 2 : 1, juce::dontSendNotification);
        connectionBox.onChange = [this] { updateConnectionFields(); };
        styleCombo (connectionBox);
        body.content().addAndMakeVisible (connectionBox);

        DialogForm::addCaption (body.content(), portLabel, getText ("midi_device_port") + ":");
        styleCombo (portBox);
        body.content().addAndMakeVisible (portBox);
        fillPorts (device.port);

        setIconImages (refreshButton, "rotatesolidfull_svg");
        refreshButton.setColour (juce::DrawableButton::backgroundColourId, Theme::secondaryBackground());
        refreshButton.setLookAndFeel (&iconLook);
        refreshButton.onClick = [this] { refreshPorts(); };
        body.content().addAndMakeVisible (refreshButton);

        showField (body.content(), hostLabel, getText ("midi_network_host") + ":", hostEditor, device.networkHost);
        showField (body.content(), networkPortLabel, getText ("midi_network_port") + ":", networkPortEditor, juce::String (device.networkPort), 5, "0123456789");

        showToggle (body.content(), enabledToggle, getText ("midi_device_enabled"), device.enabled);

        messageList.setModel (this);
        styleListBox (messageList);
        body.content().addAndMakeVisible (messageList);

        showListButtons (body.content(), addButton, removeButton, editButton, iconLook);

        // Adding opens the editor on a default message and appends a row only when that editor is
        // saved, so cancelling leaves no empty entry behind.
        wireListButtons (addButton, removeButton, editButton, messages, messageList,
                         [this]
                         {
                             showMessageDialog (MIDIMessageData{}, [this] (const MIDIMessageData& saved) { appendRow (messages, messageList, saved); });
                         },
                         [this] (int row) { editMessage (row); });

        DialogForm::showButtonPair (*this, okButton, getText ("button_ok"), okLook, cancelButton, getText ("button_cancel"), cancelLook);
        // validate is handed over as the condition for OK, which keeps the rules for a complete
        // device in one place.
        wireOkCancel (okButton, cancelButton, onSave, onCancel, [this] { return validate(); });

        // Shows the controls for the loaded connection type and lays them out; the silent
        // selection above does not trigger this.
        updateConnectionFields();
    }

    MIDIDeviceDialog::~MIDIDeviceDialog()
    {
        // This dialog is the list's model. Detaching it first keeps the list from calling back
        // into a dialog that is already being destroyed.
        messageList.setModel (nullptr);
        refreshButton.setLookAndFeel (nullptr);
        editButton.setLookAndFeel (nullptr);
        okButton.setLookAndFeel (nullptr);
        cancelButton.setLookAndFeel (nullptr);
    }

    // Rebuilds the port list and selects toSelect if it is present; with duplicate names the first
    // match wins. If the port is gone, nothing is selected, and validate then rejects a hardware
    // device until another port is chosen.
    void MIDIDeviceDialog::fillPorts (const juce::String& toSelect)
    {
        portBox.clear (juce::dontSendNotification);
        const auto names = getMidiOutputDeviceNames();
        // Ids follow the position in names, so a skipped empty name leaves a gap: "A", "", "B"
        // gives ids 1 and 3 at item indexes 0 and 1. That is why the search below selects by item
        // index and not by id.
        for (int i = 0; i < names.size(); ++i)
            if (names[i].isNotEmpty())
                portBox.addItem (names[i], i + 1);

        if (toSelect.isNotEmpty())
            for (int i = 0; i < portBox.getNumItems(); ++i)
                if (portBox.getItemText (i) == toSelect)
                {
                    portBox.setSelectedItemIndex (i, juce::dontSendNotification);
                    break;
                }
    }

    // getText returns its own string, so the current choice survives the clearing of the box in
    // fillPorts and is selected again if the port still exists.
    void MIDIDeviceDialog::refreshPorts()
    {
        fillPorts (portBox.getText());
    }

    // Decides whether the form is complete enough to save. Only the fields of the chosen
    // connection type count, so an empty host does not block a hardware device.
    bool MIDIDeviceDialog::validate() const
    {
        if (nameEditor.getText().isEmpty())
            return false;

        // An id of 0 means that no listed port is selected, for example because the stored port is
        // not connected now.
        if (connectionBox.getSelectedId() == 1)
            return portBox.getSelectedId() > 0;

        // No upper bound: the network connection refuses a port above 65535 when it connects.
        return hostEditor.getText().isNotEmpty() && integerValueOf (networkPortEditor.getText()) > 0;
    }

    // Starts from the stored device so that values this form does not write are carried over, then
    // replaces the messages and the edited fields.
    MIDIDevice MIDIDeviceDialog::getDevice() const
    {
        auto result = device;
        // The copy still holds the original messages; without clearing them the edited list would
        // be added after the old one.
        result.messages.clearQuick();
        for (auto& m : messages.all())
            result.messages.add (m);

        result.name = nameEditor.getText();
        result.connectionType = connectionBox.getSelectedId() == 2 ? 1 : 0;

        // Only the chosen connection's settings are written. Switching a device from hardware to
        // network therefore keeps its old port name in the result, ready for switching back.
        if (result.connectionType == 1)
        {
            result.networkHost = hostEditor.getText();
            result.networkPort = integerValueOf (networkPortEditor.getText());
        }
        else
        {
            result.port = portBox.getText();
        }

        result.enabled = enabledToggle.getToggleState();
        return result;
    }

    // Swaps the port controls for the host controls, or back. Both sets use the same place in the
    // form, so a change of visibility must be followed by a new layout.
    void MIDIDeviceDialog::updateConnectionFields()
    {
        const bool network = connectionBox.getSelectedId() == 2;
        // The casts give the differently typed controls one common pointer type, which the braced
        // list needs.
        for (juce::Component* c : { (juce::Component*) &hostLabel, (juce::Component*) &hostEditor,
                                    (juce::Component*) &networkPortLabel, (juce::Component*) &networkPortEditor })
            c->setVisible (network);
        for (juce::Component* c : { (juce::Component*) &portLabel, (juce::Component*) &portBox, (juce::Component*) &refreshButton })
            c->setVisible (! network);
        resized();
    }

    // Opens the editor for an existing row. Both the edit button and a double click end up here,
    // so the row is checked in this one place.
    void MIDIDeviceDialog::editMessage (int row)
    {
        if (! messages.contains (row))
            return;

        // The row's id is captured instead of its number, because rows can shift while the editor
        // is open. If row 2 is being edited and row 0 is removed, the message is then at row 1,
        // and the id still finds it.
        const auto id = messages.idAt (row);
        showMessageDialog (messages[row], [this, id] (const MIDIMessageData& saved)
        {
            // Kept as a new last message when its row was removed while the editor was open.
            storeRow (messages, messageList, id, saved, EditOfRemovedRow::append);
        });
    }

    // Opens the message editor as a child and calls onDone with the edited message on save;
    // cancelling just closes it. The messageDialog member takes over ownership, so callers hold no
    // pointer to the editor.
    void MIDIDeviceDialog::showMessageDialog (const MIDIMessageData& message, std::function<void (const MIDIMessageData&)> onDone)
    {
        auto& dialog = messageDialog.open (std::make_unique<MIDIMessageDialog> (message));
        auto* dialogPtr = &dialog;
        dialog.onSave = [this, dialogPtr, onDone]
        {
            // The message has to be read while the editor still exists. Closing comes last because
            // nothing may use dialogPtr after it.
            if (onDone)
                onDone (dialogPtr->getMessage());
            messageDialog.close();
        };
        dialog.onCancel = [this] { messageDialog.close(); };

        showCentredChild (*this, dialog, MIDIMessageDialog::defaultWidth, MIDIMessageDialog::defaultHeight);
    }

    // Builds the row text as "[trigger] name (type, CHn)"; channel 3 appears as "CH3". A trigger
    // outside 0 to 4 leaves out the bracketed part, and the leading space stays.
    juce::String MIDIDeviceDialog::describeMessage (const MIDIMessageData& m)
    {
        juce::String text;
        if (m.trigger >= 0 && m.trigger < 5)
            text << "[" << getText (midiTriggerKeys[m.trigger]) << "]";
        text << " " << m.name << " (" << midiTypeName (m.type) << ", CH" << m.channel << ")";
        return text;
    }

    int MIDIDeviceDialog::getNumRows() { return messages.size(); }

    void MIDIDeviceDialog::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
    {
        // JUCE can ask for rows beyond the last entry while filling the visible area, so an
        // unknown row is left blank instead of being looked up.
        if (messages.contains (row))
            paintCheckRow (g, width, height, selected, messages[row].enabled, describeMessage (messages[row]));
    }

    void MIDIDeviceDialog::listBoxItemDoubleClicked (int row, const juce::MouseEvent&) { editMessage (row); }

    void MIDIDeviceDialog::paint (juce::Graphics& g) { DialogForm::paintPanel (g, getLocalBounds()); }

    void MIDIDeviceDialog::resized()
    {
        auto area = getLocalBounds().reduced (20);
        titleLabel.setBounds (area.removeFromTop (40));
        area.removeFromTop (15);
        // Of the 60 pixels cut off, the top 15 are a gap above the buttons, which leaves a strip
        // 45 high.
        DialogForm::placeButtonsRight (area.removeFromBottom (60).withTrimmedTop (15), okButton, cancelButton, 120, 15);

        auto fields = body.place (area);
        DialogForm::Rows rows (fields, 30, 10, 120, 10);
        nameEditor.setBounds (rows.captioned (&nameLabel));
        connectionBox.setBounds (rows.captioned (&connectionLabel));

        // Uses the same test as updateConnectionFields, so space goes to the controls that are
        // visible. The two conditions have to stay in step.
        if (connectionBox.getSelectedId() == 2)
        {
            hostEditor.setBounds (rows.captioned (&hostLabel));
            networkPortEditor.setBounds (rows.captioned (&networkPortLabel).removeFromLeft (100));
        }
        else
        {
            auto r = rows.captioned (&portLabel);
            refreshButton.setBounds (r.removeFromRight (30));
            r.removeFromRight (5);
            portBox.setBounds (r);
        }

        enabledToggle.setBounds (rows.next (30, 15));

        // The list buttons and their gap are taken from the bottom first, so the list gets
        // whatever height is left and absorbs changes in the dialog's size.
        placeListButtons (fields.removeFromBottom (40), addButton, editButton, removeButton, 5);
        fields.removeFromBottom (10);
        messageList.setBounds (fields);

        // An open message editor is fitted again here, since it is a child that would otherwise
        // keep its old bounds. get() yields null when no editor is open.
        if (auto* d = messageDialog.get())
            d->setBounds (fitInto (getLocalBounds(), { MIDIMessageDialog::defaultWidth, MIDIMessageDialog::defaultHeight }));
    }

    //==============================================================================
    MIDICommandMappingDialog::MIDICommandMappingDialog (const MIDICommandMapping& mapping, MIDIController* controllerToUse)
        : controller (controllerToUse)
    {
        DialogForm::setUpTitle (titleLabel, getText ("midi_edit_mapping"), 20.0f);
        addAndMakeVisible (titleLabel);

        DialogForm::addCaption (body.content(), commandLabel, getText ("midi_command_type") + ":");
        // The order defines the command numbers: the first entry is command 1 and the last is 11.
        // The slot commands have to remain at 8 to 11, because updateSlotField tests for that
        // range.
        const char* commandKeys[] = { "midi_global_play", "midi_global_pause", "midi_global_stop", "midi_global_resume",
                                      "midi_talk_toggle", "midi_mute_toggle", "midi_volume_set", "midi_slot_play",
                                      "midi_slot_pause", "midi_slot_stop", "midi_slot_resume" };
        for (int i = 0; i < 11; ++i)
            commandBox.addItem (getText (commandKeys[i]), i + 1);
        // The stored command number is the box id itself, without the offset of 1 that the message
        // dialog uses for its types.
        commandBox.setSelectedId (mapping.commandType, juce::dontSendNotification);
        commandBox.onChange = [this] { updateSlotField(); };
        styleCombo (commandBox);
        body.content().addAndMakeVisible (commandBox);

        DialogForm::addCaption (body.content(), messageTypeLabel, getText ("midi_message_type") + ":");
        messageTypeBox.addItem (getText ("midi_type_note_on") + " (144)", 1);
        messageTypeBox.addItem (getText ("midi_type_cc") + " (176)", 2);
        messageTypeBox.addItem (getText ("midi_type_program_change") + " (192)", 3);
        // Maps the status value to a box id: 176 to 2, 192 to 3, and anything else to 1, note on.
        // getMapping does the reverse, and handleLearnedMessage picks from the same three ids.
        messageTypeBox.setSelectedId (mapping.midiType == 176 ? 2 : mapping.midiType == 192 ? 3 : 1, juce::dontSendNotification);
        styleCombo (messageTypeBox);
        body.content().addAndMakeVisible (messageTypeBox);

        DialogForm::addCaption (body.content(), channelLabel, getText ("midi_channel") + ":");
        channel.setup (body.content(), 2, "0123456789", 1, 16);
        channel.setValue (mapping.midiChannel);
        DialogForm::addCaption (body.content(), data1Label, getText ("midi_note") + "/" + getText ("midi_cc_number") + "/"
                                         + getText ("midi_program_number") + ":");
        data1.setup (body.content(), 3, "0123456789", 0, 127);
        data1.setValue (mapping.data1);
        for (auto* f : { &channel, &data1 })
        {
            f->up.setLookAndFeel (&iconLook);
            f->down.setLookAndFeel (&iconLook);
        }

        learnButton.setButtonText (getText ("midi_learn"));
        learnButton.setLookAndFeel (&learnLook);
        // Learning needs an open input. This is checked once, when the dialog is built, so
        // toggleLearn checks again at the click.
        learnButton.setEnabled (controller != nullptr && controller->isInputOpen());
        learnButton.onClick = [this] { toggleLearn(); };
        body.content().addAndMakeVisible (learnButton);

        showField (body.content(), slotLabel, getText ("midi_slot_number") + ":", slotEditor, juce::String (mapping.slotIndex), 2, "0123456789");

        showToggle (body.content(), enabledToggle, getText ("midi_enabled"), mapping.enabled);

        DialogForm::showButtonPair (*this, okButton, getText ("button_ok"), okLook, cancelButton, getText ("button_cancel"), cancelLook);
        // Learning ends before the callback runs, because the owner may close this dialog in it
        // and the hook still refers to the dialog.
        okButton.onClick = [this]
        {
            stopLearning();
            if (onSave) onSave();
        };
        cancelButton.onClick = [this]
        {
            stopLearning();
            if (onCancel) onCancel();
        };

        // Besides hiding or showing the slot row, this does the layout, which depends on whether
        // that row is visible.
        updateSlotField();
    }

    MIDICommandMappingDialog::~MIDICommandMappingDialog()
    {
        // Has to come first: the hook is called from the MIDI input thread and refers to this
        // dialog, so it must be gone before any member is destroyed.
        stopLearning();
        for (auto* f : { &channel, &data1 })
        {
            f->up.setLookAndFeel (nullptr);
            f->down.setLookAndFeel (nullptr);
        }
        okButton.setLookAndFeel (nullptr);
        cancelButton.setLookAndFeel (nullptr);
        learnButton.setLookAndFeel (nullptr);
    }

    // Builds a new mapping from the controls. The numbers are limited again here, so an empty or
    // odd entry can't leave the valid ranges; the slot is held within 0 to 99.
    MIDICommandMapping MIDICommandMappingDialog::getMapping() const
    {
        MIDICommandMapping m;
        m.commandType = commandBox.getSelectedId();
        const auto typeId = messageTypeBox.getSelectedId();
        m.midiType = typeId == 2 ? 176 : typeId == 3 ? 192 : 144;
        m.midiChannel = juce::jlimit (1, 16, channel.value());
        m.data1 = juce::jlimit (0, 127, data1.value());
        m.slotIndex = juce::jlimit (0, 99, integerValueOf (slotEditor.getText()));
        m.enabled = enabledToggle.getToggleState();
        return m;
    }

    // Shows the slot field for commands 8 to 11 only: volume, id 7, hides it, and the first slot
    // command, id 8, shows it. The layout follows, because the row takes space only while visible.
    void MIDICommandMappingDialog::updateSlotField()
    {
        const auto id = commandBox.getSelectedId();
        const bool slotCommand = id >= 8 && id <= 11;
        slotLabel.setVisible (slotCommand);
        slotEditor.setVisible (slotCommand);
        resized();
    }

    // Starts learning, or ends it if it is already running. Starting installs the controller hook;
    // the result comes back later through handleLearnedMessage.
    void MIDICommandMappingDialog::toggleLearn()
    {
        // Stopping is always possible, also when the input has closed meanwhile.
        if (isLearning)
        {
            stopLearning();
            return;
        }

        if (controller == nullptr || ! controller->isInputOpen())
            return;

        // The state is set before the hook is installed, because a message can arrive from that
        // moment on, and the handler ignores messages while isLearning is false. The session
        // number is raised for each run so that a late message from an earlier run can be told
        // apart.
        isLearning = true;
        ++learnSession;
        learnButton.setButtonText (getText ("midi_learning"));
        learnButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffff4500));

        // Runs on the MIDI input thread and posts only the first message to this dialog.
        controller->onRawMessage = firstMessageHook (*this, &MIDICommandMappingDialog::learnSession,
                                                     &MIDICommandMappingDialog::handleLearnedMessage);
    }

    // Can be called at any time and does nothing when no learning is running, which lets the
    // buttons, the destructor and the message handler all call it. The early return also leaves
    // the controller's hook alone if this dialog did not set it.
    void MIDICommandMappingDialog::stopLearning()
    {
        if (! isLearning)
            return;

        // Cleared before the hook is removed, so a message already posted to this dialog is
        // ignored when it is delivered.
        isLearning = false;
        learnButton.setButtonText (getText ("midi_learn"));
        learnButton.setColour (juce::TextButton::buttonColourId, Theme::accent());

        // Waits for a call of the hook in progress; the hook never runs after this.
        if (controller != nullptr)
            controller->onRawMessage.set (nullptr);
    }

    // Takes over the first message received while learning. For example, the bytes 0xB2 0x07 0x40
    // give channel 3, control change and number 7; the value 0x40 is not stored.
    void MIDICommandMappingDialog::handleLearnedMessage (const juce::MidiMessage& message)
    {
        // The message was posted from another thread, so learning may have been stopped between
        // its arrival and this call.
        if (! isLearning)
            return;

        const auto* raw = message.getRawData();
        const int status = message.getRawDataSize() > 0 ? raw[0] : 0;
        // The low four bits hold the channel counted from 0, so 1 is added. Status values from
        // 0xf0 up are system messages without a channel and pass 0.
        channel.setValue (status < 0xf0 ? (status & 0x0f) + 1 : 0);

        const int kind = status & 0xf0;
        // The sizes are checked because messages differ in length: a program change has two bytes,
        // so there is no third one to read and 0 stands in.
        const int second = message.getRawDataSize() > 2 ? raw[2] : 0;
        const int first = message.getRawDataSize() > 1 ? raw[1] : 0;
        int typeId = 0;

        if (status < 0xf0)
        {
            // By MIDI convention a note on with velocity 0 means note off. It must not be learned
            // as a note on, or releasing a key could set the mapping.
            if (kind == 0x90 && second != 0) typeId = 1;
            else if (kind == 0xb0) typeId = 2;
            else if (kind == 0xc0) typeId = 3;
        }

        // For any other kind of message the type and number keep their former values; the channel
        // has already been set above.
        if (typeId != 0)
        {
            messageTypeBox.setSelectedId (typeId, juce::dontSendNotification);
            data1.setValue (first);
        }

        // One message ends the run, whether or not its kind was recognised.
        stopLearning();
    }

    void MIDICommandMappingDialog::paint (juce::Graphics& g) { DialogForm::paintPanel (g, getLocalBounds()); }

    void MIDICommandMappingDialog::resized()
    {
        auto area = getLocalBounds().reduced (20);
        titleLabel.setBounds (area.removeFromTop (40));
        area.removeFromTop (15);
        // The buttons are as high as the rows leave room for at the full size, up to 50: 40 while
        // the slot row shows. A smaller dialog keeps them so and scrolls the rows.
        const int rowsHeight = (slotEditor.isVisible() ? 5 : 4) * (30 + 10) + 30 + 15;
        // Subtracts the two margins of 20, the title of 40 and its gap of 15. The rows need 5 * 40
        // + 45 = 245 with the slot row and 205 without it, so hiding that row frees 40 pixels, of
        // which the buttons use what they need up to 50.
        const int roomAtFullSize = defaultHeight - 20 - 40 - 15 - 20;
        DialogForm::placeButtonsRight (area.removeFromBottom (juce::jlimit (0, 50, roomAtFullSize - rowsHeight)), okButton, cancelButton, 100, 15);

        auto fields = body.place (area);
        DialogForm::Rows rows (fields, 30, 10, 150, 10);
        commandBox.setBounds (rows.captioned (&commandLabel));
        messageTypeBox.setBounds (rows.captioned (&messageTypeLabel));
        channel.setBounds (rows.captioned (&channelLabel).removeFromLeft (80));
        auto dataRow = rows.captioned (&data1Label);
        data1.setBounds (dataRow.removeFromLeft (80));
        dataRow.removeFromLeft (2 + 15 + 5);
        learnButton.setBounds (dataRow.removeFromLeft (juce::jmin (80, dataRow.getWidth())));

        // isVisible reports the field's own flag, so this also works before the dialog is on
        // screen. When the slot row is skipped, the toggle below moves up into its place.
        if (slotEditor.isVisible())
            slotEditor.setBounds (rows.captioned (&slotLabel).removeFromLeft (80));

        enabledToggle.setBounds (rows.next (30, 15));
    }
}
