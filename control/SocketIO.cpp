#include "control/SocketIO.h"
#include "app/BackgroundWorker.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <arpa/inet.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zentrel::control::net
{
    juce::int64 nowMs()
    {
        using namespace std::chrono;
        return (juce::int64) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
    }

    //==============================================================================
    Wake::Wake() : handle (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

    Wake::~Wake()
    {
        if (handle >= 0)
            ::close (handle);
    }

    void Wake::raise() const
    {
        const uint64_t one = 1;

        while (::write (handle, &one, sizeof (one)) < 0 && errno == EINTR) {}
    }

    void Wake::clear() const
    {
        uint64_t count = 0;

        while (::read (handle, &count, sizeof (count)) < 0 && errno == EINTR) {}
    }

    //==============================================================================
    int Waiter::wait (int fd, short events, int timeoutMs) const
    {
        if (fd < 0)
            return -1;

        const auto end = nowMs() + juce::jmax (0, timeoutMs);

        for (;;)
        {
            auto limit = end;

            if (latestEnd)
                limit = juce::jmin (limit, latestEnd());

            const auto remaining = limit - nowMs();
            pollfd entries[2] = { { fd, events, 0 }, { wake != nullptr ? wake->fd() : -1, POLLIN, 0 } };
            const int result = ::poll (entries, wake != nullptr ? 2 : 1, (int) juce::jlimit ((juce::int64) 0, (juce::int64) 3600000, remaining));

            if (result < 0 && errno == EINTR)
                continue;

            if (result < 0)
                return -1;

            if (entries[0].revents != 0)
                return entries[0].revents;

            if (result == 0)
            {
                if (remaining <= 0 || nowMs() >= limit)
                    return 0;

                continue;
            }

            if (wake != nullptr && (entries[1].revents & POLLIN) != 0)
                wake->clear();   // the end may have moved: work it out again
        }
    }

    //==============================================================================
    void closeSocket (int& fd)
    {
        if (fd >= 0)
        {
            ::shutdown (fd, SHUT_RDWR);
            ::close (fd);
        }

        fd = -1;
    }

    //==============================================================================
    juce::String Address::toText() const
    {
        char text[NI_MAXHOST] = {};

        if (length == 0 || ::getnameinfo (reinterpret_cast<const sockaddr*> (&storage), length, text, sizeof (text),
                                          nullptr, 0, NI_NUMERICHOST) != 0)
            return {};

        return juce::String (text);
    }

    bool isNumericAddress (const juce::String& host)
    {
        in_addr v4 {};
        in6_addr v6 {};
        return host.isNotEmpty() && (::inet_pton (AF_INET, host.toRawUTF8(), &v4) == 1
                                     || ::inet_pton (AF_INET6, host.toRawUTF8(), &v6) == 1);
    }

    namespace
    {
        // Beyond the resolver's own time-outs: a lookup that takes longer is given up on.
        constexpr int longestLookupMs = 60000;

        // At most this many names are looked up at once. The names looked up are those of the
        // configuration (hosts, brokers, peers, the hosts of slot and scene messages), each once at
        // a time: this only keeps an absurd show from taking a thread for every name it holds.
        constexpr int mostNamesAtOnce = 32;

        // The threads that wait on name servers, one per name being looked up. Never destroyed: at
        // exit one of them may still wait for a name server that does not answer, and nobody waits
        // for it.
        zentrel::app::BackgroundWorker& lookupThreads()
        {
            static auto* worker = new zentrel::app::BackgroundWorker ("Name lookups", mostNamesAtOnce, 0);
            return *worker;
        }

        std::vector<Address> lookUpNow (const juce::String& host, int port, int socketType)
        {
            addrinfo hints {};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = socketType;
            hints.ai_flags = AI_NUMERICSERV;
            addrinfo* found = nullptr;
            std::vector<Address> addresses;

            if (::getaddrinfo (host.toRawUTF8(), juce::String (port).toRawUTF8(), &hints, &found) != 0 || found == nullptr)
                return addresses;

            for (auto* entry = found; entry != nullptr; entry = entry->ai_next)
            {
                if (entry->ai_addr == nullptr || entry->ai_addrlen > sizeof (sockaddr_storage))
                    continue;

                Address address;
                address.family = entry->ai_family;
                address.socketType = entry->ai_socktype;
                address.protocol = entry->ai_protocol;
                std::memcpy (&address.storage, entry->ai_addr, entry->ai_addrlen);
                address.length = entry->ai_addrlen;
                addresses.push_back (address);
            }

            ::freeaddrinfo (found);
            return addresses;
        }

        // The addresses of a name as one caller asked for them: its port and its kind of socket.
        std::vector<Address> forCaller (std::vector<Address> addresses, int port, int socketType)
        {
            for (auto& address : addresses)
            {
                address.socketType = socketType;
                address.protocol = 0;

                if (address.family == AF_INET)
                    reinterpret_cast<sockaddr_in&> (address.storage).sin_port = htons ((uint16_t) port);
                else if (address.family == AF_INET6)
                    reinterpret_cast<sockaddr_in6&> (address.storage).sin6_port = htons ((uint16_t) port);
            }

            return addresses;
        }

        // The names asked for, and what the system answered. Any thread.
        struct Names
        {
            using Done = std::function<void (std::vector<Address>)>;

            struct Waiting
            {
                int port = 0, socketType = 0;
                Done done;
            };

            struct Name
            {
                bool lookedUp = false;          // a lookup thread asks the system now
                std::vector<Waiting> waiting;   // who waits for that
                bool answered = false;          // an answer is kept (no addresses: not found)
                std::vector<Address> addresses;
                juce::int64 answeredMs = 0;
            };

            std::mutex lock;
            std::map<juce::String, Name> names;

            // The kept answer of a name, when it is still fresh. Called with the lock held.
            const std::vector<Address>* kept (const juce::String& host)
            {
                auto found = names.find (host);

                if (found == names.end() || ! found->second.answered)
                    return nullptr;

                auto& name = found->second;
                const auto keepMs = name.addresses.empty() ? keepFailuresMs : keepAnswersMs;

                if (nowMs() - name.answeredMs < keepMs)
                    return &name.addresses;

                name.answered = false;
                name.addresses.clear();

                if (! name.lookedUp)
                    names.erase (found);

                return nullptr;
            }

            // Hands the answer to everybody who waits for the name; `keep`: also to those asking in
            // the next moments.
            void answer (const juce::String& host, const std::vector<Address>& addresses, bool keep)
            {
                std::vector<Waiting> waiting;
                {
                    std::lock_guard<std::mutex> guard (lock);
                    auto& name = names[host];
                    name.lookedUp = false;
                    waiting.swap (name.waiting);

                    if (keep)
                    {
                        name.answered = true;
                        name.addresses = addresses;
                        name.answeredMs = nowMs();
                    }
                    else if (! name.answered)
                    {
                        names.erase (host);
                    }
                }

                for (auto& w : waiting)
                    w.done (forCaller (addresses, w.port, w.socketType));
            }
        };

        // Never destroyed, as the threads that answer into it.
        Names& names()
        {
            static auto* n = new Names();
            return *n;
        }
    }

    void lookUpInBackground (const juce::String& host, int port, int socketType, std::function<void (std::vector<Address>)> done)
    {
        if (isNumericAddress (host))
        {
            done (lookUpNow (host, port, socketType));
            return;
        }

        auto& n = names();
        std::optional<std::vector<Address>> kept;
        bool ask = false;
        {
            std::lock_guard<std::mutex> guard (n.lock);

            // An answer is kept only while no lookup of the name runs (one starts once it is old).
            if (auto* answer = n.kept (host))
            {
                kept = *answer;
            }
            else
            {
                auto& name = n.names[host];
                ask = ! name.lookedUp;
                name.lookedUp = true;
                name.waiting.push_back ({ port, socketType, std::move (done) });
            }
        }

        if (kept)
        {
            done (forCaller (std::move (*kept), port, socketType));
            return;
        }

        if (! ask)
            return;   // the lookup running now answers this caller too

        // The port and the kind of socket do not change the addresses: any caller's answer is
        // made from the same lookup.
        auto job = [host] (const zentrel::app::BackgroundWorker::StopFlag&)
        {
            names().answer (host, lookUpNow (host, 0, SOCK_DGRAM), true);
        };

        // No thread could be had: the name counts as not found rather than holding the caller,
        // and the next message asks again.
        if (! lookupThreads().add (job))
            n.answer (host, {}, false);
    }

    void forgetAnswers()
    {
        auto& n = names();
        std::lock_guard<std::mutex> guard (n.lock);

        for (auto it = n.names.begin(); it != n.names.end();)
        {
            it->second.answered = false;
            it->second.addresses.clear();
            it = it->second.lookedUp ? std::next (it) : n.names.erase (it);
        }
    }

    std::vector<Address> lookUp (const juce::String& host, int port, int socketType, int timeoutMs, const Waiter& waiter)
    {
        // An address written out asks no name server: it never queues behind names that one
        // leaves unanswered.
        if (isNumericAddress (host))
            return lookUpNow (host, port, socketType);

        struct Answer
        {
            std::mutex lock;
            bool done = false;
            std::vector<Address> addresses;
            Wake ready;
        };

        auto answer = std::make_shared<Answer>();

        lookUpInBackground (host, port, socketType, [answer] (std::vector<Address> addresses)
        {
            {
                std::lock_guard<std::mutex> guard (answer->lock);
                answer->addresses = std::move (addresses);
                answer->done = true;
            }

            answer->ready.raise();
        });

        // This wait is for the name alone: a thread that is closing does not sit it out.
        Waiter forName = waiter;

        if (waiter.givesUpOnNames)
            forName.latestEnd = [&waiter]
            {
                if (waiter.givesUpOnNames())
                    return (juce::int64) 0;

                return waiter.latestEnd ? waiter.latestEnd() : std::numeric_limits<juce::int64>::max();
            };

        const auto end = nowMs() + juce::jmax (0, timeoutMs);

        for (;;)
        {
            {
                std::lock_guard<std::mutex> guard (answer->lock);

                if (answer->done)
                    return std::move (answer->addresses);
            }

            const auto left = end - nowMs();

            if (left <= 0 || forName.wait (answer->ready.fd(), POLLIN, (int) left) <= 0)
                return {};

            answer->ready.clear();
        }
    }

    int connectTcp (const juce::String& host, int port, int timeoutMs, const Waiter& waiter)
    {
        if (host.isEmpty() || port < 1 || port > 65535)
            return -1;

        // The name server gets its own time, as the system's resolver bounds it; only a stop of
        // the thread cuts it short. The connection's time starts once the address is known.
        const auto addresses = lookUp (host, port, SOCK_STREAM, longestLookupMs, waiter);
        const auto end = nowMs() + juce::jmax (0, timeoutMs);
        int connected = -1;

        for (auto& address : addresses)
        {
            int fd = ::socket (address.family, address.socketType | SOCK_NONBLOCK | SOCK_CLOEXEC, address.protocol);

            if (fd < 0)
                continue;

            const int one = 1;
            ::setsockopt (fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof (one));

            if (::connect (fd, reinterpret_cast<const sockaddr*> (&address.storage), address.length) == 0)
            {
                connected = fd;
                break;
            }

            if (errno == EINPROGRESS)
            {
                const int events = waiter.wait (fd, POLLOUT, (int) juce::jmax ((juce::int64) 0, end - nowMs()));
                int error = 0;
                socklen_t length = sizeof (error);

                if (events > 0 && (events & POLLOUT) != 0
                    && ::getsockopt (fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                {
                    connected = fd;
                    break;
                }
            }

            ::close (fd);
        }

        return connected;
    }

    bool sendAll (int fd, const void* data, size_t size, int timeoutMs, const Waiter& waiter)
    {
        if (fd < 0)
            return false;

        auto* bytes = static_cast<const char*> (data);
        const auto end = nowMs() + juce::jmax (0, timeoutMs);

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
                const auto left = end - nowMs();

                if (left <= 0)
                    return false;

                const int events = waiter.wait (fd, POLLOUT, (int) left);

                if (events <= 0 || (events & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                    return false;

                continue;
            }

            return false;
        }

        return true;
    }

    ReadStatus receiveSome (int fd, void* buffer, size_t maxBytes, int waitMs, const Waiter& waiter, int& bytesRead)
    {
        bytesRead = 0;

        if (fd < 0)
            return ReadStatus::error;

        if (waitMs > 0)
        {
            const int events = waiter.wait (fd, POLLIN, waitMs);

            if (events == 0)
                return ReadStatus::nothing;

            if (events < 0 || (events & POLLNVAL) != 0)
                return ReadStatus::error;
        }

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

    bool peerStillConnected (int fd)
    {
        if (fd < 0)
            return false;

        char discard[512];
        const Waiter noWait;

        // Input the peer sent is dropped; a peer that never stops sending still counts as there.
        for (int round = 0; round < 64; ++round)
        {
            int bytesRead = 0;

            switch (receiveSome (fd, discard, sizeof (discard), 0, noWait, bytesRead))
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
