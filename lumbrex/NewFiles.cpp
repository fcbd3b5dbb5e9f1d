#include "lumbrex/NewFiles.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

        // Fills the opened file, puts it on the disk and closes it; true when everything reached
        // the file.
        bool fillAndClose (int fd, const std::function<bool (juce::OutputStream&)>& write)
        {
            bool ok = false;
            {
                DescriptorOutputStream out (fd);
                ok = write (out);
                out.flush();
                ok = ok && ! out.failed();
            }
            ok = ok && ::fsync (fd) == 0;
            return ::close (fd) == 0 && ok;
        }

        // A partial file is named "." + the target's name + ".lumbrex-part-" + 16 lower-case hex
        // digits. The target's name is shortened when the whole would be too long for a name.
        const char* const partialMark = ".lumbrex-part-";
        constexpr int partialDigits = 16;

        juce::String partialNameFor (const juce::File& target)
        {
            auto name = target.getFileName();
            const auto room = 255 - 1 - (int) std::strlen (partialMark) - partialDigits;
            while ((int) name.getNumBytesAsUTF8() > room)
                name = name.dropLastCharacters (1);

            char digits[partialDigits + 1] {};
            std::snprintf (digits, sizeof (digits), "%016" PRIx64, (uint64_t) juce::Random::getSystemRandom().nextInt64());
            return "." + name + partialMark + juce::String (digits);
        }

        bool isPartialName (const juce::String& name)
        {
            const auto mark = name.lastIndexOf (partialMark);
            const auto digits = name.substring (mark + (int) std::strlen (partialMark));
            return name.startsWithChar ('.') && mark > 1
                && digits.length() == partialDigits && digits.containsOnly ("0123456789abcdef");
        }

        // Closes the descriptor it holds when it goes.
        struct Descriptor
        {
            int fd = -1;
            ~Descriptor() { if (fd >= 0) ::close (fd); }
        };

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

    bool writeNewFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
    {
        if (target == juce::File() || nameIsTaken (target))
            return false;

        juce::File partial;
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
        {
            partial = target.getSiblingFile (partialNameFor (target));
            fd = createExclusively (partial);
            if (fd < 0 && errno != EEXIST)
                return false;

            if (fd < 0)
                continue;

            // Held until the file has its name, so that no other run takes it for a leftover. A
            // file that another run removed in the moment before the lock is not used.
            if (::flock (fd, LOCK_EX) != 0)
            {
                // No lock on this file system: another name would fare no better.
                ::unlink (partial.getFullPathName().toRawUTF8());
                ::close (fd);
                return false;
            }
            struct stat own {};
            if (::fstat (fd, &own) != 0 || own.st_nlink == 0)
            {
                ::close (fd);
                fd = -1;
            }
        }
        if (fd < 0)
            return false;

        // The lock belongs to the open file, not to this descriptor: a second one keeps it past
        // the close of the first until the file has its name or is gone.
        const Descriptor lockHolder { ::fcntl (fd, F_DUPFD_CLOEXEC, 0) };
        if (lockHolder.fd < 0)
        {
            ::close (fd);
            ::unlink (partial.getFullPathName().toRawUTF8());
            return false;
        }

        if (fillAndClose (fd, write) && moveToFreeName (partial, target))
            return true;

        ::unlink (partial.getFullPathName().toRawUTF8());
        return false;
    }

    juce::Array<juce::File> removeLeftPartialFiles (const juce::File& folder)
    {
        juce::Array<juce::File> removed;
        auto* dir = folder == juce::File() ? nullptr : ::opendir (folder.getFullPathName().toRawUTF8());
        if (dir == nullptr)
            return removed;

        const int dirFd = ::dirfd (dir);
        while (auto* entry = ::readdir (dir))
        {
            const auto name = juce::String::fromUTF8 (entry->d_name);
            struct stat named {};
            if (! isPartialName (name) || ::fstatat (dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0
                || ! S_ISREG (named.st_mode))
                continue;

            // A run that writes the file holds a lock on it until the file has its name; the
            // system lets go of the lock when that run's process ends, however it ends. A partial
            // file that nobody holds was left by a run that was killed half-way.
            const Descriptor held { ::openat (dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) };
            struct stat opened {};
            if (held.fd >= 0 && ::fstat (held.fd, &opened) == 0 && S_ISREG (opened.st_mode)
                && ::flock (held.fd, LOCK_EX | LOCK_NB) == 0
                // Still the file that was locked, not one made since under the same name.
                && ::fstatat (dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0
                && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino
                && ::unlinkat (dirFd, entry->d_name, 0) == 0)
                removed.add (folder.getChildFile (name));
        }
        ::closedir (dir);
        return removed;
    }

    bool copyToNewFile (const juce::File& source, const juce::File& target)
    {
        if (source == target)
            return true;

        juce::FileInputStream in (source);
        if (! in.openedOk())
            return false;

        const auto size = in.getTotalLength();
        return writeNewFileAtomically (target, [&in, size] (juce::OutputStream& out) { return out.writeFromInputStream (in, -1) == size; });
    }
}
