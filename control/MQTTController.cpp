#include "control/MQTTController.h"
#include "control/MQTTPackets.h"
#include "control/SocketIO.h"
#include "control/Validation.h"

namespace
{
    constexpr int connectTimeoutMs = 5000;
    constexpr int connAckAttempts = 50;
    constexpr int idleWaitMs = 100;
}

//==============================================================================
MQTTConnection::MQTTConnection()
{
    zentrel::net::ignoreBrokenPipeSignals();
}

MQTTConnection::~MQTTConnection()
{
    disconnect();
}

bool MQTTConnection::sendPacket (const juce::MemoryBlock& packet)
{
    if (packet.isEmpty() || socket == nullptr)
        return false;

    std::lock_guard<std::mutex> lock (sendLock);
    const bool ok = zentrel::net::sendAll (*socket, packet.getData(), packet.getSize());

    if (ok)
        lastSendMs = juce::Time::getMillisecondCounter();

    return ok;
}

void MQTTConnection::closeSocket()
{
    if (socket != nullptr)
        socket->close();

    socket.reset();
}

bool MQTTConnection::connect (const MQTTBroker& newBroker)
{
    disconnect();

    broker = newBroker;
    connected = false;
    lastError = {};

    if (broker.hostname.isEmpty() || broker.port < 1 || broker.port > 65535)
    {
        lastError = "Invalid broker hostname or port";
        return false;
    }

    socket = std::make_unique<juce::StreamingSocket>();

    if (! socket->connect (broker.hostname, broker.port, connectTimeoutMs))
    {
        lastError = "Failed to connect to broker " + broker.hostname + ":" + juce::String (broker.port);
        closeSocket();
        return false;
    }

    auto clientId = broker.clientId;

    if (clientId.isEmpty())
        clientId = "Zentrel_" + juce::String (juce::Random::getSystemRandom().nextInt());

    const auto connectPacket = zentrel::mqtt::buildConnect (clientId, broker.username, broker.password);

    if (connectPacket.isEmpty())
    {
        lastError = "Broker login data too long";
        closeSocket();
        return false;
    }

    if (! sendPacket (connectPacket))
    {
        closeSocket();
        return false;
    }

    for (int attempt = 0; attempt < connAckAttempts; ++attempt)
    {
        char buffer[256];
        int bytesRead = 0;
        const auto status = zentrel::net::receiveSome (*socket, buffer, sizeof (buffer), idleWaitMs, bytesRead);

        if (status == zentrel::net::ReadStatus::nothing)
            continue;

        const auto packet = status == zentrel::net::ReadStatus::data
                              ? zentrel::mqtt::readPacket (buffer, (size_t) bytesRead)
                              : zentrel::mqtt::ReceivedPacket {};

        if (packet.kind != zentrel::mqtt::ReceivedPacket::Kind::connAck)
        {
            lastError = "Did not receive CONNACK from broker";
            closeSocket();
            return false;
        }

        if (packet.connAckReturnCode != 0)
        {
            lastError = "Connection refused by broker (code: " + juce::String (packet.connAckReturnCode) + ")";
            closeSocket();
            return false;
        }

        connected = true;
        receiveThread = std::make_unique<std::thread> ([this] { receiveLoop(); });
        return true;
    }

    lastError = "Did not receive CONNACK from broker";
    closeSocket();
    return false;
}

bool MQTTConnection::publish (const juce::String& topic, const juce::String& payload)
{
    if (! connected || socket == nullptr)
    {
        lastError = "Not connected to broker";
        return false;
    }

    // A broker drops the whole connection on a wildcard or empty topic, which would silence every
    // later message of the show: such a topic is refused here instead.
    const auto topicProblem = MQTTValidation::validateMQTTTopic (topic);

    if (topicProblem.isNotEmpty())
    {
        lastError = topicProblem;
        return false;
    }

    const auto packet = zentrel::mqtt::buildPublish (topic, payload);

    if (packet.isEmpty())
    {
        lastError = "Message too long for MQTT";
        return false;
    }

    if (! sendPacket (packet))
    {
        lastError = "Failed to send to broker";
        return false;
    }

    return true;
}

