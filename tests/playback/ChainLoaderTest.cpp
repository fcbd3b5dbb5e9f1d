#include <gtest/gtest.h>
#include "TestSupport.h"
#include "HangingFile.h"
#include "RecordingDisk.h"
#include "SlowMp3Disk.h"

#include "app/BackgroundWorker.h"
#include "app/Log.h"
#include "playback/AudioFileInfo.h"
#include "playback/ChainLoader.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zentrel::playback;
using zentrel::test::RecordingDisk;

namespace
{
    // A file that answers its open and its first bytes and then stops (a disk that stopped
    // spinning, a share that went away just then): a named pipe whose writer sends 4 KB once a
    // reader has it open, then nothing until `answer` ends it with the end of the file, at the
    // latest after `limitMs` (so a step that wrongly waits for it ends, late, and the test can
    // tell). When the object goes, every open that still waits is let go and the name removed.
    class StallsAfterItsFirstBytes
    {
    public:
        StallsAfterItsFirstBytes (const juce::File& f, int limitMs) : file (f)
        {
            made = ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
            if (made)
                feeder = std::thread ([this, limitMs] { feed (limitMs); });
        }

        ~StallsAfterItsFirstBytes()
        {
            answer();
            if (feeder.joinable())
                feeder.join();
            const int both = ::open (path().toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            ::unlink (path().toRawUTF8());
            if (both >= 0)
                ::close (both);
        }

        bool isMade() const { return made; }
        juce::String path() const { return file.getFullPathName(); }

        void answer()
        {
            const std::lock_guard<std::mutex> l (lock);
            answered = true;
            changed.notify_all();
        }

        bool firstBytesSent() const
        {
            const std::lock_guard<std::mutex> l (lock);
            return sent;
        }

        // The limit ended the stall, not `answer`.
        bool answeredByTheLimit() const
        {
            const std::lock_guard<std::mutex> l (lock);
            return byLimit;
        }

    private:
        void feed (int limitMs)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);
            // The writer's open succeeds once a reader has the pipe open.
            int writer = -1;
            while (writer < 0)
            {
                {
                    const std::lock_guard<std::mutex> l (lock);
                    if (answered || std::chrono::steady_clock::now() >= end)
                        return;
                }
                writer = ::open (path().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer < 0)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            const std::vector<char> firstBytes (4096, 0);
            [[maybe_unused]] const auto written = ::write (writer, firstBytes.data(), firstBytes.size());
            std::unique_lock<std::mutex> l (lock);
            sent = true;
            if (! changed.wait_until (l, end, [this] { return answered; }))
                byLimit = true;
            ::close (writer);
        }

        const juce::File file;
        bool made = false;
        mutable std::mutex lock;
        std::condition_variable changed;
        bool answered = false, sent = false, byLimit = false;
        std::thread feeder;
    };

    juce::uint32 millisecondsSince (juce::uint32 start) { return juce::Time::getMillisecondCounter() - start; }
}

