#pragma once

#include "model/ShowRecords.h"
#include "control/MessageThreadMailbox.h"
#include "control/SocketIO.h"
#include "control/SwappableCallback.h"

#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zentrel::control
{
    // One MQTT 3.1.1 connection to one broker that only publishes (CONNECT and CONNACK, PUBLISH at
    // QoS 0, PINGREQ, DISCONNECT), run by a thread of its own. The message thread only queues work
    // (a bounded queue) and is told the outcome later, so a broker that is slow, silent or gone can
    // never hold it. A connection that broke is made again by the next message; after a failed
    // attempt the next ones wait a growing back-off (messages in between fail at once).
    class MQTTConnection
    {
    public:
        // How a queued request ended; called on the message thread.
        using Result = std::function<void (bool ok, const juce::String& error)>;

        static constexpr int maxQueuedRequests = 256;
        static constexpr int connectTimeoutMs = 5000;   // TCP connect, and again the CONNACK

        // `results` carries the outcomes to the message thread; `connectCounter`, when given, is
        // shared by the connections whose order of connecting counts (see getConnectedOrder).
        MQTTConnection (const zentrel::model::MQTTBroker& broker, std::shared_ptr<zentrel::control::MessageThreadMailbox> results,
                        int keepAliveSeconds = 60, std::shared_ptr<std::atomic<juce::uint64>> connectCounter = {});
        // Sends what is still queued for at most a moment, then DISCONNECT.
        ~MQTTConnection();

        // Called on the connection's thread for each PUBLISH that arrives (topic, payload, qos, retain).
        zentrel::control::SwappableCallback<void (const juce::String&, const juce::String&, int, bool)> onMessage;

        // Queues a connection attempt that does not wait for a back-off. False (error set) when the
        // broker's address cannot be used or the queue is full; `done` then never runs.
        bool connect (Result done, juce::String& error);

        // Queues one PUBLISH. False at once (error set) for a topic the broker would drop the
        // connection for, a message too long for MQTT, or a full queue; `done` then never runs.
        bool publish (const juce::String& topic, const juce::String& payload, Result done, juce::String& error);

        // Stops taking requests, works off the queue for at most flushMs (later ones fail), sends
        // DISCONNECT and ends the thread. A connection attempt with no message waiting for it (its
        // connect unanswered) ends at once, and so does a wait for the broker's name, also when
        // messages wait for it (they fail). Message thread.
        void stop (int flushMs);
        // The first half of stop: the thread works off the queue until the deadline (nowMs clock)
        // and then ends; stop() afterwards only waits for it.
        void requestStop (juce::int64 deadlineMs);

        bool isConnected() const noexcept { return connected.load(); }
        const zentrel::model::MQTTBroker& getBroker() const noexcept { return broker; }
        // Grows with every successful connect of any connection sharing the counter; 0 before one.
        juce::uint64 getConnectedOrder() const noexcept { return connectedOrder.load(); }

    private:
        struct Request
        {
            bool isConnect = false;
            juce::MemoryBlock packet;
            Result done;
        };

        void run();
        void execute (Request& request);
        bool ensureConnected (bool waitForBackOff, juce::String& error);
        bool openConnection (juce::String& error);
        bool sendPacket (const juce::MemoryBlock& packet);
        void readIncoming();
        void dropConnection();
        void report (const Result& done, bool ok, const juce::String& error);
        juce::int64 stopDeadline() const;
        bool queue (Request request, juce::String& error);

        const zentrel::model::MQTTBroker broker;
        const int keepAliveSeconds;
        const std::shared_ptr<zentrel::control::MessageThreadMailbox> results;
        const std::shared_ptr<std::atomic<juce::uint64>> connectCounter;

        mutable std::mutex lock;               // guards the queue and the stop request
        std::deque<Request> requests;
        bool publishing = false;               // the thread works on a PUBLISH now
        bool stopping = false;
        std::atomic<juce::int64> flushDeadline { std::numeric_limits<juce::int64>::max() };

        zentrel::control::net::Wake wake;
        zentrel::control::net::Waiter waiter;
        int socket = -1;                       // the thread's alone
        std::atomic<bool> connected { false };
        std::atomic<juce::uint64> connectedOrder { 0 };
        juce::int64 lastSendMs = 0;
        juce::int64 nextAttemptMs = 0;
        int backOffMs = 0;

        std::thread thread;

        JUCE_DECLARE_NON_COPYABLE (MQTTConnection)
    };

    // The program's MQTT client: every enabled broker keeps a connection of its own, so a message
    // reaches the broker it names. Message thread only; nothing here waits for a broker.
    class MQTTController
    {
    public:
        using MQTTBroker = zentrel::model::MQTTBroker;
        using Result = MQTTConnection::Result;

        MQTTController();
        // Disconnects (see disconnect).
        ~MQTTController();

        // Called on a connection's thread for each PUBLISH a broker sends (nothing subscribes, so
        // this stays quiet in practice). Set it before connecting.
        std::function<void (const juce::String& topic, const juce::String& payload, int qos, bool retain)> onMessage;

        // Told on the message thread how each connection attempt asked for by connect() ended.
        std::function<void (const juce::String& brokerName, bool ok, const juce::String& error)> onConnectResult;

        // The keep-alive that later connections announce in CONNECT and keep with PINGREQ (60 s).
        void setKeepAliveSeconds (int seconds) { keepAliveSeconds = juce::jlimit (1, 65535, seconds); }

        // Makes a connection of its own for this broker (also when another broker has the same name,
        // or none) and starts connecting it in the background; the outcome goes to `done` when
        // given, else to onConnectResult (on the message thread, while this controller exists).
        void connect (const zentrel::model::MQTTBroker& broker, Result done = {});

        // Publishes to the broker of that name; an empty or unknown name goes to the broker that
        // connected last (or, before any did, the one set up last). True when the message is on its
        // way: `done` then tells, on the message thread, whether it went out. False (lastError set)
        // when it cannot even be queued; `done` then never runs.
        bool publish (const juce::String& topic, const juce::String& payload, const juce::String& brokerName = {},
                      Result done = {});

        // Publishes, as publish does, through exactly the connection made for this broker and never
        // another: the connection of the sameBrokerIndex-th connect (from 0) of a broker with the
        // same connection data (name, address, login and client id) since the last disconnect.
        bool publishToBroker (const zentrel::model::MQTTBroker& broker, int sameBrokerIndex, const juce::String& topic,
                              const juce::String& payload, Result done = {});

        // Whether two brokers have the same connection data (the data publishToBroker goes by).
        static bool sameConnection (const zentrel::model::MQTTBroker& a, const zentrel::model::MQTTBroker& b);

        // Sends what is queued for at most flushMs in all (a dead broker costs no more), DISCONNECT
        // to each connected broker, runs the results still owed, and forgets the brokers.
        void disconnect (int flushMs = 1500);

        bool isConnected() const;
        bool isConnected (const juce::String& brokerName) const;
        juce::String getLastError() const { return lastError; }

    private:
        MQTTConnection* find (const juce::String& brokerName) const;
        bool send (MQTTConnection* connection, const juce::String& topic, const juce::String& payload, Result done);

        std::shared_ptr<zentrel::control::MessageThreadMailbox> results = zentrel::control::MessageThreadMailbox::create();
        std::shared_ptr<std::atomic<juce::uint64>> connectCounter = std::make_shared<std::atomic<juce::uint64>> (0);
        std::vector<std::unique_ptr<MQTTConnection>> connections;
        int keepAliveSeconds = 60;
        juce::String lastError;

        JUCE_DECLARE_NON_COPYABLE (MQTTController)
    };
}
