/*
 * One panel edits a single OSC, MIDI or MQTT message, for a scene or for a marker on a clip, and
 * the free functions at the end open it in the dialog and write a marker's result back to the
 * list. The constructor fills the controls from the message and pairs them with captions in rows;
 * the update methods then show, hide and caption those rows as the combos change, and the two
 * layouts place them by the same combo ids. Saving checks the fields, builds a fresh message,
 * closes the panel and reports through the callback; cancelling reports false.
 */
#include "ui/slot_editor/MessageEditors.h"

#include <limits>

#include "app/DialogForm.h"
#include "app/Texts.h"
#include "app/Theme.h"
#include "control/MidiPorts.h"
#include "control/Validation.h"
#include "control/ValueText.h"
#include "ui/slot_editor/SlotEditIcons.h"

namespace zentrel::ui::slot_editor
{
    using namespace zentrel::app;
    using namespace zentrel::model;
    using namespace zentrel::control;

    // When this is off, alert still records its title and text but opens no window, so a failed
    // save can run without waiting for a click.
    bool MessageEditorPanel::showAlerts = true;

    namespace
    {
        // Ids start at 1 because a JUCE combo box returns 0 when nothing is selected. The code
        // relies on that 0 to recognise a stored value that the list does not offer.
        constexpr int triggerStartId = 1, triggerDelayId = 2, triggerEndId = 3;   // scene triggers
        // The offset keeps type 0 apart from an empty selection: type 0 gets id 100 and type 4
        // gets id 104, so an id below 100 means that nothing is chosen.
        constexpr int markerTriggerBaseId = 100;                                  // marker triggers: 100 + type
        // Connected devices are numbered from 1 in list order, so this id stays apart from theirs
        // as long as the list has fewer than 1000 names.
        constexpr int absentDeviceId = 1000;

        // The delay a text of the delay field stands for: its leading digits, never below 0 and
        // never beyond what the record holds (however many digits were typed).
        int delayFromText (const juce::String& text)
        {
            return juce::jmax (0, valuetext::toInt (text));
        }

        // The scene trigger item that shows a stored trigger: End stands for both values files
        // carry for it (2, and the 4 the editor writes); 0 for a value the list does not offer.
        int sceneTriggerItem (int trigger)
        {
            // The mapping cannot be turned round, because both End values share item 3 and all
            // unknown values share 0. saveAndClose therefore compares items and goes back to the
            // stored number when they match.
            return trigger == SceneTrigger::Start ? triggerStartId
                 : trigger == SceneTrigger::Delay ? triggerDelayId
                 : SceneTrigger::isEnd (trigger) ? triggerEndId : 0;
        }

        void styleField (juce::TextEditor& e)
        {
            e.setColour (juce::TextEditor::backgroundColourId, Theme::secondaryBackground());
            e.setColour (juce::TextEditor::textColourId, Theme::text());
            e.setColour (juce::TextEditor::outlineColourId, Theme::border());
            e.setColour (juce::TextEditor::focusedOutlineColourId, Theme::accent());
            // Text already in the field keeps the colour it was typed in unless told.
            e.applyColourToAllText (Theme::text(), true);
        }

        void styleCombo (juce::ComboBox& c)
        {
            c.setColour (juce::ComboBox::backgroundColourId, Theme::secondaryBackground());
            c.setColour (juce::ComboBox::textColourId, Theme::text());
            c.setColour (juce::ComboBox::outlineColourId, Theme::border());
        }

        // The order is the numbering of the stored MIDI types: index i gets item id i + 1, and
        // saving writes the id minus one. Control Change is index 2, has id 3 and is stored as 2.
        // Moving an entry would change what stored messages mean, and updateMidiFieldLabels
        // switches on the same ids.
        const char* const midiTypeKeys[] = { "midi_type_note_on", "midi_type_note_off", "midi_type_cc", "midi_type_program_change",
                                             "midi_type_pitch_bend", "midi_type_aftertouch", "midi_type_channel_pressure" };
        // The marker editor names the types in English in both languages.
        const char* const midiTypeNames[] = { "Note On", "Note Off", "Control Change", "Program Change",
                                              "Pitch Bend", "Aftertouch", "Channel Pressure" };
    }

