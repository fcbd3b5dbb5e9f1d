// Lifecycle, slot event and scene messages, seen by real peers: OSC over UDP, MIDI through the
// port seam and over TCP, MQTT through mosquitto.
#include "ControlTestSupport.h"
#include "control/MIDIManager.h"
#include "control/MQTTController.h"
#include "control/OutgoingMessages.h"

#include <gtest/gtest.h>
#include <juce_osc/juce_osc.h>

using namespace zentrel::model;
using namespace zentrel::control;

using namespace zentrel::test;

namespace
{
    // Bundles the sender under test with real MQTT and MIDI back ends and plain fields that stand
    // for the application. The environment lambdas capture this, so a Fixture has to stay where it
    // was built and must not be copied or moved.
    struct Fixture
    {
        // Members are built in declaration order, so mqtt and midi already exist when messages
        // takes their addresses. Moving messages above them would hand it pointers to unbuilt
        // objects.
        Fixture() : messages (&mqtt, &midi)
        {
            auto& env = messages.environment;
            env.log = log.sink();
            // The switches and the host and broker lists are read through lambdas at the time of
            // the call, so a test can change a field halfway and the next send sees it.
            env.isOscEnabled = [this] { return oscEnabled; };
            env.isMidiEnabled = [this] { return midiEnabled; };
            env.isMqttEnabled = [this] { return mqttEnabled; };
            env.flashOsc = [this] { ++oscFlashes; };
            env.flashMidi = [this] { ++midiFlashes; };
            env.flashMqtt = [this] { ++mqttFlashes; };
            env.getOscHosts = [this] { return hosts; };
            env.getMqttBrokers = [this] { return brokers; };
            // Outcomes pile up in the order they arrive and are kept under the broker's name
            // alone. Brokers with the same name cannot be told apart here; such a test counts the
            // entries instead.
            mqtt.onConnectResult = [this] (const juce::String& name, bool ok, const juce::String&) { connects.push_back ({ name, ok }); };
        }

        // Connects the broker and waits for the outcome.
        bool connect (const MQTTBroker& broker)
        {
            // The outcome comes later through onConnectResult, so the call is followed by a wait
            // of up to 15 seconds. A timeout leaves ok at false, just as a refused connection
            // does.
            mqtt.connect (broker);
            bool ok = false;
            waitUntil ([&]
            {
                // The first entry with the name wins, so a second connect under the same name in
                // one Fixture would report the earlier outcome. The comma expression stores the
                // result and then returns true, which ends the wait for a failure as well as for a
                // success.
                for (auto& c : connects)
                    if (c.first == broker.name)
                        return (ok = c.second), true;
                return false;
            }, 15000);
            return ok;
        }

        bool waitForLine (const juce::String& line) { return waitUntil ([&] { return log.contains (line); }, 15000); }

        LogCapture log;
        MQTTController mqtt;
        MIDIManager midi;
        OutgoingMessages messages;
        bool oscEnabled = true, midiEnabled = true, mqttEnabled = true;
        int oscFlashes = 0, midiFlashes = 0, mqttFlashes = 0;
        std::vector<OSCHost> hosts;
        std::vector<MQTTBroker> brokers;
        std::vector<std::pair<juce::String, bool>> connects;
    };

    // Builds a message that is valid by default: Int32 "1" to localhost. Tests spoil one field at
    // a time, so a failure can be put down to that field.
    SceneMessage oscMessage (const juce::String& name, int port, const juce::String& address,
                             const juce::String& value = "1", int valueType = OSCValueType::Int32)
    {
        SceneMessage m;
        m.type = SceneMessageType::OSC;
        m.name = name;
        m.oscHostname = "localhost";
        m.oscPort = port;
        m.oscAddress = address;
        m.oscValue = value;
        m.oscValueType = valueType;
        return m;
    }

    OSCEndpoint endpoint (const juce::String& address, const juce::String& value, int valueType, int trigger)
    {
        OSCEndpoint e;
        e.endpoint = address; e.value = value; e.valueType = valueType; e.trigger = trigger;
        return e;
    }
}

