/*
 * Stands in for the other end of the control connections: UDP, TCP, MIDI and MQTT peers that run
 * inside the test or as child processes and record what reaches them. The socket listeners work on
 * threads of their own and store data under a mutex; the test reads copies, or polls for an
 * expected amount with a timeout. Their loops wake at least every 20 ms to look at a running flag,
 * and the destructors clear that flag and join before the sockets go. The MIDI ports are called
 * directly and record on the sender's thread. Most servers take a port picked by the system, so
 * tests ask the object for its number.
 */
#pragma once

#include "TestSupport.h"
#include "control/MidiPorts.h"
#include "control/OSCPacketParser.h"

#include <juce_core/juce_core.h>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace zentrel::control;

namespace zentrel::test
{
    // Collects log lines from any thread.
    struct LogCapture
    {
        // The returned function points at this object, so the capture must outlive whatever holds
        // the sink.
        std::function<void (const juce::String&)> sink()
        {
            return [this] (const juce::String& line) { std::lock_guard<std::mutex> l (lock); lines.add (line); };
        }

        // Returns a copy, so callers can go through the lines without the lock while other threads
        // keep logging.
        juce::StringArray get() const { std::lock_guard<std::mutex> l (lock); return lines; }
        // Matches whole lines, not parts of them.
        bool contains (const juce::String& line) const { return get().contains (line); }
        int count (const juce::String& line) const
        {
            int n = 0;
            for (auto& l : get()) if (l == line) ++n;
            return n;
        }
        void clear() { std::lock_guard<std::mutex> l (lock); lines.clear(); }

        mutable std::mutex lock;
        juce::StringArray lines;
    };

    // A UDP socket on a free loopback port (or the one given) that parses every OSC datagram it
    // receives.
    class UdpListener
    {
    public:
        explicit UdpListener (const juce::String& address = "127.0.0.1", int port = 0)
        {
            // With port reuse off, binding to a port that is already taken fails and shows in
            // isBound(), instead of two sockets sharing the port.
            socket.setEnablePortReuse (false);
            bound = socket.bindToPort (port, address);
            // Started last, when the socket is bound and every member exists, since run() uses
            // them at once.
            thread = std::thread ([this] { run(); });
        }

        bool isBound() const { return bound; }

        ~UdpListener()
        {
            // The thread sees the flag within about 20 ms, and the join keeps the socket and
            // vectors alive until it has stopped.
            running = false;
            thread.join();
        }

        int port() const { return socket.getBoundPort(); }

        // Each of these getters takes the lock by itself. A message arriving between two calls
        // makes the later copy longer, so wait for the expected count before matching entries by
        // index.
        std::vector<osc::SimpleOSCMessage> messages() const { std::lock_guard<std::mutex> l (lock); return received; }
        // Arrival times (Time::getMillisecondCounter) of the messages, in the same order.
        std::vector<juce::uint32> arrivals() const { std::lock_guard<std::mutex> l (lock); return arrivalTimes; }
        // The source port of each message, in the same order.
        std::vector<int> senderPorts() const { std::lock_guard<std::mutex> l (lock); return sourcePorts; }
        size_t count() const { std::lock_guard<std::mutex> l (lock); return received.size(); }

        bool waitFor (size_t n, int timeoutMs = 3000) const
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
            // This sleeps and does not run the message loop, so work posted to the message thread
            // is not delivered while that thread waits here.
            while (count() < n && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (5);
            return count() >= n;
        }

    private:
        void run()
        {
            while (running)
            {
                if (socket.waitUntilReady (true, 20) != 1)
                    continue;

                char buffer[5000];
                juce::String senderAddress;
                int senderPort = 0;
                const int n = socket.read (buffer, (int) sizeof (buffer), false, senderAddress, senderPort);

                osc::SimpleOSCMessage m;
                // Datagrams the parser rejects are dropped, so they show up neither in count() nor
                // in the times and ports.
                if (n > 0 && osc::parsePacket (buffer, (size_t) n, m))
                {
                    // One lock covers all three additions, which keeps entry i of each vector
                    // about the same message.
                    std::lock_guard<std::mutex> l (lock);
                    received.push_back (m);
                    arrivalTimes.push_back (juce::Time::getMillisecondCounter());
                    sourcePorts.push_back (senderPort);
                }
            }
        }

