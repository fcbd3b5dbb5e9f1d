/*
 * Parses one OSC message from a block of bytes into an address and a list of arguments. The
 * address comes first, then the type tags, then the argument data; one offset walks the data while
 * the loop walks the tags. Text goes through wire::decodeUtf8, and invalid text makes the whole
 * message fail. On failure the result may already hold an address or some arguments.
 */
#include "control/OSCPacketParser.h"
#include "control/WireText.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace zentrel::control::osc
{
    namespace
    {
        // Rounds up to a multiple of four, as OSC pads its fields: 5 becomes 8, and 8 stays 8.
        // Capping at size keeps later "size - d" subtractions from wrapping.
        size_t alignedUpTo (size_t offset, size_t size) noexcept
        {
            const size_t aligned = (offset + 3) & ~(size_t) 3;
            return aligned < size ? aligned : size;
        }

        const char* findZero (const char* from, const char* end) noexcept
        {
            return static_cast<const char*> (std::memchr (from, 0, (size_t) (end - from)));
        }

        juce::uint32 readBigEndian32 (const unsigned char* p) noexcept
        {
            return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3];
        }
    }

    bool parsePacket (const void* data, size_t size, SimpleOSCMessage& result)
    {
        result.address = {};
        result.args.clear();

        auto* bytes = static_cast<const char*> (data);

        // A bundle starts with '#', so it is refused here.
        if (bytes == nullptr || size < 4 || bytes[0] != '/')
            return false;

        const char* end = bytes + size;
        const char* addressEnd = findZero (bytes, end);

        if (addressEnd == nullptr)
            return false;

        bool ok = false;
        result.address = wire::decodeUtf8 (bytes, (size_t) (addressEnd - bytes), ok);

        if (! ok)
            return false;

        // The 1 counts the closing zero: "/abc" ends at 4, so the tags start at 8.
        size_t p = alignedUpTo ((size_t) (addressEnd - bytes) + 1, size);

        // An address without type tags is still a valid message, with no arguments.
        if (p >= size || bytes[p] != ',')
            return true;

        const char* tagsStart = bytes + p + 1;
        const char* tagsEnd = tagsStart < end ? findZero (tagsStart, end) : nullptr;

        if (tagsEnd == nullptr)
            return true;

        size_t d = alignedUpTo ((size_t) (tagsEnd - bytes) + 1, size);
        auto* unsignedBytes = reinterpret_cast<const unsigned char*> (bytes);

        for (const char* tag = tagsStart; tag < tagsEnd; ++tag)
        {
            switch (*tag)
            {
                case 'i':
                    if (size - d >= 4)
                    {
                        result.args.emplace_back ((int) (juce::int32) readBigEndian32 (unsignedBytes + d));
                        d += 4;
                    }
                    break;

                case 'f':
                    if (size - d >= 4)
                    {
                        const juce::uint32 raw = readBigEndian32 (unsignedBytes + d);
                        float value;
                        // Copies the bits unchanged: 0x3f800000 becomes 1.0.
                        std::memcpy (&value, &raw, sizeof (value));
                        // Infinity and NaN become an empty value, so the arguments after them keep
                        // their positions.
                        if (std::isfinite (value))
                            result.args.emplace_back ((double) value);
                        else
                            result.args.emplace_back();
                        d += 4;
                    }
                    break;

                case 's':
                {
                    if (d >= size)
                        break;

                    const char* stringEnd = findZero (bytes + d, end);

                    // Without a closing zero the string's end is unknown, so parsing stops and
                    // keeps the arguments read so far.
                    if (stringEnd == nullptr)
                        return true;

                    auto text = wire::decodeUtf8 (bytes + d, (size_t) (stringEnd - (bytes + d)), ok);

                    if (! ok)
                        return false;

                    result.args.emplace_back (text);
                    d = alignedUpTo ((size_t) (stringEnd - bytes) + 1, size);
                    break;
                }

                default:
                    break;
            }
        }

        return true;
    }
}
