#include <gtest/gtest.h>
#include "TestSupport.h"

#include "app/BackgroundWorker.h"
#include "playback/AudioFileInfo.h"
#include "playback/ChainLoader.h"

#include <cerrno>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zentrel::playback;

// The loader opening the next playlist item ahead is stuck on a file that stopped answering after
// it opened (a slow or dead disk; here a named pipe that sends its first bytes and then nothing).
// Ending the loader, as quitting does, does not wait for it beyond a bound; the job, given up on,
// finishes once the file answers, and nothing it touches has gone by then.
TEST (ChainLoader, QuittingDoesNotWaitForAnItemStuckOnASlowDisk)
{
    zentrel::test::TempFolder temp;
    const auto pipe = temp.file ("stuck.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (zentrel::app::BackgroundWorker::getGivenUpJobCount(), 0);

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    auto loader = std::make_unique<ChainLoader> (formats);

    zentrel::model::PlaylistItem item;
    item.filePath = pipe.getFullPathName();
    auto upcoming = loader->openAhead ({ item }, 0, false, 48000.0, 512);

    // Once the loader has the pipe open for reading, a writer can open it too; the first bytes
    // come, and the loader then waits for more that do not.
    int writer = -1;
    ASSERT_TRUE (zentrel::test::waitUntil ([&] {
        writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer >= 0;
    }, 20000));
    const std::vector<char> firstBytes (4096, 0);
    EXPECT_EQ (::write (writer, firstBytes.data(), firstBytes.size()), (ssize_t) firstBytes.size());
    juce::Thread::sleep (500);
    EXPECT_EQ (loader->getLoaderJobCount(), 1);

    loader.reset();
    EXPECT_EQ (zentrel::app::BackgroundWorker::getGivenUpJobCount(), 1) << "the job still waits for its file";
    EXPECT_EQ (upcoming->state.load(), UpcomingItem::Loading);

    // The file answers (with nothing): the job ends on its own.
    upcoming.reset();
    ::close (writer);
    EXPECT_TRUE (zentrel::test::waitUntil ([] { return zentrel::app::BackgroundWorker::getGivenUpJobCount() == 0; }, 20000));
}

// A cancel waits for the job that reads normally and drops those that wait.
TEST (ChainLoader, ACancelEndsTheJobsOfAPlaylist)
{
    zentrel::test::TempFolder temp;
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 2.0));

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    ChainLoader loader (formats);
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

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    auto loader = std::make_unique<ChainLoader> (formats);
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
