/*
 * Sends MIDI messages to local ports and, over TCP, to network devices. sendMessage encodes a
 * message and picks the output by the device's connection type; outputs are opened on first use
 * and kept until closeAll. Each NetworkMidiConnection owns a thread: send only queues and raises
 * the wake, while run takes messages out in order and deliver connects and writes, so a slow peer
 * does not hold up the sender. Closed connections move to the retired list, where their threads
 * use the time up to a deadline to empty their queues. The queue and the busy and stopping flags
 * are shared under one mutex.
 */
#include "control/MIDIManager.h"
#include "control/MIDIEncoding.h"
#include "control/SocketIO.h"
#include "app/ThreadStart.h"

#include <algorithm>
#include <poll.h>

namespace zentrel::control
{
    using namespace zentrel::model;

    namespace
    {
        // What a connection may still send when it goes (the shutdown messages among it).
        constexpr int flushOnCloseMs = 1000;
    }

    //==============================================================================
    NetworkMidiConnection::NetworkMidiConnection (const juce::String& h, int p) : host (h), port (p)
    {
        // Writing to a socket whose peer has closed raises SIGPIPE, which ends the process by
        // default.
        zentrel::control::net::ignoreBrokenPipeSignals();
        // The waiter is filled in before the thread starts, because that thread passes it to the
        // connect and send calls.
        waiter.wake = &wake;
        waiter.latestEnd = [this] { return stopDeadline.load(); };
        // A deadline other than the int64 maximum means that a stop was requested.
        waiter.givesUpOnNames = [this] { return stopDeadline.load() != std::numeric_limits<juce::int64>::max(); };
        if (! zentrel::app::startThread (thread, [this] { run(); }))
        {
            // No thread to be had (the process is at its limit): every message is dropped as
            // undeliverable instead of ending the program.
            stopping = true;
        }
    }

    NetworkMidiConnection::~NetworkMidiConnection()
    {
        // Has no effect if a stop was requested before: the earlier deadline stands, and join
        // waits for the thread to finish under that one.
        requestStop (zentrel::control::net::nowMs() + flushOnCloseMs);
        if (thread.joinable())
            thread.join();
    }

    void NetworkMidiConnection::requestStop (juce::int64 deadlineMs)
    {
        {
            std::lock_guard<std::mutex> guard (lock);

            // Only the first request counts, so a later one cannot extend the deadline.
            if (stopping)
                return;

            stopping = true;
            stopDeadline = deadlineMs;
        }

        // The thread may be asleep in poll with no timeout; without this it would not notice the
        // stop.
        wake.raise();
    }

    bool NetworkMidiConnection::send (const std::vector<juce::uint8>& bytes)
    {
        // An unusable target or an empty message is refused without being counted as dropped.
        if (bytes.empty() || host.isEmpty() || port < 1 || port > 65535)
            return false;

        {
            std::lock_guard<std::mutex> guard (lock);

            // When the queue is full the new message is dropped and the older ones keep their
            // place. True from this method means queued, not delivered.
            if (stopping || (int) queue.size() >= maxQueuedMessages)
            {
                ++dropped;
                return false;
            }

            queue.push_back (bytes);
        }

        wake.raise();
        return true;
    }

    bool NetworkMidiConnection::flush (int timeoutMs)
    {
        std::unique_lock<std::mutex> guard (lock);
        // An empty queue is not enough: the last message may have been taken out and still be on
        // its way, which busy shows. A message that failed counts as done too.
        return idle.wait_for (guard, std::chrono::milliseconds (juce::jmax (0, timeoutMs)),
                              [this] { return queue.empty() && ! busy; });
    }

    void NetworkMidiConnection::run()
    {
        juce::Thread::setCurrentThreadName ("Network MIDI");

        for (;;)
        {
            std::vector<juce::uint8> bytes;
            bool closing = false;
            {
                std::unique_lock<std::mutex> guard (lock);
                busy = false;

                if (queue.empty())
                    idle.notify_all();

                // Read under the same lock as the queue. Since send refuses messages once stopping
                // is set, closing together with an empty queue means that nothing more can come.
                closing = stopping;

                if (! queue.empty())
                {
                    bytes = std::move (queue.front());
                    queue.pop_front();
                    busy = true;
                }
            }

            if (! bytes.empty())
            {
                // Past the deadline the rest of the queue is counted as dropped without another
                // attempt to connect.
                if (closing && zentrel::control::net::nowMs() >= stopDeadline.load())
                    ++dropped;
                else
                    deliver (bytes);
                // Goes back for the next message first, so the queue is emptied before closing can
                // end the loop.
                continue;
            }

            if (closing)
                break;

            // Nothing to send: sleep until a message comes (or the peer closes its end).
            pollfd entries[2] = { { socket, POLLIN, 0 }, { wake.fd(), POLLIN, 0 } };

            // poll skips a negative descriptor, so without a connection only the wake ends the
            // sleep. An interrupted call simply goes round again.
            if (::poll (entries, 2, -1) < 0)
                continue;

            // Cleared before the queue is looked at again: a message queued after that look raises
            // the wake anew, so none is slept through.
            if ((entries[1].revents & POLLIN) != 0)
                wake.clear();

            if (socket >= 0 && entries[0].revents != 0 && ! zentrel::control::net::peerStillConnected (socket))
            {
                connected = false;
                zentrel::control::net::closeSocket (socket);
            }
        }

        connected = false;
        zentrel::control::net::closeSocket (socket);
        std::lock_guard<std::mutex> guard (lock);
        busy = false;
        idle.notify_all();
        // Set last, once the socket is closed, so that reapRetired finds only connections whose
        // join is short.
        finished = true;
    }

