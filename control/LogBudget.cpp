#include "control/LogBudget.h"
#include "control/SocketIO.h"

#include <juce_events/juce_events.h>
#include <mutex>

namespace zentrel::control
{
    struct LeftOutReport::Count
    {
        std::mutex lock;
        int leftOut = 0;
        juce::int64 firstMs = 0, lastMs = 0;
        bool looking = false;              // a look is posted or timed: the next count needs none of its own
        LeftOutReport* owner = nullptr;    // message thread; null once the report is gone
    };

    LeftOutReport::LeftOutReport (juce::String w, std::function<void (const juce::String&)> writeLine, int quiet, int repeat)
        : what (std::move (w)), write (std::move (writeLine)), quietMs (quiet), repeatMs (repeat), count (std::make_shared<Count>())
    {
        count->owner = this;
    }

    LeftOutReport::~LeftOutReport()
    {
        // A look still posted finds no owner and does nothing; the timed one dies with nextLook.
        count->owner = nullptr;
    }

    void LeftOutReport::add (int n)
    {
        if (n <= 0)
            return;

        const auto now = zentrel::control::net::nowMs();
        std::lock_guard<std::mutex> guard (count->lock);

        if (count->leftOut == 0)
            count->firstMs = now;

        count->leftOut += n;
        count->lastMs = now;

        if (count->looking)
            return;

        // Posting never waits for the message thread. (Without a message loop nothing can be
        // posted; the next count tries again.)
        count->looking = juce::MessageManager::callAsync ([c = count]
        {
            if (c->owner != nullptr)
                c->owner->look();
        });
    }

    void LeftOutReport::look()
    {
        juce::String line;
        juce::int64 waitMs = 0;
        {
            std::lock_guard<std::mutex> guard (count->lock);

            if (count->leftOut == 0)
            {
                count->looking = false;
                return;
            }

            const auto now = zentrel::control::net::nowMs();
            const auto dueMs = juce::jmin (count->lastMs + quietMs, count->firstMs + repeatMs);

            if (now >= dueMs)
            {
                line = "WARNING: " + juce::String (count->leftOut) + " " + what;
                count->leftOut = 0;
                count->looking = false;
            }
            else
            {
                waitMs = dueMs - now;
            }
        }

        if (line.isNotEmpty())
        {
            if (write)
                write (line);

            return;
        }

        // The burst may go on meanwhile: the next look works the time out again.
        nextLook.run ((int) waitMs, [this] { look(); });
    }
}
