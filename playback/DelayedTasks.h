#pragma once

#include <juce_events/juce_events.h>
#include <functional>
#include <vector>

namespace zentrel::playback
{
    // One-shot tasks on the message thread (a running scene's delayed messages, the end of its
    // display). Tasks due at the same time run in the order they were scheduled. They belong to
    // their owner, so none outlives it.
    class DelayedTasks : private juce::Timer
    {
    public:
        ~DelayedTasks() override { stopTimer(); }
        void schedule (int delayMs, std::function<void()> task);
        void clear();

    private:
        struct Task
        {
            double dueMs;
            juce::uint64 order;
            std::function<void()> run;
        };
        void timerCallback() override;
        void rearm();
        std::vector<Task> tasks;
        juce::uint64 nextOrder = 0;
    };
}
