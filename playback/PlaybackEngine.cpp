#include "playback/PlaybackEngine.h"
#include "playback/AudioFileInfo.h"
#include "playback/MediaPresence.h"
#include "app/Log.h"

namespace zentrel::playback
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    namespace
    {
        constexpr juce::uint32 startPrefillTimeoutMs = 500;

        void writeLog (const juce::String& line) { log::write (line); }

        juce::String boolText (bool b) { return b ? "true" : "false"; }

        juce::String twoDecimals (double v) { return juce::String (v, 2); }
    }

    //==============================================================================
    PlaybackEngine::PlaybackEngine()
    {
        outputs.onMainDeviceChanged = [this]
        {
            if (! volume.linkToMasterVolume)
                return;
            auto* device = outputs.mainDeviceManager.getCurrentAudioDevice();
            initializeEndpointVolumeControl (device != nullptr ? device->getName() : juce::String());
            if (device != nullptr)
                writeLog ("Reinitialized endpoint volume control for device: " + device->getName());
            else
                writeLog ("Reinitialized endpoint volume control (system default)");
        };
    }

    PlaybackEngine::~PlaybackEngine()
    {
        shutdown();
        chains.cancelAll();
    }

    void PlaybackEngine::initialiseAudio()
    {
        outputs.initialise();
    }

    void PlaybackEngine::shutdown()
    {
        if (shutDown)
            return;
        shutDown = true;

        chains.cancelAll();
        sceneTasks.clear();
        for (auto& entry : playingSlots)
            retireChain (*entry);
        playingSlots.clear();
        fades.clear();
        outputs.shutdown();
        volume.releaseEndpointVolume();
        volume.releaseAppVolume();
    }

    double PlaybackEngine::nowSeconds() const
    {
        return clock ? clock() : juce::Time::getMillisecondCounterHiRes() / 1000.0;
    }

    void PlaybackEngine::notify (PlaybackNotice::Kind kind, const SlotData* slot, const juce::String& name, int index, int count,
                                 float amount)
    {
        listener->playbackNotice ({ kind, slot, name, index, count, amount });
    }

    void PlaybackEngine::runTimer()
    {
        listener->playbackTimerWanted();
    }

    void PlaybackEngine::attachChain (PlayingSlot& entry)
    {
        if (entry.chain == nullptr)
            return;

        // A slot cued to play next is held before the mixer ever sees it: no block of it sounds
        // and its position stays at its start.
        if (holdNextStart)
            entry.chain->output->setHeld (true);
        outputs.mainMixer.addInputSource (entry.chain->output.get(), false);

        // Let the read-ahead hold the first block before the slot starts, so the start is heard in
        // the next audio block; bounded, so a stalled disk cannot hang the program.
        if (auto* device = outputs.mainDeviceManager.getCurrentAudioDevice())
        {
            if (device->isPlaying())
            {
                const int block = juce::jmax (1, device->getCurrentBufferSizeSamples());
                // The transport may resample: ask for two device blocks' worth of the file.
                entry.chain->buffer->waitUntilReady ((int) startPrefillTimeoutMs, block * 2);
            }
        }
        else if (devicelessBlockSize > 0)
        {
            entry.chain->buffer->waitUntilReady ((int) startPrefillTimeoutMs, devicelessBlockSize * 2);
        }
    }

    void PlaybackEngine::prepareWithoutDevice (double sampleRate, int blockSize)
    {
        jassert (outputs.mainDeviceManager.getCurrentAudioDevice() == nullptr);
        devicelessRate = sampleRate;
        devicelessBlockSize = juce::jmax (1, blockSize);
        outputs.sessionStage.prepareToPlay (devicelessBlockSize, devicelessRate);
    }

    void PlaybackEngine::renderBlock (juce::AudioBuffer<float>& buffer)
    {
        outputs.sessionStage.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    }

    void PlaybackEngine::retireChain (PlayingSlot& entry)
    {
        if (entry.chain == nullptr)
            return;

        // Once the mixer has let go of it (it takes its lock, so no block is being rendered from
        // the chain any more) nothing on the audio thread can reach the chain: it goes at once.
        // The transport's stop() is not called: it would wait for a callback that never comes.
        outputs.mainMixer.removeInputSource (entry.chain->output.get());
        entry.chain.reset();
        entry.transport = nullptr;
    }

    void PlaybackEngine::setHeld (PlayingSlot& entry, bool held)
    {
        if (entry.chain == nullptr)
            return;
        if (! held)
            entry.chain->transport->start();
        // An item that has ended stays held while the next one opens: released by a resume, it
        // would play on past its trimmed end.
        entry.chain->output->setHeld (held || entry.waitingSince >= 0.0);
    }

    void PlaybackEngine::holdEntry (PlayingSlot& entry)
    {
        setHeld (entry, true);
    }

    void PlaybackEngine::setPlayState (SlotData& slot, int state)
    {
        if (auto* entry = findEntry (&slot))
            entry->playState = state;
        slot.playState = state;
        if (state == PlayState::Stopped)
        {
            slot.position = 0.0;
            slot.length = 0.0;
        }
        listener->slotPlayStateChanged (slot);
    }

    void PlaybackEngine::stopEntryAtOnce (PlayingSlot& entry)
    {
        retireChain (entry);
        if (entry.slot != nullptr)
            setPlayState (*entry.slot, PlayState::Stopped);
    }

    void PlaybackEngine::sendEndOnce (PlayingSlot& entry)
    {
        if (entry.endSent || entry.slot == nullptr)
            return;
        writeLog ("Sending End event messages for: " + entry.slot->title);
        listener->slotEventMessagesDue (entry.emptiedRecord != nullptr ? *entry.emptiedRecord : *entry.slot,
                                        MessageTriggerType::End);
        entry.endSent = true;
    }

    void PlaybackEngine::sendPauseOnce (PlayingSlot& entry)
    {
        sendAlternatingOnce (entry, MessageTriggerType::Pause, entry.pauseSent, entry.resumeSent);
    }

    void PlaybackEngine::sendResumeOnce (PlayingSlot& entry)
    {
        sendAlternatingOnce (entry, MessageTriggerType::Resume, entry.resumeSent, entry.pauseSent);
    }

    // Pause and Resume messages take turns: each goes out once, and again only after the other.
    void PlaybackEngine::sendAlternatingOnce (PlayingSlot& entry, int triggerType, bool& sent, bool& otherSent)
    {
        const juce::String what = triggerType == MessageTriggerType::Pause ? "Pause" : "Resume";
        if (sent)
        {
            writeLog (what + " message already sent for: " + entry.slot->title);
            return;
        }
        writeLog ("Sending " + what + " event messages for: " + entry.slot->title);
        listener->slotEventMessagesDue (*entry.slot, triggerType);
        sent = true;
        otherSent = false;
    }

    void PlaybackEngine::removeEntry (PlayingSlot* entry)
    {
        for (auto it = playingSlots.begin(); it != playingSlots.end(); ++it)
        {
            if (it->get() == entry)
            {
                auto owned = std::move (*it);
                playingSlots.erase (it);
                retireChain (*owned);
                // A fade must not outlive its entry: left over, it would fade out, pause or stop
                // the slot's next start.
                if (findEntry (owned->slot) == nullptr)
                    fades.forget (owned->slot);
                // Nothing is left to resume: PLAY must not stay lit for a pause of nothing.
                if (playingSlots.empty())
                    globalPaused = false;
                else if (owned->isPaused)
                    pausedEntryLeft();
                return;
            }
        }
    }

    void PlaybackEngine::removeStoppedEntries()
    {
        for (size_t i = 0; i < playingSlots.size();)
        {
            auto* entry = playingSlots[i].get();
            if (entry->slot == nullptr || entry->playState == PlayState::Stopped)
                removeEntry (entry);
            else
                ++i;
        }
    }

    float PlaybackEngine::targetGainFor (const PlayingSlot& entry) const
    {
        if (entry.slot == nullptr)
            return 0.0f;

        const auto& rules = entry.startedAs;
        float gain = volume.gain() * rules.volume;
        if (entry.isPlaylist && entry.itemIndex >= 0 && entry.itemIndex < (int) rules.playlistItems.size())
            gain *= rules.playlistItems[(size_t) entry.itemIndex].volume;
        return gain;
    }

    PlayingSlot* PlaybackEngine::findEntry (const SlotData* slot) const
    {
        if (slot == nullptr)
            return nullptr;
        for (auto& entry : playingSlots)
            if (entry != nullptr && entry->slot == slot)
                return entry.get();
        return nullptr;
    }

    const SlotData& PlaybackEngine::rulesOf (const SlotData& slot) const
    {
        if (auto* entry = findEntry (&slot))
            return entry->startedAs;
        return slot;
    }

    bool PlaybackEngine::hasPausedEntries() const
    {
        return std::any_of (playingSlots.begin(), playingSlots.end(), [] (const auto& e) { return e->isPaused; });
    }

    void PlaybackEngine::forgetSlot (SlotData* slot)
    {
        if (slot == nullptr)
            return;

        fades.forget (slot);

        while (auto* entry = findEntry (slot))
        {
            sendEndOnce (*entry);
            stopEntryAtOnce (*entry);
            removeEntry (entry);
        }
    }

    //==============================================================================
    void PlaybackEngine::handleSongButtonClick (SlotData* slot)
    {
        if (slot == nullptr)
            return;

        writeLog ("=== handleSongButtonClick called ===");
        writeLog ("Slot mode: " + juce::String (slot->slotMode));

        if (auto* entry = findEntry (slot); entry != nullptr && entry->playState == PlayState::Playing)
        {
            writeLog ("Button is playing, stopping it");
            stopSongButton (slot);
            return;
        }

        // The file is asked about once for the whole click: the start goes by the same answer.
        const auto fileAnswer = askFileForStart (*slot);
        switch (checkContent (*slot, true, fileAnswer))
        {
            case Content::some:
                writeLog ("Has content - calling playSongButton");
                playSongButton (slot, fileAnswer);
                break;
            case Content::fileDoesNotAnswer:
                // The slot has a file: the editor is no answer to a disk that is slow or silent.
                refuseForSilentFile (*slot);
                break;
            case Content::none:
                writeLog ("No content - showing slot edit dialog");
                listener->slotEditRequested (*slot);
                break;
        }
    }

    std::optional<MediaPresence::StartAnswer> PlaybackEngine::askFileForStart (const SlotData& slot)
    {
        if (slot.slotMode != SlotMode::Single)
            return std::nullopt;
        // A listed slot is not started again: its file is not asked about.
        if (const auto* entry = findEntry (&slot))
            return entry->startedAs.filePath.isNotEmpty() ? MediaPresence::StartAnswer::there : MediaPresence::StartAnswer::notThere;
        return MediaPresence::get().checkForStart (slot.filePath);
    }

    // Whether the slot has something to play (a file that is there, playlist items, or a scene),
    // with the lines a click (forClick) or a start writes about it. A single slot goes by the
    // answer its start was given of its file.
    PlaybackEngine::Content PlaybackEngine::checkContent (const SlotData& slot, bool forClick,
                                                          std::optional<MediaPresence::StartAnswer> fileAnswer)
    {
        switch (slot.slotMode)
        {
            case SlotMode::Single:
            {
                const auto answer = fileAnswer.value_or (MediaPresence::StartAnswer::notThere);
                const bool hasSong = answer == MediaPresence::StartAnswer::there;
                writeLog ("Single mode - hasSong: " + boolText (hasSong));
                if (answer == MediaPresence::StartAnswer::noAnswer)
                    return Content::fileDoesNotAnswer;
                return hasSong ? Content::some : Content::none;
            }
            case SlotMode::Playlist:
            {
                const bool hasItems = ! slot.playlistItems.empty();
                writeLog ("Playlist mode - playlist size: " + juce::String ((int) slot.playlistItems.size()));
                if (forClick)
                    writeLog ("Playlist mode - hasContent: " + boolText (hasItems));
                return hasItems ? Content::some : Content::none;
            }
            case SlotMode::Scene:
                writeLog (forClick ? "Scene mode - hasContent: true" : "Scene mode - always has content");
                return Content::some;
            default:
                return Content::none;
        }
    }

    // A start refused because its file's disk gave no answer within the start's wait: the file may
    // well be there, so the status line says what it says of a file that cannot be loaded.
    void PlaybackEngine::refuseForSilentFile (const SlotData& slot)
    {
        writeLog ("WARNING: File does not answer: " + slot.filePath);
        notify (PlaybackNotice::fileFailed, &slot);
    }

    bool PlaybackEngine::playSongButton (SlotData* slot, std::optional<MediaPresence::StartAnswer> fileAnswer)
    {
        writeLog ("=== playSongButton called ===");
        if (slot == nullptr)
        {
            writeLog ("ERROR: button is nullptr");
            return false;
        }

        writeLog ("Slot mode: " + juce::String (slot->slotMode));
        if (! fileAnswer.has_value())
            fileAnswer = askFileForStart (*slot);
        switch (checkContent (*slot, false, fileAnswer))
        {
            case Content::some:
                break;
            case Content::fileDoesNotAnswer:
                refuseForSilentFile (*slot);
                return false;
            case Content::none:
                writeLog ("ERROR: No content to play");
                return false;
        }

        // Without a running output nothing would be heard: the start is refused, so that nobody
        // (an operator, a remote peer) takes a silent cue for a playing one. Slots that play
        // already stay listed and sound again when the output comes back, but a start asked for
        // again meanwhile is refused all the same: it is not heard either. A scene plays no audio.
        auto* entry = findEntry (slot);
        const bool scene = entry != nullptr ? entry->isScene : slot->slotMode == SlotMode::Scene;
        if (! scene && ! outputs.mainOutputRuns())
        {
            refuseForNoOutput (*slot);
            return false;
        }
        if (entry != nullptr)
        {
            writeLog ("Button is already playing");
            return true;
        }

        if (slot->slotMode == SlotMode::Playlist)
            return startPlaylist (*slot);
        if (slot->slotMode == SlotMode::Scene)
            return startScene (*slot);
        return startSingle (*slot);
    }

    void PlaybackEngine::refuseForNoOutput (const SlotData& slot)
    {
        writeLog ("ERROR: No audio output device is running - slot not started");
        notify (PlaybackNotice::noOutput, &slot);
    }

    bool PlaybackEngine::startHeard (PlayingSlot& entry, const SlotData& slot)
    {
        entry.transport->start();
        if (! waitUntilHeard (entry))
        {
            retireChain (entry);
            refuseForNoOutput (slot);
            return false;
        }
        globalPaused = false;
        return true;
    }

    bool PlaybackEngine::waitUntilHeard (PlayingSlot& entry)
    {
        auto* device = outputs.mainDeviceManager.getCurrentAudioDevice();
        if (entry.chain == nullptr || holdNextStart || device == nullptr)
            return true;

        // An output that played a block within the last three periods (one, and room for the
        // jitter of a loaded machine) plays the start in its next one: the start stands at once
        // (should the output stall just then, the timer drops the start unheard, with "stopped").
        // One that has been silent for longer may be stalling (its server hangs): the start
        // stands only once the output has played it, and is refused when the output stops
        // counting as running first, within half a second or so.
        const auto rate = device->getCurrentSampleRate();
        const auto periodMs = rate > 0.0 ? 1000.0 * device->getCurrentBufferSizeSamples() / rate : 0.0;
        const auto silentMs = juce::Time::getMillisecondCounter() - outputs.sessionStage.getLastBlockMs();
        if (silentMs <= (juce::uint32) (3.0 * periodMs) + 1)
            return true;

        while (! entry.chain->output->hasSounded())
        {
            if (! outputs.mainOutputRuns())
                return false;
            juce::Thread::sleep (1);
        }
        entry.heard = true;
        return true;
    }

    void PlaybackEngine::dropUnheardEntries()
    {
        // Waiting to be heard: listed with audio, not held, and never played yet.
        const auto waiting = [] (PlayingSlot& entry)
        {
            if (entry.heard || entry.chain == nullptr || entry.slot == nullptr)
                return false;
            entry.heard = entry.chain->output->hasSounded();
            return ! entry.heard && ! entry.chain->output->isHoldRequested();
        };

        bool anyWaiting = false;
        for (auto& entry : playingSlots)
            anyWaiting = waiting (*entry) || anyWaiting;
        if (! anyWaiting || outputs.mainOutputRuns())
            return;

        for (size_t i = 0; i < playingSlots.size();)
        {
            auto* entry = playingSlots[i].get();
            if (! waiting (*entry))
            {
                ++i;
                continue;
            }

            auto* slot = entry->slot;
            sendEndOnce (*entry);
            stopEntryAtOnce (*entry);
            removeEntry (entry);
            refuseForNoOutput (*slot);
            listener->playbackFeedback ("/zentrel/status", { juce::var ("stopped") });
        }
    }

    void PlaybackEngine::makeRoomFor (SlotData& slot)
    {
        if (slot.singlePlayback)
        {
            if (! playingSlots.empty())
            {
                fadeOutAllSongs();
                globalPaused = false;
            }
            return;
        }

        auto fadeTimeFor = [this] (const PlayingSlot& e) { return e.startedAs.useFadeOut ? fadeOutTime : 0.0f; };

        if ((int) playingSlots.size() >= maxPlayingEntries)
        {
            auto* oldest = playingSlots.front().get();
            if (oldest->slot != nullptr && ! oldest->isScene)
            {
                auto* oldestSlot = oldest->slot;
                const float fadeTime = fadeTimeFor (*oldest);

                if (fadeTime > 0.0f)
                {
                    startFadeOut (oldest->slot, fadeTime, false, true);
                    notify (PlaybackNotice::oldestFadedOut, oldestSlot);
                }
                else
                {
                    retireChain (*oldest);
                    sendEndOnce (*oldest);
                    setPlayState (*oldest->slot, PlayState::Stopped);
                    removeEntry (oldest);
                    notify (PlaybackNotice::oldestStopped, oldestSlot);
                }
            }
        }

        for (auto& entry : playingSlots)
        {
            if (entry->slot == nullptr || ! entry->startedAs.singlePlayback || entry->isScene)
                continue;

            const float fadeTime = fadeTimeFor (*entry);
            if (fadeTime > 0.0f)
            {
                startFadeOut (entry->slot, fadeTime, false, true);
            }
            else
            {
                retireChain (*entry);
                sendEndOnce (*entry);
                setPlayState (*entry->slot, PlayState::Stopped);
            }
        }

        removeStoppedEntries();
    }

    bool PlaybackEngine::startSingle (SlotData& slot)
    {
        // The file opens before anything else is touched: a start that fails leaves the other
        // slots sounding as they were.
        auto chain = chains.open (slot.filePath, slot.startTime);
        if (chain == nullptr)
        {
            writeLog ("ERROR: Could not load audio file: " + slot.filePath);
            notify (PlaybackNotice::fileFailed, &slot);
            return false;
        }

        makeRoomFor (slot);

        const float fadeIn = slot.useFadeIn ? fadeInTime : 0.0f;

        auto entry = std::make_unique<PlayingSlot> (&slot, std::move (chain));
        entry->id = nextEntryId++;
        entry->setGain (fadeIn > 0.0f ? 0.0f : targetGainFor (*entry));
        attachChain (*entry);
        if (! startHeard (*entry, slot))
            return false;

        entry->lastPosition = slot.startTime;
        entry->triggeredMarkers.clear();
        auto* listed = entry.get();
        playingSlots.push_back (std::move (entry));

        if (! listed->startSent)
        {
            listener->slotEventMessagesDue (slot, MessageTriggerType::Start);
            listed->startSent = true;
        }

        setPlayState (slot, PlayState::Playing);
        listener->playbackFeedback ("/zentrel/status", { juce::var ("playing") });
        if (fadeIn > 0.0f)
            startFadeIn (&slot, fadeIn);
        runTimer();

        writeLog ("Started: " + slot.title);
        notify (PlaybackNotice::slotStarted, &slot, {}, 0, (int) playingSlots.size());
        return true;
    }

    bool PlaybackEngine::startPlaylist (SlotData& slot)
    {
        const auto& items = slot.playlistItems;
        std::unique_ptr<PlaybackChain> chain;
        int index = 0;

        // Items whose files do not answer are skipped as unreadable ones are. The walk as a whole
        // waits for them about as long as one open may; an item after that still gets a short
        // while, which a file on a disk that answers needs only a fraction of.
        constexpr int walkFloorMs = 50;
        const auto walkEnd = juce::Time::getMillisecondCounter() + (juce::uint32) ChainLoader::fileWaitMs;
        for (; index < (int) items.size(); ++index)
        {
            const auto left = (juce::int64) walkEnd - (juce::int64) juce::Time::getMillisecondCounter();
            const int waitMs = (int) juce::jlimit ((juce::int64) walkFloorMs, (juce::int64) ChainLoader::fileWaitMs, left);
            chain = chains.open (items[(size_t) index].filePath, items[(size_t) index].startTime, waitMs);
            if (chain != nullptr)
                break;
            writeLog ("ERROR: Could not load playlist item: " + items[(size_t) index].title + " - skipping");
            notify (PlaybackNotice::playlistItemSkipped, &slot, items[(size_t) index].title);
        }

        if (chain == nullptr)
        {
            notify (PlaybackNotice::playlistFailed, &slot);
            return false;
        }

        makeRoomFor (slot);

        const auto& item = items[(size_t) index];
        const float fadeIn = slot.useFadeIn ? fadeInTime : 0.0f;

        writeLog ("Setting playback position to: " + juce::String (item.startTime) + "s");

        auto entry = std::make_unique<PlayingSlot> (&slot, std::move (chain));
        entry->id = nextEntryId++;
        entry->isPlaylist = true;
        entry->itemIndex = index;
        entry->setGain (fadeIn > 0.0f ? 0.0f : targetGainFor (*entry));
        attachChain (*entry);
        writeLog ("Starting audio transport...");
        if (! startHeard (*entry, slot))
            return false;

        writeLog ("Creating PlayingSlot object...");
        // The lengths are read in the background: a file that does not answer must not hold up
        // the start. Until they arrive the playlist counts its positions from the current item.
        writeLog ("Caching playlist item durations (" + juce::String ((int) items.size()) + " items)...");
        std::vector<juce::String> paths;
        for (const auto& it : items)
            paths.push_back (it.filePath);
        chains.readDurations (std::move (paths), [engine = juce::WeakReference<PlaybackEngine> (this), slotPointer = &slot,
                                                  entryId = entry->id] (std::vector<double> lengths)
        {
            if (engine != nullptr)
                engine->durationsRead (slotPointer, entryId, lengths);
        });

        auto* listed = entry.get();
        playingSlots.push_back (std::move (entry));
        writeLog ("Playlist started, initializing marker tracking...");
        listed->lastPosition = 0.0;
        listed->triggeredMarkers.clear();

        writeLog ("Sending Start event messages for playlist mode...");
        if (! listed->startSent)
        {
            listener->slotEventMessagesDue (slot, MessageTriggerType::Start);
            listed->startSent = true;
        }
        writeLog ("Playlist initialization complete.");

        setPlayState (slot, PlayState::Playing);
        listener->playbackFeedback ("/zentrel/status", { juce::var ("playing") });
        if (fadeIn > 0.0f)
            startFadeIn (&slot, fadeIn);
        runTimer();

        scheduleUpcoming (*listed, index + 1 >= (int) items.size());

        notify (PlaybackNotice::playlistItemStarted, &slot, item.title, index, (int) items.size());
        return true;
    }

    void PlaybackEngine::durationsRead (SlotData* slot, juce::uint64 entryId, const std::vector<double>& lengths)
    {
        auto* entry = findEntry (slot);
        if (entry == nullptr || entry->id != entryId)
            return;

        // Lengths that were still being counted come in again, with the others as they were.
        const bool again = ! entry->itemDurations.empty();
        const auto before = entry->itemDurations;
        const auto& items = entry->startedAs.playlistItems;
        entry->itemDurations.clear();
        entry->totalDuration = 0.0;
        for (size_t k = 0; k < items.size() && k < lengths.size(); ++k)
        {
            const double length = juce::jmax (0.0, lengths[k]);
            entry->itemDurations.push_back (length);
            entry->totalDuration += length;

            if (again)
            {
                if (k < before.size() && before[k] != length)
                    writeLog ("  Duration counted for item " + juce::String ((int) k + 1) + ": " + items[k].title + ": "
                              + twoDecimals (length) + "s");
                continue;
            }
            writeLog ("  Reading duration for item " + juce::String ((int) k + 1) + ": " + items[k].title);
            if (lengths[k] >= 0.0)
                writeLog ("    Duration: " + twoDecimals (lengths[k]) + "s");
            else
                writeLog ("    WARNING: Could not read duration, using 0.0s");
        }
        writeLog ("Duration caching complete. Total playlist duration: " + twoDecimals (entry->totalDuration) + "s");
    }

    bool PlaybackEngine::startScene (SlotData& slot)
    {
        makeRoomFor (slot);

        writeLog ("Scene mode: Executing " + juce::String ((int) slot.sceneMessages.size()) + " message(s)");

        std::vector<SceneMessage> immediate, delayed, atEnd;
        for (const auto& message : slot.sceneMessages)
        {
            if (! message.enabled)
            {
                writeLog ("  Skipping disabled message: " + message.name);
                continue;
            }
            if (message.trigger == SceneTrigger::Start)
                immediate.push_back (message);
            else if (message.trigger == SceneTrigger::Delay)
                delayed.push_back (message);
            else if (SceneTrigger::isEnd (message.trigger))
                atEnd.push_back (message);
        }

        for (const auto& message : immediate)
            listener->sceneMessageDue (message);

        // Delays add up in 64 bits and are clamped to what a timer takes, so long delays never
        // wrap round to "now".
        const auto timerMs = [] (juce::int64 ms) { return (int) juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<int>::max(), ms); };
        juce::int64 total = 0;
        for (const auto& message : delayed)
        {
            total += juce::jmax (0, message.delayMs);
            sceneTasks.schedule (timerMs (total), [this, message]
                                 {
                                     listener->sceneMessageDue (message);
                                 });
        }

        const int endCount = (int) atEnd.size();
        if (! atEnd.empty())
        {
            auto group = std::make_shared<std::vector<SceneMessage>> (std::move (atEnd));
            sceneTasks.schedule (timerMs (total), [this, group]
                                 {
                                     for (const auto& message : *group)
                                         listener->sceneMessageDue (message);
                                 });
        }

        const double displayTime = juce::jmax ((double) total / 1000.0, 2.0);
        setPlayState (slot, PlayState::Playing);

        auto entry = std::make_unique<PlayingSlot> (&slot, nullptr);
        entry->id = nextEntryId++;
        entry->isScene = true;
        entry->sceneStartMs = juce::Time::currentTimeMillis();
        entry->sceneDuration = displayTime;
        const auto entryId = entry->id;
        playingSlots.push_back (std::move (entry));

        auto* slotPointer = &slot;
        sceneTasks.schedule (timerMs (juce::jmax (total, (juce::int64) 2000)), [this, slotPointer, entryId] { endSceneDisplay (slotPointer, entryId); });

        const int sent = (int) (immediate.size() + delayed.size()) + endCount;
        notify (PlaybackNotice::sceneExecuted, &slot, {}, 0, sent);
        runTimer();
        writeLog ("Scene executed: " + slot.title + " (" + juce::String (sent) + "/" + juce::String (sent) + " messages sent)");
        return true;
    }

    void PlaybackEngine::endSceneDisplay (SlotData* slot, juce::uint64 entryId)
    {
        auto* entry = findEntry (slot);
        if (entry == nullptr || entry->id != entryId || entry->playState != PlayState::Playing)
            return;

        setPlayState (*slot, PlayState::Stopped);
        removeEntry (entry);
    }

    //==============================================================================
    void PlaybackEngine::initializeEndpointVolumeControl (const juce::String& deviceName)
    {
        volume.initializeEndpointVolumeControl (deviceName, outputs.mainDeviceManager.getCurrentAudioDeviceType());
    }

    void PlaybackEngine::masterLevelChanged (float level)
    {
        listener->volumeLevelChanged (level);
    }

    void PlaybackEngine::muteChanged (bool muted)
    {
        listener->muteStateChanged (muted);
    }

    void PlaybackEngine::volumeFeedback (const juce::String& address, const juce::var& value)
    {
        listener->playbackFeedback (address, { value });
    }

    void PlaybackEngine::talkSwitched (bool on, float reduction)
    {
        notify (on ? PlaybackNotice::talkOn : PlaybackNotice::talkOff, nullptr, {}, 0, 0, reduction);
    }

}
