#pragma once

#include <juce_events/juce_events.h>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zentrel::control
{
    // Hands work from a peer's thread to the message thread, in the order it was posted. However
    // much waits, at most one framework message is in flight. The owner holds the only lasting
    // reference: once it lets go (after delivering what it still wants run), nothing posted runs.
    class MessageThreadMailbox : public std::enable_shared_from_this<MessageThreadMailbox>
    {
    public:
        static std::shared_ptr<MessageThreadMailbox> create() { return std::shared_ptr<MessageThreadMailbox> (new MessageThreadMailbox()); }

        // Any thread.
        void post (std::function<void()> work);

        // Message thread: runs everything that waits now.
        void deliver();

    private:
        MessageThreadMailbox() = default;

        std::mutex lock;
        std::vector<std::function<void()>> waiting;
        bool messagePosted = false;
    };
}
