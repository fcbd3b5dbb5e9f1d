/*
 * Ties the end of a slot record to two kinds of holder: listeners joined by raw pointer, and
 * handles that share one cell per record address. Joining and leaving change the list and the
 * listener's back pointer together, so whichever of channel and listener is destroyed first can
 * detach the other. An announcement empties the shared cell, then calls the listeners.
 */
#include "model/SlotLifetime.h"

#include <algorithm>

namespace zentrel::model
{
    SlotLifetimeListener::~SlotLifetimeListener()
    {
        if (channel != nullptr)
            channel->removeListener (*this);
    }

    //==============================================================================
    SlotLifetime::~SlotLifetime()
    {
        // Cleared directly, since removeListener would erase from the list while it is being
        // walked.
        for (auto* listener : listeners)
            listener->channel = nullptr;
        for (auto& entry : cells)
            entry.second->slot = nullptr;
    }

    void SlotLifetime::addListener (SlotLifetimeListener& listener)
    {
        if (listener.channel == this)
            return;
        if (listener.channel != nullptr)
            listener.channel->removeListener (listener);
        listeners.push_back (&listener);
        listener.channel = this;
    }

    void SlotLifetime::removeListener (SlotLifetimeListener& listener)
    {
        if (listener.channel != this)
            return;
        listeners.erase (std::remove (listeners.begin(), listeners.end(), &listener), listeners.end());
        listener.channel = nullptr;
    }

    SlotHandle SlotLifetime::handleFor (SlotData& slot)
    {
        auto& cell = cells[&slot];
        if (cell == nullptr)
            cell = std::make_shared<SlotHandle::Cell> (SlotHandle::Cell { &slot });
        return SlotHandle (cell);
    }

    void SlotLifetime::announceGoing (SlotData& slot)
    {
        if (auto it = cells.find (&slot); it != cells.end())
        {
            it->second->slot = nullptr;
            // A later record may get the same address; it then needs a new cell, and old handles
            // stay null.
            cells.erase (it);
        }

        // A listener may leave (or another join) while the others are told: only those joined
        // before the announcement and still joined hear it.
        const auto toTell = listeners;
        // A listener destroyed during an earlier call is still in the copy, so its pointer is
        // looked up before it is used.
        for (auto* listener : toTell)
            if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
                listener->slotGoing (slot);
    }
}
