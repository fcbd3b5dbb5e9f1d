#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <functional>
#include <memory>

#include "playback/AudioFileInfo.h"

namespace zentrel::ui::slot_editor
{
    // Opening a reader can take long (a compressed file without an index is counted through to find
    // its length), so the editor opens its files in the background (at most two at once, the
    // others wait in order) and hands the result to the message thread. The result is dropped when
    // the receiver has gone by then.
    struct FileInfo
    {
        juce::File file;
        bool readable = false;
        juce::int64 lengthInSamples = 0;
        double sampleRate = 0.0;
        int numChannels = 0;
        int bitsPerSample = 0;
        zentrel::playback::AudioFileMetadata tags;
        std::unique_ptr<juce::AudioFormatReader> reader;   // kept only when asked for

        double lengthInSeconds() const { return sampleRate > 0.0 ? (double) lengthInSamples / sampleRate : 0.0; }
    };

    // Reads the file with a format manager of its own (every format the engine plays) and calls
    // `done` on the message thread. `alive` is asked there first; `done` is not called when it says
    // no. Both are called on the message thread only.
    void readFileInfoAsync (const juce::File& file, bool keepReader, bool withTags,
                            std::function<bool()> alive, std::function<void (FileInfo&)> done);

    // The lengths in seconds of several files, read one after the other as one request (0 for a
    // file that is missing or unreadable), handed to `done` on the message thread when `alive` says
    // yes.
    void readLengthsAsync (const juce::StringArray& paths, std::function<bool()> alive,
                           std::function<void (const juce::StringArray& paths, const std::vector<double>& lengths)> done);
}
