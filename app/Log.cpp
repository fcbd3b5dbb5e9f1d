#include "app/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zentrel::app::log
{
    namespace
    {
        // One descriptor for the run, opened at the first line after the file is set and kept
        // open, so a line costs one write to the system instead of an open and a close. It is
        // closed on exec, so no program that Zentrel starts inherits it.
        //
        // The file may be taken away under it: a second program started from the same folder
        // starts its run by deleting the file and making a new one. So, at most every
        // recheckIntervalMs (a look at the path costs about what writing a line does), the path is
        // compared with the open file; when it names another file or none, the path is opened
        // again and both programs append to the file that is there. An open that failed is tried
        // again as often.
        constexpr juce::uint32 recheckIntervalMs = 200;

        struct State
        {
            juce::CriticalSection lock;
            juce::File file;
            int fd = -1;
            dev_t device = 0;                 // the open file's identity
            ino_t inode = 0;
            juce::uint32 nextCheckMs = 0;     // when the path is looked at again (or an open retried)
            bool openFailed = false;
            std::string buffer;   // one line, reused

            void close()
            {
                if (fd >= 0)
                    ::close (fd);
                fd = -1;
            }

            // The path still names the file that is open.
            bool pathNamesOpenFile() const
            {
                struct stat atPath {};
                return ::stat (file.getFullPathName().toRawUTF8(), &atPath) == 0
                    && atPath.st_dev == device && atPath.st_ino == inode;
            }

            // A descriptor that writes to the file the path names; false when none can be had now.
            bool ensureOpen()
            {
                const auto now = juce::Time::getMillisecondCounter();
                const bool checkDue = (juce::int32) (now - nextCheckMs) >= 0;
                if (fd >= 0)
                {
                    if (! checkDue)
                        return true;
                    nextCheckMs = now + recheckIntervalMs;
                    if (pathNamesOpenFile())
                        return true;
                    close();
                }
                else if (openFailed && ! checkDue)
                {
                    return false;
                }

                nextCheckMs = now + recheckIntervalMs;
                fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
                struct stat opened {};
                if (fd >= 0 && ::fstat (fd, &opened) == 0)
                {
                    device = opened.st_dev;
                    inode = opened.st_ino;
                }
                // A log that cannot be written loses its lines without slowing the program: the
                // open is tried again at the next check.
                openFailed = fd < 0;
                return fd >= 0;
            }
        };

        State& state()
        {
            static State s;
            return s;
        }

        thread_local bool onRealtimeThread = false;

        // Appends the UTF-8 bytes of the text to the buffer, every bare LF as CR LF.
        void appendConverted (std::string& out, const char* text, size_t length, char& previous)
        {
            for (size_t i = 0; i < length; ++i)
            {
                const char c = text[i];
                if (c == '\n' && previous != '\r')
                    out += '\r';
                out += c;
                previous = c;
            }
        }

        // The length of at most `limit` bytes of UTF-8 text that ends on a character boundary.
        size_t cutAtCharacter (const char* text, size_t length, size_t limit)
        {
            if (length <= limit)
                return length;
            size_t end = limit;
            while (end > 0 && (static_cast<unsigned char> (text[end]) & 0xc0) == 0x80)
                --end;
            return end;
        }
    }

    void setFile (const juce::File& newFile)
    {
        auto& s = state();
        const juce::ScopedLock sl (s.lock);
        s.close();
        s.openFailed = false;
        s.nextCheckMs = juce::Time::getMillisecondCounter();
        s.file = newFile;
    }

    juce::File getFile()
    {
        auto& s = state();
        const juce::ScopedLock sl (s.lock);
        return s.file;
    }

    void setRealtimeThread (bool isRealtime) noexcept
    {
        onRealtimeThread = isRealtime;
    }

    void write (const juce::String& line)
    {
        // A thread that must never wait on a disk drops its lines.
        if (onRealtimeThread)
            return;

        auto& s = state();
        const juce::ScopedLock sl (s.lock);
        if (s.file == juce::File() || ! s.ensureOpen())
            return;

        const char* text = line.toRawUTF8();
        const auto length = std::strlen (text);
        const auto kept = cutAtCharacter (text, length, maxLineBytes);

        s.buffer.clear();
        char previous = 0;
        appendConverted (s.buffer, text, kept, previous);
        if (kept < length)
        {
            const auto marker = " [... line cut, " + std::to_string (length) + " bytes in all]";
            appendConverted (s.buffer, marker.data(), marker.size(), previous);
        }
        appendConverted (s.buffer, "\n", 1, previous);

        // Each line goes to the system at once, so a crash loses none of what was logged. A line
        // that cannot be written (a full disk) is dropped.
        const char* data = s.buffer.data();
        size_t left = s.buffer.size();
        while (left > 0)
        {
            const auto written = ::write (s.fd, data, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            data += written;
            left -= (size_t) written;
        }
    }

    juce::File startNewRun (const juce::File& preferredFolder, const std::function<juce::File()>& fallbackFolder)
    {
        setFile ({});

        // A folder takes the log when the previous run's file can be deleted there and a new one
        // made and opened for writing. In a folder that cannot be written the old file stays
        // (deleting it fails), and it is no place for this run's log even when it could be
        // opened.
        auto tryFolder = [] (const juce::File& folder)
        {
            const auto candidate = folder.getChildFile (fileName);
            if (! folder.isDirectory() || ! candidate.deleteFile())
                return juce::File();
            const int fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (fd < 0)
                return juce::File();
            ::close (fd);
            return candidate;
        };

        auto chosen = tryFolder (preferredFolder);
        if (chosen == juce::File() && fallbackFolder)
            chosen = tryFolder (fallbackFolder());
        if (chosen == juce::File())
            chosen = preferredFolder.getChildFile (fileName);

        setFile (chosen);
        return chosen;
    }
}