    // The rows of all three message types are built whatever the type of m, so switching the type
    // keeps what was typed in the others while the panel is open. trigger and timeSeconds matter
    // for markers only; a scene takes its trigger and delay from the message itself.
    MessageEditorPanel::MessageEditorPanel (SlotEditDialog& d, Kind k, const SceneMessage& m, bool isEditing,
                                            int trigger, double timeSeconds, Result result)
        : dialog (d), kind (k), editing (isEditing), onResult (std::move (result)), stored (m)
    {
        // Setting the size calls resized at once, while rows is still empty, so at this first
        // layout rowLabel finds no captions.
        setSize (500, 600);
        const bool scene = kind == Kind::scene;
        // An empty function takes the place of a log callback that is not set, so the validation
        // helpers can call it without a test. The text handlers below keep their own copy.
        const auto logFn = dialog.log ? dialog.log : std::function<void (const juce::String&)> ([] (const juce::String&) {});

        // A marker gets the edit title even when it is new, because the add title needs a scene.
        DialogForm::setUpTitle (title, getText (scene && ! editing ? "scene_add_message" : "scene_edit_message"), 18.0f);
        addAndMakeVisible (title);

        // Trigger and time (markers) or trigger and delay (scenes).
        if (scene)
        {
            triggerCombo.addItem ("Start", triggerStartId);
            triggerCombo.addItem ("Delay", triggerDelayId);
            triggerCombo.addItem ("End", triggerEndId);
            triggerCombo.setSelectedId (sceneTriggerItem (m.trigger), juce::dontSendNotification);
            // A row ties a control to its caption. rowLabel searches this list by the control's
            // address, so a control that is not entered here has no caption to be moved or hidden
            // with it.
            rows.push_back ({ &triggerCombo, &label ("Trigger:") });
            delayEditor.setText (juce::String (m.delayMs), juce::dontSendNotification);
            // A length of 0 means no limit, so the digits can run past what an int holds;
            // delayFromText deals with that when the field is read.
            delayEditor.setInputRestrictions (0, "0123456789");
            styleField (delayEditor);
            delayEditor.setColour (juce::CaretComponent::caretColourId, Theme::text());
            rows.push_back ({ &delayEditor, &label ("Delay (ms):") });
            // The delay's chevrons: the text colour at rest, the accent under the pointer.
            const std::pair<juce::DrawableButton*, const char*> chevrons[] = { { &delayUpButton, "chevronupsolidfull_svg" },
                                                                               { &delayDownButton, "chevrondownsolidfull_svg" } };
            // DrawableButton makes its own copies of the images, so the two drawables may go away
            // at the end of each turn.
            for (auto& [button, icon] : chevrons)
            {
                auto normal = SlotEditIcons::make (icon, Theme::text());
                auto lit = SlotEditIcons::make (icon, Theme::accent());
                button->setImages (normal.get(), lit.get(), lit.get());
                button->setColour (juce::DrawableButton::backgroundColourId, Theme::panelBackground());
                button->setColour (juce::DrawableButton::backgroundOnColourId, Theme::accent().withAlpha (0.1f));
                button->setLookAndFeel (&themedButtonLook);
                // Added hidden; updateTriggerControls shows the chevrons together with the delay
                // field.
                addChildComponent (button);
            }
            delayUpButton.onClick = [this]
            {
                const int v = delayFromText (delayEditor.getText());
                // The step of 100 ms stops at the largest int instead of overflowing: 250 becomes
                // 350, while 2147483600 becomes 2147483647.
                delayEditor.setText (juce::String (v > std::numeric_limits<int>::max() - 100 ? std::numeric_limits<int>::max() : v + 100),
                                     juce::sendNotification);
            };
            delayDownButton.onClick = [this]
            {
                const int v = delayFromText (delayEditor.getText());
                // The step down ends at 0: 250 becomes 150, and both 100 and 40 become 0.
                delayEditor.setText (juce::String (v > 100 ? v - 100 : 0), juce::sendNotification);
            };
        }
        else
        {
            // The index of a key is the stored trigger type, so the order must stay: the pause
            // entry is index 2, gets id 102 and is read back as 2 in updateTriggerControls.
            const char* keys[] = { "messages_trigger_start", "messages_trigger_time", "messages_trigger_pause",
                                   "messages_trigger_resume", "messages_trigger_end" };
            for (int i = 0; i < 5; ++i)
                triggerCombo.addItem (getText (keys[i]), markerTriggerBaseId + i);
            triggerCombo.setSelectedId (markerTriggerBaseId + trigger, juce::dontSendNotification);
            // Held apart from the combo. If the stored type has no item, the combo stays empty,
            // updateTriggerControls leaves this value alone and saving reports it unchanged.
            triggerType = trigger;
            rows.push_back ({ &triggerCombo, &label (getText ("messages_trigger_type") + ":") });
            timeDisplay.setFont (juce::Font (16.0f, juce::Font::bold));
            timeDisplay.setJustificationType (juce::Justification::centred);
            timeDisplay.setColour (juce::Label::backgroundColourId, Theme::secondaryBackground());
            timeDisplay.setColour (juce::Label::textColourId, Theme::text());
            timeDisplay.setColour (juce::Label::outlineColourId, Theme::border());
            rows.push_back ({ &timeDisplay, &label (getText ("messages_trigger_time") + ":") });
            // Steps in seconds, listed as pairs of plus and minus with the reset last.
            // layOutMarker relies on this order: it stacks two neighbours in one column and places
            // the seventh button by itself.
            const std::pair<const char*, double> steps[] = { { "+1m", 60 }, { "-1m", -60 }, { "+1s", 1 }, { "-1s", -1 },
                                                             { "+0.1s", 0.1 }, { "-0.1s", -0.1 }, { "0:00.0", 0 } };
            for (auto& [text, step] : steps)
            {
                auto* b = timeButtons.add (new juce::TextButton (text));
                // The click handler runs long after this loop has ended, so it captures copies of
                // the step and of the reset flag.
                const double s = step;
                const bool reset = juce::String (text) == "0:00.0";
                b->onClick = [this, s, reset]
                {
                    // The time is held at 0 from below: from 30 seconds the step of minus one
                    // minute gives 0, not -30.
                    timePosition = reset ? 0.0 : juce::jmax (0.0, timePosition + s);
                    updateTimeLabel();
                };
            }
            // With another trigger the time starts at 0, whatever was passed in, and that is what
            // the row shows if the user then picks the time trigger.
            if (trigger == MessageTriggerType::TimePosition)
                timePosition = juce::jmax (0.0, timeSeconds);
            updateTimeLabel();
        }
        for (auto* b : timeButtons)
        {
            b->setColour (juce::TextButton::buttonColourId, Theme::secondaryBackground());
            b->setColour (juce::TextButton::textColourOffId, Theme::text());
            addAndMakeVisible (b);
        }
        styleCombo (triggerCombo);
        triggerCombo.onChange = [this] { updateTriggerControls(); };
        addAndMakeVisible (triggerCombo);
        addAndMakeVisible (timeDisplay);
        addAndMakeVisible (delayEditor);

        typeCombo.addItem ("OSC", 1);
        typeCombo.addItem ("MIDI", 2);
        typeCombo.addItem ("MQTT", 3);
        // The id is the stored type plus one, so a stored 1 selects MIDI. A type without an item,
        // say 7, asks for id 8, finds none and leaves the selected id at 0; saveAndClose takes
        // that as a kind it must keep untouched.
        typeCombo.setSelectedId (m.type + 1, juce::dontSendNotification);
        typeCombo.onChange = [this] { updateVisibleFields(); };
        rows.push_back ({ &typeCombo, &label (getText ("scene_message_type") + ":") });
        nameEditor.setText (m.name, juce::dontSendNotification);
        rows.push_back ({ &nameEditor, &label (getText ("scene_message_name") + ":") });

        // OSC
        addressEditor.setText (m.oscAddress, juce::dontSendNotification);
        addressEditor.setTooltip (getText ("osc_endpoint_tooltip"));
        // The scene editor's address, topic and payload labels carry no colon.
        const juce::String colon (scene ? "" : ":");
        rows.push_back ({ &addressEditor, &label (getText ("scene_osc_address") + colon) });
        valueTypeCombo.addItem (getText ("osc_type_integer"), 1);
        valueTypeCombo.addItem (getText ("osc_type_float"), 2);
        valueTypeCombo.addItem (getText ("osc_type_string"), 3);
        valueTypeCombo.addItem (getText ("osc_type_bool"), 4);
        valueTypeCombo.setSelectedId (m.oscValueType + 1, juce::dontSendNotification);
        valueTypeCombo.onChange = [this] { updateOscValueTooltip(); };
        rows.push_back ({ &valueTypeCombo, &label (getText ("osc_type") + ":") });
        valueEditor.setText (m.oscValue, juce::dontSendNotification);
        rows.push_back ({ &valueEditor, &label (getText ("osc_value") + ":") });
        // This list has no row of its own. It stands in for the value field when the type is
        // boolean, at the same bounds and under the same caption.
        boolCombo.addItem ("true", 1);
        boolCombo.addItem ("false", 2);
        // A stored boolean shows as the engine sends it ("1", "yes" and "on" are true as well).
        if (m.oscValueType == OSCValueType::Bool)
            boolCombo.setSelectedId (valuetext::toBool (m.oscValue) ? 1 : 2, juce::dontSendNotification);
        const auto hosts = dialog.getOscHosts ? dialog.getOscHosts() : std::vector<OSCHost>();
        // The id is the host's position plus one. saveAndClose fetches the list again and reads
        // the entry at id minus one, so the order has to hold while the panel is open. If two
        // hosts share a hostname and port, the later one ends up selected.
        for (size_t i = 0; i < hosts.size(); ++i)
        {
            hostCombo.addItem (hosts[i].name + " (" + hosts[i].hostname + ":" + juce::String (hosts[i].port) + ")", (int) i + 1);
            if (hosts[i].hostname == m.oscHostname && hosts[i].port == m.oscPort)
                hostCombo.setSelectedId ((int) i + 1, juce::dontSendNotification);
        }
        // The note is added but not selected, so saving still finds that no host was chosen unless
        // the user picks the note.
        if (scene && hostCombo.getNumItems() == 0)
            hostCombo.addItem (getText ("no_hosts_configured"), 1);
        rows.push_back ({ &hostCombo, &label (getText ("scene_osc_host") + ":") });

        // MIDI. The scene editor keeps a stored device that is not connected now as the message's
        // device, shown as absent; the marker editor then shows no device, and saving needs one.
        storedDevice = scene && m.type == SceneMessageType::MIDI ? m.midiDeviceName : juce::String();
        juce::StringArray devices;
        // A scene gets its names from getMidiOutputDeviceNames, a marker from the dialog's
        // callback; when that callback is not set, the marker's list stays empty.
        if (scene)
            devices = getMidiOutputDeviceNames();
        else if (dialog.getMidiDeviceNames)
            for (auto& name : dialog.getMidiDeviceNames())
                devices.add (name);
        for (int i = 0; i < devices.size(); ++i)
        {
            deviceCombo.addItem (devices[i], i + 1);
            if (devices[i] == m.midiDeviceName)
                deviceCombo.setSelectedId (i + 1, juce::dontSendNotification);
        }
        if (storedDevice.isNotEmpty() && ! devices.contains (storedDevice))
        {
            // The item's text carries the note about absence and so cannot serve as a device name.
            // The special id tells saveAndClose to take the plain name from storedDevice instead.
            deviceCombo.addItem (storedDevice + " " + getText ("midi_device_absent"), absentDeviceId);
            deviceCombo.setSelectedId (absentDeviceId, juce::dontSendNotification);
        }
        // A scene message that names no device (a new one, or one of another kind) takes the first port.
        if (scene && deviceCombo.getSelectedId() == 0 && ! devices.isEmpty())
            deviceCombo.setSelectedId (1, juce::dontSendNotification);
        rows.push_back ({ &deviceCombo, &label (getText ("scene_midi_device") + ":") });
        for (int i = 0; i < 7; ++i)
            midiTypeCombo.addItem (scene ? getText (midiTypeKeys[i]) : juce::String (midiTypeNames[i]), i + 1);
        midiTypeCombo.setSelectedId (m.midiType + 1, juce::dontSendNotification);
        midiTypeCombo.onChange = [this] { updateMidiFieldLabels(); };
        rows.push_back ({ &midiTypeCombo, &label (getText (scene ? "midi_message_type" : "scene_midi_type") + ":") });
        channelEditor.setText (juce::String (m.midiChannel), juce::dontSendNotification);
        data1Editor.setText (juce::String (m.midiData1), juce::dontSendNotification);
        data2Editor.setText (juce::String (m.midiData2), juce::dontSendNotification);
        // Typing is limited to digits for scenes only. A marker's fields accept other text too,
        // and saveAndClose turns it into a number with toInt.
        if (scene)
        {
            channelEditor.setInputRestrictions (2, "0123456789");
            data1Editor.setInputRestrictions (3, "0123456789");
            data2Editor.setInputRestrictions (3, "0123456789");
        }
        rows.push_back ({ &channelEditor, &label (getText ("scene_midi_channel") + ":") });
        rows.push_back ({ &data1Editor, &label (getText ("scene_midi_note") + ":") });
        rows.push_back ({ &data2Editor, &label (getText ("scene_midi_velocity") + ":") });
        learnButton.setButtonText (getText ("midi_learn"));
        learnButton.setColour (juce::TextButton::buttonColourId, Theme::secondaryBackground());
        learnButton.setColour (juce::TextButton::textColourOffId, Theme::text());
        learnButton.onClick = [this]
        {
            midiLearnActive = ! midiLearnActive;
            learnButton.setButtonText (getText (midiLearnActive ? "midi_learning" : "midi_learn"));
            learnButton.setColour (juce::TextButton::buttonColourId, midiLearnActive ? Theme::accent() : Theme::secondaryBackground());
        };
        addChildComponent (learnButton);

        // MQTT
        const auto brokers = dialog.getMqttBrokers ? dialog.getMqttBrokers() : std::vector<MQTTBroker>();
        // A broker without a name is skipped but still uses up its number: with an unnamed first
        // entry, the second gets id 2. The gaps do no harm, because a message refers to its broker
        // by name and saving reads the selected text, not the id.
        for (size_t i = 0; i < brokers.size(); ++i)
        {
            if (brokers[i].name.isEmpty())
                continue;
            brokerCombo.addItem (brokers[i].name, (int) i + 1);
            if (brokers[i].name == m.mqttBrokerName)
                brokerCombo.setSelectedId ((int) i + 1, juce::dontSendNotification);
        }
        if (scene && brokerCombo.getNumItems() == 0)
            brokerCombo.addItem (getText ("no_brokers_configured"), 1);
        rows.push_back ({ &brokerCombo, &label (getText ("scene_mqtt_broker") + ":") });
        topicEditor.setText (m.mqttTopic, juce::dontSendNotification);
        topicEditor.setTooltip (getText ("mqtt_topic_tooltip"));
        rows.push_back ({ &topicEditor, &label (getText ("scene_mqtt_topic") + colon) });
        payloadEditor.setText (m.mqttPayload, juce::dontSendNotification);
        payloadEditor.setTooltip (getText ("mqtt_payload_tooltip"));
        payloadEditor.setMultiLine (scene);
        payloadEditor.setReturnKeyStartsNewLine (scene);
        rows.push_back ({ &payloadEditor, &label (getText ("scene_mqtt_payload") + colon) });

        for (auto* e : { &nameEditor, &addressEditor, &valueEditor, &channelEditor, &data1Editor, &data2Editor, &topicEditor, &payloadEditor })
            styleField (*e);
        for (auto* c : { &typeCombo, &valueTypeCombo, &boolCombo, &hostCombo, &deviceCombo, &midiTypeCombo, &brokerCombo })
            styleCombo (*c);
        // Everything in the rows starts visible; the update calls at the end of the constructor
        // hide what the chosen type and trigger do not use.
        for (auto& [control, rowLabelComponent] : rows)
            addAndMakeVisible (control);
        addChildComponent (boolCombo);

        const auto outline = Theme::pick (0xffd0d0d0, 0xff444444), background = Theme::pick (0xffe8e8e8, 0xff3a3a3a);
        // The texts were set without notification, so the handlers below have not run. Styling
        // here marks a stored address or topic as valid or not from the moment the panel opens.
        OSCValidation::applyValidationStyle (addressEditor, outline, background, logFn);
        MQTTValidation::applyValidationStyle (topicEditor, outline, background, logFn);
        // The colours and the log function are captured by value because they are locals of the
        // constructor, while the handler lives as long as the field.
        addressEditor.onTextChange = [this, outline, background, logFn] { OSCValidation::applyValidationStyle (addressEditor, outline, background, logFn); };
        topicEditor.onTextChange = [this, outline, background, logFn] { MQTTValidation::applyValidationStyle (topicEditor, outline, background, logFn); };

        enabledToggle.setButtonText (getText ("scene_message_enabled"));
        enabledToggle.setToggleState (m.enabled, juce::dontSendNotification);
        enabledToggle.setColour (juce::ToggleButton::textColourId, Theme::text());
        enabledToggle.setColour (juce::ToggleButton::tickColourId, Theme::accent());
        addAndMakeVisible (enabledToggle);

        if (scene)
        {
            // The scene editor's buttons are plain ones on the secondary background.
            okButton.setButtonText (getText ("ok"));
            cancelButton.setButtonText (getText ("cancel"));
            for (auto* b : { &okButton, &cancelButton })
            {
                b->setColour (juce::TextButton::buttonColourId, Theme::secondaryBackground());
                b->setColour (juce::TextButton::textColourOffId, Theme::text());
                addAndMakeVisible (b);
            }
        }
        else
            DialogForm::showButtonPair (*this, okButton, getText ("ok"), okLook, cancelButton, getText ("cancel"), cancelLook);
        okButton.onClick = [this] { saveAndClose(); };
        cancelButton.onClick = [this] { cancel(); };

        // The value's tooltip follows a change of its type only.
        updateTriggerControls();
        // The combos got their first selection without notification, so their handlers have not
        // run and these calls bring captions and visibility in line. They must come after the rows
        // are complete, because the update methods use some results of rowLabel without a null
        // test.
        updateMidiFieldLabels();
        updateVisibleFields();
    }

