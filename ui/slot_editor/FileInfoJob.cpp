#include "ui/slot_editor/FileInfoJob.h"

#include "app/BackgroundWorker.h"

#include <juce_events/juce_events.h>

namespace zentrel::ui::slot_editor
{
    namespace
    {
        // Every file the editor reads goes through here: at most two reads at once, the others
        // wait in order. Two, so that one slow file (a long MP3 counted through) holds up nothing
        // else; many requests never make many threads.
        zentrel::app::BackgroundWorker& fileReads()
        {
            static zentrel::app::BackgroundWorker worker ("Slot editor file reads", 2);
            return worker;
        }
    }

    void readFileInfoAsync (const juce::File& file, bool keepReader, bool withTags,
                            std::function<bool()> alive, std::function<void (FileInfo&)> done)
    {
        fileReads().add ([file, keepReader, withTags, alive = std::move (alive), done = std::move (done)]
                         (const std::atomic<bool>&) mutable
        {
            auto info = std::make_shared<FileInfo>();
            info->file = file;
            {
                juce::AudioFormatManager formats;
                zentrel::playback::registerAudioFormats (formats);
                std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (info->file));
                if (reader != nullptr && reader->sampleRate > 0.0)
                {
                    info->readable = true;
                    info->lengthInSamples = reader->lengthInSamples;
                    info->sampleRate = reader->sampleRate;
                    info->numChannels = (int) reader->numChannels;
                    info->bitsPerSample = (int) reader->bitsPerSample;
                    if (keepReader)
                        info->reader = std::move (reader);
                }
                if (withTags && info->readable)
                    info->tags = zentrel::playback::readAudioFileMetadata (info->file.getFullPathName());
            }
            // The receiver's callbacks go with the result, so they end on the message thread.
            juce::MessageManager::callAsync ([info, alive = std::move (alive), done = std::move (done)]
            {
                if (alive && alive())
                    done (*info);
            });
        });
    }

    void readLengthsAsync (const juce::StringArray& paths, std::function<bool()> alive,
                           std::function<void (const juce::StringArray&, const std::vector<double>&)> done)
    {
        fileReads().add ([paths, alive = std::move (alive), done = std::move (done)] (const std::atomic<bool>&) mutable
        {
            auto lengths = std::make_shared<std::vector<double>>();
            {
                juce::AudioFormatManager formats;
                zentrel::playback::registerAudioFormats (formats);
                for (auto& path : paths)
                {
                    const auto reader = zentrel::playback::openAudioReader (formats, path);
                    lengths->push_back (reader != nullptr ? (double) reader->lengthInSamples / reader->sampleRate : 0.0);
                }
            }
            juce::MessageManager::callAsync ([paths, lengths, alive = std::move (alive), done = std::move (done)]
            {
                if (alive && alive())
                    done (paths, *lengths);
            });
        });
    }
}
