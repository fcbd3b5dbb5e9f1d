/*
 * Opens audio files by path and turns their properties and tags into short texts. Readers come
 * from the formats registered in the caller's manager, so registration has to come before the
 * first open. The description by path opens a reader and lends it to the overload that does the
 * formatting, while tags come from readAudioTags and need no format manager.
 */
#include "playback/AudioFileInfo.h"
#include "playback/FFmpegAudioFormat.h"
#include "app/Log.h"

namespace zentrel::playback
{
    using namespace zentrel::app;

    void registerAudioFormats (juce::AudioFormatManager& manager)
    {
        // The manager takes ownership of each format; the flag makes WAV the default one.
        manager.registerFormat (new juce::WavAudioFormat(), true);
        manager.registerFormat (new juce::AiffAudioFormat(), false);
        manager.registerFormat (new FFmpegAudioFormat(), false);
        manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
        manager.registerFormat (new FFmpegAudioFormat ("MPEG audio", { ".mp3" }, { "mp3" }), false);
    }

    juce::String fileNameWithoutExtension (const juce::String& path)
    {
        // A missing separator gives -1, so the name then starts at 0. For
        // "C:\Show.v2\Intro.mix.wav" the name is "Intro.mix.wav" and the result "Intro.mix"; the
        // dot in the folder plays no part.
        const int separator = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
        const auto name = path.substring (separator + 1);
        // A leading full stop is part of the name (".hidden" stays ".hidden").
        const int dot = name.lastIndexOfChar ('.');
        return dot > 0 ? name.substring (0, dot) : name;
    }

    std::unique_ptr<juce::AudioFormatReader> openAudioReader (juce::AudioFormatManager& formats, const juce::String& path)
    {
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
            return nullptr;
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));
        // A reader without a positive rate is dropped here because describeAudioFile divides by
        // the rate.
        if (reader == nullptr || reader->sampleRate <= 0.0)
            return nullptr;
        return reader;
    }

    juce::String describeAudioFile (juce::AudioFormatManager& formats, const juce::String& path)
    {
        const auto reader = openAudioReader (formats, path);
        return describeAudioFile (reader.get(), path);
    }

    juce::String describeAudioFile (const juce::AudioFormatReader* reader, const juce::String& path)
    {
        const auto name = fileNameWithoutExtension (path);
        if (reader == nullptr)
            return name;

        // Fractions of a second are cut off, and minutes don't roll over into hours: 9040500
        // samples at 44100 Hz are 205 s, "03:25", while 3725 s gives "62:05".
        const auto seconds = (int) ((double) reader->lengthInSamples / reader->sampleRate);
        const auto duration = juce::String::formatted ("%02d:%02d", seconds / 60, seconds % 60);
        const auto rate = juce::String::formatted ("%.1f kHz", reader->sampleRate / 1000.0);
        const auto channels = (int) reader->numChannels;
        const auto bits = (int) reader->bitsPerSample;

        log::write ("Audio metadata - Title: " + name + ", Duration: " + duration + ", Channels: " + juce::String (channels)
                    + ", Sample Rate: " + rate + ", Bit Depth: " + juce::String (bits));
        return name + " (" + duration + ") " + juce::String (channels) + "ch " + rate;
    }

    AudioFileMetadata readAudioFileMetadata (const juce::String& path)
    {
        AudioFileMetadata result;
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).exists())
            return result;

        AudioTags tags;
        if (! readAudioTags (juce::File (path), tags))
            return result;

        // Reading can succeed with some tags empty; copying those as they are would overwrite the
        // "--" the result starts with.
        auto orDashes = [] (const juce::String& s) { return s.isNotEmpty() ? s : juce::String ("--"); };
        result.title = orDashes (tags.title);
        result.artist = orDashes (tags.artist);
        result.album = orDashes (tags.album);
        result.genre = orDashes (tags.genre);
        return result;
    }
}