TEST (OutgoingMessages, LifecycleOscEndpointsAndMidiMessages)
{
    // Declared before the Fixture, so the fake ports are in place before its MIDIManager is built
    // and go away only after it is destroyed.
    ScopedFakeMidiPorts fake;
    fake.ports->outputs = { { "Desk", "id-desk" } };
    UdpListener peer;
    Fixture f;

    OSCHost host;
    host.name = "Lights";
    host.hostname = "localhost";
    host.port = peer.port();
    // Each endpoint tests one rule. "12abc" as Int32 arrives as 12, " Yes " counts as true in
    // spite of its spaces and capital, and "maybe" becomes false. The empty address is dropped
    // without a log line, the one with a space is dropped with one, and "/load" waits for another
    // trigger.
    host.endpoints = { endpoint ("/start", "12abc", OSCValueType::Int32, LifecycleTrigger::Startup),
                       endpoint ("/both", " Yes ", OSCValueType::Bool, LifecycleTrigger::Both),
                       endpoint ("/maybe", "maybe", OSCValueType::Bool, LifecycleTrigger::Startup),
                       endpoint ("/f", "0.5", OSCValueType::Float32, LifecycleTrigger::Startup),
                       endpoint ("", "1", OSCValueType::Int32, LifecycleTrigger::Startup),
                       endpoint ("/bad address", "1", OSCValueType::Int32, LifecycleTrigger::Startup),
                       endpoint ("/load", "x", OSCValueType::String, LifecycleTrigger::ConfigLoad) };
    auto off = endpoint ("/off", "1", OSCValueType::Int32, LifecycleTrigger::Startup);
    off.enabled = false;
    host.endpoints.push_back (off);
    OSCHost disabled;
    disabled.name = "Old";
    disabled.enabled = false;
    f.hosts = { host, disabled };

    MIDIDevice desk;
    desk.name = "Desk";
    desk.port = "Desk";
    MIDIMessageData start;
    // These fields go out as the bytes c2 02: a program change on channel 3, which is 2 when
    // counted from zero, with 130 cut to seven bits, 130 - 128 = 2.
    start.type = 3; start.channel = 3; start.data1 = 130; start.trigger = LifecycleTrigger::Startup;
    MIDIMessageData unload = start;
    // A copy that differs in data1 and trigger. If the startup send ignored the trigger, a second
    // MIDI message would show up in the count below.
    unload.data1 = 9; unload.trigger = LifecycleTrigger::ConfigUnload;
    desk.messages.add (start);
    desk.messages.add (unload);
    f.midi.addDevice (desk);
    f.midi.setEnabled (true);

    // One call covers both protocols: the MIDI startup messages follow the OSC ones, as the last
    // line of the expected log shows.
    f.messages.sendOscStartupMessages();

    ASSERT_TRUE (peer.waitFor (4));
    auto got = peer.messages();
    ASSERT_EQ (got.size(), 4u);
    EXPECT_EQ (got[0].address, "/start");  EXPECT_EQ ((int) got[0].args.at (0), 12);
    EXPECT_EQ (got[1].address, "/both");   EXPECT_EQ ((int) got[1].args.at (0), 1);
    EXPECT_EQ (got[2].address, "/maybe");  EXPECT_EQ ((int) got[2].args.at (0), 0);
    EXPECT_EQ (got[3].address, "/f");      EXPECT_EQ ((double) got[3].args.at (0), 0.5);

    const juce::StringArray expectedLog {
        "OSC: Sending startup messages to 2 host(s)",
        "OSC: Sending startup messages to host: Lights (localhost:" + juce::String (peer.port()) + ")",
        "OSC: Connected to localhost:" + juce::String (peer.port()),
        "OSC: Sending /start = 12abc (int32)",
        "OSC: Sending /both = true (bool as int32)",
        "OSC: Sending /maybe = false (bool as int32)",
        "OSC: Sending /f = 0.5 (float32)",
        "OSC: Skipping invalid address /bad address - OSC address cannot contain spaces",
        "OSC: Skipping disabled host: Old",
        "MIDI: Sending startup messages" };
    // Comparing the whole log pins the order and also the silence. The count of 2 hosts includes
    // the disabled one, while the disabled endpoint, the one without an address and the one for
    // ConfigLoad leave no line at all.
    EXPECT_EQ (f.log.get(), expectedLog);

    auto sent = fake.ports->getSent();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (hexOf (sent[0].bytes), "c202");
    // The OSC indicator lights for what comes in; these went out.
    EXPECT_EQ (f.oscFlashes, 0);

    // Switched-off parts only log.
    f.log.clear();
    f.oscEnabled = false;
    f.midiEnabled = false;
    // Both switches are off by now, so one shutdown call has to give one refusal line for each
    // protocol.
    f.messages.sendOscShutdownMessages();
    EXPECT_EQ (f.log.get(), lines ({ "OSC: Shutdown messages not sent (OSC disabled or no hosts configured)",
                                                  "MIDI: Shutdown messages not sent (MIDI disabled or not configured)" }));
}

