#include "control/HostAddresses.h"
#include "control/SocketIO.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace zentrel::control::hostaddresses
{
    namespace
    {
        using Then = std::function<void (const juce::String&)>;

        // One caller on the message thread waiting for its host's address. The name lookups hold it
        // among the others who wait for that name; this side only keeps the order in which the
        // message thread hands the answers on, and what is given up on at quit.
        struct Ask
        {
            juce::String host;
            Then then;
            juce::int64 askedMs = 0;

            // Set by the name lookups (any thread), under State::lock.
            bool answered = false;
            juce::String address;   // empty: the name failed
        };

        struct State
        {
            // Message thread: the asks not handed on yet, in the order they came.
            std::deque<std::shared_ptr<Ask>> asks;

            std::mutex lock;
            std::condition_variable arrived;
            bool newAnswers = false;      // an answer came since the asks were last handed on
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

        // Takes the next ask that can go out of the list: answered, and the first of its host that
        // still waits (what goes to one host keeps its order). Called with the lock held.
        std::shared_ptr<Ask> takeNextReady (State& s)
        {
            std::vector<juce::String> hostsAhead;

            for (auto it = s.asks.begin(); it != s.asks.end(); ++it)
            {
                auto& ask = *it;

                if (ask->answered && std::find (hostsAhead.begin(), hostsAhead.end(), ask->host) == hostsAhead.end())
                {
                    auto ready = ask;
                    s.asks.erase (it);
                    return ready;
                }

                hostsAhead.push_back (ask->host);
            }

            return nullptr;
        }

        // Hands on every ask that can go, one at a time: a callback may ask for another address.
        void handOnReady()
        {
            auto& s = state();
            {
                std::lock_guard<std::mutex> guard (s.lock);
                s.newAnswers = false;
            }

            for (;;)
            {
                std::shared_ptr<Ask> ask;
                {
                    std::lock_guard<std::mutex> guard (s.lock);
                    ask = takeNextReady (s);
                }

                if (ask == nullptr)
                    return;

                ask->then (ask->address);
            }
        }

        // With the lock held: one framework message at a time carries the answers to the message
        // thread. (Without a message loop nothing can be posted; the next answer tries again.)
        void postHandOnLocked (State& s)
        {
            if (! s.messagePosted)
                s.messagePosted = juce::MessageManager::callAsync ([]
                {
                    {
                        auto& st = state();
                        std::lock_guard<std::mutex> guard (st.lock);
                        st.messagePosted = false;
                    }

                    handOnReady();
                });
        }

        // The name lookups' answer to one ask: at once on the message thread for a kept answer
        // (withAddress hands it on), otherwise on a lookup thread.
        void answer (const std::shared_ptr<Ask>& ask, const juce::String& address)
        {
            auto& s = state();
            std::lock_guard<std::mutex> guard (s.lock);
            ask->answered = true;
            ask->address = address;
            s.newAnswers = true;
            s.arrived.notify_all();

            if (! juce::MessageManager::existsAndIsCurrentThread())
                postHandOnLocked (s);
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
        auto ask = std::make_shared<Ask>();
        ask->host = host;
        ask->then = std::move (then);
        ask->askedMs = zentrel::control::net::nowMs();
        s.asks.push_back (ask);

        // The one place that knows who waits for a name: it joins this ask to a lookup under way,
        // or answers at once from the answer it keeps.
        zentrel::control::net::lookUpInBackground (host, 0, SOCK_DGRAM, [ask] (std::vector<zentrel::control::net::Address> found)
        {
            answer (ask, firstOf (found));
        });

        {
            std::lock_guard<std::mutex> guard (s.lock);

            if (! ask->answered)
                return false;

            // A kept answer goes now, unless something for the same host still waits to be handed
            // on: then it goes after that.
            const auto firstOfHost = std::find_if (s.asks.begin(), s.asks.end(),
                                                   [&] (const std::shared_ptr<Ask>& other) { return other->host == host; });

            if (*firstOfHost != ask)
            {
                postHandOnLocked (s);
                return false;
            }

            s.asks.erase (firstOfHost);
        }

        ask->then (ask->address);
        return true;
    }

    void finishWaiting (int timeoutMs)
    {
        auto& s = state();
        handOnReady();

        // A lookup gets timeoutMs from when its name was first asked for, not from now: the
        // shutdown messages' lookups have run through the rest of the quit, and a name that is
        // never answered costs the quit only what is left of that time.
        std::map<juce::String, juce::int64> firstAskedMs;
        for (auto& ask : s.asks)
            firstAskedMs.emplace (ask->host, ask->askedMs);   // the asks are in the order they came

        juce::int64 latestAskedMs = 0;
        for (auto& [host, since] : firstAskedMs)
            latestAskedMs = juce::jmax (latestAskedMs, since);

        const auto end = std::chrono::steady_clock::now()
                         + std::chrono::milliseconds (juce::jmax ((juce::int64) 0, latestAskedMs + timeoutMs - zentrel::control::net::nowMs()));

        while (! s.asks.empty())
        {
            {
                std::unique_lock<std::mutex> guard (s.lock);

                if (! s.arrived.wait_until (guard, end, [&] { return s.newAnswers; }))
                    break;
            }

            handOnReady();
        }

        // What still waits goes as if its name were unknown; the late answers are only kept.
        const auto givenUp = std::exchange (s.asks, {});

        for (auto& ask : givenUp)
            ask->then ({});
    }

    void forgetAnswers()
    {
        zentrel::control::net::forgetAnswers();
    }
}
