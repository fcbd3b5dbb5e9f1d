// Host names of OSC hosts, feedback targets, MQTT brokers and network MIDI peers, looked up through
// a stand-in name server that answers late or never: nothing waits for it on the message thread,
// the messages still arrive in their order, and a name that cannot be found fails its messages.
#include <gtest/gtest.h>

#include "StandInNameServer.h"
#include "MainComponentAccess.h"
#include "../ui_main/MainComponentFixture.h"
#include "../control/ControlTestSupport.h"

#include "control/HostAddresses.h"
#include "control/MIDIManager.h"
#include "control/MQTTController.h"
#include "control/OSCController.h"
#include "control/OutgoingMessages.h"
#include "app/Paths.h"
#include "ui/settings/SettingsDialog.h"

#include <netdb.h>
#include <optional>

using namespace zentrel::model;
using namespace zentrel::control;
using namespace zentrel::test;

namespace
{
    constexpr int lateMs = 3000;   // how late the slow name is answered

    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    // The name server of the test and the outgoing messages as the main component wires them.
    class NameLookups : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto why = names.whyUnavailable();

            if (why.isNotEmpty())
                GTEST_SKIP() << why;

            hostaddresses::forgetAnswers();
            auto& env = messages.environment;
            env.log = log.sink();
            env.isOscEnabled = [] { return true; };
            env.isMidiEnabled = [] { return true; };
            env.isMqttEnabled = [] { return true; };
            env.flashOsc = [this] { ++oscFlashes; };
            env.getOscHosts = [this] { return hosts; };
            env.getMqttBrokers = [this] { return brokers; };
        }

        bool waitForLine (const juce::String& line, int timeoutMs = 10000)
        {
            return waitUntil ([&] { return log.contains (line); }, timeoutMs);
        }

        StandInNameServer names;
        LogCapture log;
        MQTTController mqtt;
        MIDIManager midi;
        OutgoingMessages messages { &mqtt, &midi };
        int oscFlashes = 0;
        std::vector<OSCHost> hosts;
        std::vector<MQTTBroker> brokers;
    };

    SceneMessage oscTo (const juce::String& host, int port, const juce::String& address)
    {
        SceneMessage m;
        m.type = SceneMessageType::OSC;
        m.name = address;
        m.oscHostname = host;
        m.oscPort = port;
        m.oscAddress = address;
        m.oscValue = "1";
        return m;
    }

    MessageMarker marker (int trigger, const SceneMessage& message)
    {
        MessageMarker m;
        m.triggerType = trigger;
        m.message = message;
        return m;
    }

    OSCHost hostWith (const juce::String& hostname, int port, const juce::String& address, int trigger)
    {
        OSCHost host;
        host.name = "Desk";
        host.hostname = hostname;
        host.port = port;
        OSCEndpoint endpoint;
        endpoint.endpoint = address;
        endpoint.value = "1";
        endpoint.trigger = trigger;
        host.endpoints.push_back (endpoint);
        return host;
    }

    // Waits for the messages with the message loop running (the answers of names come through it).
    bool received (const UdpListener& listener, size_t count, int timeoutMs = 5000)
    {
        return waitUntil ([&] { return listener.count() >= count; }, timeoutMs);
    }

    // True when the system answers the name from its own files, without a name server.
    bool answeredWithoutNameServer (const juce::String& name)
    {
        addrinfo hints {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;

        if (::getaddrinfo (name.toRawUTF8(), "1", &hints, &found) != 0 || found == nullptr)
            return false;

        ::freeaddrinfo (found);
        return true;
    }

    juce::StringArray addressesOf (const UdpListener& listener)
    {
        juce::StringArray seen;
        for (auto& m : listener.messages())
            seen.add (m.address);
        return seen;
    }
}

