// Lumbrex reads show files that anybody may hand it: the check, the media list and the rewrite
// must take any bytes without crashing, and the rewrite must always give a document that parses.
#include "lumbrex/ConfigMedia.h"
#include "lumbrex/MediaPaths.h"

#include <cstdlib>
#include <juce_core/juce_core.h>
#include <unistd.h>

namespace
{
    juce::File workFolder()
    {
        static const juce::File folder = []
        {
            // The debug log is switched off: its folder cannot be made below a plain file.
            ::setenv ("XDG_CACHE_HOME", "/dev/null/lumbrex-fuzz", 1);
            auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("lumbrex-fuzz.XXXXXX").getFullPathName().toStdString();
            const char* made = ::mkdtemp (pattern.data());
            if (made == nullptr)
                return juce::File();
            static juce::File madeFolder;
            madeFolder = juce::File (made);
            std::atexit ([] { madeFolder.deleteRecursively(); });
            return madeFolder;
        }();
        return folder;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto folder = workFolder();
    if (folder == juce::File())
        return 0;

    const auto config = folder.getChildFile ("show.json");
    const auto exportFolder = folder.getChildFile ("export");
    exportFolder.createDirectory();
    config.replaceWithData (data, size);

    lumbrex::isValidConfigFile (config);

    juce::StringArray paths;
    if (lumbrex::collectReferencedMedia (config, paths) == lumbrex::MediaListResult::ok)
    {
        lumbrex::PathMapping mapping;
        for (const auto& path : paths)
        {
            const auto name = lumbrex::fileNameOf (path);
            if (lumbrex::isUsableFileName (name))
                mapping.emplace_back (path, exportFolder.getChildFile (name));
        }

        const auto written = lumbrex::copyAndUpdateConfigFile (config, exportFolder, mapping);
        if (written != juce::File())
        {
            if (! juce::JSON::parse (written.loadFileAsString()).isObject())
                std::abort();
        }
    }

    exportFolder.deleteRecursively();
    return 0;
}
