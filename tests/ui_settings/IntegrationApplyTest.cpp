// What the OSC, MIDI and MQTT tabs produce, applied through the program's controllers as OK and
// the lifecycle events would: real UDP and TCP peers and the real mosquitto, and a round trip
// through "settings.json".
#include <gtest/gtest.h>
#include <thread>

#include "TestSupport.h"
#include "../control/ControlTestSupport.h"

#include "app/Theme.h"
#include "control/MIDIController.h"
#include "control/MIDIManager.h"
#include "control/MQTTController.h"
#include "control/OutgoingMessages.h"
#include "model/SettingsFile.h"
#include "ui/settings/SettingsDialog.h"

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::control;
using namespace zentrel::ui::settings;

using namespace zentrel::test;

namespace
{
    // triggerClick only posts the click as a message. Delivering posted messages before returning
    // means the button's handler has run, so a caller can fetch the editor it opened on the very
    // next line.
    void click (juce::Button& button)
    {
        button.triggerClick();
        deliverPostedMessages();
    }

    // Replaces the editor's whole text instead of adding to it. The true flag asks for a change
    // notification, which JUCE posts, so it is delivered here and the editor's handlers have seen
    // the new text before the caller goes on.
    void type (juce::TextEditor& editor, const juce::String& text)
    {
        editor.setText (text, true);
        deliverPostedMessages();
    }

    // Holds one settings dialog that the helpers fill by working the nested editors as an operator
    // would. The tests then read the dialog's getters and hand the results to controllers they
    // create themselves.
    struct ApplyFixture : public ::testing::Test
    {
        void SetUp() override
        {
            // Set before the dialog is built, so that each test starts from the same values
            // whatever an earlier one left in them.
            languageFlag = 0;
            lightThemeFlag = 0;
            dialog = std::make_unique<SettingsDialog> (mainDevices, monitorDevices, nullptr, nullptr);
            dialog->setSize (SettingsDialog::defaultWidth, SettingsDialog::defaultHeight);
        }

        void TearDown() override
        {
            // The dialog goes first, while the device managers it was given still exist; messages
            // still queued then get a chance to run before the next test.
            dialog.reset();
            pumpMessages (20);
        }

        // Adds a host with one startup endpoint through the OSC tab's editors.
        void addOscHost (const juce::String& name, int port, const juce::String& address)
        {
            auto& tab = dialog->getOscTab();
            click (tab.addButton);
            auto* host = tab.getHostDialog();
            type (host->nameEditor, name);
            type (host->addressEditor, "127.0.0.1");
            type (host->port.editor, juce::String (port));
            click (host->addButton);
            auto* endpoint = host->getEndpointDialog();
            type (endpoint->addressEditor, address);
            type (endpoint->valueEditor, "7");
            // The inner editor is confirmed before the outer one: the endpoint has to be in the
            // host being edited when the host's own OK hands it to the tab. Do not use either
            // pointer after its OK, which closes that editor.
            click (endpoint->okButton);
            click (host->okButton);
        }

        // Adds a network MIDI device with one startup Note On through the MIDI tab's editors.
        void addNetworkMidiDevice (const juce::String& name, int port)
        {
            auto& tab = dialog->getMidiTab();
            click (tab.addDeviceButton);
            auto* device = tab.getDeviceDialog();
            type (device->nameEditor, name);
            // Chosen before the host and port are typed, and notified synchronously, so the box's
            // change handler has finished by the time those fields are filled.
            device->connectionBox.setSelectedId (2, juce::sendNotificationSync);
            type (device->hostEditor, "127.0.0.1");
            type (device->networkPortEditor, juce::String (port));
            click (device->addButton);
            auto* message = device->getMessageDialog();
            // Message type and channel stay as the editor opens them; only the name and the two
            // data bytes are typed.
            type (message->nameEditor, "Lights on");
            type (message->data1.editor, "60");
            type (message->data2.editor, "100");
            click (message->okButton);
            click (device->okButton);
        }

