#include "control/MIDIManager.h"
#include "control/MIDIEncoding.h"
#include "control/SocketIO.h"

namespace
{
    constexpr int networkConnectTimeoutMs = 2000;
}

//==============================================================================
NetworkMidiConnection::NetworkMidiConnection()
{
    zentrel::net::ignoreBrokenPipeSignals();
}

NetworkMidiConnection::~NetworkMidiConnection()
{
    close();
}

void NetworkMidiConnection::close()
{
    if (socket != nullptr)
        socket->close();

    socket.reset();
    connected = false;
}

bool NetworkMidiConnection::connect (const juce::String& newHost, int newPort)
{
    if (connected)
        close();

    host = newHost;
    port = newPort;

    if (host.isEmpty() || port < 1 || port > 65535)
        return false;

    socket = std::make_unique<juce::StreamingSocket>();

    if (! socket->connect (host, port, networkConnectTimeoutMs))
    {
        socket.reset();
        return false;
    }

    connected = true;
    return true;
}

bool NetworkMidiConnection::isConnected()
{
    if (! connected || socket == nullptr)
        return false;

    if (! zentrel::net::peerStillConnected (*socket))
    {
        close();
        return false;
    }

    return true;
}

bool NetworkMidiConnection::send (const std::vector<juce::uint8>& bytes)
{
    if (! connected || socket == nullptr || bytes.empty())
        return false;

    if (zentrel::net::sendAll (*socket, bytes.data(), bytes.size(), networkConnectTimeoutMs))
        return true;

    close();
    return false;
}

//==============================================================================
MIDIManager::MIDIManager() = default;

MIDIManager::~MIDIManager()
{
    closeAll();
    devices.clear();
}

void MIDIManager::closeAll()
{
    while (! openOutputs.empty())
        openOutputs.pop_back();

    while (! networkConnections.empty())
        networkConnections.pop_back();
}

void MIDIManager::clearDevices()
{
    devices.clear();
    closeAll();
}

void MIDIManager::addDevice (const MIDIDevice& device)
{
    devices.push_back (device);
}

void MIDIManager::sendMessage (const MIDIMessageData& message, const MIDIDevice& device)
{
    if (! enabled || ! message.enabled || ! device.enabled)
        return;

    const auto bytes = zentrel::midi::encodeMessage (message.type, message.channel, message.data1,
                                                     message.data2, message.pitchBend);

    if (device.connectionType == 0)
    {
        if (auto* output = getOutput (device.port))
            output->sendMessageNow (juce::MidiMessage (bytes.data(), (int) bytes.size()));
    }
    else if (device.connectionType == 1)
    {
        if (auto* connection = getNetworkConnection (device, device.networkHost, device.networkPort))
            connection->send (bytes);
    }
}

zentrel::midi::OutputPort* MIDIManager::getOutput (const juce::String& portName)
{
    if (! enabled || portName.isEmpty())
        return nullptr;

    for (auto& entry : openOutputs)
        if (entry.portName == portName)
            return entry.output.get();

    auto system = zentrel::midi::ports();

    for (auto& port : system->getOutputs())
    {
        if (port.name != portName)
            continue;

        auto output = system->openOutput (port.identifier);

        if (output == nullptr)
            return nullptr;

        openOutputs.push_back ({ portName, std::move (output) });
        return openOutputs.back().output.get();
    }

    return nullptr;
}

NetworkMidiConnection* MIDIManager::getNetworkConnection (const MIDIDevice& device, const juce::String& host, int port)
{
    if (! enabled || host.isEmpty() || port <= 0)
        return nullptr;

    for (auto& entry : networkConnections)
    {
        if (entry.deviceName != device.name)
            continue;

        if (entry.connection->isConnected())
            return entry.connection.get();

        // The peer went away (or never answered): connect again before this message is lost.
        return entry.connection->connect (host, port) ? entry.connection.get() : nullptr;
    }

    auto connection = std::make_unique<NetworkMidiConnection>();

    if (! connection->connect (host, port))
        return nullptr;

    networkConnections.push_back ({ device.name, std::move (connection) });
    return networkConnections.back().connection.get();
}
