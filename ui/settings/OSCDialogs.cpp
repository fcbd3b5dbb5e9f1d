/*
 * Runs two nested editors: one for an OSC host with its connection data and endpoint list, and one
 * for a single endpoint, which the host editor opens on top of itself. Each fills its fields from
 * a record when built and puts a new record together on request, so cancelling leaves the caller's
 * data as it was. The endpoint editor can also listen: it takes over the controller's message
 * handler, fills its fields from the first message and puts the old handler back. OK, cancel and
 * destruction all have to undo that takeover. A saved endpoint first goes into the host editor's
 * rows and reaches the caller as part of the host record.
 */
#include "ui/settings/OSCDialogs.h"

#include "app/DialogForm.h"
#include "app/Texts.h"
#include "app/Theme.h"
#include "control/Validation.h"

#include <cwctype>

namespace zentrel::ui::settings
{
    using namespace zentrel::app;
    using namespace zentrel::model;
    using namespace zentrel::control;

    using namespace zentrel::ui::settings::integration;

    namespace
    {
        // Turns a stored trigger number, counted from 0, into its text. The keys must stay in the
        // order of the items in triggerBox, whose ids are one higher: trigger 3 is item 4, config
        // load. The bound 5 is written by hand and has to grow with the table. A number outside it
        // gives an empty text, which makes describeEndpoint() leave out the brackets.
        juce::String oscTriggerName (int trigger)
        {
            static const char* keys[] = { "osc_trigger_startup", "osc_trigger_shutdown", "osc_trigger_both",
                                          "osc_trigger_config_load", "osc_trigger_config_unload" };
            return trigger >= 0 && trigger < 5 ? getText (keys[trigger]) : juce::String();
        }

        // Works like the trigger names, with type 1 as item 2 of typeBox, the float. A number
        // outside the table still needs a word, because describeEndpoint() prints the parentheses
        // in every case.
        juce::String oscValueTypeName (int type)
        {
            static const char* keys[] = { "osc_type_integer", "osc_type_float", "osc_type_string", "osc_type_bool" };
            return type >= 0 && type < 4 ? getText (keys[type]) : juce::String ("Unknown");
        }
    }

