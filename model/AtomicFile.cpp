#include "model/AtomicFile.h"

#include "app/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

        // Whether a folder entry is one of the temporary files that saves of this target make.
        bool isTemporaryNameOf (const juce::String& targetName, const char* entry)
        {
            const auto name = juce::String::fromUTF8 (entry);
            const auto prefix = "." + targetName + ".tmp-";
            if (! name.startsWith (prefix))
                return false;
            const auto digits = name.substring (prefix.length());
            return digits.isNotEmpty() && digits.length() <= 16 && digits.containsOnly ("0123456789abcdef");
        }

        // A save holds a lock on its temporary file for as long as it writes it, and the system
        // lets go of the lock when the save's process ends, however it ends. A temporary file of
        // this target that nobody holds is therefore what a save that was killed half-way left
        // behind, and it goes; one that a save is writing at this moment (in this program or in
        // another) stays. Only regular files with the exact name of this target's temporary files
        // are looked at, never links or anything else in the folder.
        void removeLeftTemporaryFiles (const juce::File& target)
        {
            const auto folder = target.getParentDirectory();
            auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());
            if (dir == nullptr)
                return;
            const int dirFd = ::dirfd (dir);
            while (auto* entry = ::readdir (dir))
            {
                struct stat named {};
                if (! isTemporaryNameOf (target.getFileName(), entry->d_name)
                    || ::fstatat (dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (named.st_mode))
                    continue;
                const int fd = ::openat (dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0)
                    continue;
                struct stat held {};
                const bool removed = ::fstat (fd, &held) == 0 && S_ISREG (held.st_mode)
                                  && ::flock (fd, LOCK_EX | LOCK_NB) == 0
                                  // Still the file that was locked, not one made since under the same name.
                                  && ::fstatat (dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0
                                  && named.st_dev == held.st_dev && named.st_ino == held.st_ino
                                  && ::unlinkat (dirFd, entry->d_name, 0) == 0;
                ::close (fd);
                if (removed)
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

        removeLeftTemporaryFiles (target);

        // A name of our own in the same folder, so the rename stays on one file system.
        juce::String tempPath;
        int fd = -1;
        for (int attempt = 0; attempt < 20 && fd < 0; ++attempt)
        {
            tempPath = folder.getChildFile (temporaryName (target)).getFullPathName();
            fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (mode_t) mode);
            if (fd < 0 && errno != EEXIST)
                return errnoResult ("cannot create a temporary file in " + folder.getFullPathName());

            // Held until this save ends, so that no other save takes the file for a leftover. A
            // file that another save removed in the moment before the lock is not used.
            struct stat own {};
            if (fd >= 0 && ::flock (fd, LOCK_EX) == 0 && ::fstat (fd, &own) == 0 && own.st_nlink == 0)
            {
                ::close (fd);
                fd = -1;
            }
        }
        if (fd < 0)
            return juce::Result::fail ("cannot create a temporary file in " + folder.getFullPathName());

        // The lock belongs to the open file, not to this descriptor: a second descriptor keeps it
        // past the close below until the file has its name (on every way out of this function).
        struct LockHolder
        {
            int fd;
            ~LockHolder() { if (fd >= 0) ::close (fd); }
        } lockHolder { ::fcntl (fd, F_DUPFD_CLOEXEC, 0) };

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