// A file that answers its open and its first bytes, and then stops while its header is read: the
// header is read on the open's own thread, so neither the caller (the message thread, for a
// start) nor a loader job waits for it beyond the open's bound. The file counts as one that does
// not open, and later opens of it are refused at once while that read still hangs; quitting
// gives up no job, and the waiting thread ends once the file answers.
TEST (ChainLoader, AFileWhoseHeaderNeverComesHoldsNeitherTheCallerNorAJob)
{
    zentrel::test::TempFolder temp;
    zentrel::app::log::setFile (temp.file ("log.txt"));
    StallsAfterItsFirstBytes stalls (temp.file ("stalls.wav"), 5000);
    ASSERT_TRUE (stalls.isMade());
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 2.0));
    ASSERT_EQ (zentrel::app::BackgroundWorker::getGivenUpJobCount(), 0);

    auto loader = std::make_unique<ChainLoader>();
    auto start = juce::Time::getMillisecondCounter();
    EXPECT_EQ (loader->open (stalls.path()), nullptr);
    EXPECT_LT (millisecondsSince (start), 2000u) << "the open waited for the header";
    EXPECT_TRUE (stalls.firstBytesSent());
    EXPECT_FALSE (stalls.answeredByTheLimit());
    EXPECT_TRUE (temp.file ("log.txt").loadFileAsString().contains ("ERROR: File did not open within 500 ms: " + stalls.path()));
    EXPECT_EQ (ChainLoader::getHangingFileCount(), 1);

    // Asked for again, as the next item of a playlist: refused at once, and the job goes on.
    zentrel::model::PlaylistItem stalled, plays;
    stalled.filePath = stalls.path();
    plays.filePath = tone.getFullPathName();
    start = juce::Time::getMillisecondCounter();
    auto upcoming = loader->openAhead ({ stalled, plays }, 0, false, 48000.0, 512);
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return upcoming->state.load() != UpcomingItem::Loading; }, 5000));
    EXPECT_LT (millisecondsSince (start), 400u) << "the second open waited for the file again";
    EXPECT_EQ (upcoming->state.load(), UpcomingItem::Ready);
    EXPECT_EQ (upcoming->itemIndex, 1);
    EXPECT_EQ (upcoming->failedIndices, std::vector<int> { 0 });
    upcoming.reset();
    EXPECT_EQ (ChainLoader::getHangingFileCount(), 1);

    loader.reset();
    EXPECT_EQ (zentrel::app::BackgroundWorker::getGivenUpJobCount(), 0);

    // The file answers (with its end): the header read returns, and its thread lets go of it.
    stalls.answer();
    EXPECT_TRUE (zentrel::test::waitUntil ([] { return ChainLoader::getHangingFileCount() == 0; }, 5000));
    zentrel::app::log::setFile ({});
}

// Opens of one file that does not answer, asked for at the same time from several threads (a
// start, the loader opening a playlist's next item, the lengths of another playlist's items),
// wait for one open of it: each gives up on it within its own bound, and one thread is left
// waiting for the file, however many asked.
TEST (ChainLoader, OpensOfAFileThatDoesNotAnswerShareOneWaitingThread)
{
    zentrel::test::TempFolder temp;
    zentrel::test::HangingFile hanging (temp.file ("hangs.wav"));
    ASSERT_TRUE (hanging.isMade());
    hanging.releaseAfter (8000);
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 2.0));

    ChainLoader loader;
    zentrel::model::PlaylistItem hangs, plays;
    hangs.filePath = hanging.path();
    plays.filePath = tone.getFullPathName();

    std::vector<std::shared_ptr<UpcomingItem>> upcoming;
    for (int i = 0; i < 3; ++i)
        upcoming.push_back (loader.openAhead ({ hangs, plays }, 0, false, 48000.0, 512));
    std::atomic<bool> lengthsRead { false };
    loader.readDurations ({ hanging.path(), tone.getFullPathName() }, [&] (std::vector<double> lengths)
    {
        EXPECT_LT (lengths[0], 0.0);
        EXPECT_NEAR (lengths[1], 2.0, 0.01);
        lengthsRead = true;
    });

    std::vector<std::thread> starts;
    std::atomic<int> refused { 0 };
    std::atomic<juce::uint32> longest { 0 };
    for (int i = 0; i < 6; ++i)
        starts.emplace_back ([&]
        {
            const auto start = juce::Time::getMillisecondCounter();
            if (loader.open (hanging.path()) == nullptr)
                ++refused;
            const auto took = millisecondsSince (start);
            for (auto seen = longest.load(); took > seen && ! longest.compare_exchange_weak (seen, took);)
            {
            }
        });
    for (auto& t : starts)
        t.join();
    EXPECT_EQ (refused.load(), 6);
    EXPECT_LT (longest.load(), 2000u) << "an open waited for the file beyond its bound";

    for (auto& item : upcoming)
    {
        EXPECT_TRUE (zentrel::test::waitUntil ([&] { return item->state.load() != UpcomingItem::Loading; }, 5000));
        EXPECT_EQ (item->itemIndex, 1);
    }
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return lengthsRead.load(); }, 5000));
    EXPECT_EQ (ChainLoader::getHangingFileCount(), 1) << "more than one thread waits for the file";

    EXPECT_TRUE (hanging.endWatchdog()) << "something waited for the file until the watchdog let it go";
    hanging.release();
    EXPECT_TRUE (zentrel::test::waitUntil ([] { return ChainLoader::getHangingFileCount() == 0; }, 5000));
}