    //==============================================================================
    OSCEndpointDialog::OSCEndpointDialog (const OSCEndpoint& endpoint, OSCController* controllerToUse, LogFunction logToUse)
        : controller (controllerToUse), log (std::move (logToUse))
    {
        DialogForm::setUpTitle (titleLabel, getText ("osc_add_endpoint"), 18.0f);
        addAndMakeVisible (titleLabel);

        DialogForm::addCaption (body.content(), addressLabel, getText ("osc_endpoint"));
        addressEditor.setText (endpoint.endpoint, juce::dontSendNotification);
        addressEditor.setTooltip (getText ("osc_endpoint_tooltip"));
        // Border and background are not set here, because validate() hands those two colours to
        // the validation style.
        addressEditor.setColour (juce::TextEditor::textColourId, Theme::text());
        addressEditor.setColour (juce::TextEditor::highlightColourId, Theme::accent().withAlpha ((juce::uint8) 0x4c));
        addressEditor.setColour (juce::TextEditor::highlightedTextColourId, Theme::text());
        addressEditor.onTextChange = [this] { updateValidation(); };
        body.content().addAndMakeVisible (addressEditor);

        learnButton.setButtonText (getText ("osc_learn"));
        learnButton.setLookAndFeel (&learnLook);
        // Decided once, while the dialog is built; toggleLearn() asks the controller again at the
        // click, as it may have stopped by then.
        learnButton.setEnabled (controller != nullptr && controller->isRunning());
        learnButton.onClick = [this] { toggleLearn(); };
        body.content().addAndMakeVisible (learnButton);

        DialogForm::addCaption (body.content(), typeLabel, getText ("osc_type"));
        typeBox.addItem (getText ("osc_type_integer"), 1);
        typeBox.addItem (getText ("osc_type_float"), 2);
        typeBox.addItem (getText ("osc_type_string"), 3);
        typeBox.addItem (getText ("osc_type_bool"), 4);
        // JUCE keeps id 0 for "nothing selected", so stored numbers are shifted up by one here and
        // down again in getEndpoint(): valueType 2 selects item 3, the string. A number without an
        // item leaves the box empty.
        typeBox.setSelectedId (endpoint.valueType + 1, juce::dontSendNotification);
        typeBox.onChange = [this] { updateValueField(); };
        styleCombo (typeBox);
        body.content().addAndMakeVisible (typeBox);

        DialogForm::addCaption (body.content(), valueLabel, getText ("osc_value"));
        valueEditor.setText (endpoint.value, juce::dontSendNotification);
        styleEditor (valueEditor);
        // Both value fields start hidden; updateValueField() shows the one that fits the type.
        body.content().addChildComponent (valueEditor);
        boolBox.addItem ("true", 1);
        boolBox.addItem ("false", 2);
        // Just "false" and "0" select false; other text, an empty one included, selects true. This
        // is set for every type, so the box already has a choice when the user switches to bool.
        boolBox.setSelectedId (endpoint.value == "false" || endpoint.value == "0" ? 2 : 1, juce::dontSendNotification);
        styleCombo (boolBox);
        body.content().addChildComponent (boolBox);

        DialogForm::addCaption (body.content(), triggerLabel, getText ("osc_trigger"));
        triggerBox.addItem (getText ("osc_trigger_startup"), 1);
        triggerBox.addItem (getText ("osc_trigger_shutdown"), 2);
        triggerBox.addItem (getText ("osc_trigger_both"), 3);
        triggerBox.addItem (getText ("osc_trigger_config_load"), 4);
        triggerBox.addItem (getText ("osc_trigger_config_unload"), 5);
        triggerBox.setSelectedId (endpoint.trigger + 1, juce::dontSendNotification);
        styleCombo (triggerBox);
        body.content().addAndMakeVisible (triggerBox);

        showToggle (body.content(), enabledToggle, getText ("osc_enabled"), endpoint.enabled);

        DialogForm::showButtonPair (*this, okButton, getText ("button_ok"), okLook, cancelButton, getText ("button_cancel"), cancelLook);
        okButton.onClick = [this] { onOkClicked(); };
        cancelButton.onClick = [this]
        {
            stopLearning();
            if (onCancel) onCancel();
        };

        // The fields were filled without notifications, so the address colouring and the choice of
        // value field have to be brought up to date by hand.
        validate (true);
        updateValueField();
    }

    OSCEndpointDialog::~OSCEndpointDialog()
    {
        // The hook in the controller refers to this dialog, so it must be taken out while the
        // dialog is still whole.
        stopLearning();
        okButton.setLookAndFeel (nullptr);
        cancelButton.setLookAndFeel (nullptr);
        learnButton.setLookAndFeel (nullptr);
    }

    OSCEndpoint OSCEndpointDialog::getEndpoint() const
    {
        OSCEndpoint e;
        e.endpoint = addressEditor.getText();
        // The value comes from the field that the type shows; what the hidden one holds is
        // ignored. With item 4 selected, a "12" left in the text field is passed over and the
        // result is "true" or "false".
        if (typeBox.getSelectedId() == 4)
            e.value = boolBox.getSelectedId() == 1 ? "true" : "false";
        else
            e.value = valueEditor.getText();
        // An empty box reports id 0 and is stored as -1, a number the name lookups above can take.
        e.valueType = typeBox.getSelectedId() - 1;
        e.trigger = triggerBox.getSelectedId() - 1;
        e.enabled = enabledToggle.getToggleState();
        return e;
    }

    // Colours the address field and logs the outcome, but leaves the OK button alone: a bad
    // address may stand while the user types and is refused in onOkClicked(). The flag changes
    // nothing but the wording of the log line.
    void OSCEndpointDialog::validate (bool initial)
    {
        const auto text = addressEditor.getText();
        const bool valid = isValidOSCAddress (text);

        if (log)
            log (juce::String (initial ? "[OSCEndpointDialog] Initial validation: '" : "[OSCEndpointDialog] Validation: '")
                 + text + "' -> " + (valid ? "VALID" : "INVALID"));

        applyOSCValidationStyle (addressEditor, Theme::border(), Theme::secondaryBackground(), log);
    }

    void OSCEndpointDialog::updateValidation() { validate (false); }

