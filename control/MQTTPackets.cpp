/*
 * Builds the MQTT packets a publishing client sends and picks apart what the broker returns. The
 * CONNECT and PUBLISH builders check their field sizes, collect the body in a block of its own and
 * pass it to finish(), which puts the packet type and encoded length in front. An empty block
 * means the packet could not be built. readPacket() goes the other way, moving one position
 * forward through the bytes and checking what is left before it reads on. No state is kept between
 * calls.
 */
#include "control/MQTTPackets.h"
#include "control/WireText.h"

namespace zentrel::control::mqtt
{
    namespace
    {
        void appendByte (juce::MemoryBlock& out, int value)
        {
            const auto byte = (juce::uint8) (value & 0xff);
            out.append (&byte, 1);
        }

        // Writes a big-endian 16-bit length before the text: 4 becomes 00 04. Callers check
        // against maxStringBytes first, since a longer length would lose its upper bits here.
        void appendString (juce::MemoryBlock& out, const char* utf8, size_t length)
        {
            appendByte (out, (int) (length >> 8));
            appendByte (out, (int) length);
            out.append (utf8, length);
        }

        void appendString (juce::MemoryBlock& out, const juce::String& text)
        {
            appendString (out, text.toRawUTF8(), text.getNumBytesAsUTF8());
        }

        juce::MemoryBlock finish (int firstByte, const juce::MemoryBlock& body)
        {
            juce::MemoryBlock packet;

            if (body.getSize() > maxRemainingLength)
                return {};

            appendByte (packet, firstByte);
            appendRemainingLength (packet, (juce::uint32) body.getSize());
            packet.append (body.getData(), body.getSize());
            return packet;
        }
    }

    bool appendRemainingLength (juce::MemoryBlock& out, juce::uint32 length)
    {
        if (length > maxRemainingLength)
            return false;

        // Seven bits go into each byte, lowest first, with bit 7 set while more follow: 321 gives
        // 65 with the flag (0xc1), then 2 (0x02). Testing at the end lets a length of 0 still
        // write its one byte.
        do
        {
            int digit = (int) (length % 128);
            length /= 128;

            if (length > 0)
                digit |= 0x80;

            appendByte (out, digit);
        }
        while (length > 0);

        return true;
    }

    juce::MemoryBlock buildConnect (const juce::String& clientId, const juce::String& userName,
                                    const juce::String& password, int keepAliveSeconds)
    {
        const bool withUser = userName.isNotEmpty();
        const bool withPassword = withUser && password.isNotEmpty();

        if (clientId.getNumBytesAsUTF8() > maxStringBytes
            || (withUser && userName.getNumBytesAsUTF8() > maxStringBytes)
            || (withPassword && password.getNumBytesAsUTF8() > maxStringBytes))
            return {};

        juce::MemoryBlock body;
        appendString (body, "MQTT", 4);
        appendByte (body, 4);
        // 0x02 asks for a clean session, 0x80 announces a user name and 0x40 a password. The
        // strings appended below must match these bits, in the order client id, user name,
        // password.
        appendByte (body, withPassword ? 0xc2 : (withUser ? 0x82 : 0x02));
        // Clamped to fit the two bytes that follow: 70000 is sent as 65535, and 0 turns keep-alive
        // off.
        keepAliveSeconds = juce::jlimit (0, 65535, keepAliveSeconds);
        appendByte (body, keepAliveSeconds >> 8);
        appendByte (body, keepAliveSeconds);
        appendString (body, clientId);

        if (withUser)
            appendString (body, userName);

        if (withPassword)
            appendString (body, password);

        return finish (0x10, body);
    }

    juce::MemoryBlock buildPublish (const juce::String& topic, const juce::String& payload)
    {
        if (topic.getNumBytesAsUTF8() > maxStringBytes)
            return {};

        // The 2 is the topic's length prefix. Checking the sum here avoids copying an oversized
        // payload only for finish() to refuse it.
        const size_t total = 2 + topic.getNumBytesAsUTF8() + payload.getNumBytesAsUTF8();

        if (total > maxRemainingLength)
            return {};

        juce::MemoryBlock body;
        appendString (body, topic);
        body.append (payload.toRawUTF8(), payload.getNumBytesAsUTF8());
        return finish (0x30, body);
    }

    juce::MemoryBlock buildPingRequest()
    {
        const juce::uint8 bytes[] = { 0xc0, 0x00 };
        return { bytes, sizeof (bytes) };
    }

    juce::MemoryBlock buildDisconnect()
    {
        const juce::uint8 bytes[] = { 0xe0, 0x00 };
        return { bytes, sizeof (bytes) };
    }

    ReceivedPacket readPacket (const void* data, size_t size)
    {
        ReceivedPacket result;
        auto* bytes = static_cast<const juce::uint8*> (data);

        if (bytes == nullptr || size == 0)
        {
            result.kind = ReceivedPacket::Kind::malformed;
            return result;
        }

        const int first = bytes[0];

        if (first == 0x20)
        {
            if (size < 4)
            {
                result.kind = ReceivedPacket::Kind::malformed;
                return result;
            }

            result.kind = ReceivedPacket::Kind::connAck;
            result.connAckReturnCode = bytes[3];
            return result;
        }

        if ((first & 0xf0) != 0x30)
            return result;

        // Assumed until the end, so each early return below reports a malformed packet.
        result.kind = ReceivedPacket::Kind::malformed;

        // Skip the remaining-length bytes: at most four, the last without bit 7.
        size_t pos = 1;
        int lengthBytes = 0;

        for (;;)
        {
            if (pos >= size || lengthBytes == 4)
                return result;

            const bool more = (bytes[pos++] & 0x80) != 0;
            ++lengthBytes;

            if (! more)
                break;
        }

        // pos is at most size here, so the subtraction cannot wrap.
        if (size - pos < 2)
            return result;

        const size_t topicLength = ((size_t) bytes[pos] << 8) | bytes[pos + 1];
        pos += 2;

        if (size - pos < topicLength)
            return result;

        bool ok = false;
        auto topic = wire::decodeUtf8 (reinterpret_cast<const char*> (bytes + pos), topicLength, ok);

        if (! ok)
            return result;

        pos += topicLength;
        // Bits 1 and 2 hold the QoS: 0x32 gives 1. Above 0, a two-byte packet identifier stands
        // before the payload and is skipped.
        const int qos = (first >> 1) & 3;

        if (qos != 0)
        {
            if (size - pos < 2)
                return result;

            pos += 2;
        }

        auto payload = wire::decodeUtf8 (reinterpret_cast<const char*> (bytes + pos), size - pos, ok);

        if (! ok)
            return result;

        result.kind = ReceivedPacket::Kind::publish;
        result.topic = topic;
        result.payload = payload;
        result.qos = qos;
        result.retain = (first & 1) != 0;
        return result;
    }
}
