#include "playback/PlaybackEngine.h"
#include "playback/AudioFileInfo.h"
#include "app/Log.h"
#include "app/Texts.h"

namespace zentrel
{
    namespace
    {
        constexpr int maxPlayingEntries = 3;
        constexpr juce::uint32 startPrefillTimeoutMs = 500;
        constexpr juce::uint32 loaderPrefillTimeoutMs = 2000;

        void writeLog (const juce::String& line) { log::write (line); }

        juce::String boolText (bool b) { return b ? "true" : "false"; }

        juce::String twoDecimals (double v) { return juce::String (v, 2); }

        bool isSceneSlot (const SlotData& slot) { return slot.slotMode == SlotMode::Scene; }

        // Opens a file and builds its playback chain; null when no reader opens it or it holds no
        // audio. Safe on any thread.
        std::unique_ptr<PlaybackChain> openChainFor (juce::AudioFormatManager& formats, juce::TimeSliceThread& thread,
                                                     const juce::String& path)
        {
            if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
                return nullptr;

            const juce::File file (path);
            if (! file.existsAsFile())
                return nullptr;

            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            if (reader == nullptr || reader->sampleRate <= 0.0 || reader->lengthInSamples <= 0 || reader->numChannels == 0)
                return nullptr;

            auto chain = std::make_unique<PlaybackChain>();
            chain->sourceSampleRate = reader->sampleRate;
            auto readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
            chain->readerSource = readerSource.get();
            chain->buffer = std::make_unique<ReadAheadSource> (std::move (readerSource), thread);
            chain->transport = std::make_unique<juce::AudioTransportSource>();
            chain->transport->setSource (chain->buffer.get(), 0, nullptr, chain->sourceSampleRate, 2);
            chain->output = std::make_unique<HoldableSource> (chain->transport.get());
            return chain;
        }

        // Puts the chain at a position (seconds of the file) before it is prepared: the read-ahead
        // then starts filling from there.
        void positionUnprepared (PlaybackChain& chain, double seconds)
        {
            const auto sample = (juce::int64) (juce::jmax (0.0, seconds) * chain.sourceSampleRate);
            chain.buffer->setNextReadPosition (sample);
        }

        // Reads the upcoming playlist item ahead of the timer, off the message thread.
        class UpcomingItemJob : public juce::ThreadPoolJob
        {
        public:
            UpcomingItemJob (juce::AudioFormatManager& f, juce::TimeSliceThread& t, std::vector<PlaylistItem> playlist,
                             std::shared_ptr<UpcomingItem> upcoming, double rate, int blockSamples)
                : juce::ThreadPoolJob ("upcoming playlist item"), formats (f), thread (t), items (std::move (playlist)),
                  target (std::move (upcoming)), sampleRate (rate), blockSize (blockSamples)
            {
            }

            JobStatus runJob() override
            {
                for (int i = target->firstIndex; i < (int) items.size(); ++i)
                {
                    if (shouldExit() || target->abandoned.load())
                        break;

                    auto chain = openChainFor (formats, thread, items[(size_t) i].filePath);
                    if (chain == nullptr)
                    {
                        target->failedIndices.push_back (i);
                        continue;
                    }

                    positionUnprepared (*chain, items[(size_t) i].startTime);
                    if (sampleRate > 0.0 && blockSize > 0)
                    {
                        chain->output->prepareToPlay (blockSize, sampleRate);
                        // In short steps, so that a shutdown or a stopped slot need not wait.
                        const auto end = juce::Time::getMillisecondCounter() + loaderPrefillTimeoutMs;
                        while (! shouldExit() && ! target->abandoned.load() && ! chain->buffer->waitUntilReady (20, blockSize * 2)
                               && juce::Time::getMillisecondCounter() < end)
                        {
                        }
                    }

                    target->itemIndex = i;
                    target->chain = std::move (chain);
                    target->state.store (UpcomingItem::Ready, std::memory_order_release);
                    return jobHasFinished;
                }

                target->state.store (UpcomingItem::Failed, std::memory_order_release);
                return jobHasFinished;
            }

        private:
            juce::AudioFormatManager& formats;
            juce::TimeSliceThread& thread;
            std::vector<PlaylistItem> items;
            std::shared_ptr<UpcomingItem> target;
            double sampleRate;
            int blockSize;
        };
    }

    //==============================================================================
    namespace
    {
        std::atomic<int> liveChains { 0 };
    }

    PlaybackChain::PlaybackChain() { ++liveChains; }

    PlaybackChain::~PlaybackChain()
    {
        // Each link reads from the next: the last one goes first.
        output.reset();
        transport.reset();
        buffer.reset();
        --liveChains;
    }

    int PlaybackChain::getLiveCount() noexcept { return liveChains.load(); }

    PlayingSlot::PlayingSlot (SlotData* s, std::unique_ptr<PlaybackChain> c)
        : slot (s), chain (std::move (c)), transport (chain != nullptr ? chain->transport.get() : nullptr)
    {
    }

    PlayingSlot::~PlayingSlot()
    {
        dropUpcoming();
    }

    void PlayingSlot::dropUpcoming()
    {
        // A job still opening it ends at its next step instead of finishing for nobody.
        if (upcoming != nullptr)
            upcoming->abandoned.store (true);
        upcoming.reset();
    }

