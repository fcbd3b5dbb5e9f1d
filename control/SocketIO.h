#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <optional>
#include <sys/socket.h>
#include <vector>

// TCP for the threads that talk to peers (MQTT brokers, network MIDI): plain non-blocking file
// descriptors, writes that never raise SIGPIPE, and waits that another thread can cut short. A
// peer that closed is found by a read of zero bytes after the socket polled readable.
namespace zentrel::control::net
{
    // Milliseconds of a steady clock (never jumps with the wall clock, never wraps).
    juce::int64 nowMs();

    // An eventfd that wakes a socket thread out of its waits: raise() from any thread.
    class Wake
    {
    public:
        Wake();
        ~Wake();

        void raise() const;
        // Reads the pending wake-ups (the next wait blocks again).
        void clear() const;
        int fd() const noexcept { return handle; }

    private:
        int handle = -1;

        JUCE_DECLARE_NON_COPYABLE (Wake)
    };

    // How the waits of one socket thread end early: each wait also watches `wake`, and whenever
    // it fires, `latestEnd` is asked again for the time by which the wait must end at the latest
    // (for example a shutdown deadline; a very large value when there is none).
    struct Waiter
    {
        const Wake* wake = nullptr;
        std::function<juce::int64()> latestEnd;
        // When set and true, a wait that is only for a name's lookup ends at once (a thread that is
        // closing gives up on a name it does not know yet; what it already sends keeps latestEnd).
        std::function<bool()> givesUpOnNames;

        // Waits until fd is ready for `events` (returns the poll events), or the time runs out
        // (0), or on an error (-1).
        int wait (int fd, short events, int timeoutMs) const;
    };

    // One address of a host as the system's name lookup gives it, ready for socket calls.
    struct Address
    {
        int family = 0, socketType = 0, protocol = 0;
        sockaddr_storage storage {};
        socklen_t length = 0;

        // The numeric form ("192.168.1.20", "::1").
        juce::String toText() const;
    };

    // True for an IPv4 or IPv6 address written out, which needs no name lookup.
    bool isNumericAddress (const juce::String& host);

    // How long the system's answer for a name is kept: a burst of messages costs one lookup, and a
    // host given another address is reached there once the time has passed.
    constexpr int keepAnswersMs = 5000;
    // How long a name that could not be found is not asked again: what goes to it meanwhile fails
    // at once instead of waiting for a name server that failed it a moment ago.
    constexpr int keepFailuresMs = 5000;

    // Looks a host name up off the caller's thread. Each name being looked up has a lookup thread
    // of its own, so a name server that answers late or never holds only the names it was asked
    // for, never a name the system answers at once; a name is looked up once at a time, whoever
    // asks (messages, brokers, network MIDI peers share the lookup). `done` gets the addresses in
    // the system's order (none when the name is unknown or cannot be looked up): at once, on the
    // caller's thread, for an address written out and for an answer kept; otherwise on the lookup
    // thread when the answer comes.
    void lookUpInBackground (const juce::String& host, int port, int socketType,
                             std::function<void (std::vector<Address>)> done);

    // Forgets the answers kept (tests: the next message looks its name up again).
    void forgetAnswers();

    // Looks a host name up as lookUpInBackground does and waits for the answer through `waiter`,
    // at most timeoutMs: a stop of the waiting thread ends the wait at once, and the lookup then
    // finishes alone. An address written out is read at once. None when the name is unknown or
    // the wait ended first.
    std::vector<Address> lookUp (const juce::String& host, int port, int socketType, int timeoutMs, const Waiter& waiter);

    // Connects to host:port within timeoutMs (the name lookup included); the socket is left
    // non-blocking. -1 on failure.
    int connectTcp (const juce::String& host, int port, int timeoutMs, const Waiter& waiter);

    void closeSocket (int& fd);

    // Writes every byte (waiting up to timeoutMs for room when the kernel buffer is full);
    // false when the peer is gone or the time ran out.
    bool sendAll (int fd, const void* data, size_t size, int timeoutMs, const Waiter& waiter);

    enum class ReadStatus { data, nothing, closed, error };

    // Waits up to waitMs for data, then reads what is there (up to maxBytes) without blocking.
    ReadStatus receiveSome (int fd, void* buffer, size_t maxBytes, int waitMs, const Waiter& waiter, int& bytesRead);

    // True while the peer has not closed its end; pending input is discarded.
    bool peerStillConnected (int fd);

    // Makes sure that a write to a closed peer can never end the process: SIGPIPE is ignored
    // process-wide once (the framework's own socket writes send without MSG_NOSIGNAL).
    void ignoreBrokenPipeSignals();
}
