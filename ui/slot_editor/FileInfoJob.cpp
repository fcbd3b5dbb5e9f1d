#include "ui/slot_editor/FileInfoJob.h"

#include "app/BackgroundWorker.h"
#include "playback/FFmpegAudioFormat.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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

        // The paths being read right now (open, header or tags), with when each read began. Made
        // once and never destroyed: a job stuck in a read may return from it while the program
        // ends.
        struct Reads
        {
            std::mutex lock;
            std::condition_variable ended;
            std::map<std::string, Clock::time_point> paths;   // one read of a path at a time
        };

        Reads& reads()
        {
            static auto* all = new Reads();
            return *all;
        }

        // Formats that tests add to every read (a format whose header stalls, as a share does).
        struct ExtraFormats
        {
            std::mutex lock;
            std::vector<std::function<juce::AudioFormat*()>> makers;
        };

        ExtraFormats& extraFormats()
        {
            static auto* all = new ExtraFormats();
            return *all;
        }

        // A read of one path for as long as it lives. Only one read of a path runs at a time: a
        // read of a path that another one reads waits for that one, but only until it has taken
        // the stall bound from its start. A read still under way then hangs (a share that stopped
        // answering in the open, the header or the tags), and this one is refused instead of
        // hanging beside it: a file that does not answer holds one thread, however often it is
        // asked for.
        class ReadTurn
        {
        public:
            ReadTurn (const juce::String& path, const std::atomic<bool>& shouldStop) : name (path.toStdString())
            {
                auto& all = reads();
                std::unique_lock<std::mutex> l (all.lock);
                for (;;)
                {
                    const auto now = Clock::now();
                    const auto under = all.paths.find (name);
                    if (under == all.paths.end())
                    {
                        all.paths.emplace (name, now);
                        granted = true;
                        return;
                    }
                    const auto stuckAt = under->second + std::chrono::milliseconds (fileStallMs);
                    if (now >= stuckAt || shouldStop.load())
                        return;
                    // In short steps, so that a job given up on meanwhile ends at once.
                    all.ended.wait_until (l, juce::jmin (stuckAt, now + std::chrono::milliseconds (50)));
                }
            }

            ~ReadTurn()
            {
                if (! granted)
                    return;
                auto& all = reads();
                const std::lock_guard<std::mutex> l (all.lock);
                all.paths.erase (name);
                all.ended.notify_all();
            }

            bool isGranted() const { return granted; }

        private:
            const std::string name;
            bool granted = false;

            JUCE_DECLARE_NON_COPYABLE (ReadTurn)
        };

        // Opens the path as the system does (on a share that stopped answering that never
        // returns) before anything else is made for the file, so that a job stuck here holds
        // nothing that must be given back when the program ends. True for a plain file that
        // opened; anything else (a folder, a pipe, a device) is not read further.
        bool opensAsPlainFile (const juce::String& path)
        {
            const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return false;
            struct stat status {};
            const bool plain = ::fstat (fd, &status) == 0 && S_ISREG (status.st_mode);
            ::close (fd);
            return plain;
        }

        // Every format the engine plays, and those a test added.
        void registerFormats (juce::AudioFormatManager& formats)
        {
            zentrel::playback::registerAudioFormats (formats);
            auto& extra = extraFormats();
            const std::lock_guard<std::mutex> l (extra.lock);
            for (auto& make : extra.makers)
                formats.registerFormat (make(), false);
        }

        // How long a read waits for the count of a length that its file's header does not give
        // (an MP3 without a length header opens with an estimate). What the editor shows and trims
        // is the counted length then, for any file counted within it; a trim taken from the
        // estimate would cut the slot short where the bit rate drops. A long file on a slow disk
        // shows its estimate after that.
        constexpr int countWaitMs = 1000;

        // Reads what the editor shows of a file: its header and tags within its turn, then its
        // length once counted (countWaitMs at most). Safe on any thread.
        std::shared_ptr<FileInfo> readInfo (const juce::File& file, bool keepReader, bool withTags, const std::atomic<bool>& shouldStop)
        {
            auto info = std::make_shared<FileInfo>();
            info->file = file;
            std::unique_ptr<juce::AudioFormatReader> reader;
            {
                const ReadTurn turn (file.getFullPathName(), shouldStop);
                if (! turn.isGranted() || ! opensAsPlainFile (file.getFullPathName()))
                    return info;

                juce::AudioFormatManager formats;
                registerFormats (formats);
                reader.reset (formats.createReaderFor (info->file));
                if (reader == nullptr || reader->sampleRate <= 0.0)
                    return info;
                if (withTags)
                    info->tags = zentrel::playback::readAudioFileMetadata (info->file.getFullPathName());
            }

            // Past the turn: the count reads the file with a handle of its own, and another read
            // of the file need not wait for it.
            zentrel::playback::waitForCountedLength (*reader, countWaitMs, shouldStop);
            info->readable = true;
            info->lengthInSamples = reader->lengthInSamples;
            info->sampleRate = reader->sampleRate;
            info->numChannels = (int) reader->numChannels;
            info->bitsPerSample = (int) reader->bitsPerSample;
            if (keepReader)
                info->reader = std::move (reader);
            return info;
        }
    }

    void readFileInfoAsync (const juce::File& file, bool keepReader, bool withTags,
                            std::function<bool()> alive, std::function<void (FileInfo&)> done)
    {
        fileReads().add ([file, keepReader, withTags, alive = std::move (alive), done = std::move (done)]
                         (const std::atomic<bool>& shouldStop) mutable
        {
            auto info = readInfo (file, keepReader, withTags, shouldStop);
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
        fileReads().add ([path, alive = std::move (alive), done = std::move (done)] (const std::atomic<bool>& shouldStop) mutable
        {
            std::unique_ptr<juce::AudioFormatReader> reader;
            if (juce::File::isAbsolutePath (path))
            {
                const ReadTurn turn (path, shouldStop);
                if (turn.isGranted() && opensAsPlainFile (path))
                {
                    juce::AudioFormatManager formats;
                    registerFormats (formats);
                    reader = zentrel::playback::openAudioReader (formats, path);
                }
            }
            if (reader != nullptr)
                zentrel::playback::waitForCountedLength (*reader, countWaitMs, shouldStop);
            auto description = std::make_shared<juce::String> (zentrel::playback::describeAudioFile (reader.get(), path));
            reader.reset();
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

    void addFileReadFormat (std::function<juce::AudioFormat*()> makeFormat)
    {
        auto& extra = extraFormats();
        const std::lock_guard<std::mutex> l (extra.lock);
        extra.makers.push_back (std::move (makeFormat));
    }
}
