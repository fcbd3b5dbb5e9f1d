#include "control/OSCController.h"
#include "control/Validation.h"

#include <cmath>
#include <limits>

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

    running = true;
    receiveThread = std::make_unique<std::thread> ([this] { receiveLoop(); });
    return true;
}

void OSCController::stopReceiver()
{
    running = false;

    if (receiveThread != nullptr)
    {
        if (receiveThread->joinable())
            receiveThread->join();

        receiveThread.reset();
    }

    receiveSocket.reset();
}

void OSCController::receiveLoop()
{
    juce::Thread::setCurrentThreadName ("OSC receive");

    while (running)
    {
        if (receiveSocket == nullptr)
        {
            juce::Thread::sleep (10);
            continue;
        }

        // One byte more than the largest accepted datagram: a longer one is cut by the socket,
        // and a read of the full buffer tells that it was too long.
        char buffer[zentrel::osc::maxDatagramSize + 1];
        juce::String senderIP;
        int senderPort = 0;

        const int bytesRead = receiveSocket->waitUntilReady (true, 10) == 1
                                ? receiveSocket->read (buffer, (int) sizeof (buffer), false, senderIP, senderPort)
                                : 0;

        if (bytesRead <= 0)
            continue;

        if ((size_t) bytesRead > zentrel::osc::maxDatagramSize)
            continue;

        {
            std::lock_guard<std::mutex> lock (lastSenderLock);
            lastSenderIP = senderIP;
            lastSenderPort = senderPort;
        }

        SimpleOSCMessage message;

        if (zentrel::osc::parsePacket (buffer, (size_t) bytesRead, message))
            onMessage.call (message);
    }
}

bool OSCController::connectSender (const juce::String& host, int port)
{
    sendHost = host;
    sendPort = port;

    if (sender == nullptr)
        sender = std::make_unique<juce::OSCSender>();

    senderConnected = false;

    if (host.isEmpty() || port <= 0 || port > 65535)
        return false;

    senderConnected = sender->connect (host, port);
    return senderConnected;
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

    // A fresh socket per answer would also look the host up again each time; the sender is only
    // reconnected when the target changes.
    if (sender == nullptr || host != sendHost || feedbackPort != sendPort || ! senderConnected)
        connectSender (host, feedbackPort);

    return send (address, values);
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