    //==============================================================================
    void PlaybackEngine::DelayedTasks::schedule (int delayMs, std::function<void()> task)
    {
        tasks.push_back ({ juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, delayMs), nextOrder++, std::move (task) });
        rearm();
    }

    void PlaybackEngine::DelayedTasks::clear()
    {
        tasks.clear();
        stopTimer();
    }

    void PlaybackEngine::DelayedTasks::rearm()
    {
        if (tasks.empty())
        {
            stopTimer();
            return;
        }

        double first = tasks.front().dueMs;
        for (auto& t : tasks)
            first = juce::jmin (first, t.dueMs);
        startTimer (juce::jmax (1, (int) std::ceil (first - juce::Time::getMillisecondCounterHiRes())));
    }

    void PlaybackEngine::DelayedTasks::timerCallback()
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        std::vector<Task> due;
        for (auto it = tasks.begin(); it != tasks.end();)
        {
            if (it->dueMs <= now + 0.5)
            {
                due.push_back (std::move (*it));
                it = tasks.erase (it);
            }
            else
            {
                ++it;
            }
        }

        std::sort (due.begin(), due.end(), [] (const Task& a, const Task& b)
                   { return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.order < b.order; });
        rearm();
        for (auto& task : due)
            task.run();
    }

    //==============================================================================
    PlaybackEngine::PlaybackEngine()
    {
        registerAudioFormats (formatManager);
        readAheadThread.startThread (juce::Thread::Priority::high);

        outputs.onMainDeviceChanged = [this]
        {
            if (! linkToMasterVolume)
                return;
            auto* device = outputs.mainDeviceManager.getCurrentAudioDevice();
            systemVolume.bindEndpoint (device != nullptr ? device->getName() : juce::String(),
                                       outputs.mainDeviceManager.getCurrentAudioDeviceType());
            if (device != nullptr)
                writeLog ("Reinitialized endpoint volume control for device: " + device->getName());
            else
                writeLog ("Reinitialized endpoint volume control (system default)");
        };
    }

    PlaybackEngine::~PlaybackEngine()
    {
        shutdown();
        loader.removeAllJobs (true, 10000);
        readAheadThread.stopThread (4000);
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

        loader.removeAllJobs (true, 10000);
        sceneTasks.clear();
        for (auto& entry : playingSlots)
            retireChain (*entry);
        playingSlots.clear();
        activeFades.clear();
        outputs.shutdown();
        systemVolume.releaseEndpoint();
        systemVolume.releaseSession();
    }

    double PlaybackEngine::nowSeconds() const
    {
        return clock ? clock() : juce::Time::getMillisecondCounterHiRes() / 1000.0;
    }

    void PlaybackEngine::status (const juce::String& text, int ms)
    {
        if (showStatusMessage)
            showStatusMessage (text, ms);
    }

    void PlaybackEngine::runTimer()
    {
        if (ensureTimerRunning)
            ensureTimerRunning();
    }

    void PlaybackEngine::waitForLoader (int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (loader.getNumJobs() > 0 && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (2);
    }

    //==============================================================================
    std::unique_ptr<PlaybackChain> PlaybackEngine::openChain (const juce::String& path, juce::String*)
    {
        return openChainFor (formatManager, readAheadThread, path);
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
        entry.chain->output->setHeld (held);
    }

    void PlaybackEngine::holdEntry (PlayingSlot& entry)
    {
        setHeld (entry, true);
    }

    void PlaybackEngine::setPlayState (SlotData& slot, int state)
    {
        slot.playState = state;
        if (state == PlayState::Stopped)
        {
            slot.position = 0.0;
            slot.length = 0.0;
        }
        if (onPlayStateChanged)
            onPlayStateChanged (slot);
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
        if (sendEventMessages)
            sendEventMessages (*entry.slot, MessageTriggerType::End);
        entry.endSent = true;
    }

    void PlaybackEngine::sendPauseOnce (PlayingSlot& entry)
    {
        if (entry.pauseSent)
        {
            writeLog ("Pause message already sent for: " + entry.slot->title);
            return;
        }
        writeLog ("Sending Pause event messages for: " + entry.slot->title);
        if (sendEventMessages)
            sendEventMessages (*entry.slot, MessageTriggerType::Pause);
        entry.pauseSent = true;
        entry.resumeSent = false;
    }

    void PlaybackEngine::sendResumeOnce (PlayingSlot& entry)
    {
        if (entry.resumeSent)
        {
            writeLog ("Resume message already sent for: " + entry.slot->title);
            return;
        }
        writeLog ("Sending Resume event messages for: " + entry.slot->title);
        if (sendEventMessages)
            sendEventMessages (*entry.slot, MessageTriggerType::Resume);
        entry.resumeSent = true;
        entry.pauseSent = false;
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
                return;
            }
        }
    }

    void PlaybackEngine::removeStoppedEntries()
    {
        for (size_t i = 0; i < playingSlots.size();)
        {
            auto* entry = playingSlots[i].get();
            if (entry->slot == nullptr || entry->slot->playState == PlayState::Stopped)
                removeEntry (entry);
            else
                ++i;
        }
    }

    float PlaybackEngine::targetGainFor (const PlayingSlot& entry) const
    {
        if (entry.slot == nullptr)
            return 0.0f;

        float gain = volumeLevel / 100.0f * entry.slot->volume;
        if (entry.isPlaylist && entry.itemIndex >= 0 && entry.itemIndex < (int) entry.slot->playlistItems.size())
            gain *= entry.slot->playlistItems[(size_t) entry.itemIndex].volume;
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

    bool PlaybackEngine::hasPausedEntries() const
    {
        return std::any_of (playingSlots.begin(), playingSlots.end(), [] (const auto& e) { return e->isPaused; });
    }

    void PlaybackEngine::forgetSlot (SlotData* slot)
    {
        if (slot == nullptr)
            return;

        activeFades.erase (std::remove_if (activeFades.begin(), activeFades.end(),
                                           [slot] (const SlotFade& f) { return f.slot == slot; }),
                           activeFades.end());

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

        if (findEntry (slot) != nullptr && slot->playState == PlayState::Playing)
        {
            writeLog ("Button is playing, stopping it");
            stopSongButton (slot);
            return;
        }

        bool hasContent = false;
        switch (slot->slotMode)
        {
            case SlotMode::Single:
                hasContent = slot->audioFileExists();
                writeLog ("Single mode - hasSong: " + boolText (hasContent));
                break;
            case SlotMode::Playlist:
                hasContent = ! slot->playlistItems.empty();
                writeLog ("Playlist mode - playlist size: " + juce::String ((int) slot->playlistItems.size()));
                writeLog ("Playlist mode - hasContent: " + boolText (hasContent));
                break;
            case SlotMode::Scene:
                hasContent = true;
                writeLog ("Scene mode - hasContent: true");
                break;
            default:
                break;
        }

        if (hasContent)
        {
            writeLog ("Has content - calling playSongButton");
            playSongButton (slot);
        }
        else
        {
            writeLog ("No content - showing slot edit dialog");
            if (showSlotEditDialog)
                showSlotEditDialog (*slot);
        }
    }

    void PlaybackEngine::playSongButton (SlotData* slot)
    {
        writeLog ("=== playSongButton called ===");
        if (slot == nullptr)
        {
            writeLog ("ERROR: button is nullptr");
            return;
        }

        writeLog ("Slot mode: " + juce::String (slot->slotMode));
        bool hasContent = false;
        switch (slot->slotMode)
        {
            case SlotMode::Single:
                hasContent = slot->audioFileExists();
                writeLog ("Single mode - hasSong: " + boolText (hasContent));
                break;
            case SlotMode::Playlist:
                hasContent = ! slot->playlistItems.empty();
                writeLog ("Playlist mode - playlist size: " + juce::String ((int) slot->playlistItems.size()));
                break;
            case SlotMode::Scene:
                hasContent = true;
                writeLog ("Scene mode - always has content");
                break;
            default:
                break;
        }

        if (! hasContent)
        {
            writeLog ("ERROR: No content to play");
            return;
        }

        if (findEntry (slot) != nullptr)
        {
            writeLog ("Button is already playing");
            return;
        }

        if (slot->slotMode == SlotMode::Playlist)
            startPlaylist (*slot);
        else if (slot->slotMode == SlotMode::Scene)
            startScene (*slot);
        else
            startSingle (*slot);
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

        auto fadeTimeFor = [this] (const SlotData& s) { return s.useFadeOut ? fadeOutTime : 0.0f; };

        if ((int) playingSlots.size() >= maxPlayingEntries)
        {
            auto* oldest = playingSlots.front().get();
            if (oldest->slot != nullptr && ! oldest->isScene)
            {
                const auto name = fileNameWithoutExtension (oldest->slot->filePath);
                const float fadeTime = fadeTimeFor (*oldest->slot);

                if (fadeTime > 0.0f)
                {
                    startFadeOut (oldest->slot, fadeTime, false, true);
                    status ("Max " + juce::String (maxPlayingEntries) + " playbacks - fading out oldest: " + name);
                }
                else
                {
                    retireChain (*oldest);
                    sendEndOnce (*oldest);
                    setPlayState (*oldest->slot, PlayState::Stopped);
                    removeEntry (oldest);
                    status ("Max " + juce::String (maxPlayingEntries) + " playbacks - stopped oldest: " + name);
                }
            }
        }

        for (auto& entry : playingSlots)
        {
            if (entry->slot == nullptr || ! entry->slot->singlePlayback || entry->isScene)
                continue;

            const float fadeTime = fadeTimeFor (*entry->slot);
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
        auto chain = openChain (slot.filePath);
        if (chain == nullptr)
        {
            writeLog ("ERROR: Could not load audio file: " + slot.filePath);
            status ("Error: Could not load audio file");
            return false;
        }

        makeRoomFor (slot);

        const float fadeIn = slot.useFadeIn ? fadeInTime : 0.0f;
        positionUnprepared (*chain, slot.startTime);

        auto entry = std::make_unique<PlayingSlot> (&slot, std::move (chain));
        entry->id = nextEntryId++;
        entry->transport->setGain (fadeIn > 0.0f ? 0.0f : targetGainFor (*entry));
        attachChain (*entry);
        entry->transport->start();
        globalPaused = false;

        entry->lastPosition = slot.startTime;
        entry->triggeredMarkers.clear();
        auto* listed = entry.get();
        playingSlots.push_back (std::move (entry));

        if (! listed->startSent)
        {
            if (sendEventMessages)
                sendEventMessages (slot, MessageTriggerType::Start);
            listed->startSent = true;
        }

        setPlayState (slot, PlayState::Playing);
        if (sendOscFeedback)
            sendOscFeedback ("/zentrel/status", { juce::var ("playing") });
        if (fadeIn > 0.0f)
            startFadeIn (&slot, fadeIn);
        runTimer();

        writeLog ("Started: " + slot.title);
        status (getText ("status_now_playing") + ": " + fileNameWithoutExtension (slot.filePath) + " ("
                + juce::String ((int) playingSlots.size()) + " total)");
        return true;
    }

    bool PlaybackEngine::startPlaylist (SlotData& slot)
    {
        const auto& items = slot.playlistItems;
        std::unique_ptr<PlaybackChain> chain;
        int index = 0;

        for (; index < (int) items.size(); ++index)
        {
            chain = openChain (items[(size_t) index].filePath);
            if (chain != nullptr)
                break;
            writeLog ("ERROR: Could not load playlist item: " + items[(size_t) index].title + " - skipping");
            status ("Error loading: " + items[(size_t) index].title + " - skipping...");
        }

        if (chain == nullptr)
        {
            status ("Error: Could not load any playlist items");
            return false;
        }

        makeRoomFor (slot);

        const auto& item = items[(size_t) index];
        const float fadeIn = slot.useFadeIn ? fadeInTime : 0.0f;

        writeLog ("Setting playback position to: " + juce::String (item.startTime) + "s");
        positionUnprepared (*chain, item.startTime);

        auto entry = std::make_unique<PlayingSlot> (&slot, std::move (chain));
        entry->id = nextEntryId++;
        entry->isPlaylist = true;
        entry->itemIndex = index;
        entry->transport->setGain (fadeIn > 0.0f ? 0.0f : targetGainFor (*entry));
        attachChain (*entry);
        writeLog ("Starting audio transport...");
        entry->transport->start();
        globalPaused = false;

        writeLog ("Creating PlayingSlot object...");
        writeLog ("Caching playlist item durations (" + juce::String ((int) items.size()) + " items)...");
        for (size_t k = 0; k < items.size(); ++k)
        {
            writeLog ("  Reading duration for item " + juce::String ((int) k + 1) + ": " + items[k].title);
            std::unique_ptr<juce::AudioFormatReader> reader;
            if (juce::File::isAbsolutePath (items[k].filePath) && juce::File (items[k].filePath).existsAsFile())
                reader.reset (formatManager.createReaderFor (juce::File (items[k].filePath)));

            if (reader != nullptr && reader->sampleRate > 0.0)
            {
                const double length = (double) reader->lengthInSamples / reader->sampleRate;
                entry->itemDurations.push_back (length);
                entry->totalDuration += length;
                writeLog ("    Duration: " + twoDecimals (length) + "s");
            }
            else
            {
                entry->itemDurations.push_back (0.0);
                writeLog ("    WARNING: Could not read duration, using 0.0s");
            }
        }
        writeLog ("Duration caching complete. Total playlist duration: " + twoDecimals (entry->totalDuration) + "s");

        auto* listed = entry.get();
        playingSlots.push_back (std::move (entry));
        writeLog ("Playlist started, initializing marker tracking...");
        listed->lastPosition = 0.0;
        listed->triggeredMarkers.clear();

        writeLog ("Sending Start event messages for playlist mode...");
        if (! listed->startSent)
        {
            if (sendEventMessages)
                sendEventMessages (slot, MessageTriggerType::Start);
            listed->startSent = true;
        }
        writeLog ("Playlist initialization complete.");

        setPlayState (slot, PlayState::Playing);
        if (sendOscFeedback)
            sendOscFeedback ("/zentrel/status", { juce::var ("playing") });
        if (fadeIn > 0.0f)
            startFadeIn (&slot, fadeIn);
        runTimer();

        scheduleUpcoming (*listed, index + 1 >= (int) items.size());

        status (getText ("status_now_playing") + ": " + item.title + " [" + juce::String (index + 1) + "/"
                + juce::String ((int) items.size()) + "]");
        return true;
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
            if (executeSceneMessage)
                executeSceneMessage (message);

        // Delays add up in 64 bits and are clamped to what a timer takes, so long delays never
        // wrap round to "now".
        const auto timerMs = [] (juce::int64 ms) { return (int) juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<int>::max(), ms); };
        juce::int64 total = 0;
        for (const auto& message : delayed)
        {
            total += juce::jmax (0, message.delayMs);
            sceneTasks.schedule (timerMs (total), [this, message]
                                 {
                                     if (executeSceneMessage)
                                         executeSceneMessage (message);
                                 });
        }

        const int endCount = (int) atEnd.size();
        if (! atEnd.empty())
        {
            auto group = std::make_shared<std::vector<SceneMessage>> (std::move (atEnd));
            sceneTasks.schedule (timerMs (total), [this, group]
                                 {
                                     for (const auto& message : *group)
                                         if (executeSceneMessage)
                                             executeSceneMessage (message);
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
        const auto text = "Scene executed: " + slot.title + " (" + juce::String (sent) + "/" + juce::String (sent) + " messages sent)";
        status (text);
        runTimer();
        writeLog (text);
        return true;
    }

    void PlaybackEngine::endSceneDisplay (SlotData* slot, juce::uint64 entryId)
    {
        auto* entry = findEntry (slot);
        if (entry == nullptr || entry->id != entryId || slot->playState != PlayState::Playing)
            return;

        setPlayState (*slot, PlayState::Stopped);
        removeEntry (entry);
    }

    //==============================================================================
    void PlaybackEngine::startFadeOut (SlotData* slot, float seconds, bool pauseAfter, bool stopAfter)
    {
        if (slot == nullptr || seconds <= 0.0f)
            return;

        activeFades.erase (std::remove_if (activeFades.begin(), activeFades.end(),
                                           [slot] (const SlotFade& f) { return f.slot == slot; }),
                           activeFades.end());

        float startGain = slot->volume;
        if (auto* entry = findEntry (slot); entry != nullptr && entry->transport != nullptr)
            startGain = entry->transport->getGain();

        SlotFade fade;
        fade.slot = slot;
        fade.isFadeOut = true;
        fade.pauseAfter = pauseAfter;
        fade.stopAfter = stopAfter;
        fade.startGain = startGain;
        fade.targetGain = 0.0f;
        fade.startTime = nowSeconds();
        fade.duration = seconds;
        activeFades.push_back (fade);
    }

    void PlaybackEngine::startFadeIn (SlotData* slot, float seconds)
    {
        if (slot == nullptr || seconds <= 0.0f)
            return;

        activeFades.erase (std::remove_if (activeFades.begin(), activeFades.end(),
                                           [slot] (const SlotFade& f) { return f.slot == slot; }),
                           activeFades.end());

        auto* entry = findEntry (slot);

        SlotFade fade;
        fade.slot = slot;
        fade.isFadeIn = true;
        fade.startGain = 0.0f;
        fade.targetGain = entry != nullptr ? targetGainFor (*entry) : volumeLevel / 100.0f * slot->volume;
        fade.startTime = nowSeconds();
        fade.duration = seconds;
        activeFades.push_back (fade);

        if (entry != nullptr && entry->transport != nullptr)
            entry->transport->setGain (0.0f);
    }

    void PlaybackEngine::processFades()
    {
        if (activeFades.empty())
            return;

        const double now = nowSeconds();

        for (size_t i = 0; i < activeFades.size();)
        {
            auto fade = activeFades[i];
            auto* entry = findEntry (fade.slot);

            // A fade-in ends at the level the slot plays at now, so the master volume and TALK
            // count even when they change during the fade.
            if (fade.isFadeIn && entry != nullptr)
                fade.targetGain = targetGainFor (*entry);

            const double p = juce::jmin (1.0, (now - fade.startTime) / fade.duration);
            const float gain = (float) (fade.startGain + (fade.targetGain - fade.startGain) * p);

            if (entry != nullptr && entry->transport != nullptr)
                entry->transport->setGain (gain);

            if (p < 1.0)
            {
                ++i;
                continue;
            }

            activeFades.erase (activeFades.begin() + (std::ptrdiff_t) i);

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
        }
    }

    void PlaybackEngine::stopSongButton (SlotData* slot)
    {
        if (slot == nullptr)
            return;
        if (isSceneSlot (*slot))
        {
            writeLog ("Cannot stop scene slot - scenes must complete their display duration");
            return;
        }

        if (slot->useFadeOut && fadeOutTime > 0.0f)
        {
            startFadeOut (slot, fadeOutTime, false, true);
            return;
        }

        auto* entry = findEntry (slot);
        if (entry == nullptr)
            return;

        sendEndOnce (*entry);
        stopEntryAtOnce (*entry);
        writeLog ("Stopped: " + slot->title);
        if (sendOscFeedback)
            sendOscFeedback ("/zentrel/status", { juce::var ("stopped") });

        removeEntry (entry);
        collectPlayingItems();

        if (playingSlots.empty())
        {
            if (showDefaultStatus)
                showDefaultStatus();
        }
        else
        {
            status (juce::String ((int) playingSlots.size()) + " song(s) still playing");
            runTimer();
        }
    }

    void PlaybackEngine::stopSlot (SlotData* slot, bool withFade)
    {
        if (slot == nullptr)
            return;
        if (withFade && slot->useFadeOut && fadeOutTime > 0.0f)
            startFadeOut (slot, fadeOutTime, false, true);
        else
            stopSongButton (slot);
    }

    void PlaybackEngine::cueSlot (SlotData* slot)
    {
        if (slot == nullptr || findEntry (slot) != nullptr)
            return;
        holdNextStart = true;
        playSongButton (slot);
        holdNextStart = false;
        // Cued: held at its start until the next global resume.
        if (auto* entry = findEntry (slot); entry != nullptr && entry->transport != nullptr)
        {
            holdEntry (*entry);
            entry->transport->setPosition (slot->startTime);
            entry->isPaused = true;
            setPlayState (*slot, PlayState::Paused);
            globalPaused = true;
        }
    }

    void PlaybackEngine::togglePauseSongButton (SlotData* slot)
    {
        if (slot == nullptr)
            return;
        if (isSceneSlot (*slot))
        {
            writeLog ("Cannot pause scene slot - scenes must complete their display duration");
            return;
        }

        auto* entry = findEntry (slot);
        if (entry == nullptr || entry->transport == nullptr)
            return;

        // The slot's own pause and resume: what the remote slot commands do, plus the status
        // feedback and the slot's Pause or Resume messages.
        if (! entry->isPaused)
        {
            pauseEntryQuietly (slot);
            if (sendOscFeedback)
                sendOscFeedback ("/zentrel/status", { juce::var ("paused") });
            sendPauseOnce (*entry);
        }
        else
        {
            resumeEntryQuietly (slot);
            if (sendOscFeedback)
                sendOscFeedback ("/zentrel/status", { juce::var ("resumed") });
            sendResumeOnce (*entry);
        }
    }

    void PlaybackEngine::pauseAllSongs()
    {
        for (auto& entry : playingSlots)
        {
            if (entry->transport == nullptr || entry->slot == nullptr || isSceneSlot (*entry->slot))
                continue;

            if (entry->slot->useFadeOut && fadeOutTime > 0.0f)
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
        globalPaused = true;
    }

    void PlaybackEngine::resumeAllSongs()
    {
        for (auto& entry : playingSlots)
        {
            if (entry->transport == nullptr || entry->slot == nullptr || isSceneSlot (*entry->slot) || ! entry->isPaused)
                continue;

            auto* slot = entry->slot;
            activeFades.erase (std::remove_if (activeFades.begin(), activeFades.end(),
                                               [slot] (const SlotFade& f) { return f.slot == slot && f.pauseAfter; }),
                               activeFades.end());
            setHeld (*entry, false);
            setPlayState (*slot, PlayState::Playing);
            entry->isPaused = false;

            if (! entry->resumeSent)
                sendResumeOnce (*entry);

            if (slot->useFadeIn && fadeInTime > 0.0f)
                startFadeIn (slot, fadeInTime);
            else
                entry->transport->setGain (targetGainFor (*entry));
        }
        globalPaused = false;
    }

    PlaybackEngine::PauseToggle PlaybackEngine::togglePauseAll()
    {
        if (globalPaused)
        {
            resumeAllSongs();
            return PauseToggle::resumed;
        }
        if (! playingSlots.empty())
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
            if (entry->transport == nullptr || entry->slot == nullptr || isSceneSlot (*entry->slot))
                continue;

            if (entry->slot->useFadeOut && fadeOutTime > 0.0f)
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
            if (entry->slot != nullptr && ! isSceneSlot (*entry->slot) && entry->slot->useFadeOut && fadeOutTime > 0.0f)
            {
                fadeOutAllSongs();
                return;
            }
        }

        for (auto& entry : playingSlots)
        {
            if (entry->slot == nullptr || isSceneSlot (*entry->slot) || entry->isScene)
                continue;
            sendEndOnce (*entry);
            stopEntryAtOnce (*entry);
        }

        if (sendOscFeedback)
            sendOscFeedback ("/zentrel/status", { juce::var ("stopped") });

        removeStoppedEntries();
        globalPaused = false;

        if (playingSlots.empty())
        {
            if (showDefaultStatus)
                showDefaultStatus();
        }
        else
        {
            status (juce::String ((int) playingSlots.size()) + " scene(s) still active");
            runTimer();
        }

        collectPlayingItems();
    }

    TransportButtonStates PlaybackEngine::updateTransportButtonStates()
    {
        bool somethingPlays = false, somethingPaused = false, stopFadeRuns = false;
        for (auto& entry : playingSlots)
        {
            if (entry->slot != nullptr && entry->slot->playState == PlayState::Playing)
                somethingPlays = true;
            if (entry->isPaused)
                somethingPaused = true;
        }
        for (auto& fade : activeFades)
            if (fade.isFadeOut && fade.stopAfter)
                stopFadeRuns = true;

        TransportButtonStates states;
        states.playEnabled = globalPaused || somethingPaused;
        states.pauseEnabled = somethingPlays;
        states.fadeOutEnabled = somethingPlays;
        states.stopEnabled = ! playingSlots.empty();

        if (stopFadeRuns)
        {
            if (++fadeBlinkCounter >= 10)
            {
                fadeBlinkCounter = 0;
                fadeBlinkOn = ! fadeBlinkOn;
            }
            states.fadeOutColour = juce::Colour (fadeBlinkOn ? 0xffffff00 : 0xffffa500);
        }
        else
        {
            fadeBlinkCounter = 0;
            fadeBlinkOn = false;
            states.fadeOutColour = juce::Colour (0xffffa500);
        }

        if (onTransportButtonStates)
            onTransportButtonStates (states);
        return states;
    }

    //==============================================================================
    void PlaybackEngine::timerTick()
    {
        applyTalkRequest();
        processFades();
        stepTalkRamp();

        for (size_t i = 0; i < playingSlots.size();)
        {
            auto* entry = playingSlots[i].get();
            bool removed = false;
            progressEntry (*entry, removed);
            if (! removed)
                ++i;
        }

        collectPlayingItems();
        updateTransportButtonStates();
        talkBlink();

        // The duties below count elapsed time, not ticks: the main component slows its timer
        // down while the engine is idle.
        const double now = nowSeconds();
        if (userChangingVolume && now - volumeHoldStart >= volumeHoldSeconds)
            userChangingVolume = false;

        syncVolumeWithSystem();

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
        return ! playingSlots.empty() || ! activeFades.empty() || talkActive.load() || talkTogglePending.load()
            || talkRampActive;
    }

    void PlaybackEngine::progressEntry (PlayingSlot& entry, bool& removed)
    {
        auto* slot = entry.slot;

        if (entry.isScene)
        {
            if (slot != nullptr)
            {
                slot->position = (double) (juce::Time::currentTimeMillis() - entry.sceneStartMs) / 1000.0;
                slot->length = entry.sceneDuration;
                if (onPlaybackPosition)
                    onPlaybackPosition (*slot);
            }
            return;
        }

        if (entry.transport == nullptr || slot == nullptr)
            return;

        const double p = entry.transport->getCurrentPosition();
        const double length = entry.transport->getLengthInSeconds();
        const auto& items = slot->playlistItems;
        const int itemCount = (int) items.size();

        if (entry.isPlaylist)
        {
            double cumulative = p;
            for (int k = 0; k < entry.itemIndex && k < (int) entry.itemDurations.size(); ++k)
                cumulative += entry.itemDurations[(size_t) k];

            slot->position = cumulative;
            slot->length = entry.totalDuration;
            if (onPlaybackPosition)
                onPlaybackPosition (*slot);

            if (slot->slotMode == SlotMode::Playlist)
                checkTimeMarkers (entry, cumulative);
            entry.lastPosition = cumulative;
        }
        else
        {
            slot->position = p;
            slot->length = length;
            if (onPlaybackPosition)
                onPlaybackPosition (*slot);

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
        else if (slot->endTime > 0.0)
        {
            endPoint = slot->endTime;
        }

        if (entry.isPlaylist && ! entry.isPaused && entry.itemIndex == itemCount - 1 && ! slot->loop && slot->useFadeOut
            && ! entry.isScene)
        {
            const bool fadingOut = std::any_of (activeFades.begin(), activeFades.end(),
                                                [slot] (const SlotFade& f) { return f.slot == slot && f.isFadeOut; });
            const double left = endPoint - p;
            if (! fadingOut && left > 0.0 && left <= fadeOutTime)
                startFadeOut (slot, fadeOutTime, false, false);
        }

        const bool ended = (! entry.transport->isPlaying() && p >= length - 0.1) || p >= endPoint - 0.05;
        if (! ended)
            return;

        if (entry.isPlaylist)
        {
            const bool hasNext = entry.itemIndex + 1 < itemCount;
            if (hasNext || slot->loop)
            {
                // The trimmed end may not be the end of the file: hold the item there meanwhile.
                setHeld (entry, true);
                swapInUpcoming (entry, ! hasNext, removed);
                return;
            }

            sendEndOnce (entry);
            stopEntryAtOnce (entry);
            writeLog ("Playlist ended: " + slot->title);
            removeEntry (&entry);
            removed = true;
            return;
        }

        if (slot->loop)
        {
            entry.transport->setPosition (slot->startTime);
            entry.transport->start();
            writeLog ("Looping song: " + slot->title + " from " + twoDecimals (slot->startTime) + "s");
            entry.triggeredMarkers.clear();
            entry.lastPosition = slot->startTime;
            return;
        }

        sendEndOnce (entry);
        stopEntryAtOnce (entry);
        writeLog ("Song ended: " + slot->title);
        removeEntry (&entry);
        removed = true;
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
            if (sendMessage)
                sendMessage (message);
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

        const auto& items = entry.slot->playlistItems;
        if (loopRestart && ! entry.slot->loop)
        {
            entry.dropUpcoming();
            return;
        }

        entry.dropUpcoming();
        auto upcoming = std::make_shared<UpcomingItem>();
        upcoming->isLoopRestart = loopRestart;
        upcoming->firstIndex = loopRestart ? 0 : entry.itemIndex + 1;
        entry.upcoming = upcoming;

        double rate = 0.0;
        int block = 0;
        if (auto* device = outputs.mainDeviceManager.getCurrentAudioDevice())
        {
            rate = device->getCurrentSampleRate();
            block = device->getCurrentBufferSizeSamples();
        }

        loader.addJob (new UpcomingItemJob (formatManager, readAheadThread, items, upcoming, rate, block), true);
    }

    bool PlaybackEngine::swapInUpcoming (PlayingSlot& entry, bool loopRestart, bool& removed)
    {
        auto* slot = entry.slot;
        const auto& items = slot->playlistItems;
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
            return false; // still opening: the item waits at its end for a tick or two

        auto ready = std::move (upcoming);

        for (int failed : ready->failedIndices)
        {
            const auto title = failed < itemCount ? items[(size_t) failed].title : juce::String();
            writeLog ("ERROR: Could not load playlist item: " + title + " - skipping");
            if (! loopRestart)
                status ("Error loading: " + title + " - skipping...");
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
        const bool fadeIn = (loopRestart ? slot->useFadeIn : item.useFadeIn) && fadeInTime > 0.0f;

        // The new item's transport was prepared on the loader thread: swapping it in here is only
        // a change of the mixer's inputs.
        retireChain (entry);
        entry.chain = std::move (ready->chain);
        entry.transport = entry.chain->transport.get();
        entry.itemIndex = index;
        entry.transport->setGain (fadeIn ? 0.0f : targetGainFor (entry));
        entry.chain->output->setHeld (entry.isPaused);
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
            const auto position = " [" + juce::String (index + 1) + "/" + juce::String (itemCount) + "]";
            writeLog ("Playlist advanced: " + item.title + position);
            status (getText ("status_now_playing") + ": " + item.title + position);
        }

        scheduleUpcoming (entry, index + 1 >= itemCount);
        return true;
    }

    void PlaybackEngine::collectPlayingItems()
    {
        std::vector<TimelineEntry> list;
        list.reserve (playingSlots.size());

        for (auto& entry : playingSlots)
        {
            if (entry->slot == nullptr)
                continue;

            const auto& slot = *entry->slot;
            TimelineEntry t;
            t.button = entry->slot;
            t.colour = slot.colour;
            t.pageIndex = findPageIndex ? findPageIndex (entry->slot) : -1;

            if (entry->isScene)
            {
                t.title = slot.title;
                t.position = (double) (juce::Time::currentTimeMillis() - entry->sceneStartMs) / 1000.0;
                t.length = entry->sceneDuration;
                t.isScene = true;
            }
            else
            {
                t.title = fileNameWithoutExtension (slot.filePath);
                const double p = entry->transport != nullptr ? entry->transport->getCurrentPosition() : 0.0;
                if (entry->isPlaylist)
                {
                    double before = 0.0;
                    for (int k = 0; k < entry->itemIndex && k < (int) entry->itemDurations.size(); ++k)
                        before += entry->itemDurations[(size_t) k];
                    t.position = before + p;
                    t.length = entry->totalDuration;
                    t.isPlaylist = true;
                }
                else
                {
                    t.position = p;
                    t.length = entry->transport != nullptr ? entry->transport->getLengthInSeconds() : 0.0;
                    t.startTrim = slot.startTime;
                    t.endTrim = slot.endTime;
                }
                t.loop = slot.loop;
                t.exclusive = slot.singlePlayback;
                t.paused = entry->isPaused;
            }
            list.push_back (std::move (t));
        }

        if (onTimelineChanged)
            onTimelineChanged (list);
    }

    void PlaybackEngine::setAllGains()
    {
        for (auto& entry : playingSlots)
            if (entry->transport != nullptr)
                entry->transport->setGain (targetGainFor (*entry));
    }

    //==============================================================================
    float PlaybackEngine::snapVolumeValue (float value, bool ctrlHeld)
    {
        if (ctrlHeld)
            return value;
        for (float stop : { 0.0f, 10.0f, 50.0f, 80.0f, 100.0f })
            if (std::abs (value - stop) <= 2.0f)
                return stop;
        return value;
    }

    juce::String PlaybackEngine::volumeLabelText (float value)
    {
        return juce::String ((int) value) + "%";
    }

    void PlaybackEngine::onVolumeSliderChanged (float value, bool mouseDownOnSlider)
    {
        userChangingVolume = true;
        volumeHoldStart = nowSeconds();
        volumeLevel = juce::jlimit (0.0f, 100.0f, value);

        if (linkToMasterVolume)
        {
            if (mouseDownOnSlider)
            {
                pendingEndpointWrite = true;
                pendingEndpointValue = volumeLevel;
            }
            else
            {
                setEndpointVolume (volumeLevel);
            }
            if (systemVolume.hasSession())
                systemVolume.setSessionVolume (1.0f);
        }
        else
        {
            setAppVolume (volumeLevel);
        }

        if (onVolumeLevelChanged)
            onVolumeLevelChanged (volumeLevel);
        if (sendOscFeedback)
            sendOscFeedback ("/zentrel/volume", { juce::var (volumeLevel / 100.0f) });

        setAllGains();
    }

    void PlaybackEngine::commitPendingEndpointWrite()
    {
        if (! pendingEndpointWrite)
            return;
        pendingEndpointWrite = false;
        setEndpointVolume (pendingEndpointValue);
    }

    void PlaybackEngine::setVolumeLevelQuietly (float value)
    {
        volumeLevel = juce::jlimit (0.0f, 100.0f, value);
        if (onVolumeLevelChanged)
            onVolumeLevelChanged (volumeLevel);
    }

    void PlaybackEngine::initializeEndpointVolumeControl (const juce::String& deviceName)
    {
        systemVolume.bindEndpoint (deviceName, outputs.mainDeviceManager.getCurrentAudioDeviceType());
    }

    void PlaybackEngine::releaseEndpointVolume() { systemVolume.releaseEndpoint(); }

    void PlaybackEngine::setEndpointVolume (float level)
    {
        if (! systemVolume.hasEndpoint())
            return;
        systemVolume.setEndpointVolume (level / 100.0f);
        lastEndpointWriteMs = juce::Time::currentTimeMillis();
    }

    float PlaybackEngine::getEndpointVolume()
    {
        if (! systemVolume.hasEndpoint())
            return 100.0f;
        if (juce::Time::currentTimeMillis() - lastEndpointWriteMs < 150)
            return volumeLevel;
        float scalar = 1.0f;
        return systemVolume.getEndpointVolume (scalar) ? scalar * 100.0f : 100.0f;
    }

    void PlaybackEngine::initializeAppVolumeControl() { systemVolume.bindSession(); }
    void PlaybackEngine::releaseAppVolume() { systemVolume.releaseSession(); }

    void PlaybackEngine::setAppVolume (float level)
    {
        if (! systemVolume.hasSession())
            return;
        writeLog ("[APP VOLUME WRITE] Setting app volume to " + juce::String (level));
        systemVolume.setSessionVolume (level / 100.0f);
    }

    float PlaybackEngine::getAppVolume() const { return systemVolume.getSessionVolume() * 100.0f; }

    void PlaybackEngine::setAppMute (bool muted) { systemVolume.setSessionMute (muted); }
    bool PlaybackEngine::getAppMute() const { return systemVolume.getSessionMute(); }

    void PlaybackEngine::toggleMute()
    {
        // The new state follows what the button shows, so mute can always be undone, whether
        // or not a session is bound.
        muteState = ! muteState;
        setAppMute (muteState);
        if (onMuteStateChanged)
            onMuteStateChanged (muteState);
        if (sendOscFeedback)
            sendOscFeedback ("/zentrel/mute", { juce::var (muteState ? 1 : 0) });
    }

    void PlaybackEngine::startVolumeSync()
    {
        syncActive = true;
        runTimer();
    }

    void PlaybackEngine::syncVolumeWithSystem()
    {
        if (! syncActive)
            return;

        // Log lines only when what they report changes: the sync runs every tick. The line is
        // built only when one of the values in it changed (building it every tick costs more
        // than the rest of an idle tick).
        auto logOnChange = [this] (const std::array<float, 3>& values, auto&& line)
        {
            if (values == lastSyncValues)
                return;
            lastSyncValues = values;
            const auto text = line();
            if (text != lastSyncLog)
                writeLog (text);
            lastSyncLog = text;
        };

        const double now = nowSeconds();
        if (syncThrottleRestart.exchange (false))
            syncThrottleStart = now;

        const bool mouseDown = isVolumeSliderMouseDown ? isVolumeSliderMouseDown() : false;
        if ((userChangingVolume || talkRampInProgress || mouseDown) && ! talkTogglePending.load())
        {
            logOnChange ({ -1.0f, (float) ((userChangingVolume ? 1 : 0) + (mouseDown ? 2 : 0)), talkRampInProgress ? 1.0f : 0.0f }, [&]
            {
                return "[SYNC BLOCKED] isUserChanging=" + boolText (userChangingVolume) + ", mouseDown=" + boolText (mouseDown)
                     + ", talkFade=" + boolText (talkRampInProgress);
            });
            syncThrottleStart = now;
            return;
        }

        // Linked to the device, its volume is read about once a second.
        if (linkToMasterVolume)
        {
            if (now - syncThrottleStart < linkedSyncSeconds)
                return;
            syncThrottleStart = now;
        }

        if (! systemVolume.hasSession() && ! systemVolume.hasEndpoint())
            return;

        // Linked to a device without a volume control of its own, there is nothing to follow: the
        // slider keeps its value rather than being pulled to 100 % every second.
        const bool compareVolume = ! linkToMasterVolume || systemVolume.hasEndpoint();
        if (compareVolume)
        {
            const float s = linkToMasterVolume ? getEndpointVolume() : getAppVolume();
            const float diff = std::abs (volumeLevel - s);
            logOnChange ({ volumeLevel, s, diff }, [&]
            {
                return "[SYNC CHECK] sliderValue=" + juce::String ((double) volumeLevel) + ", systemVolume="
                     + juce::String ((double) s) + ", diff=" + juce::String ((double) diff);
            });

            if (diff > (linkToMasterVolume ? 3.0f : 0.5f))
            {
                writeLog ("[SYNC UPDATE] Setting slider from " + juce::String ((double) volumeLevel) + " to " + juce::String ((double) s));
                volumeLevel = s;
                if (onVolumeLevelChanged)
                    onVolumeLevelChanged (volumeLevel);
            }
        }

        const bool systemMute = getAppMute();
        if (systemVolume.hasSession() && systemMute != muteState)
        {
            muteState = systemMute;
            if (onMuteStateChanged)
                onMuteStateChanged (muteState);
        }
    }

    //==============================================================================
    void PlaybackEngine::requestTalkToggle()
    {
        talkRequested.store (! talkActive.load());
        talkTogglePending.store (true);
        syncThrottleRestart.store (true);

        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
            && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread())
            runTimer();
    }

    void PlaybackEngine::applyTalkRequest()
    {
        if (! talkTogglePending.exchange (false))
            return;

        const bool on = talkRequested.load();
        talkActive.store (on);

        if (on)
        {
            savedVolume = volumeLevel;
            rampStartVolume = savedVolume;
            rampTargetVolume = (1.0f - talkVolumeReduction) * savedVolume;
            status (getText ("status_talk_mode_on") + " " + juce::String ((int) (talkVolumeReduction * 100.0f)) + "%");
        }
        else
        {
            rampStartVolume = volumeLevel;
            rampTargetVolume = savedVolume;
            status (getText ("status_talk_mode_off"));
        }

        talkRampActive = true;
        talkRampInProgress = true;
        rampStartTime = nowSeconds();
    }

    void PlaybackEngine::stepTalkRamp()
    {
        if (! talkRampActive)
        {
            talkRampInProgress = false;
            return;
        }

        talkRampInProgress = true;
        const double p = juce::jmin (1.0, (nowSeconds() - rampStartTime) / rampDuration);
        const float v = (float) (rampStartVolume + (rampTargetVolume - rampStartVolume) * p);

        volumeLevel = v;
        if (onVolumeLevelChanged)
            onVolumeLevelChanged (v);
        setAllGains();

        const auto nowMs = juce::Time::currentTimeMillis();
        if (nowMs - lastWindowsVolumeWriteMs >= 100 || p >= 1.0)
        {
            lastWindowsVolumeWriteMs = nowMs;
            if (linkToMasterVolume)
                setEndpointVolume (v);
            else
                setAppVolume (v);
        }

        if (p >= 1.0)
        {
            talkRampActive = false;
            talkRampInProgress = false;
        }
    }

    void PlaybackEngine::talkBlink()
    {
        const juce::Colour blue (0xff0000ff), lightBlue (0xff5555ff);
        juce::Colour colour = blue;

        if (talkActive.load())
        {
            if (++talkBlinkCounter >= 15)
            {
                talkBlinkCounter = 0;
                talkBlinkOn = ! talkBlinkOn;
            }
            colour = talkBlinkOn ? lightBlue : blue;
        }
        else
        {
            talkBlinkCounter = 0;
            talkBlinkOn = false;
        }

        if (onTalkButtonColour)
            onTalkButtonColour (colour);
    }

    //==============================================================================
    bool PlaybackEngine::pauseEntryQuietly (SlotData* slot)
    {
        auto* entry = slot != nullptr ? findEntry (slot) : nullptr;
        if (entry == nullptr || entry->transport == nullptr || entry->isPaused || isSceneSlot (*slot))
            return false;

        if (slot->useFadeOut && fadeOutTime > 0.0f)
        {
            startFadeOut (slot, fadeOutTime, true, false);
        }
        else
        {
            setHeld (*entry, true);
            setPlayState (*slot, PlayState::Paused);
        }
        entry->isPaused = true;
        writeLog ("Paused: " + slot->title);
        collectPlayingItems();
        return true;
    }

    bool PlaybackEngine::resumeEntryQuietly (SlotData* slot)
    {
        auto* entry = slot != nullptr ? findEntry (slot) : nullptr;
        if (entry == nullptr || entry->transport == nullptr || ! entry->isPaused || isSceneSlot (*slot))
            return false;

        // A fade that was to pause the slot must not pause it after all.
        activeFades.erase (std::remove_if (activeFades.begin(), activeFades.end(),
                                           [slot] (const SlotFade& f) { return f.slot == slot && f.pauseAfter; }),
                           activeFades.end());
        setHeld (*entry, false);
        setPlayState (*slot, PlayState::Playing);
        entry->isPaused = false;

        if (slot->useFadeIn && fadeInTime > 0.0f)
            startFadeIn (slot, fadeInTime);
        else
            entry->transport->setGain (targetGainFor (*entry));

        writeLog ("Resumed: " + slot->title);
        collectPlayingItems();
        runTimer();
        return true;
    }
}
