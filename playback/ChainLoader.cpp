#include "playback/ChainLoader.h"

#include "app/Log.h"
#include "app/ThreadStart.h"
#include "playback/AudioFileInfo.h"
#include "playback/FFmpegAudioFormat.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <map>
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
        using Formats = std::shared_ptr<juce::AudioFormatManager>;
        using Reader = std::unique_ptr<juce::AudioFormatReader>;

        // Opens files on threads of their own, for callers that wait for that a bounded time: a
        // thread opens the file and reads its first bytes, then makes the reader (the format's
        // look at the header), and hands the reader to a caller that still waits. A thread that
        // waits for a file that does not answer holds only the path and plain values (the formats
        // only once the file has answered), so it may run on past the program's objects; idle
        // threads wait a while for the next file and then end.
        //
        // One probe per path at a time: an open of a path whose probe is under way waits for that
        // one (within its own bound) instead of starting another, so a file that does not answer
        // holds one thread however often it is asked for.
        class FileProbes
        {
        public:
            enum class Outcome
            {
                answered,       // the file answered; the reader (none when it is no audio file) came in time
                late,           // it did not answer within the caller's wait
                stillHanging,   // an earlier probe of it was given up on and has not returned
                gaveUp,         // the caller stopped waiting first
                noThread        // no thread could be had to open it
            };

            // Never destroyed: at exit one of its threads may still wait for a file.
            static FileProbes& instance()
            {
                static auto* probes = new FileProbes();
                return *probes;
            }

            Outcome open (const Formats& formats, const juce::String& pathText, int waitMs, const GiveUp& giveUp, Reader& reader)
            {
                const auto path = pathText.toStdString();
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, waitMs));

                std::unique_lock<std::mutex> l (lock);
                for (;;)
                {
                    auto job = inFlight.count (path) > 0 ? inFlight[path] : nullptr;
                    if (job != nullptr && job->late)
                        return Outcome::stillHanging;
                    if (job == nullptr)
                    {
                        job = std::make_shared<Job>();
                        job->path = path;
                        job->formats = formats;
                        job->formatsKey = formats.get();
                        if (! enqueue (job))
                            return Outcome::noThread;
                        inFlight[path] = job;
                    }

                    // Only a caller with the same formats can take the reader this probe makes.
                    const bool claims = job->formatsKey == formats.get();
                    ++job->waiters;
                    if (claims)
                        ++job->claimants;

                    // In short steps, so that a shutdown or a stopped slot need not wait.
                    bool timedOut = false;
                    while (! job->done)
                    {
                        const auto now = std::chrono::steady_clock::now();
                        if (now >= deadline)
                        {
                            timedOut = true;
                            break;
                        }
                        if (giveUp && giveUp())
                            break;
                        ended.wait_until (l, juce::jmin (deadline, now + std::chrono::milliseconds (20)), [&] { return job->done; });
                    }

                    --job->waiters;
                    if (claims)
                        --job->claimants;

                    if (! job->done)
                    {
                        leave (*job, timedOut);
                        return timedOut ? Outcome::late : Outcome::gaveUp;
                    }

                    if (! job->opened)
                        return Outcome::answered;   // refused at once (missing, no access)
                    if (claims && job->readerFailed)
                        return Outcome::answered;   // it opened, but no format reads it
                    if (claims && job->reader != nullptr)
                    {
                        reader = std::move (job->reader);
                        return Outcome::answered;
                    }
                    // The file answered, but its reader went to another caller (or was made with
                    // other formats): this caller's own probe, within what is left of its wait.
                    if (giveUp && giveUp())
                        return Outcome::gaveUp;
                    if (std::chrono::steady_clock::now() >= deadline)
                        return Outcome::late;
                }
            }

            int hangingCount() const
            {
                const std::lock_guard<std::mutex> l (lock);
                return hanging;
            }

        private:
            struct Job
            {
                std::string path;
                // Locked by the probe only once the file has answered, and only while a caller
                // still waits for the reader: a probe stuck in an open keeps no formats alive.
                std::weak_ptr<juce::AudioFormatManager> formats;
                const void* formatsKey = nullptr;

                // Under the lock.
                bool taken = false, done = false, late = false;
                bool opened = false, readerFailed = false;
                int waiters = 0, claimants = 0;
                Reader reader;
            };

            static constexpr auto idleEnd = std::chrono::seconds (30);

            FileProbes() = default;

            // Under the lock: queues the job and makes sure a thread takes it.
            bool enqueue (const std::shared_ptr<Job>& job)
            {
                queue.push_back (job);
                if (idle >= (int) queue.size())
                {
                    wake.notify_one();
                    return true;
                }
                if (zentrel::app::startDetachedThread ([this] { run(); }))
                    return true;
                queue.pop_back();
                return false;
            }

            // Under the lock: a caller stops waiting for a probe that has not returned. A probe
            // that no thread has taken yet is dropped when nobody else waits for it; one that runs
            // is given up on when its caller waited its full time for it, or when nobody waits
            // any more: the path is then refused at once until it returns.
            void leave (Job& job, bool timedOut)
            {
                if (! job.taken)
                {
                    if (job.waiters == 0)
                    {
                        queue.erase (std::find_if (queue.begin(), queue.end(), [&] (const auto& j) { return j.get() == &job; }));
                        inFlight.erase (job.path);
                    }
                    return;
                }
                if (! job.late && (timedOut || job.waiters == 0))
                {
                    job.late = true;
                    ++hanging;
                }
            }

            // True when the file opened and its first bytes came (or it is empty).
            static bool probe (const std::string& path)
            {
                // Opening is where a file on a share that stopped answering (or a pipe nobody
                // writes) waits; the first bytes are where a disk that has stopped spinning does.
                const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0)
                    return false;
                char bytes[4096];
                [[maybe_unused]] const auto got = ::read (fd, bytes, sizeof (bytes));
                ::close (fd);
                return true;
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
                    job->taken = true;
                    l.unlock();

                    const bool opened = probe (job->path);
                    Formats formats;   // held while the reader is made, let go after it
                    Reader made;
                    bool failed = false;
                    if (opened)
                    {
                        l.lock();
                        if (job->claimants > 0)
                            formats = job->formats.lock();
                        l.unlock();
                        // The header is read here, within the callers' wait, not on their thread.
                        if (formats != nullptr)
                        {
                            made = openAudioReader (*formats, juce::String (job->path));
                            failed = made == nullptr;
                        }
                    }

                    l.lock();
                    job->done = true;
                    job->opened = opened;
                    job->readerFailed = failed;
                    if (job->claimants > 0)
                        job->reader = std::move (made);   // a caller that waits takes it
                    if (auto it = inFlight.find (job->path); it != inFlight.end() && it->second == job)
                        inFlight.erase (it);
                    if (job->late)
                        --hanging;
                    ended.notify_all();
                    l.unlock();

                    // A reader made after its callers gave up goes here, before its formats.
                    made.reset();
                    formats.reset();
                    job.reset();
                    l.lock();
                }
            }

            mutable std::mutex lock;
            std::condition_variable wake, ended;
            std::deque<std::shared_ptr<Job>> queue;
            std::map<std::string, std::shared_ptr<Job>> inFlight;   // at most one probe per path
            int hanging = 0;                      // probes given up on that have not returned
            int idle = 0;                         // threads waiting for a job
        };

        // The read-ahead threads of the files opened, by path, as far as they may still be stuck:
        // a file whose earlier reading thread is stuck in a read is not opened again, so that
        // every start of it does not leave one more thread waiting for it.
        class ReadWatches
        {
        public:
            // Never destroyed, like the threads it watches.
            static ReadWatches& instance()
            {
                static auto* watches = new ReadWatches();
                return *watches;
            }

            void add (const juce::String& path, ReadAheadSource::Watch watch)
            {
                const std::lock_guard<std::mutex> l (lock);
                prune();
                watches.emplace (path.toStdString(), std::move (watch));
            }

            bool stuck (const juce::String& path, int boundMs)
            {
                const std::lock_guard<std::mutex> l (lock);
                prune();
                const auto [first, last] = watches.equal_range (path.toStdString());
                return std::any_of (first, last, [boundMs] (const auto& w) { return w.second.isStuck (boundMs); });
            }

        private:
            ReadWatches() = default;

            void prune()
            {
                for (auto it = watches.begin(); it != watches.end();)
                    it = it->second.isOver() ? watches.erase (it) : std::next (it);
            }

            std::mutex lock;
            std::multimap<std::string, ReadAheadSource::Watch> watches;
        };

        // A reader for the file, when it answers in time; logs it when it does not.
        Reader openAnsweringReader (const Formats& formats, const juce::String& path, int waitMs, const GiveUp& giveUp)
        {
            // A path no reader would take (empty, relative) is turned down without a thread.
            if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
                return nullptr;

            if (ReadWatches::instance().stuck (path, ChainLoader::fileWaitMs))
            {
                zentrel::app::log::write ("ERROR: File still hangs in an earlier read: " + path);
                return nullptr;
            }

            Reader reader;
            const auto outcome = FileProbes::instance().open (formats, path, waitMs, giveUp, reader);
            if (outcome == FileProbes::Outcome::late || outcome == FileProbes::Outcome::stillHanging
                || outcome == FileProbes::Outcome::noThread)
                zentrel::app::log::write ("ERROR: File did not open within " + juce::String (waitMs) + " ms: " + path);
            return reader;
        }

        // Opens a file and builds its playback chain, placed at `startSeconds` of the file before
        // its read-ahead reads anything: its first blocks are those it starts with, however long
        // the caller takes before it plays them. Null when no reader opens it, it holds no audio
        // or it does not answer in time. Safe on any thread.
        std::unique_ptr<PlaybackChain> openChainFor (const Formats& formats, const juce::String& path, double startSeconds, int waitMs,
                                                     const GiveUp& giveUp = {})
        {
            auto reader = openAnsweringReader (formats, path, waitMs, giveUp);
            if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0)
                return nullptr;

            auto chain = std::make_unique<PlaybackChain>();
            chain->sourceSampleRate = reader->sampleRate;
            // A length counted by now is the chain's from the start; one still being counted is
            // followed while the file plays.
            auto countedLength = countedLengthOf (*reader);
            auto readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
            chain->readerSource = readerSource.get();
            chain->buffer = std::make_unique<ReadAheadSource> (std::move (readerSource), 2048, 24, std::move (countedLength),
                                                               ReadAheadSource::Begin::whenStarted);
            if (! chain->buffer->isReading())
                return nullptr;
            ReadWatches::instance().add (path, chain->buffer->getWatch());
            chain->transport = std::make_unique<juce::AudioTransportSource>();
            chain->transport->setSource (chain->buffer.get(), 0, nullptr, chain->sourceSampleRate, 2);
            chain->output = std::make_unique<HoldableSource> (chain->transport.get());
            // After the transport, which puts its source at the beginning, and before it is
            // prepared: its position is then the file's own.
            chain->buffer->setNextReadPosition ((juce::int64) (juce::jmax (0.0, startSeconds) * chain->sourceSampleRate));
            chain->buffer->startReading();
            return chain;
        }

        // Opens the first playable item from target->firstIndex on, ahead of the timer and off
        // the message thread. Runs on the loader thread with what it holds: the loader may be gone
        // before it returns.
        void openUpcomingItem (const Formats& formats, const std::vector<PlaylistItem>& items,
                               UpcomingItem& target, double sampleRate, int blockSize, const std::atomic<bool>& shouldExit)
        {
            for (int i = target.firstIndex; i < (int) items.size(); ++i)
            {
                if (shouldExit.load() || target.abandoned.load())
                    break;

                auto chain = openChainFor (formats, items[(size_t) i].filePath, items[(size_t) i].startTime, ChainLoader::fileWaitMs,
                                           [&] { return shouldExit.load() || target.abandoned.load(); });
                if (chain == nullptr && (shouldExit.load() || target.abandoned.load()))
                    break;
                if (chain == nullptr)
                {
                    target.failedIndices.push_back (i);
                    continue;
                }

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
    ChainLoader::ChainLoader()
        : formats (std::make_shared<juce::AudioFormatManager>())
    {
        registerAudioFormats (*formats);
    }

    ChainLoader::~ChainLoader()
    {
        cancelAll();
    }

    std::unique_ptr<PlaybackChain> ChainLoader::open (const juce::String& path, double startSeconds, int waitMs)
    {
        return openChainFor (formats, path, startSeconds, waitMs);
    }

    // The lengths of one playlist's items, each read by a job of its own, and what is handed over
    // of them: once when every item has answered or been given up on, and again whenever a length
    // that was still being counted comes in. A reader whose length is counted is kept until then
    // (the count stops when its reader goes).
    class ChainLoader::DurationBatch : public std::enable_shared_from_this<DurationBatch>
    {
    public:
        DurationBatch (size_t count, std::function<void (std::vector<double>)> handOver)
            : lengths (count, -1.0), toOpen ((int) count), onRead (std::move (handOver))
        {
        }

        bool isCancelled() const { return cancelled.load(); }

        // The item has been opened (its reader), or could not be (null).
        void opened (size_t index, Reader reader)
        {
            std::shared_ptr<LengthCount> count;
            double rate = 0.0;
            {
                const std::lock_guard<std::mutex> l (lock);
                if (cancelled.load())
                    return;
                if (reader != nullptr)
                {
                    rate = reader->sampleRate;
                    const bool known = takeCountedLength (*reader);
                    lengths[index] = (double) reader->lengthInSamples / rate;
                    if (! known)
                    {
                        count = getLengthCount (*reader);
                        counting.push_back ({ index, std::move (reader) });
                    }
                }
                --toOpen;
                handOverIfDue();
            }
            if (count != nullptr)
                count->whenCounted ([batch = shared_from_this(), index, rate] (juce::int64 samples)
                                    {
                                        batch->counted (index, (double) samples / rate);
                                    });
        }

        // Stops the counts and drops what would still be handed over.
        void cancel()
        {
            std::vector<std::pair<size_t, Reader>> stopped;
            {
                const std::lock_guard<std::mutex> l (lock);
                cancelled = true;
                stopped.swap (counting);
            }
        }

    private:
        // The counting thread.
        void counted (size_t index, double seconds)
        {
            Reader done;
            const std::lock_guard<std::mutex> l (lock);
            if (cancelled.load())
                return;
            lengths[index] = seconds;
            changed = true;
            for (auto it = counting.begin(); it != counting.end(); ++it)
                if (it->first == index)
                {
                    done = std::move (it->second);
                    counting.erase (it);
                    break;
                }
            handOverIfDue();
        }

        // Under the lock, so that the hand-overs come in the order they were made.
        void handOverIfDue()
        {
            if (toOpen > 0 || (handedOver && ! changed))
                return;
            handedOver = true;
            changed = false;
            juce::MessageManager::callAsync ([onRead = onRead, lengths = lengths] { onRead (lengths); });
        }

        std::mutex lock;
        std::atomic<bool> cancelled { false };
        std::vector<double> lengths;
        int toOpen;
        bool handedOver = false, changed = false;
        std::vector<std::pair<size_t, Reader>> counting;
        const std::function<void (std::vector<double>)> onRead;
    };

    void ChainLoader::readDurations (std::vector<juce::String> paths, std::function<void (std::vector<double>)> onRead)
    {
        auto batch = std::make_shared<DurationBatch> (paths.size(), std::move (onRead));
        {
            const std::lock_guard<std::mutex> l (batchLock);
            batches.erase (std::remove_if (batches.begin(), batches.end(), [] (const auto& b) { return b.expired(); }), batches.end());
            batches.push_back (batch);
        }

        if (paths.empty())
            batch->opened (0, nullptr);   // nothing to read: hands the empty list over

        for (size_t i = 0; i < paths.size(); ++i)
        {
            const bool added = durations.add ([formatsOfTheJob = formats, path = paths[i], i, batch] (const std::atomic<bool>& shouldStop)
            {
                const auto stop = [&] { return shouldStop.load() || batch->isCancelled(); };
                if (stop())
                    return;
                auto reader = openAnsweringReader (formatsOfTheJob, path, fileWaitMs, stop);
                if (! stop())
                    batch->opened (i, std::move (reader));
                // A reader that nobody keeps goes here, before the formats it was read with.
            });
            if (! added)
                batch->opened (i, nullptr);
        }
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
        loader.add ([formatsOfTheJob = formats, items, target = upcoming, sampleRate, blockSize]
                    (const std::atomic<bool>& shouldExit) mutable
        {
            openUpcomingItem (formatsOfTheJob, items, *target, sampleRate, blockSize, shouldExit);
            // The item (and a chain in it that nobody took) goes before the formats it was read with.
            target.reset();
        });
        return upcoming;
    }

    void ChainLoader::cancelAll()
    {
        std::vector<std::weak_ptr<DurationBatch>> cancelled;
        {
            const std::lock_guard<std::mutex> l (batchLock);
            cancelled.swap (batches);
        }
        for (auto& b : cancelled)
            if (auto batch = b.lock())
                batch->cancel();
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
