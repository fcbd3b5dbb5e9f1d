#include "ui/settings/OSCDialogs.h"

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
        juce::String oscTriggerName (int trigger)
        {
            static const char* keys[] = { "osc_trigger_startup", "osc_trigger_shutdown", "osc_trigger_both",
                                          "osc_trigger_config_load", "osc_trigger_config_unload" };
            return trigger >= 0 && trigger < 5 ? getText (keys[trigger]) : juce::String();
        }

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
        titleLabel.setText (getText ("osc_add_endpoint"), juce::dontSendNotification);
        styleLabel (titleLabel, 18.0f, true);
        titleLabel.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (titleLabel);

        addressLabel.setText (getText ("osc_endpoint"), juce::dontSendNotification);
        styleLabel (addressLabel);
        addAndMakeVisible (addressLabel);
        addressEditor.setText (endpoint.endpoint, juce::dontSendNotification);
        addressEditor.setTooltip (getText ("osc_endpoint_tooltip"));
        addressEditor.setColour (juce::TextEditor::textColourId, Theme::text());
        addressEditor.setColour (juce::TextEditor::highlightColourId, Theme::accent().withAlpha ((juce::uint8) 0x4c));
        addressEditor.setColour (juce::TextEditor::highlightedTextColourId, Theme::text());
        addressEditor.onTextChange = [this] { updateValidation(); };
        addAndMakeVisible (addressEditor);

        learnButton.setButtonText (getText ("osc_learn"));
        learnButton.setLookAndFeel (&learnLook);
        learnButton.setEnabled (controller != nullptr && controller->isRunning());
        learnButton.onClick = [this] { toggleLearn(); };
        addAndMakeVisible (learnButton);

        typeLabel.setText (getText ("osc_type"), juce::dontSendNotification);
        styleLabel (typeLabel);
        addAndMakeVisible (typeLabel);
        typeBox.addItem (getText ("osc_type_integer"), 1);
        typeBox.addItem (getText ("osc_type_float"), 2);
        typeBox.addItem (getText ("osc_type_string"), 3);
        typeBox.addItem (getText ("osc_type_bool"), 4);
        typeBox.setSelectedId (endpoint.valueType + 1, juce::dontSendNotification);
        typeBox.onChange = [this] { updateValueField(); };
        styleCombo (typeBox);
        addAndMakeVisible (typeBox);

        valueLabel.setText (getText ("osc_value"), juce::dontSendNotification);
        styleLabel (valueLabel);
        addAndMakeVisible (valueLabel);
        valueEditor.setText (endpoint.value, juce::dontSendNotification);
        styleEditor (valueEditor);
        addChildComponent (valueEditor);
        boolBox.addItem ("true", 1);
        boolBox.addItem ("false", 2);
        boolBox.setSelectedId (endpoint.value == "false" || endpoint.value == "0" ? 2 : 1, juce::dontSendNotification);
        styleCombo (boolBox);
        addChildComponent (boolBox);

        triggerLabel.setText (getText ("osc_trigger"), juce::dontSendNotification);
        styleLabel (triggerLabel);
        addAndMakeVisible (triggerLabel);
        triggerBox.addItem (getText ("osc_trigger_startup"), 1);
        triggerBox.addItem (getText ("osc_trigger_shutdown"), 2);
        triggerBox.addItem (getText ("osc_trigger_both"), 3);
        triggerBox.addItem (getText ("osc_trigger_config_load"), 4);
        triggerBox.addItem (getText ("osc_trigger_config_unload"), 5);
        triggerBox.setSelectedId (endpoint.trigger + 1, juce::dontSendNotification);
        styleCombo (triggerBox);
        addAndMakeVisible (triggerBox);

        enabledToggle.setButtonText (getText ("osc_enabled"));
        enabledToggle.setToggleState (endpoint.enabled, juce::dontSendNotification);
        styleToggle (enabledToggle);
        addAndMakeVisible (enabledToggle);

        okButton.setButtonText (getText ("button_ok"));
        okButton.setLookAndFeel (&okLook);
        okButton.onClick = [this] { onOkClicked(); };
        addAndMakeVisible (okButton);
        cancelButton.setButtonText (getText ("button_cancel"));
        cancelButton.setLookAndFeel (&cancelLook);
        cancelButton.onClick = [this]
        {
            stopLearning();
            if (onCancel) onCancel();
        };
        addAndMakeVisible (cancelButton);

        validate (true);
        updateValueField();
    }

    OSCEndpointDialog::~OSCEndpointDialog()
    {
        stopLearning();
        okButton.setLookAndFeel (nullptr);
        cancelButton.setLookAndFeel (nullptr);
        learnButton.setLookAndFeel (nullptr);
    }

    OSCEndpoint OSCEndpointDialog::getEndpoint() const
    {
        OSCEndpoint e;
        e.endpoint = addressEditor.getText();
        if (typeBox.getSelectedId() == 4)
            e.value = boolBox.getSelectedId() == 1 ? "true" : "false";
        else
            e.value = valueEditor.getText();
        e.valueType = typeBox.getSelectedId() - 1;
        e.trigger = triggerBox.getSelectedId() - 1;
        e.enabled = enabledToggle.getToggleState();
        return e;
    }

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
            stopLearning();
            if (onSave) onSave();
            return;
        }

        // In the dialogs' own colours; it deletes itself when dismissed.
        auto* alert = new juce::AlertWindow (getText ("osc_validation_error_title"), validateOSCAddress (address),
                                             juce::MessageBoxIconType::NoIcon);
        alert->setColour (juce::AlertWindow::backgroundColourId, Theme::pick (0xffffffff, 0xff2d2d2d));
        alert->setColour (juce::AlertWindow::textColourId, Theme::pick (0xff2a2a2a, 0xffffffff));
        alert->setColour (juce::AlertWindow::outlineColourId, Theme::pick (0xffd0d0d0, 0xff444444));
        alert->addButton (getText ("button_ok"), 0, juce::KeyPress (juce::KeyPress::returnKey));
        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                button->setColour (juce::TextButton::buttonColourId, Theme::pick (0xffe8e8e8, 0xff3a3a3a));
                button->setColour (juce::TextButton::textColourOffId, Theme::pick (0xff2a2a2a, 0xffffffff));
                button->setColour (juce::TextButton::textColourOnId, Theme::pick (0xff2a2a2a, 0xffffffff));
            }
        alert->enterModalState (true, nullptr, true);
    }

    void OSCEndpointDialog::toggleLearn()
    {
        if (isLearning)
            stopLearning();
        else if (controller != nullptr && controller->isRunning())
            startLearning();
    }

    void OSCEndpointDialog::startLearning()
    {
        isLearning = true;
        learnButton.setButtonText (getText ("osc_learning"));

        // The hook runs on the receive thread: it only posts the first message to the message thread,
        // behind a pointer that goes null with this dialog. Messages that arrive after the first,
        // before listening has ended, go to the displaced handler as commands.
        displacedHandler = controller->onMessage.get();
        auto taken = std::make_shared<std::atomic<bool>> (false);
        juce::Component::SafePointer<OSCEndpointDialog> safeThis (this);
        auto previous = displacedHandler;
        const auto session = ++learnSession;

        controller->onMessage = [safeThis, taken, previous, session] (const OSCController::SimpleOSCMessage& message)
        {
            if (! taken->exchange (true))
            {
                // A message of an earlier listening that arrives late is not taken by a later one.
                juce::MessageManager::callAsync ([safeThis, message, session]
                {
                    if (auto* dialog = safeThis.getComponent())
                        if (dialog->learnSession == session)
                            dialog->handleLearnedMessage (message);
                });
            }
            else if (previous)
            {
                previous (message);
            }
        };
    }

    void OSCEndpointDialog::stopLearning()
    {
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
        if (! isLearning)
            return;

        addressEditor.setText (message.address, juce::dontSendNotification);
        updateValidation();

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

            updateValueField();
        }

        stopLearning();
    }

    void OSCEndpointDialog::paint (juce::Graphics& g) { paintDialogPanel (g, getLocalBounds()); }

    void OSCEndpointDialog::resized()
    {
        auto area = getLocalBounds().reduced (20);
        titleLabel.setBounds (area.removeFromTop (50));
        area.removeFromTop (10);

        auto row = [&area]
        {
            auto r = area.removeFromTop (30);
            area.removeFromTop (10);
            return r;
        };

        auto addressRow = row();
        addressLabel.setBounds (addressRow.removeFromLeft (100));
        addressRow.removeFromLeft (10);
        learnButton.setBounds (addressRow.removeFromRight (80));
        addressRow.removeFromRight (10);
        addressEditor.setBounds (addressRow);

        auto typeRow = row();
        typeLabel.setBounds (typeRow.removeFromLeft (100));
        typeRow.removeFromLeft (10);
        typeBox.setBounds (typeRow.removeFromLeft (150));

        auto valueRow = row();
        valueLabel.setBounds (valueRow.removeFromLeft (100));
        valueRow.removeFromLeft (10);
        valueEditor.setBounds (valueRow);
        boolBox.setBounds (valueRow);

        auto triggerRow = row();
        triggerLabel.setBounds (triggerRow.removeFromLeft (100));
        triggerRow.removeFromLeft (10);
        triggerBox.setBounds (triggerRow.removeFromLeft (150));

        enabledToggle.setBounds (row());

        auto buttons = getLocalBounds().reduced (20).removeFromBottom (50);
        cancelButton.setBounds (buttons.removeFromRight (100));
        buttons.removeFromRight (15);
        okButton.setBounds (buttons.removeFromRight (100));
    }

    //==============================================================================
    OSCHostDialog::OSCHostDialog (const OSCHost& hostToEdit, OSCController* controllerToUse, OSCEndpointDialog::LogFunction logToUse)
        : host (hostToEdit), controller (controllerToUse), log (std::move (logToUse))
    {
        endpoints.setAll (host.endpoints);

        titleLabel.setText (getText (host.name.isNotEmpty() ? "osc_edit_host" : "osc_add_host"), juce::dontSendNotification);
        styleLabel (titleLabel, 20.0f, true);
        titleLabel.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (titleLabel);

        nameLabel.setText (getText ("osc_host_name") + ":", juce::dontSendNotification);
        styleLabel (nameLabel);
        addAndMakeVisible (nameLabel);
        nameEditor.setText (host.name, juce::dontSendNotification);
        styleEditor (nameEditor);
        nameEditor.onTextChange = [this] { validate(); };
        addAndMakeVisible (nameEditor);

        addressLabel.setText (getText ("osc_host_address") + ":", juce::dontSendNotification);
        styleLabel (addressLabel);
        addAndMakeVisible (addressLabel);
        addressEditor.setText (host.hostname, juce::dontSendNotification);
        addressEditor.setTooltip (getText ("osc_hostname_tooltip"));
        styleEditor (addressEditor);
        addressEditor.onTextChange = [this] { validate(); };
        addAndMakeVisible (addressEditor);

        errorLabel.setFont (juce::Font (12.0f));
        errorLabel.setColour (juce::Label::textColourId, juce::Colour (0xffff0000));
        errorLabel.setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (errorLabel);

        portLabel.setText (getText ("osc_host_port") + ":", juce::dontSendNotification);
        styleLabel (portLabel);
        addAndMakeVisible (portLabel);
        port.setup (*this, 5, "0123456789", 1, 65535);
        port.setValue (host.port);
        port.up.setLookAndFeel (&iconLook);
        port.down.setLookAndFeel (&iconLook);
        // A port that would wrap is refused like a bad address, so the reason shows while typing.
        port.editor.onTextChange = [this] { validate(); };

        enabledToggle.setButtonText (getText ("osc_host_enabled"));
        enabledToggle.setToggleState (host.enabled, juce::dontSendNotification);
        styleToggle (enabledToggle);
        addAndMakeVisible (enabledToggle);

        endpointList.setModel (this);
        styleListBox (endpointList);
        addAndMakeVisible (endpointList);

        showListButtons (*this, addButton, removeButton, editButton, iconLook, &listButtonLook);

        addButton.onClick = [this]
        {
            showEndpointDialog (OSCEndpoint{}, [this] (const OSCEndpoint& saved)
            {
                endpoints.append (saved);
                endpointList.updateContent();
                endpointList.repaint();
            });
        };
        removeButton.onClick = [this]
        {
            const auto row = endpointList.getSelectedRow();
            if (endpoints.contains (row))
            {
                endpoints.erase (row);
                endpointList.updateContent();
                endpointList.repaint();
            }
        };
        editButton.onClick = [this]
        {
            const auto row = endpointList.getSelectedRow();
            if (row >= 0)
                editEndpoint (row);
        };

        okButton.setButtonText (getText ("button_ok"));
        okButton.setLookAndFeel (&okLook);
        okButton.onClick = [this]
        {
            if (validate() && onSave)
                onSave();
        };
        addAndMakeVisible (okButton);
        cancelButton.setButtonText (getText ("button_cancel"));
        cancelButton.setLookAndFeel (&cancelLook);
        cancelButton.onClick = [this] { if (onCancel) onCancel(); };
        addAndMakeVisible (cancelButton);

        validate();
    }

    OSCHostDialog::~OSCHostDialog()
    {
        endpointList.setModel (nullptr);
        for (juce::Component* c : { (juce::Component*) &port.up, (juce::Component*) &port.down, (juce::Component*) &editButton,
                                    (juce::Component*) &addButton, (juce::Component*) &removeButton,
                                    (juce::Component*) &okButton, (juce::Component*) &cancelButton })
            c->setLookAndFeel (nullptr);
    }

    OSCHost OSCHostDialog::getHost() const
    {
        auto result = host;
        result.name = nameEditor.getText();
        result.hostname = addressEditor.getText();
        result.port = port.editor.getText().getIntValue();
        result.enabled = enabledToggle.getToggleState();
        result.endpoints = endpoints.all();
        return result;
    }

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

        const auto first = address[0];
        const auto last = address[address.length() - 1];
        if (first == '-' || first == '.' || last == '-' || last == '.')
            return false;

        for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (! (std::iswalnum ((wint_t) c) || c == '-' || c == '.'))
                return false;
        }
        return true;
    }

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

    void OSCHostDialog::showEndpointDialog (const OSCEndpoint& endpoint, std::function<void (const OSCEndpoint&)> saved)
    {
        auto& dialog = endpointDialog.open (std::make_unique<OSCEndpointDialog> (endpoint, controller, log));
        auto* dialogPtr = &dialog;

        dialog.onSave = [this, dialogPtr, saved]
        {
            if (saved)
                saved (dialogPtr->getEndpoint());
            endpointDialog.close();
        };
        dialog.onCancel = [this] { endpointDialog.close(); };

        showCentredChild (*this, dialog, 400, 400);
    }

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
            g.setColour (Theme::text());
        }
        else
        {
            g.setColour (Theme::text().withAlpha ((juce::uint8) 0x66));
            g.drawLine (13.0f, y + 3.0f, 23.0f, y + 13.0f, 2.0f);
            g.drawLine (23.0f, y + 3.0f, 13.0f, y + 13.0f, 2.0f);
            g.setColour (Theme::text().withAlpha ((juce::uint8) 0x80));
        }

        g.drawText (describeEndpoint (e), 36, 0, width - 46, height, juce::Justification::centredLeft, true);
    }

    void OSCHostDialog::listBoxItemDoubleClicked (int row, const juce::MouseEvent&) { editEndpoint (row); }

    void OSCHostDialog::paint (juce::Graphics& g) { paintDialogPanel (g, getLocalBounds()); }

    void OSCHostDialog::resized()
    {
        auto area = getLocalBounds().reduced (20);
        titleLabel.setBounds (area.removeFromTop (40));
        area.removeFromTop (15);

        auto nameRow = area.removeFromTop (30);
        nameLabel.setBounds (nameRow.removeFromLeft (120));
        nameRow.removeFromLeft (10);
        nameEditor.setBounds (nameRow);
        area.removeFromTop (10);

        auto addressRow = area.removeFromTop (30);
        addressLabel.setBounds (addressRow.removeFromLeft (120));
        addressRow.removeFromLeft (10);
        addressEditor.setBounds (addressRow);
        area.removeFromTop (5);

        errorLabel.setBounds (area.removeFromTop (20));
        area.removeFromTop (10);

        auto portRow = area.removeFromTop (30);
        portLabel.setBounds (portRow.removeFromLeft (120));
        portRow.removeFromLeft (10);
        port.setBounds (portRow.removeFromLeft (100));
        area.removeFromTop (10);

        enabledToggle.setBounds (area.removeFromTop (30));
        area.removeFromTop (10);

        auto buttons = area.removeFromBottom (45);
        cancelButton.setBounds (buttons.removeFromRight (120));
        buttons.removeFromRight (15);
        okButton.setBounds (buttons.removeFromRight (120));
        area.removeFromBottom (15);

        auto listButtons = area.removeFromBottom (40);
        addButton.setBounds (listButtons.removeFromRight (40));
        listButtons.removeFromRight (5);
        editButton.setBounds (listButtons.removeFromRight (40));
        listButtons.removeFromRight (5);
        removeButton.setBounds (listButtons.removeFromRight (40));
        area.removeFromBottom (10);

        endpointList.setBounds (area);
    }
}
