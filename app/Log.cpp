#include "app/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace zentrel::app::log
{
    namespace
    {
        // One descriptor for the whole run, opened at the first line after the file is set and
        // kept open, so a line costs one write to the system instead of an open and a close. It
        // is closed on exec, so no program that Zentrel starts inherits it.
        struct State
        {
            juce::CriticalSection lock;
            juce::File file;
            int fd = -1;
            bool openFailed = false;
            std::string buffer;   // one line, reused

            void close()
            {
                if (fd >= 0)
                    ::close (fd);
                fd = -1;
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
        if (s.file == juce::File() || s.openFailed)
            return;

        if (s.fd < 0)
        {
            s.fd = ::open (s.file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (s.fd < 0)
            {
                // Not retried: an unwritable log loses its lines without slowing the program.
                s.openFailed = true;
                return;
            }
        }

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

        auto tryFolder = [] (const juce::File& folder)
        {
            const auto candidate = folder.getChildFile (fileName);
            candidate.deleteFile();
            return (folder.isDirectory() && candidate.create().wasOk()) ? candidate : juce::File();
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