    // A component holds its look-and-feel as a bare pointer. The buttons let go of theirs here,
    // before the members are destroyed, so none is left pointing at an object that is already
    // gone.
    MessageEditorPanel::~MessageEditorPanel()
    {
        delayUpButton.setLookAndFeel (nullptr);
        delayDownButton.setLookAndFeel (nullptr);
        okButton.setLookAndFeel (nullptr);
        cancelButton.setLookAndFeel (nullptr);
    }

    // Makes a caption, adds it to the panel and returns it, so the constructor can put its address
    // into a row. The pointers in rows stay good while labels grows, because each label is
    // allocated separately.
    juce::Label& MessageEditorPanel::label (const juce::String& text)
    {
        auto* l = labels.add (new juce::Label ({}, text));
        l->setColour (juce::Label::textColourId, Theme::text());
        addAndMakeVisible (l);
        return *l;
    }

    // Returns null for a control that has no row, such as boolCombo or the learn button. Callers
    // that may pass one of those, or that may run before the rows exist, have to test the result.
    juce::Label* MessageEditorPanel::rowLabel (juce::Component& control) const
    {
        for (auto& [c, l] : rows)
            if (c == &control)
                return l;
        return nullptr;
    }

    //==============================================================================
    void MessageEditorPanel::updateTimeLabel()
    {
        // Works in whole tenths, rounded to the nearest, so that repeated steps of 0.1 do not show
        // their floating-point error. For 83.46 seconds n is 835: 835 / 600 gives 1 minute, 83 -
        // 60 gives 23 seconds and 835 % 10 gives 5, shown as 01:23.5. timePosition itself is not
        // rounded.
        const int n = (int) (timePosition * 10.0 + 0.5);
        timeDisplay.setText (juce::String::formatted ("%02d:%02d.%d", n / 600, n / 10 - (n / 600) * 60, n % 10), juce::dontSendNotification);
    }

