// The 30 ms timer work: progress, ends, loops, time markers and the playlist's next items.
#include "playback/PlaybackEngine.h"
#include "app/Log.h"

namespace zentrel::playback
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    namespace
    {
        void writeLog (const juce::String& line) { log::write (line); }

        juce::String twoDecimals (double v) { return juce::String (v, 2); }
    }

    void PlaybackEngine::timerTick()
    {
        volume.applyTalkRequest (nowSeconds());
        processFades();
        volume.stepTalkRamp (nowSeconds());
        dropUnheardEntries();

        for (size_t i = 0; i < playingSlots.size();)
        {
            auto* entry = playingSlots[i].get();
            bool removed = false;
            progressEntry (*entry, removed);
            if (! removed)
                ++i;
        }

        collectPlayingItems();
        listener->transportStateChanged (getTransportState());

        // The duties below count elapsed time, not ticks: the main component slows its timer
        // down while the engine is idle.
        const double now = nowSeconds();
        volume.countDownUserHold (now);
        volume.syncVolumeWithSystem (now);

        if (deviceCheckStart < 0.0)
            deviceCheckStart = now;
        if (now - deviceCheckStart >= deviceCheckSeconds)
        {
            deviceCheckStart = now;
            outputs.checkConfiguredDevices();
        }
    }

    bool PlaybackEngine::needsFrequentTicks() const
    {
        return ! playingSlots.empty() || ! fades.empty() || volume.needsFrequentTicks();
    }

    void PlaybackEngine::progressEntry (PlayingSlot& entry, bool& removed)
    {
        auto* slot = entry.slot;

        // The slot shows what its entry does, also after someone else wrote its state (a clear
        // marks it stopped while its sound still fades out).
        if (slot != nullptr && slot->playState != entry.playState)
            setPlayState (*slot, entry.playState);

        if (entry.isScene)
        {
            if (slot != nullptr)
            {
                slot->position = (double) (juce::Time::currentTimeMillis() - entry.sceneStartMs) / 1000.0;
                slot->length = entry.sceneDuration;
                listener->slotPositionChanged (*slot);
            }
            return;
        }

        if (entry.transport == nullptr || slot == nullptr)
            return;

        const auto& rules = entry.startedAs;
        const auto& items = rules.playlistItems;
        const int itemCount = (int) items.size();

        // Left past its last item: none of the items after the one that played would open. The
        // transport still holds that item, held where it ended (a trimmed end lies before the end
        // of its file), so it never reaches an end again: the entry ends here, or loops.
        if (entry.isPlaylist && entry.itemIndex >= itemCount)
        {
            endPlaylistItem (entry, removed);
            return;
        }

        const double p = entry.transport->getCurrentPosition();
        const double length = entry.transport->getLengthInSeconds();

        if (entry.isPlaylist)
        {
            double cumulative = p;
            for (int k = 0; k < entry.itemIndex && k < (int) entry.itemDurations.size(); ++k)
                cumulative += entry.itemDurations[(size_t) k];

            slot->position = cumulative;
            slot->length = entry.totalDuration;
            listener->slotPositionChanged (*slot);

            if (slot->slotMode == SlotMode::Playlist)
                checkTimeMarkers (entry, cumulative);
            entry.lastPosition = cumulative;
        }
        else
        {
            slot->position = p;
            slot->length = length;
            listener->slotPositionChanged (*slot);

            if (slot->slotMode == SlotMode::Single)
                checkTimeMarkers (entry, p);
            entry.lastPosition = p;
        }

        // Without a device the transport does not know its length yet; nothing can have ended.
        if (length <= 0.0)
            return;

        double endPoint = length;
        if (entry.isPlaylist)
        {
            if (entry.itemIndex >= 0 && entry.itemIndex < itemCount && items[(size_t) entry.itemIndex].endTime > 0.0)
                endPoint = items[(size_t) entry.itemIndex].endTime;
        }
        else if (rules.endTime > 0.0)
        {
            endPoint = rules.endTime;
        }

        if (entry.isPlaylist && ! entry.isPaused && entry.itemIndex == itemCount - 1 && ! rules.loop && rules.useFadeOut
            && ! entry.isScene)
        {
            const bool fadingOut = fades.isFadingOut (slot);
            const double left = endPoint - p;
            if (! fadingOut && left > 0.0 && left <= fadeOutTime)
                startFadeOut (slot, fadeOutTime, false, false);
        }

        const bool ended = (! entry.transport->isPlaying() && p >= length - 0.1) || p >= endPoint - 0.05;
        if (! ended)
            return;

        if (entry.isPlaylist)
        {
            endPlaylistItem (entry, removed);
            return;
        }

        if (rules.loop)
        {
            entry.transport->setPosition (rules.startTime);
            entry.transport->start();
            writeLog ("Looping song: " + slot->title + " from " + twoDecimals (rules.startTime) + "s");
            entry.triggeredMarkers.clear();
            entry.lastPosition = rules.startTime;
            return;
        }

        endEntry (entry, "Song");
        removed = true;
    }

    void PlaybackEngine::endPlaylistItem (PlayingSlot& entry, bool& removed)
    {
        const bool hasNext = entry.itemIndex + 1 < (int) entry.startedAs.playlistItems.size();
        if (hasNext || entry.startedAs.loop)
        {
            // The trimmed end may not be the end of the file: hold the item there meanwhile.
            if (entry.waitingSince < 0.0)
                entry.waitingSince = nowSeconds();
            setHeld (entry, true);
            swapInUpcoming (entry, ! hasNext, removed);
            return;
        }

        endEntry (entry, "Playlist");
        removed = true;
    }

    void PlaybackEngine::endEntry (PlayingSlot& entry, const juce::String& what)
    {
        const auto title = entry.slot != nullptr ? entry.slot->title : juce::String();
        sendEndOnce (entry);
        stopEntryAtOnce (entry);
        writeLog (what + " ended: " + title);
        removeEntry (&entry);
    }

    void PlaybackEngine::checkTimeMarkers (PlayingSlot& entry, double position)
    {
        auto& markers = entry.slot->messageMarkers;
        for (int i = 0; i < (int) markers.size(); ++i)
        {
            const auto& marker = markers[(size_t) i];
            if (! marker.message.enabled || marker.triggerType != MessageTriggerType::TimePosition
                || entry.triggeredMarkers.count (i) > 0)
                continue;

            const double t = marker.timePosition;
            if (! (t > entry.lastPosition && position >= t))
                continue;

            if (entry.isPlaylist)
                writeLog ("  Sending Playlist TimePosition message: '" + marker.message.name + "' at " + twoDecimals (t)
                          + "s (cumulative) -> " + marker.message.oscAddress + " = " + marker.message.oscValue);
            else
                writeLog ("  Sending TimePosition message: '" + marker.message.name + "' at " + twoDecimals (t) + "s -> "
                          + marker.message.oscAddress + " = " + marker.message.oscValue);

            const auto message = marker.message; // the callback may change the slot's markers
            listener->markerMessageDue (message);
            entry.triggeredMarkers.insert (i);

            if (entry.isPlaylist)
                writeLog ("Triggered playlist message marker at " + twoDecimals (t) + "s (cumulative position)");
            else
                writeLog ("Triggered message marker at " + twoDecimals (t) + "s");
        }
    }

    void PlaybackEngine::scheduleUpcoming (PlayingSlot& entry, bool loopRestart)
    {
        if (entry.slot == nullptr || ! entry.isPlaylist)
            return;

        const auto& items = entry.startedAs.playlistItems;
        if (loopRestart && ! entry.startedAs.loop)
        {
            entry.dropUpcoming();
            return;
        }

        entry.dropUpcoming();

        double rate = 0.0;
        int block = 0;
        if (auto* device = outputs.mainDeviceManager.getCurrentAudioDevice())
        {
            rate = device->getCurrentSampleRate();
            block = device->getCurrentBufferSizeSamples();
        }
        else
        {
            rate = devicelessRate;
            block = devicelessBlockSize;
        }

        entry.upcoming = chains.openAhead (items, loopRestart ? 0 : entry.itemIndex + 1, loopRestart, rate, block);
    }

    bool PlaybackEngine::swapInUpcoming (PlayingSlot& entry, bool loopRestart, bool& removed)
    {
        auto* slot = entry.slot;
        const auto& items = entry.startedAs.playlistItems;
        const int itemCount = (int) items.size();

        auto& upcoming = entry.upcoming;
        const int wantedFirst = loopRestart ? 0 : entry.itemIndex + 1;
        if (upcoming == nullptr || upcoming->isLoopRestart != loopRestart || upcoming->firstIndex != wantedFirst)
        {
            scheduleUpcoming (entry, loopRestart);
            return false;
        }

        const int state = upcoming->state.load (std::memory_order_acquire);
        if (state == UpcomingItem::Loading)
        {
            // Still opening: the item waits at its end for a tick or two. A file that does not
            // open at all (its disk stopped answering) is not waited for without end.
            if (nowSeconds() - entry.waitingSince < maxWaitForNextItemSeconds)
                return false;

            writeLog ("ERROR: Next playlist item did not open within " + juce::String ((int) maxWaitForNextItemSeconds)
                      + "s - stopping");
            entry.dropUpcoming();
            endEntry (entry, "Playlist");
            removed = true;
            return false;
        }

        auto ready = std::move (upcoming);

        for (int failed : ready->failedIndices)
        {
            const auto title = failed < itemCount ? items[(size_t) failed].title : juce::String();
            writeLog ("ERROR: Could not load playlist item: " + title + " - skipping");
            if (! loopRestart)
                notify (PlaybackNotice::playlistItemSkipped, slot, title);
        }

        if (state == UpcomingItem::Failed || ready->chain == nullptr || ready->itemIndex >= itemCount)
        {
            if (loopRestart)
            {
                writeLog ("ERROR: No working items found in playlist - stopping");
                stopEntryAtOnce (entry);
                sendEndOnce (entry);
                removeEntry (&entry);
                removed = true;
            }
            else
            {
                writeLog ("No more working items in playlist");
                entry.itemIndex = itemCount;
            }
            return false;
        }

        const int index = ready->itemIndex;
        const auto& item = items[(size_t) index];
        // A fade that ends in a stop or a pause goes on over the next item, which starts at the
        // gain the fade has reached: the item's fade-in must not replace it, or the slot would
        // never reach its stop or pause. Any other running fade goes on from its gain as well.
        const bool endingFadeRuns = fades.isStoppingOrPausing (slot);
        const bool fadeRuns = fades.isFading (slot);
        const float gainNow = entry.getGain();
        const bool fadeIn = ! entry.isPaused && ! endingFadeRuns && (loopRestart ? entry.startedAs.useFadeIn : item.useFadeIn)
                            && fadeInTime > 0.0f;

        // The new item's transport was prepared on the loader thread: swapping it in here is only
        // a change of the mixer's inputs.
        retireChain (entry);
        entry.chain = std::move (ready->chain);
        entry.transport = entry.chain->transport.get();
        entry.itemIndex = index;
        entry.waitingSince = -1.0;
        entry.setGain (fadeIn ? 0.0f : fadeRuns ? gainNow : targetGainFor (entry));
        entry.chain->output->setHeld (entry.isPaused && ! endingFadeRuns);
        outputs.mainMixer.addInputSource (entry.chain->output.get(), false);
        entry.transport->start();
        if (fadeIn)
            startFadeIn (slot, fadeInTime);

        if (loopRestart)
        {
            writeLog ("Playlist looping: " + item.title);
        }
        else
        {
            writeLog ("Playlist advanced: " + item.title + " [" + juce::String (index + 1) + "/" + juce::String (itemCount) + "]");
            notify (PlaybackNotice::playlistItemStarted, slot, item.title, index, itemCount);
        }

        scheduleUpcoming (entry, index + 1 >= itemCount);
        return true;
    }

    double PlaybackEngine::playlistRemaining (const PlayingSlot& entry, double position, double fileLength) const
    {
        const auto& items = entry.startedAs.playlistItems;
        const auto& lengths = entry.itemDurations;

        // An end trim of 0, or one beyond the file, plays to the file's end.
        const auto endOf = [] (const PlaylistItem& item, double length)
        {
            return item.endTime > 0.0 && item.endTime < length ? item.endTime : length;
        };

        double left = 0.0;
        const int index = entry.itemIndex;
        if (index >= 0 && index < (int) items.size())
        {
            if (fileLength <= 0.0 && index < (int) lengths.size())
                fileLength = lengths[(size_t) index];
            left = juce::jmax (0.0, endOf (items[(size_t) index], fileLength) - position);
        }

        for (int k = juce::jmax (0, index + 1); k < (int) items.size() && k < (int) lengths.size(); ++k)
        {
            const auto& item = items[(size_t) k];
            const double length = lengths[(size_t) k];
            left += juce::jmax (0.0, endOf (item, length) - juce::jmin (item.startTime, length));
        }
        return left;
    }

    double PlaybackEngine::getPlaylistRemaining (const SlotData* slot) const
    {
        auto* entry = findEntry (slot);
        if (entry == nullptr || ! entry->isPlaylist || entry->transport == nullptr)
            return -1.0;
        return playlistRemaining (*entry, entry->transport->getCurrentPosition(), entry->transport->getLengthInSeconds());
    }

    std::vector<PlayingEntryState> PlaybackEngine::getPlayingEntries() const
    {
        std::vector<PlayingEntryState> list;
        list.reserve (playingSlots.size());

        for (auto& entry : playingSlots)
        {
            if (entry->slot == nullptr)
                continue;

            PlayingEntryState e;
            e.slot = entry->slot;
            e.filePath = entry->startedAs.filePath;
            if (entry->isScene)
            {
                e.position = (double) (juce::Time::currentTimeMillis() - entry->sceneStartMs) / 1000.0;
                e.length = entry->sceneDuration;
                e.isScene = true;
            }
            else
            {
                const double p = entry->transport != nullptr ? entry->transport->getCurrentPosition() : 0.0;
                const double fileLength = entry->transport != nullptr ? entry->transport->getLengthInSeconds() : 0.0;
                if (entry->isPlaylist)
                {
                    double before = 0.0;
                    for (int k = 0; k < entry->itemIndex && k < (int) entry->itemDurations.size(); ++k)
                        before += entry->itemDurations[(size_t) k];
                    e.position = before + p;
                    e.length = entry->totalDuration;
                    e.remaining = playlistRemaining (*entry, p, fileLength);
                    e.isPlaylist = true;
                }
                else
                {
                    e.position = p;
                    e.length = fileLength;
                    e.startTrim = entry->startedAs.startTime;
                    e.endTrim = entry->startedAs.endTime;
                }
                e.paused = entry->isPaused;
                e.loop = entry->startedAs.loop;
                e.exclusive = entry->startedAs.singlePlayback;
            }
            list.push_back (e);
        }
        return list;
    }

    void PlaybackEngine::collectPlayingItems()
    {
        listener->playingListChanged (getPlayingEntries());
    }

    void PlaybackEngine::setAllGains()
    {
        // A slot that fades takes its gain from the fade: a fade-in ends at the new level, a
        // fade-out goes on down from where it is. Set here, the level would jump until the next
        // fade step.
        for (auto& entry : playingSlots)
            if (entry->transport != nullptr && ! fades.isFading (entry->slot))
                entry->setGain (targetGainFor (*entry));
    }
}
