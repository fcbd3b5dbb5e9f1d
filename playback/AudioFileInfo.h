#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace zentrel::playback
{
    // Registers every format a slot can play: WAV, AIFF, Ogg Vorbis and MP3 through JUCE, and
    // FLAC, .wma, .aac and .m4a through FFmpeg. A file is read by the format its extension names.
    void registerAudioFormats (juce::AudioFormatManager& manager);

    // The file name of a path without folder and extension: the text between the last path
    // separator (slash or backslash) and the last dot after it; the whole name when no dot follows
    // its first character (".hidden" stays ".hidden").
    juce::String fileNameWithoutExtension (const juce::String& path);

    // A reader for the audio file at a full path; null when the path is not absolute or names no
    // file, no format reads the file, or it gives no sample rate.
    std::unique_ptr<juce::AudioFormatReader> openAudioReader (juce::AudioFormatManager& formats, const juce::String& path);

    // A one-line description for the status line, "Song (03:25) 2ch 44.1 kHz", or the bare file
    // name when the path is empty, not a file or unreadable. Logs the file's properties.
    juce::String describeAudioFile (juce::AudioFormatManager& formats, const juce::String& path);
    // The same of a reader opened already (the bare file name when it is null).
    juce::String describeAudioFile (const juce::AudioFormatReader* reader, const juce::String& path);

    // The tags the slot editor shows; "--" for each one that is absent or cannot be read.
    struct AudioFileMetadata
    {
        juce::String title { "--" }, artist { "--" }, album { "--" }, genre { "--" };
    };
    AudioFileMetadata readAudioFileMetadata (const juce::String& path);
}