        juce::DatagramSocket socket { false };
        bool bound = false;
        std::atomic<bool> running { true };
        mutable std::mutex lock;
        std::vector<osc::SimpleOSCMessage> received;
        std::vector<juce::uint32> arrivalTimes;
        std::vector<int> sourcePorts;
        std::thread thread;
    };

    // A TCP server on a free loopback port that records the bytes of every connection.
    class TcpListener
    {
    public:
        TcpListener()
        {
            server.createListener (0, "127.0.0.1");
            thread = std::thread ([this] { run(); });
        }

        ~TcpListener()
        {
            running = false;
            server.close();
            thread.join();
        }

        int port() const { return server.getBoundPort(); }

        // Bytes of all connections go into this one block in the order they were read, so clients
        // sending at the same time are mixed.
        juce::MemoryBlock bytes() const { std::lock_guard<std::mutex> l (lock); return data; }
        // Counts connections ever accepted; dropClients() does not lower it.
        int connections() const { return accepted.load(); }

        bool waitForBytes (size_t n, int timeoutMs = 3000) const
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
            while (bytes().getSize() < n && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (5);
            return bytes().getSize() >= n;
        }

        // Closes the connections made so far (the peer "goes away").
        void dropClients()
        {
            std::lock_guard<std::mutex> l (lock);
            // Closed sockets stay in the list, because run() may hold plain pointers to them; it
            // passes over them once they are no longer connected.
            for (auto& c : clients) c->close();
        }

        // Bytes to send to each new connection right after it is accepted.
        void setGreeting (juce::MemoryBlock b) { std::lock_guard<std::mutex> l (lock); greeting = std::move (b); }

    private:
        void run()
        {
            while (running)
            {
                // This wait also sets the pace for reading: without new connections, existing
                // clients are read about every 20 ms, up to 1024 bytes each per pass.
                if (server.waitUntilReady (true, 20) == 1)
                {
                    if (auto* c = server.waitForNextConnection())
                    {
                        std::lock_guard<std::mutex> l (lock);
                        // Sent before the connection is counted, so once connections() has gone up
                        // the greeting has already been written.
                        if (greeting.getSize() > 0)
                            c->write (greeting.getData(), (int) greeting.getSize());
                        clients.emplace_back (c);
                        ++accepted;
                    }
                }

                // The pointers are copied so that the sockets are read without the lock. They stay
                // valid because clients are only added, and only by this thread, until the object
                // is destroyed.
                std::vector<juce::StreamingSocket*> current;
                {
                    std::lock_guard<std::mutex> l (lock);
                    for (auto& c : clients) current.push_back (c.get());
                }

                for (auto* c : current)
                {
                    if (c->isConnected() && c->waitUntilReady (true, 0) == 1)
                    {
                        char buffer[1024];
                        // A result of 0 or less, from a closed or failed connection, adds nothing
                        // to the record.
                        const int n = c->read (buffer, (int) sizeof (buffer), false);
                        std::lock_guard<std::mutex> l (lock);
                        if (n > 0)
                            data.append (buffer, (size_t) n);
                    }
                }
            }
        }

        juce::StreamingSocket server;
        std::atomic<bool> running { true };
        std::atomic<int> accepted { 0 };
        mutable std::mutex lock;
        juce::MemoryBlock data, greeting;
        std::vector<std::unique_ptr<juce::StreamingSocket>> clients;
        std::thread thread;
    };

    // Waits until everything posted to the message thread before this call has run (messages
    // run in the order they were posted).
    inline void runPostedMessages()
    {
        // Shared with the posted lambda, which may run after this function has given up;
        // waitUntil's default limit of 5 s applies here.
        auto done = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        waitUntil ([&] { return done->load(); });
    }

