#include "playback/DelayedTasks.h"

#include <algorithm>
#include <cmath>

namespace zentrel::playback
{
    void DelayedTasks::schedule (int delayMs, std::function<void()> task)
    {
        tasks.push_back ({ juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, delayMs), nextOrder++, std::move (task) });
        rearm();
    }

    void DelayedTasks::clear()
    {
        tasks.clear();
        stopTimer();
    }

    void DelayedTasks::rearm()
    {
        if (tasks.empty())
        {
            stopTimer();
            return;
        }

        double first = tasks.front().dueMs;
        for (auto& t : tasks)
            first = juce::jmin (first, t.dueMs);
        startTimer (juce::jmax (1, (int) std::ceil (first - juce::Time::getMillisecondCounterHiRes())));
    }

    void DelayedTasks::timerCallback()
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        std::vector<Task> due;
        for (auto it = tasks.begin(); it != tasks.end();)
        {
            if (it->dueMs <= now + 0.5)
            {
                due.push_back (std::move (*it));
                it = tasks.erase (it);
            }
            else
            {
                ++it;
            }
        }

        std::sort (due.begin(), due.end(), [] (const Task& a, const Task& b)
                   { return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.order < b.order; });
        rearm();
        for (auto& task : due)
            task.run();
    }
}