    // Shows the time row for a marker's time trigger, or the delay row for a scene's Delay
    // trigger. The layout must follow, since layOutMarker gives the time row no space while it is
    // hidden; layOutScene keeps the place of the delay row free.
    void MessageEditorPanel::updateTriggerControls()
    {
        if (kind == Kind::marker)
        {
            // An empty selection has id 0 and fails this test, so a stored trigger type that the
            // list does not offer survives.
            if (triggerCombo.getSelectedId() >= markerTriggerBaseId)
                triggerType = triggerCombo.getSelectedId() - markerTriggerBaseId;
            const bool show = triggerType == MessageTriggerType::TimePosition;
            timeDisplay.setVisible (show);
            rowLabel (timeDisplay)->setVisible (show);
            for (auto* b : timeButtons)
                b->setVisible (show);
        }
        else
        {
            const bool show = triggerCombo.getSelectedId() == triggerDelayId;
            delayEditor.setVisible (show);
            rowLabel (delayEditor)->setVisible (show);
            delayUpButton.setVisible (show);
            delayDownButton.setVisible (show);
        }
        // The row of the other kind is never shown.
        if (kind == Kind::marker)
            delayEditor.setVisible (false);
        else
            timeDisplay.setVisible (false);
        resized();
    }

    // Shows the rows of the chosen message type and hides the others with their captions. With no
    // type selected the id is 0 and all three groups are hidden, leaving the fields common to
    // every message.
    void MessageEditorPanel::updateVisibleFields()
    {
        const int id = typeCombo.getSelectedId();
        auto show = [this] (juce::Component& c, bool visible)
        {
            c.setVisible (visible);
            if (auto* l = rowLabel (c))
                l->setVisible (visible);
        };
        const bool osc = id == 1, midi = id == 2, mqtt = id == 3;
        const bool boolValue = valueTypeCombo.getSelectedId() == 4;
        show (addressEditor, osc);
        show (valueTypeCombo, osc);
        show (valueEditor, osc);
        // The call before this one has set the caption for both forms of the value; now either the
        // text field or the true/false list is shown under it. This has to follow that call, which
        // would otherwise bring the text field back for a boolean.
        valueEditor.setVisible (osc && ! boolValue);
        boolCombo.setVisible (osc && boolValue);
        show (hostCombo, osc);
        show (deviceCombo, midi);
        learnButton.setVisible (midi && kind == Kind::scene);
        show (midiTypeCombo, midi);
        show (channelEditor, midi);
        show (data1Editor, midi);
        show (data2Editor, midi);
        show (brokerCombo, mqtt);
        show (topicEditor, mqtt);
        show (payloadEditor, mqtt);
        // Must come after the data rows were shown above, because it hides again those that the
        // chosen MIDI type does not use.
        if (midi)
            updateMidiFieldLabels();
        resized();
    }

