#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace zentrel::playback
{
    // Reads a source ahead of playback on a thread of its own and hands the blocks to the audio
    // thread through a lock-free queue. The audio side never waits: when the disk falls behind it
    // plays silence for that moment instead of blocking the device.
    //
    // Each source has its own reading thread, so a read that never returns (a share that stopped
    // answering in the middle of a file) silences only its own file: the other files go on being
    // read. Such a thread is given up on when its source goes, which waits for it only a moment;
    // it keeps what it reads from and lets go of it if the read ever returns.
    //
    // A jump (setNextReadPosition, on the message thread) starts a new generation and wakes the
    // reading thread, which first empties the queue of the blocks from before the jump and then
    // reads from the new place: the jump sounds from there after one read, not once the old blocks
    // have been played through or the reader's rest is over. A block that was being read when the
    // jump came is dropped by the audio side when it meets it. The queue's read end thus has two
    // users, the audio side and the emptying reader: a flag keeps them apart, which the audio side
    // only tries (it plays silence for that callback when the reader holds it) and the reader
    // holds for the moment the emptying takes.
    //
    // A source made to wait for its start reads nothing until startReading(): whoever places it
    // first (a cue that starts in the middle of its file) gets its first read at that place, and
    // no read of where it will not play stands in the way.
    //
    // A source may know its length only roughly at first (a stream whose length is still being
    // counted): the length then follows the count. Until the count is in, a play that reaches the
    // rough length waits there, silent, instead of ending, and the length shown stays ahead of the
    // position, so that nobody takes the rough length for the end; with the count in, the play
    // goes on to the counted end, or ends there when it lies before.
    class ReadAheadSource : public juce::PositionableAudioSource
    {
        struct Reader;
        struct ReadState;

    public:
        // Tells whether the reading thread of a source is stuck in a read, also after the source
        // has gone: whoever opens the same file again asks it first, so that a file whose reads
        // stopped holds one waiting thread, not one for every start. It holds nothing the thread
        // reads from, and nothing once the thread has ended.
        class Watch
        {
        public:
            Watch() = default;
            // Its source gave up on the thread while a read had not returned, or one read has
            // gone on for longer than `boundMs`. False once the thread has ended.
            bool isStuck (int boundMs) const;
            // The source and its thread have both gone: nothing is left to ask.
            bool isOver() const { return state.expired(); }

        private:
            friend class ReadAheadSource;
            std::weak_ptr<const ReadState> state;
        };

        // When the reading thread reads its first block.
        enum class Begin
        {
            atOnce,        // as soon as the source is made, from its start
            whenStarted    // once startReading() is called, from where the source stands then
        };

        // `countedLength`, when given, is asked for the source's exact length until it gives one
        // (below 0 until then; it is asked on the reading thread); the source's own length is the
        // rough one meanwhile.
        ReadAheadSource (std::unique_ptr<juce::PositionableAudioSource> source, int samplesPerBlock = 2048, int numBlocks = 24,
                         std::function<juce::int64()> countedLength = {}, Begin begin = Begin::atOnce);
        ~ReadAheadSource() override;

        // Lets a source made with Begin::whenStarted read; nothing for one that reads already.
        void startReading();

        // False when no thread could be had to read it (the process is at its limit): nothing is
        // ever read, and it plays silence.
        bool isReading() const noexcept { return thread.joinable(); }

        void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
        void releaseResources() override;
        void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

        void setNextReadPosition (juce::int64 newPosition) override;
        juce::int64 getNextReadPosition() const override;
        // Any thread.
        juce::int64 getTotalLength() const override;
        bool isLooping() const override { return false; }

        // Waits (bounded) until at least `samples` of audio from the current position are queued,
        // or the rest of the file is.
        bool waitUntilReady (int timeoutMs, int samples = 1);

        // What can be asked about the reading thread later on (see Watch). Any thread.
        Watch getWatch() const;

        // How long the destructor waits for a read under way before it gives up on the thread.
        static constexpr int stopWaitMs = 100;

        // For tests: called on the thread that lets a source's reading thread begin (the one that
        // makes a source reading at once, the one that calls startReading() otherwise), right after
        // it did. Holding that thread there lets the reader go first, so where the first read
        // lands no longer depends on which of the two the system runs sooner. Null (the default)
        // calls nothing.
        static void setReadingBegunHook (void (*hook)()) noexcept;

        // Sources alive in the process, and reading threads given up on whose read has not
        // returned yet.
        static int getLiveCount() noexcept;
        static int getStuckReaderCount() noexcept;

    private:
        std::shared_ptr<Reader> reader;   // shared with the reading thread
        std::thread thread;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadAheadSource)
    };
}
