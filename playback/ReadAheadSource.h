#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>

namespace zentrel::playback
{
    // Reads a source ahead of playback on a background thread and hands the blocks to the audio
    // thread through a lock-free queue. The audio side never waits: when the disk falls behind it
    // plays silence for that moment instead of blocking the device.
    //
    // A jump (setNextReadPosition, on the message thread) starts a new generation; blocks of an
    // older generation still queued are dropped by the audio side as it meets them.
    class ReadAheadSource : public juce::PositionableAudioSource, private juce::TimeSliceClient
    {
    public:
        ReadAheadSource (std::unique_ptr<juce::PositionableAudioSource> source, juce::TimeSliceThread& thread,
                         int samplesPerBlock = 2048, int numBlocks = 24);
        ~ReadAheadSource() override;

        void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
        void releaseResources() override;
        void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

        void setNextReadPosition (juce::int64 newPosition) override;
        juce::int64 getNextReadPosition() const override { return playPosition.load(); }
        juce::int64 getTotalLength() const override { return totalLength; }
        bool isLooping() const override { return false; }

        // Waits (bounded) until at least `samples` of audio from the current position are queued,
        // or the rest of the file is.
        bool waitUntilReady (int timeoutMs, int samples = 1);

    private:
        int useTimeSlice() override;

        struct BlockInfo
        {
            juce::int64 start = 0;
            int length = 0;
            juce::uint32 generation = 0;
        };

        std::unique_ptr<juce::PositionableAudioSource> source;
        juce::TimeSliceThread& thread;
        const int blockSamples;
        // A full queue holds at least 245 ms (23 blocks of 2048 samples at 192 kHz; nearly a
        // second at 48 kHz): looking again after 100 ms leaves most of it still queued, and the
        // reader wakes ten times a second per playing slot instead of for every block.
        static constexpr int fullQueueWaitMs = 100;
        const juce::int64 totalLength;

        juce::AudioBuffer<float> storage;          // numBlocks x blockSamples, two channels
        std::vector<BlockInfo> blocks;
        juce::AbstractFifo fifo;

        std::atomic<juce::int64> requestedPosition { 0 };
        std::atomic<juce::uint32> requestGeneration { 1 };
        std::atomic<juce::int64> playPosition { 0 };

        // Reader thread only.
        juce::uint32 producerGeneration = 0;
        juce::int64 producerPosition = 0;

        // Audio thread only.
        juce::uint32 consumerGeneration = 0;
        juce::int64 consumerPosition = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadAheadSource)
    };
}