    // A TCP port on loopback where nothing listens, and which nothing else can take while the
    // object lives: connections to it are refused.
    class RefusingPort
    {
    public:
        RefusingPort()
        {
            // The socket is bound but never put into the listening state. The system therefore
            // refuses connections, while the open descriptor keeps the port taken.
            fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
            // The address was bound with port 0, so the number the system picked has to be read
            // back.
            socklen_t length = sizeof (address);
            ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);
            boundPort = ntohs (address.sin_port);
        }

        ~RefusingPort() { ::close (fd); }
        int port() const { return boundPort; }

    private:
        int fd = -1, boundPort = 0;
    };

    // A TCP listener whose queue of connections waiting to be accepted is full, so that the
    // handshake of a further connection goes unanswered (a peer behind a firewall that drops
    // packets). open() starts taking connections and recording their bytes.
    class FullListener
    {
    public:
        FullListener()
        {
            // Listening starts with a backlog of 0, which on Linux still lets a connection
            // through; that is why fill() has to use up the remaining room.
            listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            address.sin_port = 0;
            ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address));
            ::listen (listener, 0);
            socklen_t length = sizeof (address);
            ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
            boundPort = ntohs (address.sin_port);
        }

        ~FullListener()
        {
            // The thread uses the descriptors, so it is stopped before they are closed. It exists
            // only if open() was called, hence the joinable() test.
            running = false;
            if (thread.joinable())
                thread.join();
            for (int fd : fillers) ::close (fd);
            for (int fd : accepted) ::close (fd);
            ::close (listener);
        }

        int port() const { return boundPort; }

        // Connects to itself until a connection is no longer completed by the system.
        bool fill()
        {
            // Call this before open(), which would empty the queue again. The limit of 16 keeps it
            // from going on forever where the system keeps completing connections; the result is
            // then false.
            for (int attempt = 0; attempt < 16; ++attempt)
            {
                // Non-blocking, so connect returns at once and the poll below decides: writable
                // within 300 ms means the system finished with the attempt, a timeout means the
                // handshake got no answer.
                const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                sockaddr_in address {};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
                address.sin_port = htons ((uint16_t) boundPort);
                ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
                pollfd entry { fd, POLLOUT, 0 };

                if (::poll (&entry, 1, 300) == 0)
                {
                    ::close (fd);   // this one was not answered: the queue is full
                    return true;
                }

                // Kept open, because these connections are what occupies the queue.
                fillers.push_back (fd);
            }
            return false;
        }

        void open()
        {
            // Call this once at most: assigning to a std::thread that is still running ends the
            // program.
            thread = std::thread ([this]
            {
                while (running)
                {
                    pollfd entry { listener, POLLIN, 0 };
                    if (::poll (&entry, 1, 20) == 1)
                    {
                        const int fd = ::accept4 (listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                        // Connections made by fill() are accepted here too, but they send nothing,
                        // so data holds only what other clients sent. Only this thread touches the
                        // vector until the destructor has joined it.
                        if (fd >= 0)
                            accepted.push_back (fd);
                    }
                    for (int fd : accepted)
                    {
                        char buffer[1024];
                        // Does not wait, so a silent connection cannot hold up the others.
                        const auto n = ::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT);
                        if (n > 0)
                        {
                            std::lock_guard<std::mutex> l (lock);
                            data.append (buffer, (size_t) n);
                        }
                    }
                }
            });
        }

        juce::MemoryBlock bytes() const { std::lock_guard<std::mutex> l (lock); return data; }

        bool waitForBytes (size_t n, int timeoutMs = 5000) const
        {
            // The client's system retries an unanswered handshake only after a delay, so the bytes
            // may come well after open().
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
            while (bytes().getSize() < n && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (5);
            return bytes().getSize() >= n;
        }

    private:
        int listener = -1, boundPort = 0;
        std::vector<int> fillers, accepted;
        std::atomic<bool> running { true };
        mutable std::mutex lock;
        juce::MemoryBlock data;
        std::thread thread;
    };

    // Local MIDI ports that stand for hardware: outputs record what they were sent.
    class FakeMidiPorts : public midi::PortSystem
    {
    public:
        struct Output : midi::OutputPort
        {
            Output (FakeMidiPorts& o, juce::String n) : owner (o), name (std::move (n)) {}
            // The message is recorded under the port's name, not its identifier. The lock is
            // released before onSend runs, so that callback may call getSent() without blocking on
            // the same mutex.
            void sendMessageNow (const juce::MidiMessage& m) override
            {
                {
                    std::lock_guard<std::mutex> l (owner.lock);
                    owner.sent.push_back ({ name, juce::MemoryBlock (m.getRawData(), (size_t) m.getRawDataSize()) });
                }
                if (owner.onSend)
                    owner.onSend();
            }
            FakeMidiPorts& owner;
            juce::String name;
        };

        struct Input : midi::InputPort
        {
            Input (FakeMidiPorts& o, midi::PortInfo i) : owner (o), info (std::move (i)) {}
            // There is one flag for all inputs, so it shows the latest start or stop whichever
            // port it came from.
            void start() override { owner.inputStarted = true; }
            void stop() override  { owner.inputStarted = false; }
            juce::String getName() const override { return info.name; }
            juce::String getIdentifier() const override { return info.identifier; }
            FakeMidiPorts& owner;
            midi::PortInfo info;
        };

        std::vector<midi::PortInfo> getOutputs() override { return outputs; }
        std::vector<midi::PortInfo> getInputs() override  { return inputs; }

        std::unique_ptr<midi::OutputPort> openOutput (const juce::String& id) override
        {
            // Counts attempts, including those that end in null because the id is unknown or
            // listed in failingOutputs.
            ++opens;
            for (auto& o : outputs)
                if (o.identifier == id && ! failingOutputs.contains (id))
                    return std::make_unique<Output> (*this, o.name);
            return nullptr;
        }

        std::unique_ptr<midi::InputPort> openInput (const juce::String& id, juce::MidiInputCallback& callback) override
        {
            // Stored even when no input matches. A test can use it to deliver MIDI as if it came
            // from a device, as long as the callback's owner is alive.
            lastCallback = &callback;
            for (auto& i : inputs)
                if (i.identifier == id)
                    return std::make_unique<Input> (*this, i);
            return nullptr;
        }

        struct Sent { juce::String port; juce::MemoryBlock bytes; };
        std::vector<Sent> getSent() { std::lock_guard<std::mutex> l (lock); return sent; }

        // Unlike sent, these lists are read without the lock, so set them while no other thread is
        // using the ports.
        std::vector<midi::PortInfo> outputs, inputs;
        juce::StringArray failingOutputs;
        std::atomic<int> opens { 0 };
        std::atomic<bool> inputStarted { false };
        juce::MidiInputCallback* lastCallback = nullptr;
        std::function<void()> onSend;   // after each message sent, on the sender's thread
        std::mutex lock;
        std::vector<Sent> sent;
    };

    // Installs fake MIDI ports for the life of the object.
    struct ScopedFakeMidiPorts
    {
        // The test and the installed port system share ownership, so what was sent can be read
        // through ports for as long as this object lives.
        ScopedFakeMidiPorts() : ports (std::make_shared<FakeMidiPorts>()) { midi::setPortSystem (ports); }
        ~ScopedFakeMidiPorts() { midi::setPortSystem (nullptr); }
        std::shared_ptr<FakeMidiPorts> ports;
    };

    inline juce::MemoryBlock bytesOf (std::initializer_list<int> values)
    {
        juce::MemoryBlock b;
        // Only the low eight bits are kept: 0x190 would be stored as 0x90.
        for (auto v : values) { auto c = (juce::uint8) v; b.append (&c, 1); }
        return b;
    }

    // mosquitto_sub for one topic; the publisher repeats until the subscriber has seen one message
    // (it may not have subscribed yet when the first one goes out).
    class Subscriber
    {
    public:
        Subscriber (int port, const juce::String& topic, const juce::String& user = {}, const juce::String& password = {})
        {
            // -C 1 ends the program after one message and -W 10 ends it after 10 s without one, so
            // it stops by itself in either case.
            juce::StringArray command { "mosquitto_sub", "-h", "127.0.0.1", "-p", juce::String (port), "-t", topic, "-C", "1", "-W", "10" };
            if (user.isNotEmpty())
                command.addArray ({ "-u", user, "-P", password });
            process.start (command);
        }

        // Calls publish every 100 ms until the subscriber printed its message; returns that output.
        juce::String receive (const std::function<bool()>& publish)
        {
            // At most 80 rounds of 100 ms, about 8 s, which stays below the subscriber's own 10 s
            // limit.
            for (int i = 0; i < 80 && process.isRunning(); ++i)
            {
                publish();
                juce::Thread::sleep (100);
            }
            // Reads until the subscriber exits. If no message came, this waits for its -W limit
            // and then returns what was printed, normally nothing.
            return process.readAllProcessOutput().trim();
        }

    private:
        juce::ChildProcess process;
    };

    // A mosquitto of the test's own on a port of its own, which the test can stop and start again.
    class PrivateBroker
    {
    public:
        PrivateBroker()
        {
            // mosquitto must bind the port itself: take one the system hands out, then give it back.
            juce::StreamingSocket probe;
            probe.createListener (0, "127.0.0.1");
            port = probe.getBoundPort();
            probe.close();

            config = folder.file ("mosquitto.conf");
            // Without persistence, a broker started again after stop() knows no retained messages
            // or sessions from its earlier run.
            config.replaceWithText ("listener " + juce::String (port) + " 127.0.0.1\nallow_anonymous true\npersistence false\n");
            // Started as root, mosquitto would otherwise switch to an unprivileged user.
            if (::geteuid() == 0)
                config.appendText ("user root\n");
        }

        ~PrivateBroker() { stop(); }

        bool start()
        {
            // The port and configuration stay the same for each start, so clients can reconnect to
            // the same address. Call stop() first if a broker is running, or the new one finds the
            // port taken.
            process = std::make_unique<juce::ChildProcess>();
            if (! process->start (juce::StringArray { "mosquitto", "-c", config.getFullPathName() }, 0))
                return false;

            // Up when a client gets through.
            return waitUntil ([&]
            {
                // A started process may not be listening yet, so a real publish is tried again
                // until one succeeds or 10 s have passed.
                juce::ChildProcess probe;
                return probe.start (juce::StringArray { "mosquitto_pub", "-h", "127.0.0.1", "-p", juce::String (port),
                                                        "-t", "zentrel-test/probe", "-m", "up" }, 0)
                    && probe.waitForProcessToFinish (5000) && probe.getExitCode() == 0;
            }, 10000);
        }

        void stop()
        {
            if (process != nullptr)
            {
                process->kill();
                // Waiting for the exit matters because the port must be free before start() can
                // use it again. Calling stop() twice, or before start(), does nothing.
                process->waitForProcessToFinish (5000);
                process.reset();
            }
        }

        int port = 0;

    private:
        // Declared before process and so destroyed after it; the broker is gone before its
        // configuration folder is deleted.
        TempFolder folder;
        juce::File config;
        std::unique_ptr<juce::ChildProcess> process;
    };

    inline juce::StringArray lines (std::initializer_list<juce::String> items)
    {
        juce::StringArray result;
        for (auto& item : items) result.add (item);
        return result;
    }

    inline juce::String hexOf (const juce::MemoryBlock& b)
    {
        // Group size 0 leaves out the spaces, so the bytes 0x90 0x3c give "903c".
        return juce::String::toHexString (b.getData(), (int) b.getSize(), 0);
    }
}
