/*
 * Publishes MQTT messages to several brokers without making the caller wait for the network. The
 * controller keeps one connection object per configured broker, and each runs a thread that takes
 * requests from a bounded queue, connects when needed, writes the packet and posts the outcome to
 * a shared mailbox. Caller and thread meet only at a mutex, a few atomics and a wake signal, while
 * the socket and the back-off values belong to the thread. Shutdown has a fixed order: announce
 * one deadline to all connections, join their threads, then deliver the outcomes still in the
 * mailbox.
 */
#include "control/MQTTController.h"
#include "control/MQTTPackets.h"
#include "control/Validation.h"
#include "app/ThreadStart.h"

#include <algorithm>
#include <limits>
#include <poll.h>

namespace zentrel::control
{
    using namespace zentrel::model;

    namespace
    {
        // The wait after a failed attempt doubles from the first value up to the longest: 1000,
        // 2000, 4000, 8000, 16000, then 30000 ms, since 32000 is over the limit.
        constexpr int firstBackOffMs = 1000;
        constexpr int longestBackOffMs = 30000;
        constexpr int sendTimeoutMs = 5000;

        juce::String notConnected() { return "Not connected to broker"; }
    }

    //==============================================================================
    MQTTConnection::MQTTConnection (const MQTTBroker& b, std::shared_ptr<zentrel::control::MessageThreadMailbox> r, int keepAlive,
                                    std::shared_ptr<std::atomic<juce::uint64>> counter)
        : broker (b), keepAliveSeconds (juce::jlimit (1, 65535, keepAlive)), results (std::move (r)), connectCounter (std::move (counter))
    {
        // Writing to a socket whose peer has closed it raises SIGPIPE, which by default ends the
        // whole process; the failed write must come back as an error instead.
        zentrel::control::net::ignoreBrokenPipeSignals();
        // The waiter has to be complete before the thread starts, because run() uses it without a
        // lock. Both callbacks take the mutex themselves, so nothing may wait through this waiter
        // while holding it.
        waiter.wake = &wake;
        waiter.latestEnd = [this] { return stopDeadline(); };
        waiter.givesUpOnNames = [this] { std::lock_guard<std::mutex> guard (lock); return stopping; };
        if (! zentrel::app::startThread (thread, [this] { run(); }))
        {
            // No thread to be had (the process is at its limit): the connection refuses every
            // request as not connected instead of ending the program.
            stopping = true;
        }
    }

    MQTTConnection::~MQTTConnection()
    {
        // After an earlier requestStop the deadline given there still holds and this only joins.
        // Without one the deadline is now, so messages still in the queue are reported as not
        // sent.
        stop (0);
    }

    juce::int64 MQTTConnection::stopDeadline() const
    {
        // The mutex is not recursive, so callers must have released it; run() therefore asks for
        // the deadline only after its locked block.
        std::lock_guard<std::mutex> guard (lock);

        if (! stopping)
            return std::numeric_limits<juce::int64>::max();

        // Only messages that wait to go get the time to flush. An attempt that only connects (a
        // broker whose name is still looked up, or that does not answer) ends at once: nobody
        // waits for it any more.
        const bool messagesWait = publishing || std::any_of (requests.begin(), requests.end(),
                                                             [] (const Request& r) { return ! r.isConnect; });
        return messagesWait ? flushDeadline.load() : 0;
    }

    bool MQTTConnection::queue (Request request, juce::String& error)
    {
        {
            // The stop flag is tested under the same lock that run() holds when it reads the flag
            // and takes a request. Once the thread has seen the flag with an empty queue, no
            // request can slip in behind it and stay unanswered.
            std::lock_guard<std::mutex> guard (lock);

            if (stopping)
            {
                error = notConnected();
                return false;
            }

            // The request being worked on has already left the queue, so up to 256 can wait
            // besides that one.
            if ((int) requests.size() >= maxQueuedRequests)
            {
                error = "Too many messages waiting for broker";
                return false;
            }

            requests.push_back (std::move (request));
        }

        // Raised only after the request is in the queue, so a thread woken from its poll finds it
        // there.
        wake.raise();
        return true;
    }

    bool MQTTConnection::connect (Result done, juce::String& error)
    {
        // Checked here so the caller learns of it at once. openConnection checks again, because a
        // publish can reach it without a successful connect call before.
        if (broker.hostname.isEmpty() || broker.port < 1 || broker.port > 65535)
        {
            error = "Invalid broker hostname or port";
            return false;
        }

        Request request;
        request.isConnect = true;
        request.done = std::move (done);
        return queue (std::move (request), error);
    }

