#pragma once

#include "playback/ReadAheadSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zentrel::test
{
    // Files named *.rec are WAV files whose readers note where each of them first read.
    class RecordingDisk : public juce::AudioFormat
    {
    public:
        struct State
        {
            std::mutex lock;
            std::vector<juce::int64> firstReads;   // one for each reader that has read, in order

            std::vector<juce::int64> taken()
            {
                const std::lock_guard<std::mutex> l (lock);
                return std::exchange (firstReads, {});
            }

            bool anyRead()
            {
                const std::lock_guard<std::mutex> l (lock);
                return ! firstReads.empty();
            }
        };

        explicit RecordingDisk (std::shared_ptr<State> s) : juce::AudioFormat ("Recording disk", ".rec"), state (std::move (s)) {}

        juce::Array<int> getPossibleSampleRates() override { return wav.getPossibleSampleRates(); }
        juce::Array<int> getPossibleBitDepths() override { return wav.getPossibleBitDepths(); }
        bool canDoStereo() override { return true; }
        bool canDoMono() override { return true; }

        juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails) override
        {
            std::unique_ptr<juce::AudioFormatReader> inner (wav.createReaderFor (in, deleteStreamIfOpeningFails));
            return inner != nullptr ? new Reader (std::move (inner), state) : nullptr;
        }

        juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
        {
            return nullptr;
        }

    private:
        struct Reader : juce::AudioFormatReader
        {
            Reader (std::unique_ptr<juce::AudioFormatReader> in, std::shared_ptr<State> s)
                : juce::AudioFormatReader (nullptr, in->getFormatName()), inner (std::move (in)), state (std::move (s))
            {
                sampleRate = inner->sampleRate;
                bitsPerSample = inner->bitsPerSample;
                lengthInSamples = inner->lengthInSamples;
                numChannels = inner->numChannels;
                usesFloatingPointData = inner->usesFloatingPointData;
            }

            bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                              juce::int64 startSampleInFile, int numSamples) override
            {
                if (! hasRead)
                {
                    hasRead = true;
                    const std::lock_guard<std::mutex> l (state->lock);
                    state->firstReads.push_back (startSampleInFile);
                }
                return inner->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
            }

            std::unique_ptr<juce::AudioFormatReader> inner;
            std::shared_ptr<State> state;
            bool hasRead = false;
        };

        juce::WavAudioFormat wav;
        std::shared_ptr<State> state;
    };

    // While it lives, the thread that lets a read-ahead begin reading waits there until the disk
    // has noted a read (a second at most): the reading thread goes first, as it may on a busy
    // machine, so a read made before the source was placed is made every time, not once in a while.
    // The disk's notes are expected to be taken after each start.
    class ReadingThreadGoesFirst
    {
    public:
        explicit ReadingThreadGoesFirst (std::shared_ptr<RecordingDisk::State> s) : state (std::move (s))
        {
            watched().store (state.get());
            zentrel::playback::ReadAheadSource::setReadingBegunHook (&waitForARead);
        }

        ~ReadingThreadGoesFirst()
        {
            zentrel::playback::ReadAheadSource::setReadingBegunHook (nullptr);
            watched().store (nullptr);
        }

    private:
        static std::atomic<RecordingDisk::State*>& watched()
        {
            static std::atomic<RecordingDisk::State*> disk { nullptr };
            return disk;
        }

        static void waitForARead()
        {
            auto* disk = watched().load();
            const auto end = juce::Time::getMillisecondCounter() + 1000;
            while (disk != nullptr && ! disk->anyRead() && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (1);
        }

        std::shared_ptr<RecordingDisk::State> state;   // kept while the hook may look at it
        JUCE_DECLARE_NON_COPYABLE (ReadingThreadGoesFirst)
    };
}
