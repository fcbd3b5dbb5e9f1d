#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <atomic>
#include <functional>
#include <memory>

namespace zentrel::playback
{
    // Reads the compressed formats JUCE has no reader for (.wma, .aac, .m4a) through FFmpeg,
    // FLAC, whose JUCE reader shifts negative samples (undefined behaviour), and MPEG audio
    // (.mp3), whose JUCE decoder indexes past its tables on damaged or random data.
    // The reader decodes to floating-point samples at the file's own rate and channel count and
    // can seek to any sample. A file whose first frame does not decode is refused. Writing is
    // not supported.
    class FFmpegAudioFormat : public juce::AudioFormat
    {
    public:
        // .wma, .aac, .m4a and .flac.
        FFmpegAudioFormat();
        // The given extensions, read only from the given FFmpeg containers (so that a file is
        // read as what its extension names, never as whatever FFmpeg guesses).
        FFmpegAudioFormat (const juce::String& name, const juce::StringArray& extensions, const juce::StringArray& containers);
        ~FFmpegAudioFormat() override;

        juce::Array<int> getPossibleSampleRates() override { return {}; }
        juce::Array<int> getPossibleBitDepths() override { return {}; }
        bool canDoStereo() override { return true; }
        bool canDoMono() override { return true; }
        bool isCompressed() override { return true; }

        juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                                  bool deleteStreamIfOpeningFails) override;

        juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                  const juce::StringPairArray&, int) override
        {
            return nullptr;
        }
        using juce::AudioFormat::createWriterFor;

    protected:
        // Opens the file that `source` reads once more, for the count of a length the file's header
        // does not give (see LengthCount); null when it cannot be opened again (a stream that is no
        // file). It is called on the counting thread, possibly after the format has gone: what it
        // returns holds values only.
        using StreamOpener = std::function<std::unique_ptr<juce::InputStream>()>;
        virtual StreamOpener openerForCount (juce::InputStream& source) const;

    private:
        juce::StringArray acceptedContainers;
    };

    // The length of a stream whose header does not give it (an MPEG audio stream without a length
    // header), which only counting every frame tells: a reader opens such a stream at once with the
    // length its bit rate suggests, and counts the exact length on a thread of its own, with a file
    // handle of its own. Counting a long file takes a while, and a file that answers plays
    // meanwhile. The reader takes the counted length over at its next read; anyone else asks here,
    // on any thread, also after the reader has gone. A reader that goes before its count ends
    // stops the count, which lets go of the file after the read under way. Whoever makes anything
    // of such a reader (a chain, a length shown) asks takeCountedLength first, so that a count
    // which ended meanwhile is not lost to the estimate the reader still holds until its next read.
    class LengthCount
    {
    public:
        virtual ~LengthCount() = default;
        // The counted length in samples (the estimate when the file could not be counted); below 0
        // while the count runs, and for good once its reader went before it ended.
        virtual juce::int64 getCountedLength() const = 0;
        // Calls `counted` once with that length: on the counting thread when it ends, or at once
        // when it has ended already. Never called (and let go of) when the count is stopped.
        virtual void whenCounted (std::function<void (juce::int64)> counted) = 0;
    };

    // The count of a reader's length, under way or done; null when the reader knew its length as it
    // opened (or is not one of FFmpegAudioFormat's).
    std::shared_ptr<LengthCount> getLengthCount (const juce::AudioFormatReader& reader);

    // Brings the reader's lengthInSamples to the counted length once the count has ended (the
    // reader itself takes it over only at its next read); true when its length is final then: given
    // by its header, or counted. False while the count runs, the estimate standing meanwhile. On the
    // thread that holds the reader, before anything else reads from it.
    bool takeCountedLength (juce::AudioFormatReader& reader);

    // Waits up to `timeoutMs` for the count of the reader's length to end (a short file's ends within
    // moments, a long one's on a slow disk may take seconds) and takes it over as takeCountedLength
    // does; returns early when `stop` is set. True when the reader's length is final then. For a
    // thread that may wait, holding the reader.
    bool waitForCountedLength (juce::AudioFormatReader& reader, int timeoutMs, const std::atomic<bool>& stop);

    // For a read-ahead made of the reader: the counted length of its stream, below 0 while it is
    // counted; empty when the reader's length is final (takeCountedLength, which it asks first).
    std::function<juce::int64()> countedLengthOf (juce::AudioFormatReader& reader);

    // The title, artist, album and genre tags of a file, as FFmpeg reads them from its container;
    // an empty string for a tag that is absent. Returns false when the file cannot be opened.
    struct AudioTags
    {
        juce::String title, artist, album, genre;
    };
    bool readAudioTags (const juce::File& file, AudioTags& tags);
}
