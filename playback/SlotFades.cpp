/*
 * Keeps a list of gain ramps and works out their values from the times the caller passes in; it
 * reads no clock. Starting a fade first checks that no final stop fade is in the way, then drops
 * the slot's entry and appends a new one. A step moves the whole list to one moment and reports
 * gains and finished fades through callbacks. Nothing here locks, so calls must not overlap on
 * different threads.
 */
#include "playback/SlotFades.h"

#include <algorithm>

namespace zentrel::playback
{
    using namespace zentrel::model;

    bool SlotFades::startOut (SlotData* slot, float startGain, double now, float seconds, bool pauseAfter, bool stopAfter)
    {
        // Checked before forget(), which would remove the very entry this looks for. A refusal
        // leaves the list as it was.
        if (! stopAfter && isStopping (slot))
            return false;
        forget (slot);

        SlotFade fade;
        fade.slot = slot;
        fade.isFadeOut = true;
        fade.pauseAfter = pauseAfter;
        fade.stopAfter = stopAfter;
        fade.startGain = startGain;
        fade.targetGain = 0.0f;
        fade.startTime = now;
        fade.duration = seconds;
        fades.push_back (fade);
        return true;
    }

    bool SlotFades::startIn (SlotData* slot, float targetGain, double now, float seconds)
    {
        if (isStopping (slot))
            return false;
        forget (slot);

        SlotFade fade;
        fade.slot = slot;
        fade.isFadeIn = true;
        fade.startGain = 0.0f;
        fade.targetGain = targetGain;
        fade.startTime = now;
        fade.duration = seconds;
        fades.push_back (fade);
        return true;
    }

    void SlotFades::forget (const SlotData* slot)
    {
        fades.erase (std::remove_if (fades.begin(), fades.end(), [slot] (const SlotFade& f) { return f.slot == slot; }),
                     fades.end());
    }

    void SlotFades::forgetPauseAfter (const SlotData* slot)
    {
        fades.erase (std::remove_if (fades.begin(), fades.end(),
                                     [slot] (const SlotFade& f) { return f.slot == slot && f.pauseAfter; }),
                     fades.end());
    }

    bool SlotFades::isFadingOut (const SlotData* slot) const
    {
        return std::any_of (fades.begin(), fades.end(), [slot] (const SlotFade& f) { return f.slot == slot && f.isFadeOut; });
    }

    bool SlotFades::isFading (const SlotData* slot) const
    {
        return std::any_of (fades.begin(), fades.end(), [slot] (const SlotFade& f) { return f.slot == slot; });
    }

    bool SlotFades::isStopping (const SlotData* slot) const
    {
        return std::any_of (fades.begin(), fades.end(),
                            [slot] (const SlotFade& f) { return f.slot == slot && f.isFadeOut && f.stopAfter; });
    }

    bool SlotFades::isStoppingOrPausing (const SlotData* slot) const
    {
        return std::any_of (fades.begin(), fades.end(), [slot] (const SlotFade& f)
                            { return f.slot == slot && f.isFadeOut && (f.stopAfter || f.pauseAfter); });
    }

    bool SlotFades::isStopFadeRunning() const
    {
        return std::any_of (fades.begin(), fades.end(), [] (const SlotFade& f) { return f.isFadeOut && f.stopAfter; });
    }

    void SlotFades::step (double now, const std::function<float (const SlotData*)>& currentTarget,
                          const std::function<void (const SlotData*, float)>& setGain,
                          const std::function<void (const SlotFade&)>& finished)
    {
        for (size_t i = 0; i < fades.size();)
        {
            // A copy, because the erase below, or a callback that changes the list, would leave a
            // reference dangling.
            auto fade = fades[i];

            // The ramp is worked out afresh from its start, so a new target shows at once: halfway
            // through, a target going from 1.0 to 0.6 takes the gain from 0.5 to 0.3. A negative
            // answer keeps the last target.
            if (fade.isFadeIn)
                if (const float target = currentTarget (fade.slot); target >= 0.0f)
                    fade.targetGain = target;

            // Fading from 0.8 to 0 over 2 s, 0.5 s in: p is 0.25 and the gain 0.6. The cap makes a
            // late step land on the target instead of beyond it.
            const double p = std::min (1.0, (now - fade.startTime) / fade.duration);
            const float gain = (float) (fade.startGain + (fade.targetGain - fade.startGain) * p);
            setGain (fade.slot, gain);

            if (p < 1.0)
            {
                ++i;
                continue;
            }

            // Removed first, so the callback no longer finds this fade and may start another for
            // the slot. That one goes to the end of the list and is reached in this same pass. The
            // index stays, as the next fade has moved into its place.
            fades.erase (fades.begin() + (std::ptrdiff_t) i);
            finished (fade);
        }
    }
}
