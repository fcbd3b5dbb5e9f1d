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
