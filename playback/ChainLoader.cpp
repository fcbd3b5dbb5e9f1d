#include "playback/ChainLoader.h"

#include "playback/AudioFileInfo.h"

namespace zentrel::playback
{
    using namespace zentrel::model;

    namespace
    {
        constexpr juce::uint32 loaderPrefillTimeoutMs = 2000;

        std::atomic<int> liveChains { 0 };

        // Opens a file and builds its playback chain; null when no reader opens it or it holds no
        // audio. Safe on any thread.
        std::unique_ptr<PlaybackChain> openChainFor (juce::AudioFormatManager& formats, juce::TimeSliceThread& thread,
                                                     const juce::String& path)
        {
            auto reader = openAudioReader (formats, path);
            if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0)
                return nullptr;

            auto chain = std::make_unique<PlaybackChain>();
            chain->sourceSampleRate = reader->sampleRate;
            auto readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
            chain->readerSource = readerSource.get();
            chain->buffer = std::make_unique<ReadAheadSource> (std::move (readerSource), thread);
            chain->transport = std::make_unique<juce::AudioTransportSource>();
            chain->transport->setSource (chain->buffer.get(), 0, nullptr, chain->sourceSampleRate, 2);
            chain->output = std::make_unique<HoldableSource> (chain->transport.get());
            return chain;
        }

        // Puts the chain at a position (seconds of the file) before it is prepared: the read-ahead
        // then starts filling from there.
        void positionUnprepared (PlaybackChain& chain, double seconds)
        {
            const auto sample = (juce::int64) (juce::jmax (0.0, seconds) * chain.sourceSampleRate);
            chain.buffer->setNextReadPosition (sample);
        }

        // Opens the first playable item from target->firstIndex on, ahead of the timer and off
        // the message thread. Runs on the loader thread with what it holds: the loader may be gone
        // before it returns.
        void openUpcomingItem (juce::AudioFormatManager& formats, juce::TimeSliceThread& thread, const std::vector<PlaylistItem>& items,
                               UpcomingItem& target, double sampleRate, int blockSize, const std::atomic<bool>& shouldExit)
        {
            for (int i = target.firstIndex; i < (int) items.size(); ++i)
            {
                if (shouldExit.load() || target.abandoned.load())
                    break;

                auto chain = openChainFor (formats, thread, items[(size_t) i].filePath);
                if (chain == nullptr)
                {
                    target.failedIndices.push_back (i);
                    continue;
                }

                positionUnprepared (*chain, items[(size_t) i].startTime);
                if (sampleRate > 0.0 && blockSize > 0)
                {
                    chain->output->prepareToPlay (blockSize, sampleRate);
                    // In short steps, so that a shutdown or a stopped slot need not wait.
                    const auto end = juce::Time::getMillisecondCounter() + loaderPrefillTimeoutMs;
                    while (! shouldExit.load() && ! target.abandoned.load() && ! chain->buffer->waitUntilReady (20, blockSize * 2)
                           && juce::Time::getMillisecondCounter() < end)
                    {
                    }
                }

                target.itemIndex = i;
                target.chain = std::move (chain);
                target.state.store (UpcomingItem::Ready, std::memory_order_release);
                return;
            }

            target.state.store (UpcomingItem::Failed, std::memory_order_release);
        }
    }

    //==============================================================================
    PlaybackChain::PlaybackChain() { ++liveChains; }

    PlaybackChain::~PlaybackChain()
    {
        // Each link reads from the next: the last one goes first.
        output.reset();
        transport.reset();
        buffer.reset();
        --liveChains;
    }

    int PlaybackChain::getLiveCount() noexcept { return liveChains.load(); }

    //==============================================================================
    ChainLoader::ChainLoader (juce::AudioFormatManager& f)
        : formats (f),
          readAheadThread (std::make_shared<juce::TimeSliceThread> ("Zentrel read-ahead")),
          loaderFormats (std::make_shared<juce::AudioFormatManager>())
    {
        registerAudioFormats (*loaderFormats);
        readAheadThread->startThread (juce::Thread::Priority::high);
    }

    ChainLoader::~ChainLoader()
    {
        cancelAll();
        // A job given up on keeps the thread object; what it opens is never read ahead again.
        readAheadThread->stopThread (4000);
    }

    std::unique_ptr<PlaybackChain> ChainLoader::open (const juce::String& path, double startSeconds)
    {
        auto chain = openChainFor (formats, *readAheadThread, path);
        if (chain != nullptr)
            positionUnprepared (*chain, startSeconds);
        return chain;
    }

    double ChainLoader::readDuration (const juce::String& path)
    {
        auto reader = openAudioReader (formats, path);
        if (reader == nullptr)
            return -1.0;
        return (double) reader->lengthInSamples / reader->sampleRate;
    }

    std::shared_ptr<UpcomingItem> ChainLoader::openAhead (const std::vector<PlaylistItem>& items, int firstIndex, bool loopRestart,
                                                          double sampleRate, int blockSize)
    {
        auto upcoming = std::make_shared<UpcomingItem>();
        upcoming->isLoopRestart = loopRestart;
        upcoming->firstIndex = firstIndex;
        loader.add ([thread = readAheadThread, formatsOfTheJob = loaderFormats, items, target = upcoming, sampleRate, blockSize]
                    (const std::atomic<bool>& shouldExit) mutable
        {
            openUpcomingItem (*formatsOfTheJob, *thread, items, *target, sampleRate, blockSize, shouldExit);
            // The item (and a chain in it that nobody took) goes before the thread it reads on.
            target.reset();
        });
        return upcoming;
    }

    void ChainLoader::cancelAll()
    {
        loader.cancelAll (loaderStopWaitMs);
    }

    void ChainLoader::waitForLoader (int timeoutMs)
    {
        loader.waitUntilIdle (timeoutMs);
    }
}