    // Besides the tooltip, this swaps the value's text field and the true/false list when the
    // value type changes. The text of the field stays, so going to boolean and back loses nothing
    // that was typed.
    void MessageEditorPanel::updateOscValueTooltip()
    {
        const int id = valueTypeCombo.getSelectedId();
        const char* keys[] = { "osc_value_tooltip_integer", "osc_value_tooltip_float", "osc_value_tooltip_string", "osc_value_tooltip_bool" };
        const auto tip = id >= 1 && id <= 4 ? getText (keys[id - 1]) : juce::String();
        const bool osc = typeCombo.getSelectedId() == 1;
        if (id == 4)
        {
            // A message that was not boolean has nothing selected in this list. Choosing true here
            // avoids a blank list, which saveAndClose would write as false, since it writes true
            // for id 1 alone; an earlier choice is kept.
            if (boolCombo.getSelectedId() == 0)
                boolCombo.setSelectedId (1, juce::dontSendNotification);
            boolCombo.setTooltip (tip);
            boolCombo.setVisible (osc);
            valueEditor.setVisible (false);
        }
        else
        {
            valueEditor.setTooltip (tip);
            valueEditor.setVisible (osc);
            boolCombo.setVisible (false);
        }
        resized();
    }

    void MessageEditorPanel::updateMidiFieldLabels()
    {
        // The marker editor's note and velocity rows are fixed: always shown with the MIDI group.
        if (kind == Kind::marker)
            return;
        const int id = midiTypeCombo.getSelectedId();
        const bool midi = typeCombo.getSelectedId() == 2;
        juce::String l1, l2;
        // l1 and l2 are text keys, and an empty key hides its row. Program Change (id 4) has one
        // number and so loses the second row; Pitch Bend (5), Channel Pressure (7) and an empty
        // selection leave both keys empty and hide both rows.
        switch (id)
        {
            case 1: case 2: l1 = "midi_note"; l2 = "midi_velocity"; break;
            case 3: l1 = "midi_cc_number"; l2 = "midi_cc_value"; break;
            case 4: l1 = "midi_program"; break;
            case 6: l1 = "midi_note"; l2 = "midi_pressure"; break;
            default: break;
        }
        // The caption is set even while another message type is shown, so it is already right when
        // the user turns to MIDI. With an empty key the old caption stays, as it is hidden anyway.
        auto apply = [this, midi] (juce::TextEditor& field, const juce::String& key)
        {
            auto* l = rowLabel (field);
            if (key.isNotEmpty())
                l->setText (getText (key) + ":", juce::dontSendNotification);
            field.setVisible (midi && key.isNotEmpty());
            l->setVisible (midi && key.isNotEmpty());
        };
        apply (data1Editor, l1);
        apply (data2Editor, l2);
        resized();
    }

    //==============================================================================
    void MessageEditorPanel::alert (const juce::String& titleKey, const juce::String& text)
    {
        // The title arrives as a text key, the text already translated. Both are recorded whether
        // or not a window opens, and saveAndClose clears them at its start, so after a failed
        // check they describe that attempt.
        lastAlertTitle = getText (titleKey);
        lastAlertText = text;
        if (showAlerts)
            DialogForm::showAlert (lastAlertTitle, text, getText ("button_ok"));
    }

