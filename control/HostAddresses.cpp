#include "control/HostAddresses.h"
#include "control/SocketIO.h"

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
            struct Answer
            {
                juce::String address;
                juce::int64 receivedMs = 0;
            };

            // Message thread.
            std::map<juce::String, std::vector<Then>> waiting;   // names looked up now, and who waits
            std::map<juce::String, Answer> answers;

            // Answers that came from the lookup threads and were not handed on yet.
            std::mutex lock;
            std::condition_variable arrived;
            std::vector<std::pair<juce::String, juce::String>> arrivedAnswers;
            bool messagePosted = false;
        };

        // Never destroyed: a lookup may still answer while the program ends.
        State& state()
        {
            static auto* s = new State();
            return *s;
        }

        void handOn (const juce::String& host, const juce::String& address)
        {
            auto& s = state();

            if (address.isNotEmpty())
                s.answers[host] = { address, zentrel::control::net::nowMs() };
            else
                s.answers.erase (host);

            auto found = s.waiting.find (host);

            if (found == s.waiting.end())
                return;   // given up on while quitting: the answer is only kept

            auto callbacks = std::move (found->second);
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
                // The first address, as the framework's own sender would take it.
                const auto address = found.empty() ? juce::String() : found.front().toText();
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

        if (auto known = s.answers.find (host); known != s.answers.end())
        {
            if (zentrel::control::net::nowMs() - known->second.receivedMs < keepAnswersMs)
            {
                then (known->second.address);
                return true;
            }

            s.answers.erase (known);
        }

        s.waiting[host].push_back (std::move (then));
        startLookup (host);
        return false;
    }

    void finishWaiting (int timeoutMs)
    {
        auto& s = state();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));

        for (;;)
        {
            deliverArrived();

            if (s.waiting.empty())
                return;

            std::unique_lock<std::mutex> guard (s.lock);

            if (! s.arrived.wait_until (guard, end, [&] { return ! s.arrivedAnswers.empty(); }))
                break;
        }

        // What still waits goes as if its name were unknown; the late answers are only kept.
        while (! s.waiting.empty())
            handOn (s.waiting.begin()->first, {});
    }

    void forgetAnswers()
    {
        state().answers.clear();
    }
}