void MQTTConnection::disconnect()
{
    if (connected && socket != nullptr)
        sendPacket (zentrel::mqtt::buildDisconnect());

    connected = false;

    if (receiveThread != nullptr)
    {
        if (receiveThread->joinable())
            receiveThread->join();

        receiveThread.reset();
    }

    closeSocket();
}

void MQTTConnection::receiveLoop()
{
    juce::Thread::setCurrentThreadName ("MQTT receive");
    std::vector<char> buffer (8192);

    while (connected)
    {
        if (socket == nullptr)
            break;

        const auto now = juce::Time::getMillisecondCounter();

        if (now - lastSendMs.load() >= (juce::uint32) keepAliveMs.load())
            sendPacket (zentrel::mqtt::buildPingRequest());

        int bytesRead = 0;
        const auto status = zentrel::net::receiveSome (*socket, buffer.data(), buffer.size(), idleWaitMs, bytesRead);

        if (status == zentrel::net::ReadStatus::nothing)
            continue;

        if (status != zentrel::net::ReadStatus::data)
            break;   // the broker closed the connection or the socket failed

        const auto packet = zentrel::mqtt::readPacket (buffer.data(), (size_t) bytesRead);

        if (packet.kind == zentrel::mqtt::ReceivedPacket::Kind::publish)
            onMessage.call (packet.topic, packet.payload, packet.qos, packet.retain);
    }

    connected = false;
}

//==============================================================================
MQTTController::MQTTController() = default;

MQTTController::~MQTTController()
{
    disconnect();
}

MQTTConnection* MQTTController::find (const juce::String& brokerName) const
{
    for (auto& connection : connections)
        if (connection->getBroker().name == brokerName)
            return connection.get();

    return nullptr;
}

bool MQTTController::connect (const MQTTBroker& broker)
{
    auto* connection = find (broker.name);

    if (connection == nullptr)
    {
        connections.push_back (std::make_unique<MQTTConnection>());
        connection = connections.back().get();
    }

    if (connection == lastConnected)
        lastConnected = nullptr;

    connection->onMessage = [this] (const juce::String& topic, const juce::String& payload, int qos, bool retain)
    {
        if (onMessage)
            onMessage (topic, payload, qos, retain);
    };

    lastError = {};

    if (connection->connect (broker))
    {
        lastConnected = connection;
        return true;
    }

    lastError = connection->getLastError();
    return false;
}

bool MQTTController::publish (const juce::String& topic, const juce::String& payload, const juce::String& brokerName)
{
    auto* connection = brokerName.isNotEmpty() ? find (brokerName) : nullptr;

    if (connection == nullptr)
        connection = lastConnected;

    if (connection == nullptr)
    {
        lastError = "Not connected to broker";
        return false;
    }

    if (connection->publish (topic, payload))
        return true;

    lastError = connection->getLastError();
    return false;
}

bool MQTTController::publishToBroker (const juce::String& brokerName, const juce::String& topic, const juce::String& payload)
{
    auto* connection = find (brokerName);

    if (connection == nullptr || ! connection->publish (topic, payload))
    {
        lastError = connection != nullptr ? connection->getLastError() : juce::String ("Not connected to broker");
        return false;
    }

    return true;
}

void MQTTController::disconnect()
{
    for (auto& connection : connections)
        connection->disconnect();

    connections.clear();
    lastConnected = nullptr;
}

bool MQTTController::isConnected() const
{
    for (auto& connection : connections)
        if (connection->isConnected())
            return true;

    return false;
}

bool MQTTController::isConnected (const juce::String& brokerName) const
{
    auto* connection = find (brokerName);
    return connection != nullptr && connection->isConnected();
}
