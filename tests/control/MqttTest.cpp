// The MQTT client against the real mosquitto of the test services, a private mosquitto that is
// restarted, and raw TCP peers that stand for brokers that are silent or gone.
#include "ControlTestSupport.h"
#include "control/MQTTController.h"

#include <gtest/gtest.h>
#include <csignal>

using namespace zentrel::model;
using namespace zentrel::control;

using namespace zentrel::test;

namespace
{
    MQTTBroker broker (const juce::String& name, int port)
    {
        MQTTBroker b;
        b.name = name;
        b.hostname = "127.0.0.1";
        b.port = port;
        return b;
    }

    juce::String uniqueTopic (const char* what)
    {
        return "zentrel-test/" + juce::String (what) + "/" + juce::String (juce::Random::getSystemRandom().nextInt64());
    }

    // The outcomes a client reports on the message thread.
    struct Outcomes
    {
        explicit Outcomes (MQTTController& client)
        {
            client.onConnectResult = [this] (const juce::String& name, bool ok, const juce::String& error)
            {
                connects.push_back ({ name, ok, error });
            };
        }

        struct Connect { juce::String broker; bool ok; juce::String error; };

        // Waits for the outcome of the connection attempt of that broker.
        std::optional<Connect> connectOf (const juce::String& name, int timeoutMs = 15000)
        {
            std::optional<Connect> found;
            waitUntil ([&]
            {
                for (auto& c : connects)
                    if (c.broker == name)
                        found = c;
                return found.has_value();
            }, timeoutMs);
            return found;
        }

        // A callback for one publish, and what it reported.
        MQTTController::Result publishResult()
        {
            results.push_back ({});
            const auto index = results.size() - 1;
            return [this, index] (bool ok, const juce::String& error) { results[index] = { ok, error }; };
        }

        std::optional<std::pair<bool, juce::String>> resultOf (size_t index, int timeoutMs = 15000)
        {
            waitUntil ([&] { return results.at (index).has_value(); }, timeoutMs);
            return results.at (index);
        }

        std::vector<Connect> connects;
        std::vector<std::optional<std::pair<bool, juce::String>>> results;
    };
}

TEST (MqttClient, PublishesToTheRealBroker)
{
    ZENTREL_REQUIRE_SERVICE (mqttPort() > 0, "mosquitto");

    MQTTController client;
    Outcomes outcomes (client);
    client.connect (broker ("Main", mqttPort()));
    const auto connected = outcomes.connectOf ("Main");
    ASSERT_TRUE (connected && connected->ok) << (connected ? connected->error : juce::String ("no outcome"));
    EXPECT_TRUE (client.isConnected());

    const auto topic = uniqueTopic ("plain");
    Subscriber subscriber (mqttPort(), topic);
    const auto got = subscriber.receive ([&] { return client.publish (topic, juce::String::fromUTF8 ("p\xc3\xa5")); });
    EXPECT_EQ (got, juce::String::fromUTF8 ("p\xc3\xa5"));

    // Wildcards would make the broker drop the connection: they are refused before sending.
    EXPECT_FALSE (client.publish ("a/#", "x"));
    const auto sent = outcomes.results.size();
    ASSERT_TRUE (client.publish (topic, "still connected", {}, outcomes.publishResult()));
    const auto outcome = outcomes.resultOf (sent);
    ASSERT_TRUE (outcome);
    EXPECT_TRUE (outcome->first) << outcome->second;

    client.disconnect();
    EXPECT_FALSE (client.isConnected());
    EXPECT_FALSE (client.publish (topic, "x"));
    EXPECT_EQ (client.getLastError(), "Not connected to broker");
}

