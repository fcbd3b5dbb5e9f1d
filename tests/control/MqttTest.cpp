// The MQTT client against the real mosquitto of the test services, and against raw TCP peers.
#include "ControlTestSupport.h"
#include "control/MQTTController.h"

#include <gtest/gtest.h>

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
}

TEST (MqttClient, PublishesToTheRealBroker)
{
    ZENTREL_REQUIRE_SERVICE (mqttPort() > 0, "mosquitto");

    MQTTController client;
    ASSERT_TRUE (client.connect (broker ("Main", mqttPort()))) << client.getLastError();
    EXPECT_TRUE (client.isConnected());

    const auto topic = uniqueTopic ("plain");
    Subscriber subscriber (mqttPort(), topic);
    const auto got = subscriber.receive ([&] { return client.publish (topic, juce::String::fromUTF8 ("p\xc3\xa5")); });
    EXPECT_EQ (got, juce::String::fromUTF8 ("p\xc3\xa5"));

    // Wildcards would make the broker drop the connection: they are refused before sending.
    EXPECT_FALSE (client.publish ("a/#", "x"));
    EXPECT_TRUE (client.publish (topic, "still connected"));

    client.disconnect();
    EXPECT_FALSE (client.isConnected());
    EXPECT_FALSE (client.publish (topic, "x"));
    EXPECT_EQ (client.getLastError(), "Not connected to broker");
}

TEST (MqttClient, EachBrokerKeepsItsOwnConnection)
{
    ZENTREL_REQUIRE_SERVICE (mqttPort() > 0 && mqttAuthPort() > 0, "mosquitto");

    MQTTController client;
    auto secured = broker ("Secured", mqttAuthPort());
    secured.username = mqttAuthUser();
    secured.password = mqttAuthPassword();
    ASSERT_TRUE (client.connect (broker ("Open", mqttPort()))) << client.getLastError();
    ASSERT_TRUE (client.connect (secured)) << client.getLastError();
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
    auto wrong = broker ("Secured", mqttAuthPort());
    wrong.username = mqttAuthUser();
    wrong.password = "not-the-password";
    EXPECT_FALSE (client.connect (wrong));
    EXPECT_EQ (client.getLastError(), "Connection refused by broker (code: 5)");
    EXPECT_FALSE (client.isConnected());

    // A password without a user name is not sent: an anonymous login, refused as well.
    auto noUser = broker ("Secured", mqttAuthPort());
    noUser.password = mqttAuthPassword();
    EXPECT_FALSE (client.connect (noUser));
    EXPECT_TRUE (client.getLastError().startsWith ("Connection refused by broker (code: "));

    // Messages naming a broker that did not connect fail; they do not go elsewhere.
    EXPECT_FALSE (client.publish ("t", "x", "Secured"));

    for (int port : { 0, 70000 })
    {
        EXPECT_FALSE (client.connect (broker ("Bad", port)));
        EXPECT_EQ (client.getLastError(), "Invalid broker hostname or port");
    }
}

TEST (MqttClient, BrokerDownOrSilentOrClosing)
{
    int closedPort = 0;
    {
        TcpListener gone;
        closedPort = gone.port();
    }

    MQTTConnection connection;
    EXPECT_FALSE (connection.connect (broker ("Down", closedPort)));
    EXPECT_EQ (connection.getLastError(), "Failed to connect to broker 127.0.0.1:" + juce::String (closedPort));

    // A peer that accepts TCP but never answers: about 5 s, then "no CONNACK".
    TcpListener silent;
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (connection.connect (broker ("Silent", silent.port())));
    const auto took = juce::Time::getMillisecondCounter() - start;
    EXPECT_EQ (connection.getLastError(), "Did not receive CONNACK from broker");
    EXPECT_GE (took, 4500u);
    EXPECT_LT (took, 12000u);
    EXPECT_TRUE (silent.waitForBytes (2));
    EXPECT_EQ ((int) ((const juce::uint8*) silent.bytes().getData())[0], 0x10);

    // A peer that accepts, then goes away: noticed by the receive thread; publishing fails.
    TcpListener closing;
    closing.setGreeting (bytesOf ({ 0x20, 0x02, 0x00, 0x00 }));
    MQTTConnection shortLived;
    shortLived.setKeepAliveIntervalForTesting (200);
    ASSERT_TRUE (shortLived.connect (broker ("Closing", closing.port())));

    // Keep-alive: PINGREQ goes out when nothing else was sent.
    EXPECT_TRUE (waitUntil ([&] { return hexOf (closing.bytes()).endsWith ("c000"); }, 3000));

    closing.dropClients();
    EXPECT_TRUE (waitUntil ([&] { return ! shortLived.isConnected(); }, 3000));
    EXPECT_FALSE (shortLived.publish ("t", "x"));
}

TEST (MqttClient, KeepsTheConnectionOpenAcrossKeepAlives)
{
    ZENTREL_REQUIRE_SERVICE (mqttPort() > 0, "mosquitto");

    MQTTConnection connection;
    connection.setKeepAliveIntervalForTesting (300);
    ASSERT_TRUE (connection.connect (broker ("Main", mqttPort())));
    juce::Thread::sleep (1200);
    EXPECT_TRUE (connection.isConnected());

    const auto topic = uniqueTopic ("alive");
    Subscriber subscriber (mqttPort(), topic);
    EXPECT_EQ (subscriber.receive ([&] { return connection.publish (topic, "alive"); }), "alive");
}
