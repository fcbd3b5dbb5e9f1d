#pragma once

#include "model/ShowRecords.h"

#include <functional>
#include <vector>

namespace zentrel::playback
{
    // One running fade of one slot.
    struct SlotFade
    {
        zentrel::model::SlotData* slot = nullptr;
        bool isFadeIn = false;
        bool isFadeOut = false;
        bool pauseAfter = false;
        bool stopAfter = false;
        float startGain = 0.0f;
        float targetGain = 0.0f;
        double startTime = 0.0;                          // seconds, high-resolution clock
        double duration = 0.0;                           // seconds, above 0
    };

    // The running fades, at most one per slot: a new fade of a slot replaces the one it had, except
    // that a fade ending in a stop is final: only another stop fade (which goes on from the gain
    // reached) takes its place, never a pause fade or a fade-in that would bring the slot back.
    // They only compute gains; their owner applies them and acts on the fades that finish.
    class SlotFades
    {
    public:
        // Whether the fade was started (false: the slot's stop fade runs on).
        bool startOut (zentrel::model::SlotData* slot, float startGain, double now, float seconds, bool pauseAfter, bool stopAfter);
        bool startIn (zentrel::model::SlotData* slot, float targetGain, double now, float seconds);

        // Drops every fade of the slot, or only the one that was to pause it.
        void forget (const zentrel::model::SlotData* slot);
        void forgetPauseAfter (const zentrel::model::SlotData* slot);
        void clear() { fades.clear(); }

        bool isFadingOut (const zentrel::model::SlotData* slot) const;
        bool isFading (const zentrel::model::SlotData* slot) const;
        // Whether the slot's fade ends in a stop, or in a stop or a pause.
        bool isStopping (const zentrel::model::SlotData* slot) const;
        bool isStoppingOrPausing (const zentrel::model::SlotData* slot) const;
        // Whether a fade that ends in a stop runs.
        bool isStopFadeRunning() const;
        bool empty() const { return fades.empty(); }
        const std::vector<SlotFade>& getAll() const { return fades; }

        // One step at `now`: each fade's gain goes to setGain. A fade-in ends at what
        // currentTarget says the slot plays at now (when it says anything above -1), so the master
        // volume and TALK count even when they change during the fade. Every fade that reached
        // its end is removed, then handed to finished, in order.
        void step (double now, const std::function<float (const zentrel::model::SlotData*)>& currentTarget,
                   const std::function<void (const zentrel::model::SlotData*, float)>& setGain,
                   const std::function<void (const SlotFade&)>& finished);

    private:
        std::vector<SlotFade> fades;
    };
}
