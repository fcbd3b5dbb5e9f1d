#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <memory>

namespace zentrel::playback
{
    // The last stage of the main output chain: the program's own "session" volume and mute.
    // The message thread sets the values; the audio thread applies them with a short ramp, so a
    // change never clicks. It also keeps the peak of what it hands to the device.
    class SessionVolumeSource : public juce::AudioSource
    {
    public:
        explicit SessionVolumeSource (juce::AudioSource* inputToUse) : input (inputToUse) {}

        void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
        void releaseResources() override;
        void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

        void setVolume (float scalar) noexcept { volume.store (juce::jlimit (0.0f, 1.0f, scalar)); }
        float getVolume() const noexcept { return volume.load(); }
        void setMuted (bool m) noexcept { muted.store (m); }
        bool isMuted() const noexcept { return muted.load(); }

        // The largest magnitude handed to the device since the last call, and the number of
        // blocks rendered so far.
        float takeOutputPeak() noexcept { return outputPeak.exchange (0.0f); }
        juce::int64 getBlocksRendered() const noexcept { return blocksRendered.load(); }
        // When the device last asked for a block, or was about to start
        // (juce::Time::getMillisecondCounter).
        juce::uint32 getLastBlockMs() const noexcept { return lastBlockMs.load(); }

        // Notes the number of the first block after this call that is not silent (-1 until then).
        void armSoundDetector() noexcept { firstSoundBlock.store (-1); soundDetectorArmed.store (true); }
        juce::int64 getFirstSoundBlock() const noexcept { return firstSoundBlock.load(); }

    private:
        juce::AudioSource* input;
        std::atomic<float> volume { 1.0f };
        std::atomic<bool> muted { false };
        std::atomic<float> outputPeak { 0.0f };
        std::atomic<juce::int64> blocksRendered { 0 };
        std::atomic<juce::uint32> lastBlockMs { 0 };
        std::atomic<bool> soundDetectorArmed { false };
        std::atomic<juce::int64> firstSoundBlock { -1 };
        float appliedGain = 1.0f; // audio thread only
    };

    // The volume controls of the system: the program's session volume and mute (the stage
    // above, always present once bound) and the output device's own volume, which is the ALSA
    // mixer's playback volume of the main device's sound card when there is one.
    class SystemVolume
    {
    public:
        explicit SystemVolume (SessionVolumeSource& session);
        ~SystemVolume();

        // Session: the remembered values go in before the binding; reads before the binding give
        // 100 % and not muted, writes before it change nothing, as for a missing session.
        void presetSession (float scalar, bool muted);
        void bindSession();
        void releaseSession();
        bool hasSession() const { return sessionBound; }
        void setSessionVolume (float scalar);
        float getSessionVolume() const;
        void setSessionMute (bool muted);
        bool getSessionMute() const;

        // Endpoint: binds the mixer of the card whose name the output device name starts with
        // (or the default mixer for an empty name) when the device is an ALSA one; logs the
        // steps. Returns whether a volume control was found.
        bool bindEndpoint (const juce::String& deviceName, const juce::String& deviceTypeName);
        void releaseEndpoint();
        bool hasEndpoint() const;
        bool setEndpointVolume (float scalar);
        bool getEndpointVolume (float& scalar);

    private:
        SessionVolumeSource& session;
        bool sessionBound = false;
        struct Endpoint;
        std::unique_ptr<Endpoint> endpoint;
    };
}