        // Adds a broker with a startup message through the MQTT tab's editors.
        void addBroker (const juce::String& name, int port, const juce::String& user, const juce::String& password,
                        const juce::String& topic, const juce::String& payload)
        {
            auto& tab = dialog->getMqttTab();
            click (tab.addButton);
            auto* broker = tab.getBrokerDialog();
            type (broker->nameEditor, name);
            type (broker->addressEditor, "127.0.0.1");
            type (broker->port.editor, juce::String (port));
            type (broker->usernameEditor, user);
            type (broker->passwordEditor, password);
            // Empty user and password texts describe a broker without a login; the fields are
            // typed either way.
            click (broker->addButton);
            auto* message = broker->getMessageDialog();
            type (message->topicEditor, topic);
            type (message->payloadEditor, payload);
            click (message->okButton);
            click (broker->okButton);
        }

        // Declared before the dialog because it is built on them: members are destroyed in reverse
        // order, so the dialog can never outlast them.
        juce::AudioDeviceManager mainDevices, monitorDevices;
        std::unique_ptr<SettingsDialog> dialog;
    };
}

TEST_F (ApplyFixture, OscHostsAndNetworkMidiDevicesSendTheirStartupMessages)
{
    UdpListener oscPeer;
    TcpListener midiPeer;
    // The environment callbacks below read these switches back from the dialog, so they must be on
    // before anything is sent.
    dialog->setOscEnabled (true);
    dialog->setMidiEnabled (true);
    addOscHost ("Lights", oscPeer.port(), "/scene/1");
    addNetworkMidiDevice ("Desk", midiPeer.port());

    // What OK hands on: the lists the dialog reads, put into the controllers.
    MQTTController mqtt;
    MIDIManager midi;
    midi.clearDevices();
    for (auto& d : dialog->getMidiDevices())
        midi.addDevice (d);
    midi.setEnabled (dialog->getMidiEnabled());

    // Takes pointers to both controllers, so it is declared after them and destroyed before them.
    OutgoingMessages messages (&mqtt, &midi);
    LogCapture log;
    messages.environment.log = log.sink();
    // These callbacks ask the dialog at the time they are called, not now, so the dialog has to
    // live until the sending is done. The MIDI devices take another way: they were put into the
    // manager above.
    messages.environment.isOscEnabled = [this] { return dialog->getOscEnabled(); };
    messages.environment.isMidiEnabled = [this] { return dialog->getMidiEnabled(); };
    messages.environment.isMqttEnabled = [] { return false; };
    messages.environment.getOscHosts = [this] { return dialog->getOscHosts(); };

    messages.sendOscStartupMessages();

    ASSERT_TRUE (oscPeer.waitFor (1));
    EXPECT_EQ (oscPeer.messages()[0].address, "/scene/1");
    EXPECT_EQ ((int) oscPeer.messages()[0].args.at (0), 7);
    ASSERT_TRUE (midiPeer.waitForBytes (3));
    // 90 is a Note On on channel 1, 3c is the typed 60 and 64 the typed 100, both in hexadecimal.
    EXPECT_EQ (hexOf (midiPeer.bytes()), "903c64");
}

