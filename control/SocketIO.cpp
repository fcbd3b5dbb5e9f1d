#include "control/SocketIO.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>

namespace zentrel::net
{
    namespace
    {
        int pollFor (int fd, short events, int timeoutMs)
        {
            pollfd entry { fd, events, 0 };

            for (;;)
            {
                const int result = ::poll (&entry, 1, timeoutMs);

                if (result < 0 && errno == EINTR)
                    continue;

                if (result <= 0)
                    return result;

                return entry.revents;
            }
        }
    }

    bool sendAll (juce::StreamingSocket& socket, const void* data, size_t size, int timeoutMs)
    {
        const int fd = socket.getRawSocketHandle();

        if (fd < 0)
            return false;

        auto* bytes = static_cast<const char*> (data);
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

        while (size > 0)
        {
            const auto sent = ::send (fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);

            if (sent > 0)
            {
                bytes += sent;
                size -= (size_t) sent;
                continue;
            }

            if (sent < 0 && errno == EINTR)
                continue;

            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            {
                const auto now = juce::Time::getMillisecondCounter();

                if (now >= deadline)
                    return false;

                const int events = pollFor (fd, POLLOUT, (int) (deadline - now));

                if (events < 0 || (events & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                    return false;

                continue;
            }

            return false;
        }

        return true;
    }

    ReadStatus receiveSome (juce::StreamingSocket& socket, void* buffer, size_t maxBytes, int waitMs, int& bytesRead)
    {
        bytesRead = 0;
        const int fd = socket.getRawSocketHandle();

        if (fd < 0)
            return ReadStatus::error;

        const int events = pollFor (fd, POLLIN, waitMs);

        if (events == 0)
            return ReadStatus::nothing;

        if (events < 0 || (events & POLLNVAL) != 0)
            return ReadStatus::error;

        for (;;)
        {
            const auto received = ::recv (fd, buffer, maxBytes, MSG_DONTWAIT);

            if (received > 0)
            {
                bytesRead = (int) received;
                return ReadStatus::data;
            }

            if (received == 0)
                return ReadStatus::closed;

            if (errno == EINTR)
                continue;

            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return ReadStatus::nothing;

            return ReadStatus::error;
        }
    }

    bool peerStillConnected (juce::StreamingSocket& socket)
    {
        if (! socket.isConnected())
            return false;

        char discard[512];

        // Input the peer sent is dropped; a peer that never stops sending still counts as there.
        for (int round = 0; round < 64; ++round)
        {
            int bytesRead = 0;

            switch (receiveSome (socket, discard, sizeof (discard), 0, bytesRead))
            {
                case ReadStatus::nothing: return true;
                case ReadStatus::data:    continue;
                case ReadStatus::closed:
                case ReadStatus::error:   return false;
            }
        }

        return true;
    }

    void ignoreBrokenPipeSignals()
    {
        static std::once_flag once;
        std::call_once (once, [] { std::signal (SIGPIPE, SIG_IGN); });
    }
}
