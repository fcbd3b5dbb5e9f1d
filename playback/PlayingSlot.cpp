/*
 * Ties a playing entry to its chain, routing gain to the chain's output and abandoning the item
 * opened ahead when the entry goes.
 */
#include "playback/PlayingSlot.h"

namespace zentrel::playback
{
    using namespace zentrel::model;

    // Reads the member chain, since c is already moved from; chain must stay declared before
    // transport.
    PlayingSlot::PlayingSlot (SlotData* s, std::unique_ptr<PlaybackChain> c)
        : slot (s), chain (std::move (c)), transport (chain != nullptr ? chain->transport.get() : nullptr),
          startedAs (s != nullptr ? *s : SlotData())
    {
    }

    PlayingSlot::~PlayingSlot()
    {
        dropUpcoming();
    }

    void PlayingSlot::setGain (float gain)
    {
        if (chain != nullptr)
            chain->output->setGain (gain);
    }

    float PlayingSlot::getGain() const
    {
        return chain != nullptr ? chain->output->getGain() : 0.0f;
    }

    void PlayingSlot::dropUpcoming()
    {
        // A job still opening it ends at its next step instead of finishing for nobody.
        if (upcoming != nullptr)
            upcoming->abandoned.store (true);
        // Only after the flag: the reset loses this entry's way to reach it.
        upcoming.reset();
    }
}
