#include <gtest/gtest.h>

#include "HangingFile.h"
#include "TestSupport.h"

#include "app/BackgroundWorker.h"
#include "ui/slot_editor/FileInfoJob.h"

#include <atomic>
#include <memory>

using namespace zentrel::ui::slot_editor;
using zentrel::app::BackgroundWorker;
using zentrel::test::waitUntil;

namespace
{
    // Files named *.hdrstall read as WAV files, but the reading of their header waits while
    // `held` is set, as it does on a share that stops answering once a file has opened.
    struct HeaderState
    {
        std::atomic<bool> held { true };
    };

    class HeaderStalls : public juce::AudioFormat
    {
    public:
        explicit HeaderStalls (std::shared_ptr<HeaderState> s) : juce::AudioFormat ("Header stalls", ".hdrstall"), state (std::move (s)) {}

        juce::Array<int> getPossibleSampleRates() override { return wav.getPossibleSampleRates(); }
        juce::Array<int> getPossibleBitDepths() override { return wav.getPossibleBitDepths(); }
        bool canDoStereo() override { return true; }
        bool canDoMono() override { return true; }

        juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails) override
        {
            while (state->held.load())
                juce::Thread::sleep (1);
            return wav.createReaderFor (in, deleteStreamIfOpeningFails);
        }

        juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
        {
            return nullptr;
        }

    private:
        std::shared_ptr<HeaderState> state;
        juce::WavAudioFormat wav;
    };
}

// A file that hangs in its open, or in its header once it has opened, asked for many times by the
// editor's tabs, its preview and the status line: one read waits for it, the others wait for
// that one only up to the stall bound and are answered as unreadable, so one thread is left
// waiting for the file. Once it answers, that read ends too.
TEST (FileReads, ReadsOfAFileThatHangsLeaveOneWaitingThread)
{
    zentrel::test::TempFolder temp;
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 2.0));
    auto header = std::make_shared<HeaderState>();
    addFileReadFormat ([header] { return new HeaderStalls (header); });

    struct Case
    {
        const char* name;
        std::function<juce::String()> make;   // the file's path
        std::function<void()> answer;
    };
    std::unique_ptr<zentrel::test::HangingFile> hanging;
    const Case cases[] = {
        { "its open hangs",
          [&] { hanging = std::make_unique<zentrel::test::HangingFile> (temp.file ("hangs.wav")); return hanging->path(); },
          [&] { hanging->release(); } },
        { "its header hangs",
          [&] { const auto f = temp.file ("header.hdrstall"); tone.copyFileTo (f); return f.getFullPathName(); },
          [&] { header->held = false; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (BackgroundWorker::getGivenUpJobCount(), 0);
        const auto path = c.make();
        const juce::File file (path);
        const auto alive = [] { return true; };

        int answers = 0, readable = 0;
        constexpr int asked = 5;
        for (int i = 0; i < 3; ++i)
            readFileInfoAsync (file, i == 1, i != 1, alive, [&] (FileInfo& info) { ++answers; readable += info.readable ? 1 : 0; });
        readLengthsAsync ({ path }, alive, [&] (const juce::String&, double length) { ++answers; readable += length > 0.0 ? 1 : 0; });
        describeAudioFileAsync (path, alive, [&] (const juce::String& text) { ++answers; readable += text.contains ("(") ? 1 : 0; });

        // All but the first read are answered, as unreadable, once it has hung for the bound.
        EXPECT_TRUE (waitUntil ([&] { return answers == asked - 1; }, fileStallMs + 4000)) << answers << " answered";
        EXPECT_EQ (readable, 0);
        EXPECT_TRUE (waitUntil ([] { return getFileJobCount() == 0 && BackgroundWorker::getGivenUpJobCount() == 1; }, 3000));
        zentrel::test::pumpMessages (300);
        EXPECT_EQ (BackgroundWorker::getGivenUpJobCount(), 1) << "more than one read waits for the file";
        EXPECT_EQ (answers, asked - 1);

        // Asked for again while it still hangs: answered at once.
        const auto before = juce::Time::getMillisecondCounter();
        readFileInfoAsync (file, false, true, alive, [&] (FileInfo& info) { ++answers; readable += info.readable ? 1 : 0; });
        EXPECT_TRUE (waitUntil ([&] { return answers == asked; }, 5000));
        EXPECT_LT (juce::Time::getMillisecondCounter() - before, (juce::uint32) fileStallMs / 2);
        EXPECT_EQ (BackgroundWorker::getGivenUpJobCount(), 1);

        // The file answers: the read that waited for it ends.
        c.answer();
        EXPECT_TRUE (waitUntil ([&] { return answers == asked + 1 && BackgroundWorker::getGivenUpJobCount() == 0; }, 5000));
    }
}

// The status line's description of a file whose header gives no length (an MP3 whose first seconds
// suggest 14 s of its 30 s) names its counted length.
TEST (FileReads, AFileWithoutALengthHeaderIsDescribedWithItsCountedLength)
{
    zentrel::test::TempFolder temp;
    const auto file = temp.file ("raw.mp3");
    ASSERT_GT (zentrel::test::makeRawMp3 (file, { { 320, 1 }, { 64, 2 } }), 0);
    juce::String described;
    describeAudioFileAsync (file.getFullPathName(), [] { return true; }, [&] (const juce::String& text) { described = text; });
    EXPECT_TRUE (waitUntil ([&] { return described.isNotEmpty(); }, 5000));
    EXPECT_EQ (described, "raw (00:30) 2ch 44.1 kHz");
}