// The lengths of a playlist's items are read side by side: items whose files do not answer cost
// about one open's wait together, not one each, before the lengths are handed over; a long file
// without a length header on a slow disk (2 ms a read) is handed over with its estimate first and
// again, counted, once its count is in.
TEST (ChainLoader, ItemLengthsAreReadSideBySideAndLongOnesCounted)
{
    zentrel::test::TempFolder temp;
    std::vector<std::unique_ptr<zentrel::test::HangingFile>> hanging;
    std::vector<juce::String> paths;
    for (int i = 0; i < 8; ++i)
    {
        hanging.push_back (std::make_unique<zentrel::test::HangingFile> (temp.file ("hangs" + juce::String (i) + ".wav")));
        ASSERT_TRUE (hanging.back()->isMade());
        hanging.back()->releaseAfter (10000);
        paths.push_back (hanging.back()->path());
    }
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 2.0));
    paths.push_back (tone.getFullPathName());
    const auto longFile = temp.file ("long.slowmp3");
    const auto exact = zentrel::test::makeRawMp3 (longFile, { { 320, 1 }, { 128, 119 } });
    ASSERT_GT (exact, 0);
    paths.push_back (longFile.getFullPathName());
    const double seconds = (double) exact / 44100.0;

    ChainLoader loader;
    loader.getFormats().registerFormat (new zentrel::test::SlowMp3Disk (std::make_shared<zentrel::test::SlowMp3Disk::State>()), false);
    std::vector<std::vector<double>> handedOver;
    std::vector<juce::uint32> handedOverAfter;
    const auto start = juce::Time::getMillisecondCounter();
    loader.readDurations (paths, [&] (std::vector<double> lengths)
    {
        handedOver.push_back (lengths);
        handedOverAfter.push_back (millisecondsSince (start));
    });

    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return ! handedOver.empty(); }, 10000));
    EXPECT_LT (handedOverAfter.front(), 1800u) << "the items that do not answer were waited for one after another";
    for (size_t i = 0; i < hanging.size(); ++i)
        EXPECT_LT (handedOver.front()[i], 0.0) << i;
    EXPECT_NEAR (handedOver.front()[8], 2.0, 0.01);
    EXPECT_GT (handedOver.front()[9], 0.0) << "the long file was not handed over with its estimate";

    const double twoFrames = 2.0 * 1152.0 / 44100.0;
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return std::abs (handedOver.back()[9] - seconds) < twoFrames; }, 30000))
        << "the long file's length did not come out counted: " << handedOver.back()[9] << " of " << seconds;
    EXPECT_NEAR (handedOver.back()[8], 2.0, 0.01);

    for (auto& h : hanging)
        h->release();
    EXPECT_TRUE (zentrel::test::waitUntil ([] { return ChainLoader::getHangingFileCount() == 0; }, 5000));
}

