#include "model/ConfigurationFile.h"
#include "model/FileReading.h"
#include "model/SettingsFile.h"
#include "ModelTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace zentrel::model;
using TempFolder = zentrel::test::PrivateTempFolder;

namespace
{
    // Runs `work` on a thread of its own and waits at most `seconds`: a read that hangs fails
    // its case instead of stalling the whole run. The thread is left behind on a timeout.
    template <typename Result>
    std::optional<Result> finishesWithin (int seconds, std::function<Result()> work)
    {
        struct State
        {
            std::mutex lock;
            std::condition_variable done;
            std::optional<Result> result;
        };
        auto state = std::make_shared<State>();
        std::thread ([state, work]
        {
            auto r = work();
            std::lock_guard<std::mutex> l (state->lock);
            state->result = std::move (r);
            state->done.notify_all();
        }).detach();

        std::unique_lock<std::mutex> l (state->lock);
        state->done.wait_for (l, std::chrono::seconds (seconds), [&] { return state->result.has_value(); });
        return state->result;
    }

    // A reader stuck in opening a pipe is let go by a writer that comes and goes.
    void releasePipe (const juce::File& fifo)
    {
        auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
    }
}

TEST (FileReading, PipesAndDevicesAreRefusedAsShowsAndAsSettings)
{
    TempFolder temp;
    auto fifo = temp.file ("pipe.json");
    ASSERT_EQ (0, ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600));
    auto zeroLink = temp.file ("zero.json");
    ASSERT_EQ (0, ::symlink ("/dev/zero", zeroLink.getFullPathName().toRawUTF8()));

    // The device itself is read as a show only: a faulty settings reader would set it aside,
    // renaming the system's device node when the tests run as root.
    struct Case { const char* what; juce::File file; bool asSettings; };
    const Case cases[] = {
        { "named pipe", fifo, true },
        { "endless device", juce::File ("/dev/zero"), false },
        { "link to an endless device", zeroLink, true },
    };

    for (auto& c : cases)
    {
        auto show = finishesWithin<ConfigurationReader::Result> (20, [f = c.file] { return ConfigurationReader::readFile (f); });
        if (! show.has_value())
            releasePipe (fifo);
        ASSERT_TRUE (show.has_value()) << c.what << ": reading the show did not return";
        EXPECT_FALSE (show->ok) << c.what;
        EXPECT_TRUE (show->error.contains ("not a regular file")) << c.what << ": " << show->error;
        if (! c.asSettings)
            continue;

        auto settings = finishesWithin<SettingsValues> (20, [f = c.file]
        {
            SettingsValues values;
            values.volume = 33.0;
            auto report = SettingsFile::loadSettings (f, values);
            if (report.status != SettingsReadReport::Status::invalid)
                values.volume = -1.0;
            return values;
        });
        if (! settings.has_value())
            releasePipe (fifo);
        ASSERT_TRUE (settings.has_value()) << c.what << ": reading the settings did not return";
        EXPECT_EQ (33.0, settings->volume) << c.what << ": refused as invalid, values kept";

        // Set aside, so that the next save can put a file in its place.
        struct stat info {};
        EXPECT_EQ (0, ::lstat ((c.file.getFullPathName() + ".bad").toRawUTF8(), &info)) << c.what;
        EXPECT_NE (0, ::lstat (c.file.getFullPathName().toRawUTF8(), &info)) << c.what;
    }
    EXPECT_TRUE (juce::File ("/dev/zero").exists());
}

TEST (FileReading, TheLimitHoldsForTheBytesActuallyRead)
{
    TempFolder temp;
    auto file = temp.file ("show.json");
    file.replaceWithText ("0123456789");

    EXPECT_EQ (WholeFile::Status::ok, readWholeFile (file, 10).status);
    EXPECT_EQ ("0123456789", readWholeFile (file, 10).data.toString());
    EXPECT_EQ (WholeFile::Status::tooLarge, readWholeFile (file, 9).status);

    // The system reports size 0 for this file, yet it has content: the read itself must count.
    juce::File reportsNoSize ("/proc/self/status");
    ASSERT_EQ (0, reportsNoSize.getSize());
    EXPECT_EQ (WholeFile::Status::tooLarge, readWholeFile (reportsNoSize, 16).status);
    EXPECT_EQ (WholeFile::Status::ok, readWholeFile (reportsNoSize, 1 << 20).status);

    EXPECT_EQ (WholeFile::Status::missing, readWholeFile (temp.file ("none.json"), 10).status);
    EXPECT_EQ (WholeFile::Status::notRegular, readWholeFile (temp.folder, 10).status);
}
