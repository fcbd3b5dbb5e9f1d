/*
 * Checks reading audio files from disk: opening them, seeking in them, refusing bad ones, and
 * taking a label or tags from them. Real files are made in a temporary folder, by a tone helper or
 * by running ffmpeg, and then opened through a format manager filled by `registerAudioFormats`, so
 * the choice of reader is tested along with its decoding. The format tests compare sample values
 * and lengths, while the label and tag tests compare exact strings, including the fallbacks for
 * paths that cannot be read.
 */
#include <gtest/gtest.h>
#include "TestSupport.h"

#include "playback/AudioFileInfo.h"
#include "playback/FFmpegAudioFormat.h"
#include "app/Log.h"

using namespace zentrel::app;
using namespace zentrel::playback;

using namespace zentrel;

namespace
{
    // The manager is a member, so it is built before the constructor body registers the formats in
    // it. Each test makes its own, so no registration carries over from one test to another.
    struct Formats
    {
        Formats() { registerAudioFormats (manager); }
        juce::AudioFormatManager manager;
    };

    // Returns the largest absolute sample over all channels of `count` samples from `start`. The
    // range may lie past the reader's end, which the silence check relies on.
    float peakOf (juce::AudioFormatReader& reader, juce::int64 start, int count)
    {
        juce::AudioBuffer<float> buffer ((int) reader.numChannels, count);
        reader.read (&buffer, 0, count, start, true, true);
        return buffer.getMagnitude (0, count);
    }

    // Runs ffmpeg with the given arguments and gives false if it cannot be started or exits with
    // an error. Arguments are separate array items, so a value with a space such as "title=Opening
    // Night" needs no quoting by the caller.
    bool runFfmpeg (const juce::StringArray& args)
    {
        // `-nostdin` keeps ffmpeg from taking input from the terminal the tests run in, and `-y`
        // overwrites an existing output file instead of asking.
        juce::StringArray all { "ffmpeg", "-nostdin", "-loglevel", "error", "-y" };
        all.addArray (args);
        juce::ChildProcess process;
        if (! process.start (all, juce::ChildProcess::wantStdErr))
            return false;
        process.waitForProcessToFinish (60000);
        return process.getExitCode() == 0;
    }
}

// Every extension a slot accepts opens, has the right length and carries the tone, and a read
// at an offset gives the same samples as reading up to it (seeking works, also for FFmpeg).
class AcceptedFormat : public ::testing::TestWithParam<const char*> {};