    // Shows the box for bool and the text field for the other types; the two share one place in
    // the layout, so exactly one may be visible. The hidden field keeps its content, so switching
    // to bool and back loses no typed value. With no type selected the text field shows, without a
    // tooltip.
    void OSCEndpointDialog::updateValueField()
    {
        const auto id = typeBox.getSelectedId();
        const bool isBool = id == 4;
        boolBox.setVisible (isBool);
        valueEditor.setVisible (! isBool);

        if (isBool)
            boolBox.setTooltip (getText ("osc_value_tooltip_bool"));
        else if (id == 1)
            valueEditor.setTooltip (getText ("osc_value_tooltip_integer"));
        else if (id == 2)
            valueEditor.setTooltip (getText ("osc_value_tooltip_float"));
        else if (id == 3)
            valueEditor.setTooltip (getText ("osc_value_tooltip_string"));
        else
            valueEditor.setTooltip ({});
    }

    void OSCEndpointDialog::onOkClicked()
    {
        const auto address = addressEditor.getText();

        if (isValidOSCAddress (address))
        {
            // Learning ends before the callback, because the host editor answers onSave by closing
            // this dialog. Nothing after the callback touches a member.
            stopLearning();
            if (onSave) onSave();
            return;
        }

        // The dialog stays open with its fields unchanged, and learning, if it is on, goes on.
        DialogForm::showAlert (getText ("osc_validation_error_title"), validateOSCAddress (address), getText ("button_ok"));
    }

    void OSCEndpointDialog::toggleLearn()
    {
        // A second click ends listening without having learnt anything, and this works even if the
        // controller has stopped meanwhile.
        if (isLearning)
            stopLearning();
        else if (controller != nullptr && controller->isRunning())
            startLearning();
    }

    // Expects a controller and must not be called while learning is on, both of which
    // toggleLearn() checks. A second call in a row would save the hook itself as the displaced
    // handler, and the real one would be lost.
    void OSCEndpointDialog::startLearning()
    {
        isLearning = true;
        learnButton.setButtonText (getText ("osc_learning"));

        // The hook runs on the receive thread and posts only the first message to this dialog;
        // messages that arrive after it, before listening has ended on the message thread, are
        // dropped: nothing runs as a command while the dialog listens.
        displacedHandler = controller->onMessage.get();
        // Raised before the hook is made, so that the hook starts out with the number of this
        // session and not the previous one.
        ++learnSession;
        controller->onMessage = firstMessageHook (*this, &OSCEndpointDialog::learnSession, &OSCEndpointDialog::handleLearnedMessage);
    }

    void OSCEndpointDialog::stopLearning()
    {
        // Makes repeated calls harmless, and they are normal: after OK or a learnt message the
        // destructor calls this again. Without the check the second call would put the emptied
        // displacedHandler in place of the handler just restored.
        if (! isLearning)
            return;

        isLearning = false;
        learnButton.setButtonText (getText ("osc_learn"));

        // Waits for a call of the hook in progress; the hook never runs after this.
        if (controller != nullptr)
            controller->onMessage.set (std::move (displacedHandler));
        displacedHandler = nullptr;
    }

    void OSCEndpointDialog::handleLearnedMessage (const OSCController::SimpleOSCMessage& message)
    {
        // The message was posted from another thread, so it can arrive after a click or cancel has
        // ended learning; the fields then stay as the user left them.
        if (! isLearning)
            return;

        // Set without a notification, so onTextChange does not fire and the validation is called
        // by hand.
        addressEditor.setText (message.address, juce::dontSendNotification);
        updateValidation();

        // The first argument alone decides type and value; a message without arguments fills in
        // the address and leaves both as they are. An integer 5 selects item 1 with the text "5",
        // a string "go" selects item 3 with the text "go".
        if (! message.args.empty())
        {
            const auto& first = message.args.front();

            if (first.isInt() || first.isInt64())
            {
                typeBox.setSelectedId (1, juce::dontSendNotification);
                valueEditor.setText (juce::String ((juce::int64) first), juce::dontSendNotification);
            }
            else if (first.isDouble())
            {
                typeBox.setSelectedId (2, juce::dontSendNotification);
                valueEditor.setText (juce::String ((double) first), juce::dontSendNotification);
            }
            else if (first.isString())
            {
                typeBox.setSelectedId (3, juce::dontSendNotification);
                valueEditor.setText (first.toString(), juce::dontSendNotification);
            }

            // The type was changed silently too, so the matching value field has to be shown here.
            updateValueField();
        }

        // One message is enough: the button returns to its normal text and the controller gets its
        // own handler back.
        stopLearning();
    }

