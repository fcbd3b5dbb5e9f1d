#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <atomic>

namespace zentrel::playback
{
    // The last link of a slot's chain, the one the mixer plays. It passes its input through at the
    // chain's gain, or holds it: a hold asked for on the message thread takes effect at the next
    // audio block, with a short fade, and from then on the input is not pulled at all, so its
    // position stands still. Neither side ever waits for the other: pausing never depends on the
    // device calling back.
    //
    // The gain lives here, not in the transport: the transport's own gain is a plain value that
    // its audio side reads while the message thread writes it without a lock, a data race. Here
    // the message thread stores it in an atomic, and the audio side moves to it over one block.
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

        // Message thread: the gain the input plays at (the transport's own stays at 1). Takes
        // effect at the next audio block, ramped over it so a change never clicks.
        void setGain (float newGain) noexcept { gain.store (newGain, std::memory_order_relaxed); }
        float getGain() const noexcept { return gain.load (std::memory_order_relaxed); }

        static constexpr int rampSamples = 256;

    private:
        juce::AudioTransportSource* input;
        std::atomic<bool> holdRequested { false };
        std::atomic<bool> heldAtOutput { false };
        std::atomic<bool> sounded { false };   // written by the audio side only
        std::atomic<float> gain { 1.0f };

        // Audio thread only.
        bool held = false;
        float appliedGain = 1.0f;   // the gain the last block ended at
    };
}