// Reads the same 2048 samples twice, once reached by reading on from the start and once by a jump,
// and compares the two. A reader that seeks to the wrong place gives different samples although
// each read works.
TEST_P (AcceptedFormat, OpensWithLengthToneAndSeeks)
{
    test::TempFolder temp;
    const auto file = temp.file (juce::String ("tone") + GetParam());
    ASSERT_TRUE (test::makeToneFile (file, 2.0));

    Formats formats;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.manager.createReaderFor (file));
    ASSERT_NE (reader, nullptr) << GetParam();
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_GT (reader->sampleRate, 0.0);
    EXPECT_NEAR ((double) reader->lengthInSamples / reader->sampleRate, 2.0, 0.1) << GetParam();

    // ffmpeg's sine has an amplitude of 1/8, lowered by 3 dB when made stereo.
    EXPECT_GT (peakOf (*reader, (juce::int64) reader->sampleRate / 2, 4096), 0.08f) << GetParam();

    const int n = 2048;
    // 1.3 s plus 2048 samples stays inside the 2 s tone, so both reads hold sound throughout.
    const auto offset = (juce::int64) (reader->sampleRate * 1.3);
    juce::AudioBuffer<float> sequential (2, n), jumped (2, n), scratch (2, 4096);
    // Reads up to the offset without a gap, so the next read carries straight on. At 48 kHz the
    // offset is 62400: fifteen blocks of 4096 make 61440, and `jmin` cuts the last one to 960.
    for (juce::int64 pos = 0; pos < offset; pos += 4096)
        reader->read (&scratch, 0, (int) juce::jmin ((juce::int64) 4096, offset - pos), pos, true, true);
    reader->read (&sequential, 0, n, offset, true, true);
    reader->read (&scratch, 0, 4096, 0, true, true); // back to the start
    reader->read (&jumped, 0, n, offset, true, true);

    // The MP3 and Ogg readers land near the spot; the others exactly on it.
    const bool exact = juce::String (GetParam()) != ".mp3" && juce::String (GetParam()) != ".ogg";
    float maxDiff = 0.0f;
    for (int i = 0; i < n; ++i)
        maxDiff = juce::jmax (maxDiff, std::abs (sequential.getSample (0, i) - jumped.getSample (0, i)));
    if (exact)
    {
        EXPECT_LT (maxDiff, 1.0e-3f) << GetParam();
    }
    // For MP3 and Ogg this is the only check on the jumped samples: the seek must land in the
    // tone, not in silence. The tone peaks near 0.125 x 0.708 = 0.088, just above the limit of
    // 0.08.
    EXPECT_GT (jumped.getMagnitude (0, n), 0.08f) << GetParam();

    // Past the end reads silence, not codec padding.
    if (exact)
    {
        EXPECT_EQ (peakOf (*reader, reader->lengthInSamples + 100, 1024), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (Playback, AcceptedFormat,
                          ::testing::Values (".wav", ".aiff", ".flac", ".ogg", ".mp3", ".m4a", ".aac", ".wma"));

TEST (AudioFiles, BadFilesAreRefusedOrReadSafely)
{
    test::TempFolder temp;
    Formats formats;

    // Empty files and text under audio names open nothing.
    for (auto name : { "empty.wav", "empty.m4a", "empty.mp3", "text.wma", "text.aac", "text.flac" })
    {
        const auto file = temp.file (name);
        if (juce::String (name).startsWith ("text"))
            file.replaceWithText ("this is not audio at all, just some words\n");
        else
            file.create();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.manager.createReaderFor (file));
        EXPECT_EQ (reader, nullptr) << name;
    }

    // Random bytes under every audio name open nothing (JUCE's own MP3 decoder read past its
    // tables on such data).
    juce::Random random (20240611);
    for (auto ext : { ".mp3", ".m4a", ".aac", ".wma", ".flac", ".ogg", ".wav", ".aiff" })
    {
        for (int k = 0; k < 8; ++k)
        {
            const auto file = temp.file ("noise" + juce::String (k) + ext);
            // Sizes run from 20000 to 319999 bytes. The seed is fixed, so a failing file comes out
            // the same in the next run.
            juce::MemoryBlock bytes ((size_t) (20000 + random.nextInt (300000)));
            random.fillBitsRandomly (bytes.getData(), bytes.getSize());
            file.replaceWithData (bytes.getData(), bytes.getSize());
            std::unique_ptr<juce::AudioFormatReader> reader (formats.manager.createReaderFor (file));
            EXPECT_EQ (reader, nullptr) << file.getFileName();
        }
    }

    // Truncated files may open; reading them to the end must stay safe.
    for (auto ext : { ".wav", ".m4a", ".wma", ".mp3", ".ogg", ".aac" })
    {
        const auto whole = temp.file (juce::String ("whole") + ext);
        ASSERT_TRUE (test::makeToneFile (whole, 1.0));
        juce::MemoryBlock data;
        whole.loadFileAsData (data);
        const auto cut = temp.file (juce::String ("cut") + ext);
        // Keeps the first half of the bytes, so a length stated at the start of the file can
        // promise more audio than is left.
        cut.replaceWithData (data.getData(), data.getSize() / 2);

        std::unique_ptr<juce::AudioFormatReader> reader (formats.manager.createReaderFor (cut));
        // Refusing the cut file is as good as opening it, so a null reader is no failure. The
        // samples read below are not compared either; the reads only have to return.
        if (reader != nullptr)
        {
            juce::AudioBuffer<float> buffer ((int) reader->numChannels, 4096);
            // Goes on for 8192 samples beyond the length the reader claims, so reads also start
            // past the end.
            for (juce::int64 pos = 0; pos < reader->lengthInSamples + 8192; pos += 4096)
                reader->read (&buffer, 0, 4096, pos, true, true);
            // Jumps back after the end has been reached, which makes the reader seek in a file
            // whose later part is gone.
            reader->read (&buffer, 0, 4096, reader->lengthInSamples / 3, true, true);
        }
    }

    // A file is read by the format its extension names: a WAV file under an .mp3 or .m4a name
    // is refused rather than guessed at.
    const auto wav = temp.file ("real.wav");
    ASSERT_TRUE (test::makeToneFile (wav, 0.5));
    for (auto name : { "mislabelled.mp3", "mislabelled.m4a" })
    {
        const auto mislabelled = temp.file (name);
        ASSERT_TRUE (wav.copyFileTo (mislabelled));
        std::unique_ptr<juce::AudioFormatReader> reader (formats.manager.createReaderFor (mislabelled));
        EXPECT_EQ (reader, nullptr) << name;
    }
}

TEST (AudioFiles, FileNameWithoutExtension)
{
    // Both kinds of slash separate folders, only the last dot starts an extension, and a dot that
    // begins the name does not: "/music/.intro.wav" gives ".intro", while ".hidden" stays whole. A
    // path ending in a separator has no name.
    const struct { const char* path; const char* name; } cases[] = {
        { "C:\\Music\\Song.wav", "Song" },
        { "/home/user/music/intro.theme.mp3", "intro.theme" },
        { "Bare.flac", "Bare" },
        { "/folder.with.dots/noext", "noext" },
        { "", "" },
        { "C:\\Music\\", "" },
        { "C:\\Music\\.hidden", ".hidden" },
        { "/music/.intro.wav", ".intro" },
    };
    for (auto& c : cases)
        EXPECT_EQ (fileNameWithoutExtension (c.path), juce::String (c.name)) << c.path;
}

TEST (AudioFiles, DescribeAudioFile)
{
    test::TempFolder temp;
    Formats formats;
    const auto logFile = temp.file ("log.txt");
    // Set before the first description, because the metadata line is looked for in this file
    // further down.
    log::setFile (logFile);

    // 90.5 s, mono, 48 kHz, 24 bit.
    const auto file = temp.file ("Narration.wav");
    ASSERT_TRUE (runFfmpeg ({ "-f", "lavfi", "-i", "sine=frequency=300:sample_rate=48000:duration=90.5", "-ac", "1",
                              "-c:a", "pcm_s24le", file.getFullPathName() }));

    // The half second does not show: 90.5 s is given as 01:30.
    EXPECT_EQ (describeAudioFile (formats.manager, file.getFullPathName()), "Narration (01:30) 1ch 48.0 kHz");
    EXPECT_TRUE (logFile.loadFileAsString().contains ("Audio metadata - Title: Narration, Duration: 01:30, Channels: 1, "
                                                      "Sample Rate: 48.0 kHz, Bit Depth: 24"));

    // From here on nothing can be opened as audio, and the label shrinks to the bare name, without
    // length, channels or rate. An empty path gives an empty label.
    EXPECT_EQ (describeAudioFile (formats.manager, temp.file ("Missing.wav").getFullPathName()), "Missing");
    EXPECT_EQ (describeAudioFile (formats.manager, temp.folder.getFullPathName()), temp.folder.getFileName());
    EXPECT_EQ (describeAudioFile (formats.manager, ""), "");
    EXPECT_EQ (describeAudioFile (formats.manager, "relative/Name.wav"), "Name");

    const auto notAudio = temp.file ("Notes.wav");
    notAudio.replaceWithText ("nothing to hear");
    EXPECT_EQ (describeAudioFile (formats.manager, notAudio.getFullPathName()), "Notes");
    // Takes the log off the file before `temp`, which holds it, goes out of scope.
    log::setFile ({});
}

TEST (AudioFiles, MetadataTags)
{
    test::TempFolder temp;

    const struct { const char* ext; } kinds[] = { { ".m4a" }, { ".mp3" }, { ".ogg" }, { ".flac" }, { ".wma" } };
    for (auto& kind : kinds)
    {
        const auto file = temp.file (juce::String ("tagged") + kind.ext);
        // No genre is written, so the genre check below sees how a tag missing from an otherwise
        // tagged file is reported.
        juce::StringArray args { "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5",
                                 "-metadata", "title=Opening Night", "-metadata", "artist=The Band",
                                 "-metadata", "album=Live" };
        // Only this container gets its encoder by name; for the others ffmpeg chooses one from the
        // extension.
        if (juce::String (kind.ext) == ".wma")
            args.addArray ({ "-c:a", "wmav2" });
        // The output path goes last, since ffmpeg applies options to the output file that follows
        // them.
        args.add (file.getFullPathName());
        ASSERT_TRUE (runFfmpeg (args)) << kind.ext;

        const auto tags = readAudioFileMetadata (file.getFullPathName());
        EXPECT_EQ (tags.title, "Opening Night") << kind.ext;
        EXPECT_EQ (tags.artist, "The Band") << kind.ext;
        EXPECT_EQ (tags.album, "Live") << kind.ext;
        EXPECT_EQ (tags.genre, "--") << kind.ext;
    }

    // An empty path, a missing file and a relative path each give "--" in all four fields, so a
    // caller has text to show without checking for failure.
    for (auto path : { juce::String(), temp.file ("missing.mp3").getFullPathName(), juce::String ("not/absolute.mp3") })
    {
        const auto tags = readAudioFileMetadata (path);
        EXPECT_EQ (tags.title, "--");
        EXPECT_EQ (tags.artist, "--");
        EXPECT_EQ (tags.album, "--");
        EXPECT_EQ (tags.genre, "--");
    }

    // Here the file exists and can be read but holds no tags, which gives the same placeholder as
    // a missing file.
    const auto garbage = temp.file ("garbage.mp3");
    garbage.replaceWithText ("no tags in here");
    EXPECT_EQ (readAudioFileMetadata (garbage.getFullPathName()).title, "--");
}
