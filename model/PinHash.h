#pragma once

#include <juce_core/juce_core.h>

// The admin PIN is never stored: "settings.json" holds a salted, iterated SHA-256 of it in the
// form "sha256$<iterations>$<salt hex>$<hash hex>".
namespace zentrel::model::pin
{
    // A new salted hash of the PIN (a fresh random salt every call).
    juce::String hash (const juce::String& pin);

    // The stored value is a hash made by `hash` (rather than an old file's PIN in the clear).
    bool isHashed (const juce::String& stored);

    // The typed PIN matches the stored value. An empty stored value matches nothing.
    bool verify (const juce::String& typedPin, const juce::String& stored);

    // SHA-256 of a block of bytes, as 64 lower-case hex digits (exposed for tests).
    juce::String sha256Hex (const void* data, size_t size);
}