    // Returns true once the message has been reported. A failed check gives an alert and returns
    // false with the panel still open and its fields unchanged, so the user can correct them. The
    // result starts as a new message, not as a copy of the stored one: turning a MIDI message into
    // OSC leaves its MIDI settings behind.
    bool MessageEditorPanel::saveAndClose()
    {
        // A second click, or a save after a cancel, must not report again.
        if (reported)
            return false;
        lastAlertTitle = {};
        lastAlertText = {};
        const bool scene = kind == Kind::scene;
        const juce::String prefix = scene ? "[Scene] " : "[Messages] ";
        SceneMessage r;
        r.name = nameEditor.getText();
        r.enabled = enabledToggle.getToggleState();
        // A marker needs a name, and one made of spaces alone does not count; a scene message may
        // be saved without one.
        if (! scene && r.name.trim().isEmpty())
        {
            alert ("osc_validation_error_title", getText ("osc_validation_empty_name"));
            return false;
        }
        if (scene)
        {
            // A trigger left as it opened keeps its stored value (a file's End is 2, the editor's
            // 4; a value the list does not offer stays as it was), so the file and the engine
            // still agree after an edit of something else.
            const int t = triggerCombo.getSelectedId();
            // A stored 2 opens as End, item 3; if End is still selected, 3 equals 3 and the 2 is
            // kept, even after a detour through Start. Going from a stored Start to End writes
            // EndAsEvent. A stored 9 has item 0, matches the empty selection and stays 9.
            r.trigger = t == sceneTriggerItem (stored.trigger) ? stored.trigger
                      : t == triggerStartId ? SceneTrigger::Start : t == triggerDelayId ? SceneTrigger::Delay
                      : t == triggerEndId ? SceneTrigger::EndAsEvent : -1;
            // The delay field keeps its digits while it is hidden, so they count only when Delay
            // is selected; otherwise 0 is saved.
            r.delayMs = t == triggerDelayId ? delayFromText (delayEditor.getText()) : 0;
        }
        const int id = typeCombo.getSelectedId();
        dialog.writeLog (prefix + "SaveAndClose called, selectedType=" + juce::String (id));
        if (id == 1)
        {
            const auto address = addressEditor.getText();
            dialog.writeLog (prefix + "Validating OSC address: '" + address + "'");
            if (! OSCValidation::isValidOSCAddress (address))
            {
                const auto error = OSCValidation::validateOSCAddress (address);
                dialog.writeLog (prefix + "VALIDATION FAILED! Error: " + error);
                alert ("osc_validation_error_title", error);
                return false;
            }
            const int host = hostCombo.getSelectedId();
            if (host == 0)
            {
                alert ("osc_validation_error_title", getText ("osc_validation_empty_hostname"));
                return false;
            }
            const int valueType = valueTypeCombo.getSelectedId();
            // A boolean skips this test because its value comes from the list, and the hidden text
            // field may well be empty.
            if (valueType != 4 && valueEditor.getText().trim().isEmpty())
            {
                alert ("osc_validation_error_title", getText ("osc_validation_empty_value"));
                return false;
            }
            if (! scene)
                dialog.writeLog (prefix + "Validation passed, saving OSC message");
            r.type = SceneMessageType::OSC;
            r.oscAddress = address;
            // A value type the list does not offer stays as it was stored.
            r.oscValueType = valueType == 0 ? stored.oscValueType : valueType - 1;
            // A boolean is written back as a word, so a stored "yes" is saved as "true". The other
            // types keep the text exactly as typed; trimming served the test for emptiness only.
            r.oscValue = valueType == 4 ? juce::String (boolCombo.getSelectedId() == 1 ? "true" : "false") : valueEditor.getText();
            if (dialog.getOscHosts)
            {
                const auto hosts = dialog.getOscHosts();
                // The list is fetched anew and may have become shorter since the panel opened. An
                // id past its end leaves the host and port at the defaults of a new message.
                if (host >= 1 && host - 1 < (int) hosts.size())
                {
                    r.oscHostname = hosts[(size_t) host - 1].hostname;
                    r.oscPort = hosts[(size_t) host - 1].port;
                }
            }
            else if (scene)
            {
                // Used when the dialog supplies no host source. The host list then holds nothing
                // but its note, and the user has to pick that note to get past the host check.
                r.oscHostname = "localhost";
                r.oscPort = 9000;
            }
        }
        else if (id == 2)
        {
            // For the absent device the text of the item includes the note, so the name comes from
            // storedDevice. An empty selection gives an empty name.
            const auto device = deviceCombo.getSelectedId() == absentDeviceId ? storedDevice : deviceCombo.getText();
            // A scene may be saved with no device, for example where no MIDI output exists; a
            // marker may not.
            if (! scene && device.isEmpty())
            {
                alert ("midi_validation_error_title", getText ("midi_validation_empty_device"));
                return false;
            }
            r.type = SceneMessageType::MIDI;
            r.midiDeviceName = device;
            // A MIDI type the list does not offer stays as it was stored.
            r.midiType = midiTypeCombo.getSelectedId() == 0 ? stored.midiType : midiTypeCombo.getSelectedId() - 1;
            // The numbers are read from all three fields whatever the MIDI type, including rows
            // that updateMidiFieldLabels has hidden, so a second data value survives a change to
            // Program Change.
            r.midiChannel = valuetext::toInt (channelEditor.getText());
            r.midiData1 = valuetext::toInt (data1Editor.getText());
            r.midiData2 = valuetext::toInt (data2Editor.getText());
        }
        else if (id == 3)
        {
            // The selected id is tested first, so the text counts only when it belongs to a chosen
            // item.
            const auto broker = brokerCombo.getSelectedId() != 0 ? brokerCombo.getText() : juce::String();
            if (broker.isEmpty())
            {
                alert ("mqtt_validation_error_title", getText ("mqtt_validation_empty_broker"));
                return false;
            }
            r.type = SceneMessageType::MQTT;
            r.mqttBrokerName = broker;
            const auto topic = topicEditor.getText();
            if (! MQTTValidation::isValidMQTTTopic (topic))
            {
                alert ("mqtt_validation_error_title", MQTTValidation::validateMQTTTopic (topic));
                return false;
            }
            const auto payload = payloadEditor.getText();
            if (payload.isEmpty())
            {
                alert ("mqtt_validation_error_title", getText ("mqtt_validation_empty_payload"));
                return false;
            }
            r.mqttTopic = topic;
            r.mqttPayload = payload;
        }
        else
        {
            // A kind the editor does not know is kept with all its fields; only what the editor
            // shows for every kind can change.
            auto kept = stored;
            kept.name = r.name;
            kept.enabled = r.enabled;
            kept.trigger = r.trigger;
            kept.delayMs = r.delayMs;
            r = kept;
        }

        // Set before the panel is closed, so that a save or cancel arriving while it closes does
        // nothing.
        reported = true;
        // Closing may destroy this panel. What the callback needs is therefore copied into locals
        // first, and no member is used after closeChildEditor.
        auto report = onResult;
        const int trigger = triggerType;
        const double time = timePosition;
        dialog.closeChildEditor (this);
        if (report)
            report (true, r, trigger, time);
        return true;
    }

