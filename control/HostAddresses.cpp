#include "control/HostAddresses.h"
#include "control/SocketIO.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace zentrel::control::hostaddresses
{
    namespace
    {
        using Then = std::function<void (const juce::String&)>;

        struct State
        {
            // Message thread.
            std::map<juce::String, std::vector<Then>> waiting;   // names looked up now, and who waits
            std::map<juce::String, juce::int64> waitingSinceMs;  // when each of them was first asked for

            // Answers that came from the lookup threads and were not handed on yet.
            std::mutex lock;
            std::vector<std::pair<juce::String, juce::String>> arrivedAnswers;
            std::condition_variable arrived;
            bool messagePosted = false;
        };

        // Never destroyed: a lookup may still answer while the program ends.
        State& state()
        {
            static auto* s = new State();
            return *s;
        }

        // The first address, as the framework's own sender would take it; none: the name failed.
        juce::String firstOf (const std::vector<zentrel::control::net::Address>& found)
        {
            return found.empty() ? juce::String() : found.front().toText();
        }

        void handOn (const juce::String& host, const juce::String& address)
        {
            auto& s = state();
            auto found = s.waiting.find (host);

            if (found == s.waiting.end())
                return;   // given up on while quitting

            auto callbacks = std::move (found->second);
            s.waitingSinceMs.erase (host);   // before the entry whose key `host` may refer to
            s.waiting.erase (found);

            for (auto& then : callbacks)
                then (address);
        }

        void deliverArrived()
        {
            auto& s = state();
            std::vector<std::pair<juce::String, juce::String>> now;
            {
                std::lock_guard<std::mutex> guard (s.lock);
                now.swap (s.arrivedAnswers);
                s.messagePosted = false;
            }

            for (auto& [host, address] : now)
                handOn (host, address);
        }

        void startLookup (const juce::String& host)
        {
            zentrel::control::net::lookUpInBackground (host, 0, SOCK_DGRAM, [host] (std::vector<zentrel::control::net::Address> found)
            {
                const auto address = firstOf (found);
                auto& s = state();
                std::lock_guard<std::mutex> guard (s.lock);
                s.arrivedAnswers.emplace_back (host, address);
                s.arrived.notify_all();

                if (! s.messagePosted)
                    s.messagePosted = juce::MessageManager::callAsync ([] { deliverArrived(); });
            });
        }
    }

    bool withAddress (const juce::String& host, std::function<void (const juce::String&)> then)
    {
        if (zentrel::control::net::isNumericAddress (host))
        {
            then (host);
            return true;
        }

        auto& s = state();

        if (auto queued = s.waiting.find (host); queued != s.waiting.end())
        {
            queued->second.push_back (std::move (then));
            return false;
        }

        if (auto known = zentrel::control::net::keptAnswer (host, 0, SOCK_DGRAM))
        {
            then (firstOf (*known));   // empty: the name failed a moment ago
            return true;
        }

        s.waiting[host].push_back (std::move (then));
        s.waitingSinceMs[host] = zentrel::control::net::nowMs();
        startLookup (host);
        return false;
    }

    void finishWaiting (int timeoutMs)
    {
        auto& s = state();
        deliverArrived();

        // A lookup gets timeoutMs from when its name was first asked for, not from now: the
        // shutdown messages' lookups have run through the rest of the quit, and a name that is
        // never answered costs the quit only what is left of that time.
        juce::int64 latestAskedMs = 0;
        for (auto& [host, since] : s.waitingSinceMs)
            latestAskedMs = juce::jmax (latestAskedMs, since);

        const auto end = std::chrono::steady_clock::now()
                         + std::chrono::milliseconds (juce::jmax ((juce::int64) 0, latestAskedMs + timeoutMs - zentrel::control::net::nowMs()));

        while (! s.waiting.empty())
        {
            {
                std::unique_lock<std::mutex> guard (s.lock);

                if (! s.arrived.wait_until (guard, end, [&] { return ! s.arrivedAnswers.empty(); }))
                    break;
            }

            deliverArrived();
        }

        // What still waits goes as if its name were unknown; the late answers are only kept.
        while (! s.waiting.empty())
            handOn (s.waiting.begin()->first, {});
    }

    void forgetAnswers()
    {
        zentrel::control::net::forgetAnswers();
    }
}
