#include "playback/ReadAheadSource.h"

#include "app/ThreadStart.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace zentrel::playback
{
    namespace
    {
        std::atomic<int> liveSources { 0 };
        std::atomic<int> stuckReaders { 0 };
        std::atomic<void (*)()> readingBegunHook { nullptr };

        void readingBegun()
        {
            if (auto* hook = readingBegunHook.load())
                hook();
        }

        juce::int64 steadyMs() noexcept
        {
            return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
        }
    }

    // What a Watch asks about: plain values that the reader and its watchers share, so that the
    // last one to let go of them never lets go of the file as well.
    struct ReadAheadSource::ReadState
    {
        // When the read under way began (steadyMs), or -1 between reads. Written by the reading
        // thread only.
        std::atomic<juce::int64> readSinceMs { -1 };
        // The source gave up on the thread, whose read has not returned yet.
        std::atomic<bool> givenUp { false };
    };

    // Everything the reading thread touches; the thread holds it as long as it runs, which can be
    // longer than the source (a read that does not return).
    struct ReadAheadSource::Reader
    {
        Reader (std::unique_ptr<juce::PositionableAudioSource> s, int samplesPerBlock, int numBlocks,
                std::function<juce::int64()> counted, bool startNow)
            : source (std::move (s)), blockSamples (samplesPerBlock),
              totalLength (source != nullptr ? source->getTotalLength() : 0),
              countedLength (std::move (counted)), lengthKnown (countedLength == nullptr),
              storage (2, samplesPerBlock * numBlocks), blocks ((size_t) numBlocks), fifo (numBlocks), started (startNow)
        {
            storage.clear();
        }

        // Written by the reading thread while the block is not queued; read by the audio side
        // and by a start that waits, which may still look at a block the reader fills anew.
        struct BlockInfo
        {
            std::atomic<juce::int64> start { 0 };
            std::atomic<int> length { 0 };
            std::atomic<juce::uint32> generation { 0 };
        };

        std::unique_ptr<juce::PositionableAudioSource> source;
        const int blockSamples;
        // Written by the reading thread only, once, when the count comes in (lengthKnown is set
        // after it).
        std::atomic<juce::int64> totalLength;
        const std::function<juce::int64()> countedLength;
        std::atomic<bool> lengthKnown;

        // While the length is rough: how far the length shown stays ahead of the position, so
        // that a play held at the rough length is not taken for one that ended (well over a tenth
        // of a second at any rate).
        static constexpr juce::int64 roughLengthLead = 65536;

        juce::AudioBuffer<float> storage;          // numBlocks x blockSamples, two channels
        std::vector<BlockInfo> blocks;
        juce::AbstractFifo fifo;
        // Held by whoever moves the queue's read end: the audio side for a callback (it only tries
        // it), the reading thread while it drops the blocks from before a jump.
        std::atomic<bool> readEndHeld { false };

        std::atomic<juce::int64> requestedPosition { 0 };
        std::atomic<juce::uint32> requestGeneration { 1 };
        std::atomic<juce::int64> playPosition { 0 };

        const std::shared_ptr<ReadState> state = std::make_shared<ReadState>();

        // Reading thread only.
        juce::uint32 producerGeneration = 0;
        juce::int64 producerPosition = 0;

        // Audio thread only.
        juce::uint32 consumerGeneration = 0;
        juce::int64 consumerPosition = 0;

        // The thread's wake-ups and its end.
        std::mutex lock;
        std::condition_variable wake, finished;
        bool ending = false, nudged = false, done = false, givenUp = false;   // under the lock
        bool started;                                                         // under the lock

        // A full queue holds at least 245 ms (23 blocks of 2048 samples at 192 kHz; nearly a
        // second at 48 kHz): looking again after 100 ms leaves most of it still queued, and the
        // reader wakes ten times a second per playing file instead of for every block.
        static constexpr int fullQueueWaitMs = 100;
        static constexpr int atTheEndWaitMs = 50;

        // Reads one block if there is room; returns how long to rest before looking again.
        int readBlock()
        {
            if (! lengthKnown.load())
            {
                const auto counted = countedLength();
                if (counted >= 0)
                {
                    totalLength.store (counted);
                    lengthKnown.store (true);
                }
            }
            const auto total = totalLength.load();

            const auto generation = requestGeneration.load (std::memory_order_acquire);
            if (generation != producerGeneration)
            {
                producerGeneration = generation;
                producerPosition = requestedPosition.load();
                dropQueuedBlocks();
            }

            // At the end; at a rough end, until the count comes in.
            if (producerPosition >= total)
                return atTheEndWaitMs;

            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
            fifo.prepareToWrite (1, start1, size1, start2, size2);
            // The queue is full: the audio side is well ahead of the disk and frees a block only
            // every few tens of milliseconds. A jump wakes the thread at once.
            if (size1 < 1)
                return fullQueueWaitMs;

            const int length = (int) juce::jmin ((juce::int64) blockSamples, total - producerPosition);
            state->readSinceMs.store (steadyMs());
            if (source->getNextReadPosition() != producerPosition)
                source->setNextReadPosition (producerPosition);

            juce::AudioSourceChannelInfo info (&storage, start1 * blockSamples, length);
            source->getNextAudioBlock (info);
            state->readSinceMs.store (-1);

            auto& block = blocks[(size_t) start1];
            block.start.store (producerPosition, std::memory_order_relaxed);
            block.length.store (length, std::memory_order_relaxed);
            block.generation.store (generation, std::memory_order_relaxed);
            fifo.finishedWrite (1);
            producerPosition += length;
            return 0;
        }

        // Everything queued was read for an earlier generation (the reader writes a block of the
        // current one only after this): it goes, so that the new place is read at once and a
        // start that waits for it sees it. The audio side holds the read end only for a callback.
        void dropQueuedBlocks()
        {
            while (readEndHeld.exchange (true, std::memory_order_acquire))
                std::this_thread::yield();
            fifo.finishedRead (fifo.getNumReady());
            readEndHeld.store (false, std::memory_order_release);
        }

        void run()
        {
            std::unique_lock<std::mutex> l (lock);
            // A source made to wait for its start reads nothing before it (it may end first).
            wake.wait (l, [this] { return started || ending; });
            while (! ending)
            {
                l.unlock();
                const int restMs = readBlock();
                l.lock();
                if (! ending && restMs > 0)
                    wake.wait_for (l, std::chrono::milliseconds (restMs), [this] { return ending || nudged; });
                nudged = false;
            }

            done = true;
            if (givenUp)
            {
                state->givenUp = false;
                --stuckReaders;
            }
            finished.notify_all();
        }
    };

    ReadAheadSource::ReadAheadSource (std::unique_ptr<juce::PositionableAudioSource> s, int samplesPerBlock, int numBlocks,
                                      std::function<juce::int64()> countedLength, Begin begin)
        : reader (std::make_shared<Reader> (std::move (s), samplesPerBlock, numBlocks, std::move (countedLength),
                                            begin == Begin::atOnce))
    {
        ++liveSources;
        if (reader->source != nullptr)
            zentrel::app::startThread (thread, [r = reader]
            {
                juce::Thread::setCurrentThreadName ("Read-ahead");
                r->run();
            });
        if (begin == Begin::atOnce && thread.joinable())
            readingBegun();
    }

    ReadAheadSource::~ReadAheadSource()
    {
        --liveSources;
        if (! thread.joinable())
            return;
        std::unique_lock<std::mutex> l (reader->lock);
        reader->ending = true;
        reader->wake.notify_all();
        // A read under way ends within a moment on a working disk: the thread is then joined, and
        // what it read from goes here. A read that does not return is left to its thread, which
        // lets go of the reader if it ever does.
        if (reader->finished.wait_for (l, std::chrono::milliseconds (stopWaitMs), [this] { return reader->done; }))
        {
            l.unlock();
            thread.join();
            return;
        }
        reader->givenUp = true;
        reader->state->givenUp = true;
        ++stuckReaders;
        l.unlock();
        thread.detach();
    }

    void ReadAheadSource::startReading()
    {
        {
            const std::lock_guard<std::mutex> l (reader->lock);
            if (reader->started)
                return;
            reader->started = true;
        }
        reader->wake.notify_all();
        readingBegun();
    }

    void ReadAheadSource::setReadingBegunHook (void (*hook)()) noexcept
    {
        readingBegunHook.store (hook);
    }

    ReadAheadSource::Watch ReadAheadSource::getWatch() const
    {
        Watch watch;
        watch.state = reader->state;
        return watch;
    }

    bool ReadAheadSource::Watch::isStuck (int boundMs) const
    {
        const auto s = state.lock();
        if (s == nullptr)
            return false;
        if (s->givenUp.load())
            return true;
        const auto since = s->readSinceMs.load();
        return since >= 0 && steadyMs() - since > (juce::int64) boundMs;
    }

    int ReadAheadSource::getLiveCount() noexcept { return liveSources.load(); }
    int ReadAheadSource::getStuckReaderCount() noexcept { return stuckReaders.load(); }

    void ReadAheadSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
    {
        juce::ignoreUnused (samplesPerBlockExpected, sampleRate);
    }

    void ReadAheadSource::releaseResources() {}

    juce::int64 ReadAheadSource::getTotalLength() const
    {
        const bool known = reader->lengthKnown.load();
        const auto total = reader->totalLength.load();
        if (known)
            return total;
        return juce::jmax (total, reader->playPosition.load() + Reader::roughLengthLead);
    }

    juce::int64 ReadAheadSource::getNextReadPosition() const
    {
        return reader->playPosition.load();
    }

    void ReadAheadSource::setNextReadPosition (juce::int64 newPosition)
    {
        auto& r = *reader;
        newPosition = juce::jmax ((juce::int64) 0, newPosition);
        r.requestedPosition.store (newPosition);
        r.playPosition.store (newPosition);
        r.requestGeneration.fetch_add (1, std::memory_order_acq_rel);
        {
            const std::lock_guard<std::mutex> l (r.lock);
            r.nudged = true;
        }
        r.wake.notify_all();
    }

    void ReadAheadSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
    {
        auto& r = *reader;
        // The reader is dropping the blocks from before a jump: this callback is silent.
        if (r.readEndHeld.exchange (true, std::memory_order_acquire))
        {
            info.clearActiveBufferRegion();
            return;
        }

        const bool lengthKnown = r.lengthKnown.load();
        const auto totalLength = r.totalLength.load();
        const auto generation = r.requestGeneration.load (std::memory_order_acquire);
        if (generation != r.consumerGeneration)
        {
            r.consumerGeneration = generation;
            r.consumerPosition = r.requestedPosition.load();
        }

        int done = 0;
        while (done < info.numSamples)
        {
            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
            r.fifo.prepareToRead (1, start1, size1, start2, size2);

            if (size1 < 1)
            {
                // Past the end there is only silence, and time goes on so the end is noticed. Before
                // it, the disk is late (or the count of a rough length is): silence now, and the
                // audio continues where it stopped.
                const int rest = info.numSamples - done;
                info.buffer->clear (info.startSample + done, rest);
                if (lengthKnown && r.consumerPosition >= totalLength)
                    r.consumerPosition += rest;
                break;
            }

            const auto& block = r.blocks[(size_t) start1];
            const auto blockStart = block.start.load (std::memory_order_relaxed);
            const auto blockLength = block.length.load (std::memory_order_relaxed);
            if (block.generation.load (std::memory_order_relaxed) != generation || blockStart + blockLength <= r.consumerPosition)
            {
                r.fifo.finishedRead (1); // from before a jump, or already played
                continue;
            }

            if (blockStart > r.consumerPosition)
                r.consumerPosition = blockStart;

            const int offset = (int) (r.consumerPosition - blockStart);
            const int n = juce::jmin (info.numSamples - done, blockLength - offset);
            // Copied from the samples themselves: copying from the buffer object would read its
            // "clear" flag, which the reading thread writes with every block it fills.
            const int channels = info.buffer->getNumChannels();
            for (int ch = 0; ch < channels; ++ch)
                info.buffer->copyFrom (ch, info.startSample + done, r.storage.getReadPointer (juce::jmin (ch, 1), start1 * r.blockSamples + offset), n);

            done += n;
            r.consumerPosition += n;
            if (offset + n >= blockLength)
                r.fifo.finishedRead (1);
        }
        r.readEndHeld.store (false, std::memory_order_release);

        // A jump that came in meanwhile owns the position now.
        if (r.requestGeneration.load (std::memory_order_acquire) == generation)
            r.playPosition.store (r.consumerPosition);
    }

    bool ReadAheadSource::waitUntilReady (int timeoutMs, int samples)
    {
        auto& r = *reader;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
        for (;;)
        {
            const auto generation = r.requestGeneration.load();
            const auto position = r.playPosition.load();
            const auto wanted = juce::jmin ((juce::int64) samples, r.totalLength.load() - position);
            if (wanted <= 0)
                return true;

            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
            r.fifo.prepareToRead (r.fifo.getNumReady(), start1, size1, start2, size2);
            juce::int64 queued = 0;
            auto count = [&] (int start, int size)
            {
                for (int i = 0; i < size; ++i)
                {
                    const auto& block = r.blocks[(size_t) (start + i)];
                    const auto blockStart = block.start.load (std::memory_order_relaxed);
                    const auto blockEnd = blockStart + block.length.load (std::memory_order_relaxed);
                    if (block.generation.load (std::memory_order_relaxed) == generation && blockEnd > position)
                        queued += blockEnd - juce::jmax (blockStart, position);
                }
            };
            count (start1, size1);
            count (start2, size2);
            if (queued >= wanted)
                return true;

            if (juce::Time::getMillisecondCounter() >= end)
                return false;
            juce::Thread::sleep (1);
        }
    }
}
