#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <atomic>

namespace zentrel::playback
{
    // The last link of a slot's chain, the one the mixer plays. It passes its input through, or
    // holds it: a hold asked for on the message thread takes effect at the next audio block, with
    // a short fade, and from then on the input is not pulled at all, so its position stands still.
    // Neither side ever waits for the other: pausing never depends on the device calling back.
    class HoldableSource : public juce::AudioSource
    {
    public:
        explicit HoldableSource (juce::AudioTransportSource* inputToUse) : input (inputToUse) {}

        void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
        void releaseResources() override;
        void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

        // Message thread: hold or release. Takes effect at the next audio block.
        void setHeld (bool shouldHold) noexcept { holdRequested.store (shouldHold, std::memory_order_release); }
        bool isHoldRequested() const noexcept { return holdRequested.load (std::memory_order_acquire); }
        // The audio side has taken the hold (the input stands still).
        bool isHeldAtOutput() const noexcept { return heldAtOutput.load (std::memory_order_acquire); }
        // A block of the input has gone to the output since its transport started: the chain has
        // been played. The silence of a transport not started yet (the mixer plays the chain while
        // its file is read ahead) does not count.
        bool hasSounded() const noexcept { return sounded.load (std::memory_order_acquire); }

        static constexpr int rampSamples = 256;

    private:
        juce::AudioTransportSource* input;
        std::atomic<bool> holdRequested { false };
        std::atomic<bool> heldAtOutput { false };
        std::atomic<bool> sounded { false };   // written by the audio side only

        // Audio thread only.
        bool held = false;
    };
}
