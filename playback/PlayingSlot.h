#pragma once

#include "model/ShowRecords.h"
#include "playback/ChainLoader.h"

#include <memory>
#include <set>
#include <vector>

namespace zentrel::playback
{
    // One entry of the playing list: a slot that sounds, is paused, or a scene whose display runs.
    struct PlayingSlot
    {
        PlayingSlot (zentrel::model::SlotData* slot, std::unique_ptr<PlaybackChain> chain);
        ~PlayingSlot();

        zentrel::model::SlotData* slot = nullptr;                        // not owned; stable for the slot's life
        std::unique_ptr<PlaybackChain> chain;            // null for a scene
        juce::AudioTransportSource* transport = nullptr; // the chain's transport, or null

        // The gain the chain plays at (set on the chain's end, which the audio thread reads
        // safely; the transport's own gain stays at 1). Nothing, and 0, without a chain.
        void setGain (float gain);
        float getGain() const;

        // What the slot held when the entry started. The sound plays, loops, fades, pauses and
        // stops by it whatever the slot is given meanwhile (a paste, an edit, a dropped file, a
        // clear): a playing file whose slot became a scene is still a file that stops, and a
        // running scene whose slot now holds a file still runs its time.
        zentrel::model::SlotData startedAs;
        // What the slot held when its record was emptied while this entry faded out after the
        // stop that came first: the End messages at the fade's end are its. Null otherwise.
        std::unique_ptr<zentrel::model::SlotData> emptiedRecord;
        // What the engine last showed on the slot for this entry. The slot's own field may be
        // written by others meanwhile (a clear marks it stopped while its sound fades out).
        int playState = zentrel::model::PlayState::Playing;
        // The main output has played a block of it: it has been heard (or is being heard).
        bool heard = false;

        bool isPaused = false;
        bool isPlaylist = false;
        int itemIndex = 0;
        std::vector<double> itemDurations;
        double totalDuration = 0.0;
        bool isScene = false;
        juce::int64 sceneStartMs = 0;
        double sceneDuration = 5.0;
        double lastPosition = 0.0;
        std::set<int> triggeredMarkers;
        bool startSent = false, pauseSent = false, resumeSent = false, endSent = false;

        juce::uint64 id = 0;                             // tells entries of the same slot apart
        std::shared_ptr<UpcomingItem> upcoming;          // the next playlist item, opened ahead
        void dropUpcoming();
        // Since when (seconds of the engine's clock) the entry waits, held at the end of its item,
        // for the next item to open; below 0 while it does not wait.
        double waitingSince = -1.0;
    };
}
