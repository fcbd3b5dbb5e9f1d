#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <memory>

#include "playback/HoldableSource.h"
#include "playback/ReadAheadSource.h"

namespace zentrel::ui::slot_editor
{
    // The slot editor's preview: one file played on the monitor output, beside whatever else that
    // output plays. The file is read ahead on a thread of the preview's own, so the monitor device's
    // audio callback never reads the disk. A stop only holds the chain (the audio side fades it out at
    // its next block), so the window never waits for the monitor device, even one that has died.
    // Message thread only.
    class PreviewPlayer
    {
    public:
        PreviewPlayer();
        ~PreviewPlayer();

        // Builds the chain for the file on the device manager and positions it (not started).
        // False when no reader can be made for the file.
        bool build (juce::AudioFormatManager& formats, const juce::File& file, juce::AudioDeviceManager& manager,
                    double startSeconds);
        // Takes the chain down; the monitor device keeps running its other callbacks.
        void tearDown();

        bool hasChain() const { return transport != nullptr; }
        void start();
        void stop();
        bool isPlaying() const;
        double getPosition() const;
        void setPosition (double seconds);
        double getLengthInSeconds() const;
        void setGain (float gain);
        float getGain() const { return transport != nullptr ? transport->getGain() : 0.0f; }

    private:
        juce::TimeSliceThread readThread { "Preview read-ahead" };
        juce::AudioDeviceManager* deviceManager = nullptr;
        std::unique_ptr<zentrel::playback::ReadAheadSource> readAhead;
        std::unique_ptr<juce::AudioTransportSource> transport;
        std::unique_ptr<zentrel::playback::HoldableSource> hold;
        juce::AudioSourcePlayer player;
        double sampleRate = 0.0;
    };
}
