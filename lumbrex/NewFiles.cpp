#include "lumbrex/NewFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumbrex
{
    namespace
    {
        // A buffered output stream on a file descriptor that this code opened itself.
        class DescriptorOutputStream final : public juce::OutputStream
        {
        public:
            explicit DescriptorOutputStream (int descriptor) : fd (descriptor) { buffer.reserve (bufferSize); }

            bool failed() const { return writeFailed; }

            void flush() override
            {
                if (! buffer.empty())
                    writeAll (buffer.data(), buffer.size());
                buffer.clear();
            }

            bool setPosition (juce::int64 newPosition) override
            {
                flush();
                if (writeFailed || ::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
                    return false;
                written = newPosition;
                return true;
            }

            juce::int64 getPosition() override { return written + (juce::int64) buffer.size(); }

            bool write (const void* data, size_t size) override
            {
                if (writeFailed)
                    return false;

                if (buffer.size() + size > bufferSize)
                    flush();

                if (size >= bufferSize)
                    return writeAll (static_cast<const char*> (data), size);

                const auto* bytes = static_cast<const char*> (data);
                buffer.insert (buffer.end(), bytes, bytes + size);
                return ! writeFailed;
            }

        private:
            bool writeAll (const char* data, size_t size)
            {
                while (size > 0 && ! writeFailed)
                {
                    const auto n = ::write (fd, data, size);
                    if (n < 0)
                    {
                        if (errno != EINTR)
                            writeFailed = true;
                        continue;
                    }
                    data += n;
                    size -= (size_t) n;
                    written += n;
                }
                return ! writeFailed;
            }

            static constexpr size_t bufferSize = 64 * 1024;
            int fd;
            std::vector<char> buffer;
            juce::int64 written = 0;
            bool writeFailed = false;
        };

        // O_EXCL makes the call fail on any existing name, a link included, without following it.
        int createExclusively (const juce::File& file)
        {
            return ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        }

        // Fills the opened file and closes it; true when everything reached the file.
        bool fillAndClose (int fd, const std::function<bool (juce::OutputStream&)>& write, bool syncToDisk)
        {
            bool ok = false;
            {
                DescriptorOutputStream out (fd);
                ok = write (out);
                out.flush();
                ok = ok && ! out.failed();
            }
            if (ok && syncToDisk)
                ok = ::fsync (fd) == 0;
            return ::close (fd) == 0 && ok;
        }

        // Gives the finished temporary file the target's name, never replacing what has it.
        bool moveToFreeName (const juce::File& from, const juce::File& to)
        {
            const auto* fromPath = from.getFullPathName().toRawUTF8();
            const auto* toPath = to.getFullPathName().toRawUTF8();

            if (::renameat2 (AT_FDCWD, fromPath, AT_FDCWD, toPath, RENAME_NOREPLACE) == 0)
                return true;
            if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
                return false;

            // The file system cannot rename without replacing; a hard link never replaces either.
            if (::link (fromPath, toPath) == 0)
            {
                ::unlink (fromPath);
                return true;
            }
            if (errno == EEXIST)
                return false;

            // A file system without hard links (FAT) has no symbolic links either: a last look
            // at the name is all that is left.
            return ! nameIsTaken (to) && ::rename (fromPath, toPath) == 0;
        }
    }

    bool nameIsTaken (const juce::File& file)
    {
        struct stat info {};
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
    }

    bool writeNewFile (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
    {
        if (target == juce::File())
            return false;

        const int fd = createExclusively (target);
        if (fd < 0)
            return false;

        if (fillAndClose (fd, write, false))
            return true;

        ::unlink (target.getFullPathName().toRawUTF8());
        return false;
    }

    bool writeNewFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
    {
        if (target == juce::File() || nameIsTaken (target))
            return false;

        juce::File temporary;
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
        {
            temporary = target.getSiblingFile ("." + target.getFileName() + ".tmp"
                                               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
            fd = createExclusively (temporary);
            if (fd < 0 && errno != EEXIST)
                return false;
        }
        if (fd < 0)
            return false;

        if (fillAndClose (fd, write, true) && moveToFreeName (temporary, target))
            return true;

        ::unlink (temporary.getFullPathName().toRawUTF8());
        return false;
    }

    bool copyToNewFile (const juce::File& source, const juce::File& target)
    {
        if (source == target)
            return true;

        juce::FileInputStream in (source);
        if (! in.openedOk())
            return false;

        const auto size = in.getTotalLength();
        return writeNewFile (target, [&in, size] (juce::OutputStream& out) { return out.writeFromInputStream (in, -1) == size; });
    }
}
