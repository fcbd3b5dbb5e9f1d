#include <gtest/gtest.h>
#include "TestSupport.h"

#include "playback/ReadAheadSource.h"

#include <cmath>
#include <vector>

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
            {
                held = true;
                release.wait (-1);
                held = false;
            }
            if (firstRead.load() < 0)
                firstRead.store (position);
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
        std::atomic<bool> held { false };           // a read waits for the release now
        std::atomic<juce::int64> firstRead { -1 };   // where the first read began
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

// Blocks from before a jump never stand between the jump and its sound: not when the source was
// placed only after its queue had filled (a start whose message thread was held between making the
// chain and placing it), not when it jumps while it plays (a loop point, a seek). The audio side
// asks for a block every 5 ms; the new place sounds from its first sample after a read, with at
// most a block or two of silence (that the reader has not been given the CPU in time).
TEST (ReadAhead, AJumpSoundsFromItsNewPlaceAtOnce)
{
    struct Case
    {
        const char* what;
        int placedAfterMs;          // how long the source rests full before the jump
        bool playing;               // blocks are played before the jump
        std::vector<juce::int64> jumps;   // made one right after the other; the last one counts
    };
    const Case cases[] = {
        { "placed 1 ms after its queue filled", 1, false, { 120000 } },
        { "placed 5 ms after its queue filled", 5, false, { 120000 } },
        { "placed 50 ms after its queue filled", 50, false, { 120000 } },
        { "a jump ahead while playing", 50, true, { 150000 } },
        { "a jump back while playing (a loop point)", 50, true, { 3000 } },
        { "two jumps at once while playing", 50, true, { 90000, 40000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ReadAheadSource source (std::make_unique<CountingSource> (200000), 1000, 8);
        juce::AudioBuffer<float> buffer (2, 512);
        if (c.playing)
        {
            for (int block = 0; block < 20; ++block)
            {
                ASSERT_TRUE (source.waitUntilReady (5000, 512));
                source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
            }
        }
        // The queue full (the 7 blocks it holds, the one under way included), as it is when the
        // start comes late enough, or often while a file plays.
        ASSERT_TRUE (source.waitUntilReady (5000, 6500));
        juce::Thread::sleep (c.placedAfterMs);

        for (auto jump : c.jumps)
            source.setNextReadPosition (jump);
        const auto target = c.jumps.back();

        if (! c.playing)
        {
            // What a start waits for: a healthy read, not the bound.
            const auto before = juce::Time::getMillisecondCounter();
            EXPECT_TRUE (source.waitUntilReady (200, 512)) << "not ready while blocks from before the jump were queued";
            EXPECT_LT (juce::Time::getMillisecondCounter() - before, 200u);
        }

        // The device asks in its own time, not right after the jump.
        int silent = 0;
        for (; silent < 40; ++silent)
        {
            juce::Thread::sleep (5);
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
            if (buffer.getMagnitude (0, 512) > 0.0f)
                break;
        }
        EXPECT_LE (silent, 2) << "silent blocks after the jump";
        EXPECT_FLOAT_EQ (buffer.getSample (0, 0), (float) (target + 1) * 1.0e-6f) << "the first sound was not the new place";
        EXPECT_FLOAT_EQ (buffer.getSample (1, 511), (float) (target + 512) * 1.0e-6f);
    }
}

// A source made to wait for its start reads nothing before it, and its first read is where it
// was placed: a cue that starts in the middle of its file reads nothing of its beginning.
TEST (ReadAhead, ASourceThatWaitsForItsStartReadsFirstWhereItWasPlaced)
{
    auto counting = std::make_unique<CountingSource> (200000);
    auto* raw = counting.get();
    ReadAheadSource source (std::move (counting), 1000, 8, {}, ReadAheadSource::Begin::whenStarted);
    ASSERT_TRUE (source.isReading());
    source.setNextReadPosition (0);   // as a transport does when the source is given to it
    juce::Thread::sleep (30);
    EXPECT_EQ (raw->firstRead.load(), -1) << "read before it was started";
    EXPECT_FALSE (source.waitUntilReady (0, 1));

    source.setNextReadPosition (77000);
    source.startReading();
    ASSERT_TRUE (source.waitUntilReady (2000, 512));
    EXPECT_EQ (raw->firstRead.load(), 77000);
    EXPECT_FLOAT_EQ (sampleAt (source, 512, 0), 77001 * 1.0e-6f);
}

// A jump drops what was read for the old place: a block queued before it, or one being read when it
// came, never sounds after it, whether or not the reader has got round to the jump yet. From the
// jump on, what sounds is the new place and what follows it in order (silence while the disk is
// late): a loop back never plays the bit after the loop's end once more.
TEST (ReadAhead, NothingReadBeforeAJumpSoundsAfterIt)
{
    struct Case
    {
        const char* what;
        bool heldInARead;       // the reader is in a read of the old place when the jump comes
        juce::int64 target;
    };
    const Case cases[] = {
        { "a loop back while the reader is held in a read", true, 3000 },
        { "a jump ahead while the reader is held in a read", true, 150000 },
        { "a loop back while the reader rests with its queue full", false, 3000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto counting = std::make_unique<CountingSource> (200000);
        auto* raw = counting.get();
        ReadAheadSource source (std::move (counting), 1000, 8);
        const juce::ScopeGuard letGo { [raw] { raw->stalled = false; raw->release.signal(); } };

        juce::AudioBuffer<float> buffer (2, 512);
        for (int block = 0; block < 20; ++block)
        {
            ASSERT_TRUE (source.waitUntilReady (5000, 512));
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        }
        ASSERT_TRUE (source.waitUntilReady (5000, 6500));   // the queue full of what follows
        if (c.heldInARead)
        {
            // Playing on frees a block; the reader's next read hangs.
            raw->stalled = true;
            for (int i = 0; i < 2; ++i)
                source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
            ASSERT_TRUE (zentrel::test::waitUntil ([raw] { return raw->held.load(); }, 5000));
        }

        source.setNextReadPosition (c.target);

        // Each sample that sounds must be the next one from the target on.
        auto next = c.target;
        auto play = [&] (int callbacks)
        {
            for (int i = 0; i < callbacks; ++i)
            {
                source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
                auto heard = next;
                for (int ch = 0; ch < 2; ++ch)
                {
                    heard = next;
                    for (int s = 0; s < 512; ++s)
                    {
                        const auto v = buffer.getSample (ch, s);
                        if (v == 0.0f)
                            continue;
                        ASSERT_EQ ((juce::int64) std::llround ((double) v * 1.0e6) - 1, heard++)
                            << "callback " << i << ", sample " << s << " sounded from elsewhere";
                    }
                }
                next = heard;
                juce::Thread::sleep (2);
            }
        };
        ASSERT_NO_FATAL_FAILURE (play (5));
        if (c.heldInARead)
        {
            raw->stalled = false;
            raw->release.signal();
        }
        ASSERT_NO_FATAL_FAILURE (play (30));
        EXPECT_GT (next, c.target + 5000) << "the new place never sounded";
    }
}
