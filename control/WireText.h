#pragma once

#include <juce_core/juce_core.h>

// Text that arrives from the network is checked before it becomes a juce::String: the framework
// asserts on malformed UTF-8, and a peer may send anything.
namespace zentrel::control::wire
{
    // True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
    // U+10FFFF) and hold no zero byte.
    bool isValidUtf8 (const char* data, size_t size) noexcept;

    // Decodes well-formed UTF-8; sets ok to false (and returns an empty text) otherwise.
    juce::String decodeUtf8 (const char* data, size_t size, bool& ok);
}
