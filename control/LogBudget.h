#pragma once

#include <juce_core/juce_core.h>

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
            lastHeldMs = nowMs;
            return false;
        }

        int heldBack() const noexcept { return held; }
        juce::int64 lastHeldBackMs() const noexcept { return lastHeldMs; }

        // The number held back since the last call.
        int takeHeldBack() noexcept { return std::exchange (held, 0); }

    private:
        const double capacity, rate;
        double tokens;
        juce::int64 lastMs = 0, lastHeldMs = 0;
        int held = 0;
    };
}
