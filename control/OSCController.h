#pragma once

#include "control/OSCPacketParser.h"
#include "control/SwappableCallback.h"

#include <juce_osc/juce_osc.h>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zentrel::control
{
    // The program's one OSC endpoint: receives single OSC messages on a UDP port with a thread and a
    // parser of its own, hands each parsed message to onMessage (on the receive thread), remembers
    // who sent the last datagram, and sends OSC messages to one target. Logs nothing itself. The
    // receive thread sleeps until a datagram comes or the receiver stops; it never polls.
    class OSCController
    {
    public:
        using SimpleOSCMessage = zentrel::control::osc::SimpleOSCMessage;

        OSCController();
        ~OSCController();

        // Called on the receive thread for every datagram that parses. It may be replaced from the
        // message thread at any time (the learn mode does so); a replacement waits for a call in
        // progress to finish.
        zentrel::control::SwappableCallback<void (const SimpleOSCMessage&)> onMessage;

        // Stops any running receiver, then binds a UDP socket to the port on all local addresses
        // (a port another socket holds is refused) and starts the receive thread.
        bool startReceiver (int port);
        void stopReceiver();
        bool isRunning() const noexcept { return running.load(); }
        int getReceivePort() const noexcept { return receivePort; }
        // The port the receiver is bound to (the one the system chose when started on port 0);
        // 0 while stopped.
        int getBoundReceivePort() const { return receiveSocket != nullptr ? receiveSocket->getBoundPort() : 0; }

        // How often the receive thread has woken since the receiver started (tests: an idle
        // receiver does not wake).
        int getReceiveWakeCount() const noexcept { return wakeCount.load(); }

        // Points the sender at host:port (a fresh UDP socket on an ephemeral local port). A host
        // name is looked up by send on the calling thread: the message thread answers through
        // sendFeedback, which never waits for a name.
        bool connectSender (const juce::String& host, int port);

        // Sends one message to the sender's target: int and int64 vars as int32, doubles as float32,
        // strings as strings; other kinds are skipped. False without a target or for an address the
        // OSC message builder refuses.
        bool send (const juce::String& address, const std::vector<juce::var>& values);

        // Feedback to the source of the last datagram, or to fallbackHost before any arrived; always
        // to feedbackPort. Nothing is sent without a host or a port above 0. A host name is looked
        // up off the message thread and the answer goes when its address is known; feedback goes
        // out in the order it was given, so what follows an answer that waits for a name waits
        // behind it (also when it goes to an address). True when the answer went or waits; false
        // when nothing could be sent.
        bool sendFeedback (const juce::String& fallbackHost, int feedbackPort,
                           const juce::String& address, const std::vector<juce::var>& values);

        // Source of the last datagram received (empty / 0 before the first).
        juce::String getLastSenderIP() const;
        int getLastSenderPort() const;

        // Builds a message for an address, or nothing when the builder refuses the address.
        static std::optional<juce::OSCMessage> makeMessage (const juce::String& address);

    private:
        // One feedback answer, kept until it is its turn and its host's address is known.
        struct Feedback
        {
            int port = 0;
            juce::String address;
            std::vector<juce::var> values;
            bool addressKnown = false;
            juce::String hostAddress;   // empty once known: the host's name was not found
            std::optional<bool> sent;
        };

        void receiveLoop();
        // Sends the feedback at the front whose addresses are known, in order (message thread).
        void sendReadyFeedback();

        std::unique_ptr<juce::DatagramSocket> receiveSocket;
        int receivePort = 0;
        std::atomic<bool> running { false };
        std::atomic<int> wakeCount { 0 };
        int stopSignal = -1;   // an eventfd the receive thread watches besides its socket
        std::unique_ptr<std::thread> receiveThread;
        std::unique_ptr<juce::OSCSender> sender;
        juce::String sendHost;
        int sendPort = 0;
        std::deque<std::shared_ptr<Feedback>> feedbackQueue;   // message thread

        mutable std::mutex lastSenderLock;
        juce::String lastSenderIP;
        int lastSenderPort = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (OSCController)
        JUCE_DECLARE_NON_COPYABLE (OSCController)
    };
}