    void OSCEndpointDialog::paint (juce::Graphics& g) { DialogForm::paintPanel (g, getLocalBounds()); }

    void OSCEndpointDialog::resized()
    {
        auto area = getLocalBounds().reduced (20);
        titleLabel.setBounds (area.removeFromTop (50));
        area.removeFromTop (10);
        DialogForm::placeButtonsRight (area.removeFromBottom (juce::jmin (50, area.getHeight())), okButton, cancelButton, 100, 15);

        auto fields = body.place (area);
        DialogForm::Rows rows (fields, 30, 10, 100, 10);
        auto addressRow = rows.captioned (&addressLabel);
        // Button and gap come off the right end first, so a row of 300 pixels leaves 210 for the
        // address.
        learnButton.setBounds (addressRow.removeFromRight (80));
        addressRow.removeFromRight (10);
        addressEditor.setBounds (addressRow);

        typeBox.setBounds (rows.captioned (&typeLabel).removeFromLeft (150));

        auto valueRow = rows.captioned (&valueLabel);
        // Both fields get the same rectangle, as updateValueField() shows one at a time.
        valueEditor.setBounds (valueRow);
        boolBox.setBounds (valueRow);

        triggerBox.setBounds (rows.captioned (&triggerLabel).removeFromLeft (150));
        enabledToggle.setBounds (rows.next());
    }

    //==============================================================================
    OSCHostDialog::OSCHostDialog (const OSCHost& hostToEdit, OSCController* controllerToUse, OSCEndpointDialog::LogFunction logToUse)
        : host (hostToEdit), controller (controllerToUse), log (std::move (logToUse))
    {
        // The rows are a working copy with ids of their own; getHost() puts them back into the
        // record.
        endpoints.setAll (host.endpoints);

        // A host that already has a name counts as an existing one; there is no separate flag for
        // adding.
        DialogForm::setUpTitle (titleLabel, getText (host.name.isNotEmpty() ? "osc_edit_host" : "osc_add_host"), 20.0f);
        addAndMakeVisible (titleLabel);

        DialogForm::addCaption (body.content(), nameLabel, getText ("osc_host_name") + ":");
        nameEditor.setText (host.name, juce::dontSendNotification);
        styleEditor (nameEditor);
        nameEditor.onTextChange = [this] { validate(); };
        body.content().addAndMakeVisible (nameEditor);

        DialogForm::addCaption (body.content(), addressLabel, getText ("osc_host_address") + ":");
        addressEditor.setText (host.hostname, juce::dontSendNotification);
        addressEditor.setTooltip (getText ("osc_hostname_tooltip"));
        styleEditor (addressEditor);
        addressEditor.onTextChange = [this] { validate(); };
        body.content().addAndMakeVisible (addressEditor);

        DialogForm::setUpErrorLine (errorLabel);
        body.content().addAndMakeVisible (errorLabel);

        DialogForm::addCaption (body.content(), portLabel, getText ("osc_host_port") + ":");
        port.setup (body.content(), 5, "0123456789", 1, 65535);
        port.setValue (host.port);
        port.up.setLookAndFeel (&iconLook);
        port.down.setLookAndFeel (&iconLook);
        // A port that would wrap is refused like a bad address, so the reason shows while typing.
        port.editor.onTextChange = [this] { validate(); };

        showToggle (body.content(), enabledToggle, getText ("osc_host_enabled"), host.enabled);

        endpointList.setModel (this);
        styleListBox (endpointList);
        body.content().addAndMakeVisible (endpointList);

        // The pencil takes the look of "+" and "-" here, not the icon buttons' one.
        showListButtons (body.content(), addButton, removeButton, editButton, listButtonLook, &listButtonLook);

        wireListButtons (addButton, removeButton, editButton, endpoints, endpointList,
                         [this]
                         {
                             // The row is appended on saving and not on the click, so a cancelled
                             // dialog leaves no empty endpoint behind.
                             showEndpointDialog (OSCEndpoint{}, [this] (const OSCEndpoint& saved) { appendRow (endpoints, endpointList, saved); });
                         },
                         [this] (int row) { editEndpoint (row); });

        DialogForm::showButtonPair (*this, okButton, getText ("button_ok"), okLook, cancelButton, getText ("button_cancel"), cancelLook);
        wireOkCancel (okButton, cancelButton, onSave, onCancel, [this] { return validate(); });

        // Fields filled in code have not been checked yet; this disables OK at once when the
        // record is opened with, say, an empty name.
        validate();
    }