TEST (MqttClient, EachBrokerKeepsItsOwnConnection)
{
    ZENTREL_REQUIRE_SERVICE (mqttPort() > 0 && mqttAuthPort() > 0, "mosquitto");

    MQTTController client;
    Outcomes outcomes (client);
    auto secured = broker ("Secured", mqttAuthPort());
    secured.username = mqttAuthUser();
    secured.password = mqttAuthPassword();
    client.connect (broker ("Open", mqttPort()));
    ASSERT_TRUE (outcomes.connectOf ("Open")->ok);
    client.connect (secured);
    ASSERT_TRUE (outcomes.connectOf ("Secured")->ok);
    EXPECT_TRUE (client.isConnected ("Open"));
    EXPECT_TRUE (client.isConnected ("Secured"));

    const auto topic = uniqueTopic ("routing");
    Subscriber onOpen (mqttPort(), topic);
    EXPECT_EQ (onOpen.receive ([&] { return client.publish (topic, "to-open", "Open"); }), "to-open");

    Subscriber onSecured (mqttAuthPort(), topic, mqttAuthUser(), mqttAuthPassword());
    EXPECT_EQ (onSecured.receive ([&] { return client.publish (topic, "to-secured", "Secured"); }), "to-secured");

    // An unknown name goes to the broker connected last.
    Subscriber fallback (mqttAuthPort(), topic, mqttAuthUser(), mqttAuthPassword());
    EXPECT_EQ (fallback.receive ([&] { return client.publish (topic, "fallback", "Renamed"); }), "fallback");
}

TEST (MqttClient, RefusedLoginAndBadSettingsFailWithTheirErrors)
{
    ZENTREL_REQUIRE_SERVICE (mqttAuthPort() > 0, "mosquitto");

    MQTTController client;
    Outcomes outcomes (client);
    auto wrong = broker ("Wrong", mqttAuthPort());
    wrong.username = mqttAuthUser();
    wrong.password = "not-the-password";
    // A password without a user name is not sent: an anonymous login, refused as well.
    auto noUser = broker ("NoUser", mqttAuthPort());
    noUser.password = mqttAuthPassword();

    struct Case { MQTTBroker broker; juce::String error; };
    const Case cases[] = {
        { wrong, "Connection refused by broker (code: 5)" },
        { noUser, "Connection refused by broker (code: " },
        { broker ("Port0", 0), "Invalid broker hostname or port" },
        { broker ("Port70000", 70000), "Invalid broker hostname or port" },
    };

    for (auto& c : cases)
    {
        client.connect (c.broker);
        const auto outcome = outcomes.connectOf (c.broker.name);
        ASSERT_TRUE (outcome) << c.broker.name;
        EXPECT_FALSE (outcome->ok) << c.broker.name;
        EXPECT_TRUE (outcome->error.startsWith (c.error)) << c.broker.name << ": " << outcome->error;
        EXPECT_FALSE (client.isConnected (c.broker.name));
    }

    // Messages naming a broker that did not connect fail; they do not go elsewhere.
    const auto sent = outcomes.results.size();
    ASSERT_TRUE (client.publishToBroker (wrong, 0, "t", "x", outcomes.publishResult()));
    EXPECT_FALSE (outcomes.resultOf (sent)->first);
    EXPECT_FALSE (client.publishToBroker (broker ("Nobody", mqttAuthPort()), 0, "t", "x"));
}

TEST (MqttClient, ABrokerThatRestartsIsConnectedAgainByTheNextMessage)
{
    PrivateBroker restarting;
    ASSERT_TRUE (restarting.start()) << "mosquitto did not start on port " << restarting.port;

    MQTTController client;
    Outcomes outcomes (client);
    client.connect (broker ("Stage", restarting.port));
    ASSERT_TRUE (outcomes.connectOf ("Stage")->ok);

    const auto topic = uniqueTopic ("restart");
    {
        Subscriber before (restarting.port, topic);
        EXPECT_EQ (before.receive ([&] { return client.publish (topic, "before", "Stage"); }), "before");
    }

    restarting.stop();
    EXPECT_TRUE (waitUntil ([&] { return ! client.isConnected ("Stage"); }));
    ASSERT_TRUE (restarting.start());

    Subscriber after (restarting.port, topic);
    EXPECT_EQ (after.receive ([&] { return client.publish (topic, "after", "Stage"); }), "after");
    EXPECT_TRUE (client.isConnected ("Stage"));
}