TEST (OutgoingMessages, LifecycleMqttPairsPerBroker)
{
    ZENTREL_REQUIRE_SERVICE (mqttPort() > 0, "mosquitto");
    Fixture f;

    MQTTBroker main;
    main.name = "Main";
    main.hostname = "127.0.0.1";
    main.port = mqttPort();
    // The random part keeps this run's topic apart from that of other runs on the same mosquitto.
    main.bothTopic = "zentrel-test/both/" + juce::String (juce::Random::getSystemRandom().nextInt64());
    main.bothMessage = "hello";
    // Copied from main, so it carries the same both topic, but it is never connected. Its
    // additional shutdown topic matters only in the second half, where the shutdown messages are
    // sent.
    MQTTBroker down = main;
    down.name = "Down";
    down.shutdownTopic = "zentrel-test/down";
    MQTTBroker off = main;
    off.name = "Off";
    off.enabled = false;
    f.brokers = { main, down, off };
    ASSERT_TRUE (f.connect (main));

    // The broker that has no connection fails at once; the other one's answer comes from its
    // connection's thread.
    f.messages.sendMqttStartupMessages();
    ASSERT_TRUE (f.waitForLine ("MQTT: Sent 'Both' message to Main - topic: " + main.bothTopic));
    // The line about 3 brokers counts the disabled one too, which then leaves no other trace.
    // Waiting for Main's line first makes the full comparison possible, since Down's failure has
    // been logged by then.
    EXPECT_EQ (f.log.get(), lines ({ "MQTT: Sending startup messages to 3 broker(s)",
                                                  "ERROR: Failed to send MQTT 'Both' message to Down",
                                                  "MQTT: Sent 'Both' message to Main - topic: " + main.bothTopic }));
    EXPECT_EQ (f.mqttFlashes, 1);

    f.log.clear();
    // Without an argument this drops Main's connection too, so a message that went through before
    // must now fail.
    f.mqtt.disconnect();
    f.messages.sendMqttShutdownMessages();
    EXPECT_TRUE (f.log.contains ("ERROR: Failed to send MQTT shutdown message to Down"));
    EXPECT_TRUE (f.log.contains ("ERROR: Failed to send MQTT 'Both' message to Main"));

    f.log.clear();
    f.mqttEnabled = false;
    f.messages.sendMqttConfigLoadMessages();
    EXPECT_EQ (f.log.get(), juce::StringArray ("MQTT: Config load messages not sent (MQTT disabled or no brokers configured)"));
}

