#pragma once

#include "model/ShowRecords.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace zentrel::model
{
    class SlotLifetime;

    // Anything that keeps the address of a slot record beyond one call (the playback engine, the
    // timeline, the selection, the clipboard, an open slot editor) listens to the slot lifetime
    // channel and lets go of the record when told it goes. A listener listens to one channel at a
    // time and leaves it when it is destroyed.
    class SlotLifetimeListener
    {
    public:
        SlotLifetimeListener() = default;
        virtual ~SlotLifetimeListener();

        // The record is about to be destroyed. It is still whole during the call; once the call
        // returns, the listener holds nothing that refers to it.
        virtual void slotGoing (SlotData& slot) = 0;

    private:
        friend class SlotLifetime;
        SlotLifetime* channel = nullptr;

        JUCE_DECLARE_NON_COPYABLE (SlotLifetimeListener)
    };

    // A slot record that knows whether it still exists: get() gives the record while it lives and
    // null from the moment its end is announced. What holds a slot for long (an editor open for
    // minutes) keeps one of these instead of the address. Message thread only.
    class SlotHandle
    {
    public:
        SlotHandle() = default;

        SlotData* get() const noexcept         { return cell != nullptr ? cell->slot : nullptr; }
        bool isAlive() const noexcept          { return get() != nullptr; }
        explicit operator bool() const noexcept { return isAlive(); }

    private:
        friend class SlotLifetime;
        struct Cell { SlotData* slot = nullptr; };
        explicit SlotHandle (std::shared_ptr<Cell> c) : cell (std::move (c)) {}

        std::shared_ptr<Cell> cell;
    };

    // The one channel on which the end of a slot record of the show is announced. The owner of the
    // records calls announceGoing just before it destroys one; every road that destroys a slot ends
    // there. Message thread only.
    class SlotLifetime
    {
    public:
        SlotLifetime() = default;
        // Listeners still joined are let go; handles still out read null.
        ~SlotLifetime();

        // A listener that listens to another channel leaves that one first.
        void addListener (SlotLifetimeListener& listener);
        void removeListener (SlotLifetimeListener& listener);

        // A handle to a record whose end this channel will announce (the caller vouches for that).
        SlotHandle handleFor (SlotData& slot);

        // The record is about to go: its handles read null from now on, then every listener is
        // told, in the order they joined, while the record is still whole.
        void announceGoing (SlotData& slot);

    private:
        std::vector<SlotLifetimeListener*> listeners;
        std::unordered_map<const SlotData*, std::shared_ptr<SlotHandle::Cell>> cells;

        JUCE_DECLARE_NON_COPYABLE (SlotLifetime)
    };
}
