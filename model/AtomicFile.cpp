#include "model/AtomicFile.h"

#include "app/Log.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentrel::model
{
    namespace
    {
        juce::Result errnoResult (const juce::String& what)
        {
            return juce::Result::fail (what + ": " + juce::String (std::strerror (errno)));
        }

        // The temporary files below are named "." + target name + ".tmp-" + up to 16 hex digits.
        juce::String temporaryName (const juce::File& target)
        {
            return "." + target.getFileName() + ".tmp-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        }

        bool isTemporaryName (const char* name)
        {
            const auto length = std::strlen (name);
            static constexpr char marker[] = ".tmp-";
            const auto markerLength = sizeof (marker) - 1;
            if (length < 1 + 1 + markerLength + 1 || name[0] != '.')
                return false;

            size_t digits = 0;
            while (digits < length && std::isxdigit ((unsigned char) name[length - 1 - digits])
                   && ! std::isupper ((unsigned char) name[length - 1 - digits]))
                ++digits;
            if (digits == 0 || digits > 16)
                return false;

            const auto markerStart = length - digits - markerLength;
            return markerStart >= 2 && std::strncmp (name + markerStart, marker, markerLength) == 0;
        }

        // A save that was killed half-way leaves its temporary file behind. Such leftovers of
        // ours are removed: only regular files (never links) with our exact naming, and only
        // ones untouched for a while, so a save running at this moment keeps its file.
        void removeStaleTemporaryFiles (const juce::File& folder)
        {
            constexpr time_t staleAfterSeconds = 10 * 60;
            const auto now = ::time (nullptr);

            auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());
            if (dir == nullptr)
                return;
            const int dirFd = ::dirfd (dir);
            while (auto* entry = ::readdir (dir))
            {
                if (! isTemporaryName (entry->d_name))
                    continue;
                struct stat info {};
                if (::fstatat (dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (info.st_mode))
                    continue;
                if (now - info.st_mtime < staleAfterSeconds)
                    continue;
                if (::unlinkat (dirFd, entry->d_name, 0) == 0)
                    zentrel::app::log::write ("Removed a temporary file left by an interrupted save: "
                                         + folder.getChildFile (juce::String::fromUTF8 (entry->d_name)).getFullPathName());
            }
            ::closedir (dir);
        }
    }

    juce::Result writeFileAtomically (const juce::File& requestedTarget, const juce::String& text, int mode)
    {
        if (requestedTarget.getFullPathName().isEmpty())
            return juce::Result::fail ("no file given");

        // A link is kept: its target gets the new content.
        auto target = requestedTarget.isSymbolicLink() ? requestedTarget.getLinkedTarget() : requestedTarget;
        if (target.isDirectory())
            return juce::Result::fail ("a folder of that name exists");
        // Only a file is ever replaced: renaming over a pipe or a device (reached through a link,
        // say) would take it away from whoever uses it.
        struct stat present {};
        if (::stat (target.getFullPathName().toRawUTF8(), &present) == 0 && ! S_ISREG (present.st_mode))
            return juce::Result::fail (target.getFullPathName() + " is not a regular file");

        // A secret file always gets exactly the mode asked for; any other file keeps the mode
        // it had, or gets the asked one limited by the umask when it is new.
        const bool secret = (mode & 077) == 0;
        bool keepMode = false;
        struct stat existing {};
        if (! secret && ::stat (target.getFullPathName().toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode))
        {
            mode = (int) (existing.st_mode & 07777);
            keepMode = true;
        }

        auto folder = target.getParentDirectory();
        if (! folder.isDirectory())
        {
            auto created = folder.createDirectory();
            if (created.failed())
                return created;
        }

        removeStaleTemporaryFiles (folder);

        // A name of our own in the same folder, so the rename stays on one file system.
        juce::String tempPath;
        int fd = -1;
        for (int attempt = 0; attempt < 20 && fd < 0; ++attempt)
        {
            tempPath = folder.getChildFile (temporaryName (target)).getFullPathName();
            fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (mode_t) mode);
            if (fd < 0 && errno != EEXIST)
                return errnoResult ("cannot create a temporary file in " + folder.getFullPathName());
        }
        if (fd < 0)
            return juce::Result::fail ("cannot create a temporary file in " + folder.getFullPathName());

        if (secret || keepMode)
            ::fchmod (fd, (mode_t) mode);

        auto fail = [&] (const juce::String& what)
        {
            auto r = errnoResult (what);
            ::close (fd);
            ::unlink (tempPath.toRawUTF8());
            return r;
        };

        const char* data = text.toRawUTF8();
        size_t remaining = std::strlen (data);
        while (remaining > 0)
        {
            auto written = ::write (fd, data, remaining);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                return fail ("cannot write " + target.getFullPathName());
            }
            data += written;
            remaining -= (size_t) written;
        }

        if (::fsync (fd) != 0)
            return fail ("cannot flush " + target.getFullPathName());

        if (::close (fd) != 0)
        {
            auto r = errnoResult ("cannot close " + target.getFullPathName());
            ::unlink (tempPath.toRawUTF8());
            return r;
        }

        if (std::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            auto r = errnoResult ("cannot replace " + target.getFullPathName());
            ::unlink (tempPath.toRawUTF8());
            return r;
        }

        // Make the rename itself durable.
        auto dirFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0)
        {
            ::fsync (dirFd);
            ::close (dirFd);
        }
        return juce::Result::ok();
    }
}