// Two brokers without a name (the settings allow it) are two connections, and each gets its own
// lifecycle messages: the first one's do not go to the second. So also when they differ in their
// topics only (the same host and port): neither one's messages are lost to the other.
TEST (OutgoingMessages, TwoUnnamedBrokersEachGetTheirOwnMessages)
{
    ZENTREL_REQUIRE_SERVICE (mqttPort() > 0, "mosquitto");
    PrivateBroker second;
    ASSERT_TRUE (second.start()) << "mosquitto did not start on port " << second.port;

    // The first round uses two separate brokers, the second one broker for both entries. The
    // second round shows that two connections which differ in their topics only are still kept
    // apart.
    for (const bool sameBroker : { false, true })
    {
        SCOPED_TRACE (sameBroker ? "the same host and port" : "two brokers");
        Fixture f;

        const auto prefix = "zentrel-test/unnamed/" + juce::String (juce::Random::getSystemRandom().nextInt64());
        MQTTBroker first;
        first.hostname = "127.0.0.1";
        first.port = mqttPort();
        first.startupTopic = prefix + "/first";
        first.startupMessage = "from-first";
        MQTTBroker other = first;
        other.port = sameBroker ? mqttPort() : second.port;
        other.startupTopic = prefix + "/second";
        other.startupMessage = "from-second";
        f.brokers = { first, other };
        f.mqtt.connect (first);
        f.mqtt.connect (other);
        // Counts outcomes instead of using Fixture::connect, which looks entries up by name and
        // would take the first empty name for both brokers.
        ASSERT_TRUE (waitUntil ([&] { return f.connects.size() == 2; }, 15000));
        EXPECT_TRUE (f.connects[0].second && f.connects[1].second);

        // On two brokers, whatever reaches each first under the common prefix is its own message;
        // on one, each topic gets its message.
        Subscriber onFirst (mqttPort(), sameBroker ? first.startupTopic : prefix + "/#");
        // Every send goes to both brokers of the list. With separate brokers the wildcard would
        // also catch a message that strayed to the wrong one; with a shared broker both messages
        // arrive under the prefix, so the subscription is narrowed to one topic.
        EXPECT_EQ (onFirst.receive ([&] { f.messages.sendMqttStartupMessages(); return true; }), "from-first");
        Subscriber onSecond (other.port, sameBroker ? other.startupTopic : prefix + "/#");
        EXPECT_EQ (onSecond.receive ([&] { f.messages.sendMqttStartupMessages(); return true; }), "from-second");
        // The two spaces before the dash are where the empty broker name stands.
        EXPECT_TRUE (f.waitForLine ("MQTT: Sent startup message to  - topic: " + first.startupTopic));
        EXPECT_TRUE (f.waitForLine ("MQTT: Sent startup message to  - topic: " + other.startupTopic));
        EXPECT_FALSE (f.log.contains ("ERROR: Failed to send MQTT startup message to "));
    }
}

