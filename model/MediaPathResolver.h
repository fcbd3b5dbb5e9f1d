#pragma once

#include <juce_core/juce_core.h>
#include <map>
#include <vector>

namespace zentrel::model
{
    // Finds the media files a configuration names, for a show that may have been moved, copied
    // or made on Windows: by the full path, then by the path relative to the configuration's
    // folder, then by file name anywhere below that folder.
    //
    // "\" and "/" are both separators in the stored paths. The name search runs over an index of
    // the folder tree that is built once, on the first search, bounded in depth and in the number
    // of entries, and that never follows symbolic links to folders, so a link loop or a show kept
    // in "/" cannot hang the load.
    class MediaPathResolver
    {
    public:
        static constexpr int maxSearchDepth = 12;
        static constexpr int maxIndexedEntries = 200000;

        explicit MediaPathResolver (juce::File configurationFolder);

        struct Result
        {
            bool found = false;
            juce::String path;        // the found full path
            bool corrected = false;   // the path was completed or replaced
            enum class How { none, absolute, relative, search } how = How::none;
        };

        // Looks a file up. `fullPath` is "filePath" and `relativePath` "relativeFilePath" (empty
        // when absent). With `announceSearch`, onSearchStarting is called before a name search.
        Result resolve (const juce::String& fullPath, const juce::String& relativePath, bool announceSearch = true);

        // Called before an announced name search starts (the load shows a status line for a slot's).
        std::function<void()> onSearchStarting;

        // A stored path as a file of this system, or none when it cannot be one (a drive-letter
        // path on this system, an empty or relative text).
        static juce::File toFile (const juce::String& storedPath);

        // The path of `file` relative to `folder`, as the writer stores it.
        static juce::String relativePath (const juce::File& file, const juce::File& folder);

        const juce::File& getFolder() const { return folder; }

        // The index was built and how many entries it holds (for tests and the log).
        bool indexBuilt() const { return built; }
        int indexedFiles() const { return numIndexed; }

    private:
        void buildIndex();
        juce::String search (const juce::String& fileName);

        juce::File folder;
        bool built = false;
        int numIndexed = 0;
        // File name -> the first path the walk met with that name; also by lower-case name so a
        // show made on a system that ignores letter case still finds its media.
        std::map<juce::String, juce::String> byName;
        std::map<juce::String, juce::String> byLowerName;
        std::vector<std::pair<juce::String, juce::String>> inOrder;   // (name, path) in walk order
    };
}