TEST_F (ApplyFixture, TwoBrokersOneWithALoginPublishTheirMessages)
{
    ZENTREL_REQUIRE_SERVICE (mqttPort() > 0 && mqttAuthPort() > 0, "mosquitto");

    // A random part in the topics keeps messages from another run on the same broker from being
    // taken for this one's.
    const auto id = juce::String (juce::Random::getSystemRandom().nextInt64());
    const auto openTopic = "zentrel-test/open/" + id;
    const auto securedTopic = "zentrel-test/secured/" + id;
    dialog->setMqttEnabled (true);
    addBroker ("Open", mqttPort(), {}, {}, openTopic, "{\"state\":\"up\"}");
    addBroker ("Secured", mqttAuthPort(), mqttAuthUser(), mqttAuthPassword(), securedTopic, "hello");

    const auto brokers = dialog->getMqttBrokers();
    ASSERT_EQ (brokers.size(), 2u);
    EXPECT_EQ (brokers[1].password, mqttAuthPassword());

    MQTTController mqtt;
    MIDIManager midi;
    OutgoingMessages messages (&mqtt, &midi);
    messages.environment.isMqttEnabled = [this] { return dialog->getMqttEnabled(); };
    messages.environment.getMqttBrokers = [this] { return dialog->getMqttBrokers(); };
    messages.environment.log = [] (const juce::String&) {};

    for (auto& b : brokers)
        mqtt.connect (b);
    // Connecting finishes in the background, so both brokers are awaited, by the names typed in
    // their editors, before anything is published.
    ASSERT_TRUE (waitUntil ([&] { return mqtt.isConnected ("Open") && mqtt.isConnected ("Secured"); }, 15000));

    Subscriber open (mqttPort(), openTopic);
    // The send is passed in as a callback, so it happens with the subscriber already there. It is
    // repeated for the second broker because the first send was over before that subscriber
    // existed.
    EXPECT_EQ (open.receive ([&] { messages.sendMqttStartupMessages(); return true; }), "{\"state\":\"up\"}");
    Subscriber secured (mqttAuthPort(), securedTopic, mqttAuthUser(), mqttAuthPassword());
    EXPECT_EQ (secured.receive ([&] { messages.sendMqttStartupMessages(); return true; }), "hello");
    mqtt.disconnect();
}

TEST_F (ApplyFixture, WhatTheTabsProduceSurvivesARestart)
{
    ScopedFakeMidiPorts fake;
    fake.ports->inputs = { { "Pad", "in-1" } };
    // SetUp built its dialog before the fake ports were in place, so a new one is made that finds
    // "Pad" among the inputs.
    dialog = std::make_unique<SettingsDialog> (mainDevices, monitorDevices, nullptr, nullptr);
    dialog->setSize (SettingsDialog::defaultWidth, SettingsDialog::defaultHeight);

    dialog->setOscEnabled (true);
    dialog->setMidiEnabled (true);
    dialog->setMqttEnabled (true);
    addOscHost ("Lights", 8000, "/go");
    addNetworkMidiDevice ("Desk", 5004);
    addBroker ("Lab", 1883, "user", "pw", "lab/start", "on");
    dialog->setMidiInputDevice ("in-1");
    click (dialog->getMidiTab().addMappingButton);
    auto* mapping = dialog->getMidiTab().getMappingDialog();
    mapping->commandBox.setSelectedId (8, juce::sendNotificationSync);
    type (mapping->slotEditor, "12");
    click (mapping->okButton);

    zentrel::model::SettingsValues values;
    values.oscEnabled = dialog->getOscEnabled();
    values.oscHosts = dialog->getOscHosts();
    values.midiEnabled = dialog->getMidiEnabled();
    values.midiDevices = dialog->getMidiDevices();
    values.midiInputDevice = dialog->getMidiInputDevice();
    values.midiInputMappings = dialog->getMidiInputMappings();
    values.mqttEnabled = dialog->getMqttEnabled();
    values.mqttBrokers = dialog->getMqttBrokers();

    TempFolder folder;
    const auto file = folder.file ("settings.json");
    ASSERT_TRUE (zentrel::model::SettingsFile::saveSettings (file, values).wasOk());
    // Loaded into a fresh object, so a value missing from the file shows up as a difference
    // instead of being covered by the one saved.
    zentrel::model::SettingsValues read;
    zentrel::model::SettingsFile::loadSettings (file, read);

    // A new dialog filled from the file shows the same set-up.
    SettingsDialog again (mainDevices, monitorDevices, nullptr, nullptr);
    again.setOscHosts (read.oscHosts);
    again.setMidiDevices (read.midiDevices);
    again.setMidiInputDevice (read.midiInputDevice);
    again.setMidiInputMappings (read.midiInputMappings);
    again.setMqttBrokers (read.mqttBrokers);
    EXPECT_EQ (again.getOscHosts(), values.oscHosts);
    EXPECT_EQ (again.getMidiDevices(), values.midiDevices);
    EXPECT_EQ (again.getMidiInputDevice(), "in-1");
    EXPECT_EQ (again.getMidiInputMappings(), values.midiInputMappings);
    // Literal values are checked besides the comparisons, since two equally empty lists would
    // compare equal. The slot typed as "12" is stored as 12, with no offset.
    EXPECT_EQ (again.getMidiInputMappings().at (0).slotIndex, 12);
    EXPECT_EQ (again.getMqttBrokers(), values.mqttBrokers);
    ASSERT_EQ (again.getOscHosts().size(), 1u);
    EXPECT_EQ (again.getOscHosts()[0].endpoints.at (0).endpoint, "/go");
}

