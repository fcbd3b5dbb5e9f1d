#pragma once

#include <juce_core/juce_core.h>

// The MQTT 3.1.1 packets the publish client writes and the reader of what a broker sends back.
// Everything here works on bytes in memory, so it can be tested and fuzzed without a socket.
namespace zentrel::control::mqtt
{
    constexpr juce::uint32 maxRemainingLength = 268435455;   // four length bytes
    constexpr size_t maxStringBytes = 65535;                 // a 16-bit length prefix

    // Appends the variable-length "remaining length"; false (nothing appended) above the maximum.
    bool appendRemainingLength (juce::MemoryBlock& out, juce::uint32 length);

    // CONNECT with clean session and the given keep-alive. The user name is sent when not empty,
    // the password only together with a user name. An empty block when a field does not fit its
    // 16-bit length (such a packet would be corrupt).
    juce::MemoryBlock buildConnect (const juce::String& clientId, const juce::String& userName,
                                    const juce::String& password, int keepAliveSeconds = 60);

    // PUBLISH at QoS 0 without retain. An empty block when the topic is longer than 65535 bytes
    // or the packet would exceed the largest remaining length.
    juce::MemoryBlock buildPublish (const juce::String& topic, const juce::String& payload);

    juce::MemoryBlock buildPingRequest();
    juce::MemoryBlock buildDisconnect();

    // What one read from the broker holds.
    struct ReceivedPacket
    {
        enum class Kind { other, connAck, publish, malformed };
        Kind kind = Kind::other;
        int connAckReturnCode = -1;
        juce::String topic, payload;
        int qos = 0;
        bool retain = false;
    };

    // Reads one packet from the start of the bytes (one read is taken as one packet). A CONNACK
    // needs at least its four bytes; a PUBLISH needs its length bytes, the topic length and the
    // topic, and a packet identifier at QoS 1 and 2; its topic and payload must be valid UTF-8.
    // Anything shorter or invalid is "malformed"; never reads outside the given bytes.
    ReceivedPacket readPacket (const void* data, size_t size);
}
