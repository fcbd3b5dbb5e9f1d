#include "ui/slot_editor/FileInfoJob.h"

#include <juce_events/juce_events.h>

void readFileInfoAsync (const juce::File& file, bool keepReader, bool withTags,
                        std::function<bool()> alive, std::function<void (FileInfo&)> done)
{
    auto info = std::make_shared<FileInfo>();
    info->file = file;
    juce::Thread::launch ([info, keepReader, withTags, alive = std::move (alive), done = std::move (done)]() mutable
    {
        {
            juce::AudioFormatManager formats;
            zentrel::registerAudioFormats (formats);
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
                info->tags = zentrel::readAudioFileMetadata (info->file.getFullPathName());
        }
        juce::MessageManager::callAsync ([info, alive = std::move (alive), done = std::move (done)]
        {
            if (alive && alive())
                done (*info);
        });
    });
}