TEST_F (ApplyFixture, MidiCommandsTypedAndLearnedTriggerOnceApplied)
{
    ScopedFakeMidiPorts fake;
    fake.ports->inputs = { { "Pad", "in-1" } };
    MIDIController controller;
    std::vector<int> slotPlays;
    int stops = 0;
    controller.onSlotPlay = [&] (int slot) { slotPlays.push_back (slot); };
    controller.onGlobalStop = [&] { ++stops; };
    ASSERT_TRUE (controller.start ("in-1"));

    // Built again because the dialog from SetUp was given no controller, and learning needs the
    // one that receives the input.
    dialog = std::make_unique<SettingsDialog> (mainDevices, monitorDevices, &controller, nullptr);
    dialog->setSize (SettingsDialog::defaultWidth, SettingsDialog::defaultHeight);
    auto& tab = dialog->getMidiTab();
    auto deliver = [&] (const juce::MidiMessage& m)
    {
        // Delivers from a thread of its own, as MIDI input arrives outside the message thread.
        // Joining at once means the callback has returned before the test goes on.
        std::thread t ([&] { fake.ports->lastCallback->handleIncomingMidiMessage (nullptr, m); });
        t.join();
    };

    // Typed: Global Stop on CC 20, channel 2.
    click (tab.addMappingButton);
    auto* typed = tab.getMappingDialog();
    typed->commandBox.setSelectedId (MIDICommandType::GlobalStop, juce::sendNotificationSync);
    typed->messageTypeBox.setSelectedId (2, juce::dontSendNotification);
    type (typed->channel.editor, "2");
    type (typed->data1.editor, "20");
    click (typed->okButton);

    // Learned: Slot Play 23 from the pad's note 36 on channel 10.
    click (tab.addMappingButton);
    auto* learned = tab.getMappingDialog();
    learned->commandBox.setSelectedId (MIDICommandType::SlotPlay, juce::sendNotificationSync);
    type (learned->slotEditor, "23");
    ASSERT_TRUE (learned->learnButton.isEnabled());
    click (learned->learnButton);
    deliver (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 90));
    // The editor stops listening by itself once it has a message. That is awaited because the note
    // came in on another thread.
    ASSERT_TRUE (waitUntil ([&] { return ! learned->isListening(); }));
    click (learned->okButton);

    // What OK applies: the mappings and the input.
    ASSERT_EQ (dialog->getMidiInputMappings().size(), 2u);
    // Until this call the controller knows neither mapping, so the note delivered for learning
    // played nothing.
    controller.setMappings (dialog->getMidiInputMappings());

    deliver (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 90));
    deliver (juce::MidiMessage::controllerEvent (2, 20, 127));
    // The same note was sent twice, but exactly one play is expected: the first only taught the
    // mapping, the second came after it was applied.
    EXPECT_EQ (slotPlays, std::vector<int> { 23 });
    EXPECT_EQ (stops, 1);
    // The controller is local to this test while the dialog belongs to the fixture, so the dialog
    // is destroyed here, before the controller it points to.
    dialog.reset();
    // A callback left behind would reach into the destroyed dialog at the next incoming message.
    EXPECT_FALSE ((bool) controller.onRawMessage);
}
