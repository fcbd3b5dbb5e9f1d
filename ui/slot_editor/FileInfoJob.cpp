#include "ui/slot_editor/FileInfoJob.h"

#include <juce_events/juce_events.h>

namespace zentrel::ui::slot_editor
{
    void readFileInfoAsync (const juce::File& file, bool keepReader, bool withTags,
                            std::function<bool()> alive, std::function<void (FileInfo&)> done)
    {
        auto info = std::make_shared<FileInfo>();
        info->file = file;
        juce::Thread::launch ([info, keepReader, withTags, alive = std::move (alive), done = std::move (done)]() mutable
        {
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
        juce::Thread::launch ([paths, alive = std::move (alive), done = std::move (done)]() mutable
        {
            auto lengths = std::make_shared<std::vector<double>>();
            {
                juce::AudioFormatManager formats;
                zentrel::playback::registerAudioFormats (formats);
                for (auto& path : paths)
                {
                    double length = 0.0;
                    if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
                        if (std::unique_ptr<juce::AudioFormatReader> reader { formats.createReaderFor (juce::File (path)) })
                            if (reader->sampleRate > 0.0)
                                length = (double) reader->lengthInSamples / reader->sampleRate;
                    lengths->push_back (length);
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
