#include "ui/slot_editor/FileInfoJob.h"

#include "app/BackgroundWorker.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentrel::ui::slot_editor
{
    namespace
    {
        using Clock = std::chrono::steady_clock;

        // Every file the editor and the slot loading roads read goes through here: at most two
        // reads at once, the others wait in order. Two, so that one slow file (a long MP3 counted
        // through) holds up nothing else; many requests never make many threads. A read that
        // stalls is given up on and no longer counts against the two.
        zentrel::app::BackgroundWorker& fileReads()
        {
            static zentrel::app::BackgroundWorker worker ("File info", 2, 1000, fileStallMs);
            return worker;
        }

        // The paths being opened right now, with when each open began. Made once and never
        // destroyed: a job stuck in an open may return from it while the program ends.
        struct Openings
        {
            std::mutex lock;
            std::multimap<std::string, Clock::time_point> paths;
        };

        Openings& openings()
        {
            static auto* all = new Openings();
            return *all;
        }

        // Opens the path as the system does (on a share that stopped answering that never
        // returns) before anything else is made for the file, so that a job stuck here holds
        // nothing that must be given back when the program ends. True for a plain file that
        // opened; anything else (a folder, a pipe, a device) is not read further.
        bool opensAsPlainFile (const std::string& name)
        {
            const int fd = ::open (name.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return false;
            struct stat status {};
            const bool plain = ::fstat (fd, &status) == 0 && S_ISREG (status.st_mode);
            ::close (fd);
            return plain;
        }

        // Whether the file may be read: it opens as a plain file, and no earlier open of it has
        // been stuck for longer than the stall bound (then this one is not tried at all).
        bool mayRead (const juce::String& path)
        {
            const auto name = path.toStdString();
            auto& all = openings();
            std::multimap<std::string, Clock::time_point>::iterator mine;
            {
                const std::lock_guard<std::mutex> l (all.lock);
                const auto now = Clock::now();
                const auto [first, last] = all.paths.equal_range (name);
                for (auto it = first; it != last; ++it)
                    if (now - it->second >= std::chrono::milliseconds (fileStallMs))
                        return false;
                mine = all.paths.emplace (name, now);
            }
            const bool plain = opensAsPlainFile (name);
            const std::lock_guard<std::mutex> l (all.lock);
            all.paths.erase (mine);
            return plain;
        }

        // Reads what the editor shows of a file. Safe on any thread.
        std::shared_ptr<FileInfo> readInfo (const juce::File& file, bool keepReader, bool withTags)
        {
            const bool plain = mayRead (file.getFullPathName());
            auto info = std::make_shared<FileInfo>();
            info->file = file;
            if (! plain)
                return info;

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
            return info;
        }
    }

    void readFileInfoAsync (const juce::File& file, bool keepReader, bool withTags,
                            std::function<bool()> alive, std::function<void (FileInfo&)> done)
    {
        fileReads().add ([file, keepReader, withTags, alive = std::move (alive), done = std::move (done)]
                         (const std::atomic<bool>&) mutable
        {
            auto info = readInfo (file, keepReader, withTags);
            // The receiver's callbacks go with the result, so they end on the message thread.
            juce::MessageManager::callAsync ([info, alive = std::move (alive), done = std::move (done)]
            {
                if (alive && alive())
                    done (*info);
            });
        });
    }

    void readLengthsAsync (const juce::StringArray& paths, std::function<bool()> alive,
                           std::function<void (const juce::String&, double)> done)
    {
        for (auto& path : paths)
        {
            if (! juce::File::isAbsolutePath (path))
            {
                juce::MessageManager::callAsync ([path, alive, done] { if (alive && alive()) done (path, 0.0); });
                continue;
            }
            readFileInfoAsync (juce::File (path), false, false, alive,
                               [path, done] (FileInfo& info) { done (path, info.lengthInSeconds()); });
        }
    }

    void describeAudioFileAsync (const juce::String& path, std::function<bool()> alive,
                                 std::function<void (const juce::String&)> done)
    {
        fileReads().add ([path, alive = std::move (alive), done = std::move (done)] (const std::atomic<bool>&) mutable
        {
            auto description = std::make_shared<juce::String> (zentrel::playback::fileNameWithoutExtension (path));
            if (juce::File::isAbsolutePath (path) && mayRead (path))
            {
                juce::AudioFormatManager formats;
                zentrel::playback::registerAudioFormats (formats);
                *description = zentrel::playback::describeAudioFile (formats, path);
            }
            juce::MessageManager::callAsync ([description, alive = std::move (alive), done = std::move (done)]
            {
                if (alive && alive())
                    done (*description);
            });
        });
    }

    int getFileJobCount()
    {
        return fileReads().getJobCount();
    }
}
