#include <gtest/gtest.h>
#include "TestSupport.h"
#include "app/Log.h"
#include "PrivateMounts.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace zentrel::app;

namespace
{
    // Each test logs into a file of its own and leaves the log unset behind it.
    struct LogFile : zentrel::test::TempFolder
    {
        LogFile()  { zentrel::app::log::setFile (file ("ZentrelLog.txt")); }
        ~LogFile() { zentrel::app::log::setFile ({}); }

        juce::MemoryBlock bytes() const
        {
            juce::MemoryBlock data;
            file ("ZentrelLog.txt").loadFileAsData (data);
            return data;
        }

        std::string text() const { return bytes().toString().toStdString(); }
    };
}

TEST (Log, LinesEndInCarriageReturnLineFeed)
{
    struct Case { const char* written; std::string expected; };
    const Case cases[] = {
        { "",                     "\r\n" },
        { "plain",                "plain\r\n" },
        { "two\nlines",           "two\r\nlines\r\n" },
        { "already\r\nwindows",   "already\r\nwindows\r\n" },
        { "trailing\n",           "trailing\r\n\r\n" },
        { "lone\rreturn",         "lone\rreturn\r\n" },
    };

    for (const auto& c : cases)
    {
        LogFile log;
        zentrel::app::log::write (c.written);
        EXPECT_EQ (log.text(), c.expected) << "for \"" << c.written << "\"";
    }
}

TEST (Log, TextIsUtf8WithoutByteOrderMark)
{
    LogFile log;
    zentrel::app::log::write (juce::String::fromUTF8 (u8"Spelar l\u00e5t p\u00e5 sida 2"));
    EXPECT_EQ (log.text(), std::string (u8"Spelar l\u00e5t p\u00e5 sida 2\r\n"));
}

TEST (Log, NewRunDeletesThePreviousLogAndStartsEmpty)
{
    zentrel::test::TempFolder folders;
    auto exeFolder = folders.file ("bin");
    exeFolder.createDirectory();
    exeFolder.getChildFile ("ZentrelLog.txt").replaceWithText ("old run\r\n");

    const auto chosen = zentrel::app::log::startNewRun (exeFolder, [&] { ADD_FAILURE() << "fallback asked for"; return folders.file ("config"); });
    EXPECT_EQ (chosen, exeFolder.getChildFile ("ZentrelLog.txt"));
    EXPECT_EQ (zentrel::app::log::getFile(), chosen);
    EXPECT_EQ (chosen.getSize(), 0);

    zentrel::app::log::write ("=== Zentrel Started ===");
    EXPECT_EQ (chosen.loadFileAsString(), "=== Zentrel Started ===\r\n");
    zentrel::app::log::setFile ({});
}

TEST (Log, UnwritableFolderFallsBackAndUnwritableFileIsIgnored)
{
    zentrel::test::TempFolder folders;
    // A plain file where the executable's folder should be: nothing can be created inside it.
    const auto notAFolder = folders.file ("bin");
    notAFolder.replaceWithText ("x");
    const auto fallback = folders.file ("config");
    fallback.createDirectory();

    const auto chosen = zentrel::app::log::startNewRun (notAFolder, [&] { return fallback; });
    EXPECT_EQ (chosen, fallback.getChildFile ("ZentrelLog.txt"));

    // Neither folder writable: lines are dropped without a trace and without failing.
    const auto chosenNowhere = zentrel::app::log::startNewRun (notAFolder, [&] { return folders.file ("missing/also-missing"); });
    EXPECT_NO_THROW (zentrel::app::log::write ("dropped"));
    EXPECT_FALSE (chosenNowhere.exists());
    EXPECT_FALSE (folders.file ("missing").exists());

    // A log file that is really a folder.
    zentrel::app::log::setFile (fallback);
    EXPECT_NO_THROW (zentrel::app::log::write ("dropped too"));
    EXPECT_TRUE (fallback.isDirectory());

    zentrel::app::log::setFile ({});
    EXPECT_NO_THROW (zentrel::app::log::write ("no log set"));
}