// Markers, scene messages and lifecycle messages to a name that is answered late: every call
// returns at once, a message to an address is not held by them, and those to the name arrive in
// their order once it is answered, after one lookup.
TEST_F (NameLookups, MessagesToALateNameWaitForItInOrderWithoutHoldingTheCaller)
{
    names.answer ("desk-late.zentrel.test", "127.0.0.1", lateMs);
    UdpListener desk, other;
    hosts = { hostWith ("desk-late.zentrel.test", desk.port(), "/startup", LifecycleTrigger::Startup) };

    const auto started = nowMs();
    messages.sendOscStartupMessages();
    messages.sendEventMessages ({ marker (MessageTriggerType::Start, oscTo ("desk-late.zentrel.test", desk.port(), "/cue/start")),
                                  marker (MessageTriggerType::Start, oscTo ("127.0.0.1", other.port(), "/other")) },
                                MessageTriggerType::Start);
    EXPECT_TRUE (messages.executeSceneMessage (oscTo ("desk-late.zentrel.test", desk.port(), "/scene")));
    EXPECT_LT (nowMs() - started, 1000.0);

    // The message to an address went at once; those to the name wait for it.
    ASSERT_TRUE (received (other, 1));
    EXPECT_EQ (desk.count(), 0u);
    EXPECT_TRUE (log.contains ("sendEventMessages completed"));

    ASSERT_TRUE (received (desk, 3, 10000));
    EXPECT_EQ (addressesOf (desk), juce::StringArray ({ "/startup", "/cue/start", "/scene" }));
    EXPECT_GE (nowMs() - started, lateMs - 200.0);
    // One answer let all three go (each waiting for a lookup of its own would spread them out).
    const auto times = desk.arrivals();
    EXPECT_LT (times.back() - times.front(), 1000u);
    EXPECT_TRUE (waitForLine ("  OSC message sent successfully"));
    EXPECT_EQ (log.count ("  OSC message sent successfully"), 2);
    // Slot and scene messages light the indicator; the lifecycle messages do not.
    EXPECT_EQ (oscFlashes, 3);
    // The messages that came while the name was looked up waited for that lookup.
    EXPECT_EQ (names.queriesFor ("desk-late.zentrel.test"), 1);
}

// Four desks whose names the name server never answers, and a desk and a broker named in
// /etc/hosts: that desk gets its start-up message, and the broker connects, while the names that
// are not answered are still being looked up.
TEST_F (NameLookups, ANameAnsweredAtOnceNeverWaitsBehindNamesThatAreNotAnswered)
{
    ZENTREL_REQUIRE_SERVICE (mqttPort() > 0, "mosquitto");
    const juce::String filesName ("desk-files.zentrel.test");

    if (! answeredWithoutNameServer (filesName))
        GTEST_SKIP() << "the test program's /etc/hosts does not name " << filesName;

    UdpListener desk, deadDesks;
    juce::StringArray deadNames;

    for (int i = 0; i < 4; ++i)
    {
        deadNames.add ("desk-dead-" + juce::String (i) + ".zentrel.test");
        names.neverAnswer (deadNames[i]);
        hosts.push_back (hostWith (deadNames[i], deadDesks.port(), "/hello-dead", LifecycleTrigger::Startup));
    }

    hosts.push_back (hostWith (filesName, desk.port(), "/hello", LifecycleTrigger::Startup));
    messages.sendOscStartupMessages();

    MQTTBroker broker;
    broker.name = "Files";
    broker.hostname = filesName;
    broker.port = mqttPort();
    std::optional<bool> connected;
    mqtt.onConnectResult = [&] (const juce::String&, bool ok, const juce::String&) { connected = ok; };
    mqtt.connect (broker);

    ASSERT_TRUE (received (desk, 1));
    ASSERT_TRUE (waitUntil ([&] { return connected.has_value(); }));
    EXPECT_TRUE (*connected);
    EXPECT_FALSE (log.contains ("OSC: Failed to send /hello-dead"));

    for (auto& name : deadNames)
        EXPECT_EQ (names.queriesFor (name), 1) << name;

    EXPECT_TRUE (waitUntil ([&] { return log.count ("OSC: Failed to send /hello-dead") == 4; }, 15000));
    EXPECT_EQ (deadDesks.count(), 0u);
}

