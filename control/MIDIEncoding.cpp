/*
 * Builds the raw bytes of outgoing MIDI messages without keeping any state; the scene variant only
 * rearranges its pitch bend data and leaves the encoding to encodeMessage.
 */
#include "control/MIDIEncoding.h"

#include <climits>

namespace zentrel::control::midi
{
    std::vector<juce::uint8> encodeMessage (int type, int channel, int data1, int data2, int pitchBend)
    {
        // Channel 1 becomes 0 and 17 ends at 15. INT_MIN is not decremented, as that would
        // overflow.
        const int c = juce::jlimit (0, 15, channel - (channel > INT_MIN ? 1 : 0));
        auto byte = [] (int value) { return (juce::uint8) (value & 0x7f); };
        auto status = [c] (int base) { return (juce::uint8) (base + c); };

        switch (type)
        {
            // Velocity is clamped, not masked: 200 becomes 127, where masking would give 72.
            case 0:  return { status (0x90), byte (data1), (juce::uint8) juce::jlimit (0, 127, data2) };
            case 1:  return { status (0x80), byte (data1), (juce::uint8) juce::jlimit (0, 127, data2) };
            case 2:  return { status (0xb0), byte (data1), byte (data2) };
            case 3:  return { status (0xc0), byte (data1) };
            case 4:
            {
                // Bend 0 becomes 8192, sent low 7 bits first as 0x00 0x40.
                const int v = juce::jlimit (-8192, 8191, pitchBend) + 8192;
                return { status (0xe0), byte (v), byte (v >> 7) };
            }
            case 5:  return { status (0xa0), byte (data1), byte (data2) };
            case 6:  return { status (0xd0), byte (data1) };
            default: return { 0x90, 0x3c, 0x64 };
        }
    }

    std::vector<juce::uint8> encodeSceneMessage (int type, int channel, int data1, int data2)
    {
        // Data1 0 and data2 64 make 8192, so bend 0.
        if (type == 4)
            return encodeMessage (type, channel, 0, 0, (((data2 & 0x7f) << 7) | (data1 & 0x7f)) - 8192);

        return encodeMessage (type, channel, data1, data2, 0);
    }
}