// A read-only program folder that still holds an old run's log: the old file cannot be deleted
// there, so this run logs into the fallback folder and leaves the old file as it is, also when
// that file itself could be written (a writable file bound into the folder): its lines would
// otherwise go on after the old run's.
TEST (Log, ReadOnlyFolderWithAnOldLogFallsBack)
{
    for (const bool writableOldLog : { false, true })
    {
        SCOPED_TRACE (writableOldLog ? "the old log a writable file bound into the folder" : "the old log on the read-only folder");
        zentrel::test::TempFolder folders;
        const auto exeFolder = folders.file ("bin");
        exeFolder.createDirectory();
        const auto fallback = folders.file ("config");
        fallback.createDirectory();
        const auto oldLog = exeFolder.getChildFile ("ZentrelLog.txt");
        const auto writableFile = folders.file ("writable.txt");

        juce::File chosen;
        const auto fill = [&]
        {
            if (! writableOldLog)
                return oldLog.replaceWithText ("old run\r\n");
            return writableFile.replaceWithText ("old run\r\n") && oldLog.create().wasOk()
                && ::mount (writableFile.getFullPathName().toRawUTF8(), oldLog.getFullPathName().toRawUTF8(), nullptr, MS_BIND, nullptr) == 0;
        };
        const auto startAndLog = [&]
        {
            chosen = zentrel::app::log::startNewRun (exeFolder, [&] { return fallback; });
            zentrel::app::log::write ("=== Zentrel Started ===");
            EXPECT_EQ (oldLog.loadFileAsString(), "old run\r\n");
        };

        if (! zentrel::test::runWithReadOnlyFolder (exeFolder, fill, startAndLog))
        {
            // Without a private mount namespace only a folder's mode can make it read-only, which
            // root ignores, and nothing can be bound into it.
            if (writableOldLog)
                GTEST_SKIP() << "no private mount namespace to bind a file into a read-only folder";
            if (::geteuid() == 0)
                GTEST_SKIP() << "no private mount namespace for a read-only folder, and root ignores a folder's mode";
            fill();
            ::chmod (exeFolder.getFullPathName().toRawUTF8(), 0555);
            startAndLog();
            ::chmod (exeFolder.getFullPathName().toRawUTF8(), 0755);
        }

        EXPECT_EQ (chosen.getFullPathName().toStdString(), fallback.getChildFile ("ZentrelLog.txt").getFullPathName().toStdString());
        EXPECT_EQ (zentrel::app::log::getFile(), chosen);
        EXPECT_EQ (chosen.loadFileAsString().toStdString(), "=== Zentrel Started ===\r\n");
        if (writableOldLog)
        {
            EXPECT_EQ (writableFile.loadFileAsString().toStdString(), "old run\r\n");
        }
        zentrel::app::log::setFile ({});
    }
}

TEST (Log, ConcurrentWritersNeverInterleave)
{
    LogFile log;
    constexpr int threads = 8, linesPerThread = 300;

    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([t]
        {
            // Long lines make a torn write likely if writes were not serialised.
            const auto body = juce::String::repeatedString (juce::String (t), 200);
            for (int i = 0; i < linesPerThread; ++i)
                zentrel::app::log::write ("[T" + juce::String (t) + "] " + body + " #" + juce::String (i) + "\nsecond line " + juce::String (t));
        });
    for (auto& w : writers)
        w.join();

    juce::StringArray lines;
    lines.addTokens (juce::String (log.text()), "\n", {});
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), threads * linesPerThread * 2);

    std::vector<int> seen (threads, 0);
    for (int i = 0; i < lines.size(); i += 2)
    {
        const auto first = lines[i];
        ASSERT_TRUE (first.startsWith ("[T")) << first;
        ASSERT_TRUE (first.endsWithChar ('\r'));
        const int t = first.substring (2, 3).getIntValue();
        EXPECT_TRUE (first.contains (juce::String::repeatedString (juce::String (t), 200) + " #" + juce::String (seen[(size_t) t])));
        EXPECT_EQ (lines[i + 1], "second line " + juce::String (t) + "\r");
        ++seen[(size_t) t];
    }
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ (seen[(size_t) t], linesPerThread);
}

TEST (Log, OverlongLinesAreCutAtACharacterAndMarked)
{
    using zentrel::app::log::maxLineBytes;
    const auto marker = [] (size_t total) { return " [... line cut, " + std::to_string (total) + " bytes in all]"; };
    const std::string a (maxLineBytes - 1, 'a');

    struct Case { std::string written; std::string expected; };
    const Case cases[] = {
        { std::string (maxLineBytes, 'x'),          std::string (maxLineBytes, 'x') + "\r\n" },
        { std::string (maxLineBytes + 1, 'x'),      std::string (maxLineBytes, 'x') + marker (maxLineBytes + 1) + "\r\n" },
        // A two-byte character across the limit is left out whole, never split.
        { a + u8"\u00e5" + "tail",                  a + marker (maxLineBytes + 5) + "\r\n" },
        // Line ends inside the kept part are still converted.
        { "a\nb" + std::string (maxLineBytes, 'x'), "a\r\nb" + std::string (maxLineBytes - 3, 'x') + marker (maxLineBytes + 3) + "\r\n" },
    };

    for (const auto& c : cases)
    {
        LogFile log;
        zentrel::app::log::write (juce::String::fromUTF8 (c.written.data(), (int) c.written.size()));
        EXPECT_EQ (log.text(), c.expected) << "for a line of " << c.written.size() << " bytes";
    }
}