    bool MQTTConnection::publish (const juce::String& topic, const juce::String& payload, Result done, juce::String& error)
    {
        // A broker drops the whole connection on a wildcard or empty topic, which would silence every
        // later message of the show: such a topic is refused here instead.
        const auto topicProblem = MQTTValidation::validateMQTTTopic (topic);

        if (topicProblem.isNotEmpty())
        {
            error = topicProblem;
            return false;
        }

        Request request;
        // The packet is built on the caller's thread, so a message that is too long is refused
        // right away and never takes a place in the queue.
        request.packet = zentrel::control::mqtt::buildPublish (topic, payload);

        if (request.packet.isEmpty())
        {
            error = "Message too long for MQTT";
            return false;
        }

        request.done = std::move (done);
        return queue (std::move (request), error);
    }

    void MQTTConnection::requestStop (juce::int64 deadlineMs)
    {
        {
            std::lock_guard<std::mutex> guard (lock);

            // The first stop request wins: a later call, such as the one from the destructor, can
            // neither shorten nor extend the deadline.
            if (stopping)
                return;

            // Flag and deadline change under one lock, so stopDeadline() cannot see the flag with
            // the old deadline, which would mean no limit at all.
            stopping = true;
            flushDeadline = deadlineMs;
        }

        wake.raise();
    }

    void MQTTConnection::stop (int flushMs)
    {
        requestStop (zentrel::control::net::nowMs() + juce::jmax (0, flushMs));

        if (thread.joinable())
            thread.join();
    }

    void MQTTConnection::report (const Result& done, bool ok, const juce::String& error)
    {
        // The callback is copied into the mailbox entry, since the request it came from is gone by
        // the time the message thread runs it.
        if (done != nullptr && results != nullptr)
            results->post ([done, ok, error] { done (ok, error); });
    }

