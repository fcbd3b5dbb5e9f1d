/*
 * Turns the path strings of a show's configuration into source files to read and names to write
 * copies under. The string helpers split and build names without touching the disk; findFreeTarget
 * adds the disk test, and resolveMediaSource relies on isPlainFile.
 */
#include "lumbrex/MediaPaths.h"

#include "lumbrex/NewFiles.h"

#include <sys/stat.h>

namespace lumbrex
{
    juce::String fileNameOf (const juce::String& path)
    {
        // Without a separator both searches give -1, so the substring starts at 0 and keeps the
        // whole path.
        const auto lastSeparator = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
        return path.substring (lastSeparator + 1);
    }

    bool isUsableFileName (const juce::String& name)
    {
        // A slash or ".." would let getChildFile reach outside the export folder.
        return name.isNotEmpty() && name != "." && name != ".."
            && ! name.containsChar ('/') && ! name.containsChar ('\\') && ! name.containsChar (0);
    }

    juce::String baseNameOf (const juce::String& name)
    {
        const auto dot = name.lastIndexOfChar ('.');
        return dot > 0 ? name.substring (0, dot) : name;
    }

    juce::String extensionOf (const juce::String& name)
    {
        const auto dot = name.lastIndexOfChar ('.');
        return dot >= 0 ? name.substring (dot) : juce::String();
    }

    juce::String clashName (const juce::String& name, juce::int64 milliseconds)
    {
        // Padding keeps six digits: 42 turns "a.wav" into "a_000042.wav", and 1234567 gives
        // "a_234567.wav".
        const auto digits = juce::String (std::abs (milliseconds) % 1000000).paddedLeft ('0', 6);
        return baseNameOf (name) + "_" + digits + extensionOf (name);
    }

    juce::File findFreeTarget (const juce::File& folder, const juce::String& name)
    {
        if (folder == juce::File() || ! isUsableFileName (name))
            return {};

        // The name is tested, not reserved, so another file can still take it before the copy is
        // written.
        auto target = folder.getChildFile (name);
        if (! nameIsTaken (target))
            return target;

        const auto now = juce::Time::currentTimeMillis();
        // A million consecutive values give each six-digit ending once, wrapping from 999999 to
        // 000000; more steps would only repeat names.
        for (juce::int64 step = 0; step < 1000000; ++step)
        {
            target = folder.getChildFile (clashName (name, now + step));
            if (! nameIsTaken (target))
                return target;
        }
        return {};
    }

    bool isPlainFile (const juce::File& file)
    {
        struct stat info {};
        // stat also fails on a missing file or a dangling link, so neither counts as plain.
        return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }

    juce::File resolveMediaSource (const juce::String& filePath)
    {
        // A path that is not absolute names no file: taken against the working folder it would
        // pick whatever lies where the tool happened to be started.
        if (! juce::File::isAbsolutePath (filePath))
            return {};

        const juce::File file (filePath);
        return isPlainFile (file) ? file : juce::File();
    }
}