// A file without a length header whose count has ended before anything is made of its reader (a
// short file on a fast disk is counted in the moment between its open and its chain): a slot's
// chain and a playlist item's take the counted length, not the one the bit rate of the first
// seconds suggests (14 s of 30 s here), and sound on to the counted end; the item lengths are
// handed over counted, once.
TEST (ChainLoader, ChainsMadeAfterTheLengthWasCountedTakeTheCountedLength)
{
    zentrel::test::TempFolder temp;
    const auto file = temp.file ("raw.slowmp3");
    const auto exact = zentrel::test::makeRawMp3 (file, { { 320, 1 }, { 64, 2 } });
    ASSERT_GT (exact, 0);
    auto disk = std::make_shared<zentrel::test::SlowMp3Disk::State>();
    disk->msPerRead = 0;
    ChainLoader loader;
    loader.getFormats().registerFormat (new zentrel::test::SlowMp3Disk (disk), false);
    {
        disk->countHeld = true;
        std::unique_ptr<juce::AudioFormatReader> guessed (loader.getFormats().createReaderFor (file));
        ASSERT_NE (guessed, nullptr);
        ASSERT_LT (guessed->lengthInSamples, exact - 10 * 44100) << "the length was known at once: nothing to count";
        disk->countHeld = false;
    }
    disk->openAfterCount = true;

    zentrel::model::PlaylistItem item;
    item.filePath = file.getFullPathName();
    auto upcoming = loader.openAhead ({ item }, 0, false, 44100.0, 512);
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return upcoming->state.load() != UpcomingItem::Loading; }, 10000));
    const std::pair<const char*, std::unique_ptr<PlaybackChain>> chains[] = {
        { "slot", loader.open (file.getFullPathName()) },
        { "playlist item", std::move (upcoming->chain) },
    };
    for (const auto& [road, chain] : chains)
    {
        SCOPED_TRACE (road);
        ASSERT_NE (chain, nullptr);
        auto& readAhead = *chain->buffer;
        EXPECT_EQ (readAhead.getTotalLength(), exact);

        // Its last seconds sound, read as the audio side reads (which drops what was queued before
        // the jump).
        readAhead.setNextReadPosition (exact - 2 * 44100);
        juce::AudioBuffer<float> block (2, 4096);
        float loudest = 0.0f;
        zentrel::test::waitUntil ([&]
        {
            readAhead.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
            loudest = juce::jmax (loudest, block.getMagnitude (0, block.getNumSamples()));
            return loudest > 0.05f;
        });
        EXPECT_GT (loudest, 0.05f) << "silent before the counted end";
    }

    std::vector<std::vector<double>> handedOver;
    loader.readDurations ({ file.getFullPathName() }, [&] (std::vector<double> lengths) { handedOver.push_back (lengths); });
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return ! handedOver.empty(); }, 10000));
    zentrel::test::pumpMessages (200);
    ASSERT_EQ (handedOver.size(), 1u);
    EXPECT_NEAR (handedOver[0][0], (double) exact / 44100.0, 1.0e-6);
}

// A cancel waits for the job that reads normally and drops those that wait.
TEST (ChainLoader, ACancelEndsTheJobsOfAPlaylist)
{
    zentrel::test::TempFolder temp;
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 2.0));

    ChainLoader loader;
    zentrel::model::PlaylistItem item;
    item.filePath = tone.getFullPathName();
    auto first = loader.openAhead ({ item }, 0, false, 48000.0, 512);
    loader.waitForLoader (20000);
    EXPECT_EQ (first->state.load(), UpcomingItem::Ready);
    ASSERT_NE (first->chain, nullptr);
    first.reset();

    std::vector<std::shared_ptr<UpcomingItem>> items;
    for (int i = 0; i < 20; ++i)
        items.push_back (loader.openAhead ({ item }, 0, false, 48000.0, 512));
    loader.cancelAll();
    EXPECT_EQ (loader.getLoaderJobCount(), 0) << "the jobs that waited are dropped, the running one has ended";
    EXPECT_EQ (zentrel::app::BackgroundWorker::getGivenUpJobCount(), 0);
}

