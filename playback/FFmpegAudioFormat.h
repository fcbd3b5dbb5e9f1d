#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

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

    private:
        juce::StringArray acceptedContainers;
    };

    // The title, artist, album and genre tags of a file, as FFmpeg reads them from its container;
    // an empty string for a tag that is absent. Returns false when the file cannot be opened.
    struct AudioTags
    {
        juce::String title, artist, album, genre;
    };
    bool readAudioTags (const juce::File& file, AudioTags& tags);
}
