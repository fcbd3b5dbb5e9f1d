/*
 * Answers DNS queries over UDP from a background thread, so that a test decides what each name
 * resolves to and how late the answer comes. The constructor binds the socket and starts the
 * thread; the test then sets rules while the thread parses queries, counts them and queues replies
 * until they are due. Rules and counts are shared between the two sides under one mutex, while the
 * queue belongs to the thread alone. Call whyUnavailable() before relying on lookups, since
 * construction reports no failure itself.
 */
#pragma once

#include <juce_core/juce_core.h>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zentrel::test
{
    // A DNS server of the test's own on port 53 of the loopback address that the test program's
    // resolver configuration names (ZENTREL_TEST_NAME_SERVER, set by private-name-server.sh). Each
    // name is answered as the test says: with an IPv4 address after a delay, or never; other names
    // are unknown at once. It answers A queries with the address and AAAA queries with none.
    class StandInNameServer
    {
    public:
        StandInNameServer()
        {
            const auto* configured = std::getenv ("ZENTREL_TEST_NAME_SERVER");
            address = configured != nullptr ? juce::String (configured) : juce::String();

            // Without an address no socket is opened and no thread starts; rules can still be set,
            // but nothing serves them.
            if (address.isEmpty())
                return;

            fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in bound {};
            bound.sin_family = AF_INET;
            bound.sin_port = htons (53);
            ::inet_pton (AF_INET, address.toRawUTF8(), &bound.sin_addr);

            // On failure the thread is never started, and a descriptor that was opened stays in fd
            // for the destructor to close.
            if (fd < 0 || ::bind (fd, reinterpret_cast<sockaddr*> (&bound), sizeof (bound)) != 0)
            {
                problem = "cannot bind " + address + ":53 (" + juce::String (std::strerror (errno)) + ")";
                return;
            }

            thread = std::thread ([this] { run(); });
        }

        ~StandInNameServer()
        {
            // The order matters: the thread sees the flag within one poll timeout, is joined, and
            // only then is the descriptor it uses closed.
            running = false;

            if (thread.joinable())
                thread.join();

            if (fd >= 0)
                ::close (fd);
        }

        // Empty when the system's lookups reach this server; otherwise why they do not.
        juce::String whyUnavailable()
        {
            if (address.isEmpty())
                return "the test program runs without a name server of its own (it needs root and a private mount namespace)";

            if (problem.isNotEmpty())
                return problem;

            // The system's lookup must ask this server (not only /etc/hosts or another service).
            answer ("probe.zentrel.test", "127.0.0.9", 0);
            addrinfo hints {};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_DGRAM;
            addrinfo* found = nullptr;
            juce::String seen;

            // This blocks until the server thread has replied, so the check covers the whole path
            // from the system's resolver to this socket and back.
            if (::getaddrinfo ("probe.zentrel.test", "1", &hints, &found) == 0 && found != nullptr)
            {
                char text[64] = {};
                ::inet_ntop (AF_INET, &reinterpret_cast<sockaddr_in*> (found->ai_addr)->sin_addr, text, sizeof (text));
                seen = text;
                ::freeaddrinfo (found);
            }

            // A failed lookup leaves seen empty, so it is reported in the same way as a wrong
            // address.
            return seen == "127.0.0.9" ? juce::String()
                                       : juce::String ("the system's name lookup does not reach the test's name server");
        }

        // Answers `name` with `ipv4` after delayMs (also a name answered before: a desk that
        // moved). An empty address: never answers.
        void answer (const juce::String& name, const juce::String& ipv4, int delayMs)
        {
            std::lock_guard<std::mutex> l (lock);
            // Keys are lower case because DNS names ignore case. A new rule affects later queries
            // only; a reply already queued keeps its old address and delay.
            rules[name.toLowerCase()] = { ipv4, delayMs };
        }

        void neverAnswer (const juce::String& name) { answer (name, {}, 0); }

        // How many A queries for `name` came in.
        int queriesFor (const juce::String& name) const
        {
            std::lock_guard<std::mutex> l (lock);
            auto found = queries.find (name.toLowerCase());
            // Looks up without inserting, so a name never asked for gives 0.
            return found != queries.end() ? found->second : 0;
        }

    private:
        struct Rule { juce::String ipv4; int delayMs = 0; };
        struct Reply { juce::uint32 dueMs; std::vector<unsigned char> bytes; sockaddr_in to; };

        void run()
        {
            std::vector<Reply> replies;

            while (running)
            {
                const auto now = juce::Time::getMillisecondCounter();
                // Upper limit in milliseconds for one poll, and so for how long a cleared running
                // flag goes unnoticed.
                int wait = 20;

                for (auto it = replies.begin(); it != replies.end();)
                {
                    // The signed difference stays right when the 32-bit counter wraps: due at 5
                    // with now at 0xFFFFFFFE gives 7, so the reply still waits 7 ms.
                    if ((juce::int32) (it->dueMs - now) <= 0)
                    {
                        ::sendto (fd, it->bytes.data(), it->bytes.size(), 0, reinterpret_cast<const sockaddr*> (&it->to), sizeof (it->to));
                        it = replies.erase (it);
                    }
                    else
                    {
                        // Sleeps no longer than the earliest pending reply allows: with replies
                        // due in 50 and 8 ms, wait becomes 8.
                        wait = juce::jmin (wait, (int) (it->dueMs - now));
                        ++it;
                    }
                }

                pollfd entry { fd, POLLIN, 0 };

                // A timeout goes back to the top, where replies that have come due are sent.
                if (::poll (&entry, 1, wait) != 1)
                    continue;

                unsigned char query[512];
                sockaddr_in from {};
                socklen_t fromLength = sizeof (from);
                const auto length = ::recvfrom (fd, query, sizeof (query), 0, reinterpret_cast<sockaddr*> (&from), &fromLength);

                // A DNS header is 12 bytes; replyTo() reads from offset 12 and overwrites header
                // bytes, so shorter packets must not reach it.
                if (length >= 12)
                    if (auto reply = replyTo (query, (size_t) length, from))
                        replies.push_back (std::move (*reply));
            }
        }

        std::optional<Reply> replyTo (const unsigned char* query, size_t length, const sockaddr_in& from)
        {
            // The question: labels up to a zero byte, then the type and the class.
            size_t at = 12;
            juce::String name;

            while (at < length && query[at] != 0)
            {
                const size_t label = query[at];

                // Labels are at most 63 bytes long; the second test keeps the read inside the
                // packet.
                if (label > 63 || at + 1 + label > length)
                    return std::nullopt;

                if (name.isNotEmpty())
                    name << ".";

                name << juce::String::fromUTF8 (reinterpret_cast<const char*> (query + at + 1), (int) label);
                at += 1 + label;
            }

            // Five bytes must remain: the closing zero, two for the type and two for the class.
            // For "a.b" the labels take offsets 12 to 15, at is 16 and questionEnd is 21.
            if (at + 5 > length)
                return std::nullopt;

            const int type = (query[at + 1] << 8) | query[at + 2];
            const size_t questionEnd = at + 5;
            name = name.toLowerCase();

            Rule rule;
            bool known = false;
            {
                std::lock_guard<std::mutex> l (lock);

                // Counted before the rule is looked up, so unknown and never answered names count
                // too, as does each repeat the resolver sends.
                if (type == 1)
                    ++queries[name];

                if (auto found = rules.find (name); found != rules.end())
                {
                    // Copied so that the rule can be used after the lock is released.
                    rule = found->second;
                    known = true;
                }
            }

            if (known && rule.ipv4.isEmpty())
                return std::nullopt;   // never answers

            in_addr ipv4 {};
            // A known name asked for another type gets a success reply with no records, not
            // NXDOMAIN, which would deny the name altogether.
            const bool withAnswer = known && type == 1 && ::inet_pton (AF_INET, rule.ipv4.toRawUTF8(), &ipv4) == 1;

            Reply reply;
            reply.to = from;
            reply.dueMs = juce::Time::getMillisecondCounter() + (juce::uint32) (known ? rule.delayMs : 0);
            // Copying the query keeps its ID, which the resolver needs to match the reply, and
            // drops whatever followed the question; the counts for those sections are therefore
            // zeroed below.
            reply.bytes.assign (query, query + questionEnd);
            reply.bytes[2] = 0x81;                              // a response; recursion asked for
            reply.bytes[3] = known ? 0x80 : 0x83;               // recursion available; unknown: NXDOMAIN
            reply.bytes[4] = 0; reply.bytes[5] = 1;             // one question
            reply.bytes[6] = 0; reply.bytes[7] = withAnswer ? 1 : 0;
            for (int i = 8; i < 12; ++i)
                reply.bytes[(size_t) i] = 0;

            if (withAnswer)
            {
                // The name is a pointer to offset 12, where the question's name starts; then come
                // type A, class IN, a lifetime of 60 seconds and a data length of 4.
                const unsigned char record[] = { 0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4 };
                reply.bytes.insert (reply.bytes.end(), record, record + sizeof (record));
                // inet_pton stores the address in network byte order, so its bytes are copied as
                // they lie.
                const auto* bytes = reinterpret_cast<const unsigned char*> (&ipv4.s_addr);
                reply.bytes.insert (reply.bytes.end(), bytes, bytes + 4);
            }

            return reply;
        }

        juce::String address, problem;
        int fd = -1;
        std::atomic<bool> running { true };
        // Guards rules and queries; mutable so that the const queriesFor() can take it.
        mutable std::mutex lock;
        std::map<juce::String, Rule> rules;
        std::map<juce::String, int> queries;
        std::thread thread;
    };
}