// A name that is never answered is asked once, whoever waits for it (messages, a broker, a network
// MIDI peer). Once it failed, a message to it fails before the call returns and a broker fails
// without asking, for a few seconds; then the name is asked again.
TEST_F (NameLookups, ANameIsAskedOnceAtATimeAndItsFailureIsKeptForAMoment)
{
    const juce::String name ("shared-dead.zentrel.test");
    names.neverAnswer (name);
    UdpListener desk;

    MQTTBroker broker;
    broker.name = "Shared";
    broker.hostname = name;
    std::vector<juce::String> connectErrors;
    mqtt.onConnectResult = [&] (const juce::String&, bool ok, const juce::String& error) { if (! ok) connectErrors.push_back (error); };
    mqtt.connect (broker);

    midi.setEnabled (true);
    MIDIDevice peer;
    peer.name = "Rack";
    peer.connectionType = 1;
    peer.networkHost = name;
    midi.sendMessage (MIDIMessageData(), peer);

    for (int i = 0; i < 5; ++i)
        messages.sendMessage (oscTo (name, desk.port(), "/cue/" + juce::String (i)));

    ASSERT_TRUE (waitUntil ([&] { return log.count ("  OSC send failed") == 5; }, 15000));
    ASSERT_TRUE (waitUntil ([&] { return connectErrors.size() == 1; }));
    EXPECT_EQ (connectErrors[0], "Failed to connect to broker " + name + ":1883");
    ASSERT_TRUE (waitUntil ([&] { return midi.getNetworkConnection (peer, name, peer.networkPort)->getDroppedCount() == 1; }));
    EXPECT_EQ (names.queriesFor (name), 1);

    log.clear();
    messages.sendMessage (oscTo (name, desk.port(), "/cue/again"));
    EXPECT_TRUE (log.contains ("  OSC send failed"));
    MQTTController another;
    another.onConnectResult = mqtt.onConnectResult;
    another.connect (broker);
    ASSERT_TRUE (waitUntil ([&] { return connectErrors.size() == 2; }));
    EXPECT_EQ (names.queriesFor (name), 1);

    juce::Thread::sleep (net::keepFailuresMs + 200);
    messages.sendMessage (oscTo (name, desk.port(), "/cue/later"));
    EXPECT_TRUE (waitUntil ([&] { return names.queriesFor (name) == 2; }));
    EXPECT_EQ (desk.count(), 0u);
}

// A name server that never answers: the messages fail with the lines a failed send always had,
// and the caller never waited.
TEST_F (NameLookups, AMessageToANameThatIsNeverAnsweredIsLoggedAsFailed)
{
    names.neverAnswer ("desk-dead.zentrel.test");
    UdpListener desk;
    hosts = { hostWith ("desk-dead.zentrel.test", desk.port(), "/startup", LifecycleTrigger::Startup) };

    const auto started = nowMs();
    messages.sendOscStartupMessages();
    messages.sendEventMessages ({ marker (MessageTriggerType::Start, oscTo ("desk-dead.zentrel.test", desk.port(), "/cue/start")) },
                                MessageTriggerType::Start);
    auto scene = oscTo ("desk-dead.zentrel.test", desk.port(), "/scene");
    scene.name = "Blackout";
    messages.executeSceneMessage (scene);
    EXPECT_LT (nowMs() - started, 1000.0);

    for (auto* line : { "OSC: Failed to send /startup", "  OSC send failed", "  ERROR: Failed to send OSC message: Blackout" })
        EXPECT_TRUE (waitForLine (line, 15000)) << line;

    EXPECT_FALSE (log.contains ("  OSC message sent successfully"));
    EXPECT_EQ (desk.count(), 0u);
    EXPECT_EQ (oscFlashes, 0);
}

// An answer serves the messages of the next moments; after that the name is asked again, so a desk
// that moved to another address gets the next message there.
TEST_F (NameLookups, ANameIsAskedAgainAfterAMomentSoADeskThatMovedIsFound)
{
    UdpListener before;
    UdpListener after ("127.0.0.2", before.port());
    ASSERT_TRUE (after.isBound());
    names.answer ("desk-moved.zentrel.test", "127.0.0.1", 0);
    const auto cue = oscTo ("desk-moved.zentrel.test", before.port(), "/cue");

    messages.sendMessage (cue);
    ASSERT_TRUE (received (before, 1));

    names.answer ("desk-moved.zentrel.test", "127.0.0.2", 0);
    messages.sendMessage (cue);
    ASSERT_TRUE (received (before, 2));
    EXPECT_EQ (names.queriesFor ("desk-moved.zentrel.test"), 1);

    juce::Thread::sleep (hostaddresses::keepAnswersMs + 200);
    messages.sendMessage (cue);
    EXPECT_TRUE (received (after, 1));
    EXPECT_EQ (before.count(), 2u);
}