    //==============================================================================
    void MQTTConnection::run()
    {
        zentrel::app::nameCurrentThread ("MQTT " + broker.name);

        for (;;)
        {
            Request request;
            bool haveRequest = false;
            bool closing = false;
            {
                std::lock_guard<std::mutex> guard (lock);
                closing = stopping;

                if (! requests.empty())
                {
                    request = std::move (requests.front());
                    requests.pop_front();
                    haveRequest = true;
                }

                // Set under the same lock as the removal from the queue. Otherwise stopDeadline()
                // could find the message neither waiting nor in work, return 0 and cut its sending
                // short.
                publishing = haveRequest && ! request.isConnect;
            }

            if (haveRequest)
            {
                // Past the deadline the rest of the queue is still emptied, but each request is
                // only answered. With three messages waiting and the time running out during the
                // first, the other two are reported as failed without being tried.
                if (closing && zentrel::control::net::nowMs() >= stopDeadline())
                    report (request.done, false, "Not sent: the program is closing");
                else
                    execute (request);
                // Queued work comes first: the loop ends or goes idle only when the queue is
                // empty, so every accepted request is answered before the thread finishes.
                continue;
            }

            if (closing)
                break;

            // Idle: watch the broker (it may close the connection) and keep the connection alive.
            int timeout = -1;

            // Sleeps until the next ping is due. With a keep-alive of 60 s, a last send at 100000
            // and the clock at 130000, that is 30000 ms. Without a socket the timeout stays -1 and
            // only the wake signal ends the wait.
            if (socket >= 0)
                timeout = (int) juce::jlimit ((juce::int64) 0, (juce::int64) 3600000,
                                              lastSendMs + keepAliveSeconds * 1000LL - zentrel::control::net::nowMs());

            // poll skips entries with a negative descriptor, so the same array serves with and
            // without a connection.
            pollfd entries[2] = { { socket, POLLIN, 0 }, { wake.fd(), POLLIN, 0 } };
            const int ready = ::poll (entries, 2, timeout);

            if (ready < 0)
                continue;

            // Cleared before the loop looks at the queue again; a request added after this point
            // raises the signal anew and is not missed.
            if ((entries[1].revents & POLLIN) != 0)
                wake.clear();

            // Hang-up and error also lead to the read, which is where a dead connection is
            // recognised and dropped.
            if (socket >= 0 && (entries[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                readIncoming();

            // The socket is tested again because readIncoming may just have dropped the
            // connection. The time is tested too, as poll also returns early for a wake, for
            // incoming data or after its one hour limit.
            if (socket >= 0 && zentrel::control::net::nowMs() - lastSendMs >= keepAliveSeconds * 1000LL)
                if (! sendPacket (zentrel::control::mqtt::buildPingRequest()))
                    dropConnection();
        }

        if (socket >= 0 && connected)
        {
            // A broker that stopped reading gets a moment, not the whole time-out.
            zentrel::control::net::Waiter shortWait;
            // The connection's own waiter would report a deadline of 0 here, because the queue is
            // empty and no message is in work; a fresh one leaves the 200 ms as the limit.
            const auto packet = zentrel::control::mqtt::buildDisconnect();
            zentrel::control::net::sendAll (socket, packet.getData(), packet.getSize(), 200, shortWait);
        }

        dropConnection();
    }

    void MQTTConnection::execute (Request& request)
    {
        juce::String error;

        if (request.isConnect)
        {
            // An explicit connect forgets earlier failures. If it fails too, the back-off starts
            // over at 1000 ms.
            backOffMs = 0;
            nextAttemptMs = 0;
            const bool ok = ensureConnected (false, error);
            report (request.done, ok, error);
            return;
        }

        if (! ensureConnected (true, error))
        {
            report (request.done, false, error);
            return;
        }

        if (sendPacket (request.packet))
        {
            report (request.done, true, {});
            return;
        }

        // The message is not sent a second time. Dropping the connection makes the next request
        // open a new one.
        dropConnection();
        report (request.done, false, "Failed to send to broker");
    }

    bool MQTTConnection::ensureConnected (bool waitForBackOff, juce::String& error)
    {
        // A broker that closed the connection since the last message is noticed here.
        if (socket >= 0)
            readIncoming();

        if (socket >= 0 && connected)
            return true;

        // Messages that arrive during the back-off fail at once instead of each spending a full
        // connect time-out, which would hold up the queue behind them.
        if (waitForBackOff && zentrel::control::net::nowMs() < nextAttemptMs)
        {
            error = notConnected();
            return false;
        }

        if (openConnection (error))
        {
            backOffMs = 0;
            nextAttemptMs = 0;
            return true;
        }

        backOffMs = backOffMs == 0 ? firstBackOffMs : juce::jmin (longestBackOffMs, backOffMs * 2);
        // Counted from the end of the failed attempt, so the time the attempt itself took does not
        // use up the pause.
        nextAttemptMs = zentrel::control::net::nowMs() + backOffMs;
        return false;
    }

    bool MQTTConnection::openConnection (juce::String& error)
    {
        dropConnection();

        if (broker.hostname.isEmpty() || broker.port < 1 || broker.port > 65535)
        {
            error = "Invalid broker hostname or port";
            return false;
        }

        const auto failedToConnect = "Failed to connect to broker " + broker.hostname + ":" + juce::String (broker.port);
        socket = zentrel::control::net::connectTcp (broker.hostname, broker.port, connectTimeoutMs, waiter);

        if (socket < 0)
        {
            error = failedToConnect;
            return false;
        }

        auto clientId = broker.clientId;

        // Brokers close an older session when a second client arrives with the same id, so clients
        // without a configured id get a random one, drawn anew for each attempt.
        if (clientId.isEmpty())
            clientId = "Zentrel_" + juce::String (juce::Random::getSystemRandom().nextInt());

        const auto connectPacket = zentrel::control::mqtt::buildConnect (clientId, broker.username, broker.password, keepAliveSeconds);

        if (connectPacket.isEmpty())
        {
            error = "Broker login data too long";
            dropConnection();
            return false;
        }

        if (! sendPacket (connectPacket))
        {
            // The attempt failed (the caller is told so); there is no error text for this case.
            dropConnection();
            return false;
        }

        char answer[256];
        int bytesRead = 0;
        const auto status = zentrel::control::net::receiveSome (socket, answer, sizeof (answer), connectTimeoutMs, waiter, bytesRead);
        const auto packet = status == zentrel::control::net::ReadStatus::data ? zentrel::control::mqtt::readPacket (answer, (size_t) bytesRead)
                                                                     : zentrel::control::mqtt::ReceivedPacket {};

        if (packet.kind != zentrel::control::mqtt::ReceivedPacket::Kind::connAck)
        {
            error = "Did not receive CONNACK from broker";
            dropConnection();
            return false;
        }

        if (packet.connAckReturnCode != 0)
        {
            error = "Connection refused by broker (code: " + juce::String (packet.connAckReturnCode) + ")";
            dropConnection();
            return false;
        }

        // Set only after the broker accepted the login; an open socket alone does not count as
        // connected.
        connected = true;

        // The increment comes first, so the first connect gets 1 and 0 keeps meaning "never
        // connected". If A gets 1, B gets 2 and A then reconnects, A gets 3 and counts as the
        // latest.
        if (connectCounter != nullptr)
            connectedOrder = ++(*connectCounter);

        return true;
    }

    bool MQTTConnection::sendPacket (const juce::MemoryBlock& packet)
    {
        if (packet.isEmpty() || socket < 0)
            return false;

        if (! zentrel::control::net::sendAll (socket, packet.getData(), packet.getSize(), sendTimeoutMs, waiter))
            return false;

        // Any packet that went out postpones the next ping, so pings are sent only on a connection
        // that has been quiet for the whole keep-alive time.
        lastSendMs = zentrel::control::net::nowMs();
        return true;
    }

    void MQTTConnection::readIncoming()
    {
        char buffer[8192];

        // Reads until nothing is left, without waiting, since each call has a time-out of 0.
        // Packets other than PUBLISH, such as ping answers, are read and ignored.
        for (;;)
        {
            int bytesRead = 0;
            const zentrel::control::net::Waiter noWait;
            const auto status = zentrel::control::net::receiveSome (socket, buffer, sizeof (buffer), 0, noWait, bytesRead);

            if (status == zentrel::control::net::ReadStatus::nothing)
                return;

            if (status != zentrel::control::net::ReadStatus::data)
            {
                dropConnection();   // the broker closed the connection or the socket failed
                return;
            }

            const auto packet = zentrel::control::mqtt::readPacket (buffer, (size_t) bytesRead);

            if (packet.kind == zentrel::control::mqtt::ReceivedPacket::Kind::publish)
                onMessage.call (packet.topic, packet.payload, packet.qos, packet.retain);
        }
    }

    void MQTTConnection::dropConnection()
    {
        connected = false;
        zentrel::control::net::closeSocket (socket);
    }

    //==============================================================================
    MQTTController::MQTTController() = default;

    MQTTController::~MQTTController()
    {
        disconnect();
    }

    MQTTConnection* MQTTController::find (const juce::String& brokerName) const
    {
        // With several brokers of one name, the one set up first is found; publishToBroker can
        // tell them apart.
        for (auto& connection : connections)
            if (connection->getBroker().name == brokerName)
                return connection.get();

        return nullptr;
    }

    bool MQTTController::sameConnection (const MQTTBroker& a, const MQTTBroker& b)
    {
        return a.name == b.name && a.hostname == b.hostname && a.port == b.port
            && a.username == b.username && a.password == b.password && a.clientId == b.clientId;
    }

    void MQTTController::connect (const MQTTBroker& broker, Result done)
    {
        auto connection = std::make_unique<MQTTConnection> (broker, results, keepAliveSeconds, connectCounter);
        // Installed before the connect request is queued, so the handler is in place before the
        // thread can receive anything from the broker.
        connection->onMessage = [this] (const juce::String& topic, const juce::String& payload, int qos, bool retain)
        {
            if (onMessage)
                onMessage (topic, payload, qos, retain);
        };

        const auto name = broker.name;
        auto tell = [this, name, done] (bool ok, const juce::String& error)
        {
            // Runs on the message thread through `results`, which only delivers while this exists.
            if (done)
                done (ok, error);
            else if (onConnectResult)
                onConnectResult (name, ok, error);
        };

        juce::String error;

        // A refusal also goes through the mailbox, so the callback does not run inside this call
        // and the caller sees the same order of events as for a later failure.
        if (! connection->connect (tell, error))
            results->post ([tell, error] { tell (false, error); });

        // Kept even when the connect was refused, so that the positions publishToBroker counts
        // still match the calls to connect.
        connections.push_back (std::move (connection));
    }

    bool MQTTController::send (MQTTConnection* connection, const juce::String& topic, const juce::String& payload, Result done)
    {
        if (connection == nullptr)
        {
            lastError = notConnected();
            return false;
        }

        juce::String error;

        if (connection->publish (topic, payload, std::move (done), error))
            return true;

        // The text stays until the next failure; a successful publish does not clear it.
        lastError = error;
        return false;
    }

    bool MQTTController::publish (const juce::String& topic, const juce::String& payload, const juce::String& brokerName, Result done)
    {
        auto* connection = brokerName.isNotEmpty() ? find (brokerName) : nullptr;

        if (connection == nullptr)
        {
            // The broker that connected last; before any did, the one set up last.
            for (auto& c : connections)
                if (connection == nullptr || c->getConnectedOrder() >= connection->getConnectedOrder())
                    connection = c.get();
        }

        return send (connection, topic, payload, std::move (done));
    }

    bool MQTTController::publishToBroker (const MQTTBroker& broker, int sameBrokerIndex, const juce::String& topic,
                                          const juce::String& payload, Result done)
    {
        MQTTConnection* connection = nullptr;
        int seen = 0;

        for (auto& c : connections)
        {
            if (sameConnection (c->getBroker(), broker) && seen++ == sameBrokerIndex)
            {
                connection = c.get();
                break;
            }
        }

        return send (connection, topic, payload, std::move (done));
    }

    void MQTTController::disconnect (int flushMs)
    {
        // One shared deadline: the brokers flush side by side, not one after another.
        const auto deadline = zentrel::control::net::nowMs() + juce::jmax (0, flushMs);

        for (auto& connection : connections)
            connection->requestStop (deadline);

        connections.clear();   // each waits for its thread
        results->deliver();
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
}
