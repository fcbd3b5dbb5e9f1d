#pragma once

#include <juce_core/juce_core.h>

// Reads and writes on a connected TCP socket that neither raise SIGPIPE nor change the socket's
// blocking state (the framework's socket toggles it per read, which would race with a write from
// another thread). A peer that closed is found by a read of zero bytes after the socket polled
// readable, since the framework's "connected" flag stays set after the peer goes.
namespace zentrel::net
{
    // Writes every byte (waiting up to timeoutMs for room when the kernel buffer is full);
    // false when the peer is gone or the time ran out.
    bool sendAll (juce::StreamingSocket& socket, const void* data, size_t size, int timeoutMs = 5000);

    enum class ReadStatus { data, nothing, closed, error };

    // Waits up to waitMs for data, then reads what is there (up to maxBytes) without blocking.
    ReadStatus receiveSome (juce::StreamingSocket& socket, void* buffer, size_t maxBytes, int waitMs, int& bytesRead);

    // True while the socket is open and its peer has not closed; pending input is discarded.
    bool peerStillConnected (juce::StreamingSocket& socket);

    // Makes sure that a write to a closed peer can never end the process: SIGPIPE is ignored
    // process-wide once (the framework's own socket writes send without MSG_NOSIGNAL).
    void ignoreBrokenPipeSignals();
}