// A file that does not answer at all (its open waits, here for a writer that never comes) holds
// no loader job: the item counts as one that does not open, and ending the loader, as quitting
// does, gives up no job, so nothing the job held outlives the program's end. Only the path waits.
TEST (ChainLoader, AFileThatDoesNotAnswerHoldsNoJob)
{
    zentrel::test::TempFolder temp;
    const auto pipe = temp.file ("hangs.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 2.0));
    ASSERT_EQ (zentrel::app::BackgroundWorker::getGivenUpJobCount(), 0);

    auto loader = std::make_unique<ChainLoader>();
    zentrel::model::PlaylistItem hangs, plays;
    hangs.filePath = pipe.getFullPathName();
    plays.filePath = tone.getFullPathName();

    auto upcoming = loader->openAhead ({ hangs, plays }, 0, false, 48000.0, 512);
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return upcoming->state.load() != UpcomingItem::Loading; }, 5000));
    EXPECT_EQ (upcoming->state.load(), UpcomingItem::Ready);
    EXPECT_EQ (upcoming->itemIndex, 1);
    EXPECT_EQ (upcoming->failedIndices, std::vector<int> { 0 });
    EXPECT_EQ (ChainLoader::getHangingFileCount(), 1);
    upcoming.reset();

    // A quit while an open of another such file waits.
    const auto otherPipe = temp.file ("hangs too.wav");
    ASSERT_EQ (::mkfifo (otherPipe.getFullPathName().toRawUTF8(), 0600), 0);
    hangs.filePath = otherPipe.getFullPathName();
    auto waiting = loader->openAhead ({ hangs }, 0, false, 48000.0, 512);
    juce::Thread::sleep (100);
    loader.reset();
    EXPECT_EQ (zentrel::app::BackgroundWorker::getGivenUpJobCount(), 0);
    EXPECT_NE (waiting->state.load(), UpcomingItem::Ready);

    // The files answer at last: the waiting opens end.
    for (const auto& p : { pipe, otherPipe })
    {
        const int writer = ::open (p.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_TRUE (p.deleteFile());
        if (writer >= 0)
            ::close (writer);
    }
    EXPECT_TRUE (zentrel::test::waitUntil ([] { return ChainLoader::getHangingFileCount() == 0; }, 5000));
}

// A chain's first read is at the place it starts from, for a slot and for a playlist's upcoming
// item: nothing is read from the file's beginning first, which would fill the read-ahead with
// blocks the start then has to get rid of (or wait behind, on a slow disk). However soon the
// chain's reading thread runs: the chain is placed before its reader may read. Here the thread
// that starts the reader waits until the reader has read, which a busy machine may do to it at
// any time.
TEST (ChainLoader, AChainFirstReadsWhereItStarts)
{
    zentrel::test::TempFolder temp;
    const auto wav = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (wav, 8.0));
    const auto file = temp.file ("tone.rec");
    ASSERT_TRUE (wav.moveFileTo (file));
    auto disk = std::make_shared<RecordingDisk::State>();
    ChainLoader loader;
    loader.getFormats().registerFormat (new RecordingDisk (disk), false);
    const zentrel::test::ReadingThreadGoesFirst readerFirst (disk);

    for (const double start : { 0.5, 4.0, 7.5 })
    {
        SCOPED_TRACE (start);
        const auto expected = (juce::int64) (start * 48000.0);

        auto chain = loader.open (file.getFullPathName(), start);
        ASSERT_NE (chain, nullptr);
        ASSERT_TRUE (chain->buffer->waitUntilReady (5000, 512));
        EXPECT_EQ (disk->taken(), std::vector<juce::int64> { expected }) << "slot";

        zentrel::model::PlaylistItem item;
        item.filePath = file.getFullPathName();
        item.startTime = start;
        auto upcoming = loader.openAhead ({ item }, 0, false, 48000.0, 512);
        ASSERT_TRUE (zentrel::test::waitUntil ([&] { return upcoming->state.load() != UpcomingItem::Loading; }, 10000));
        ASSERT_NE (upcoming->chain, nullptr);
        EXPECT_EQ (disk->taken(), std::vector<juce::int64> { expected }) << "playlist item";
    }
}