// The feedback to a configured host name goes when the name is answered, in order.
TEST_F (NameLookups, FeedbackToALateNameNeverHoldsTheCaller)
{
    names.answer ("console-late.zentrel.test", "127.0.0.1", lateMs);
    UdpListener console;
    OSCController osc;

    const auto started = nowMs();
    EXPECT_TRUE (osc.sendFeedback ("console-late.zentrel.test", console.port(), "/zentrel/status", { "playing" }));
    EXPECT_TRUE (osc.sendFeedback ("console-late.zentrel.test", console.port(), "/zentrel/status", { "stopped" }));
    EXPECT_LT (nowMs() - started, 1000.0);
    EXPECT_EQ (console.count(), 0u);

    ASSERT_TRUE (received (console, 2, 10000));
    EXPECT_EQ (console.messages()[0].args.at (0).toString(), "playing");
    EXPECT_EQ (console.messages()[1].args.at (0).toString(), "stopped");
}

// The desk writes while feedback to its name waits for the name: what follows goes to the address
// it wrote from, but only after what waits, so the desk shows the latest state last.
TEST_F (NameLookups, FeedbackToALateNameIsNotOvertakenOnceTheDeskHasWritten)
{
    names.answer ("console-late.zentrel.test", "127.0.0.1", lateMs);
    UdpListener console;
    OSCController osc;
    ASSERT_TRUE (osc.startReceiver (0));

    EXPECT_TRUE (osc.sendFeedback ("console-late.zentrel.test", console.port(), "/zentrel/status", { "playing" }));

    juce::OSCSender deskWrites;
    ASSERT_TRUE (deskWrites.connect ("127.0.0.1", osc.getBoundReceivePort()));
    ASSERT_TRUE (deskWrites.send ("/zentrel/stop"));
    ASSERT_TRUE (waitUntil ([&] { return osc.getLastSenderIP() == "127.0.0.1"; }));

    EXPECT_TRUE (osc.sendFeedback ("console-late.zentrel.test", console.port(), "/zentrel/status", { "stopped" }));
    ASSERT_TRUE (received (console, 2, 10000));

    juce::StringArray states;
    for (auto& m : console.messages())
        states.add (m.args.at (0).toString());
    EXPECT_EQ (states.joinIntoString (", "), "playing, stopped");
}

// At quit, what waits for a name gets what is left of a second from when the name was asked for.
// Asked 800 ms before the quit, a name that is never answered holds the quit about 200 ms, then
// what waits for it is given up on. The bound leaves a loaded machine 400 ms more, and fails a
// wait counted from the quit, which takes the whole second.
TEST_F (NameLookups, TheQuitWaitsForANameUpToASecondFromWhenItWasAsked)
{
    names.neverAnswer ("desk-quitting.zentrel.test");
    std::optional<juce::String> handed;

    const auto asked = nowMs();
    EXPECT_FALSE (hostaddresses::withAddress ("desk-quitting.zentrel.test", [&] (const juce::String& address) { handed = address; }));
    pumpMessages (800);
    ASSERT_FALSE (handed.has_value());

    const auto quitting = nowMs();
    hostaddresses::finishWaiting (OutgoingMessages::finishWaitingMs);
    const auto quitMs = nowMs() - quitting;

    ASSERT_TRUE (handed.has_value());
    EXPECT_TRUE (handed->isEmpty());
    EXPECT_LT (quitMs, 600.0);
    EXPECT_GE (nowMs() - asked, OutgoingMessages::finishWaitingMs - 10.0);   // not given up on before the second was over
}

