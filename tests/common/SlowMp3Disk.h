#pragma once

#include "playback/FFmpegAudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace zentrel::test
{
    // A disk that answers, slowly: files named *.slowmp3 are MPEG audio read through FFmpeg, and
    // every read of them, by a reader or by the count of its length, takes `msPerRead`. The reads
    // of the count wait besides while `countHeld` is set (a count that has not come in yet). With
    // `openAfterCount` set, an open returns only once the count of the length has ended, as the
    // open of a short file often does by the time anything is made of its reader.
    class SlowMp3Disk : public zentrel::playback::FFmpegAudioFormat
    {
    public:
        struct State
        {
            std::atomic<int> msPerRead { 2 };
            std::atomic<bool> countHeld { false };
            std::atomic<bool> openAfterCount { false };
        };

        explicit SlowMp3Disk (std::shared_ptr<State> s)
            : zentrel::playback::FFmpegAudioFormat ("Slow MPEG audio", { ".slowmp3" }, { "mp3" }), state (std::move (s))
        {
        }

        juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails) override
        {
            auto* reader = open (in, deleteStreamIfOpeningFails);
            if (reader != nullptr && state->openAfterCount.load())
                if (auto count = zentrel::playback::getLengthCount (*reader))
                    for (int i = 0; i < 10000 && count->getCountedLength() < 0; ++i)
                        juce::Thread::sleep (1);
            return reader;
        }

    protected:
        StreamOpener openerForCount (juce::InputStream& source) const override
        {
            auto* file = dynamic_cast<juce::FileInputStream*> (&source);
            if (file == nullptr)
                return {};
            return [path = file->getFile(), s = state]() -> std::unique_ptr<juce::InputStream>
            {
                return std::make_unique<Stream> (path, s, true);
            };
        }

    private:
        juce::AudioFormatReader* open (juce::InputStream* in, bool deleteStreamIfOpeningFails)
        {
            auto* file = dynamic_cast<juce::FileInputStream*> (in);
            if (file == nullptr || ! deleteStreamIfOpeningFails)
                return zentrel::playback::FFmpegAudioFormat::createReaderFor (in, deleteStreamIfOpeningFails);
            const auto path = file->getFile();
            delete in;
            return zentrel::playback::FFmpegAudioFormat::createReaderFor (new Stream (path, state, false), true);
        }

        struct Stream : juce::FileInputStream
        {
            Stream (const juce::File& f, std::shared_ptr<State> s, bool counts)
                : juce::FileInputStream (f), state (std::move (s)), forCount (counts)
            {
            }

            int read (void* destBuffer, int maxBytesToRead) override
            {
                while (forCount && state->countHeld.load())
                    juce::Thread::sleep (1);
                juce::Thread::sleep (state->msPerRead.load());
                return juce::FileInputStream::read (destBuffer, maxBytesToRead);
            }

            std::shared_ptr<State> state;
            const bool forCount;
        };

        std::shared_ptr<State> state;
    };
}
