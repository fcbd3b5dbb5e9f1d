#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace zentrel::control::osc
{
    // One received OSC message: the address and its arguments in packet order (int32 as an int
    // var, float32 as a double var, string as a String var; a float32 that is not a finite
    // number as a void var, so it keeps its place but reads as no number).
    struct SimpleOSCMessage
    {
        juce::String address;
        std::vector<juce::var> args;
    };

    // The largest datagram the receiver accepts.
    constexpr size_t maxDatagramSize = 4096;

    // Parses one datagram holding a single OSC message (int32, float32 and string arguments;
    // other type tags are skipped without consuming data). Never reads outside [data, data+size).
    // Returns false for what is not a message: fewer than 4 bytes, no leading '/', an address
    // without its terminating zero, or text that is not valid UTF-8. A float that is not finite
    // (NaN or an infinity) becomes a void var: no caller sees NaN or infinity, and none mistakes
    // it for a number (a NaN volume is not "silence").
    bool parsePacket (const void* data, size_t size, SimpleOSCMessage& result);
}
