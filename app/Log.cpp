#include "app/Log.h"

namespace zentrel::log
{
    namespace
    {
        juce::CriticalSection& lock()
        {
            static juce::CriticalSection section;
            return section;
        }

        juce::File& file()
        {
            static juce::File current;
            return current;
        }
    }

    void setFile (const juce::File& newFile)
    {
        const juce::ScopedLock sl (lock());
        file() = newFile;
    }

    juce::File getFile()
    {
        const juce::ScopedLock sl (lock());
        return file();
    }

    void write (const juce::String& line)
    {
        const juce::ScopedLock sl (lock());
        if (file() == juce::File())
            return;

        // Every bare "\n" becomes "\r\n"; an existing "\r\n" stays as it is.
        const auto text = line + "\n";
        juce::String converted;
        converted.preallocateBytes ((size_t) text.getNumBytesAsUTF8() + 16);
        juce::juce_wchar previous = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); )
        {
            const auto c = p.getAndAdvance();
            if (c == '\n' && previous != '\r')
                converted << "\r\n";
            else
                converted << juce::String::charToString (c);
            previous = c;
        }

        juce::FileOutputStream out (file(), 16384);
        if (out.openedOk())
            out.writeText (converted, false, false, nullptr);
    }

    juce::File startNewRun (const juce::File& preferredFolder, const std::function<juce::File()>& fallbackFolder)
    {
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
