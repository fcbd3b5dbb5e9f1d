#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <map>
#include <vector>

namespace zentrel::model
{
    // What asking whether a media file is there answered.
    enum class FileAnswer
    {
        there,     // a file (not a folder)
        missing,   // no such file
        silent     // no answer within the time the asker gives: a share that stopped answering
    };

    // Asks whether each path names a file, all paths at once, and answers in the order of
    // `paths`. A caller whose disks may stop answering asks on threads of its own and gives up on
    // the paths that have not answered after one bounded wait for them all.
    using FileCheck = std::function<std::vector<FileAnswer> (const juce::StringArray& paths)>;

    // Asks the disk on the calling thread, one path after the other, and waits for every answer.
    std::vector<FileAnswer> checkFilesHere (const juce::StringArray& paths);

    // Finds the media files a configuration names, for a show that may have been moved, copied
    // or made on Windows: by the full path, then by the path relative to the configuration's
    // folder, then by file name anywhere below that folder.
    //
    // "\" and "/" are both separators in the stored paths. The name search runs over an index of
    // the folder tree that is built once, on the first search, bounded in depth and in the number
    // of entries, and that never follows symbolic links to folders, so a link loop or a show kept
    // in "/" cannot hang the load.
    //
    // Whether a file is there is asked through the check given (by default the disk, here and
    // now). A file whose check did not answer is kept at the path the show gives: it is neither
    // searched for nor given up on, so its slot has it once its share answers again. A full path
    // that did not answer is kept even when the relative path is there: the relative path is taken
    // only when the full path is known to be missing or cannot be a path of this system. Only
    // files known to be missing are searched for by name.
    class MediaPathResolver
    {
    public:
        static constexpr int maxSearchDepth = 12;
        static constexpr int maxIndexedEntries = 200000;

        explicit MediaPathResolver (juce::File configurationFolder, FileCheck check = {});

        struct Result
        {
            bool found = false;
            juce::String path;        // the found full path; for `silent`, the path kept
            bool corrected = false;   // the path was completed or replaced
            // silent: not found, but the full path (or else the relative one) did not answer and
            // is kept as it is, in this system's spelling; not corrected, not searched for.
            enum class How { none, absolute, relative, search, silent } how = How::none;
        };

        // The files a lookup of these stored paths asks about: the full path and the relative
        // path's place below the folder, those of them that can be files of this system.
        juce::StringArray candidates (const juce::String& fullPath, const juce::String& relativePath) const;

        // Asks about all these paths in one call of the check; the lookups then go by its answers.
        // A path a lookup needs that was not asked ahead is asked when the lookup runs.
        void askAhead (const juce::StringArray& paths);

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
        juce::File relativeCandidate (const juce::String& relativePath) const;
        FileAnswer answerFor (const juce::File&) const;

        juce::File folder;
        FileCheck check;
        std::map<juce::String, FileAnswer> answers;   // by full path, as the check gave them
        bool built = false;
        int numIndexed = 0;
        // File name -> the first path the walk met with that name; also by lower-case name so a
        // show made on a system that ignores letter case still finds its media.
        std::map<juce::String, juce::String> byName;
        std::map<juce::String, juce::String> byLowerName;
        std::vector<std::pair<juce::String, juce::String>> inOrder;   // (name, path) in walk order
    };
}
