#pragma once

#include "model/ShowRecords.h"
#include "control/MidiPorts.h"
#include "control/SocketIO.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zentrel::control
{
    // A network MIDI peer: raw MIDI bytes over one TCP connection (no framing, no header), written by
    // a thread of its own so that a peer that is slow, silent or gone never holds the caller. The
    // connection is made on the first message and made again by the next message after the peer
    // closed it; what cannot be delivered is dropped.
    class NetworkMidiConnection
    {
    public:
        static constexpr int maxQueuedMessages = 256;
        static constexpr int connectTimeoutMs = 2000;   // also the longest wait for room to write

        NetworkMidiConnection (const juce::String& host, int port);
        // Sends what is still queued for at most a moment, then closes.
        ~NetworkMidiConnection();

        // Queues exactly the given bytes for the peer; false for no bytes, an unusable address, or
        // a full queue (the message is dropped).
        bool send (const std::vector<juce::uint8>& bytes);

        // Waits until everything queued so far went out or was dropped; false when the time ran out.
        bool flush (int timeoutMs);

        // Takes no more messages; the thread sends what is queued until the deadline (nowMs clock),
        // then closes and finishes. Messages that wait only for the peer's name are dropped at once.
        // Does not wait.
        void requestStop (juce::int64 deadlineMs);
        bool hasFinished() const noexcept { return finished.load(); }

        // Connected, as far as the connection's thread last saw.
        bool isConnected() const noexcept { return connected.load(); }
        // Messages that could not be delivered (no connection, a failed write or a full queue).
        int getDroppedCount() const noexcept { return dropped.load(); }

        const juce::String& getHost() const noexcept { return host; }
        int getPort() const noexcept { return port; }

    private:
        void run();
        void deliver (const std::vector<juce::uint8>& bytes);

        const juce::String host;
        const int port;

        std::mutex lock;
        std::condition_variable idle;
        std::deque<std::vector<juce::uint8>> queue;
        bool busy = false;
        bool stopping = false;
        std::atomic<juce::int64> stopDeadline { std::numeric_limits<juce::int64>::max() };

        zentrel::control::net::Wake wake;
        zentrel::control::net::Waiter waiter;
        int socket = -1;
        std::atomic<bool> connected { false };
        std::atomic<int> dropped { 0 };
        std::atomic<bool> finished { false };
        std::thread thread;

        JUCE_DECLARE_NON_COPYABLE (NetworkMidiConnection)
    };

    // The MIDI output side: the configured devices, the local outputs opened so far and the network
    // connections made so far (both kept open and reused). Message thread only; network peers are
    // written by their connections' own threads.
    class MIDIManager
    {
    public:
        MIDIManager();
        ~MIDIManager();

        void clearDevices();
        void addDevice (const zentrel::model::MIDIDevice& device);
        void setEnabled (bool shouldBeEnabled) { enabled = shouldBeEnabled; }
        bool isEnabled() const noexcept { return enabled; }
        const std::vector<zentrel::model::MIDIDevice>& getDevices() const noexcept { return devices; }

        // Encodes one message and delivers it to the device's local port or network peer. Nothing
        // happens unless the manager, the message and the device are enabled; failures drop the
        // message silently (a later message retries the open or connect).
        void sendMessage (const zentrel::model::MIDIMessageData& message, const zentrel::model::MIDIDevice& device);

        // Waits until the network messages queued so far went out or were dropped (shutdown, tests).
        bool flushNetwork (int timeoutMs);

        // The open local output of that port name, opening it on first use; nullptr when absent.
        zentrel::control::midi::OutputPort* getOutput (const juce::String& portName);

        // The network connection of the device (by name), made on first use; it connects, and
        // reconnects after the peer closed, on its own thread. nullptr for no host or port.
        NetworkMidiConnection* getNetworkConnection (const zentrel::model::MIDIDevice& device, const juce::String& host, int port);

        // The configured devices, in settings order (read by the lifecycle senders and the settings).
        std::vector<zentrel::model::MIDIDevice> devices;
        // Mirrors the "midiEnabled" setting; while false nothing is opened or sent.
        bool enabled = false;

    private:
        struct OpenOutput
        {
            juce::String portName;
            std::unique_ptr<zentrel::control::midi::OutputPort> output;
        };

        struct NetworkEntry
        {
            juce::String deviceName;
            std::unique_ptr<NetworkMidiConnection> connection;
        };

        void closeAll();
        void reapRetired();

        std::vector<OpenOutput> openOutputs;
        std::vector<NetworkEntry> networkConnections;
        // Closed connections still sending what they had queued; deleted once they finished.
        std::vector<std::unique_ptr<NetworkMidiConnection>> retired;

        JUCE_DECLARE_NON_COPYABLE (MIDIManager)
    };
}