// A broker and a network MIDI peer whose names are never answered: dropping their connections
// (settings OK, quit) does not wait for the name server.
TEST_F (NameLookups, ConnectionsThatWaitForANameEndWithoutWaitingForIt)
{
    names.neverAnswer ("broker-dead.zentrel.test");
    names.neverAnswer ("midi-dead.zentrel.test");

    MQTTBroker broker;
    broker.name = "Stage";
    broker.hostname = "broker-dead.zentrel.test";
    mqtt.connect (broker);
    ASSERT_TRUE (waitUntil ([&] { return names.queriesFor ("broker-dead.zentrel.test") > 0; }));
    auto started = nowMs();
    mqtt.disconnect (300);
    EXPECT_LT (nowMs() - started, 1000.0);

    // A message that waits gets the flush time, not the name server's.
    mqtt.connect (broker);
    ASSERT_TRUE (mqtt.publish ("cue/1", "go", "Stage"));
    started = nowMs();
    mqtt.disconnect (300);
    EXPECT_LT (nowMs() - started, 1000.0);

    {
        MIDIManager peers;
        peers.setEnabled (true);
        MIDIDevice device;
        device.name = "Rack";
        device.connectionType = 1;
        device.networkHost = "midi-dead.zentrel.test";
        MIDIMessageData note;
        peers.sendMessage (note, device);
        ASSERT_TRUE (waitUntil ([&] { return names.queriesFor ("midi-dead.zentrel.test") > 0; }));
        started = nowMs();
    }
    EXPECT_LT (nowMs() - started, 2000.0);
}

// A broker named by a late name is connected once the name is answered, and gets its messages.
TEST_F (NameLookups, ABrokerByALateNameIsConnectedOnceTheNameIsAnswered)
{
    ZENTREL_REQUIRE_SERVICE (mqttPort() > 0, "mosquitto");
    names.answer ("broker-late.zentrel.test", "127.0.0.1", lateMs);

    MQTTBroker broker;
    broker.name = "Stage";
    broker.hostname = "broker-late.zentrel.test";
    broker.port = mqttPort();
    broker.startupTopic = "zentrel-test/late/" + juce::String (juce::Random::getSystemRandom().nextInt64());
    broker.startupMessage = "up";
    brokers = { broker };
    mqtt.connect (broker);

    Subscriber subscriber (mqttPort(), broker.startupTopic);
    EXPECT_EQ (subscriber.receive ([&] { messages.sendMqttStartupMessages(); return true; }), "up");
    EXPECT_TRUE (waitForLine ("MQTT: Sent startup message to Stage - topic: " + broker.startupTopic));
}

//==============================================================================
namespace
{
    // A whole main component that takes OSC on a port of the system's choosing, answers to
    // `feedback`, and whose remote commands the test sends over loopback.
    class NameLookupsInTheProgram : public MainComponentFixture
    {
    protected:
        void SetUp() override
        {
            MainComponentFixture::SetUp();
            ZENTREL_REQUIRE_SERVICE (jackServerName().isNotEmpty(), "JACK");
            const auto why = names.whyUnavailable();

            if (why.isNotEmpty())
                GTEST_SKIP() << why;

            hostaddresses::forgetAnswers();
            values = remoteControlSettings (feedback.port());
        }

        MainComponent& start()
        {
            writeSettings (values);
            auto& mc = make();
            receivePort = parts (mc).oscController->getBoundReceivePort();
            return mc;
        }

        void send (const juce::String& address)
        {
            juce::OSCSender sender;
            ASSERT_TRUE (sender.connect ("127.0.0.1", receivePort));
            ASSERT_TRUE (sender.send (address));
        }

        int answers (const juce::String& address) const
        {
            int n = 0;
            for (auto& m : feedback.messages())
                n += m.address == address ? 1 : 0;
            return n;
        }

        bool logHas (const juce::String& line) const { return logLines().contains (line); }

        StandInNameServer names;
        UdpListener feedback, desk;
        SettingsValues values;
        int receivePort = 0;
    };
}

