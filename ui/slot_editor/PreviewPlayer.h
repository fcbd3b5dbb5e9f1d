#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <functional>
#include <memory>

#include "playback/HoldableSource.h"
#include "playback/ReadAheadSource.h"

namespace zentrel::ui::slot_editor
{
    // The slot editor's preview: one file played on the monitor output, beside whatever else that
    // output plays. The file is read ahead on a thread of the preview's own, so the monitor device's
    // audio callback never reads the disk. A stop only holds the chain (the audio side fades it out at
    // its next block), so the window never waits for the monitor device, even one that has died.
    // The file is opened off the message thread too: opening can take long (a compressed file
    // without an index is counted through to find its length, a disk may be slow to wake).
    // Message thread only.
    class PreviewPlayer
    {
    public:
        PreviewPlayer();
        ~PreviewPlayer();

        // Takes down what there is and opens the file in the background. Once its reader is there,
        // builds the chain at `startSeconds` (or where setPosition put it meanwhile) on the device
        // manager that `manager` gives then, and calls `opened` with whether the chain was built
        // (not when a tearDown or another open came first).
        void open (const juce::File& file, std::function<juce::AudioDeviceManager*()> manager, double startSeconds,
                   std::function<void (bool built)> opened);
        // An open is under way.
        bool isOpening() const { return opening; }
        // Builds the chain for the reader on the device manager and positions it (not started).
        // False when there is no reader or it holds no audio.
        bool build (std::unique_ptr<juce::AudioFormatReader> reader, juce::AudioDeviceManager& manager, double startSeconds);
        // Takes the chain down (and drops an open under way); the monitor device keeps running its
        // other callbacks.
        void tearDown();

        bool hasChain() const { return transport != nullptr; }
        void start();
        void stop();
        bool isPlaying() const;
        double getPosition() const;
        void setPosition (double seconds);
        double getLengthInSeconds() const;
        void setGain (float gain);
        float getGain() const { return hold != nullptr ? hold->getGain() : 0.0f; }

    private:
        juce::AudioDeviceManager* deviceManager = nullptr;
        std::unique_ptr<zentrel::playback::ReadAheadSource> readAhead;
        std::unique_ptr<juce::AudioTransportSource> transport;
        std::unique_ptr<zentrel::playback::HoldableSource> hold;
        juce::AudioSourcePlayer player;
        double sampleRate = 0.0;

        int openRequest = 0;      // each open has a number; a reader of an older one is dropped
        bool opening = false;
        double openStart = 0.0;   // where the chain being opened starts

        JUCE_DECLARE_WEAK_REFERENCEABLE (PreviewPlayer)
    };
}
