#include "lumbrex/DebugLog.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumbrex
{
    namespace
    {
        // Creates the folder when missing and accepts it only when it is a folder (not a link)
        // owned by this user; its mode is narrowed to 0700.
        bool ensurePrivateFolder (const juce::File& folder)
        {
            const auto path = folder.getFullPathName().toStdString();
            if (::mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
                return false;

            struct stat info {};
            if (::lstat (path.c_str(), &info) != 0)
                return false;
            if (! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
                return false;
            if ((info.st_mode & 0077) != 0 && ::chmod (path.c_str(), 0700) != 0)
                return false;
            return true;
        }

        juce::File cacheBaseFolder()
        {
            const auto xdgCache = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
            if (juce::File::isAbsolutePath (xdgCache))
                return juce::File (xdgCache);

            const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
            const auto homeFolder = juce::File::isAbsolutePath (home) ? juce::File (home)
                                                                      : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
            return homeFolder.getChildFile (".cache");
        }

        // The mark of a work folder that its run still uses: a folder, which the archive leaves out.
        const char* const inUseMark = ".lumbrex-running";

        int openFolder (const juce::File& folder)
        {
            return ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }

        const char* const monthNames[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    }

    juce::File userTemporaryFolder()
    {
        const auto base = cacheBaseFolder();
        if (base == juce::File() || ! base.createDirectory())
            return {};

        const auto folder = base.getChildFile ("Lumbrex");
        return ensurePrivateFolder (folder) ? folder : juce::File();
    }

    juce::File createExportWorkFolder()
    {
        const auto base = userTemporaryFolder();
        if (base == juce::File())
            return {};

        const auto pattern = base.getChildFile ("Lumbrex_Export_" + juce::String (juce::Time::currentTimeMillis()) + "_XXXXXX")
                                 .getFullPathName().toStdString();
        std::vector<char> buffer (pattern.begin(), pattern.end());
        buffer.push_back (0);

        // mkdtemp makes a fresh folder with a unique name and mode 0700.
        if (::mkdtemp (buffer.data()) == nullptr)
            return {};
        return juce::File (juce::String::fromUTF8 (buffer.data()));
    }

    ExportWorkFolder::ExportWorkFolder()
    {
        const auto made = createExportWorkFolder();
        if (made == juce::File())
            return;

        // Locked before it is marked: a marked folder is never without its holder while it runs.
        lockDescriptor = openFolder (made);
        if (lockDescriptor < 0 || ::flock (lockDescriptor, LOCK_EX) != 0
            || ::mkdir (made.getChildFile (inUseMark).getFullPathName().toRawUTF8(), 0700) != 0)
        {
            made.deleteRecursively();
            return;
        }
        folder = made;
    }

    ExportWorkFolder::~ExportWorkFolder()
    {
        if (lockDescriptor >= 0)
            ::close (lockDescriptor);
    }

    void ExportWorkFolder::keep()
    {
        if (folder != juce::File())
            ::rmdir (folder.getChildFile (inUseMark).getFullPathName().toRawUTF8());
    }

    juce::Array<juce::File> removeLeftWorkFolders()
    {
        juce::Array<juce::File> removed;
        const auto base = userTemporaryFolder();
        if (base == juce::File())
            return removed;

        for (const auto& candidate : base.findChildFiles (juce::File::findDirectories, false, "Lumbrex_Export_*",
                                                          juce::File::FollowSymlinks::no))
        {
            // Links and plain files are turned away by the open. The mark is looked at only once
            // the lock is held: a run that keeps its folder drops the mark before it lets go.
            const int fd = openFolder (candidate);
            if (fd < 0)
                continue;
            struct stat mark {};
            if (::flock (fd, LOCK_EX | LOCK_NB) == 0
                && ::fstatat (fd, inUseMark, &mark, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR (mark.st_mode)
                && candidate.deleteRecursively())
                removed.add (candidate);
            ::close (fd);
        }
        return removed;
    }

    juce::File debugLogFile()
    {
        const auto folder = userTemporaryFolder();
        return folder == juce::File() ? juce::File() : folder.getChildFile ("Lumbrex_Debug.log");
    }

    juce::String formatLogTime (const juce::Time& time)
    {
        return juce::String (time.getDayOfMonth()) + " " + monthNames[juce::jlimit (0, 11, time.getMonth())] + " "
             + juce::String (time.getYear()) + " " + juce::String (time.getHours()) + ":"
             + juce::String (time.getMinutes()).paddedLeft ('0', 2) + ":"
             + juce::String (time.getSeconds()).paddedLeft ('0', 2);
    }

    void writeDebugLog (const juce::String& message)
    {
        const auto file = debugLogFile();
        if (file == juce::File())
            return;

        const auto line = "[" + formatLogTime (juce::Time::getCurrentTime()) + "] " + message + "\n";

        // A line feed not already preceded by a carriage return becomes CR LF.
        const auto withCrLf = line.replace ("\r\n", "\n").replace ("\n", "\r\n");

        if (! file.existsAsFile() && ! file.create().wasOk())
            return;

        juce::FileOutputStream out (file, 16384);
        if (out.openedOk())
            out.writeText (withCrLf, false, false, nullptr);
    }
}
