#include "playback/ChainLoader.h"

#include "app/Log.h"
#include "app/ThreadStart.h"
#include "playback/AudioFileInfo.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

namespace zentrel::playback
{
    using namespace zentrel::model;

    namespace
    {
        constexpr juce::uint32 loaderPrefillTimeoutMs = 2000;

        std::atomic<int> liveChains { 0 };

        using GiveUp = std::function<bool()>;

        // Opens files and reads their first bytes on threads of their own, for callers that wait
        // for that a bounded time. A thread that waits for a file that does not answer holds only
        // the path and plain values, so it may run on past the program's objects; idle threads
        // wait a while for the next file and then end.
        class FileProbes
        {
        public:
            // Never destroyed: at exit one of its threads may still wait for a file.
            static FileProbes& instance()
            {
                static auto* probes = new FileProbes();
                return *probes;
            }

            // True when the file answered (opened and read, or refused at once) within `waitMs`;
            // false when it did not, when `giveUp` says so first, or when an earlier probe of the
            // same path still hangs.
            bool answers (const juce::String& path, int waitMs, const GiveUp& giveUp)
            {
                auto job = std::make_shared<Job>();
                job->path = path.toStdString();

                std::unique_lock<std::mutex> l (lock);
                if (hanging.count (job->path) > 0)
                    return false;
                queue.push_back (job);
                if (idle >= (int) queue.size())
                {
                    wake.notify_one();
                }
                else if (! zentrel::app::startDetachedThread ([this] { run(); }))
                {
                    queue.pop_back();
                    return false;
                }

                // In short steps, so that a shutdown or a stopped slot need not wait.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, waitMs));
                while (! job->done)
                {
                    const auto now = std::chrono::steady_clock::now();
                    if (now >= deadline || (giveUp && giveUp()))
                        break;
                    ended.wait_until (l, juce::jmin (deadline, now + std::chrono::milliseconds (20)), [&] { return job->done; });
                }
                if (job->done)
                    return true;

                if (auto queued = std::find (queue.begin(), queue.end(), job); queued != queue.end())
                    queue.erase (queued);   // no thread took it yet
                else
                    hanging.insert (job->path);
                job->late = true;
                return false;
            }

            int hangingCount() const
            {
                const std::lock_guard<std::mutex> l (lock);
                return (int) hanging.size();
            }

        private:
            struct Job
            {
                std::string path;
                bool done = false, late = false;   // under the lock
            };

            static constexpr auto idleEnd = std::chrono::seconds (30);

            FileProbes() = default;

            static void probe (const std::string& path)
            {
                // Opening is where a file on a share that stopped answering (or a pipe nobody
                // writes) waits; the first bytes are where a disk that has stopped spinning does.
                const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0)
                    return;
                char bytes[4096];
                [[maybe_unused]] const auto got = ::read (fd, bytes, sizeof (bytes));
                ::close (fd);
            }

            void run()
            {
                juce::Thread::setCurrentThreadName ("File opens");
                std::unique_lock<std::mutex> l (lock);
                for (;;)
                {
                    ++idle;
                    const bool woken = wake.wait_for (l, idleEnd, [this] { return ! queue.empty(); });
                    --idle;
                    if (! woken)
                        return;

                    auto job = std::move (queue.front());
                    queue.pop_front();
                    l.unlock();
                    probe (job->path);
                    l.lock();
                    job->done = true;
                    if (job->late)
                        hanging.erase (hanging.find (job->path));
                    ended.notify_all();
                }
            }

            mutable std::mutex lock;
            std::condition_variable wake, ended;
            std::deque<std::shared_ptr<Job>> queue;
            std::multiset<std::string> hanging;   // paths whose probe was given up on and still runs
            int idle = 0;                         // threads waiting for a job
        };

        // Whether the file answers in time; logs it when it does not.
        bool fileAnswers (const juce::String& path, int waitMs, const GiveUp& giveUp)
        {
            if (FileProbes::instance().answers (path, waitMs, giveUp))
                return true;
            if (! (giveUp && giveUp()))
                zentrel::app::log::write ("ERROR: File did not open within " + juce::String (waitMs) + " ms: " + path);
            return false;
        }