// While a marker waits 3 s for its desk's name, remote control and the next cue go on: a stop
// over OSC is answered and stops the cue, the next cue starts, and only then do the marker
// messages arrive, in their order.
TEST_F (NameLookupsInTheProgram, ALateNameHoldsNeitherRemoteControlNorTheNextCue)
{
    names.answer ("desk-late.zentrel.test", "127.0.0.1", lateMs);
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (makeToneFile (tone, 20.0));

    auto& mc = start();
    auto* cue = parts (mc).pages[0]->buttons[0];
    auto* next = parts (mc).pages[0]->buttons[1];
    cue->setFilePath (tone.getFullPathName());
    next->setFilePath (tone.getFullPathName());
    cue->data.useFadeOut = false;
    cue->data.messageMarkers = { marker (MessageTriggerType::Start, oscTo ("desk-late.zentrel.test", desk.port(), "/cue/go")),
                                 marker (MessageTriggerType::End, oscTo ("desk-late.zentrel.test", desk.port(), "/cue/end")) };

    send ("/zentrel/play/0/0/0");
    ASSERT_TRUE (waitUntil ([&] { return cue->getPlayState() == PlayState::Playing; }));

    send ("/zentrel/stop");
    ASSERT_TRUE (waitUntil ([&] { return answers ("/zentrel/ack/stop") == 1; }));
    EXPECT_EQ (cue->getPlayState(), PlayState::Stopped);

    send ("/zentrel/play/0/0/1");
    ASSERT_TRUE (waitUntil ([&] { return next->getPlayState() == PlayState::Playing; }));

    // All of that happened while the name was still unanswered.
    EXPECT_EQ (desk.count(), 0u);

    ASSERT_TRUE (received (desk, 2, 10000));
    EXPECT_EQ (addressesOf (desk), juce::StringArray ({ "/cue/go", "/cue/end" }));
    EXPECT_TRUE (waitUntil ([&] { return logLines().joinIntoString ("\n").contains ("  OSC message sent successfully"); }));
}

// Start-up with a name server that never answers: the start-up messages to the desk do not freeze
// the window (a command sent meanwhile is answered before they fail), and they fail in the log.
TEST_F (NameLookupsInTheProgram, ADeadNameServerFreezesNothingAndFailsTheMessages)
{
    names.neverAnswer ("desk-dead.zentrel.test");
    values.oscHosts = { hostWith ("desk-dead.zentrel.test", desk.port(), "/hello", LifecycleTrigger::Startup) };

    start();
    ASSERT_TRUE (waitUntil ([&] { return names.queriesFor ("desk-dead.zentrel.test") > 0; }));
    send ("/zentrel/stop");
    ASSERT_TRUE (waitUntil ([&] { return answers ("/zentrel/ack/stop") == 1; }));
    EXPECT_FALSE (logHas ("OSC: Failed to send /hello"));

    EXPECT_TRUE (waitUntil ([&] { return logHas ("OSC: Failed to send /hello"); }, 15000));
    EXPECT_EQ (desk.count(), 0u);
}

// Settings OK drops the broker connections and makes them again: a broker whose name is never
// answered does not hold it, and one whose name is answered late connects when it is.
TEST_F (NameLookupsInTheProgram, SettingsOkNeverWaitsForABrokersName)
{
    ZENTREL_REQUIRE_SERVICE (mqttPort() > 0, "mosquitto");
    names.neverAnswer ("broker-dead.zentrel.test");
    names.answer ("broker-late.zentrel.test", "127.0.0.1", lateMs);
    MQTTBroker dead, late;
    dead.name = "Dead";
    dead.hostname = "broker-dead.zentrel.test";
    late.name = "Late";
    late.hostname = "broker-late.zentrel.test";
    late.port = mqttPort();
    values.mqttEnabled = true;
    values.mqttBrokers = { dead, late };
    values.oscEnabled = false;          // the dialog takes only ports it can use
    values.oscReceivePort = 9000;

    auto& mc = start();
    ASSERT_TRUE (waitUntil ([&] { return names.queriesFor ("broker-dead.zentrel.test") > 0; }));

    for (int round = 0; round < 2; ++round)
    {
        mc.showSettingsDialog();
        auto* dialog = mc.getSettingsDialog();
        ASSERT_NE (dialog, nullptr);
        const auto started = nowMs();
        dialog->getOkButton().triggerClick();
        ASSERT_TRUE (waitUntil ([&] { return mc.getSettingsDialog() == nullptr; }));
        EXPECT_LT (nowMs() - started, 1000.0) << "round " << round;
    }

    EXPECT_TRUE (waitUntil ([&] { return parts (mc).mqttController->isConnected ("Late"); }, 10000));
    EXPECT_TRUE (waitUntil ([&] { return logHas ("MQTT connected to broker: Late (broker-late.zentrel.test:" + juce::String (mqttPort()) + ")"); }));
}