TEST (OutgoingMessages, SlotEventMarkersAndOneMessageOfEachKind)
{
    ScopedFakeMidiPorts fake;
    fake.ports->outputs = { { "Desk", "id-desk" } };
    UdpListener peer;
    Fixture f;

    MessageMarker start;
    start.triggerType = MessageTriggerType::Start;
    start.message = oscMessage ("Go", peer.port(), "/go", "7");
    MessageMarker end = start;
    end.triggerType = MessageTriggerType::End;
    MessageMarker disabledStart = start;
    disabledStart.message.enabled = false;

    // Of the three markers only the first is due: the second has the other trigger and the third
    // is disabled. The log still counts and lists all three.
    f.messages.sendEventMessages ({ start, end, disabledStart }, MessageTriggerType::Start);
    juce::OSCSender last;
    // UDP gives no sign that nothing more will come, so a message from a separate sender marks the
    // end. Once it has arrived, a count of 2 shows that a single marker message went out.
    ASSERT_TRUE (last.connect ("127.0.0.1", peer.port()) && last.send ("/end"));
    ASSERT_TRUE (peer.waitFor (2));
    EXPECT_EQ (peer.count(), 2u);
    EXPECT_EQ (peer.messages().at (1).address, "/end");   // only one marker message came before it
    EXPECT_EQ (f.log.get()[0], "sendEventMessages called with triggerType=0, found 3 markers");
    EXPECT_EQ (f.log.count ("    -> Message sent successfully"), 1);
    EXPECT_TRUE (f.log.contains ("  Marker 2: triggerType=0, enabled=false, type=0"));
    EXPECT_EQ (f.oscFlashes, 1);

    // Failures are logged as failures, never as success.
    f.log.clear();
    // Three ways to fail: an address without a slash, an address with a space, and port 0, which
    // passes the address checks and fails at the connect.
    MessageMarker noSlash = start;
    noSlash.message.oscAddress = "go";
    MessageMarker badChars = start;
    badChars.message.oscAddress = "/a b";
    MessageMarker badPort = start;
    badPort.message.oscPort = 0;
    f.messages.sendEventMessages ({ noSlash, badChars, badPort }, MessageTriggerType::Start);
    EXPECT_EQ (f.log.count ("    -> Message sent successfully"), 0);
    EXPECT_TRUE (f.log.contains ("  ERROR: Invalid OSC address 'go' - must start with '/'"));
    EXPECT_TRUE (f.log.contains ("  ERROR: Invalid OSC address '/a b' - OSC address cannot contain spaces"));
    EXPECT_TRUE (f.log.contains ("  OSC connect failed to 127.0.0.1:0"));

    // MIDI goes to the named local port, whatever the MIDI setting; an absent port only logs.
    f.log.clear();
    f.midiEnabled = false;
    SceneMessage midi;
    midi.type = SceneMessageType::MIDI;
    midi.midiDeviceName = "Desk";
    midi.midiType = 3; midi.midiChannel = 3; midi.midiData1 = 130;
    EXPECT_TRUE (f.messages.sendMessage (midi));
    // The unknown name returns false, and the byte and lamp counts below stay at 1, so nothing
    // went to another port in its place.
    midi.midiDeviceName = "Gone";
    EXPECT_FALSE (f.messages.sendMessage (midi));
    EXPECT_TRUE (f.log.contains ("  Found MIDI device at index 0"));
    EXPECT_TRUE (f.log.contains ("  MIDI device not found: Gone"));
    ASSERT_EQ (fake.ports->getSent().size(), 1u);
    EXPECT_EQ (hexOf (fake.ports->getSent()[0].bytes), "c202");
    EXPECT_EQ (f.midiFlashes, 1);

    // MQTT switched off only logs.
    f.log.clear();
    f.mqttEnabled = false;
    SceneMessage mqtt;
    mqtt.type = SceneMessageType::MQTT;
    mqtt.mqttTopic = "t";
    EXPECT_FALSE (f.messages.sendMessage (mqtt));
    EXPECT_TRUE (f.log.contains ("  MQTT not enabled or controller not available"));

    // OSC switched off still sends; only the lamp stays dark.
    f.oscEnabled = false;
    // The peer's count runs through the whole test: "/go", "/end" and now "/quiet" make 3. The
    // lamp stays at the 1 it got from "/go".
    EXPECT_TRUE (f.messages.sendMessage (oscMessage ("Go", peer.port(), "/quiet")));
    ASSERT_TRUE (peer.waitFor (3));
    EXPECT_EQ (f.oscFlashes, 1);
}

TEST (OutgoingMessages, ValidateMidiDevicesReportsMissingPorts)
{
    ScopedFakeMidiPorts fake;
    fake.ports->outputs = { { "Desk", "a" }, { "Synth", "b" } };
    Fixture f;
    MIDIDevice missing;
    missing.name = "Stage";
    missing.port = "Stage Port";
    // Identical apart from the switch, so a check that ignored enabled would write the warning
    // twice.
    MIDIDevice disabled = missing;
    disabled.enabled = false;
    f.midi.addDevice (missing);
    f.midi.addDevice (disabled);

    f.messages.validateMidiDevices();
    EXPECT_EQ (f.log.get(), lines ({ "=== MIDI Device Validation ===", "Available MIDI outputs: 2",
                                                  "  - Desk", "  - Synth",
                                                  "WARNING: MIDI device 'Stage' (port: 'Stage Port') is not available - hardware may be unplugged",
                                                  "=== End MIDI Device Validation ===" }));
}