        // A reader for the file, when it answers in time.
        std::unique_ptr<juce::AudioFormatReader> openAnsweringReader (juce::AudioFormatManager& formats, const juce::String& path,
                                                                      int waitMs, const GiveUp& giveUp)
        {
            // A path no reader would take (empty, relative) is turned down without a thread.
            if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! fileAnswers (path, waitMs, giveUp))
                return nullptr;
            return openAudioReader (formats, path);
        }

        // Opens a file and builds its playback chain; null when no reader opens it, it holds no
        // audio or it does not answer in time. Safe on any thread.
        std::unique_ptr<PlaybackChain> openChainFor (juce::AudioFormatManager& formats, const juce::String& path, int waitMs,
                                                     const GiveUp& giveUp = {})
        {
            auto reader = openAnsweringReader (formats, path, waitMs, giveUp);
            if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0)
                return nullptr;

            auto chain = std::make_unique<PlaybackChain>();
            chain->sourceSampleRate = reader->sampleRate;
            auto readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
            chain->readerSource = readerSource.get();
            chain->buffer = std::make_unique<ReadAheadSource> (std::move (readerSource));
            if (! chain->buffer->isReading())
                return nullptr;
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
        void openUpcomingItem (juce::AudioFormatManager& formats, const std::vector<PlaylistItem>& items,
                               UpcomingItem& target, double sampleRate, int blockSize, const std::atomic<bool>& shouldExit)
        {
            for (int i = target.firstIndex; i < (int) items.size(); ++i)
            {
                if (shouldExit.load() || target.abandoned.load())
                    break;

                auto chain = openChainFor (formats, items[(size_t) i].filePath, ChainLoader::fileWaitMs,
                                           [&] { return shouldExit.load() || target.abandoned.load(); });
                if (chain == nullptr && (shouldExit.load() || target.abandoned.load()))
                    break;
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
          loaderFormats (std::make_shared<juce::AudioFormatManager>())
    {
        registerAudioFormats (*loaderFormats);
    }

    ChainLoader::~ChainLoader()
    {
        cancelAll();
    }

    std::unique_ptr<PlaybackChain> ChainLoader::open (const juce::String& path, double startSeconds, int waitMs)
    {
        auto chain = openChainFor (formats, path, waitMs);
        if (chain != nullptr)
            positionUnprepared (*chain, startSeconds);
        return chain;
    }

    void ChainLoader::readDurations (std::vector<juce::String> paths, std::function<void (std::vector<double>)> onRead)
    {
        durations.add ([formatsOfTheJob = loaderFormats, paths = std::move (paths), onRead = std::move (onRead)]
                       (const std::atomic<bool>& shouldStop) mutable
        {
            std::vector<double> lengths;
            for (const auto& path : paths)
            {
                if (shouldStop.load())
                    return;
                auto reader = openAnsweringReader (*formatsOfTheJob, path, fileWaitMs, [&] { return shouldStop.load(); });
                lengths.push_back (reader != nullptr ? (double) reader->lengthInSamples / reader->sampleRate : -1.0);
            }
            if (! shouldStop.load())
                juce::MessageManager::callAsync ([onRead = std::move (onRead), lengths = std::move (lengths)] { onRead (lengths); });
        });
    }

    int ChainLoader::getHangingFileCount()
    {
        return FileProbes::instance().hangingCount();
    }

    std::shared_ptr<UpcomingItem> ChainLoader::openAhead (const std::vector<PlaylistItem>& items, int firstIndex, bool loopRestart,
                                                          double sampleRate, int blockSize)
    {
        auto upcoming = std::make_shared<UpcomingItem>();
        upcoming->isLoopRestart = loopRestart;
        upcoming->firstIndex = firstIndex;
        loader.add ([formatsOfTheJob = loaderFormats, items, target = upcoming, sampleRate, blockSize]
                    (const std::atomic<bool>& shouldExit) mutable
        {
            openUpcomingItem (*formatsOfTheJob, items, *target, sampleRate, blockSize, shouldExit);
            // The item (and a chain in it that nobody took) goes before the formats it was read with.
            target.reset();
        });
        return upcoming;
    }

    void ChainLoader::cancelAll()
    {
        durations.cancelAll (loaderStopWaitMs);
        loader.cancelAll (loaderStopWaitMs);
    }

    void ChainLoader::waitForLoader (int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
        loader.waitUntilIdle (timeoutMs);
        durations.waitUntilIdle ((int) juce::jmax ((juce::int64) 0, (juce::int64) end - (juce::int64) juce::Time::getMillisecondCounter()));
    }
}
