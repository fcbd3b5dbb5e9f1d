#pragma once

#include <juce_events/juce_events.h>
#include <functional>

namespace zentrel::app
{
    // A delayed task owned by the object that schedules it: it never runs once its owner is gone,
    // and nothing is left pending (or leaked) when the program quits before it fires.
    class OneShotTask : private juce::Timer
    {
    public:
        ~OneShotTask() override { stopTimer(); }

        void run (int delayMs, std::function<void()> task)
        {
            action = std::move (task);
            startTimer (delayMs);
        }

        bool isPending() const { return isTimerRunning(); }

    private:
        void timerCallback() override
        {
            stopTimer();
            if (auto f = std::move (action))
                f();
        }

        std::function<void()> action;
    };
}
