#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace zentrel::control::midi
{
    // The bytes of one outgoing MIDI message by its MIDIMessageType (0 Note On, 1 Note Off,
    // 2 Control Change, 3 Program Change, 4 Pitch Bend, 5 Poly Aftertouch, 6 Channel Pressure).
    // Channel 1..16 (others clamped), data bytes masked to 7 bits, a note velocity clamped to
    // 0..127, the bend -8192..8191 (clamped). Any other type gives Note On 60/100 on channel 1.
    std::vector<juce::uint8> encodeMessage (int type, int channel, int data1, int data2, int pitchBend);

    // A slot or scene message has no bend field: for Pitch Bend its data1 and data2 are the low
    // and high 7 bits of the bend; the other types encode as above.
    std::vector<juce::uint8> encodeSceneMessage (int type, int channel, int data1, int data2);
}
