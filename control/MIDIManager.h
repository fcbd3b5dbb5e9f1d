#pragma once

#include "model/ShowRecords.h"
#include "control/MidiPorts.h"

#include <memory>
#include <vector>

// A network MIDI peer: raw MIDI bytes over one TCP connection (no framing, no header).
class NetworkMidiConnection
{
public:
    NetworkMidiConnection();
    ~NetworkMidiConnection();

    // Closes a previous connection, then connects with a 2000 ms time-out.
    bool connect (const juce::String& host, int port);
    // One write of exactly the given bytes; false when not connected, for no bytes, or when not
    // every byte went out (a peer found closed clears the connected flag).
    bool send (const std::vector<juce::uint8>& bytes);
    void close();

    // Connected, and the peer has not closed its end (checked on the socket, not assumed).
    bool isConnected();

    const juce::String& getHost() const noexcept { return host; }
    int getPort() const noexcept { return port; }

private:
    std::unique_ptr<juce::StreamingSocket> socket;
    juce::String host;
    int port = 0;
    bool connected = false;

    JUCE_DECLARE_NON_COPYABLE (NetworkMidiConnection)
};

// The MIDI output side: the configured devices, the local outputs opened so far and the network
// connections made so far (both kept open and reused). Message thread only.
class MIDIManager
{
public:
    MIDIManager();
    ~MIDIManager();

    void clearDevices();
    void addDevice (const MIDIDevice& device);
    void setEnabled (bool shouldBeEnabled) { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept { return enabled; }
    const std::vector<MIDIDevice>& getDevices() const noexcept { return devices; }

    // Encodes one message and delivers it to the device's local port or network peer. Nothing
    // happens unless the manager, the message and the device are enabled; failures drop the
    // message silently (a later message retries the open or connect).
    void sendMessage (const MIDIMessageData& message, const MIDIDevice& device);

    // The open local output of that port name, opening it on first use; nullptr when absent.
    zentrel::midi::OutputPort* getOutput (const juce::String& portName);

    // A connected network connection of the device (by name), made or remade as needed.
    NetworkMidiConnection* getNetworkConnection (const MIDIDevice& device, const juce::String& host, int port);

    // The configured devices, in settings order (read by the lifecycle senders and the settings).
    std::vector<MIDIDevice> devices;
    // Mirrors the "midiEnabled" setting; while false nothing is opened or sent.
    bool enabled = false;

private:
    struct OpenOutput
    {
        juce::String portName;
        std::unique_ptr<zentrel::midi::OutputPort> output;
    };

    struct NetworkEntry
    {
        juce::String deviceName;
        std::unique_ptr<NetworkMidiConnection> connection;
    };

    void closeAll();

    std::vector<OpenOutput> openOutputs;
    std::vector<NetworkEntry> networkConnections;

    JUCE_DECLARE_NON_COPYABLE (MIDIManager)
};
