#include <gtest/gtest.h>
#include "TestSupport.h"

#include "playback/ReadAheadSource.h"

using namespace zentrel::playback;

using namespace zentrel;

namespace
{
    // Sample n of every channel is (n + 1) / 1e6, so a read shows where it came from. Optionally
    // holds every read until released, as a stalled network disk would.
    struct CountingSource : juce::PositionableAudioSource
    {
        explicit CountingSource (juce::int64 totalLength) : length (totalLength) {}

        void prepareToPlay (int, double) override {}
        void releaseResources() override {}
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            if (stalled)
                release.wait (-1);
            for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
                for (int i = 0; i < info.numSamples; ++i)
                    info.buffer->setSample (ch, info.startSample + i, position + i < length ? (float) (position + i + 1) * 1.0e-6f : 0.0f);
            position += info.numSamples;
        }
        void setNextReadPosition (juce::int64 p) override { position = p; }
        juce::int64 getNextReadPosition() const override { return position; }
        juce::int64 getTotalLength() const override { return length; }
        bool isLooping() const override { return false; }

        juce::int64 length, position = 0;
        std::atomic<bool> stalled { false };
        juce::WaitableEvent release { true };
    };

    float sampleAt (ReadAheadSource& source, int count, int index)
    {
        juce::AudioBuffer<float> buffer (2, count);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        return buffer.getSample (1, index);
    }
}

TEST (ReadAhead, DeliversTheSourceInOrderAndAfterJumps)
{
    auto counting = std::make_unique<CountingSource> (200000);
    ReadAheadSource source (std::move (counting), 1000, 8);

    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 60; ++block) // crosses many queue blocks and waits for the reader
    {
        ASSERT_TRUE (source.waitUntilReady (5000, 512));
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        for (int i = 0; i < 512; i += 97)
            ASSERT_FLOAT_EQ (buffer.getSample (0, i), (float) (block * 512 + i + 1) * 1.0e-6f) << block;
    }
    EXPECT_EQ (source.getNextReadPosition(), 60 * 512);

    source.setNextReadPosition (150000);
    EXPECT_EQ (source.getNextReadPosition(), 150000);
    ASSERT_TRUE (source.waitUntilReady (5000, 256));
    EXPECT_FLOAT_EQ (sampleAt (source, 256, 0), 150001 * 1.0e-6f);

    // Past the end: silence, and the position moves on so the end is noticed.
    source.setNextReadPosition (199900);
    ASSERT_TRUE (source.waitUntilReady (5000, 512));
    juce::AudioBuffer<float> tail (2, 512);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (tail));
    EXPECT_FLOAT_EQ (tail.getSample (0, 99), 200000 * 1.0e-6f);
    EXPECT_EQ (tail.getMagnitude (100, 412), 0.0f);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (tail));
    EXPECT_GT (source.getNextReadPosition(), 200000);
}

TEST (ReadAhead, AStalledDiskNeverBlocksTheAudioSide)
{
    auto counting = std::make_unique<CountingSource> (100000);
    auto* raw = counting.get();
    raw->stalled = true;
    ReadAheadSource source (std::move (counting), 1000, 8);

    // The reader hangs in its first read; the audio side gets silence at once, and no time passes.
    EXPECT_FALSE (source.waitUntilReady (50));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (sampleAt (source, 512, 10), 0.0f);
    EXPECT_EQ (source.getNextReadPosition(), 0);

    // The disk answers: the audio continues from where it was.
    raw->stalled = false;
    raw->release.signal();
    ASSERT_TRUE (source.waitUntilReady (5000, 512));
    EXPECT_FLOAT_EQ (sampleAt (source, 512, 0), 1.0e-6f);
}

// A file whose reads stop in the middle (its share stopped answering) silences only itself: the
// other files go on being read, and letting go of the stuck one waits only a moment. Its thread
// ends once the read returns.
TEST (ReadAhead, AReadThatNeverReturnsHoldsUpNoOtherSourceNorItsOwner)
{
    auto stuckSource = std::make_unique<CountingSource> (1000000);
    auto* raw = stuckSource.get();
    auto stuck = std::make_unique<ReadAheadSource> (std::move (stuckSource), 1000, 8);
    ASSERT_TRUE (stuck->waitUntilReady (5000, 4000));
    raw->stalled = true;
    // The queue frees a block as it plays, and the next read hangs.
    for (int i = 0; i < 20; ++i)
        sampleAt (*stuck, 512, 0);
    juce::Thread::sleep (200);

    ReadAheadSource healthy (std::make_unique<CountingSource> (200000), 1000, 8);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 60; ++block)
    {
        ASSERT_TRUE (healthy.waitUntilReady (5000, 512)) << "a stuck read elsewhere held this file up, block " << block;
        healthy.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        ASSERT_FLOAT_EQ (buffer.getSample (0, 0), (float) (block * 512 + 1) * 1.0e-6f) << block;
    }

    const auto before = juce::Time::getMillisecondCounter();
    stuck.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 1000u) << "letting go of the stuck file waited for its read";
    EXPECT_EQ (ReadAheadSource::getStuckReaderCount(), 1);

    // The read returns at last: its thread ends and lets go of the source.
    raw->stalled = false;
    raw->release.signal();
    EXPECT_TRUE (test::waitUntil ([] { return ReadAheadSource::getStuckReaderCount() == 0; }, 5000));
}