    OSCHostDialog::~OSCHostDialog()
    {
        endpointList.setModel (nullptr);
        // The casts give the list one element type; the buttons are of different classes, and the
        // loop could not deduce a common one.
        for (juce::Component* c : { (juce::Component*) &port.up, (juce::Component*) &port.down, (juce::Component*) &editButton,
                                    (juce::Component*) &addButton, (juce::Component*) &removeButton,
                                    (juce::Component*) &okButton, (juce::Component*) &cancelButton })
            c->setLookAndFeel (nullptr);
    }

    OSCHost OSCHostDialog::getHost() const
    {
        // Starts from the record the dialog was opened with, so whatever the form does not edit is
        // carried over.
        auto result = host;
        result.name = nameEditor.getText();
        result.hostname = addressEditor.getText();
        // No range check here: validate() keeps OK disabled while the port text has a problem.
        result.port = port.editor.getText().getIntValue();
        result.enabled = enabledToggle.getToggleState();
        result.endpoints = endpoints.all();
        return result;
    }

    // Accepts a dotted address of four numbers or a host name, ignoring spaces at either end. Text
    // that does not pass as four numbers is not refused yet but goes on to the host name rules, so
    // "a.b.c.d" is still accepted, as a name.
    bool OSCHostDialog::isValidHostAddress (const juce::String& text)
    {
        const auto address = text.trim();
        if (address.isEmpty())
            return false;

        juce::StringArray parts;
        parts.addTokens (address, ".", {});
        if (parts.size() == 4)
        {
            bool quad = true;
            for (auto& part : parts)
            {
                const auto v = part.getIntValue();
                if (v < 0 || v > 255 || (v == 0 && part != "0"))
                    quad = false;
            }
            if (quad)
                return true;
        }

        // The text is known not to be empty here, so both positions exist.
        const auto first = address[0];
        const auto last = address[address.length() - 1];
        if (first == '-' || first == '.' || last == '-' || last == '.')
            return false;

        for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            // Letters, digits, hyphens and dots pass, as in "studio-pc.local"; a space or
            // underscore inside the name, as in "my host", is refused.
            if (! (std::iswalnum ((wint_t) c) || c == '-' || c == '.'))
                return false;
        }
        return true;
    }

    // Checks name, address and port in that order and reports the first problem, since there is
    // one error line for all three. With an empty name and a bad port, the name is reported first
    // and the port once the name is filled in. An empty problem text means valid, and the same
    // result switches the OK button.
    bool OSCHostDialog::validate()
    {
        juce::String problem;

        if (nameEditor.getText().trim().isEmpty())
            problem = getText ("osc_validation_empty_name");
        else if (addressEditor.getText().trim().isEmpty())
            problem = getText ("osc_validation_empty_hostname");
        else if (! isValidHostAddress (addressEditor.getText()))
            problem = "Invalid IP address or hostname format";
        else
            problem = portProblem (port.editor.getText());

        errorLabel.setText (problem, juce::dontSendNotification);
        okButton.setEnabled (problem.isEmpty());
        return problem.isEmpty();
    }

    void OSCHostDialog::editEndpoint (int row)
    {
        // Covers a call without a selected row as well as one with a number past the end.
        if (! endpoints.contains (row))
            return;

        const auto id = endpoints.idAt (row);
        showEndpointDialog (endpoints[row], [this, id] (const OSCEndpoint& saved)
        {
            // Saved into the row it was opened on, wherever that row stands now; dropped when that
            // row was removed meanwhile.
            endpoints.replace (id, saved);
            endpointList.updateContent();
            endpointList.repaint();
        });
    }

    // Opens the endpoint editor for both adding and editing; the two differ only in what the given
    // function does with the saved record. On cancel that function is not called, so the rows stay
    // untouched.
    void OSCHostDialog::showEndpointDialog (const OSCEndpoint& endpoint, std::function<void (const OSCEndpoint&)> saved)
    {
        auto& dialog = endpointDialog.open (std::make_unique<OSCEndpointDialog> (endpoint, controller, log));
        auto* dialogPtr = &dialog;

        dialog.onSave = [this, dialogPtr, saved]
        {
            // The record has to be read before close(), as the pointer must not be used once the
            // dialog is closed.
            if (saved)
                saved (dialogPtr->getEndpoint());
            endpointDialog.close();
        };
        dialog.onCancel = [this] { endpointDialog.close(); };

        showCentredChild (*this, dialog, OSCEndpointDialog::defaultWidth, OSCEndpointDialog::defaultHeight);
    }

    // Gives, for example, "[trigger] /cue/1 = 5 (type)", with the two names taken from the
    // translated texts. The brackets drop out when the trigger number is unknown.
    juce::String OSCHostDialog::describeEndpoint (const OSCEndpoint& e)
    {
        juce::String text;
        const auto trigger = oscTriggerName (e.trigger);
        if (trigger.isNotEmpty())
            text << "[" << trigger << "]";
        text << " " << e.endpoint << " = " << e.value << " (" << oscValueTypeName (e.valueType) << ")";
        return text;
    }

    int OSCHostDialog::getNumRows() { return endpoints.size(); }

    void OSCHostDialog::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
    {
        if (! endpoints.contains (row))
            return;

        const auto& e = endpoints[row];
        if (selected)
            g.fillAll (selectedRowColour());

        // Centres the 16 pixel box in the row: a height of 30 puts its top at 7. Tick and cross
        // are drawn relative to this value.
        const float y = (float) (height - 16) / 2.0f;
        g.setColour (Theme::border());
        g.drawRect (juce::Rectangle<float> (10.0f, y, 16.0f, 16.0f), 1.0f);

        if (e.enabled)
        {
            juce::Path tick;
            tick.startNewSubPath (13.0f, y + 8.0f);
            tick.lineTo (17.0f, y + 12.0f);
            tick.lineTo (23.0f, y + 3.0f);
            g.setColour (Theme::accent());
            g.strokePath (tick, juce::PathStrokeType (2.0f));
            // The colour set last in either branch is the one the text below is drawn in: full for
            // an enabled endpoint, about half transparent for a disabled one.
            g.setColour (Theme::text());
        }
        else
        {
            g.setColour (Theme::text().withAlpha ((juce::uint8) 0x66));
            g.drawLine (13.0f, y + 3.0f, 23.0f, y + 13.0f, 2.0f);
            g.drawLine (23.0f, y + 3.0f, 13.0f, y + 13.0f, 2.0f);
            g.setColour (Theme::text().withAlpha ((juce::uint8) 0x80));
        }

        // The text starts 10 pixels right of the box, which ends at 26, and stops 10 before the
        // edge: a row of 400 leaves 354 for it. Longer text is cut with an ellipsis.
        g.drawText (describeEndpoint (e), 36, 0, width - 46, height, juce::Justification::centredLeft, true);
    }

    // Goes by the clicked row and not by the selection; editEndpoint() checks the number.
    void OSCHostDialog::listBoxItemDoubleClicked (int row, const juce::MouseEvent&) { editEndpoint (row); }

    void OSCHostDialog::paint (juce::Graphics& g) { DialogForm::paintPanel (g, getLocalBounds()); }

    void OSCHostDialog::resized()
    {
        auto area = getLocalBounds().reduced (20);
        titleLabel.setBounds (area.removeFromTop (40));
        area.removeFromTop (15);
        DialogForm::placeButtonsRight (area.removeFromBottom (45), okButton, cancelButton, 120, 15);
        area.removeFromBottom (15);

        auto fields = body.place (area);
        DialogForm::Rows rows (fields, 30, 10, 120, 10);
        nameEditor.setBounds (rows.captioned (&nameLabel));
        addressEditor.setBounds (rows.captioned (&addressLabel, 30, 5));
        errorLabel.setBounds (rows.next (20, 10));
        port.setBounds (rows.captioned (&portLabel).removeFromLeft (100));
        enabledToggle.setBounds (rows.next());

        // The buttons and a gap are taken from the bottom first, and the list gets the rest: 250
        // pixels left here give it 200.
        placeListButtons (fields.removeFromBottom (40), addButton, editButton, removeButton, 5);
        fields.removeFromBottom (10);

        endpointList.setBounds (fields);
    }
}
