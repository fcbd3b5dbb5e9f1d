#pragma once

#include "app/BackgroundWorker.h"
#include "model/ShowRecords.h"
#include "playback/HoldableSource.h"
#include "playback/ReadAheadSource.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zentrel::playback
{
    // The chain that plays one file: reader source -> read-ahead -> transport -> hold. The
    // read-ahead is filled on a thread of its own, so the audio callback never waits for the
    // disk and a file whose reads stop holds up no other file; the mixer plays the hold, which
    // pauses the chain without anyone waiting.
    // A chain is retired by taking it out of the mixer and destroying it: the transport's stop()
    // is never called, because it waits for an audio callback.
    struct PlaybackChain
    {
        PlaybackChain();
        ~PlaybackChain();
        PlaybackChain (PlaybackChain&&) = delete;

        juce::AudioFormatReaderSource* readerSource = nullptr; // owned by the read-ahead
        std::unique_ptr<ReadAheadSource> buffer;
        std::unique_ptr<juce::AudioTransportSource> transport;
        std::unique_ptr<HoldableSource> output;                // what the mixer plays
        double sourceSampleRate = 0.0;

        // Chains alive in this process (the playing ones and those opened ahead).
        static int getLiveCount() noexcept;
    };

    // A playlist item opened ahead of time on the loader thread, so that the 30 ms timer only has
    // to swap it in. `state` is written by the loader and read by the message thread.
    struct UpcomingItem
    {
        enum State { Loading, Ready, Failed };
        std::atomic<int> state { Loading };
        std::atomic<bool> abandoned { false };   // its entry has gone or wants another item
        bool isLoopRestart = false;          // walked from the first item (a looping playlist)
        int firstIndex = 0;                  // where the walk began
        int itemIndex = -1;                  // the item that opened
        std::vector<int> failedIndices;      // items that could not be opened, in walk order
        std::unique_ptr<PlaybackChain> chain;
    };

    // Opens files into playback chains and opens upcoming playlist items ahead of time, on loader
    // threads of its own.
    //
    // Neither a cancel nor the destructor waits long for a loader job stuck on a slow disk: such a
    // job is given up on after loaderStopWaitMs and finishes on its own thread. The loader's format
    // manager is shared with its jobs, so nothing they touch goes away under them.
    //
    // A file that does not answer (its share or disk stopped, or a named pipe nobody writes) must
    // not take the caller with it: a thread of its own opens the file, reads its first bytes and
    // makes its reader (which reads the header), and the caller waits for that at most fileWaitMs;
    // the caller itself never touches the file. A file that has not answered by then counts as
    // one that does not open, and so does any later open of the same file while that first one
    // still hangs; an open of a file whose open is under way waits for that one instead of
    // starting another. A file whose earlier read-ahead is stuck in a read (given up on, or in one
    // read for longer than fileWaitMs) is not opened again either. So a file that does not answer
    // holds one waiting thread of each kind, however often it is asked for. A thread waiting for
    // an open holds nothing but the path: it may outlive the program's objects, and the program
    // ends without waiting for it.
    class ChainLoader
    {
    public:
        // With every format a slot can play (registerAudioFormats).
        ChainLoader();
        ~ChainLoader();

        // The formats files are opened with. Message thread, before anything is opened (a test may
        // register a format of its own here).
        juce::AudioFormatManager& getFormats() { return *formats; }

        // The longest an open waits for its file to answer. Of the order of the start's wait for
        // the read-ahead: a healthy disk answers well within it, an operator does not feel it.
        static constexpr int fileWaitMs = 500;

        // The chain of one file; null when no reader opens it, it holds no audio, it does not
        // answer within `waitMs` or an earlier read of it is stuck (both logged). The chain is put
        // at `startSeconds` before its read-ahead reads anything, so its first read is from there.
        std::unique_ptr<PlaybackChain> open (const juce::String& path, double startSeconds = 0.0, int waitMs = fileWaitMs);

        // Reads the lengths of files in seconds in the background, below 0 for one that cannot be
        // read or does not answer in time, and hands them, in the order of `paths`, to `onRead` on
        // the message thread. The files are opened side by side, so that one that does not answer
        // holds up the others only as long as an open waits for it. A length that is still being
        // counted (a long file without a length header) is handed over as estimated first, and
        // counted once more when its count is in: `onRead` may be called again then, with every
        // length. A cancel drops them.
        void readDurations (std::vector<juce::String> paths, std::function<void (std::vector<double>)> onRead);

        // Starts opening the first playable item of `items` from `firstIndex` on, prepared for the
        // given device rate and block size (none when either is 0).
        std::shared_ptr<UpcomingItem> openAhead (const std::vector<zentrel::model::PlaylistItem>& items, int firstIndex, bool loopRestart,
                                                 double sampleRate, int blockSize);

        // The longest a cancel waits for a loader job that runs.
        static constexpr int loaderStopWaitMs = 1000;

        // Ends every loader job: drops those that wait and waits up to loaderStopWaitMs for the
        // one that runs, which is given up on after that (and not waited for again).
        void cancelAll();
        // For tests and benchmarks: waits until the loader and the duration reads have finished
        // their work.
        void waitForLoader (int timeoutMs);
        int getLoaderJobCount() const { return loader.getJobCount(); }
        // Threads still opening a file that has not answered within its time.
        static int getHangingFileCount();

    private:
        std::shared_ptr<juce::AudioFormatManager> formats;   // shared with the jobs and opens under way
        // A few threads: playlists that play side by side each get their next item in time, also
        // while one of them walks through items that do not answer.
        zentrel::app::BackgroundWorker loader { "Playlist loader", 4, loaderStopWaitMs };
        // Enough threads that the items of a playlist open side by side: a file that does not answer
        // holds one while an open waits for it, and the files that answer take a moment each.
        zentrel::app::BackgroundWorker durations { "Item durations", 8, loaderStopWaitMs };
        class DurationBatch;
        std::mutex batchLock;
        std::vector<std::weak_ptr<DurationBatch>> batches;   // those whose lengths may still come

        JUCE_DECLARE_NON_COPYABLE (ChainLoader)
    };
}