    // Follows the order of saveAndClose: mark as reported, copy the callback, close, then call it.
    // The message, trigger and time passed along are empty fillers, so a callback must look at the
    // false before it uses them.
    void MessageEditorPanel::cancel()
    {
        if (reported)
            return;
        reported = true;
        auto report = onResult;
        dialog.closeChildEditor (this);
        if (report)
            report (false, SceneMessage(), 0, 0.0);
    }

    //==============================================================================
    void MessageEditorPanel::paint (juce::Graphics& g)
    {
        DialogForm::paintPanel (g, getLocalBounds());
    }

    void MessageEditorPanel::resized()
    {
        if (kind == Kind::scene)
            layOutScene();
        else
            layOutMarker();
    }

    // Rows keep their place whichever trigger is chosen, so a hidden delay row leaves a gap
    // instead of pulling the rest up.
    void MessageEditorPanel::layOutScene()
    {
        // Fixed places: four rows (type, name, trigger, delay), a 220-pixel section for the rows of
        // the chosen kind, the Enabled toggle under it, and Save and Cancel in the bottom row.
        const auto area = getLocalBounds().reduced (20);
        const int x = area.getX(), w = area.getWidth();
        // Clips each rectangle to the area inside the margin, so in a smaller panel the controls
        // are cut short rather than drawn over the edge.
        auto place = [&area] (juce::Component& c, juce::Rectangle<int> r) { c.setBounds (r.getIntersection (area)); };
        // The caption takes the first 100 pixels and the control starts right after it. A width of
        // -1 stands for the rest of the line.
        auto row = [&, x, w] (juce::Component& control, int y, int controlWidth = -1)
        {
            if (auto* l = rowLabel (control))
                place (*l, { x, y, 100, 25 });
            place (control, { x + 100, y, controlWidth < 0 ? w - 100 : controlWidth, 25 });
        };
        place (title, { x, area.getY(), w, 30 });
        // At the size set by the constructor the area starts at 20 and ends at 580. The rows then
        // begin at 65, 100, 135 and 170, the section at 205 and the toggle at 435, which leaves
        // room for the buttons from 540 down.
        int y = area.getY() + 30 + 15;
        row (typeCombo, y);
        row (nameEditor, y += 35);
        row (triggerCombo, y += 35);
        row (delayEditor, y += 35, 150);
        // The delay field ends at x + 250, so the chevrons stand 5 pixels to its right. Their
        // heights of 11 with a gap of 3 add up to the 25 pixels of the row; y still holds the
        // delay row from the call above.
        place (delayUpButton, { x + 255, y, 20, 11 });
        place (delayDownButton, { x + 255, y + 14, 20, 11 });

        const int section = y + 25 + 10;
        const int type = typeCombo.getSelectedId();
        if (type == 1)
        {
            row (addressEditor, section);
            row (valueTypeCombo, section + 35, 150);
            row (valueEditor, section + 70);
            // Placed even while it is hidden, so the swap with the text field needs no other
            // position.
            boolCombo.setBounds (valueEditor.getBounds());
            row (hostCombo, section + 105);
        }
        else if (type == 2)
        {
            row (deviceCombo, section, 200);
            place (learnButton, { x + 310, section, 80, 25 });
            row (midiTypeCombo, section + 35);
            row (channelEditor, section + 70, 60);
            row (data1Editor, section + 105, 60);
            row (data2Editor, section + 140, 60);
        }
        else if (type == 3)
        {
            row (brokerCombo, section);
            row (topicEditor, section + 35);
            // The payload's caption goes above the field instead of beside it, which gives the
            // text the full width. The field ends at section + 175, inside the 220 pixels set
            // aside.
            if (auto* l = rowLabel (payloadEditor))
                place (*l, { x, section + 70, w, 20 });
            place (payloadEditor, { x, section + 95, w, 80 });
        }
        place (enabledToggle, { x, section + 220 + 10, w, 25 });

        auto buttons = area.withTop (area.getBottom() - 40);
        buttons.removeFromRight (10);
        DialogForm::placeButtonsRight (buttons, okButton, cancelButton, 100, 10);
    }

    // Rows are placed one below the other, so the order of the calls is the order on the screen,
    // and a row that is left out lets the following ones move up.
    void MessageEditorPanel::layOutMarker()
    {
        // Rows from the top (trigger, time, type, name, then the rows of the chosen kind), the
        // Enabled toggle right after them, OK and Cancel at the bottom.
        auto area = getLocalBounds().reduced (20);
        const auto content = area;
        title.setBounds (area.removeFromTop (30));
        area.removeFromTop (10);
        DialogForm::placeButtonsRight (content.withTop (content.getBottom() - 40), okButton, cancelButton, 100, 10);

        DialogForm::Rows form (area, 25, 10, 100);
        triggerCombo.setBounds (form.captioned (rowLabel (triggerCombo)));
        // The visibility set by updateTriggerControls decides here, so it has to be up to date
        // before resized runs. Without the time trigger the row takes no space.
        if (timeDisplay.isVisible())
        {
            // The height of 38 fits two buttons of 18 with a gap of 2 between them.
            auto r = form.captioned (rowLabel (timeDisplay), 38, 10);
            timeDisplay.setBounds (r.removeFromLeft (100));
            r.removeFromLeft (10);
            // Each turn fills one column with a plus button above its minus button. The condition
            // i + 1 < size stops before the seventh button, which has no partner.
            for (int i = 0; i + 1 < timeButtons.size(); i += 2)
            {
                auto column = r.removeFromLeft (50);
                timeButtons[i]->setBounds (column.removeFromTop (18));
                column.removeFromTop (2);
                timeButtons[i + 1]->setBounds (column.removeFromTop (18));
                r.removeFromLeft (2);
            }
            if (timeButtons.size() == 7)
                timeButtons[6]->setBounds (r.removeFromLeft (60));
        }
        typeCombo.setBounds (form.captioned (rowLabel (typeCombo)));
        nameEditor.setBounds (form.captioned (rowLabel (nameEditor)));

        const int type = typeCombo.getSelectedId();
        if (type == 1)
        {
            addressEditor.setBounds (form.captioned (rowLabel (addressEditor)));
            valueTypeCombo.setBounds (form.captioned (rowLabel (valueTypeCombo)));
            valueEditor.setBounds (form.captioned (rowLabel (valueEditor)));
            boolCombo.setBounds (valueEditor.getBounds());
            hostCombo.setBounds (form.captioned (rowLabel (hostCombo)));
        }
        else if (type == 2)
        {
            // These five rows appear for every MIDI type, since updateMidiFieldLabels leaves a
            // marker's rows alone.
            for (auto* c : std::initializer_list<juce::Component*> { &deviceCombo, &midiTypeCombo, &channelEditor, &data1Editor, &data2Editor })
                c->setBounds (form.captioned (rowLabel (*c)));
        }
        else if (type == 3)
        {
            brokerCombo.setBounds (form.captioned (rowLabel (brokerCombo)));
            topicEditor.setBounds (form.captioned (rowLabel (topicEditor)));
            if (auto* l = rowLabel (payloadEditor))
                l->setBounds (area.removeFromTop (20));
            area.removeFromTop (5);
            // The payload fills the height left above the toggle and the buttons. With the content
            // ending at 580 it reaches down to 495, the toggle takes 505 to 530 and the buttons
            // start at 540. The jmax keeps the height from going negative in a low panel.
            payloadEditor.setBounds (area.withBottom (juce::jmax (area.getY(), content.getBottom() - 85)));
            // With MQTT the toggle is fixed above the buttons, because the payload takes up the
            // free space; the return skips its usual place under the last row.
            enabledToggle.setBounds (content.getX(), content.getBottom() - 75, content.getWidth(), 25);
            return;
        }
        enabledToggle.setBounds (area.removeFromTop (25));
    }

