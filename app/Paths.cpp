#include "app/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zentrel::app::paths
{
    static juce::File createdFolder (const juce::File& folder)
    {
        if (! folder.isDirectory())
            folder.createDirectory();
        return folder;
    }

    juce::File appDataFolder()
    {
        auto config = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        juce::File base = config.isNotEmpty() && juce::File::isAbsolutePath (config)
                              ? juce::File (config)
                              : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
        return createdFolder (base.getChildFile ("Zentrel"));
    }

    juce::File settingsFile()          { return appDataFolder().getChildFile ("settings.json"); }
    juce::File documentsFolder()       { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }
    juce::File publicDocumentsFolder() { return documentsFolder(); }
    juce::File musicFolder()           { return juce::File::getSpecialLocation (juce::File::userMusicDirectory); }

    juce::File executableFolder()
    {
        // The system names the file the process runs, links resolved. The framework's own answer
        // is the name the program was started by, taken against the working folder: started by
        // name through PATH, that is the working folder.
        char path[4096];
        const auto length = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
        if (length > 0 && length < (ssize_t) sizeof (path) - 1 && path[0] == '/')
        {
            // A program file replaced while it runs is named with " (deleted)" after it; its folder
            // is still the folder it ran from.
            return juce::File (juce::String::fromUTF8 (path, (int) length)).getParentDirectory();
        }
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    }

    juce::File privateTempFolder()
    {
        auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
        juce::File folder;
        if (runtime.isNotEmpty() && juce::File (runtime).isDirectory())
            folder = juce::File (runtime).getChildFile ("zentrel");
        else
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("zentrel-" + juce::String ((int) getuid()));

        const auto path = folder.getFullPathName().toRawUTF8();
        ::mkdir (path, 0700);
        struct stat info {};
        // Refuse a folder someone else made (or a link) under our name: fall back to a fresh one.
        if (::lstat (path, &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != getuid())
        {
            folder = juce::File::createTempFile ("zentrel");
            ::mkdir (folder.getFullPathName().toRawUTF8(), 0700);
        }
        else
        {
            ::chmod (path, 0700);
        }
        return folder;
    }
}
