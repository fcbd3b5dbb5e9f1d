#pragma once

#include "app/OneShotTask.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

namespace zentrel::control
{
    // Lets a steady trickle of log lines through and holds back a flood: up to `burst` lines at
    // once, then `perSecond` more each second. Lines held back are only counted, so that one line
    // can report them later. Not thread-safe: its owner guards it.
    class LogBudget
    {
    public:
        LogBudget (int burst, double perSecond) : capacity ((double) burst), rate (perSecond), tokens ((double) burst) {}

        // True when one more line may be written now; otherwise it counts as held back.
        bool allow (juce::int64 nowMs)
        {
            if (lastMs != 0)
                tokens = juce::jmin (capacity, tokens + (double) (nowMs - lastMs) * rate / 1000.0);

            lastMs = nowMs;

            if (tokens >= 1.0)
            {
                tokens -= 1.0;
                return true;
            }

            ++held;
            return false;
        }

        // The number held back since the last call.
        int takeHeldBack() noexcept { return std::exchange (held, 0); }

    private:
        const double capacity, rate;
        double tokens;
        juce::int64 lastMs = 0;
        int held = 0;
    };

    // What a flood left out (log lines a budget held back, commands dropped), counted for the one
    // log line that reports it: "WARNING: <count> <what>". The line is written on the message thread
    // once the burst is over (nothing more left out for quietMs) and every repeatMs while it lasts.
    // Counts may come from any thread and never wait for the message thread: the first of a burst
    // posts a look at the count to it, and the looks that follow are timed there by a task that
    // dies with this object (a count still waiting then is not written).
    class LeftOutReport
    {
    public:
        static constexpr int burstOverMs = 1000, longBurstMs = 10000;

        // `write` takes the line on the message thread, only while this object exists.
        LeftOutReport (juce::String what, std::function<void (const juce::String&)> write,
                       int quietMs = burstOverMs, int repeatMs = longBurstMs);
        // Message thread.
        ~LeftOutReport();

        // Any thread: n more were left out.
        void add (int n);

    private:
        struct Count;

        void look();

        const juce::String what;
        const std::function<void (const juce::String&)> write;
        const int quietMs, repeatMs;
        std::shared_ptr<Count> count;   // shared with a look posted to the message thread
        zentrel::app::OneShotTask nextLook;

        JUCE_DECLARE_NON_COPYABLE (LeftOutReport)
    };
}