// Quitting still sends the shutdown messages to a host by name, and gives up on a name that is
// never answered without waiting for it, logging those messages as failed.
TEST_F (NameLookupsInTheProgram, QuitSendsTheShutdownMessagesOfANamedHostWithinABound)
{
    names.answer ("desk-slow.zentrel.test", "127.0.0.1", 300);
    names.neverAnswer ("desk-dead.zentrel.test");
    UdpListener deadDesk;
    auto slow = hostWith ("desk-slow.zentrel.test", desk.port(), "/bye", LifecycleTrigger::Shutdown);
    auto dead = hostWith ("desk-dead.zentrel.test", deadDesk.port(), "/bye-dead", LifecycleTrigger::Shutdown);
    dead.name = "Gone";
    values.oscHosts = { slow, dead };

    start();
    pumpMessages (700);   // the start-up messages (none here) have gone

    const auto started = nowMs();
    component.reset();
    EXPECT_LT (nowMs() - started, 5000.0);

    EXPECT_TRUE (received (desk, 1));
    EXPECT_EQ (addressesOf (desk), juce::StringArray ("/bye"));
    EXPECT_TRUE (logLines().contains ("OSC: Failed to send /bye-dead"));
    EXPECT_EQ (deadDesk.count(), 0u);
}

// Quitting with an OSC host, a broker and a network MIDI peer whose names are never answered takes
// no longer than quitting with the same peers at an address: what waits only for a name is given
// up on at once, and logged as failed.
TEST_F (NameLookupsInTheProgram, QuitWithNamesNeverAnsweredTakesNoLongerThanWithAddresses)
{
    ZENTREL_REQUIRE_SERVICE (mqttPort() > 0, "mosquitto");
    names.neverAnswer ("peers-dead.zentrel.test");
    TcpListener midiPeer;

    struct Run { juce::String host; double quitMs = 0; juce::StringArray log; };
    Run runs[2];
    runs[0].host = "127.0.0.1";
    runs[1].host = "peers-dead.zentrel.test";

    for (auto& run : runs)
    {
        values.oscHosts = { hostWith (run.host, desk.port(), "/bye", LifecycleTrigger::Shutdown) };
        MQTTBroker broker;
        broker.name = "Stage";
        broker.hostname = run.host;
        broker.port = mqttPort();
        broker.shutdownTopic = "zentrel-test/quit/" + juce::String (juce::Random::getSystemRandom().nextInt64());
        broker.shutdownMessage = "bye";
        values.mqttEnabled = true;
        values.mqttBrokers = { broker };
        MIDIDevice peer;
        peer.name = "Rack";
        peer.connectionType = 1;
        peer.networkHost = run.host;
        peer.networkPort = midiPeer.port();
        MIDIMessageData note;
        note.trigger = LifecycleTrigger::Shutdown;
        peer.messages.add (note);
        values.midiEnabled = true;
        values.midiDevices = { peer };

        start();
        pumpMessages (300);
        const auto started = nowMs();
        component.reset();
        run.quitMs = nowMs() - started;
        run.log = logLines();
    }

    EXPECT_LE (runs[1].quitMs, runs[0].quitMs + 1000.0) << "with addresses: " << runs[0].quitMs << " ms";

    // The run with addresses sent everything; the other one logged its failures.
    EXPECT_TRUE (received (desk, 1));
    EXPECT_TRUE (midiPeer.waitForBytes (3));
    EXPECT_TRUE (runs[0].log.joinIntoString ("\n").contains ("MQTT: Sent shutdown message to Stage - topic: "));
    EXPECT_TRUE (runs[1].log.contains ("OSC: Failed to send /bye"));
    EXPECT_TRUE (runs[1].log.contains ("ERROR: Failed to send MQTT shutdown message to Stage"));
}
