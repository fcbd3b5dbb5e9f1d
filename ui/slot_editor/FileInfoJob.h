#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <functional>
#include <memory>

#include "playback/AudioFileInfo.h"

namespace zentrel::ui::slot_editor
{
    // Opening a reader can take long (a compressed file without an index is counted through to find
    // its length), and a file on a share that stopped answering never opens at all. So the editor
    // and the slot loading roads open their files in the background, one job per file (at most two
    // at once, the others wait in order), and hand each result to the message thread. A job that
    // takes longer than fileStallMs no longer holds one of the two: the jobs behind it go on.
    // One file is read by one job at a time: a request for a file that another job reads (its
    // open, its header or its tags) waits for that one until it has taken fileStallMs, and is
    // answered as unreadable when it still has not finished then, as is every later request while
    // it hangs (so a file that hangs holds one thread, however often it is asked for). A result is
    // dropped when its receiver has gone by then.
    inline constexpr int fileStallMs = 2000;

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
    // no. Both are called on the message thread only. Only a plain file is read: anything else (a
    // folder, a pipe, a device) is unreadable.
    void readFileInfoAsync (const juce::File& file, bool keepReader, bool withTags,
                            std::function<bool()> alive, std::function<void (FileInfo&)> done);

    // The lengths in seconds of several files, each read on its own (0 for a file that is missing
    // or unreadable): `done` gets each file's length as it arrives, on the message thread, when
    // `alive` says yes. A file that never answers holds up none of the others.
    void readLengthsAsync (const juce::StringArray& paths, std::function<bool()> alive,
                           std::function<void (const juce::String& path, double length)> done);

    // The one-line description of a file that the status line shows once it has been loaded into
    // a slot (`describeAudioFile`, which also logs the file's properties), read in the background
    // and handed to `done` on the message thread when `alive` says yes.
    void describeAudioFileAsync (const juce::String& path, std::function<bool()> alive,
                                 std::function<void (const juce::String& description)> done);

    // For tests: jobs waiting or running that have not yet been given up on.
    int getFileJobCount();

    // For tests: every later read also reads the files of the format `makeFormat` makes (one that
    // stalls, as a share that stops answering does).
    void addFileReadFormat (std::function<juce::AudioFormat*()> makeFormat);
}
