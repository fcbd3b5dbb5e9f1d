// Stop, pause, resume and the fades of the playing list.
#include "playback/PlaybackEngine.h"
#include "app/Log.h"

#include <algorithm>

namespace zentrel::playback
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    namespace
    {
        void writeLog (const juce::String& line) { log::write (line); }

        bool isScene (const SlotData& rules) { return rules.slotMode == SlotMode::Scene; }
    }

    void PlaybackEngine::startFadeOut (SlotData* slot, float seconds, bool pauseAfter, bool stopAfter)
    {
        // Only a slot that sounds fades out: a fade left for a slot with nothing listed would
        // fade out, pause or stop the slot's next start.
        auto* entry = findEntry (slot);
        if (seconds <= 0.0f || entry == nullptr || entry->transport == nullptr)
            return;

        if (! fades.startOut (slot, entry->getGain(), nowSeconds(), seconds, pauseAfter, stopAfter))
            return;

        // A slot on its way to its stop is no longer paused, even when the stop came during its
        // pause fade: no resume may bring it back or send its Resume messages.
        if (stopAfter && entry->isPaused)
        {
            entry->isPaused = false;
            pausedEntryLeft();
        }
    }

    void PlaybackEngine::startFadeIn (SlotData* slot, float seconds)
    {
        if (slot == nullptr || seconds <= 0.0f)
            return;

        auto* entry = findEntry (slot);
        if (! fades.startIn (slot, entry != nullptr ? targetGainFor (*entry) : volume.gain() * slot->volume, nowSeconds(), seconds))
            return;

        if (entry != nullptr && entry->transport != nullptr)
            entry->setGain (0.0f);
    }

    void PlaybackEngine::processFades()
    {
        if (fades.empty())
            return;

        const auto currentTarget = [this] (const SlotData* slot)
        {
            auto* entry = findEntry (slot);
            return entry != nullptr ? targetGainFor (*entry) : -1.0f;
        };
        const auto setGain = [this] (const SlotData* slot, float gain)
        {
            if (auto* entry = findEntry (slot); entry != nullptr && entry->transport != nullptr)
                entry->setGain (gain);
        };

        fades.step (nowSeconds(), currentTarget, setGain, [this] (const SlotFade& fade)
        {
            auto* entry = findEntry (fade.slot);
            if (fade.isFadeOut && fade.stopAfter)
            {
                if (entry != nullptr)
                {
                    sendEndOnce (*entry);
                    writeLog ("Fade out finished, stopped: " + fade.slot->title);
                    stopEntryAtOnce (*entry);
                    removeEntry (entry);
                    collectPlayingItems();
                }
            }
            else if (fade.isFadeOut && fade.pauseAfter)
            {
                if (entry != nullptr && entry->transport != nullptr)
                {
                    setHeld (*entry, true);
                    writeLog ("Fade out finished, paused: " + fade.slot->title);
                    setPlayState (*fade.slot, PlayState::Paused);
                }
            }
        });
    }

    void PlaybackEngine::stopSongButton (SlotData* slot)
    {
        if (slot == nullptr)
            return;
        // A listed slot stops as it started: a file that plays stops even when its slot holds a
        // scene now, and a running scene runs its time whatever its slot holds now.
        const auto& rules = rulesOf (*slot);
        if (isScene (rules))
        {
            writeLog ("Cannot stop scene slot - scenes must complete their display duration");
            return;
        }

        // Nothing listed: nothing to stop. Listed but silent (paused, its pause fade over): it
        // stops at once, for a fade of nothing would only refuse the slot's next start meanwhile.
        auto* entry = findEntry (slot);
        if (entry == nullptr)
            return;

        if (fadesOut (rules) && sounds (*entry))
        {
            startFadeOut (slot, fadeOutTime, false, true);
            return;
        }

        sendEndOnce (*entry);
        stopEntryAtOnce (*entry);
        writeLog ("Stopped: " + slot->title);
        listener->playbackFeedback ("/zentrel/status", { juce::var ("stopped") });

        removeEntry (entry);
        collectPlayingItems();

        notify (PlaybackNotice::slotStopped, slot, {}, 0, (int) playingSlots.size());
        if (! playingSlots.empty())
            runTimer();
    }

    void PlaybackEngine::stopBeforeEmptying (SlotData* slot)
    {
        // A slot that is not listed has nothing to stop (and gets no fade of its own).
        if (findEntry (slot) == nullptr)
            return;

        stopSongButton (slot);

        for (auto& entry : playingSlots)
            if (entry->slot == slot && ! entry->isScene && ! entry->endSent)
                entry->emptiedRecord = std::make_unique<SlotData> (*slot);
    }

    void PlaybackEngine::stopSlot (SlotData* slot, bool withFade)
    {
        // A stop asked for without a fade still fades a slot that fades out, as a click does.
        juce::ignoreUnused (withFade);
        stopSongButton (slot);
    }

    void PlaybackEngine::cueSlot (SlotData* slot)
    {
        if (slot == nullptr)
            return;

        // The menu offers Play Next only while nothing is listed, but the slot may have been
        // started (by a key, OSC or MIDI) while the menu was open: the start is then refused as
        // for any listed slot, and the running slot is held where it is now.
        const bool listedBefore = findEntry (slot) != nullptr;
        holdNextStart = ! listedBefore;
        playSongButton (slot);
        holdNextStart = false;

        // A slot fading to its stop ends there: it is not held to play again.
        if (fades.isStopping (slot))
        {
            writeLog ("Cannot pause a slot that is fading out to its stop: " + slot->title);
            return;
        }

        // Cued: held where it was started (the slot's start, or the start of the playlist item that
        // opened) until the next global resume. A scene has no audio to hold and runs on.
        auto* entry = findEntry (slot);
        if (entry == nullptr || entry->transport == nullptr)
            return;

        holdEntry (*entry);
        if (! listedBefore)
        {
            const auto& items = entry->startedAs.playlistItems;
            const bool itemPlays = entry->isPlaylist && juce::isPositiveAndBelow (entry->itemIndex, (int) items.size());
            entry->transport->setPosition (itemPlays ? items[(size_t) entry->itemIndex].startTime : entry->startedAs.startTime);
        }
        entry->isPaused = true;
        setPlayState (*slot, PlayState::Paused);
        globalPaused = true;
        if (listedBefore)
            collectPlayingItems();
    }

    void PlaybackEngine::togglePauseSongButton (SlotData* slot)
    {
        if (slot == nullptr)
            return;
        if (isScene (rulesOf (*slot)))
        {
            writeLog ("Cannot pause scene slot - scenes must complete their display duration");
            return;
        }

        auto* entry = findEntry (slot);
        if (entry == nullptr || entry->transport == nullptr)
            return;

        // A stop fade is final: neither a pause nor a resume of the slot, nor their messages.
        if (fades.isStopping (slot))
        {
            writeLog ("Cannot pause a slot that is fading out to its stop: " + slot->title);
            return;
        }

        // The slot's own pause and resume: what the remote slot commands do, plus the status
        // feedback and the slot's Pause or Resume messages.
        if (! entry->isPaused)
        {
            pauseEntryQuietly (slot);
            listener->playbackFeedback ("/zentrel/status", { juce::var ("paused") });
            sendPauseOnce (*entry);
        }
        else
        {
            resumeEntryQuietly (slot);
            listener->playbackFeedback ("/zentrel/status", { juce::var ("resumed") });
            sendResumeOnce (*entry);
        }
    }

    void PlaybackEngine::pauseAllSongs()
    {
        // What fades to its stop is left to end there: a pause of everything pauses the rest, and
        // when nothing else is listed it pauses nothing (PLAY would light for nothing to resume).
        const bool onlyStopFades = onlyStopFadesListed();

        for (auto& entry : playingSlots)
        {
            if (entry->transport == nullptr || entry->slot == nullptr || entry->isScene || fades.isStopping (entry->slot))
                continue;

            if (fadesOut (entry->startedAs))
            {
                startFadeOut (entry->slot, fadeOutTime, true, false);
            }
            else
            {
                setHeld (*entry, true);
                setPlayState (*entry->slot, PlayState::Paused);
            }
            entry->isPaused = true;

            if (! entry->pauseSent)
                sendPauseOnce (*entry);
        }
        if (! onlyStopFades)
            globalPaused = true;
    }

    void PlaybackEngine::resumeAllSongs()
    {
        for (auto& entry : playingSlots)
        {
            if (entry->transport == nullptr || entry->slot == nullptr || entry->isScene || ! entry->isPaused
                || fades.isStopping (entry->slot))
                continue;

            auto* slot = entry->slot;
            fades.forgetPauseAfter (slot);
            setHeld (*entry, false);
            setPlayState (*slot, PlayState::Playing);
            entry->isPaused = false;

            if (! entry->resumeSent)
                sendResumeOnce (*entry);

            restoreLevel (*entry);
        }
        globalPaused = false;
    }

    PlaybackEngine::PauseToggle PlaybackEngine::togglePauseAll()
    {
        if (isGloballyPaused())
        {
            resumeAllSongs();
            return PauseToggle::resumed;
        }
        if (countListedBesidesStopFades() > 0)
        {
            pauseAllSongs();
            return PauseToggle::paused;
        }
        return PauseToggle::none;
    }

    void PlaybackEngine::fadeOutAllSongs()
    {
        for (auto& entry : playingSlots)
        {
            if (entry->transport == nullptr || entry->slot == nullptr || entry->isScene)
                continue;

            if (fadesOut (entry->startedAs) && sounds (*entry))
            {
                startFadeOut (entry->slot, fadeOutTime, false, true);
            }
            else
            {
                sendEndOnce (*entry);
                stopEntryAtOnce (*entry);
            }
        }

        removeStoppedEntries();
        globalPaused = false;
    }

    void PlaybackEngine::stopAllSongs()
    {
        for (auto& entry : playingSlots)
        {
            if (entry->slot != nullptr && ! entry->isScene && fadesOut (entry->startedAs))
            {
                fadeOutAllSongs();
                return;
            }
        }

        for (auto& entry : playingSlots)
        {
            if (entry->slot == nullptr || entry->isScene)
                continue;
            sendEndOnce (*entry);
            stopEntryAtOnce (*entry);
        }

        listener->playbackFeedback ("/zentrel/status", { juce::var ("stopped") });

        removeStoppedEntries();
        globalPaused = false;

        notify (PlaybackNotice::allStopped, nullptr, {}, 0, (int) playingSlots.size());
        if (! playingSlots.empty())
            runTimer();

        collectPlayingItems();
    }

    TransportState PlaybackEngine::getTransportState() const
    {
        TransportState state;
        for (auto& entry : playingSlots)
        {
            if (entry->slot != nullptr && entry->playState == PlayState::Playing)
            {
                state.somethingPlays = true;
                if (! fades.isStopping (entry->slot))
                    state.somethingPausable = true;
            }
            if (entry->isPaused)
                state.somethingPaused = true;
        }
        state.listed = ! playingSlots.empty();
        state.globallyPaused = isGloballyPaused();
        state.stopFadeRuns = fades.isStopFadeRunning();
        state.talkActive = volume.isTalkActive();
        return state;
    }

    //==============================================================================
    bool PlaybackEngine::pauseEntryQuietly (SlotData* slot)
    {
        auto* entry = slot != nullptr ? findEntry (slot) : nullptr;
        if (entry == nullptr || entry->transport == nullptr || entry->isPaused || entry->isScene || fades.isStopping (slot))
            return false;

        if (fadesOut (entry->startedAs))
        {
            startFadeOut (slot, fadeOutTime, true, false);
        }
        else
        {
            setHeld (*entry, true);
            setPlayState (*slot, PlayState::Paused);
        }
        entry->isPaused = true;
        collectPlayingItems();
        return true;
    }

    bool PlaybackEngine::resumeEntryQuietly (SlotData* slot)
    {
        auto* entry = slot != nullptr ? findEntry (slot) : nullptr;
        if (entry == nullptr || entry->transport == nullptr || ! entry->isPaused || entry->isScene || fades.isStopping (slot))
            return false;

        // A fade that was to pause the slot must not pause it after all.
        fades.forgetPauseAfter (slot);
        setHeld (*entry, false);
        setPlayState (*slot, PlayState::Playing);
        entry->isPaused = false;

        restoreLevel (*entry);

        collectPlayingItems();
        runTimer();
        return true;
    }

    int PlaybackEngine::countListedBesidesStopFades() const
    {
        return (int) std::count_if (playingSlots.begin(), playingSlots.end(),
                                    [this] (const auto& e) { return e->slot != nullptr && ! fades.isStopping (e->slot); });
    }

    bool PlaybackEngine::onlyStopFadesListed() const
    {
        return ! playingSlots.empty() && countListedBesidesStopFades() == 0;
    }

    void PlaybackEngine::pausedEntryLeft()
    {
        // PLAY would light, and the play/pause key answer "resumed", for nothing left to resume.
        if (std::none_of (playingSlots.begin(), playingSlots.end(), [this] (const auto& e)
                          { return e->slot != nullptr && e->isPaused && ! fades.isStopping (e->slot); }))
            globalPaused = false;
    }

    bool PlaybackEngine::isGloballyPaused() const
    {
        return globalPaused && ! onlyStopFadesListed();
    }

    bool PlaybackEngine::sounds (const PlayingSlot& entry) const
    {
        return entry.transport != nullptr && ! (entry.isPaused && ! fades.isFading (entry.slot));
    }

    void PlaybackEngine::restoreLevel (PlayingSlot& entry)
    {
        // A stop asked for during the pause fade still ends the slot: neither a fade-in nor the
        // full level replaces that fade.
        if (fades.isStopping (entry.slot))
            return;

        if (fadesIn (entry.startedAs))
            startFadeIn (entry.slot, fadeInTime);
        else
            entry.setGain (targetGainFor (entry));
    }
}
