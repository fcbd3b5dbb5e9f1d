/*
 * post() queues work under the lock and asks for one deliver() call, which takes the whole queue
 * and runs it in order.
 */
#include "control/MessageThreadMailbox.h"

namespace zentrel::control
{
    void MessageThreadMailbox::post (std::function<void()> work)
    {
        std::lock_guard<std::mutex> guard (lock);
        waiting.push_back (std::move (work));

        if (messagePosted)
            return;

        // (Without a message loop nothing can be posted; the next post or deliver() tries again.)
        messagePosted = juce::MessageManager::callAsync ([weak = weak_from_this()]
        {
            if (auto mailbox = weak.lock())
                mailbox->deliver();
        });
    }

    void MessageThreadMailbox::deliver()
    {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> guard (lock);
            now.swap (waiting);
            messagePosted = false;
        }

        // Runs outside the lock, so work may itself call post(); that item then waits for a later
        // delivery.
        for (auto& work : now)
            work();
    }
}