TEST (OutgoingMessages, MarkerAndSceneMqttMessagesReachTheBrokerTheyName)
{
    ZENTREL_REQUIRE_SERVICE (mqttPort() > 0 && mqttAuthPort() > 0, "mosquitto");
    Fixture f;

    MQTTBroker open;
    open.name = "Open";
    open.hostname = "127.0.0.1";
    open.port = mqttPort();
    MQTTBroker secured = open;
    secured.name = "Secured";
    secured.port = mqttAuthPort();
    secured.username = mqttAuthUser();
    secured.password = mqttAuthPassword();
    ASSERT_TRUE (f.connect (open));
    ASSERT_TRUE (f.connect (secured));

    // Both brokers use the same topic, so only the broker a subscriber listens on can tell whether
    // a message went to the right place.
    const auto topic = "zentrel-test/markers/" + juce::String (juce::Random::getSystemRandom().nextInt64());

    MessageMarker end;
    end.triggerType = MessageTriggerType::End;
    end.message.type = SceneMessageType::MQTT;
    end.message.name = "Lights out";
    end.message.mqttBrokerName = "Open";
    end.message.mqttTopic = topic;
    end.message.mqttPayload = "end";

    Subscriber onOpen (mqttPort(), topic);
    EXPECT_EQ (onOpen.receive ([&] { f.messages.sendEventMessages ({ end }, MessageTriggerType::End); return true; }), "end");
    EXPECT_TRUE (f.waitForLine ("  MQTT message published"));
    EXPECT_TRUE (f.log.contains ("    -> Message sent successfully"));

    // Keeps the name and topic of the marker's message; the broker and the payload change, which
    // shows that the choice follows mqttBrokerName.
    auto scene = end.message;
    scene.mqttBrokerName = "Secured";
    scene.mqttPayload = "scene";
    Subscriber onSecured (mqttAuthPort(), topic, mqttAuthUser(), mqttAuthPassword());
    EXPECT_EQ (onSecured.receive ([&] { return f.messages.executeSceneMessage (scene); }), "scene");
    EXPECT_TRUE (f.waitForLine ("  MQTT: Lights out -> topic:" + topic + " payload:scene"));
    EXPECT_GT (f.mqttFlashes, 0);
}

TEST (OutgoingMessages, ASlotStartNeverWaitsForASilentBroker)
{
    // Declared before the Fixture, so the listener outlives the connection made to it.
    TcpListener silent;   // accepts, never answers
    Fixture f;
    MQTTBroker stage;
    stage.name = "Stage";
    stage.hostname = "127.0.0.1";
    stage.port = silent.port();
    // Calls the controller directly, because Fixture::connect would sit waiting for an outcome
    // that this peer does not give.
    f.mqtt.connect (stage);

    MessageMarker start;
    start.triggerType = MessageTriggerType::Start;
    start.message.type = SceneMessageType::MQTT;
    start.message.name = "Smoke";
    start.message.mqttBrokerName = "Stage";
    start.message.mqttTopic = "fx/smoke";
    start.message.mqttPayload = "on";
    f.messages.sendEventMessages ({ start }, MessageTriggerType::Start);

    // The start returned before the broker said anything: its outcome is not known yet.
    EXPECT_TRUE (f.log.contains ("sendEventMessages completed"));
    EXPECT_FALSE (f.log.contains ("  MQTT message published"));
    EXPECT_FALSE (f.log.contains ("  MQTT publish failed"));

    // When the broker's connection gives up, the failure is logged, not a success.
    EXPECT_TRUE (f.waitForLine ("  MQTT publish failed"));
    EXPECT_FALSE (f.log.contains ("  MQTT message published"));
    EXPECT_EQ (f.mqttFlashes, 0);
}