TEST (Log, FileStaysOpenOnceAndIsNotInheritedByChildren)
{
    LogFile log;
    const auto path = log.file ("ZentrelLog.txt").getFullPathName();

    auto descriptorsOnLog = [&path]
    {
        std::vector<int> found;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*", juce::File::findFiles))
            if (entry.getFile().getLinkedTarget().getFullPathName() == path)
                found.push_back (entry.getFile().getFileName().getIntValue());
        return found;
    };

    for (int i = 0; i < 50; ++i)
        zentrel::app::log::write ("line " + juce::String (i));

    // Every line is readable at once, through the one descriptor that stays open.
    EXPECT_TRUE (juce::String (log.text()).endsWith ("line 49\r\n"));
    const auto open = descriptorsOnLog();
    ASSERT_EQ (open.size(), 1u);
    EXPECT_NE (::fcntl (open[0], F_GETFD) & FD_CLOEXEC, 0);

    // A new file closes the old descriptor.
    zentrel::app::log::setFile ({});
    EXPECT_TRUE (descriptorsOnLog().empty());
}

TEST (Log, RealtimeThreadWritesNothing)
{
    LogFile log;
    std::thread audio ([]
    {
        zentrel::app::log::setRealtimeThread (true);
        zentrel::app::log::write ("from the audio callback");
    });
    audio.join();
    zentrel::app::log::write ("from the message thread");
    EXPECT_EQ (log.text(), "from the message thread\r\n");
}

// Two programs started from one folder share the log: the second begins its run by deleting the
// file and making a new one. The first notices that its descriptor writes into a deleted file and
// goes on in the new one, beside the second's lines; a file that is only deleted is made again.
TEST (Log, AFileReplacedOrDeletedUnderTheProgramIsOpenedAgain)
{
    LogFile log;
    const auto file = log.file ("ZentrelLog.txt");
    zentrel::app::log::write ("first run");
    ASSERT_EQ (log.text(), "first run\r\n");

    // Writes numbered lines until one of them is in the file; the number of the first one there.
    auto writeUntilOneArrives = [&file] (const juce::String& prefix)
    {
        for (int i = 0; i < 1000; ++i)
        {
            zentrel::app::log::write (prefix + " " + juce::String (i));
            if (file.loadFileAsString().contains (prefix + " "))
                return i;
            juce::Thread::sleep (10);
        }
        return -1;
    };

    // The second program's start, as startNewRun does it, then a line of its own.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.create().wasOk());
    {
        juce::FileOutputStream second (file);
        second.writeText ("second run\r\n", false, false, nullptr);
    }
    const int first = writeUntilOneArrives ("after the second start");
    ASSERT_GE (first, 0) << "the first program never wrote into the new file";
    zentrel::app::log::write ("and on");
    const auto text = juce::String (log.text());
    EXPECT_TRUE (text.startsWith ("second run\r\nafter the second start " + juce::String (first) + "\r\n")) << text;
    EXPECT_TRUE (text.endsWith ("and on\r\n")) << text;

    ASSERT_TRUE (file.deleteFile());
    ASSERT_GE (writeUntilOneArrives ("after a delete"), 0) << "the deleted file was not made again";
}

// A log that could not be opened (its folder was missing) is tried again, and lines reach it once
// it can be.
TEST (Log, AFailedOpenIsTriedAgain)
{
    zentrel::test::TempFolder folders;
    const auto file = folders.file ("later/ZentrelLog.txt");
    zentrel::app::log::setFile (file);
    zentrel::app::log::write ("dropped");
    EXPECT_FALSE (file.exists());

    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    bool arrived = false;
    for (int i = 0; i < 1000 && ! arrived; ++i)
    {
        zentrel::app::log::write ("line " + juce::String (i));
        arrived = file.loadFileAsString().startsWith ("line ");
        if (! arrived)
            juce::Thread::sleep (10);
    }
    EXPECT_TRUE (arrived);
    EXPECT_FALSE (file.loadFileAsString().contains ("dropped"));
    zentrel::app::log::setFile ({});
}
