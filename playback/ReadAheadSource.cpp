#include "playback/ReadAheadSource.h"

namespace zentrel::playback
{
    ReadAheadSource::ReadAheadSource (std::unique_ptr<juce::PositionableAudioSource> s, juce::TimeSliceThread& t,
                                      int samplesPerBlock, int numBlocks)
        : source (std::move (s)), thread (t), blockSamples (samplesPerBlock),
          totalLength (source != nullptr ? source->getTotalLength() : 0),
          storage (2, samplesPerBlock * numBlocks), blocks ((size_t) numBlocks), fifo (numBlocks)
    {
        storage.clear();
        thread.addTimeSliceClient (this);
    }

    ReadAheadSource::~ReadAheadSource()
    {
        thread.removeTimeSliceClient (this);
    }

    void ReadAheadSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
    {
        juce::ignoreUnused (samplesPerBlockExpected, sampleRate);
    }

    void ReadAheadSource::releaseResources() {}

    void ReadAheadSource::setNextReadPosition (juce::int64 newPosition)
    {
        newPosition = juce::jmax ((juce::int64) 0, newPosition);
        requestedPosition.store (newPosition);
        playPosition.store (newPosition);
        requestGeneration.fetch_add (1, std::memory_order_acq_rel);
        thread.moveToFrontOfQueue (this);
    }

    int ReadAheadSource::useTimeSlice()
    {
        const auto generation = requestGeneration.load (std::memory_order_acquire);
        if (generation != producerGeneration)
        {
            producerGeneration = generation;
            producerPosition = requestedPosition.load();
        }

        if (producerPosition >= totalLength)
            return 50;

        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToWrite (1, start1, size1, start2, size2);
        // The queue is full: the audio side is well ahead of the disk (23 blocks of 2048 samples
        // are a quarter of a second even at 192 kHz), and frees a block only every few tens of
        // milliseconds. A jump brings this client to the front of the thread's queue at once.
        if (size1 < 1)
            return fullQueueWaitMs;

        const int length = (int) juce::jmin ((juce::int64) blockSamples, totalLength - producerPosition);
        if (source->getNextReadPosition() != producerPosition)
            source->setNextReadPosition (producerPosition);

        juce::AudioSourceChannelInfo info (&storage, start1 * blockSamples, length);
        source->getNextAudioBlock (info);

        blocks[(size_t) start1] = { producerPosition, length, generation };
        fifo.finishedWrite (1);
        producerPosition += length;
        return 0;
    }

    void ReadAheadSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
    {
        const auto generation = requestGeneration.load (std::memory_order_acquire);
        if (generation != consumerGeneration)
        {
            consumerGeneration = generation;
            consumerPosition = requestedPosition.load();
        }

        int done = 0;
        while (done < info.numSamples)
        {
            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
            fifo.prepareToRead (1, start1, size1, start2, size2);

            if (size1 < 1)
            {
                // Past the end there is only silence, and time goes on so the end is noticed. Before
                // it, the disk is late: silence now, and the audio continues where it stopped.
                const int rest = info.numSamples - done;
                info.buffer->clear (info.startSample + done, rest);
                if (consumerPosition >= totalLength)
                    consumerPosition += rest;
                break;
            }

            const auto& block = blocks[(size_t) start1];
            if (block.generation != generation || block.start + block.length <= consumerPosition)
            {
                fifo.finishedRead (1); // from before a jump, or already played
                continue;
            }

            if (block.start > consumerPosition)
                consumerPosition = block.start;

            const int offset = (int) (consumerPosition - block.start);
            const int n = juce::jmin (info.numSamples - done, block.length - offset);
            // Copied from the samples themselves: copying from the buffer object would read its
            // "clear" flag, which the reader thread writes with every block it fills.
            const int channels = info.buffer->getNumChannels();
            for (int ch = 0; ch < channels; ++ch)
                info.buffer->copyFrom (ch, info.startSample + done, storage.getReadPointer (juce::jmin (ch, 1), start1 * blockSamples + offset), n);

            done += n;
            consumerPosition += n;
            if (offset + n >= block.length)
                fifo.finishedRead (1);
        }

        // A jump that came in meanwhile owns the position now.
        if (requestGeneration.load (std::memory_order_acquire) == generation)
            playPosition.store (consumerPosition);
    }

    bool ReadAheadSource::waitUntilReady (int timeoutMs, int samples)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
        for (;;)
        {
            const auto generation = requestGeneration.load();
            const auto position = playPosition.load();
            const auto wanted = juce::jmin ((juce::int64) samples, totalLength - position);
            if (wanted <= 0)
                return true;

            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
            fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);
            juce::int64 queued = 0;
            auto count = [&] (int start, int size)
            {
                for (int i = 0; i < size; ++i)
                {
                    const auto& block = blocks[(size_t) (start + i)];
                    if (block.generation == generation && block.start + block.length > position)
                        queued += block.start + block.length - juce::jmax (block.start, position);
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