    //==============================================================================
    void addMarkerMessage (SlotEditDialog& dialog, const SceneMessage& startingMessage, int triggerType, double timeSeconds)
    {
        // The marker is created when the save is reported, so a cancel has nothing to undo. The
        // callback holds the dialog by reference, so the dialog must outlive the editor.
        openMarkerMessageEditor (dialog, startingMessage, triggerType, timeSeconds,
                                 [&dialog] (bool saved, const SceneMessage& message, int trigger, double time)
        {
            if (! saved)
                return;
            MessageMarker marker;
            marker.triggerType = trigger;
            // The time has a meaning for the time trigger only and is stored as 0 for the others.
            marker.timePosition = trigger == MessageTriggerType::TimePosition ? time : 0.0;
            marker.message = message;
            dialog.addMarker (marker);
            dialog.markersChanged();
        });
    }

    // Puts the marker into the list before the editor opens, so it exists while it is being
    // edited. Until a save confirms it, its pending flag lets a cancel take it away again.
    void addMarkerOnWaveform (SlotEditDialog& dialog, const SceneMessage& startingMessage, double timeSeconds)
    {
        MessageMarker marker;
        marker.triggerType = MessageTriggerType::TimePosition;
        marker.timePosition = timeSeconds;
        marker.message = startingMessage;
        // The callback keeps the id, not an index or a reference, because the list can change
        // while the editor is open.
        const auto markerId = dialog.addMarker (marker, true);
        dialog.markersChanged();
        openMarkerMessageEditor (dialog, startingMessage, MessageTriggerType::TimePosition, timeSeconds,
                                 [&dialog, markerId] (bool saved, const SceneMessage& message, int trigger, double time)
        {
            // The marker may have been removed in the meantime; then the result is dropped.
            const int index = dialog.findMarker (markerId);
            if (index < 0)
                return;
            // This reference points into the list and is not used after removeMarker, which may
            // leave it dangling.
            auto& edited = dialog.getMarkers()[(size_t) index];
            if (! saved)
            {
                // Cancel takes the marker away, unless another editor of it has saved it meanwhile.
                if (edited.pending)
                    dialog.removeMarker (markerId);
                dialog.markersChanged();
                return;
            }
            // From now on the marker is confirmed, and a cancel in another editor opened on it no
            // longer removes it.
            edited.pending = false;
            auto& m = edited.marker;
            m.message = message;
            m.triggerType = trigger;
            m.timePosition = trigger == MessageTriggerType::TimePosition ? time : 0.0;
            dialog.markersChanged();
        });
    }

    // Opens the editor on a marker that is already in the list. A cancel leaves the marker as it
    // is, and an id that is no longer found does nothing, both on opening and on saving.
    void editMarkerMessage (SlotEditDialog& dialog, juce::uint32 markerId)
    {
        const int i = dialog.findMarker (markerId);
        if (i < 0)
            return;
        const auto& m = dialog.getMarkers()[(size_t) i].marker;
        openMarkerMessageEditor (dialog, m.message, m.triggerType, m.timePosition,
                                 [&dialog, markerId] (bool saved, const SceneMessage& message, int trigger, double time)
        {
            const int index = dialog.findMarker (markerId);
            if (! saved || index < 0)
                return;
            // A save here also confirms a marker that was just placed on the waveform, so a later
            // cancel of that first editor leaves it in the list.
            dialog.getMarkers()[(size_t) index].pending = false;
            auto& marker = dialog.getMarkers()[(size_t) index].marker;
            marker.message = message;
            marker.triggerType = trigger;
            // Another trigger keeps the marker's earlier time here, whereas the two functions that
            // add a marker store 0. A marker at 12.5 seconds that is switched to the pause trigger
            // still holds 12.5.
            if (trigger == MessageTriggerType::TimePosition)
                marker.timePosition = time;
            dialog.markersChanged();
        });
    }

    // Hands ownership of the panel to the dialog. The editing flag is passed as true for new
    // markers as well, and the trigger and time travel beside the message because a marker stores
    // them outside it.
    void openMarkerMessageEditor (SlotEditDialog& dialog, const SceneMessage& message, int triggerType, double timeSeconds,
                                  MessageEditorPanel::Result onResult)
    {
        dialog.showChildEditor (std::make_unique<MessageEditorPanel> (dialog, MessageEditorPanel::Kind::marker, message, true,
                                                                      triggerType, timeSeconds, std::move (onResult)));
    }

    // The trigger and time arguments are fillers: a scene's trigger and delay are part of the
    // message, both on the way in and in the result. The wrapper therefore drops the last two
    // values, and it accepts an empty onResult.
    void openSceneMessageEditor (SlotEditDialog& dialog, const SceneMessage& message, bool editing,
                                 std::function<void (bool, const SceneMessage&)> onResult)
    {
        dialog.showChildEditor (std::make_unique<MessageEditorPanel> (
            dialog, MessageEditorPanel::Kind::scene, message, editing, 0, 0.0,
            [onResult] (bool saved, const SceneMessage& m, int, double) { if (onResult) onResult (saved, m); }));
    }
}
