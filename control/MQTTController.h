#pragma once

#include "model/ShowRecords.h"
#include "control/SwappableCallback.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One MQTT 3.1.1 connection to one broker that only publishes: CONNECT and CONNACK, PUBLISH at
// QoS 0, PINGREQ every 60 s from its receive thread, DISCONNECT. Packets of the message thread
// (PUBLISH) and of the receive thread (PINGREQ) are written whole, one at a time.
class MQTTConnection
{
public:
    MQTTConnection();
    ~MQTTConnection();

    // Called on the receive thread for each PUBLISH that arrives (topic, payload, qos, retain).
    zentrel::SwappableCallback<void (const juce::String&, const juce::String&, int, bool)> onMessage;

    // Drops any current connection, then connects and waits for the CONNACK (blocks the caller
    // for at most about 5 s plus the TCP time-out of 5 s).
    bool connect (const MQTTBroker& broker);
    bool publish (const juce::String& topic, const juce::String& payload);
    void disconnect();

    bool isConnected() const noexcept { return connected.load(); }
    juce::String getLastError() const { return lastError; }
    const MQTTBroker& getBroker() const noexcept { return broker; }

    // Testing aid: the keep-alive period in milliseconds (60000).
    void setKeepAliveIntervalForTesting (int milliseconds) { keepAliveMs = milliseconds; }

private:
    bool sendPacket (const juce::MemoryBlock& packet);
    void receiveLoop();
    void closeSocket();

    std::unique_ptr<juce::StreamingSocket> socket;
    std::atomic<bool> connected { false };
    std::unique_ptr<std::thread> receiveThread;
    MQTTBroker broker;
    juce::String lastError;
    std::mutex sendLock;
    std::atomic<juce::uint32> lastSendMs { 0 };
    std::atomic<int> keepAliveMs { 60000 };

    JUCE_DECLARE_NON_COPYABLE (MQTTConnection)
};

// The program's MQTT client. Every enabled broker that is connected keeps a connection of its
// own, so a message reaches the broker it names; connecting a broker again replaces only that
// broker's connection.
class MQTTController
{
public:
    using MQTTBroker = ::MQTTBroker;

    MQTTController();
    ~MQTTController();

    // Called on a receive thread for each PUBLISH a broker sends (nothing subscribes, so this
    // stays quiet in practice). Set it before connecting.
    std::function<void (const juce::String& topic, const juce::String& payload, int qos, bool retain)> onMessage;

    // Connects this broker (by name), replacing an earlier connection of the same name only.
    // False with getLastError() set when it fails; the broker is remembered either way, so
    // messages that name it fail instead of going to another broker.
    bool connect (const MQTTBroker& broker);

    // Publishes to the broker of that name; an empty or unknown name goes to the broker that
    // connected last. False (lastError "Not connected to broker") when that one is not connected.
    bool publish (const juce::String& topic, const juce::String& payload, const juce::String& brokerName = {});

    // Publishes to exactly the broker of that name (never to another one).
    bool publishToBroker (const juce::String& brokerName, const juce::String& topic, const juce::String& payload);

    // Disconnects every broker (DISCONNECT to each connected one) and forgets them.
    void disconnect();

    bool isConnected() const;
    bool isConnected (const juce::String& brokerName) const;
    juce::String getLastError() const { return lastError; }

private:
    MQTTConnection* find (const juce::String& brokerName) const;

    std::vector<std::unique_ptr<MQTTConnection>> connections;
    MQTTConnection* lastConnected = nullptr;
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE (MQTTController)
};