    void NetworkMidiConnection::deliver (const std::vector<juce::uint8>& bytes)
    {
        // A peer that went away (or never answered) is connected again before this message is lost.
        if (socket >= 0 && ! zentrel::control::net::peerStillConnected (socket))
        {
            connected = false;
            zentrel::control::net::closeSocket (socket);
        }

        // The connection stays open between messages; a failed attempt costs this message, and the
        // next one tries again.
        if (socket < 0)
        {
            socket = zentrel::control::net::connectTcp (host, port, connectTimeoutMs, waiter);
            connected = socket >= 0;
        }

        if (socket >= 0 && zentrel::control::net::sendAll (socket, bytes.data(), bytes.size(), connectTimeoutMs, waiter))
            return;

        // The message may have gone out in part, so the stream is closed and the next message
        // starts on a new one.
        ++dropped;
        connected = false;
        zentrel::control::net::closeSocket (socket);
    }

    //==============================================================================
    MIDIManager::MIDIManager() = default;

    MIDIManager::~MIDIManager()
    {
        // Gives every open connection the same deadline before the first join, so their waits
        // overlap instead of adding up.
        closeAll();
        retired.clear();   // waits for each to send what it still may
        devices.clear();
    }

    void MIDIManager::closeAll()
    {
        while (! openOutputs.empty())
            openOutputs.pop_back();

        // Closed network connections first send what is queued (the unload messages of a show that
        // is being replaced among it), on their own threads: nothing here waits for a peer.
        const auto deadline = zentrel::control::net::nowMs() + flushOnCloseMs;
        reapRetired();

        while (! networkConnections.empty())
        {
            networkConnections.back().connection->requestStop (deadline);
            retired.push_back (std::move (networkConnections.back().connection));
            networkConnections.pop_back();
        }
    }

    void MIDIManager::reapRetired()
    {
        retired.erase (std::remove_if (retired.begin(), retired.end(),
                                       [] (const std::unique_ptr<NetworkMidiConnection>& c) { return c->hasFinished(); }),
                       retired.end());
    }

    void MIDIManager::clearDevices()
    {
        // closeAll alone keeps the device list.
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

        const auto bytes = zentrel::control::midi::encodeMessage (message.type, message.channel, message.data1,
                                                         message.data2, message.pitchBend);

        // Type 0 is a local port found by name, type 1 a network peer; other types send nothing.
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

    zentrel::control::midi::OutputPort* MIDIManager::getOutput (const juce::String& portName)
    {
        if (! enabled || portName.isEmpty())
            return nullptr;

        for (auto& entry : openOutputs)
            if (entry.portName == portName)
                return entry.output.get();

        auto system = zentrel::control::midi::ports();

        for (auto& port : system->getOutputs())
        {
            if (port.name != portName)
                continue;

            auto output = system->openOutput (port.identifier);

            // A failed open is not remembered, so the next message to this port tries again.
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

        reapRetired();

        // Connections are found by device name; host and port count only when one is created, so a
        // changed address is used after closeAll.
        for (auto& entry : networkConnections)
            if (entry.deviceName == device.name)
                return entry.connection.get();

        networkConnections.push_back ({ device.name, std::make_unique<NetworkMidiConnection> (host, port) });
        return networkConnections.back().connection.get();
    }

    bool MIDIManager::flushNetwork (int timeoutMs)
    {
        const auto end = zentrel::control::net::nowMs() + juce::jmax (0, timeoutMs);
        bool all = true;

        // All connections share one end time: with 500 ms, a first flush that takes 300 leaves 200
        // for the second. flush stands before && so that it still runs after an earlier one has
        // failed.
        for (auto& entry : networkConnections)
            all = entry.connection->flush ((int) juce::jmax ((juce::int64) 0, end - zentrel::control::net::nowMs())) && all;

        return all;
    }
}