TEST (MqttClient, ASilentOrBlackholedBrokerNeverHoldsTheCaller)
{
    // Accepts TCP but never answers the CONNECT.
    TcpListener silent;
    // Takes no more connections: the handshake itself goes unanswered.
    FullListener blackhole;
    ASSERT_TRUE (blackhole.fill());

    MQTTController client;
    Outcomes outcomes (client);
    client.connect (broker ("Silent", silent.port()));
    client.connect (broker ("Blackhole", blackhole.port()));
    ASSERT_TRUE (client.publishToBroker (broker ("Silent", silent.port()), 0, "cue/1", "go", outcomes.publishResult()));
    ASSERT_TRUE (client.publishToBroker (broker ("Blackhole", blackhole.port()), 0, "cue/1", "go", outcomes.publishResult()));

    // Every call above has returned while neither broker has answered anything: the calls did
    // not wait for them.
    EXPECT_TRUE (outcomes.connects.empty());
    EXPECT_FALSE (outcomes.results[0].has_value());
    EXPECT_FALSE (outcomes.results[1].has_value());

    // The silent one got the CONNECT on the connection's own thread, and in the end both
    // attempts fail with their errors (the silent one after its CONNACK time-out).
    EXPECT_TRUE (silent.waitForBytes (2, 10000));
    EXPECT_EQ ((int) ((const juce::uint8*) silent.bytes().getData())[0], 0x10);
    EXPECT_EQ (outcomes.connectOf ("Silent")->error, "Did not receive CONNACK from broker");
    EXPECT_FALSE (outcomes.resultOf (0)->first);
    EXPECT_EQ (outcomes.connectOf ("Blackhole")->error, "Failed to connect to broker 127.0.0.1:" + juce::String (blackhole.port()));
    EXPECT_FALSE (outcomes.resultOf (1)->first);
}

TEST (MqttClient, ABrokerThatClosesIsNoticedAndThePingGoesOutWhenNothingElseDoes)
{
    TcpListener closing;
    closing.setGreeting (bytesOf ({ 0x20, 0x02, 0x00, 0x00 }));
    MQTTController client;
    client.setKeepAliveSeconds (1);
    Outcomes outcomes (client);
    client.connect (broker ("Closing", closing.port()));
    ASSERT_TRUE (outcomes.connectOf ("Closing")->ok);

    // CONNECT announces the keep-alive of 1 s; PINGREQ goes out when nothing else was sent.
    ASSERT_TRUE (closing.waitForBytes (12));
    EXPECT_EQ (hexOf (closing.bytes()).substring (20, 24), "0001");
    EXPECT_TRUE (waitUntil ([&] { return hexOf (closing.bytes()).endsWith ("c000"); }, 5000));

    closing.dropClients();
    EXPECT_TRUE (waitUntil ([&] { return ! client.isConnected ("Closing"); }));
}

TEST (MqttClient, KeepsTheConnectionOpenAcrossKeepAlives)
{
    ZENTREL_REQUIRE_SERVICE (mqttPort() > 0, "mosquitto");

    // The broker drops a client that sends nothing for 1.5 times the keep-alive it announced.
    constexpr int keepAliveSeconds = 2;
    MQTTController client;
    client.setKeepAliveSeconds (keepAliveSeconds);
    Outcomes outcomes (client);
    client.connect (broker ("Main", mqttPort()));
    ASSERT_TRUE (outcomes.connectOf ("Main")->ok);

    // Past twice the keep-alive with nothing to publish: still connected (a client that never
    // pinged would have been dropped by now).
    EXPECT_FALSE (waitUntil ([&] { return ! client.isConnected ("Main"); }, 2 * keepAliveSeconds * 1000 + 500));

    const auto topic = uniqueTopic ("alive");
    Subscriber subscriber (mqttPort(), topic);
    EXPECT_EQ (subscriber.receive ([&] { return client.publish (topic, "alive"); }), "alive");
}
