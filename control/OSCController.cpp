#include "control/OSCController.h"
#include "control/HostAddresses.h"
#include "control/Validation.h"
#include "app/ThreadStart.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <limits>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zentrel::control
{
    namespace
    {
        // A double that does not fit a float32 (or is not finite) would be undefined to convert.
        float toFloat32 (double value)
        {
            if (! std::isfinite (value))
                return 0.0f;

            constexpr double largest = (double) std::numeric_limits<float>::max();
            return (float) juce::jlimit (-largest, largest, value);
        }
    }

    OSCController::OSCController() = default;

    OSCController::~OSCController()
    {
        stopReceiver();
    }

    bool OSCController::startReceiver (int port)
    {
        stopReceiver();
        receivePort = port;

        if (port < 0 || port > 65535)
            return false;

        receiveSocket = std::make_unique<juce::DatagramSocket> (true);
        // The framework allows address reuse by default, so a port that another program already
        // holds would bind "successfully" and never receive anything.
        receiveSocket->setEnablePortReuse (false);

        if (! receiveSocket->bindToPort (port))
        {
            receiveSocket.reset();
            return false;
        }

        stopSignal = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

        if (stopSignal < 0)
        {
            receiveSocket.reset();
            return false;
        }

        wakeCount = 0;
        running = true;
        auto receiver = std::make_unique<std::thread>();
        if (! zentrel::app::startThread (*receiver, [this] { receiveLoop(); }))
        {
            // No thread to be had (the process is at its limit): the receiver fails to start, as
            // for a port it cannot have, instead of ending the program.
            stopReceiver();
            return false;
        }
        receiveThread = std::move (receiver);
        return true;
    }

    void OSCController::stopReceiver()
    {
        running = false;

        if (receiveThread != nullptr)
        {
            const uint64_t one = 1;

            while (::write (stopSignal, &one, sizeof (one)) < 0 && errno == EINTR) {}

            if (receiveThread->joinable())
                receiveThread->join();

            receiveThread.reset();
        }

        if (stopSignal >= 0)
            ::close (stopSignal);

        stopSignal = -1;
        receiveSocket.reset();
    }

    void OSCController::receiveLoop()
    {
        juce::Thread::setCurrentThreadName ("OSC receive");
        const int fd = receiveSocket->getRawSocketHandle();

        // One byte more than the largest accepted datagram: the kernel tells the full length of a
        // longer one (MSG_TRUNC), which is then dropped.
        char buffer[zentrel::control::osc::maxDatagramSize + 1];

        while (running)
        {
            pollfd entries[2] = { { fd, POLLIN, 0 }, { stopSignal, POLLIN, 0 } };
            const int ready = ::poll (entries, 2, -1);
            ++wakeCount;

            if (ready < 0 && errno == EINTR)
                continue;

            if (ready < 0 || (entries[1].revents & POLLIN) != 0 || (entries[0].revents & POLLNVAL) != 0)
                break;

            // Everything that waits is read before sleeping again.
            while (running)
            {
                sockaddr_storage from {};
                socklen_t fromLength = sizeof (from);
                const auto length = ::recvfrom (fd, buffer, sizeof (buffer), MSG_DONTWAIT | MSG_TRUNC,
                                                reinterpret_cast<sockaddr*> (&from), &fromLength);

                if (length < 0 && errno == EINTR)
                    continue;

                if (length < 0)
                    break;   // nothing more waits (or an error the next datagram clears)

                if (length == 0 || (size_t) length > zentrel::control::osc::maxDatagramSize)
                    continue;

                char address[INET6_ADDRSTRLEN] = {};
                int senderPort = 0;

                if (from.ss_family == AF_INET)
                {
                    auto& v4 = reinterpret_cast<const sockaddr_in&> (from);
                    ::inet_ntop (AF_INET, &v4.sin_addr, address, sizeof (address));
                    senderPort = ntohs (v4.sin_port);
                }
                else if (from.ss_family == AF_INET6)
                {
                    auto& v6 = reinterpret_cast<const sockaddr_in6&> (from);
                    ::inet_ntop (AF_INET6, &v6.sin6_addr, address, sizeof (address));
                    senderPort = ntohs (v6.sin6_port);
                }

                {
                    std::lock_guard<std::mutex> lock (lastSenderLock);
                    lastSenderIP = juce::String (address);
                    lastSenderPort = senderPort;
                }

                SimpleOSCMessage message;

                if (zentrel::control::osc::parsePacket (buffer, (size_t) length, message))
                    onMessage.call (message);
            }
        }
    }

    bool OSCController::connectSender (const juce::String& host, int port)
    {
        sendHost = host;
        sendPort = port;

        if (sender == nullptr)
            sender = std::make_unique<juce::OSCSender>();

        if (host.isEmpty() || port <= 0 || port > 65535)
            return false;

        return sender->connect (host, port);
    }

    std::optional<juce::OSCMessage> OSCController::makeMessage (const juce::String& address)
    {
        if (! OSCValidation::isValidOSCAddress (address))
            return std::nullopt;

        try
        {
            return juce::OSCMessage (juce::OSCAddressPattern (address));
        }
        catch (const juce::OSCException&)
        {
            return std::nullopt;
        }
    }

    bool OSCController::send (const juce::String& address, const std::vector<juce::var>& values)
    {
        if (sendHost.isEmpty() || sendPort <= 0 || sendPort > 65535 || sender == nullptr)
            return false;

        auto message = makeMessage (address);

        if (! message)
            return false;

        for (auto& value : values)
        {
            if (value.isInt() || value.isInt64())
                message->addInt32 ((juce::int32) (juce::int64) value);
            else if (value.isDouble())
                message->addFloat32 (toFloat32 ((double) value));
            else if (value.isString())
                message->addString (value.toString());
        }

        try
        {
            return sender->send (*message);
        }
        catch (const juce::OSCException&)
        {
            return false;
        }
    }

    bool OSCController::sendFeedback (const juce::String& fallbackHost, int feedbackPort,
                                      const juce::String& address, const std::vector<juce::var>& values)
    {
        auto host = getLastSenderIP();

        if (host.isEmpty())
            host = fallbackHost;

        if (host.isEmpty() || feedbackPort <= 0)
            return false;

        // The source of the last datagram is an address; a configured host name is looked up off
        // the message thread. Later feedback must not overtake what waits for a name: a desk that
        // writes meanwhile would be answered at its address first, and show an old state last.
        // Each answer connects the sender again: a fresh socket, and the name's address as known
        // now, so an answer follows a name that now points elsewhere.
        auto feedback = std::make_shared<Feedback>();
        feedback->port = feedbackPort;
        feedback->address = address;
        feedback->values = values;
        feedbackQueue.push_back (feedback);

        zentrel::control::hostaddresses::withAddress (host,
            [weak = juce::WeakReference<OSCController> (this), feedback] (const juce::String& found)
            {
                feedback->addressKnown = true;
                feedback->hostAddress = found;

                if (auto* self = weak.get())
                    self->sendReadyFeedback();
            });

        return feedback->sent.value_or (true);
    }

    void OSCController::sendReadyFeedback()
    {
        while (! feedbackQueue.empty() && feedbackQueue.front()->addressKnown)
        {
            auto feedback = feedbackQueue.front();
            feedbackQueue.pop_front();
            feedback->sent = feedback->hostAddress.isNotEmpty() && connectSender (feedback->hostAddress, feedback->port)
                          && send (feedback->address, feedback->values);
        }
    }

    juce::String OSCController::getLastSenderIP() const
    {
        std::lock_guard<std::mutex> lock (lastSenderLock);
        return lastSenderIP;
    }

    int OSCController::getLastSenderPort() const
    {
        std::lock_guard<std::mutex> lock (lastSenderLock);
        return lastSenderPort;
    }
}
